// Windows language identifiers and the 8-bit code page that the desktop assigns to each.
#pragma once

#include <optional>
#include <string>

namespace v5 {

// The 8-bit code page (1250, 1251, 932, ...) of a language identifier: looked up by the whole
// identifier where the language's script decides it (Serbian in Cyrillic or Latin letters,
// Chinese simplified or traditional), else by its primary language. Nothing for languages that
// the desktop writes in Unicode only (Hindi, Georgian, ...) and for identifiers it does not know.
std::optional<int> AnsiCodePage(int langId);

// The name iconv knows the code page by ("CP1250").
std::string CodePageName(int codePage);

}  // namespace v5
