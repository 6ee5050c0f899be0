#include "app/language_file.h"

#include <set>

#include "platform/codepage.h"
#include "app/langid.h"
#include "base/outside_text.h"

namespace v5 {
namespace {

constexpr std::string_view kUtf16Bom = "\xFF\xFE";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Blanks are spaces and every other control character below it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Letters, digits and underscores, not beginning with a digit.
bool IsIdentifier(std::string_view s) {
  if (s.empty() || !IsLetter(s.front())) return false;
  for (char c : s)
    if (!IsLetter(c) && !IsDigit(c)) return false;
  return true;
}

// A decimal number of digits alone, without its leading zeros; nothing when it has other signs.
std::optional<std::string_view> Digits(std::string_view s) {
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (!IsDigit(c)) return std::nullopt;
  while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
  return s;
}

// The value of a digit string of at most nine digits (it fits an int); nothing for longer ones.
std::optional<int> SmallNumber(std::string_view digits) {
  if (digits.size() > 9) return std::nullopt;
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

// Calls `line(index, text)` for every line of `text`, split at CR LF, LF or CR, until it returns
// false.
template <class F>
void ForEachLine(std::string_view text, F line) {
  int index = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    if (!line(index++, text.substr(pos, end - pos))) return;
    pos = end;
    if (pos < text.size()) pos += text.compare(pos, 2, "\r\n") == 0 ? 2 : 1;
  }
}

struct Entry {
  std::string_view name, value;
};

// An entry line: name and value around the first "=", trimmed; nothing without "=" or a name.
std::optional<Entry> SplitEntry(std::string_view line) {
  std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  Entry e{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
  if (e.name.empty()) return std::nullopt;
  return e;
}

bool IsSectionLine(std::string_view line) {
  return line.size() >= 3 && line.front() == '[' && line.back() == ']';
}

// The first "LANGID" among the parameters (the lines before the first one beginning with "["), and
// whether `text` reached the line that ends the search.
ParameterScan ParameterLanguage(std::string_view text) {
  ParameterScan scan;
  ForEachLine(text, [&](int, std::string_view raw) {
    std::string_view line = Trim(raw);
    if (line.empty() || line.front() == ';') return true;
    scan.decided = line.front() == '[';
    if (scan.decided) return false;
    auto e = SplitEntry(line);
    if (!e || Lower(e->name) != "langid") return true;
    if (auto digits = Digits(e->value))
      if (auto n = SmallNumber(*digits); n && *n >= 1 && *n <= 0xFFFF) scan.id = *n;
    scan.decided = true;
    return false;
  });
  return scan;
}

// The text up to its last line break; empty when it has none.
std::string_view CompleteLines(std::string_view text) {
  const std::size_t end = text.find_last_of("\r\n");
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

enum class Encoding { Utf16, Utf8, EightBit };

Encoding EncodingOf(std::string_view file) {
  if (file.substr(0, 2) == kUtf16Bom) return Encoding::Utf16;
  if (file.substr(0, 3) == kUtf8Bom) return Encoding::Utf8;
  return Encoding::EightBit;
}

std::optional<std::string> BomText(std::string_view file, Encoding encoding) {
  if (encoding == Encoding::Utf16) return DecodeToUtf8(file.substr(kUtf16Bom.size()), "UTF-16LE", 2);
  return DecodeToUtf8(file.substr(kUtf8Bom.size()), "UTF-8");
}

}  // namespace

std::string SectionKey(std::string_view name) {
  return Lower(name);
}

std::optional<int> DeclaredLanguage(std::string_view file) {
  return ScanParameters(file, true).id;
}

ParameterScan ScanParameters(std::string_view start, bool whole) {
  // Until the longest byte-order mark is in, the encoding is not known.
  if (!whole && start.size() < kUtf8Bom.size()) return {};
  const Encoding encoding = EncodingOf(start);
  std::optional<std::string> decoded;
  std::string_view text = start;
  if (encoding != Encoding::EightBit) {
    // An incomplete character at the end decodes to U+FFFD, within the incomplete last line.
    decoded = BomText(start, encoding);
    if (!decoded) return {true, std::nullopt};
    text = *decoded;
  }
  ParameterScan scan = ParameterLanguage(whole ? text : CompleteLines(text));
  if (!scan.decided && !whole) return {};
  scan.decided = true;
  // Every 8-bit code page keeps ASCII where the parameters' names, signs and digits are.
  if (encoding == Encoding::EightBit && scan.id && !AnsiCodePage(*scan.id)) scan.id.reset();
  return scan;
}

std::optional<std::string> LanguageFileText(std::string_view file, int langId) {
  const Encoding encoding = EncodingOf(file);
  if (encoding != Encoding::EightBit) return BomText(file, encoding);
  std::optional<int> codePage = AnsiCodePage(langId);
  if (!codePage) return std::nullopt;
  return DecodeToUtf8(file, CodePageName(*codePage).c_str());
}

std::variant<LanguageFile, LanguageFileError> ParseLanguageFile(std::string_view text) {
  enum class Kind { Parameters, Constants, Window };
  LanguageFile out;
  std::optional<LanguageFileError> error;
  Kind kind = Kind::Parameters;
  std::string sectionName;
  std::set<std::string> seenConstants;
  // Numbers too long for an int belong to no window; they are kept only to find repeats.
  std::map<std::string, std::set<std::string>> longNumbers;

  ForEachLine(text, [&](int index, std::string_view raw) {
    std::string_view line = Trim(raw);
    if (line.empty() || line.front() == ';') return true;
    if (line.front() == '[') {
      if (!IsSectionLine(line)) return true;
      sectionName = SectionKey(Trim(line.substr(1, line.size() - 2)));
      kind = sectionName == "$constants" ? Kind::Constants : Kind::Window;
      return true;
    }
    auto e = SplitEntry(line);
    if (!e || kind == Kind::Parameters) return true;
    if (kind == Kind::Constants) {
      if (!IsIdentifier(e->name)) {
        error = LanguageFileError{index, "Invalid constant name (\"" + OutsideText(e->name) + "\")"};
        return false;
      }
      std::string key = Lower(e->name);
      if (!seenConstants.insert(key).second) {
        error = LanguageFileError{index, "Duplicate constant name (\"" + OutsideText(e->name) + "\")"};
        return false;
      }
      out.constants[key] = DecodeEscapes(e->value);
      return true;
    }
    std::optional<std::string_view> digits = Digits(e->name);
    if (!digits || *digits == "0") return true;
    std::optional<int> number = SmallNumber(*digits);
    const bool repeated = number ? !out.sections[sectionName].try_emplace(*number).second
                                 : !longNumbers[sectionName].insert(std::string(*digits)).second;
    if (repeated) {
      error =
          LanguageFileError{index, "Duplicate property value translation ID (" + OutsideText(*digits) + ")"};
      return false;
    }
    if (number) out.sections[sectionName][*number] = DecodeEscapes(e->value);
    return true;
  });
  if (error) return *error;
  return out;
}

std::string DecodeEscapes(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    const char next = i + 1 < value.size() ? value[i + 1] : '\0';
    if (c != '\\') {
      out += c;
    } else if (next == '\\') {
      out += '\\';
      ++i;
    } else if (next == 'n') {
      out += "\r\n";
      ++i;
    } else if (next == 't') {
      out += '\t';
      ++i;
    } else if (IsDigit(next) && i + 2 < value.size() && IsDigit(value[i + 2])) {
      out += static_cast<char>((next - '0') * 10 + (value[i + 2] - '0'));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string EncodeEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool atEnd = i == 0 || i + 1 == text.size();
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "\\n";
      ++i;
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < ' ' || (c == ' ' && atEnd)) {
      // Control characters, and blanks that reading would trim away.
      out += '\\';
      out += static_cast<char>('0' + c / 10);
      out += static_cast<char>('0' + c % 10);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string ReplaceControls(std::string_view text) {
  static const char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80;
    if ((c < ' ' && c != '\t' && c != '\r' && c != '\n') || c == 0x7F || c1) {
      out += kReplacement;
      if (c1) ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> items;
  ForEachLine(text, [&](int, std::string_view line) {
    items.emplace_back(line);
    return true;
  });
  return items;
}

}  // namespace v5
