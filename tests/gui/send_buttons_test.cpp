// The window end to end, one test per Send button and for "Pošli vše": the real main window and its
// real dialogs (answered here as an operator would), against the in-process simulated device. The
// log and the progress bar are read from the widgets; the window paints while the command waits, and
// a second command must not start while one runs.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "firmware/package.h"
#include "gui/gui_tests.h"
#include "gui/login_dialog.h"
#include "gui/main_window.h"
#include "sim/command_server.h"
#include "sim/config_memory.h"
#include "sim/device.h"
#include "sim/http_server.h"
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
  const std::string user, password;  // typed into the login dialog

  Operator(std::string u, std::string p) : user(std::move(u)), password(std::move(p)) {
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
  // The stretch of the command that the test looks at, named from what the log and the device show
  // (empty: none). While the command is in one, the log is asked to repaint every few milliseconds,
  // as the desktop asks a window that it uncovers; `paintedIn` keeps, in order, the stretches in
  // which it painted. Only a window that processes events during the wait paints in it.
  std::function<std::string()> stretch;
  std::vector<std::string> paintedIn;

  explicit Watch(MainWindow& w) : w_(w) {
    w.ProgressBar1->installEventFilter(this);
    w.log->viewport()->installEventFilter(this);
    connect(w.ProgressBar1, &QProgressBar::valueChanged, this, [this](int v) {
      if (values.empty() && onFirstMove)
        // Delivered by the event processing that follows the change, as an operator's click is.
        QTimer::singleShot(0, this, onFirstMove);
      values.push_back(v);
      if (w_.ProgressBar1->isHidden()) hiddenWhileMoving = true;
    });
    connect(&timer_, &QTimer::timeout, this, [this] { Look(); });
    timer_.start(5);
  }
  // Runs `action` once, the first time the window processes events in the stretch `name`.
  void In(const std::string& name, std::function<void()> action) {
    actions_.emplace(name, std::move(action));
  }

  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Paint || !w_.form().Busy()) return false;
    if (o == w_.ProgressBar1) ++paints;
    if (o == w_.log->viewport() && stretch) {
      const std::string now = stretch();
      if (!now.empty() && (paintedIn.empty() || paintedIn.back() != now)) paintedIn.push_back(now);
    }
    return false;
  }

 private:
  void Look() {
    if (!stretch || !w_.form().Busy()) return;
    const std::string now = stretch();
    if (now.empty()) return;
    w_.log->viewport()->update();
    const auto [from, to] = actions_.equal_range(now);
    std::vector<std::function<void()>> due;
    for (auto a = from; a != to; ++a) due.push_back(std::move(a->second));
    actions_.erase(from, to);
    for (const auto& action : due) action();
  }

  MainWindow& w_;
  QTimer timer_;
  std::multimap<std::string, std::function<void()>> actions_;
};

using Lines = std::vector<std::string>;

Lines LogOf(MainWindow& w) {
  return w.log->Lines();
}

std::string LastLine(MainWindow& w) {
  const Lines lines = LogOf(w);
  return lines.empty() ? std::string() : lines.back();
}

// A firmware image whose blocks all differ.
v5::Bytes FirmwareImage() {
  v5::Bytes image(200 * 512 + 100);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
  return image;
}

// A configuration file of the first model (type 7).
v5::Bytes ConfigFile() {
  v5::Bytes file(4096, 'F');
  file[0] = 7;
  std::memcpy(file.data() + 1, "Vandu5.1", 8);
  return file;
}

// A web image with every byte value in it, line breaks and a boundary-like line among them.
std::string WebImage() {
  std::string b = "MPFS\r\n--------\r\n";
  for (int i = 0; i < 3000; ++i) b += static_cast<char>(i * 31 + (i >> 8));
  return b;
}

Lines FirmwareLines(const std::string& fileName) {
  return {"Update FW ->",           "Cíl :127.0.0.1", "Odesílání souboru :" + fileName, "- - -",
          "Požadavek na zápis - 0", "Posílám data",   "Soubor úspěšně odeslán",         "Update FW -> OK",
          "Spojení zrušeno"};
}

Lines ConfigurationLines(bool refresh) {
  Lines l = {"Update Conf ->", "Write konfig : 91 310", "Write zbytek : 390 4095"};
  if (refresh) l.push_back("Aktualizace konfigu ...");
  l.push_back("Update Conf -> OK");
  return l;
}

const Lines kWebImageLines = {"Update MPFS ->", "MPFS uložen", "Update MPFS -> OK"};
const std::string kAnswered = "Vandu5.1 na 127.0.0.1 : OK";

// Requests of one command that the device received.
int Count(const v5::sim::CommandServer& device, char group, char command) {
  const auto r = device.Requests();
  return static_cast<int>(std::count_if(
      r.begin(), r.end(), [&](const auto& q) { return q.group == group && q.command == command; }));
}

