// The language file reader in each encoding, through the window's start: the file lies beside the
// executable, the window finds it, registers it and makes it current. Its texts then hold no
// control characters but tab and line breaks, grow at most to what the decoding allows, and come
// back unchanged through the file the program writes for translators.
//
// Input: an encoding byte, a language byte, then the file's bytes after its byte-order mark and a
// first line "LANGID=N" in that encoding (which the harness writes, so that the 8-bit code pages
// are all reached).
#include <algorithm>
#include <iterator>

#include "app/language_file.h"
#include "app/languages.h"
#include "fuzz_support.h"
#include "app/langid.h"
#include "device/named_texts.h"

using namespace v5;
using namespace v5::fuzz;

namespace {

// Languages of every kind of code page: Central European, Cyrillic, Western, Greek, Turkish,
// Hebrew, Arabic, Baltic, Vietnamese, Thai, the four East Asian double-byte ones, Serbian in
// Cyrillic, and Hindi, which has none.
constexpr int kLanguages[] = {0x0405, 0x0419, 0x0409, 0x0408, 0x041F, 0x040D, 0x0401, 0x0425,
                              0x042A, 0x041E, 0x0411, 0x0804, 0x0412, 0x0404, 0x0C1A, 0x0439};

// Control characters other than tab, CR and LF: C0, DEL and C1 (as UTF-8).
bool HasOtherControls(std::string_view t) {
  for (std::size_t i = 0; i < t.size(); ++i) {
    const auto c = static_cast<unsigned char>(t[i]);
    if ((c < ' ' && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) <= 0x9F) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const int encoding = in.Byte() % 4;  // UTF-16LE, UTF-8, 8-bit, 8-bit without the harness's line
  const int id = kLanguages[in.Byte() % std::size(kLanguages)];
  const Bytes rest = in.Rest();

  std::string file;
  const std::string head = "LANGID=" + std::to_string(id) + "\r\n";
  if (encoding == 0) {
    file = "\xFF\xFE";
    for (const char c : head) file += {c, '\0'};
  } else if (encoding == 1) {
    file = "\xEF\xBB\xBF" + head;
  } else if (encoding == 2) {
    file = head;
  }
  file.append(rest.begin(), rest.end());
  WriteScratch("Vandu5_FW_fuzz.lng", Bytes(file.begin(), file.end()));

  const std::optional<int> declared = DeclaredLanguage(file);
  if (encoding < 3) {
    const bool has8Bit = AnsiCodePage(id).has_value();
    FUZZ_CHECK(declared == (encoding < 2 || has8Bit ? std::optional<int>(id) : std::nullopt));
  }

  Window win;
  CheckAfterCommand(win);
  const Languages& languages = win.form.languages();
  const bool registered = declared && *declared != Languages::kBuiltIn;
  FUZZ_CHECK(languages.Count() == (registered ? 2 : 1));
  if (!registered) {
    FUZZ_CHECK(win.services.messages.empty());
    return 0;
  }
  if (!win.services.messages.empty()) {
    // The file could not be used: one message, and the built-in texts.
    FUZZ_CHECK(win.services.messages.size() == 1);
    FUZZ_CHECK(win.services.messages[0].rfind("Loading translations failed.\r\n", 0) == 0);
    FUZZ_CHECK(languages.LoadFailed() && languages.Current() == Languages::kBuiltIn);
    for (const std::string& name : NamedTexts::Names())
      FUZZ_CHECK(win.s().texts.LangText(name) == NamedTexts::BuiltIn(name));
    return 0;
  }
  FUZZ_CHECK(languages.Current() == *declared);

  // Every text: UTF-8 without other control characters, no longer than decoding the whole file
  // could make it (three bytes of UTF-8 for each byte of the file at most).
  const std::size_t bound = 3 * file.size();
  auto check = [&](const std::string& text, const std::string& builtIn) {
    FUZZ_CHECK(IsUtf8(text));
    FUZZ_CHECK(!HasOtherControls(text));
    FUZZ_CHECK(text.size() <= std::max(bound, builtIn.size()));
  };
  for (const std::string& name : NamedTexts::Names())
    check(win.s().texts.LangText(name), NamedTexts::BuiltIn(name));
  for (const WindowTexts* window : {&Form1Texts(), &FloginTexts()})
    for (const TranslatableText& entry : window->entries)
      check(languages.Text(*window, entry), entry.builtIn);
  FUZZ_CHECK(IsUtf8(win.s().OpenDialogTitle));

  // The file for translators gives the same texts back.
  const std::string written = CurrentTextsFile(languages, win.s().texts);
  FUZZ_CHECK(DeclaredLanguage(written) == languages.Current());
  const auto text = LanguageFileText(written, languages.Current());
  FUZZ_CHECK(text.has_value());
  const auto parsed = ParseLanguageFile(*text);
  const auto* again = std::get_if<LanguageFile>(&parsed);
  FUZZ_CHECK(again != nullptr);
  for (const std::string& name : NamedTexts::Names()) {
    const auto it = again->constants.find(SectionKey(name));
    FUZZ_CHECK(it != again->constants.end() && it->second == win.s().texts.LangText(name));
  }
  for (const WindowTexts* window : {&Form1Texts(), &FloginTexts()}) {
    const auto section = again->sections.find(SectionKey(window->section));
    FUZZ_CHECK(section != again->sections.end());
    for (const TranslatableText& entry : window->entries) {
      const auto it = section->second.find(entry.number);
      FUZZ_CHECK(it != section->second.end() && it->second == languages.Text(*window, entry));
    }
  }
  return 0;
}
