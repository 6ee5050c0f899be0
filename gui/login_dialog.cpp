#include "gui/login_dialog.h"

#include <QKeyEvent>
#include <QShowEvent>

#include "gui/qt_controls.h"
#include "gui/qt_look.h"

namespace v5::qt {
namespace {

bool IsEnter(const QKeyEvent* k) {
  return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
}

}  // namespace

LoginDialog::LoginDialog(OperatorState& op, QWidget* parent, Services* services)
    : QDialog(parent), logic_(*this, op), services_(services) {
  if (services_) logic_.FormCreate(services_->ExecutableFolder());
  setWindowTitle(QStringLiteral("Login"));
  ApplyWindowLook(this);
  resize(302, 170);
  move(980, 200);

  Label1 = new QLabel(QStringLiteral("Jméno"), this);
  Label1->move(16, 24);
  Label2 = new QLabel(QStringLiteral("Heslo"), this);
  Label2->move(16, 64);
  for (QLabel* l : {Label1, Label2}) l->adjustSize();

  lname = new QLineEdit(this);
  lname->setGeometry(72, 16, 100, 21);
  lpass = new QLineEdit(this);
  lpass->setGeometry(72, 56, 100, 21);
  for (QLineEdit* e : {lname, lpass}) {
    e->setMaxLength(TFlogin::kMaxLength);
    e->installEventFilter(this);
  }
  lpass->setEchoMode(QLineEdit::Password);

  LMDButton1 = new QPushButton(QStringLiteral("OK"), this);
  LMDButton1->setGeometry(184, 16, 75, 25);
  LMDButton2 = new QPushButton(QStringLiteral("Zruš"), this);
  LMDButton2->setGeometry(184, 56, 75, 25);
  ulpass = new QCheckBox(QStringLiteral("Uložit heslo"), this);
  ulpass->setGeometry(72, 100, 105, 17);

  setTabOrder(lname, lpass);
  setTabOrder(lpass, LMDButton1);
  setTabOrder(LMDButton1, LMDButton2);
  setTabOrder(LMDButton2, ulpass);

  ApplyControlStyle(this);

  connect(LMDButton1, &QPushButton::clicked, this, [this] { logic_.LMDButton1Click(); });
  connect(LMDButton2, &QPushButton::clicked, this, [this] { logic_.LMDButton2Click(); });
  connect(ulpass, &QCheckBox::toggled, this, [this] { logic_.ulpassChange(); });
  texts_ = LoginDialogTextBindings(*this);
}

LoginDialog::LoginDialog(OperatorState& op, const Languages& languages, QWidget* parent, Services* services)
    : LoginDialog(op, parent, services) {
  ApplyWindowTexts(languages, FloginTexts(), *this);
}

// Destroyed while a prompt is open: the placement is saved as at a close.
LoginDialog::~LoginDialog() {
  SaveSettings(true);
}

void LoginDialog::SaveSettings(bool destroying) {
  std::optional<std::string> failure = logic_.FormStorage1.Save(placement_, destroying);
  if (failure && services_) services_->ShowMessage(*failure);
}

void LoginDialog::done(int result) {
  SaveSettings(false);
  QDialog::done(result);
}

std::string LoginDialog::NameText() const {
  return FromQ(lname->text());
}
void LoginDialog::SetNameText(const std::string& text) {
  lname->setText(ToQ(text));
}
std::string LoginDialog::PasswordText() const {
  return FromQ(lpass->text());
}

void LoginDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (e->spontaneous()) return;  // restored from the task bar, not a new prompt
  if (!sized_) {
    sized_ = true;
    FitOuterSize(this, QSize(302, 170));
  }
  // The remembered placement, before the fields are filled; the fixed place or the remembered one
  // kept inside the work area of the main window's screen.
  logic_.FormStorage1.Restore(placement_);
  KeepOnScreen(this, parentWidget() ? parentWidget()->window() : nullptr);
  logic_.FormShow();
  lname->setFocus();
}

// Only the buttons, Enter in the password field and the close box end a prompt. Escape does not,
// and neither does Enter on the check box, which Qt would pass to the default button. A focused
// button takes Enter itself before it gets here.
void LoginDialog::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape || IsEnter(e)) {
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

bool LoginDialog::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress && IsEnter(static_cast<QKeyEvent*>(e))) {
    if (watched == lname) return logic_.lnameKeyPress(TFlogin::kEnterKey);
    if (watched == lpass) return logic_.lpassKeyPress(TFlogin::kEnterKey);
  }
  return QDialog::eventFilter(watched, e);
}

}  // namespace v5::qt
