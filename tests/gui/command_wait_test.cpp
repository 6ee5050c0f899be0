// The window while a command waits: it paints and answers the desktop, discards the operator's
// input (a dialog the command opens excepted), and holds a close request until the command ends.
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/gui_tests.h"
#include "gui/main_window.h"
#include "sim/tftp_server.h"
#include "support/temp_dir.h"

using v5::qt::MainWindow;

namespace {

// What a part of the window shows on the screen (the platform's copy of what was painted).
QImage OnScreen(QWidget* window, QWidget* part) {
  const QRect r(part->mapTo(window, QPoint(0, 0)), part->size());
  return window->screen()->grabWindow(window->winId(), r.x(), r.y(), r.width(), r.height()).toImage();
}

}  // namespace

class CommandWaitTest : public QObject {
  Q_OBJECT

  std::unique_ptr<v5::guitest::ScopedFolders> folders;  // each window starts without settings
  std::unique_ptr<MainWindow> w;
  std::vector<std::string> messages;

  // Runs `during` once, `afterMs` into the command that `start` starts.
  void During(int afterMs, const std::function<void()>& start, const std::function<void()>& during) {
    bool ran = false;
    QTimer::singleShot(afterMs, w.get(), [&] {
      ran = true;
      during();
    });
    start();
    QVERIFY2(ran, "no event was processed while the command ran");
  }

 private slots:
  void init() {
    folders = std::make_unique<v5::guitest::ScopedFolders>();
    w = std::make_unique<MainWindow>();
    // Whatever a test presses, the window's only destination is this machine.
    w->TargetSystemEdit->SetText("127.0.0.1");
    messages.clear();
    w->services().messageSink = [this](const std::string& m) { messages.push_back(m); };
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  }
  void cleanup() {
    w.reset();
    folders.reset();
  }

  void firmwareUploadToASilentDevice() {
    v5::sim::TftpServerOptions o;
    o.silentRequests = 1000;
    v5::sim::TftpServer device(o);
    v5::test::TempDir dir;
    w->Padmin->SetVisible(true);  // expert mode: the service credential, no login dialog
    w->form().session().op.ServiceCredential = "s";
    w->form().session().endpoints.tftp = device.Port();
    w->Fname->SetText(dir.Write("fw.hex", std::string(600, 'x')));
    w->chmpfs->SetChecked(true);
    w->chcf->SetChecked(true);
    QApplication::processEvents();
    const QImage emptyLog = OnScreen(w.get(), w->log);
    QSignalSpy sendFw(w->LMDButton1, &QPushButton::clicked);
    std::vector<std::unique_ptr<QSignalSpy>> others;
    for (QPushButton* b : {w->LMDButton2, w->LMDButton3, w->LMDButton4, w->LMDButton5})
      others.push_back(std::make_unique<QSignalSpy>(b, &QPushButton::clicked));

    bool busy = false, closeAccepted = true, held = false, visible = false;
    std::vector<std::string> lines;
    QImage painted, repainted;
    During(
        2500, [&] { QTest::mouseClick(w->LMDButton1, Qt::LeftButton); },
        [&] {
          busy = w->form().Busy();
          lines = w->log->Lines();
          // What the screen shows now, against a paint made right here.
          painted = OnScreen(w.get(), w->log);
          w->log->viewport()->repaint();
          repainted = OnScreen(w.get(), w->log);
          // The desktop asks the window to close (close box, Alt+F4).
          QCloseEvent close;
          QCoreApplication::sendEvent(w->windowHandle(), &close);
          closeAccepted = close.isAccepted();
          held = w->CloseHeld();
          visible = w->isVisible();
          // The operator clicks the other Send buttons and presses Space on the firmware one.
          for (QPushButton* b : {w->LMDButton4, w->LMDButton5, w->LMDButton3})
            QTest::mouseClick(b, Qt::LeftButton);
          QTest::keyClick(w->LMDButton1, Qt::Key_Space);
        });

    QVERIFY(busy);
    const std::string attempt = w->form().session().LangText("hlwrite") + " - 1";
    QVERIFY2(std::find(lines.begin(), lines.end(), attempt) != lines.end(), attempt.c_str());
    QVERIFY(painted != emptyLog);
    QVERIFY(painted == repainted);
    QVERIFY(!closeAccepted);
    QVERIFY(held);
    QVERIFY(visible);

    // The command ended as it always does, then the window closed.
    const std::vector<std::string> all = w->log->Lines();
    QVERIFY(all.size() >= 3);
    QCOMPARE(std::vector<std::string>(all.end() - 3, all.end()),
             (std::vector<std::string>{"Chyba při odesílání souboru", "Error #0 - ", "Spojení zrušeno"}));
    QCOMPARE(device.Requests(), 21);
    QTRY_VERIFY(!w->isVisible());
    QVERIFY(!w->CloseHeld());
    // Nothing else started, during the command or after it.
    QCOMPARE(std::count(all.begin(), all.end(), std::string("Update FW ->")), 1);
    QCOMPARE(sendFw.count(), 1);
    for (auto& spy : others) QCOMPARE(spy->count(), 0);
    QVERIFY(messages.empty());
  }

