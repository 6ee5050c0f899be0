#include "app/login.h"

namespace v5 {

void TFlogin::FormCreate(const std::string& executableFolder) {
  FormStorage1.SetIniFileName(executableFolder + kSettingsFile);
}

void TFlogin::FormShow() {
  view_.SetNameText(op_.UserName);
  view_.SetSaveChecked(op_.SavePassword);
  // The password field keeps whatever the operator last typed there: a stored password is never
  // shown back, not even masked.
}

bool TFlogin::lnameKeyPress(char key) {
  if (key != kEnterKey) return false;
  view_.FocusPassword();
  return true;
}

bool TFlogin::lpassKeyPress(char key) {
  if (key != kEnterKey) return false;
  LMDButton1Click();
  return true;
}

void TFlogin::LMDButton1Click() {
  op_.LoginConfirmed = true;
  op_.UserName = view_.NameText();
  op_.Password = view_.PasswordText();
  op_.PasswordEntered = true;
  view_.Close();
}

void TFlogin::LMDButton2Click() {
  op_.LoginConfirmed = false;
  view_.Close();
}

// Takes effect at once, so that "Zruš" does not undo it.
void TFlogin::ulpassChange() {
  op_.SavePassword = view_.SaveChecked();
}

}  // namespace v5
