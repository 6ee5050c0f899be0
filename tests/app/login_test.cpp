/*
 * Tests the login dialog's logic, TFlogin, through a view made of plain fields and the
 * OperatorState the dialog reads and writes. FormShow fills the name and the save box from the
 * state. OK, or Enter in the password field, copies both fields into the state, confirms and
 * closes; Cancel only closes. The save box writes SavePassword as soon as it changes, because the
 * view calls back into the dialog.
 */
#include "app/login.h"

#include <gtest/gtest.h>

namespace v5 {
namespace {

// The dialog's controls as plain values; the check box raises its change event like the real one.
class PlainLoginView : public LoginView {
 public:
  std::string name, password;
  bool save = false;
  int passwordFocused = 0, closed = 0;
  TFlogin* dialog = nullptr;

  std::string NameText() const override { return name; }
  void SetNameText(const std::string& t) override { name = t; }
  std::string PasswordText() const override { return password; }
  bool SaveChecked() const override { return save; }
  // Only a real change raises ulpassChange, as a check box does, so FormShow setting the box to
  // its current value changes nothing. dialog must be set before this runs; the fixture sets it.
  void SetSaveChecked(bool c) override {
    if (c == save) return;
    save = c;
    dialog->ulpassChange();
  }
  void FocusPassword() override { ++passwordFocused; }
  void Close() override { ++closed; }
  // The operator clicks the check box.
  void ClickSave() { SetSaveChecked(!save); }
};

struct LoginFixture : ::testing::Test {
  OperatorState op;
  PlainLoginView view;
  // Declared after op and view, so both exist when the dialog is built from them.
  TFlogin dialog{view, op};
  LoginFixture() { view.dialog = &dialog; }
};

TEST_F(LoginFixture, ShowFillsNameAndSaveBoxButNeverThePassword) {
  op.UserName = "servis";
  op.Password = "tajne";
  op.SavePassword = true;
  dialog.FormShow();
  EXPECT_EQ(view.name, "servis");
  EXPECT_TRUE(view.save);
  EXPECT_EQ(view.password, "");

  // What the operator typed earlier stays in the password field for the next prompt.
  view.password = "typed";
  op.Password = "other";
  dialog.FormShow();
  EXPECT_EQ(view.password, "typed");
}

TEST_F(LoginFixture, OkTakesBothFieldsAndClosesCancelKeepsTheEarlierOnes) {
  op.Password = "stored";
  dialog.FormShow();
  view.name = "jan";
  dialog.LMDButton1Click();
  EXPECT_TRUE(op.LoginConfirmed);
  EXPECT_EQ(op.UserName, "jan");
  EXPECT_EQ(op.Password, "");  // OK without typing empties a loaded password
  EXPECT_EQ(view.closed, 1);

  dialog.FormShow();
  view.name = "petr";
  view.password = "xyz";
  dialog.LMDButton2Click();
  EXPECT_FALSE(op.LoginConfirmed);
  EXPECT_EQ(op.UserName, "jan");
  EXPECT_EQ(op.Password, "");
  EXPECT_EQ(view.closed, 2);
}

TEST_F(LoginFixture, EnterMovesFromNameAndActsAsOkInPassword) {
  view.name = "jan";
  view.password = "heslo";
  // Keys other than Enter return false, meaning the key is not consumed and is left to the field.
  EXPECT_FALSE(dialog.lnameKeyPress('a'));
  EXPECT_FALSE(dialog.lpassKeyPress('a'));
  EXPECT_EQ(view.passwordFocused, 0);

  // Enter in the name field is consumed and only moves focus; nothing is confirmed.
  EXPECT_TRUE(dialog.lnameKeyPress(TFlogin::kEnterKey));
  EXPECT_EQ(view.passwordFocused, 1);
  EXPECT_EQ(view.closed, 0);
  EXPECT_FALSE(op.LoginConfirmed);

  EXPECT_TRUE(dialog.lpassKeyPress(TFlogin::kEnterKey));
  EXPECT_EQ(view.closed, 1);
  EXPECT_TRUE(op.LoginConfirmed);
  EXPECT_EQ(op.UserName, "jan");
  EXPECT_EQ(op.Password, "heslo");
}

TEST_F(LoginFixture, SaveBoxChangesSavePasswordAtOnceEvenWhenCancelled) {
  op.SavePassword = true;
  dialog.FormShow();
  view.ClickSave();
  EXPECT_FALSE(op.SavePassword);
  dialog.LMDButton2Click();
  EXPECT_FALSE(op.SavePassword);

  dialog.FormShow();  // shows the new state
  EXPECT_FALSE(view.save);
  view.ClickSave();
  EXPECT_TRUE(op.SavePassword);
}

}  // namespace
}  // namespace v5
