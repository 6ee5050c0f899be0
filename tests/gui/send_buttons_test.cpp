// The window end to end, one test per Send button: the real main window and its real dialogs
// (answered here as an operator would), against the in-process simulated device. The log and the
// progress bar are read from the widgets; a second command must not start while one runs.
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "firmware/package.h"
#include "gui/gui_tests.h"
#include "gui/login_dialog.h"
#include "gui/main_window.h"
#include "sim/command_server.h"
#include "sim/config_memory.h"
#include "sim/probe_responder.h"
#include "sim/tftp_server.h"
#include "support/temp_dir.h"

using v5::qt::LoginDialog;
using v5::qt::MainWindow;

namespace {

// Answers the modal dialogs one after the other as they open, and records what they showed:
// "login" for the login dialog, "message: TEXT" for a message box (with "(busy cursor)" when the
// hourglass was still on).
class Operator : public QObject {
 public:
  std::vector<std::string> seen;
  std::string user, password;

  Operator() {
    connect(&timer_, &QTimer::timeout, this, [this] { Look(); });
    timer_.start(5);
  }

 private:
  void Look() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == last_) return;
    last_ = modal;
    if (auto* login = dynamic_cast<LoginDialog*>(modal)) {
      seen.push_back("login");
      login->lname->setText(QString::fromStdString(user));
      login->lpass->setText(QString::fromStdString(password));
      QTest::mouseClick(login->LMDButton1, Qt::LeftButton);
    } else if (auto* box = dynamic_cast<QMessageBox*>(modal)) {
      seen.push_back("message: " + box->text().toStdString() +
                     (QApplication::overrideCursor() ? " (busy cursor)" : ""));
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    } else {
      seen.push_back("unexpected dialog");
      modal->close();
    }
    // Answered and closed: the same dialog may come again.
    if (!modal->isVisible()) last_ = nullptr;
  }

  QTimer timer_;
  QPointer<QWidget> last_;
};

// What happened to the progress bar and the window while a command ran.
struct Watch : QObject {
  std::vector<int> values;         // the bar's values, as they changed
  bool hiddenWhileMoving = false;  // a change while the bar was hidden
  int paints = 0;                  // the bar painted while the command ran
  std::function<void()> onFirstMove;

  explicit Watch(MainWindow& w) : w_(w) {
    w.ProgressBar1->installEventFilter(this);
    connect(w.ProgressBar1, &QProgressBar::valueChanged, this, [this](int v) {
      if (values.empty() && onFirstMove)
        // Delivered by the event processing that follows the change, as an operator's click is.
        QTimer::singleShot(0, this, onFirstMove);
      values.push_back(v);
      if (w_.ProgressBar1->isHidden()) hiddenWhileMoving = true;
    });
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == w_.ProgressBar1 && e->type() == QEvent::Paint && w_.form().Busy()) ++paints;
    return false;
  }

 private:
  MainWindow& w_;
};

std::vector<std::string> LogOf(MainWindow& w) {
  return w.log->Lines();
}

}  // namespace

class SendButtonsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<v5::guitest::ScopedFolders> folders;  // each window starts without settings
  std::unique_ptr<MainWindow> w;
  std::unique_ptr<LoginDialog> login;
  std::unique_ptr<v5::test::TempDir> dir;

  void ChooseFile(v5::qt::QtFileEdit* field, const std::string& path) {
    field->edit()->clear();
    QTest::keyClicks(field->edit(), QString::fromStdString(path));
  }
  void TypeAddress() {
    w->TargetSystemEdit->selectAll();
    QTest::keyClicks(w->TargetSystemEdit, QStringLiteral("127.0.0.1"));
    QCOMPARE(w->TargetSystemEdit->text(), QStringLiteral("127.0.0.1"));
  }

 private slots:
  void init() {
    dir = std::make_unique<v5::test::TempDir>();
    folders = std::make_unique<v5::guitest::ScopedFolders>();
    w = std::make_unique<MainWindow>();
    login = std::make_unique<LoginDialog>(w->form().session().op, w.get());
    w->services().SetLoginDialog(login.get());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  }
  void cleanup() {
    login.reset();
    w.reset();
    folders.reset();
    dir.reset();
  }

  void firmwareSendButton() {
    v5::sim::TftpServerOptions o;
    o.user = "tech";
    o.password = "tajne";
    v5::sim::TftpServer tftp(o);
    // The configuration panel's button is there to be pressed during the upload.
    v5::sim::CommandServer device;
    v5::sim::ProbeResponder probe;
    w->form().session().endpoints.tftp = tftp.Port();
    w->form().session().endpoints.command = device.Port();
    w->form().session().endpoints.probe = probe.Port();

    v5::Bytes image(200 * 512 + 100);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
    const std::string package = dir->Write("plant_FW120.bin", v5::BuildFirmwarePackage("1.2", 45000, image));
    TypeAddress();
    QTest::mouseClick(w->chcf, Qt::LeftButton);
    ChooseFile(w->cfname, dir->Write("plant.vnd", std::string(4096, 'x')));
    ChooseFile(w->Fname, package);

    Operator op;
    op.user = "tech";
    op.password = "tajne";
    Watch watch(*w);
    bool busyDuringClicks = false;
    watch.onFirstMove = [&] {
      busyDuringClicks = w->form().Busy();
      QTest::mouseClick(w->LMDButton4, Qt::LeftButton);  // configuration Send
      QTest::mouseClick(w->LMDButton1, Qt::LeftButton);  // firmware Send again
    };
    QTest::mouseClick(w->LMDButton1, Qt::LeftButton);

    QCOMPARE(op.seen, (std::vector<std::string>{"login"}));
    QCOMPARE(LogOf(*w),
             (std::vector<std::string>{"Update FW ->", "Cíl :127.0.0.1", "Odesílání souboru :plant_FW120.bin",
                                       "- - -", "Požadavek na zápis - 0", "Posílám data",
                                       "Soubor úspěšně odeslán", "Update FW -> OK", "Spojení zrušeno"}));
    QVERIFY(tftp.Image() == image);
    QCOMPARE(tftp.Requests(), 1);
    // The clicks came while the upload ran, and neither started a command.
    QVERIFY(busyDuringClicks);
    QVERIFY(device.Requests().empty());
    // The bar moved up to full while shown, painted on the way, and is hidden again.
    QVERIFY(!watch.values.empty());
    QVERIFY(std::is_sorted(watch.values.begin(), watch.values.end()));
    QCOMPARE(watch.values.back(), 100);
    QVERIFY(!watch.hiddenWhileMoving);
    QVERIFY(watch.paints > 0);
    QVERIFY(w->ProgressBar1->isHidden());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!w->form().Busy());
  }

  void configurationSendButton() {
    v5::sim::CommandServer device;
    v5::sim::ConfigMemory memory(device, 4096);
    v5::sim::ProbeResponder probe;
    v5::sim::TftpServer tftp;
    device.SetCredentials("tech", "tajne");
    v5::Bytes own(4096);
    for (std::size_t i = 0; i < own.size(); ++i) own[i] = static_cast<std::uint8_t>(i % 251);
    for (int i = 0; i < 16; ++i) own[274 + i] = 'K';
    memory.Load(own);
    memory.SetStatusByte(3);
    memory.RefuseWrite(5);  // one refused chunk: its message box comes while the upload runs
    auto& e = w->form().session().endpoints;
    e.command = device.Port();
    e.probe = probe.Port();
    e.tftp = tftp.Port();

    v5::Bytes file(4096, 'F');
    file[0] = 7;
    std::memcpy(file.data() + 1, "Vandu5.1", 8);
    const std::string cf = dir->Write("plant.vnd", file);
    TypeAddress();
    QTest::mouseClick(w->chcf, Qt::LeftButton);
    QVERIFY(w->Pconf->Visible());
    ChooseFile(w->cfname, cf);
    QCOMPARE(w->Label3->text(), QStringLiteral("Soubor konfigurace : typ7"));
    QTest::mouseClick(w->chzal, Qt::LeftButton);
    QVERIFY(w->chzal->isChecked());
    ChooseFile(w->Fname, dir->Write("fw.hex", std::string(600, 'h')));

    Operator op;
    op.user = "tech";
    op.password = "tajne";
    Watch watch(*w);
    watch.onFirstMove = [&] {
      QTest::mouseClick(w->LMDButton1, Qt::LeftButton);  // firmware Send
      QTest::mouseClick(w->LMDButton4, Qt::LeftButton);  // configuration Send again
    };
    QTest::mouseClick(w->LMDButton4, Qt::LeftButton);

    // The login, then the refused chunk's message, shown with the normal cursor.
    QCOMPARE(op.seen, (std::vector<std::string>{"login", "message: Chyba přenosu dat"}));
    QCOMPARE(LogOf(*w), (std::vector<std::string>{"Vandu5.1 na 127.0.0.1 : OK", "Update Conf ->",
                                                  "Zaloha : " + cf + "$$$", "Write konfig : 91 310",
                                                  "Write zbytek : 390 4095", "Aktualizace konfigu ...",
                                                  "Update Conf -> CHYBA"}));
    // The backup holds the device's own memory; no firmware went out meanwhile.
    const v5::Bytes backup = v5::test::ReadFile(cf + "$$$");
    QCOMPARE(backup.size(), size_t(4096));
    QVERIFY(std::equal(backup.begin() + 56, backup.begin() + 4095, own.begin() + 56));
    QCOMPARE(int(backup[10]), 3);
    QCOMPARE(tftp.Requests(), 0);
    // Only one login: the second click did not start a second upload.
    int logins = 0;
    for (const auto& r : device.Requests()) logins += r.group == 'I' && r.command == 'A';
    QCOMPARE(logins, 1);
    QVERIFY(!watch.values.empty());
    QVERIFY(std::is_sorted(watch.values.begin(), watch.values.end()));
    QVERIFY(!watch.hiddenWhileMoving);
    QVERIFY(watch.paints > 0);
    QVERIFY(w->ProgressBar1->isHidden());
    QVERIFY(!QApplication::overrideCursor());
  }
};

static v5::guitest::Register<SendButtonsTest> registerSendButtonsTest;

#include "send_buttons_test.moc"
