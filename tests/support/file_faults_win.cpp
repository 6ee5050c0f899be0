#include <windows.h>

#include <stdexcept>

#include "platform/utf16_win.h"
#include "support/file_faults.h"

namespace v5::test {

struct FileSizeLimit::Saved {};

// Windows has no file-size limit of a process: the tests that use one are not run there.
FileSizeLimit::FileSizeLimit(std::uint64_t) {
  throw std::runtime_error("Windows has no file-size limit");
}

FileSizeLimit::~FileSizeLimit() = default;

// A named pipe of Windows lives under \\.\pipe\, never at a path among files.
void MakeNamedPipe(const std::string& path) {
  throw std::runtime_error("Windows makes no named pipe at a file's path: " + path);
}

// The read-only attribute, which Windows ignores on folders (the tests that need it are not run).
ReadOnlyFolder::ReadOnlyFolder(std::string path) : path_(std::move(path)) {
  const std::wstring name = WidePath(path_).value_or(L"");
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) throw std::runtime_error("no folder " + path_);
  mode_ = attributes;
  ::SetFileAttributesW(name.c_str(), attributes | FILE_ATTRIBUTE_READONLY);
}

ReadOnlyFolder::~ReadOnlyFolder() {
  const std::wstring name = WidePath(path_).value_or(L"");
  ::SetFileAttributesW(name.c_str(), mode_);
}

}  // namespace v5::test
