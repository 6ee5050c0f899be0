/*
 * Builds a multipart/form-data body with a single file part and streams it in chunks: the fixed
 * head text, then the file's bytes read on demand, then the fixed tail. Read keeps one running
 * offset into the joined body, so each call resumes where the last one stopped. The file's bytes
 * can be hashed as they pass, and Digest finishes that hash over whatever part of the file is
 * still unread.
 */
#include "webimage/form_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace v5 {

std::string FormDataBoundary(const CivilTime& t) {
  char digits[32];
  // Each field is reduced modulo 100 before padding, or modulo 1000 for milliseconds, so hour 9
  // prints as 09 and millisecond 5 as 005.
  std::snprintf(digits, sizeof digits, "%02d%02d%02d%02d%02d%02d%03d", t.month % 100, t.day % 100,
                t.year % 100, t.hour % 100, t.minute % 100, t.second % 100, t.millisecond % 1000);
  return std::string("--------") + digits;
}

std::string FormDataFileName(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == '"')
      out += "%22";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out += c;
  }
  return out;
}

FormDataFrame BuildFormDataFrame(const std::string& boundary, const std::string& field,
                                 const std::string& fileName, const std::string& contentType) {
  FormDataFrame f;
  f.head = "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"" + field + "\"; filename=\"" +
           FormDataFileName(fileName) + "\"\r\n" + "Content-Type: " + contentType + "\r\n" + "\r\n";
  f.tail = "\r\n\r\n--" + boundary + "--\r\n";
  return f;
}

FileFormData::FileFormData(const std::string& path, const std::string& field, const std::string& boundary)
    : boundary_(boundary),
      file_(path),
      frame_(BuildFormDataFrame(boundary, field, path, "application/octet-stream")) {}

std::size_t FileFormData::Read(std::uint8_t* buffer, std::size_t size) {
  // Body offsets run from 0 to headEnd for the head, from headEnd to fileEnd for the file, then
  // through the tail. With a 100-byte head and a 1000-byte file, one call of size 4096 from offset
  // 0 copies the head, then the file, then the whole tail.
  const std::uint64_t headEnd = frame_.head.size(), fileEnd = headEnd + file_.Size();
  std::size_t done = 0;
  const auto copy = [&](const std::string& text, std::uint64_t offset) {
    const std::size_t n = std::min<std::uint64_t>(size - done, text.size() - offset);
    std::memcpy(buffer + done, text.data() + offset, n);
    done += n;
    position_ += n;
  };
  if (position_ < headEnd) copy(frame_.head, position_);
  if (done < size && position_ >= headEnd && position_ < fileEnd) {
    const std::size_t want = std::min<std::uint64_t>(size - done, fileEnd - position_);
    const std::size_t n = file_.Read(buffer + done, want);
    if (hash_) hash_->Add(buffer + done, n);
    // A short read means the file shrank below the size that Length promised for the body.
    if (n < want) throw HttpError("file changed while sending", HttpError::Cause::Body);
    done += n;
    position_ += n;
  }
  if (done < size && position_ >= fileEnd && position_ < fileEnd + frame_.tail.size()) {
    // The whole file went out: a byte more means it grew meanwhile.
    if (position_ == fileEnd) {
      std::uint8_t extra = 0;
      if (file_.Read(&extra, 1) != 0) {
        if (hash_) hash_->Add(&extra, 1);
        throw HttpError("file changed while sending", HttpError::Cause::Body);
      }
    }
    copy(frame_.tail, position_ - fileEnd);
  }
  return done;
}

std::optional<FileDigest> FileFormData::Digest() {
  if (!hash_) return std::nullopt;
  try {
    std::vector<std::uint8_t> rest(1u << 20);
    while (const std::size_t n = file_.Read(rest.data(), rest.size())) hash_->Add(rest.data(), n);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return hash_->Finish();
}

}  // namespace v5
