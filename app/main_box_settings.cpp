// The main window's part of the settings file: its fifteen control values and its own keys.
#include <algorithm>
#include <cctype>

#include "app/main_box.h"
#include "base/errors.h"
#include "base/outside_text.h"
#include "platform/secrets.h"

namespace v5 {
namespace {

// The order radio group's items, as designed: "MPFS - CF - FW" and "FW - CF - MPFS".
constexpr int kRporadiLastItem = 1;
constexpr const char* kExpertFwFilter = "BIN|*.bin|HEX|*.hex";

std::string Trimmed(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

bool SameText(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return i == a.size() && !b[i];
}

// "True" / "False" in any letter case; nothing for any other value.
std::optional<bool> ParseBool(const std::string& v) {
  if (SameText(v, "True")) return true;
  if (SameText(v, "False")) return false;
  return std::nullopt;
}

const char* BoolText(bool b) {
  return b ? "True" : "False";
}

// One stored control value: its key, its value as text, and how a read value is applied.
struct StoredValue {
  const char* key;
  std::function<std::string()> get;
  std::function<void(const std::string&)> set;
};

// The control values in the order the file keeps them.
std::vector<StoredValue> StoredValues(Controls& c) {
  auto text = [](const char* key, FileEdit* e) {
    return StoredValue{key, [e] { return Trimmed(e->Text()); }, [e](const std::string& v) { e->SetText(v); }};
  };
  auto box = [](const char* key, CheckBox* b) {
    return StoredValue{key, [b] { return std::string(BoolText(b->Checked())); },
                       [b](const std::string& v) {
                         if (auto on = ParseBool(v)) b->SetChecked(*on);
                       }};
  };
  auto shown = [](const char* key, Panel* p) {
    return StoredValue{key, [p] { return std::string(BoolText(p->Visible())); },
                       [p](const std::string& v) {
                         if (auto on = ParseBool(v)) p->SetVisible(*on);
                       }};
  };
  RadioGroup* r = c.Rporadi;
  StoredValue order{"Rporadi_ItemIndex", [r] { return std::to_string(r->ItemIndex()); },
                    [r](const std::string& v) {
                      const int i = ParseIniInteger(v).value_or(0);
                      r->SetItemIndex(std::clamp(i, -1, kRporadiLastItem));
                    }};
  return {text("Fname_Filename", c.Fname), order,
          box("Lres_Checked", c.Lres),     box("ulad_Checked", c.ulad),
          box("uleth_Checked", c.uleth),   text("mpfsname_Filename", c.mpfsname),
          box("chzal_Checked", c.chzal),   text("cfname_Filename", c.cfname),
          shown("Pmpfs_Visible", c.Pmpfs), shown("Pconf_Visible", c.Pconf),
          box("Charp_Checked", c.Charp),   box("chcf_Checked", c.chcf),
          box("chmpfs_Checked", c.chmpfs), box("chds_Checked", c.chds),
          box("chclog_Checked", c.chclog)};
}

void Wipe(std::string& s) {
  v5::Wipe(s.data(), s.size());
  s.clear();
}

std::string KeyMadePrivateNotice() {
  return "The key file was readable by others and is now private: " +
         OutsideName(SecretKeyFile(DefaultSecretKeyPlace().folder));
}

}  // namespace

void TForm1::RestoreSettings(PlacedWindow& window) {
  // Change handlers run for restored values like for the operator's changes, but their errors are
  // not reported while restoring.
  quiet_ = true;
  struct EndQuiet {
    bool& quiet;
    ~EndQuiet() { quiet = false; }
  } endQuiet{quiet_};
  FormStorage1.Restore(window, [this] {
    RestoreControlValues();
    FormStorage1RestorePlacement();
  });
  ShowNotices();
}

void TForm1::ShowNotices() {
  std::vector<std::string> notices;
  notices.swap(notices_);
  for (const std::string& n : notices) session_.services.ShowMessage(n);
}

void TForm1::SaveSettings(const PlacedWindow& window, bool destroying) {
  std::optional<std::string> failure = FormStorage1.Save(window, destroying, [this] {
    SaveControlValues();
    FormStorage1SavePlacement();
  });
  if (failure) session_.services.ShowMessage(*failure);
  ShowNotices();
}

void TForm1::RestoreControlValues() {
  for (const StoredValue& v : StoredValues(session_.controls)) {
    try {
      v.set(Trimmed(FormStorage1.ReadString(v.key, v.get())));
    } catch (const std::exception&) {
      // No error of the restore is reported; the next value is restored all the same.
    }
  }
}

void TForm1::SaveControlValues() {
  // A text that the file cannot hold is skipped: its key keeps the earlier value.
  for (const StoredValue& v : StoredValues(session_.controls)) FormStorage1.WriteString(v.key, v.get());
}

void TForm1::FormStorage1RestorePlacement() {
  Controls& c = session_.controls;
  OperatorState& op = session_.op;
  if (FormStorage1.ReadInteger("Expert", 0) == 1) {
    c.Padmin->SetVisible(true);
    c.Fname->SetFilter(kExpertFwFilter);
  }
  op.UserName = FormStorage1.ReadString(kUserNameKey, "");
  std::string stored = FormStorage1.ReadString(kPasswordKey, "");
  keptHeslo_.reset();
  bool keyMadePrivate = false;
  if (!IsProtectedSecret(stored)) {
    op.Password = stored;  // a plain password of an earlier version
  } else if (std::optional<std::string> plain =
                 OpenSecret(stored, DefaultSecretKeyPlace(), &keyMadePrivate)) {
    op.Password = *plain;
    Wipe(*plain);
  } else {
    // Another user's or another computer's, or damaged: no saved password here, and the stored one
    // is left for the computer it belongs to.
    op.Password.clear();
    keptHeslo_ = stored;
  }
  Wipe(stored);
  if (keyMadePrivate) notices_.push_back(KeyMadePrivateNotice());
  op.SavePassword = FormStorage1.ReadInteger("ULpass", 0) == 1;
  RporadiChange();
  c.LMDButton5->SetVisible(c.Pmpfs->Visible() && c.Pconf->Visible());
  FitLogHeight();
}

void TForm1::FormStorage1SavePlacement() {
  const OperatorState& op = session_.op;
  FormStorage1.WriteInteger("ULpass", op.SavePassword ? 1 : 0);
  if (op.UserName != op.ServiceCredential) FormStorage1.WriteString(kUserNameKey, op.UserName);
  if (!op.SavePassword) {
    FormStorage1.WriteString(kPasswordKey, "");
    return;
  }
  if (op.Password == op.ServiceCredential) return;
  if (keptHeslo_ && !op.PasswordEntered) return;  // not ours to replace: written back unchanged
  bool keyMadePrivate = false;
  try {
    FormStorage1.WriteString(kPasswordKey,
                             ProtectSecret(op.Password, DefaultSecretKeyPlace(), &keyMadePrivate));
  } catch (const CommandError& e) {
    // No key: never a password in clear. A plain one of an earlier version goes; a protected one
    // stays for the key it was made with.
    std::string stored = FormStorage1.ReadString(kPasswordKey, "");
    if (!IsProtectedSecret(stored)) FormStorage1.WriteString(kPasswordKey, "");
    Wipe(stored);
    notices_.push_back("The password was not saved: " + std::string(e.what()));
  }
  if (keyMadePrivate) notices_.push_back(KeyMadePrivateNotice());
}

}  // namespace v5
