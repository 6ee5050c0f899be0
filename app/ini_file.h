// The settings file's text and the edits made to it. The file is 8-bit Windows-1250 text of
// "[Section]" lines and "Key=Value" lines; this class reads values out of it and writes values into
// it the way the desktop's profile files are edited: a value is replaced where it stands, keeping the
// key's letter case in the file, a new key goes right after the last key line of its section and a
// new section at the end of the file, and every other line (comments, unknown keys and sections,
// blank lines, line endings) stays byte for byte as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace v5 {

class IniFile {
 public:
  // Longest value a read gives back, in characters (one byte each in the file).
  static constexpr std::size_t kMaxValueLength = 2047;

  IniFile() = default;
  explicit IniFile(std::string bytes) : bytes_(std::move(bytes)) {}

  // The file's bytes with every write made so far.
  const std::string& Bytes() const { return bytes_; }
  // Zeroes the bytes held (a file may hold a password) and empties the text.
  void Clear();

  // Section and key names match without regard to the case of ASCII letters; of a section or key
  // that occurs twice, the first one counts.
  //
  // The value's bytes: blanks around it trimmed, one pair of matching quotes (both " or both ')
  // removed, cut to kMaxValueLength. Nothing when the section or key is missing.
  std::optional<std::string> ReadRaw(std::string_view section, std::string_view key) const;
  // The value as UTF-8 text, or `def` when the key is missing.
  std::string ReadString(std::string_view section, std::string_view key, const std::string& def) const;
  // The value as an integer (see ParseIniInteger), or `def` when the key is missing or the value is
  // not a number.
  int ReadInteger(std::string_view section, std::string_view key, int def) const;

  // Writes UTF-8 text. A value that begins and ends with the same quote character, or with a blank,
  // is stored inside one more pair of double quotes, so that reading gives it back unchanged. Returns false,
  // and leaves the file as it was, when the text cannot be stored: a character without a Windows-1250 byte
  // (it would come back garbled) or a line break (it would end the line and start another).
  bool WriteString(std::string_view section, std::string_view key, const std::string& value);
  void WriteInteger(std::string_view section, std::string_view key, int value);

 private:
  void WriteRaw(std::string_view section, std::string_view key, const std::string& raw);
  std::string bytes_;
};

// "0x"/"0X" followed by hexadecimal digits (up to 32 bits, read as a signed 32-bit number), or a
// decimal number with an optional sign within the range of int. Nothing for anything else.
std::optional<int> ParseIniInteger(std::string_view text);

}  // namespace v5
