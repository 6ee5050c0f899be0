/*
 * Registers language files from only their leading parameter lines, and loads the chosen one whole
 * when it is made current. Scan and Register record identifiers and paths. MakeCurrent reads,
 * decodes and parses the chosen file, keeps its sections in file_ and pushes its constants into
 * the named texts. Text and ApplyWindowTexts then serve window texts, falling back to built-in
 * ones. SelectStartLanguage ties this together at start, and CurrentTextsFile writes the current
 * texts back out as a language file.
 */
#include "app/languages.h"

#include <cstdio>

#include "base/errors.h"
#include "platform/files.h"
#include "base/outside_text.h"

namespace v5 {
namespace {

constexpr const char* kLoadFailed = "Loading translations failed.\r\n";

// At most kMaxFileSize bytes of the file; nothing when it is larger. Throws CommandError when it
// cannot be read.
std::optional<std::string> ReadLanguageFile(const std::string& path) {
  // Asking for one byte past the limit shows that a file is too large without reading the rest of
  // it.
  Bytes data = ReadFileHead(path, Languages::kMaxFileSize + 1);
  if (data.size() > Languages::kMaxFileSize) return std::nullopt;
  return std::string(data.begin(), data.end());
}

// The language a file declares, read only as far as its parameters go: a file of translations
// costs the scan at start its first lines, not its size. Nothing for a file over kMaxFileSize.
// Throws CommandError when it cannot be read.
std::optional<int> ReadDeclaredLanguage(const std::string& path) {
  InputFile file(path);
  if (file.Size() > Languages::kMaxFileSize) return std::nullopt;
  std::string start;
  // Each read as large as all before it: the parameters are decoded again after each, which then
  // costs at most twice the bytes read.
  std::size_t want = 4096;
  // Reads 4096 bytes, then 4096 more, then 8192, then 16384, and so on. This doubling stops at the
  // first complete line that decides the scan.
  for (;;) {
    const std::size_t had = start.size();
    start.resize(had + want);
    const std::size_t got = file.Read(reinterpret_cast<std::uint8_t*>(start.data() + had), want);
    start.resize(had + got);
    // The size was checked at opening, but the file may have grown since.
    if (start.size() > Languages::kMaxFileSize) return std::nullopt;  // grew since it was opened
    // A short read means the end of the file, so `start` is then the whole file and the scan must
    // decide.
    const ParameterScan scan = ScanParameters(start, got < want);
    if (scan.decided) return scan.id;
    want = start.size();
  }
}

}  // namespace

std::string LocaleNameOfLanguage(int langId) {
  // The primary language is the low ten bits; the sub-language (the country) matters only where
  // the translations differ by country.
  switch (langId) {
    // Only these identifiers are told apart by sub-language; every other identifier falls through
    // to the primary table.
    case 0x0416:
      return "pt_BR";
    case 0x0804:
    case 0x1004:
      return "zh_CN";
    case 0x0404:
    case 0x0C04:
    case 0x1404:
      return "zh_TW";
    default:
      break;
  }
  struct Primary {
    int id;
    const char* name;
  };
  static constexpr Primary kPrimary[] = {
      {0x01, "ar"}, {0x02, "bg"}, {0x03, "ca"}, {0x05, "cs"}, {0x06, "da"}, {0x07, "de"}, {0x09, "en"},
      {0x0A, "es"}, {0x0B, "fi"}, {0x0C, "fr"}, {0x0D, "he"}, {0x0E, "hu"}, {0x10, "it"}, {0x11, "ja"},
      {0x12, "ko"}, {0x13, "nl"}, {0x15, "pl"}, {0x16, "pt"}, {0x19, "ru"}, {0x1A, "hr"}, {0x1B, "sk"},
      {0x1F, "tr"}, {0x22, "uk"}, {0x26, "lv"}, {0x29, "fa"}, {0x3C, "gd"},
  };
  // Reached for identifiers not in the switch. For example, 0x0405 & 0x3FF is 0x05, which gives
  // "cs". Chinese identifiers not listed give "", as 0x04 is not in the table.
  if (langId <= 0 || langId > 0xFFFF) return "";
  for (const Primary& p : kPrimary)
    if (p.id == (langId & 0x3FF)) return p.name;
  return "";
}

bool IsLanguageFileName(const std::string& name) {
  static const std::string kStart = "VANDU5_FW", kEnd = ".LNG";
  const std::string upper = UpperAscii(name);
  // The length test keeps the prefix and suffix from overlapping; "VANDU5_FW.LNG" (13 characters)
  // is the shortest name that matches.
  return upper.size() >= kStart.size() + kEnd.size() && upper.compare(0, kStart.size(), kStart) == 0 &&
         upper.compare(upper.size() - kEnd.size(), kEnd.size(), kEnd) == 0;
}

int Languages::Scan(const std::string& folder) {
  // A slash is added only when the folder is non-empty and lacks one, so an empty folder leaves
  // names relative.
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  int count = 0;
  for (const std::string& name : ListFileNames(folder))
    if (IsLanguageFileName(name) && Register(prefix + name)) ++count;
  return count;
}

bool Languages::Register(const std::string& path) {
  std::optional<int> id;
  try {
    id = ReadDeclaredLanguage(path);
  } catch (const CommandError&) {
    return false;  // skipped: the window starts all the same
  }
  if (!id) return false;
  // The built-in language counts as registered but adds no entry, so Count does not grow.
  if (*id == kBuiltIn) return true;
  // A later file with the same identifier takes over the path but keeps the earlier list position.
  for (Registered& r : registered_)
    if (r.id == *id) {
      r.path = path;
      return true;
    }
  registered_.push_back({*id, path});
  return true;
}

std::optional<std::string> Languages::MakeCurrent(int langId, NamedTexts& texts) {
  const Registered* chosen = nullptr;
  for (const Registered& r : registered_)
    if (r.id == langId && langId != kBuiltIn) chosen = &r;
  if (!chosen) {
    current_ = kBuiltIn;
    // Emptying file_ makes Text fall back to every built-in text.
    file_ = {};
    return std::nullopt;
  }
  // Each failure sets loadFailed_ and prefixes the common heading, but leaves current_, file_ and
  // the named texts as they were.
  auto fail = [this](const std::string& why) {
    loadFailed_ = true;
    return std::optional<std::string>(kLoadFailed + why);
  };
  std::optional<std::string> data;
  try {
    data = ReadLanguageFile(chosen->path);
  } catch (const CommandError& e) {
    return fail(EscapeOutside(e.what()));
  }
  if (!data) return fail("The file \"" + OutsideName(chosen->path) + "\" is larger than 4 MiB.");
  std::optional<std::string> text = LanguageFileText(*data, langId);
  if (!text)
    return fail("The file \"" + OutsideName(chosen->path) + "\" has no byte-order mark, and language " +
                std::to_string(langId) + " has no 8-bit code page.");
  auto parsed = ParseLanguageFile(*text);
  if (const auto* error = std::get_if<LanguageFileError>(&parsed))
    return fail("Line " + std::to_string(error->line) + ": " + error->text);
  // Control characters are replaced after parsing, so a decoded escape such as \07 is also caught.
  file_ = std::move(std::get<LanguageFile>(parsed));
  for (auto& [name, value] : file_.constants) value = ReplaceControls(value);
  for (auto& [name, section] : file_.sections)
    for (auto& [number, value] : section) value = ReplaceControls(value);
  // Constants reach the named texts only once the whole file has parsed, so a parse error changes
  // none of them.
  for (const auto& [name, value] : file_.constants) texts.Set(name, value);
  current_ = langId;
  return std::nullopt;
}

std::string Languages::Text(const WindowTexts& window, const TranslatableText& entry) const {
  // Section names are compared in lower case, the same key ParseLanguageFile stores them under.
  auto section = file_.sections.find(SectionKey(window.section));
  if (section == file_.sections.end()) return entry.builtIn;
  auto value = section->second.find(entry.number);
  return value == section->second.end() ? entry.builtIn : value->second;
}

void ApplyWindowTexts(const Languages& languages, const WindowTexts& window, TranslatableTexts& texts) {
  if (languages.Current() == Languages::kBuiltIn) return;
  for (const TranslatableText& entry : window.entries)
    texts.SetTranslatableText(entry.number, languages.Text(window, entry));
}

namespace {

// The main window's texts that belong to its non-visual components, which the session holds.
class SessionTexts : public TranslatableTexts {
 public:
  explicit SessionTexts(Session& s) : s_(s) {}
  // The open dialog title and the three HTTP request values go to the session; every other number
  // goes to the window's controls, when they exist.
  void SetTranslatableText(int number, const std::string& text) override {
    switch (number) {
      case kOpenDialogTitle:
        s_.OpenDialogTitle = text;
        break;
      case kHttpContentType:
        s_.IdHTTP1.Request.ContentType = text;
        break;
      case kHttpAccept:
        s_.IdHTTP1.Request.Accept = text;
        break;
      case kHttpUserAgent:
        s_.IdHTTP1.Request.UserAgent = text;
        break;
      default:
        if (s_.controls.texts) s_.controls.texts->SetTranslatableText(number, text);
    }
  }

