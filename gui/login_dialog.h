// The Qt login dialog: the controls of TFlogin, created once and reused for every prompt.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/languages.h"
#include "app/login.h"
#include "gui/text_bindings.h"
#include "gui/qt_placement.h"
#include "frontend/services.h"

namespace v5::qt {

class LoginDialog : public QDialog, public LoginView, public TranslatableTexts {
 public:
  // With `services`, the dialog keeps its placement in the settings file in the executable's folder
  // and reports there when it cannot be written; without, it touches no file.
  explicit LoginDialog(OperatorState& op, QWidget* parent = nullptr, Services* services = nullptr);
  // Applies the current language right after it is built.
  LoginDialog(OperatorState& op, const Languages& languages, QWidget* parent = nullptr,
              Services* services = nullptr);
  ~LoginDialog() override;

  TFlogin& logic() { return logic_; }

  QLabel* Label1;
  QLabel* Label2;
  QLineEdit* lname;
  QLineEdit* lpass;
  QPushButton* LMDButton1;  // OK
  QPushButton* LMDButton2;  // Zruš
  QCheckBox* ulpass;

  std::string NameText() const override;
  void SetNameText(const std::string& text) override;
  std::string PasswordText() const override;
  bool SaveChecked() const override { return ulpass->isChecked(); }
  void SetSaveChecked(bool checked) override { ulpass->setChecked(checked); }
  void FocusPassword() override { lpass->setFocus(); }
  void Close() override { done(QDialog::Accepted); }
  void SetTranslatableText(int number, const std::string& text) override {
    SetBoundText(texts_, number, text);
  }
  const TextBindings& textBindings() const { return texts_; }
  // Every way a prompt ends comes here: the buttons, Enter in the password field, the close box.
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void SaveSettings(bool destroying);

  TFlogin logic_;
  TextBindings texts_;
  Services* services_;
  QtPlacement placement_{this, false};
  bool sized_ = false;
};

}  // namespace v5::qt