  // Each kind of input, given while a command pauses, does nothing; given afterwards, it acts.
  void inputDuringACommandIsDiscarded() {
    w->chcf->SetChecked(true);  // shows the configuration Send button
    for (int i = 0; i < 200; ++i) w->log->AppendLine("line " + std::to_string(i));
    QApplication::processEvents();
    QScrollBar* scroll = w->log->verticalScrollBar();
    const int bottom = scroll->value();
    QSignalSpy sendConf(w->LMDButton4, &QPushButton::clicked);
    QSignalSpy sendFw(w->LMDButton1, &QPushButton::clicked);
    // Deleting the device takes it off the list of input devices again.
    const std::unique_ptr<QPointingDevice> touch(QTest::createTouchDevice());
    QPointingDevice* touchScreen = touch.get();
    auto centre = [this](QWidget* c) { return c->mapTo(w.get(), c->rect().center()); };

    struct Case {
      const char* name;
      std::function<void()> give;
      std::function<bool()> acted;
    };
    const Case cases[] = {
        {"click on a Send button", [&] { QTest::mouseClick(w->LMDButton4, Qt::LeftButton); },
         [&] { return sendConf.count() > 0; }},
        {"click through the window system",
         [&] { QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, centre(w->LMDButton4)); },
         [&] { return sendConf.count() > 0; }},
        {"Space on a Send button", [&] { QTest::keyClick(w->LMDButton1, Qt::Key_Space); },
         [&] { return sendFw.count() > 0; }},
        {"touch on a Send button",
         [&] {
           QTest::touchEvent(w->windowHandle(), touchScreen).press(0, centre(w->LMDButton4));
           QTest::touchEvent(w->windowHandle(), touchScreen).release(0, centre(w->LMDButton4));
         },
         [&] { return sendConf.count() > 0; }},
        {"typing into the address", [&] { QTest::keyClicks(w->TargetSystemEdit, "9"); },
         [&] { return w->TargetSystemEdit->text() != QStringLiteral("127.0.0.1"); }},
        {"wheel over the log",
         [&] {
           const QPoint at = w->log->viewport()->rect().center();
           QWheelEvent e(at, w->log->viewport()->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
           QApplication::sendEvent(w->log->viewport(), &e);
         },
         [&] { return scroll->value() != bottom; }},
        {"pop-up menu of the log",
         [&] {
           const QPoint at(10, 10);
           QContextMenuEvent e(QContextMenuEvent::Mouse, at, w->log->viewport()->mapToGlobal(at));
           QApplication::sendEvent(w->log->viewport(), &e);
         },
         [&] {
           const bool shown = w->log->popupMenu()->isVisible();
           w->log->popupMenu()->hide();
           return shown;
         }},
        {"click on a panel switch", [&] { QTest::mouseClick(w->chmpfs, Qt::LeftButton); },
         [&] { return w->chmpfs->isChecked(); }},
    };
    for (const Case& c : cases) {
      sendConf.clear();
      sendFw.clear();
      bool acted = true;
      QVERIFY(w->form().RunCommand([&] {
        During(
            50, [&] { w->services().Pause(400); },
            [&] {
              c.give();
              acted = c.acted();
            });
      }));
      QApplication::processEvents();
      QVERIFY2(!acted && !c.acted(), c.name);
      c.give();
      QVERIFY2(c.acted(), c.name);
    }
  }

