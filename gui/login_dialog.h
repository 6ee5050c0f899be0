// The Qt login dialog: the controls of TFlogin, created once and reused for every prompt.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/Languages.h"
#include "app/Login.h"
#include "gui/text_bindings.h"

namespace v5::qt {

class LoginDialog : public QDialog, public LoginView, public TranslatableTexts {
 public:
  explicit LoginDialog(OperatorState& op, QWidget* parent = nullptr);
  // Applies the current language right after it is built.
  LoginDialog(OperatorState& op, const Languages& languages, QWidget* parent = nullptr);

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

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  TFlogin logic_;
  TextBindings texts_;
  bool sized_ = false;
};

}  // namespace v5::qt
