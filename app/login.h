// TFlogin: the login dialog's logic. The dialog fills in and updates the operator's credentials;
// the toolkit supplies the view (the Qt dialog, or a plain one in tests) and forwards its events.
#pragma once

#include <string>

#include "app/form_storage.h"
#include "device/session.h"

namespace v5 {

// What the logic needs of the dialog's controls.
class LoginView {
 public:
  virtual ~LoginView() = default;
  virtual std::string NameText() const = 0;  // lname
  virtual void SetNameText(const std::string& text) = 0;
  virtual std::string PasswordText() const = 0;  // lpass
  virtual bool SaveChecked() const = 0;          // ulpass
  // Raises ulpassChange when the state really changes, as an operator's click would.
  virtual void SetSaveChecked(bool checked) = 0;
  virtual void FocusPassword() = 0;
  virtual void Close() = 0;
};

class TFlogin {
 public:
  // Longest user name and password the edits take: the device's fields are 9 bytes with a zero end.
  static constexpr int kMaxLength = 8;
  static constexpr char kEnterKey = '\r';

  TFlogin(LoginView& view, OperatorState& op) : view_(view), op_(op) {}

  // Binds the dialog's storage (its placement only) to the settings file in the executable's folder.
  void FormCreate(const std::string& executableFolder);
  // Restored each time the dialog is shown, before FormShow; saved each time it closes.
  FormStorage FormStorage1{"TFlogin"};

  void FormShow();
  // Key handlers return true when they swallowed the key.
  bool lnameKeyPress(char key);
  bool lpassKeyPress(char key);
  void LMDButton1Click();  // OK
  void LMDButton2Click();  // Zruš
  void ulpassChange();

 private:
  LoginView& view_;
  OperatorState& op_;
};

}  // namespace v5
