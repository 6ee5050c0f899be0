// Windows' error numbers: their texts and the C library's numbers the rest of the program compares
// against. Included by the Windows files only.
#pragma once

#include <cstdint>
#include <string>

namespace v5 {

// The system's message for `error` (a Windows or Winsock error number) in UTF-8, in `language`
// (0: the user's); the line end it closes with is dropped, any line breaks within it stay. Empty
// when the system has no message for it in that language.
std::string SystemMessage(std::uint32_t error, std::uint32_t language = 0);

// The C library's number (ENOENT, EACCES, ...) for a Windows error number; EIO for the others.
int ErrnoOf(std::uint32_t error);

}  // namespace v5
