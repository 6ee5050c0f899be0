#include "app/ini_file.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "platform/codepage.h"
#include "platform/secrets.h"

namespace v5 {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// One line of the file: its text [begin, end) and its line break [end, next).
struct Line {
  std::size_t begin, end, next;
};

// The line's break ends in LF (a last line may have none, or only a CR).
bool BreakEnds(const std::string& bytes, const Line& l) {
  return l.next > l.end && bytes[l.next - 1] == '\n';
}

std::vector<Line> SplitLines(const std::string& bytes) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t nl = bytes.find('\n', pos);
    if (nl == std::string::npos) {
      // A CR at the very end is the start of a CR LF break that the file lacks the rest of: it is
      // not part of the line's text, and a line added after it completes the break.
      const std::size_t end = bytes.back() == '\r' ? bytes.size() - 1 : bytes.size();
      lines.push_back({pos, end, bytes.size()});
      break;
    }
    std::size_t end = nl > pos && bytes[nl - 1] == '\r' ? nl - 1 : nl;
    lines.push_back({pos, end, nl + 1});
    pos = nl + 1;
  }
  return lines;
}

enum class Kind { Other, Section, Key };

struct Parsed {
  Kind kind = Kind::Other;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key lines: everything after the first '='
};

Parsed ParseLine(std::string_view text) {
  std::string_view t = Trim(text);
  if (t.empty() || t.front() == ';') return {};
  if (t.front() == '[') {
    t.remove_prefix(1);
    return {Kind::Section, Trim(t.substr(0, t.find(']'))), {}};
  }
  std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return {};
  return {Kind::Key, Trim(t.substr(0, eq)), t.substr(eq + 1)};
}

// Where a key is, or where it would go, in the file as it stands.
struct Place {
  bool sectionFound = false;
  std::optional<std::size_t> keyLine;    // the key's line
  std::optional<std::size_t> afterLine;  // the line a new key follows (last key line, else the header)
};

Place Find(const std::string& bytes, const std::vector<Line>& lines, std::string_view section,
           std::string_view key) {
  Place p;
  bool inside = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Parsed l = ParseLine(std::string_view(bytes).substr(lines[i].begin, lines[i].end - lines[i].begin));
    if (l.kind == Kind::Section) {
      if (inside) break;  // the first section of that name is the one
      inside = SameName(l.name, section);
      if (inside) {
        p.sectionFound = true;
        p.afterLine = i;
      }
      continue;
    }
    if (!inside || l.kind != Kind::Key) continue;
    if (SameName(l.name, key)) {
      p.keyLine = i;
      return p;
    }
    p.afterLine = i;
  }
  return p;
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\'')) {
    v.remove_prefix(1);
    v.remove_suffix(1);
  }
  return v;
}

}  // namespace

std::optional<int> ParseIniInteger(std::string_view t) {
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    std::uint32_t v = 0;
    const char* first = t.data() + 2;
    const char* last = t.data() + t.size();
    auto [ptr, ec] = std::from_chars(first, last, v, 16);
    if (ec != std::errc() || ptr != last) return std::nullopt;
    return static_cast<int>(static_cast<std::int32_t>(v));
  }
  if (!t.empty() && t.front() == '+') {
    t.remove_prefix(1);
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) return std::nullopt;
  }
  int v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v, 10);
  if (ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

std::optional<std::string> IniFile::ReadRaw(std::string_view section, std::string_view key) const {
  const std::vector<Line> lines = SplitLines(bytes_);
  const Place p = Find(bytes_, lines, section, key);
  if (!p.keyLine) return std::nullopt;
  const Line& l = lines[*p.keyLine];
  std::string_view v =
      Unquote(Trim(ParseLine(std::string_view(bytes_).substr(l.begin, l.end - l.begin)).value));
  return std::string(v.substr(0, kMaxValueLength));
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                const std::string& def) const {
  std::optional<std::string> raw = ReadRaw(section, key);
  return raw ? Cp1250ToUtf8(*raw) : def;
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
  std::optional<std::string> raw = ReadRaw(section, key);
  if (!raw) return def;
  return ParseIniInteger(*raw).value_or(def);
}

void IniFile::Clear() {
  Wipe(bytes_);
  bytes_.clear();
}

bool IniFile::WriteString(std::string_view section, std::string_view key, const std::string& value) {
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) return false;
  std::optional<std::string> raw = Utf8ToCp1250(value);
  if (!raw) return false;
  // Reading trims blanks around a value and takes off one pair of matching quotes: a value that
  // either would change goes inside one more pair of double quotes.
  const bool quoted =
      raw->size() >= 2 && raw->front() == raw->back() && (raw->front() == '"' || raw->front() == '\'');
  if (quoted || (!raw->empty() && (IsBlank(raw->front()) || IsBlank(raw->back())))) *raw = '"' + *raw + '"';
  WriteRaw(section, key, *raw);
  return true;
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteRaw(section, key, std::to_string(value));
}

void IniFile::WriteRaw(std::string_view section, std::string_view key, const std::string& raw) {
  const std::vector<Line> lines = SplitLines(bytes_);
  const Place p = Find(bytes_, lines, section, key);
  if (p.keyLine) {
    // In place, under the key's name as the file spells it; the line keeps its own line break.
    const Line& l = lines[*p.keyLine];
    const std::string_view text = std::string_view(bytes_).substr(l.begin, l.end - l.begin);
    const std::string line = std::string(ParseLine(text).name) + "=" + raw;
    bytes_.replace(l.begin, l.end - l.begin, line);
    return;
  }
  // Added lines take the line break of the file's first line.
  const std::string eol = lines.empty() || !BreakEnds(bytes_, lines[0])
                              ? std::string("\r\n")
                              : bytes_.substr(lines[0].end, lines[0].next - lines[0].end);
  // The file's last line, without a whole break yet, gets one: the rest of a CR LF when it ends in
  // a CR, else the file's own.
  const auto finish = [&](const Line& last) {
    if (BreakEnds(bytes_, last)) return std::string();
    return last.next > last.end ? std::string("\n") : eol;
  };
  std::string added;
  std::size_t at;
  if (p.sectionFound) {
    const Line& after = lines[*p.afterLine];
    at = after.next;
    added += finish(after);
    added.append(key).append("=").append(raw).append(eol);
  } else {
    at = bytes_.size();
    if (!lines.empty()) added += finish(lines.back());
    // Appended piece by piece: "[" + std::string(...) made GCC 12 at -O3 warn of an overlapping
    // copy (-Wrestrict) where none is.
    added.append("[").append(section).append("]").append(eol);
    added.append(key).append("=").append(raw).append(eol);
  }
  bytes_.insert(at, added);
}

}  // namespace v5