 private:
  Session& s_;
};

}  // namespace

void SelectStartLanguage(Languages& languages, Session& s) {
  // A count of one means only the built-in language is known.
  if (languages.Count() <= 1) return;
  // The front of the list is the first language registered.
  if (auto error = languages.MakeCurrent(languages.registered().front().id, s.texts)) {
    s.services.ShowMessage(*error);
    return;
  }
  SessionTexts texts(s);
  ApplyWindowTexts(languages, Form1Texts(), texts);
}

std::string CurrentTextsFile(const Languages& languages, const NamedTexts& texts) {
  // The file starts with a UTF-8 byte-order mark and its LANGID, so DeclaredLanguage accepts it.
  std::string out = "\xEF\xBB\xBFLANGID=" + std::to_string(languages.Current()) + "\n\n[$CONSTANTS]\n";
  for (const std::string& name : NamedTexts::Names())
    out += name + "=" + EncodeEscapes(texts.LangText(name)) + "\n";
  for (const WindowTexts* window : {&Form1Texts(), &FloginTexts()}) {
    out += std::string("\n[") + window->section + "]\n";
    for (const TranslatableText& entry : window->entries) {
      char number[16];
      // Numbers are zero-padded to eight digits, so 42 is written as "00000042". Reading drops the
      // leading zeros again.
      std::snprintf(number, sizeof number, "%08d", entry.number);
      out += number + ("=" + EncodeEscapes(languages.Text(*window, entry))) + "\n";
    }
  }
  return out;
}

}  // namespace v5
