/*
 * Keeps a window's placement and its own keys in one section of an IniFile that is loaded from the
 * settings file only while Restore or Save runs. Restore reads the file, applies what
 * PlanPlacementRestore decides, runs the window's step and marks a save pending. Save runs once
 * per such restore: it reads the file afresh, writes FormVersion, the PlacementKeys and the
 * window's keys, and replaces the file only when its bytes changed or it is missing. Both wipe
 * their in-memory copies however they end.
 */
#include "app/form_storage.h"

#include <array>
#include <exception>

#include "base/errors.h"
#include "platform/files.h"
#include "base/outside_text.h"

namespace v5 {
namespace {

constexpr const char* kNormPos = "NormPos";
constexpr const char* kMinMaxPos = "MinMaxPos";

// The key with the screen suffix, or without it when that is missing or empty; nothing when
// neither holds a value.
std::optional<std::string> PositionList(const IniFile& ini, std::string_view section, const std::string& key,
                                        const std::string& suffix) {
  // A screen key that is present but empty falls back to the plain key, just as a missing one
  // does.
  std::optional<std::string> v = ini.ReadRaw(section, key + suffix);
  if (!v || v->empty()) v = ini.ReadRaw(section, key);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

// Up to four numbers separated by commas or blanks; a missing or unreadable one keeps its default.
std::array<int, 4> ParseList(const std::string& list, std::array<int, 4> values) {
  std::size_t n = 0, pos = 0;
  // Stops after four numbers or at the end of the list; any numbers beyond the fourth are ignored.
  while (n < values.size() && pos < list.size()) {
    const std::size_t end = list.find_first_of(", \t", pos);
    const std::string word = list.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? list.size() : end + 1;
    // Runs of separators give empty words, which are skipped without using a slot. For example,
    // "10,  20" gives 10 then 20.
    if (word.empty()) continue;
    // An unreadable word still uses its slot. For example, "10,x,30" keeps the second default and
    // sets the third to 30.
    if (std::optional<int> v = ParseIniInteger(word)) values[n] = *v;
    ++n;
  }
  return values;
}

std::string JoinList(std::array<int, 4> v) {
  return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + "," +
         std::to_string(v[3]);
}

// Zeroes the file's bytes however a restore or save ends: the file may hold a password.
struct ClearAfter {
  IniFile& ini;
  IniFile* other = nullptr;
  // A destructor, so the wipe also runs when reading, parsing or writing throws.
  ~ClearAfter() {
    ini.Clear();
    if (other) other->Clear();
  }
};

bool HoldsCredentials(const IniFile& ini, std::string_view section) {
  // Present at all counts, even with an empty value.
  return ini.ReadRaw(section, kUserNameKey) || ini.ReadRaw(section, kPasswordKey);
}

}  // namespace

std::string ScreenSuffix(int width, int height) {
  return "(" + std::to_string(width) + "x" + std::to_string(height) + ")";
}

PlacementRestore PlanPlacementRestore(const IniFile& ini, std::string_view section,
                                      const WindowPlacement& now) {
  PlacementRestore plan;
  const std::string suffix = ScreenSuffix(now.screenWidth, now.screenHeight);
  (void)ini.ReadInteger(section, "Flags", 0);  // read as the layout has it; no flag applies here
  const std::optional<std::string> minMax = PositionList(ini, section, kMinMaxPos, suffix);
  const std::optional<std::string> norm = PositionList(ini, section, kNormPos, suffix);
  // The default is the current density, so a file without the key passes the density test.
  const int ppi = ini.ReadInteger(section, "PixelsPerInch", now.pixelsPerInch);
  const WindowRect& cur = now.normPos;
  // Without a stored NormPos, the current rectangle is used, so a MinMaxPos alone restores the
  // window where it is.
  const std::array<int, 4> r = norm ? ParseList(*norm, {cur.left, cur.top, cur.right, cur.bottom})
                                    : std::array{cur.left, cur.top, cur.right, cur.bottom};
  // The rectangle applies only when some position key exists, the density matches and left <
  // right. For example, "100,50,900,650" is used, while "900,50,100,650" is ignored.
  if ((minMax || norm) && ppi == now.pixelsPerInch && r[0] < r[2])
    plan.rect = WindowRect{r[0], r[1], r[2], r[3]};

  // A missing ShowCmd reads as 0 and shows the window normal.
  switch (ini.ReadInteger(section, "ShowCmd", 0)) {
    case 2:
    case 6:
    case 7:
      plan.show = WindowShow::Minimised;
      break;
    case 3:
      plan.show = WindowShow::Maximised;
      break;
    default:  // 1, 5, 9 and anything else
      plan.show = WindowShow::Normal;
  }
  return plan;
}

std::vector<std::pair<std::string, std::string>> PlacementKeys(const WindowPlacement& p, bool destroying) {
  const std::string suffix = ScreenSuffix(p.screenWidth, p.screenHeight);
  const std::string minMax = JoinList(p.minMaxPos);
  const std::string norm = JoinList({p.normPos.left, p.normPos.top, p.normPos.right, p.normPos.bottom});
  // Each position is written twice, with the screen suffix and plain, so that another screen size
  // finds the plain key as PositionList's fallback.
  return {{"Flags", std::to_string(p.flags)},
          {"ShowCmd", std::to_string(p.showCmd)},
          {"PixelsPerInch", std::to_string(p.pixelsPerInch)},
          {kMinMaxPos + suffix, minMax},
          {kMinMaxPos, minMax},
          {kNormPos + suffix, norm},
          {kNormPos, norm},
          {"Visible", destroying ? "1" : "0"}};
}

bool FormStorage::Restore(PlacedWindow& window, const std::function<void()>& more) {
  if (path_.empty()) return false;
  // Set before the FormVersion test, so even a skipped restore allows the next Save.
  pending_ = true;
  // ini_ stays loaded only for the window's `more` step; it is wiped when Restore returns.
  ClearAfter clear{ini_};
  try {
    // Reading is capped at kMaxSettingsFileSize; on a CommandError the empty IniFile makes every
    // key give its default.
    ini_ = IniFile(ReadSmallFile(path_, kMaxSettingsFileSize));
  } catch (const CommandError&) {
    ini_ = IniFile();  // unreadable: the defaults, as without a file
  }
  try {
    // Returns before any change to the window, so nothing of this showing is restored.
    if (ini_.ReadInteger(section_, "FormVersion", 0) < 0) return false;
    const PlacementRestore plan = PlanPlacementRestore(ini_, section_, window.Placement());
    if (plan.rect) window.SetNormalRect(*plan.rect);
    window.SetShow(plan.show);
    if (more) more();
  } catch (const std::exception&) {
    // Reading never reports an error; what was restored so far stays.
  }
  return true;
}

std::optional<std::string> FormStorage::Save(const PlacedWindow& window, bool destroying,
                                             const std::function<void()>& more) {
  // Nothing is written without a bound path or a Restore since the last Save.
  if (path_.empty() || !pending_) return std::nullopt;
  // Cleared before anything can fail, so a failed save is not tried again until the next Restore.
  pending_ = false;
  const std::string failure = "Unable to write to " + OutsideName(path_);
  IniFile before;
  ClearAfter clear{ini_, &before};
  try {
    // Read afresh: whatever was edited by hand meanwhile, and the other window's section, stays.
    before = IniFile(ReadSmallFile(path_, kMaxSettingsFileSize));
    // ini_ starts from the fresh copy; `before` is kept to compare bytes and credentials against.
    ini_ = before;
    ini_.WriteInteger(section_, "FormVersion", 0);
    for (const auto& [key, value] : PlacementKeys(window.Placement(), destroying))
      ini_.WriteString(section_, key, value);
    if (more) more();
    // Credentials count as added only when the section held neither key before this save.
    const bool credentialsAdded = HoldsCredentials(ini_, section_) && !HoldsCredentials(before, section_);
    // An unchanged file that exists is not rewritten, so its contents and mode stay as they are.
    if (ini_.Bytes() != before.Bytes() || !FileExists(path_))
      ReplaceFileContents(path_, ini_.Bytes(), credentialsAdded ? 0600u : 07777u);
  } catch (const std::exception&) {
    // Any failure, whether in reading afresh or in replacing, gives the operator message. Success
    // gives nothing.
    return failure;
  }
  return std::nullopt;
}

// These four reach the in-memory section, which holds the file's keys only during the `more` steps
// of Restore and Save.
std::string FormStorage::ReadString(std::string_view key, const std::string& def) const {
  return ini_.ReadString(section_, key, def);
}

int FormStorage::ReadInteger(std::string_view key, int def) const {
  return ini_.ReadInteger(section_, key, def);
}

bool FormStorage::WriteString(std::string_view key, const std::string& value) {
  return ini_.WriteString(section_, key, value);
}

void FormStorage::WriteInteger(std::string_view key, int value) {
  ini_.WriteInteger(section_, key, value);
}

}  // namespace v5
