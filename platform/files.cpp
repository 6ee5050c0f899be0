// The parts of the file layer that are the same on every system: names and the user's folders.
#include "platform/files.h"

#include <algorithm>
#include <filesystem>

namespace v5 {
namespace {

// The name with links, "." and ".." resolved as far as the path exists, the rest as written; no
// trailing separator.
std::filesystem::path Resolved(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(FsPath(path), ec);
  if (ec) p = std::filesystem::absolute(FsPath(path), ec).lexically_normal();
  if (p.has_relative_path() && p.filename().empty()) p = p.parent_path();
  return p;
}

bool Absolute(const std::string& path) {
  return !path.empty() && path[0] == '/';
}

}  // namespace

std::filesystem::path FsPath(const std::string& utf8) {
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
  return std::mismatch(f.begin(), f.end(), p.begin(), p.end()).first == f.end();
}

void MakeFolders(const std::string& folder) {
  for (std::size_t pos = 1; pos < folder.size(); ++pos)
    if (folder[pos] == '/') MakeFolder(folder.substr(0, pos));
}

std::string ConfigHomeOf(const UserEnvironment& user) {
  if (Absolute(user.xdgConfigHome)) return user.xdgConfigHome;
  if (Absolute(user.home)) return user.home + "/.config";
  if (Absolute(user.accountHome)) return user.accountHome + "/.config";
  return "/.config";
}

std::string ExtractFileName(const std::string& path) {
  auto pos = path.find_last_of('/');
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string ExtractFilePath(const std::string& path) {
  auto pos = path.find_last_of('/');
  return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string ExtractFileExt(const std::string& path) {
  std::string name = ExtractFileName(path);
  auto pos = name.find_last_of('.');
  return pos == std::string::npos ? std::string() : name.substr(pos);
}

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

}  // namespace v5
