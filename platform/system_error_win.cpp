/*
 * Turns Windows error numbers into UTF-8 message text and into the C library's errno values.
 * SystemMessage has the system allocate the message, trims its closing line end, converts it and
 * frees the buffer. ErrnoOf folds related Windows errors into one errno each, and EIO for any
 * other.
 */
#include "platform/system_error_win.h"

#include <windows.h>

#include <cerrno>
#include <string_view>

#include "platform/utf16_win.h"

namespace v5 {

std::string SystemMessage(std::uint32_t error, std::uint32_t language) {
  wchar_t* text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
  // through the buffer argument, hence &text cast to wchar_t*; the result is its length in wide
  // characters, 0 on failure.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
      static_cast<DWORD>(error), static_cast<DWORD>(language), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring_view message = length && text ? std::wstring_view(text, length) : std::wstring_view();
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n')) message.remove_suffix(1);
  std::string out = Utf8Text(message);
  // Freed only after Utf8Text has copied it, since message points into this buffer.
  if (text) ::LocalFree(text);
  return out;
}

int ErrnoOf(std::uint32_t error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_NO_UNICODE_TRANSLATION:
      return EILSEQ;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_CANT_RESOLVE_FILENAME:
      return ELOOP;
    default:
      return EIO;
  }
}

}  // namespace v5
