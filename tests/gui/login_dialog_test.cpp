// The Qt login dialog: its look, keys, buttons and close box acting on the operator state.
#include "gui/login_dialog.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "gui/gui_tests.h"
#include "gui/qt_services.h"

using v5::OperatorState;
using v5::qt::LoginDialog;

// Each private slot is one test; init and cleanup run around every test, so each starts from a
// default OperatorState and a new dialog built over it. `op` is declared before `d`, so it is
// destroyed after the dialog that was built over it.
class LoginDialogTest : public QObject {
  Q_OBJECT

  OperatorState op;
  std::unique_ptr<LoginDialog> d;

  // One prompt the operator answers by `answer`, run modally like the device login does.
  template <class F>
  void Prompt(F answer) {
    // Each prompt gets its own services object, handed the test's dialog so that ShowLoginDialog
    // shows this dialog.
    v5::qt::QtServices services;
    services.SetLoginDialog(d.get());
    // The zero-delay timer runs the answer only once ShowLoginDialog's modal loop processes
    // events, so the dialog is already visible. Using `d` as the context drops the call if the
    // dialog is gone by then.
    QTimer::singleShot(0, d.get(), [this, answer] {
      QVERIFY(d->isVisible());
      answer();
    });
    services.ShowLoginDialog();
    // ShowLoginDialog returns only after the dialog is hidden, so every answer must end the prompt
    // through OK, cancel or the close box.
    QVERIFY(!d->isVisible());
  }

 private slots:
  void init() {
    op = OperatorState{};
    d = std::make_unique<LoginDialog>(op);
  }
  void cleanup() { d.reset(); }

  // Pins the exact layout: a 302 by 170 frame, fixed child positions, the window colour and
  // captions, and an unchecked save box.
  void look() {
    QVERIFY(!d->isVisible());  // created hidden
    QCOMPARE(d->windowTitle(), QStringLiteral("Login"));
    d->show();
    QCOMPARE(d->frameGeometry().size(), QSize(302, 170));
    // The fixed place, moved left only as far as a narrower screen's work area needs.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Only the x position adapts. With a work area ending at x 1199, 1199 + 1 - 302 = 898, which
    // is less than 980, so the dialog sits at 898. On a wider screen it stays at 980. The y
    // position is always 200.
    QCOMPARE(d->pos(), QPoint(std::min(980, area.right() + 1 - 302), 200));
    QCOMPARE(d->palette().color(QPalette::Window), QColor(129, 254, 225));
    QCOMPARE(d->Label1->text(), QStringLiteral("Jméno"));
    QCOMPARE(d->Label1->pos(), QPoint(16, 24));
    QCOMPARE(d->Label2->text(), QStringLiteral("Heslo"));
    QCOMPARE(d->Label2->pos(), QPoint(16, 64));
    QCOMPARE(d->lname->geometry(), QRect(72, 16, 100, 21));
    QCOMPARE(d->lpass->geometry(), QRect(72, 56, 100, 21));
    QCOMPARE(d->LMDButton1->geometry(), QRect(184, 16, 75, 25));
    QCOMPARE(d->LMDButton1->text(), QStringLiteral("OK"));
    QCOMPARE(d->LMDButton2->geometry(), QRect(184, 56, 75, 25));
    QCOMPARE(d->LMDButton2->text(), QStringLiteral("Zruš"));
    QCOMPARE(d->ulpass->geometry(), QRect(72, 100, 105, 17));
    QCOMPARE(d->ulpass->text(), QStringLiteral("Uložit heslo"));
    QVERIFY(!d->ulpass->isChecked());
  }

  // The focus chain is circular, so the walk starts at lname and stops when it comes back to it.
  // Only widgets that take Tab focus are kept, which leaves the labels out even though they are in
  // the chain.
  void tabOrderSkipsTheLabels() {
    QList<QWidget*> order;
    QWidget* w = d->lname;
    do {
      if (w->focusPolicy() & Qt::TabFocus) order << w;
      w = w->nextInFocusChain();
    } while (w != d->lname);
    QCOMPARE(order, (QList<QWidget*>{d->lname, d->lpass, d->LMDButton1, d->LMDButton2, d->ulpass}));
    QCOMPARE(d->Label1->focusPolicy(), Qt::NoFocus);
    QCOMPARE(d->Label2->focusPolicy(), Qt::NoFocus);
  }

