// FormStorage: one window's section of the settings file "Vandu5_FW.ini" beside the executable. It
// restores the window's placement (and, through the window's own step, its control values and
// keys) when the window is shown, and saves them when it closes.
//
// The file is written through ReplaceFileContents, so its rules hold wherever the file lives: a
// symbolic link is followed only between the running user's own link and file, and never when it
// dangles; otherwise the save shows "Unable to write to ..." and writes nothing.
// A file that gets the operator's name or password ("Jmeno", "Heslo") for the first time, a new one
// included, is made readable by its owner only (0600); bits that the user set on a file that held
// them already stay.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ini_file.h"
#include "frontend/placement.h"

namespace v5 {

inline constexpr const char* kSettingsFile = "Vandu5_FW.ini";
// The main window's keys of the operator's credentials.
inline constexpr const char* kUserNameKey = "Jmeno";
inline constexpr const char* kPasswordKey = "Heslo";
// A settings file is a few kilobytes; anything far larger is not one, and is neither read nor replaced.
inline constexpr std::size_t kMaxSettingsFileSize = 1 << 20;

// "(1920x1080)": the suffix of the keys that belong to one screen size.
std::string ScreenSuffix(int width, int height);

// What a restore does with the window's placement.
struct PlacementRestore {
  std::optional<WindowRect> rect;  // the stored rectangle, when it applies
  WindowShow show = WindowShow::Normal;
};
// Decides the restore from the section's keys and the window's placement now.
PlacementRestore PlanPlacementRestore(const IniFile& ini, std::string_view section,
                                      const WindowPlacement& now);

// The placement keys after "FormVersion", in the order they are written, with their values.
std::vector<std::pair<std::string, std::string>> PlacementKeys(const WindowPlacement& p, bool destroying);

class FormStorage {
 public:
  explicit FormStorage(std::string section) : section_(std::move(section)) {}

  // Binds the storage to its file; an unbound storage neither reads nor writes anything.
  void SetIniFileName(std::string path) { path_ = std::move(path); }
  const std::string& IniFileName() const { return path_; }
  const std::string& Section() const { return section_; }

  // Restores the window: placement and window state, then `more` (what the window adds: its control
  // values and keys). A negative "FormVersion" skips all of it for this showing. Never reports an
  // error: a missing or unreadable file gives the defaults. Returns false when it was skipped.
  bool Restore(PlacedWindow& window, const std::function<void()>& more = {});

  // Saves the window once per restore: "FormVersion", the placement keys, then `more`, and replaces
  // the file. `destroying` marks a save at destruction without a close ("Visible" 1). Gives the
  // message for the operator when the file could not be written.
  std::optional<std::string> Save(const PlacedWindow& window, bool destroying,
                                  const std::function<void()>& more = {});
  // Restored and not saved since.
  bool SavePending() const { return pending_; }

  // The window's own keys in its section, for `more` of Restore and Save.
  std::string ReadString(std::string_view key, const std::string& def) const;
  int ReadInteger(std::string_view key, int def) const;
  bool WriteString(std::string_view key, const std::string& value);
  void WriteInteger(std::string_view key, int value);

 private:
  std::string section_, path_;
  IniFile ini_;
  bool pending_ = false;
};

}  // namespace v5
