// The upload's multipart body: boundary, part header, and the file streamed between them.
#include "webimage/form_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>

#include "base/errors.h"
#include "support/temp_dir.h"

namespace v5::test {
namespace {

// Tests the multipart/form-data pieces of the upload. FormDataBoundary formats a boundary from a
// CivilTime, and FormDataFileName escapes a path for the quoted filename. BuildFormDataFrame
// produces the part's head and tail text. FileFormData streams head, file and tail through
// HttpBody::Read with a Length known in advance, can hash the file it sends, and fails when the
// file's size changes after construction.
TEST(FormData, BoundaryFromTheLocalTime) {
  struct Case {
    CivilTime t;
    const char* boundary;
  } cases[] = {
      {{2024, 12, 14, 12, 0, 0, 0}, "--------121424120000000"},
      {{2009, 1, 2, 3, 4, 5, 6}, "--------010209030405006"},
      {{2031, 10, 31, 23, 59, 59, 999}, "--------103131235959999"},
      {{2100, 7, 9, 0, 0, 0, 10}, "--------070900000000010"},
  };
  for (const auto& c : cases) {
    // The boundary is eight dashes, then month, day, two-digit year, hour, minute, second and
    // three-digit milliseconds: 2024-12-14 12:00:00.000 gives 12 14 24 120000 000, and the year
    // 2100 gives 00, for 8 + 15 = 23 characters.
    EXPECT_EQ(FormDataBoundary(c.t), c.boundary);
    EXPECT_EQ(FormDataBoundary(c.t).size(), 23u);
  }
}

TEST(FormData, FileNameCannotEndTheHeader) {
  struct Case {
    std::string name, sent;
  } cases[] = {
      {"/home/tech/web.bin", "/home/tech/web.bin"},
      {"/mnt/c/Obrázky a  web/M P F S.bin", "/mnt/c/Obrázky a  web/M P F S.bin"},
      {"C:\\images\\web%22.bin", "C:\\images\\web%22.bin"},  // already encoded text stays as it is
      {"/tmp/a\"b.bin", "/tmp/a%22b.bin"},
      {"/tmp/x.bin\"\r\nContent-Type: text/html", "/tmp/x.bin%22%0D%0AContent-Type: text/html"},
      {"/tmp/\n\n.bin", "/tmp/%0A%0A.bin"},
      {"/tmp/tab\there;x=1.bin", "/tmp/tab\there;x=1.bin"},
  };
  // Only the quote, CR and LF are percent-encoded, so a name can neither close the quoted value
  // nor start a new header line; tabs, semicolons, spaces, non-ASCII letters and text already
  // holding %22 pass through unchanged.
  for (const auto& c : cases) EXPECT_EQ(FormDataFileName(c.name), c.sent) << c.name;
}

TEST(FormData, FrameBytes) {
  const FormDataFrame f =
      BuildFormDataFrame("--------121424120000000", "File1", "/tmp/w\"eb.bin", "application/octet-stream");
  // The head's first line is "--" plus the boundary, and since the boundary already starts with
  // eight dashes, the line starts with ten.
  EXPECT_EQ(f.head,
            "----------121424120000000\r\n"
            "Content-Disposition: form-data; name=\"File1\"; filename=\"/tmp/w%22eb.bin\"\r\n"
            "Content-Type: application/octet-stream\r\n"
            "\r\n");
  // The tail is a CRLF, then the delimiter's own CRLF, then the closing delimiter, so a parser
  // sees the content plus one "\r\n".
  EXPECT_EQ(f.tail, "\r\n\r\n----------121424120000000--\r\n");
}

std::string ReadAll(HttpBody& body, std::size_t piece) {
  std::string out;
  std::vector<std::uint8_t> buf(piece);
  // Read returns 0 only at the end of the body, which ends the loop; n is assigned in the
  // condition before each use.
  for (std::size_t n; (n = body.Read(buf.data(), buf.size())) != 0;) out.append(buf.begin(), buf.begin() + n);
  return out;
}

TEST(FormData, StreamedInAnyPieceSize) {
  TempDir dir;
  std::string content;
  for (int i = 0; i < 70000; ++i) content += static_cast<char>(i * 7 + (i >> 8));
  const std::string path = dir.Write("web.bin", content);
  const FormDataFrame f = BuildFormDataFrame("B", "File1", path, "application/octet-stream");
  // The piece sizes range from single bytes, whose reads cross the head, file and tail edges, to 1
  // MiB, more than the whole body in one read; every size must give the same bytes.
  for (std::size_t piece : {1, 3, 4096, 65536, 1 << 20}) {
    SCOPED_TRACE(piece);
    FileFormData body(path, "File1", "B");
    EXPECT_EQ(body.ContentType(), "multipart/form-data; boundary=B");
    // Length is known before any read: head plus file size plus tail.
    EXPECT_EQ(body.Length(), f.head.size() + content.size() + f.tail.size());
    EXPECT_EQ(ReadAll(body, piece), f.head + content + f.tail);
  }
  FileFormData empty(dir.Write("empty.bin", ""), "File1", "B");
  // An empty file still yields head and tail, and the bytes read match Length.
  EXPECT_EQ(ReadAll(empty, 10).size(), empty.Length());
}

// The file's hash comes from the bytes the body read and, when the upload stopped early (or never
// began), from the rest of the same open file.
TEST(FormData, HashesTheFileAsReadAndTheRestWhenStoppedEarly) {
  TempDir dir;
  std::string content;
  for (int i = 0; i < 300000; ++i) content += static_cast<char>(i * 13 + (i >> 9));
  const std::string sha = Sha256Hex(std::vector<std::uint8_t>(content.begin(), content.end()));
  const std::size_t head = BuildFormDataFrame("B", "File1", "x", "application/octet-stream").head.size();
  // Body bytes read before the upload stops; SIZE_MAX: all of it.
  for (const std::size_t upTo : {std::size_t{0}, std::size_t{10}, head + 1, head + 70000, SIZE_MAX}) {
    SCOPED_TRACE(upTo);
    const std::string path = dir.Write("web.bin", content);
    FileFormData body(path, "File1", "B");
    // HashFile must be called before reading; without it Digest stays nullopt, as the last lines
    // check.
    body.HashFile();
    std::vector<std::uint8_t> buf(4096);
    for (std::size_t read = 0; read < upTo;) {
      // The min keeps the reads from going past upTo, so the body is left partly unread for every
      // upTo except SIZE_MAX.
      const std::size_t n = body.Read(buf.data(), std::min(buf.size(), upTo - read));
      if (n == 0) break;
      read += n;
    }
    // Whether nothing, part or all of the body was read, the digest covers the whole file: 300000
    // bytes and its full SHA-256.
    const auto digest = body.Digest();
    ASSERT_TRUE(digest);
    EXPECT_EQ(digest->sha256, sha);
    EXPECT_EQ(digest->size, content.size());
  }
  FileFormData unhashed(dir.Write("plain.bin", content), "File1", "B");
  EXPECT_EQ(unhashed.Digest(), std::nullopt);
}

TEST(FormData, FileThatChangesWhileSentEndsTheBody) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string after;
  } cases[] = {{"shrinks", std::string(100, 'a')}, {"grows", std::string(5001, 'a')}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Write("web.bin", std::string(5000, 'a'));
    FileFormData body(path, "File1", "B");
    // The body was sized for 5000 bytes; rewriting the file to 100 or 5001 bytes makes a later
    // Read throw HttpError, whether the file runs short or has bytes left over.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.after;
    try {
      ReadAll(body, 1000);
      ADD_FAILURE() << "no error";
    } catch (const HttpError& e) {
      EXPECT_STREQ(e.what(), "file changed while sending");
    }
  }
  // A missing file fails at construction with CommandError, before any Read.
  EXPECT_THROW(FileFormData(dir / "gone.bin", "File1", "B"), CommandError);
}

}  // namespace
}  // namespace v5::test