  // Nine keys go into each field and the ninth is dropped, so both fields hold at most eight
  // characters. The style hint check shows that the stars come from the style's password
  // character.
  void ninthCharacterRefusedAndPasswordShownAsStars() {
    d->show();
    QTest::keyClicks(d->lname, "abcdefghi");
    QTest::keyClicks(d->lpass, "12345678Z");
    QCOMPARE(d->lname->text(), QStringLiteral("abcdefgh"));
    QCOMPARE(d->lpass->text(), QStringLiteral("12345678"));
    QCOMPARE(d->lpass->echoMode(), QLineEdit::Password);
    QCOMPARE(d->lpass->displayText(), QStringLiteral("********"));
    QCOMPARE(d->lpass->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, d->lpass),
             int('*'));
  }

  // The saved password is not filled in even with SavePassword on. Confirming with the field empty
  // then overwrites op.Password with an empty string.
  void firstPromptShowsNameAndBoxButAnEmptyPassword() {
    op.UserName = "servis";
    op.Password = "ulozene";
    op.SavePassword = true;
    Prompt([this] {
      QCOMPARE(d->lname->text(), QStringLiteral("servis"));
      QCOMPARE(d->lpass->text(), QString());
      QVERIFY(d->ulpass->isChecked());
      QTest::mouseClick(d->LMDButton1, Qt::LeftButton);
    });
    QVERIFY(op.LoginConfirmed);
    QCOMPARE(op.UserName, std::string("servis"));
    QCOMPARE(op.Password, std::string());
  }

  // Return in the name field only moves focus to the password field. Return or keypad Enter in the
  // password field confirms and stores both fields.
  void enterMovesFromNameThenConfirms() {
    Prompt([this] {
      QTest::keyClicks(d->lname, "jan");
      QTest::keyClick(d->lname, Qt::Key_Return);
      QVERIFY(d->isVisible());
      QCOMPARE(d->focusWidget(), d->lpass);
      QCOMPARE(d->lname->text(), QStringLiteral("jan"));
      QTest::keyClicks(d->lpass, "heslo");
      QTest::keyClick(d->lpass, Qt::Key_Enter);  // the keypad's Enter too
    });
    QVERIFY(op.LoginConfirmed);
    QCOMPARE(op.UserName, std::string("jan"));
    QCOMPARE(op.Password, std::string("heslo"));
  }

  // Enter in the password field confirms; on the check box it does not end the prompt.
  void enterOnTheSaveBoxDoesNotConfirm() {
    Prompt([this] {
      d->lname->setText("jan");
      d->ulpass->setFocus();
      QTest::keyClick(d->ulpass, Qt::Key_Return);
      QVERIFY(d->isVisible());
      QVERIFY(!op.LoginConfirmed);
      QTest::keyClick(d->ulpass, Qt::Key_Enter);
      QVERIFY(d->isVisible());
      // A focused button still takes Enter as its click.
      d->LMDButton2->setFocus();
      // LMDButton2 is the cancel button, so the typed name never reaches op.UserName.
      QTest::keyClick(d->LMDButton2, Qt::Key_Return);
    });
    QVERIFY(!op.LoginConfirmed);
    QCOMPARE(op.UserName, std::string());
  }

  // After OK the password field keeps its text, so the next prompt shows it. Cancelling that
  // prompt with Space on the button leaves the values from the earlier OK untouched.
  void cancelAfterOkKeepsTheCredentialsAndTypedPasswordStays() {
    Prompt([this] {
      QTest::keyClicks(d->lname, "jan");
      QTest::keyClicks(d->lpass, "heslo");
      QTest::mouseClick(d->LMDButton1, Qt::LeftButton);
    });
    Prompt([this] {
      QCOMPARE(d->lpass->text(), QStringLiteral("heslo"));  // what was typed last time
      d->lname->setText("petr");
      d->lpass->setText("jine");
      QTest::keyClick(d->LMDButton2, Qt::Key_Space);
    });
    QVERIFY(!op.LoginConfirmed);
    QCOMPARE(op.UserName, std::string("jan"));
    QCOMPARE(op.Password, std::string("heslo"));
  }

  // Escape leaves the dialog open. Closing it through the close box acts like cancel: the
  // confirmed "jan" from the first prompt stays, and so does LoginConfirmed.
  void closeBoxAndEscapeChangeNothing() {
    Prompt([this] {
      d->lname->setText("jan");
      QTest::mouseClick(d->LMDButton1, Qt::LeftButton);
    });
    Prompt([this] {
      d->lname->setText("petr");
      QTest::keyClick(d.get(), Qt::Key_Escape);
      QVERIFY(d->isVisible());
      d->close();
    });
    QVERIFY(op.LoginConfirmed);
    QCOMPARE(op.UserName, std::string("jan"));
  }

  // The save box writes op.SavePassword as soon as it is toggled, not on OK, so cancelling
  // afterwards does not bring it back.
  void uncheckingSaveThenCancelStillTurnsItOff() {
    op.SavePassword = true;
    Prompt([this] {
      QTest::mouseClick(d->ulpass, Qt::LeftButton);
      QVERIFY(!op.SavePassword);
      QTest::mouseClick(d->LMDButton2, Qt::LeftButton);
    });
    QVERIFY(!op.SavePassword);
    QVERIFY(!op.LoginConfirmed);
  }

  // Runs only when V5_GUI_SHOTS names a folder, and writes login.png there; otherwise the test is
  // skipped.
  void screenshot() {
    const QString folder = qEnvironmentVariable("V5_GUI_SHOTS");
    if (folder.isEmpty()) QSKIP("V5_GUI_SHOTS not set");
    op.UserName = "servis";
    d->show();
    QTest::keyClicks(d->lpass, "heslo");
    QVERIFY(d->grab().save(folder + "/login.png"));
  }
};

static v5::guitest::Register<LoginDialogTest> registerLoginDialogTest;

#include "login_dialog_test.moc"