  // While a command runs every input shows disabled; afterwards each is as it was: one disabled
  // before stays disabled, a hidden one stays hidden, and one that the program enabled meanwhile
  // (Lres, by the order "FW - CF - MPFS") comes back enabled. The keyboard focus comes back too.
  void inputsShowDisabledWhileACommandRuns() {
    w->Padmin->SetVisible(true);
    w->chmpfs->SetChecked(true);  // the web image panel; "Pošli vše" stays hidden
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    const std::vector<QWidget*> inputs{
        w->lfv,   w->LMDButton2, w->Rporadi, w->Lres,       w->TargetSystemEdit, w->LMDButton5, w->chmpfs,
        w->chcf,  w->Charp,      w->chclog,  w->LMDButton3, w->mpfsname,         w->LMDButton4, w->cfname,
        w->uleth, w->ulad,       w->chds,    w->chzal,      w->LMDButton1,       w->Fname};
    for (const bool orderChanged : {false, true}) {
      const char* round = orderChanged ? "order changed during the command" : "nothing changed";
      w->TargetSystemEdit->setFocus();
      QVERIFY(w->TargetSystemEdit->hasFocus());
      std::vector<bool> enabled, hidden;
      for (QWidget* i : inputs) {
        enabled.push_back(i->isEnabled());
        hidden.push_back(i->isHidden());
      }
      QVERIFY(!w->Lres->isEnabled());  // order "MPFS - CF - FW"
      QVERIFY(w->LMDButton5->isHidden());
      std::vector<bool> enabledDuring, hiddenDuring;
      bool restartShown = true, restartOwn = false;
      QVERIFY(w->form().RunCommand([&] {
        During(
            50, [&] { w->services().Pause(300); },
            [&] {
              for (QWidget* i : inputs) {
                enabledDuring.push_back(i->isEnabled());
                hiddenDuring.push_back(i->isHidden());
              }
              if (!orderChanged) return;
              w->Rporadi->SetItemIndex(1);
              restartShown = w->Lres->isEnabled();
              restartOwn = w->controls().Lres->Enabled();
            });
      }));
      QCOMPARE(enabledDuring, std::vector<bool>(inputs.size(), false));
      QCOMPARE(hiddenDuring, hidden);
      if (orderChanged) {
        QVERIFY2(!restartShown && restartOwn, round);
        enabled[std::find(inputs.begin(), inputs.end(), w->Lres) - inputs.begin()] = true;
      }
      std::vector<bool> enabledAfter, hiddenAfter;
      for (QWidget* i : inputs) {
        enabledAfter.push_back(i->isEnabled());
        hiddenAfter.push_back(i->isHidden());
      }
      QCOMPARE(enabledAfter, enabled);
      QCOMPARE(hiddenAfter, hidden);
      QVERIFY2(w->TargetSystemEdit->hasFocus(), round);
    }
    QVERIFY(w->Lres->isEnabled());
    QVERIFY(messages.empty());
  }

  // A message box that the command itself opens takes the operator's click.
  void aDialogTheCommandOpensTakesInput() {
    w->services().messageSink = nullptr;
    bool clicked = false;
    QPointer<QMessageBox> leftOpen;
    QTimer::singleShot(100, w.get(), [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
      clicked = true;
    });
    QTimer::singleShot(3000, w.get(), [&] {
      // Not closed by the click: close it so that the test ends.
      leftOpen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (leftOpen) leftOpen->done(0);
    });
    QVERIFY(w->form().RunCommand([&] { w->services().ShowMessage("Soubor neexistuje"); }));
    QVERIFY(clicked);
    QVERIFY(!leftOpen);
  }

  void closeOutsideACommandClosesAtOnce() {
    QVERIFY(w->close());
    QVERIFY(!w->isVisible());
    QVERIFY(!w->CloseHeld());
  }
};

static v5::guitest::Register<CommandWaitTest> registerCommandWaitTest;

#include "command_wait_test.moc"
