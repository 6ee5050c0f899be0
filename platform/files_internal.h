// What the file layer's files for each system share with each other: the form of its errors and the
// names of its temporary files. Not for the rest of the program, which goes through files.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace v5::file_parts {

// Throws FileError: `what` "NAME": the reason for the system's error number `err`.
[[noreturn]] void Fail(const std::string& what, const std::string& path, int err);

// The folder part of `path` with its trailing separator, as ExtractFilePath gives it, and "./" for
// a name without one. It always ends with a separator, so a name is appended to it as it is, the same
// way on every system: "C:a.vnd" gives "C:", where "C:" + "/" would name the drive's root instead of
// its current folder.
std::string FolderOf(const std::string& path);

// Temporary files of writes: "<target>.tmp-" and six letters or digits.
constexpr char kTempInfix[] = ".tmp-";
constexpr std::size_t kTempSuffixSize = 6;
// Six random letters or digits.
std::string RandomTempSuffix();
// The temporary name of a write of `path` with `suffix` ("XXXXXX" for a template of mkstemp).
std::string TempNameOf(const std::string& path, std::string_view suffix);
// The same, hidden: "." before the name, in the folder of `path`.
std::string HiddenTempNameOf(const std::string& path, std::string_view suffix);
// What every temporary name of a write of `path` starts with, in the folder of `path`.
std::string TempPrefixOf(const std::string& path);
// Whether `name` is a temporary name that starts with `prefix` (TempPrefixOf): the prefix and six
// ASCII letters or digits.
bool IsTempName(std::string_view name, std::string_view prefix);
// A temporary name beside `path` for ReplaceFileContents: "<path>.tmp" and a random number below a
// million.
std::string ReplacementTempNameOf(const std::string& path);

}  // namespace v5::file_parts
