// The parts of the file layer that are the same on every system: names, the user's folders and
// reading whole files.
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

#include "base/errors.h"
#include "base/outside_text.h"
#include "platform/files_internal.h"

namespace v5 {
namespace {

// The name with links, "." and ".." resolved as far as the path exists, the rest as written; no
// trailing separator.
std::filesystem::path Resolved(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(FsPath(path), ec);
  // When resolving fails, the path is made absolute and normalised by its text alone.
  if (ec) p = std::filesystem::absolute(FsPath(path), ec).lexically_normal();
  // A path that ends in a separator has an empty filename; dropping it makes "/a/b/" and "/a/b"
  // equal.
  if (p.has_relative_path() && p.filename().empty()) p = p.parent_path();
  return p;
}

bool Absolute(const std::string& path) {
  // Only a leading '/' counts, so empty or relative environment values are passed over.
  return !path.empty() && path[0] == '/';
}

bool ExistsNow(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(p, ec);
}

bool EquivalentNow(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  const bool same = std::filesystem::equivalent(a, b, ec);
  // Any error, such as a missing file, counts as not the same.
  return !ec && same;
}

// The folder a name stands in, with links and ".." resolved, and the name itself as written.
std::pair<std::filesystem::path, std::filesystem::path> FolderAndName(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(FsPath(path), ec);
  if (p.has_relative_path() && p.filename().empty()) p = p.parent_path();
  // Only the folder is resolved, so the name keeps its case as written; if resolving fails, the
  // folder stays as it was given.
  std::filesystem::path folder = std::filesystem::weakly_canonical(p.parent_path(), ec);
  if (ec) folder = p.parent_path();
  return {folder, p.filename()};
}

bool SameNameIgnoringCase(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::string x = Utf8Path(a), y = Utf8Path(b);
  // Only ASCII letters are folded; other bytes of UTF-8 names must match exactly.
  for (std::string* s : {&x, &y})
    for (char& c : *s)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return x == y;
}

}  // namespace

namespace file_parts {

void Fail(const std::string& what, const std::string& path, int err) {
  throw FileError(what + " \"" + OutsideName(path) + "\": " + std::strerror(err), err);
}

std::string FolderOf(const std::string& path) {
  const std::string folder = ExtractFilePath(path);
  // A bare file name lies in the current folder, so "./" is returned instead of an empty string.
  return folder.empty() ? std::string("./") : folder;
}

std::string RandomTempSuffix() {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Each thread seeds its own generator once.
  static thread_local std::mt19937 random{std::random_device{}()};
  std::string s(kTempSuffixSize, 'x');
  // "sizeof letters - 1" leaves out the terminating zero, so every index falls on one of the 62
  // letters and digits.
  for (char& c : s) c = letters[random() % (sizeof letters - 1)];
  return s;
}

std::string TempNameOf(const std::string& path, std::string_view suffix) {
  return path + kTempInfix + std::string(suffix);
}

std::string HiddenTempNameOf(const std::string& path, std::string_view suffix) {
  // The dot goes after the folder and before the name, which makes the temporary file hidden next
  // to the file it belongs to.
  return FolderOf(path) + "." + TempNameOf(ExtractFileName(path), suffix);
}

std::string TempPrefixOf(const std::string& path) {
  return ExtractFileName(path) + kTempInfix;
}

bool IsTempName(std::string_view name, std::string_view prefix) {
  // A name matches only if it is the prefix followed by exactly kTempSuffixSize ASCII letters or
  // digits, the characters that RandomTempSuffix uses.
  if (name.size() != prefix.size() + kTempSuffixSize || !name.starts_with(prefix)) return false;
  for (char c : name.substr(prefix.size()))
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

std::string ReplacementTempNameOf(const std::string& path) {
  std::random_device rd;
  return path + ".tmp" + std::to_string(rd() % 1000000);
}

}  // namespace file_parts

std::filesystem::path FsPath(const std::string& utf8) {
  // Going through u8string makes the bytes count as UTF-8 rather than as the locale's narrow
  // encoding.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Path(const std::filesystem::path& path) {
  const std::u8string name = path.generic_u8string();
  return std::string(name.begin(), name.end());
}

void WriteFileAtomic(const std::string& path, const Bytes& data, std::optional<unsigned> mode) {
  PendingFile(path).Commit(data, mode);
}

bool NamesSameFile(const std::string& a, const std::string& b) {
  // Empty names never match. When both files exist, the file system decides; only when that is not
  // possible are the resolved names compared, so two names for a file not yet made can still
  // match.
  if (a.empty() || b.empty()) return false;
  std::error_code ea, eb;
  const bool bothExist = std::filesystem::exists(FsPath(a), ea) && std::filesystem::exists(FsPath(b), eb);
  if (bothExist) {
    std::error_code ec;
    const bool same = std::filesystem::equivalent(FsPath(a), FsPath(b), ec);
    if (!ec) return same;
  }
  return Resolved(a) == Resolved(b);
}

bool LiesWithin(const std::string& path, const std::string& folder) {
  if (path.empty() || folder.empty()) return false;
  const std::filesystem::path p = Resolved(path), f = Resolved(folder);
  // Whole components are compared: "/a/b" lies within "/a" and within itself, but "/ab" does not
  // lie within "/a".
  return std::mismatch(f.begin(), f.end(), p.begin(), p.end()).first == f.end();
}

bool IsSameFileNow(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  if (ExistsNow(FsPath(a)) && ExistsNow(FsPath(b))) return EquivalentNow(FsPath(a), FsPath(b));
  const auto [folderA, nameA] = FolderAndName(a);
  const auto [folderB, nameB] = FolderAndName(b);
  // When one of the files does not exist yet, names in the same folder that differ only in ASCII
  // case count as one file, because a case-insensitive file system would treat them so.
  const bool plainNames = nameA != "." && nameA != ".." && nameB != "." && nameB != "..";
  if (plainNames && !nameA.empty() && !nameB.empty() && EquivalentNow(folderA, folderB) &&
      SameNameIgnoringCase(nameA, nameB))
    return true;
  return NamesSameFile(a, b);
}

bool LiesWithinNow(const std::string& path, const std::string& folder) {
  if (path.empty() || folder.empty()) return false;
  if (LiesWithin(path, folder)) return true;
  // A folder that does not exist holds nothing beyond what the names alone showed.
  if (!ExistsNow(FsPath(folder))) return false;
  if (EquivalentNow(FsPath(path), FsPath(folder))) return true;
  // This walks up from the path's resolved folder, asking the file system at each step whether it
  // is the folder, so a folder reached through another name is still found.
  for (std::filesystem::path p = FolderAndName(path).first;; p = p.parent_path()) {
    if (EquivalentNow(p, FsPath(folder))) return true;
    // The walk stops at the root, whose parent is itself.
    if (!p.has_relative_path() || p.parent_path() == p) return false;
  }
}

void MakeFolders(const std::string& folder) {
  // Starting at 1 skips a leading '/'. Each prefix before a '/' is made in order, so "a/b/" makes
  // "a" and "a/b", while "a/b" makes only "a".
  for (std::size_t pos = 1; pos < folder.size(); ++pos)
    if (folder[pos] == '/') MakeFolder(folder.substr(0, pos));
}

std::optional<std::string> RecordFolderFor(const std::string& xdgStateHome, const UserEnvironment& user) {
  // The first absolute candidate wins, in this order.
  if (Absolute(xdgStateHome)) return xdgStateHome + "/vandu5";
  if (Absolute(user.home)) return user.home + "/.local/state/vandu5";
  if (Absolute(user.accountHome)) return user.accountHome + "/.local/state/vandu5";
  return std::nullopt;
}

std::string ConfigHomeOf(const UserEnvironment& user) {
  if (Absolute(user.xdgConfigHome)) return user.xdgConfigHome;
  if (Absolute(user.home)) return user.home + "/.config";
  if (Absolute(user.accountHome)) return user.accountHome + "/.config";
  // With no absolute candidate, the result is "/.config" at the root.
  return "/.config";
}

namespace {

std::size_t LastSeparator(const std::string& path) {
  // The test counts down and stops after index 0 without wrapping round the unsigned index.
  for (std::size_t i = path.size(); i-- > 0;)
    if (IsPathSeparator(path[i])) return i;
  return std::string::npos;
}

bool KeptInFileName(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

bool IsDeviceName(const std::string& name) {
  // The stem is the part before the first dot, so "con.txt" and "COM1.log" count as device names.
  const std::string stem = UpperAscii(name.substr(0, name.find('.')));
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) && stem[3] >= '1' &&
         stem[3] <= '9';
}

}  // namespace

std::string ExtractFileName(const std::string& path) {
  const std::size_t pos = LastSeparator(path);
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string ExtractFilePath(const std::string& path) {
  const std::size_t pos = LastSeparator(path);
  return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string SafeAddress(std::string_view address) {
  std::string out;
  for (std::size_t i = 0; i < address.size();) {
    out += KeptInFileName(address[i]) ? address[i] : '_';
    // Each UTF-8 sequence, however long, becomes a single character; a length below 1 still moves
    // on by one byte.
    i += std::max<std::size_t>(1, Utf8SequenceLength(address, i));
  }
  // Trailing dots become '_', so "a.." gives "a__".
  for (std::size_t i = out.size(); i > 0 && out[i - 1] == '.'; --i) out[i - 1] = '_';
  // An empty result or a device name gets a leading '_', so "nul" becomes "_nul".
  if (out.empty() || IsDeviceName(out)) out = "_" + out;
  return out;
}

std::string ExtractFileExt(const std::string& path) {
  std::string name = ExtractFileName(path);
  auto pos = name.find_last_of('.');
  // The extension keeps its dot; a name without a dot gives an empty string, and ".profile" gives
  // all of ".profile".
  return pos == std::string::npos ? std::string() : name.substr(pos);
}

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

Bytes ReadWholeFile(const std::string& path) {
  InputFile in(path);
  Bytes data(static_cast<std::size_t>(in.Size()));
  // The buffer is sized from the size at opening, and a shorter read shrinks it.
  data.resize(in.Read(data.data(), data.size()));
  // A file that grew meanwhile: take the rest too.
  std::uint8_t chunk[65536];
  for (;;) {
    std::size_t n = in.Read(chunk, sizeof chunk);
    data.insert(data.end(), chunk, chunk + n);
    // A chunk shorter than asked for is taken as the end.
    if (n < sizeof chunk) break;
  }
  return data;
}

Bytes ReadFileHead(const std::string& path, std::size_t count, std::uint64_t* size) {
  InputFile in(path);
  if (size) *size = in.Size();
  // Room for what the file holds (and a byte more, to see it has grown), not for all that a caller
  // would take: a limit of megabytes costs nothing for a small file. More room as long as it grows.
  Bytes data(static_cast<std::size_t>(std::min<std::uint64_t>(count, in.Size() + 1)));
  std::size_t got = in.Read(data.data(), data.size());
  while (got == data.size() && got < count) {
    // While each read fills the buffer, it grows by its own size (at least 4096) but never past
    // count: 11 bytes grow to 4107.
    data.resize(got + std::min(count - got, std::max<std::size_t>(got, 4096)));
    const std::size_t want = data.size() - got;
    const std::size_t n = in.Read(data.data() + got, want);
    got += n;
    if (n < want) break;
  }
  data.resize(got);
  return data;
}

std::string ReadSmallFile(const std::string& path, std::size_t maxSize) {
  const FileStatus st = StatusOf(path);
  if (st.kind == FileKind::Missing) {
    // A missing file with no error reads as empty.
    if (st.error == 0) return {};
    file_parts::Fail("Cannot open file", path, st.error);
  }
  if (st.kind != FileKind::Regular)
    file_parts::Fail("Cannot read file", path, st.kind == FileKind::Folder ? EISDIR : EINVAL);
  std::uint64_t size = 0;
  // Asking for one byte more than maxSize reveals a file that grew past the limit after it was
  // measured.
  Bytes data = ReadFileHead(path, maxSize + 1, &size);
  if (size > maxSize || data.size() > maxSize) file_parts::Fail("Cannot read file", path, EFBIG);
  return std::string(data.begin(), data.end());
}

std::optional<Bytes> ReadWholeFileUpTo(const std::string& path, std::uint64_t limit) {
  InputFile in(path);
  // A file already over the limit is not read at all.
  if (in.Size() > limit) return std::nullopt;
  Bytes data(static_cast<std::size_t>(in.Size()));
  data.resize(in.Read(data.data(), data.size()));
  // A file that grew meanwhile: take the rest too, as long as it stays within the limit.
  std::uint8_t chunk[65536];
  for (;;) {
    std::size_t n = in.Read(chunk, sizeof chunk);
    // The limit is checked before each chunk is added, so the data never holds more than limit
    // bytes.
    if (data.size() + n > limit) return std::nullopt;
    data.insert(data.end(), chunk, chunk + n);
    if (n < sizeof chunk) break;
  }
  return data;
}

}  // namespace v5