// Holds each request of `http` for a while before it is answered, so that the window waits for the
// reply; `holding` is set meanwhile.
void HoldReplies(v5::sim::HttpServer& http, std::atomic<bool>& holding) {
  http.OnHead([&holding] {
    holding = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    holding = false;
  });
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
  // Both optional panels, which also shows "Pošli vše".
  void ShowBothPanels() {
    QTest::mouseClick(w->chmpfs, Qt::LeftButton);
    QTest::mouseClick(w->chcf, Qt::LeftButton);
    QVERIFY(w->Pmpfs->Visible() && w->Pconf->Visible());
  }
  // The clicks of an operator who tries every Send button while a command runs.
  void ClickAllSendButtons() {
    for (QWidget* b : {w->LMDButton1, w->LMDButton3, w->LMDButton4, w->LMDButton5})
      QTest::mouseClick(b, Qt::LeftButton);
  }
  // The bar moved while shown and painted on the way.
  static void CheckProgress(const Watch& watch) {
    QVERIFY(!watch.values.empty());
    QVERIFY(!watch.hiddenWhileMoving);
    QVERIFY(watch.paints > 0);
  }
  // The command is over: no bar, no hourglass, ready for the next.
  void CheckIdle() {
    QVERIFY(w->ProgressBar1->isHidden());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!w->form().Busy());
  }

 private slots:
  void init() {
    dir = std::make_unique<v5::test::TempDir>();
    folders = std::make_unique<v5::guitest::ScopedFolders>();
    w = std::make_unique<MainWindow>();
    // Whatever a test presses, the window's only destination is this machine (tests that show
    // the typed address type it again).
    w->TargetSystemEdit->SetText("127.0.0.1");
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

    const v5::Bytes image = FirmwareImage();
    const std::string package = dir->Write("plant_FW120.bin", v5::BuildFirmwarePackage("1.2", 45000, image));
    TypeAddress();
    QTest::mouseClick(w->chcf, Qt::LeftButton);
    ChooseFile(w->cfname, dir->Write("plant.vnd", std::string(4096, 'x')));
    ChooseFile(w->Fname, package);

    Operator op("tech", "tajne");
    Watch watch(*w);
    bool busyDuringClicks = false;
    watch.onFirstMove = [&] {
      busyDuringClicks = w->form().Busy();
      QTest::mouseClick(w->LMDButton4, Qt::LeftButton);  // configuration Send
      QTest::mouseClick(w->LMDButton1, Qt::LeftButton);  // firmware Send again
    };
    QTest::mouseClick(w->LMDButton1, Qt::LeftButton);

    QCOMPARE(op.seen, (Lines{"login"}));
    QCOMPARE(LogOf(*w), FirmwareLines("plant_FW120.bin"));
    QVERIFY(tftp.Image() == image);
    QCOMPARE(tftp.Requests(), 1);
    // The clicks came while the upload ran, and neither started a command.
    QVERIFY(busyDuringClicks);
    QVERIFY(device.Requests().empty());
    // The bar moved up to full while shown, painted on the way, and is hidden again.
    CheckProgress(watch);
    QVERIFY(std::is_sorted(watch.values.begin(), watch.values.end()));
    QCOMPARE(watch.values.back(), 100);
    CheckIdle();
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

    const std::string cf = dir->Write("plant.vnd", ConfigFile());
    TypeAddress();
    QTest::mouseClick(w->chcf, Qt::LeftButton);
    QVERIFY(w->Pconf->Visible());
    ChooseFile(w->cfname, cf);
    QCOMPARE(w->Label3->text(), QStringLiteral("Soubor konfigurace : typ7"));
    QTest::mouseClick(w->chzal, Qt::LeftButton);
    QVERIFY(w->chzal->isChecked());
    ChooseFile(w->Fname, dir->Write("fw.hex", std::string(600, 'h')));

    Operator op("tech", "tajne");
    Watch watch(*w);
    watch.onFirstMove = [&] {
      QTest::mouseClick(w->LMDButton1, Qt::LeftButton);  // firmware Send
      QTest::mouseClick(w->LMDButton4, Qt::LeftButton);  // configuration Send again
    };
    QTest::mouseClick(w->LMDButton4, Qt::LeftButton);

    // The login, then the refused chunk's message, shown with the normal cursor.
    QCOMPARE(op.seen, (Lines{"login", "message: Chyba přenosu dat"}));
    QCOMPARE(LogOf(*w),
             (Lines{kAnswered, "Update Conf ->", "Zaloha : " + cf + "$$$", "Write konfig : 91 310",
                    "Write zbytek : 390 4095", "Aktualizace konfigu ...", "Update Conf -> CHYBA"}));
    // The backup holds the device's own memory; no firmware went out meanwhile.
    const v5::Bytes backup = v5::test::ReadFile(cf + "$$$");
    QCOMPARE(backup.size(), size_t(4096));
    QVERIFY(std::equal(backup.begin() + 56, backup.begin() + 4095, own.begin() + 56));
    QCOMPARE(int(backup[10]), 3);
    QCOMPARE(tftp.Requests(), 0);
    // Only one login: the second click did not start a second upload.
    QCOMPARE(Count(device, 'I', 'A'), 1);
    CheckProgress(watch);
    QVERIFY(std::is_sorted(watch.values.begin(), watch.values.end()));
    CheckIdle();
  }

  // A refused upload, then the same button again: the device takes the file.
  void webImageSendButton() {
    std::atomic<bool> holding = false;  // outlives the web server that sets it
    v5::sim::CommandServer device;
    v5::sim::ProbeResponder probe;
    v5::sim::TftpServer tftp;
    v5::sim::HttpServer http({0, "tech", "tajne", true});
    device.SetCredentials("tech", "tajne");
    auto& e = w->form().session().endpoints;
    e.command = device.Port();
    e.probe = probe.Port();
    e.tftp = tftp.Port();
    e.http = http.Port();

    const std::string image = WebImage();
    const std::string mpfs = dir->Write("web.bin", image);
    TypeAddress();
    ShowBothPanels();
    ChooseFile(w->mpfsname, mpfs);
    QCOMPARE(w->Label1->text(), QStringLiteral("Soubor MPFS :"));
    // The other buttons would have their files.
    ChooseFile(w->cfname, dir->Write("plant.vnd", ConfigFile()));
    ChooseFile(w->Fname, dir->Write("fw.bin", v5::BuildFirmwarePackage("1.2", 45000, FirmwareImage())));

    Operator op("tech", "tajne");
    // The device refuses with a server error whose page even carries the success text.
    http.SetMode(v5::sim::HttpReplyMode::ServerError);
    QTest::mouseClick(w->LMDButton3, Qt::LeftButton);
    QCOMPARE(op.seen, (Lines{"login"}));
    QCOMPARE(LogOf(*w), (Lines{kAnswered, "Update MPFS ->",
                               "Error encountered during POST: HTTP/1.0 500 Internal Server Error"}));
    QVERIFY(!http.LastUpload());
    CheckIdle();

    // The window is usable afterwards; the operator's login of this run is used again.
    http.SetMode(v5::sim::HttpReplyMode::Device);
    HoldReplies(http, holding);
    Watch watch(*w);
    watch.stretch = [&] { return holding ? "upload" : ""; };
    bool busyDuringClicks = false, hourglass = false;
    watch.In("upload", [&] {
      busyDuringClicks = w->form().Busy();
      hourglass = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
      ClickAllSendButtons();
    });
    QTest::mouseClick(w->LMDButton3, Qt::LeftButton);

    QCOMPARE(op.seen, (Lines{"login"}));
    Lines expected = {kAnswered, "Update MPFS ->",
                      "Error encountered during POST: HTTP/1.0 500 Internal Server Error", kAnswered};
    expected.insert(expected.end(), kWebImageLines.begin(), kWebImageLines.end());
    QCOMPARE(LogOf(*w), expected);
    // Exactly the file, under the name as chosen.
    const auto upload = http.LastUpload();
    QVERIFY(upload);
    QCOMPARE(upload->name, std::string("File1"));
    QCOMPARE(upload->fileName, mpfs);
    QCOMPARE(upload->contentType, std::string("application/octet-stream"));
    QVERIFY(upload->content == image + "\r\n");
    // The window painted while the device held its reply, under the hourglass, and the clicks then
    // started nothing.
    QCOMPARE(watch.paintedIn, (Lines{"upload"}));
    QVERIFY(hourglass);
    QVERIFY(busyDuringClicks);
    QCOMPARE(http.Requests().size(), size_t(2));
    QCOMPARE(Count(device, 'I', 'A'), 2);
    QCOMPARE(device.Requests().size(), size_t(2));
    QCOMPARE(tftp.Requests(), 0);
    CheckIdle();
  }

  void sendAllButton_data() {
    QTest::addColumn<int>("order");
    QTest::newRow("MPFS - CF - FW") << 0;
    QTest::newRow("FW - CF - MPFS, restart") << 1;
  }
  // "Pošli vše" against the whole device. Order 0 is the ordinary technician's, with the operator's
  // credentials from the login dialog; order 1 with the restart is chosen in expert mode, where the
  // firmware goes out first with the service credential.
  void sendAllButton() {
    QFETCH(int, order);
    const bool expert = order == 1;
    std::atomic<bool> holding = false;  // outlives the web server that sets it
    const std::string fwCredential = expert ? "s" : "tech";
    v5::sim::SimulatedDevice device("127.0.0.1", {}, {4096, fwCredential, expert ? "s" : "tajne"});
    device.commands.SetCredentials("tech", "tajne");
    v5::sim::HttpServer http({0, "tech", "tajne", true});
    auto& s = w->form().session();
    s.endpoints = {device.tftp.Port(), http.Port(), device.commands.Port(), device.probe.Port()};
    s.link.noReplyPauseMs = 300;  // the wait after the restart command
    s.link.probeWaitMs = 300;     // the wait for a probe's answer

    const v5::Bytes image = FirmwareImage(), conf = ConfigFile();
    const std::string web = WebImage();
    TypeAddress();
    ShowBothPanels();
    QVERIFY(w->LMDButton5->isVisible());
    QVERIFY(!w->Charp->isChecked());
    ChooseFile(w->mpfsname, dir->Write("web.bin", web));
    ChooseFile(w->cfname, dir->Write("plant.vnd", conf));
    ChooseFile(w->Fname, dir->Write("plant_FW120.bin", v5::BuildFirmwarePackage("1.2", 45000, image)));
    if (expert) {
      w->Padmin->SetVisible(true);  // as the settings file switches it on
      s.op.ServiceCredential = "s";
      QTest::mouseClick(w->Rporadi->item(1), Qt::LeftButton);
      QVERIFY(w->Lres->isEnabled());
      QTest::mouseClick(w->Lres, Qt::LeftButton);
      QVERIFY(w->Lres->isChecked());
    }
    QCOMPARE(w->Rporadi->ItemIndex(), order);

    Operator op("tech", "tajne");
    HoldReplies(http, holding);
    Watch watch(*w);
    auto restarted = [&] { return Count(device.commands, 'X', 'B') > 0; };
    const std::string away = "Vandu5.1 na 127.0.0.1 : neodpovídá";
    watch.stretch = [&]() -> std::string {
      const std::string last = LastLine(*w);
      if (holding) return "web image upload";
      if (last == "Update MPFS -> OK" && expert) return restarted() ? "restart" : "pause";
      if (last == "Reset") return "probe after restart";
      if (last == away) return "device away";
      return "";
    };
    bool busyDuringClicks = false;
    watch.In(expert ? "restart" : "web image upload", [&] {
      busyDuringClicks = w->form().Busy();
      ClickAllSendButtons();
    });
    // A restarting device does not answer the first probe after the restart command.
    watch.In("restart", [&] { device.probe.SetMode(v5::sim::ProbeResponder::Mode::Silent); });
    watch.In("device away", [&] { device.probe.SetMode(v5::sim::ProbeResponder::Mode::Answer); });
    QTest::mouseClick(w->LMDButton5, Qt::LeftButton);

    QCOMPARE(op.seen, (Lines{"login"}));
    const Lines fw = FirmwareLines("plant_FW120.bin"), cf = ConfigurationLines(expert);
    Lines expected;
    auto add = [&](const Lines& l) { expected.insert(expected.end(), l.begin(), l.end()); };
    if (order == 0) {
      add({kAnswered, ""});
      add(kWebImageLines);
      add({""});
      add(cf);
      add({""});
      add(fw);
    } else {
      add(fw);
      add({kAnswered});
      add(cf);
      add(kWebImageLines);
      add({"Reset", away, kAnswered, "--- END ---"});
    }
    QCOMPARE(LogOf(*w), expected);

    // Each target received whole, once; the login again after the restart.
    QVERIFY(device.tftp.Image() == image);
    QCOMPARE(device.tftp.Requests(), 1);
    QCOMPARE(http.Requests().size(), size_t(1));
    QVERIFY(http.LastUpload() && http.LastUpload()->content == web + "\r\n");
    const v5::Bytes memory = device.memory.Contents();
    QVERIFY(std::equal(memory.begin() + 390, memory.begin() + 4095, conf.begin() + 390));
    QCOMPARE(Count(device.commands, 'X', 'B'), expert ? 1 : 0);
    QCOMPARE(Count(device.commands, 'I', 'A'), expert ? 2 : 1);

    // The window painted in every wait, the clicks came during the sequence and started nothing.
    const Lines waits =
        expert ? Lines{"web image upload", "pause", "restart", "probe after restart", "device away"}
               : Lines{"web image upload"};
    QCOMPARE(watch.paintedIn, waits);
    QVERIFY(busyDuringClicks);
    CheckProgress(watch);
    CheckIdle();
  }
};

static v5::guitest::Register<SendButtonsTest> registerSendButtonsTest;

#include "send_buttons_test.moc"
