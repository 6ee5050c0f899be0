// The languages of the interface: the built-in Czech one, those registered from the language files
// beside the executable, and the one chosen at start. Chosen once, then only read, so every
// session keeps its own and nothing is shared between them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/language_file.h"
#include "app/window_texts.h"
#include "device/session.h"

namespace v5 {

class Languages {
 public:
  static constexpr int kBuiltIn = 1029;
  // A language file is small; a larger one is skipped like one that cannot be opened.
  static constexpr std::uint64_t kMaxFileSize = 4 * 1024 * 1024;

  struct Registered {
    int id;
    std::string path;
  };

  // Registers every file of `folder` whose name matches "Vandu5_FW*.lng", taken in the byte order
  // of the names. Sub-folders are not searched. Returns the number of files registered.
  int Scan(const std::string& folder);
  // Registers one file from its parameters alone; true when it counts as registered. Only the bytes
  // up to the first section header (or the "LANGID" line) are read and decoded, as every start
  // registers every file. A file that cannot be opened or is over kMaxFileSize is skipped.
  bool Register(const std::string& path);

  // The built-in language and the registered ones.
  int Count() const { return 1 + static_cast<int>(registered_.size()); }
  // Index 1 and up of the language list, in the order they were first registered.
  const std::vector<Registered>& registered() const { return registered_; }

  int Current() const { return current_; }
  // Makes a language current and sets the named texts its file gives. The built-in language or
  // one not in the list makes the built-in one current. When the file cannot be read completely,
  // nothing changes and the message to show is returned.
  std::optional<std::string> MakeCurrent(int langId, NamedTexts& texts);
  bool LoadFailed() const { return loadFailed_; }

  // A window's translatable text in the current language: the file's value for its number, or the
  // built-in text where the file has none.
  std::string Text(const WindowTexts& window, const TranslatableText& entry) const;

 private:
  std::vector<Registered> registered_;
  int current_ = kBuiltIn;
  LanguageFile file_;  // the current language's file; empty for the built-in language
  bool loadFailed_ = false;
};

// The locale name ("cs", "en", "pt_BR") of a Windows language identifier, as translation files of
// other libraries are named; empty for a language this table does not know.
std::string LocaleNameOfLanguage(int langId);

// Whether a file name matches "Vandu5_FW*.lng", letter case ignored.
bool IsLanguageFileName(const std::string& name);

// Gives a window the current language's texts for all its numbers. Nothing happens while the
// built-in language is current: the windows are built with those texts.
void ApplyWindowTexts(const Languages& languages, const WindowTexts& window, TranslatableTexts& texts);

// The start-up choice: when a language besides the built-in one is known, makes the first one
// current and gives the main window its texts (the open dialog's title and the HTTP client's design
// values are the session's). A file that fails to load shows its message and the built-in texts
// stay.
void SelectStartLanguage(Languages& languages, Session& s);

// The current language's texts as a complete language file in UTF-8 with its byte-order mark, for
// translators to start from: LANGID, the named texts in table order, then every numbered text of
// both windows in ascending order with eight-digit names.
std::string CurrentTextsFile(const Languages& languages, const NamedTexts& texts);

}  // namespace v5
