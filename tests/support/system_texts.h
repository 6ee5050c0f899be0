// What the program prints that comes from the system and so differs between systems.
#pragma once

namespace v5::test {

// 14 December 2024 (day count 45640) in the short date format of the locale the tests fix
// (LC_ALL=C.UTF-8): "2024-12-14" where the C library's would be "12/14/24"; on Windows the user's
// format M/d/yyyy.
extern const char* const kShortDate45640;
// Why a file whose name holds control characters cannot be opened when it does not exist: Linux
// finds no such file; Windows allows no such name at all.
extern const char* const kMissingOddNameReason;
// Whether paths are Windows' paths, where "\" and a drive's ":" separate parts too.
extern const bool kWindowsPaths;

}  // namespace v5::test
