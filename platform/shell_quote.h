// Paths printed so that they can be pasted into the system's shell as one word.
#pragma once

#include <string>
#include <string_view>

namespace v5 {

// `text` as one word of a POSIX shell, the way `ls --quoting-style=shell-escape` writes it: as it is
// when nothing in it is special; in double quotes when it holds a single quote and only otherwise
// harmless characters; else in single quotes, a single quote as '\'' and every character that a
// terminal must not get raw (controls, bytes that are not UTF-8, invisible format characters) as
// $'...' with C escapes or octal bytes.
std::string PosixShellWord(std::string_view text);

// `text` as one word of Windows' cmd.exe: in double quotes when it holds a blank or a character cmd
// gives a meaning to. Characters a terminal must not get raw are escaped as in OutsideName (such a
// name cannot be a Windows path anyway).
std::string CmdWord(std::string_view text);

// A path (UTF-8, "/" between its parts) as this system's shell takes it: on Linux PosixShellWord;
// on Windows with "\" between its parts, as CmdWord.
std::string ShellPath(std::string_view path);

}  // namespace v5
