// The settings file's reader and editor: any file, one value changed, written and read again. Every
// other line comes back byte for byte, the changed value reads back, other keys keep their values.
//
// Input: an options byte, the lengths of the section name, the key name and the value, those
// bytes, then the file. Names are mapped onto letters, digits and '_' (the program's own names);
// the value is any text.
#include <algorithm>
#include <iterator>

#include "fuzz_support.h"
#include "platform/codepage.h"
#include "app/ini_file.h"

using namespace v5;
using namespace v5::fuzz;

namespace {

std::string Name(const Bytes& b, const char* fallback) {
  static constexpr char kAlphabet[] = "ABCKabck019_xyzTForm";
  if (b.empty()) return fallback;
  std::string out;
  for (const std::uint8_t c : b) out += kAlphabet[c % (sizeof kAlphabet - 1)];
  return out;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The edit changed one line in place or added whole lines in one place, and left every other
// byte as it was.
void CheckOneEdit(const std::string& before, const std::string& after) {
  const std::size_t prefix = static_cast<std::size_t>(
      std::mismatch(before.begin(), before.end(), after.begin(), after.end()).first - before.begin());
  std::size_t suffix = 0;
  while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
    ++suffix;
  const std::string_view removed = std::string_view(before).substr(prefix, before.size() - prefix - suffix);
  const std::string_view added = std::string_view(after).substr(prefix, after.size() - prefix - suffix);
  if (removed.empty()) return;  // lines added (or nothing changed)
  // In place: the change lies within one line, whose break stays.
  FUZZ_CHECK(removed.find('\n') == std::string_view::npos);
  FUZZ_CHECK(added.find('\n') == std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t options = in.Byte();
  const std::size_t sectionLength = in.Byte() % 16, keyLength = in.Byte() % 16, valueLength = in.U16() % 4096;
  const std::string section = Name(in.Take(sectionLength), "TForm1");
  const std::string key = Name(in.Take(keyLength), "cfname");
  const Bytes valueBytes = in.Take(valueLength);
  std::string value(valueBytes.begin(), valueBytes.end());
  if (options & 1) value = Cp1250ToUtf8(value);  // mostly text the file can hold
  const Bytes fileBytes = in.Rest();
  const std::string file(fileBytes.begin(), fileBytes.end());

  // Other keys, read before and after: the written key's neighbours and the program's names.
  const std::pair<std::string, std::string> others[] = {
      {section, key + "x"}, {section, "A"},        {"A", key}, {section + "_", key}, {"TForm1", "Jmeno"},
      {"TForm1", "cfname"}, {"Options", "Expert"}, {"A", "k"}};
  std::vector<std::optional<std::string>> otherValues;
  const IniFile original(file);
  for (const auto& [s, k] : others) otherValues.push_back(original.ReadRaw(s, k));

  IniFile ini(file);
  const bool writable = value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos &&
                        Utf8ToCp1250(value).has_value();
  FUZZ_CHECK(ini.WriteString(section, key, value) == writable);
  if (!writable) {
    FUZZ_CHECK(ini.Bytes() == file);
  } else {
    CheckOneEdit(file, ini.Bytes());
    // The file as it is read again, from its bytes alone.
    const IniFile again(ini.Bytes());
    if (Utf8ToCp1250(value)->size() <= IniFile::kMaxValueLength)
      FUZZ_CHECK(again.ReadString(section, key, "\x01") == value);
    for (std::size_t i = 0; i < std::size(others); ++i) {
      const auto& [s, k] = others[i];
      if (SameName(s, section) && SameName(k, key)) continue;
      FUZZ_CHECK(again.ReadRaw(s, k) == otherValues[i]);
    }
    // Writing the same value again changes nothing.
    IniFile twice(ini.Bytes());
    FUZZ_CHECK(twice.WriteString(section, key, value));
    FUZZ_CHECK(twice.Bytes() == ini.Bytes());
  }

  // Integers: written in decimal, read back as written.
  const int number = static_cast<int>(static_cast<std::uint32_t>(options) * 0x01010101u * 0x9E3779B1u);
  IniFile numbers(file);
  numbers.WriteInteger(section, key, number);
  CheckOneEdit(file, numbers.Bytes());
  FUZZ_CHECK(IniFile(numbers.Bytes()).ReadInteger(section, key, number ^ 1) == number);

  // Reading any value: trimmed, unquoted, cut.
  const auto raw = original.ReadRaw(section, key);
  if (raw) {
    FUZZ_CHECK(raw->size() <= IniFile::kMaxValueLength);
    FUZZ_CHECK(IsUtf8(original.ReadString(section, key, "")));
  }
  return 0;
}
