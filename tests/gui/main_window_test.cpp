// The Qt main window: look and start state, panel switches, the log, and error handling.
#include "gui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/gui_tests.h"
#include "support/temp_dir.h"

using v5::qt::MainWindow;

// Each test gets fresh folders with no settings, a new shown window, and an empty list of the
// messages the window would put in message boxes.
class MainWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<v5::guitest::ScopedFolders> folders;  // each window starts without settings
  // `w` is declared after `folders`, and cleanup resets it first, so the window always goes away
  // before its folders do.
  std::unique_ptr<MainWindow> w;
  // Every string passed to messageSink, in order; tests compare this list to see which errors
  // reached the operator.
  std::vector<std::string> messages;

  // Log height the window must have after a panel switch.
  int FittedLogHeight() const { return 653 - w->Pbot->y() - 118; }

 private slots:
  // The folders are created before the window so the window is built without settings. The sink is
  // installed before show, so no message is lost.
  void init() {
    folders = std::make_unique<v5::guitest::ScopedFolders>();
    w = std::make_unique<MainWindow>();
    messages.clear();
    w->services().messageSink = [this](const std::string& m) { messages.push_back(m); };
    w->show();
  }
  void cleanup() {
    w.reset();
    folders.reset();
  }

  // Checks the start state: title, size, colours, fonts, which panels are shown, control defaults,
  // captions, file filters and the log's pop-up menu.
  void startLook() {
    QCOMPARE(w->windowTitle(), QStringLiteral("Vandu5 - Firmware download (ver.2.0)"));
    QCOMPARE(w->frameGeometry().size(), QSize(399, 653));
    QCOMPARE(w->OuterHeight(), 653);
    QCOMPARE(w->palette().color(QPalette::Window), QColor(129, 254, 225));
    QCOMPARE(w->Padmin->palette().color(QPalette::Window), QColor(190, 250, 238));
    for (QWidget* p : {static_cast<QWidget*>(w->Phlav), static_cast<QWidget*>(w->Pmpfs),
                       static_cast<QWidget*>(w->Pconf), static_cast<QWidget*>(w->Pbot)})
      QCOMPARE(p->palette().color(QPalette::Window), QColor(129, 254, 225));
    QCOMPARE(w->font().pixelSize(), 11);
    QVERIFY(w->Label2->font().bold());
    QVERIFY(w->TargetSystemEdit->font().bold());
    QCOMPARE(w->TargetSystemEdit->font().pixelSize(), 13);

    // At start only Phlav and Pbot are shown. Pbot sits right under the 68 pixel Phlav and takes
    // the rest of the height.
    QVERIFY(w->Padmin->isHidden());
    QVERIFY(!w->Phlav->isHidden());
    QVERIFY(w->Pmpfs->isHidden());
    QVERIFY(w->Pconf->isHidden());
    QVERIFY(!w->Pbot->isHidden());
    QCOMPARE(w->Phlav->y(), 0);
    QCOMPARE(w->Pbot->y(), 68);
    QCOMPARE(w->Pbot->height(), w->height() - 68);

    QVERIFY(!w->Lres->isChecked());
    // The restart box starts disabled because the order switch starts at index 0.
    QVERIFY(!w->Lres->isEnabled());
    QCOMPARE(w->Rporadi->ItemIndex(), 0);
    QVERIFY(w->LMDButton5->isHidden());
    QVERIFY(!w->Charp->isHidden());
    for (QCheckBox* b : std::initializer_list<QCheckBox*>{w->chmpfs, w->chcf, w->Charp, w->chclog, w->uleth,
                                                          w->ulad, w->chds, w->chzal, w->Lres})
      QVERIFY2(!b->isChecked(), qPrintable(b->text()));
    QVERIFY(w->ProgressBar1->isHidden());
    QCOMPARE(w->ProgressBar1->minimum(), 0);
    QCOMPARE(w->ProgressBar1->maximum(), 100);
    QVERIFY(w->log->isReadOnly());
    QCOMPARE(w->log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(w->log->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(w->log->Lines().empty());
    QCOMPARE(w->TargetSystemEdit->text(), QStringLiteral("192.168.1.103"));
    QCOMPARE(w->lfv->text(), QStringLiteral("1.0.00"));
    QCOMPARE(w->Label4->text(), QStringLiteral("Soubor FW :"));
    QCOMPARE(w->Charp->toolTip(), QStringLiteral("Vymazat ARP záznam před  upgradem"));
    QCOMPARE(w->chcf->toolTip(), QStringLiteral("Zobraz panel kofigurace"));
    QCOMPARE(w->Lres->toolTip(), QStringLiteral("Restart po upgrade"));
    QCOMPARE(w->Fname->Filter(), std::string("BIN|*.bin"));
    QCOMPARE(w->cfname->Filter(), std::string("VANDU5|*.vnd|VANDU5 záloha|*.vnd$$$|MIRT8|*.mr8"));
    QCOMPARE(w->cfname->DefaultExt(), std::string("vnd"));
    // The pop-up menu holds exactly these two actions, in this order.
    QCOMPARE(w->log->popupMenu()->actions(), (QList<QAction*>{w->log->clearItem(), w->log->saveItem()}));
    QCOMPARE(w->log->clearItem()->text(), QStringLiteral("Clear"));
    QCOMPARE(w->log->saveItem()->text(), QStringLiteral("Uložit log..."));
    // The window is fitted once shown: the log fills Pbot down to the reference margin.
    QCOMPARE(w->log->height(), 653 - 68 - 118);
  }

  // Each row gives an object name, the place relative to the parent panel, and an optional
  // caption. The log row expects 653 - 68 - 118 = 467 pixels of height.
  void controlPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");
    auto row = [](const char* name, QRect r, QString text = {}) {
      QTest::newRow(name) << QString(name) << r << text;
    };
    // Labels size themselves, so only their corner is checked (zero size).
    row("Label5", {12, 12, 0, 0}, "Verze");
    row("lfv", {60, 8, 53, 21});
    row("LMDButton2", {120, 8, 41, 22}, "Crypt");
    row("Rporadi", {172, 8, 113, 69}, "Pořadí");
    row("Lres", {12, 40, 65, 17}, "Restart");
    row("Label2", {8, 12, 0, 0}, "IP adresa Vandu5");
    row("TargetSystemEdit", {124, 8, 133, 21});
    row("LMDButton5", {292, 8, 75, 21}, "Pošli vše");
    row("chmpfs", {8, 44, 61, 17}, "MPFS");
    row("chcf", {78, 44, 59, 17}, "Konfig.");
    row("Charp", {148, 44, 69, 17}, "ARP");
    row("chclog", {218, 44, 77, 17}, "Clear Log");
    row("Label1", {8, 4, 0, 0}, "Soubor MPFS :");
    row("LMDButton3", {320, 4, 54, 20}, "Pošli");
    row("mpfsname", {4, 28, 370, 21});
    row("Label3", {8, 4, 0, 0}, "Soubor konfigurace :");
    row("LMDButton4", {320, 4, 54, 20}, "Pošli");
    row("cfname", {4, 42, 370, 21});
    row("uleth", {8, 24, 65, 18}, "Ulož eth.");
    row("ulad", {78, 24, 62, 18}, "Ulož AD");
    row("chds", {148, 24, 69, 17}, "Ulož DS");
    row("chzal", {218, 24, 65, 17}, "Záloha");
    row("LMDButton1", {320, 4, 54, 20}, "Pošli");
    row("Fname", {4, 28, 370, 21});
    row("ProgressBar1", {5, 60, 368, 9});
    row("log", {4, 72, 370, 653 - 68 - 118});
  }
  // Controls are found by object name, so each row's name must match one. The caption is compared
  // as label text, button text or group box title, whichever cast succeeds.
  void controlPlaces() {
    QFETCH(QString, name);
    auto* control = w->findChild<QWidget*>(name);
    QVERIFY(control);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    QCOMPARE(control->pos(), place.topLeft());
    // A zero-sized rect counts as empty, so only the corner is checked for self-sizing labels.
    if (!place.size().isEmpty()) QCOMPARE(control->size(), place.size());
    // Rows without a caption end after the geometry check.
    if (text.isEmpty()) return;
    if (auto* l = qobject_cast<QLabel*>(control)) QCOMPARE(l->text(), text);
    if (auto* b = qobject_cast<QAbstractButton*>(control)) QCOMPARE(b->text(), text);
    if (auto* g = qobject_cast<QGroupBox*>(control)) QCOMPARE(g->title(), text);
  }

  // Each step is an operator click on one panel box; the expected state follows it.
  void panelSwitches_data() {
    // Worked example "cmm": conf on, then mpfs on and off. ARP stays, because conf was on when
    // mpfs went off, and Pbot ends at 68 + 70 = 138. ARP hides only when mpfs goes off with conf
    // off ("mm"), and turning conf on later does not bring it back ("mmc").
    QTest::addColumn<QString>("clicks");  // m = chmpfs, c = chcf
    QTest::addColumn<bool>("mpfs");
    QTest::addColumn<bool>("conf");
    QTest::addColumn<bool>("sendAll");
    QTest::addColumn<bool>("arp");
    QTest::addColumn<int>("pbotTop");
    QTest::newRow("start") << "" << false << false << false << true << 68;
    QTest::newRow("mpfs") << "m" << true << false << false << true << 68 + 56;
    QTest::newRow("mpfs+conf shows Send all") << "mc" << true << true << true << true << 68 + 56 + 70;
    QTest::newRow("conf alone") << "c" << false << true << false << true << 68 + 70;
    QTest::newRow("mpfs off while conf on keeps ARP") << "cmm" << false << true << false << true << 68 + 70;
    QTest::newRow("mpfs off alone hides ARP") << "mm" << false << false << false << false << 68;
    QTest::newRow("conf does not bring ARP back") << "mmc" << false << true << false << false << 68 + 70;
    QTest::newRow("conf off does not hide ARP") << "mcc" << true << false << false << true << 68 + 56;
    QTest::newRow("conf off hides Send all") << "cmc" << true << false << false << true << 68 + 56;
  }
  void panelSwitches() {
    QFETCH(QString, clicks);
    // Each character is one click; any character other than 'm' clicks chcf.
    for (QChar ch : clicks) QTest::mouseClick(ch == u'm' ? w->chmpfs : w->chcf, Qt::LeftButton);
    QFETCH(bool, mpfs);
    QFETCH(bool, conf);
    QFETCH(bool, sendAll);
    QFETCH(bool, arp);
    QFETCH(int, pbotTop);
    QCOMPARE(w->Pmpfs->Visible(), mpfs);
    QCOMPARE(w->Pconf->Visible(), conf);
    QCOMPARE(w->LMDButton5->Visible(), sendAll);
    QCOMPARE(w->Charp->Visible(), arp);
    QCOMPARE(w->Pbot->Top(), pbotTop);
    // Every switch refits the log to the new Pbot top.
    QCOMPARE(w->log->height(), FittedLogHeight());
    // Panels sit where the visible ones above leave room.
    if (conf) QCOMPARE(w->Pconf->y(), mpfs ? 68 + 56 : 68);
  }

  // The 89 pixel expert panel pushes Phlav to 89. With both panels shown, Pbot starts at 89 + 68 +
  // 56 + 70 = 283, which leaves 653 - 283 - 118 = 252 for the log.
  void expertPanelPushesEverythingDown() {
    w->Padmin->SetVisible(true);
    QCOMPARE(w->Phlav->y(), 89);
    QCOMPARE(w->Pbot->Top(), 89 + 68);
    w->chmpfs->SetChecked(true);
    w->chcf->SetChecked(true);
    QCOMPARE(w->Pmpfs->y(), 89 + 68);
    QCOMPARE(w->Pconf->y(), 89 + 68 + 56);
    QCOMPARE(w->Pbot->Top(), 89 + 68 + 56 + 70);
    QCOMPARE(w->log->height(), 653 - (89 + 68 + 56 + 70) - 118);
  }

  // Program calls and operator input must raise the same change events.
  void programChangesRaiseTheSameEvents() {
    // Changed by the program (as the settings restore will) the boxes switch panels like clicks.
    w->chcf->SetChecked(true);
    QVERIFY(w->Pconf->Visible());
    w->chmpfs->SetChecked(true);
    QVERIFY(w->LMDButton5->Visible());

    // OnChange fires once per real change and never for a value the control already has.
    int edits = 0, files = 0, boxes = 0, radios = 0;
    w->TargetSystemEdit->OnChange = [&] { ++edits; };
    w->Fname->OnChange = [&] { ++files; };
    w->chclog->OnChange = [&] { ++boxes; };
    w->Rporadi->OnChange = [&] { ++radios; };
    // SetText with the current value raises nothing; the new address and the typed key raise one
    // each, so 2 edits.
    w->TargetSystemEdit->SetText("192.168.1.103");
    w->TargetSystemEdit->SetText("127.0.0.1");
    QTest::keyClick(w->TargetSystemEdit, Qt::Key_5);
    // Setting the file edit to empty raises nothing here, while the path and the key raise one
    // each, so 2 files.
    w->Fname->SetText("");
    w->Fname->SetText("/tmp/x.bin");
    QTest::keyClick(w->Fname->edit(), Qt::Key_A);
    // false is the box's current value; true and the click count, so 2 boxes.
    w->chclog->SetChecked(false);
    w->chclog->SetChecked(true);
    QTest::mouseClick(w->chclog, Qt::LeftButton);
    // 0 is already selected; 1, the click on item 0 and -1 each count, so 3 radios.
    w->Rporadi->SetItemIndex(0);
    w->Rporadi->SetItemIndex(1);
    QTest::mouseClick(w->Rporadi->item(0), Qt::LeftButton);
    // -1 is accepted and leaves no item selected.
    w->Rporadi->SetItemIndex(-1);
    QCOMPARE(w->Rporadi->ItemIndex(), -1);
    QCOMPARE(edits, 2);
    QCOMPARE(files, 2);
    QCOMPARE(boxes, 2);
    QCOMPARE(radios, 3);
  }

  // The expert panel is shown so the order switch and the restart box can be clicked. Restart is
  // enabled only for order 1, and switching back disables it without unchecking it.
  void orderSwitchEnablesRestartOnlyForOrderOne() {
    w->Padmin->SetVisible(true);
    QTest::mouseClick(w->Rporadi->item(1), Qt::LeftButton);
    QVERIFY(w->Lres->isEnabled());
    QTest::mouseClick(w->Lres, Qt::LeftButton);
    QVERIFY(w->Lres->isChecked());
    QTest::mouseClick(w->Rporadi->item(0), Qt::LeftButton);
    QVERIFY(!w->Lres->isEnabled());
    QVERIFY(w->Lres->isChecked());  // disabled, but still checked
  }

  // Growing the window by 40 by 30 widens the edits, the bar and the log by 40 and makes the log
  // 30 taller. The buttons keep their place measured from the left.
  void resizingStretchesEditsAndLogButKeepsButtons() {
    const int logHeight = w->log->height();
    w->resize(w->width() + 40, w->height() + 30);
    QCOMPARE(w->Fname->width(), 370 + 40);
    QCOMPARE(w->ProgressBar1->width(), 368 + 40);
    QCOMPARE(w->log->size(), QSize(370 + 40, logHeight + 30));
    QCOMPARE(w->LMDButton1->geometry(), QRect(320, 4, 54, 20));
    QCOMPARE(w->Pbot->width(), w->width());
    // Hidden panels stretch too, ready for when they are shown.
    w->chcf->SetChecked(true);
    QCOMPARE(w->cfname->width(), 370 + 40);
  }

  // The normal colour is read first so the test can check that WindowText restores it exactly
  // after red.
  void labelColours() {
    const QColor normal = w->Label4->palette().color(QPalette::WindowText);
    QVERIFY(normal != QColor(Qt::red));
    w->Label4->SetColour(v5::TextColour::Red);
    QCOMPARE(w->Label4->palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(w->Label4->Colour(), v5::TextColour::Red);
    w->Label4->SetColour(v5::TextColour::WindowText);
    QCOMPARE(w->Label4->palette().color(QPalette::WindowText), normal);
  }

  void logAppendsLinesKeepsTheLastInViewAndClears() {
    // Empty entries count as lines in Lines(), whether they come first or in between.
    w->log->AppendLine("");  // an empty first line is a line too
    w->log->AppendLine("Posílám data");
    w->log->AppendLine("");
    QCOMPARE(w->log->Lines(), (std::vector<std::string>{"", "Posílám data", ""}));
    for (int i = 0; i < 200; ++i) w->log->AppendLine("line " + std::to_string(i));
    // 200 more lines overflow the view. Processing events lets the scroll bar settle before it is
    // checked to be at its end, with the last line in view.
    QApplication::processEvents();
    QScrollBar* bar = w->log->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());

    // The pop-up menu's "Clear" empties the log; emptying an empty log is harmless.
    w->log->clearItem()->trigger();
    QVERIFY(w->log->Lines().empty());
    QCOMPARE(w->log->toPlainText(), QString());
    w->log->clearItem()->trigger();
    QVERIFY(w->log->Lines().empty());
    w->log->AppendLine("after");
    QCOMPARE(w->log->Lines(), std::vector<std::string>{"after"});
    // Neither clearing nor appending sends a message.
    QVERIFY(messages.empty());
  }

  // The text widget starts a new block at CR, LF, U+2029 and the frame marks U+FDD0 and U+FDD1, and
  // breaks the line at U+2028: none of them may make one entry look like two.
  void logEntryIsOneLineWhateverItHolds() {
    // Each separator becomes " / ", and CR LF counts as one separator, so "a\r\nb" gives "a / b".
    w->form().session().Log("a\r\nb\rc\u2028d\u2029e\uFDD0f\uFDD1g");
    QCOMPARE(w->log->Lines(), std::vector<std::string>{"a / b / c / d / e / f / g"});
  }

  // "Uložit log..." writes what the log shows, under the name the save dialog gives; the dialog
  // proposes a name made of the address and the time.
  void logSavedFromItsPopupMenu() {
    v5::test::TempDir dir;
    // The slash in the address turns into an underscore in the proposed name, while the file's
    // header keeps the address as typed.
    w->TargetSystemEdit->SetText("192.0.2.7/x");
    w->log->AppendLine("Vandu5.1 na 192.0.2.7 : OK");
    w->log->AppendLine("");
    w->log->AppendLine("Posílám data");
    std::vector<std::string> proposed;
    std::optional<std::string> answer = dir / "saved.txt";
    // saveSink answers in place of the save dialog: a returned path is where the log is written,
    // and nullopt means the operator cancelled.
    w->services().saveSink = [&](const std::string&, const std::string&, const std::string& ext,
                                 const std::string& name) {
      proposed.push_back(name + " " + ext);
      return answer;
    };
    w->log->saveItem()->trigger();
    QCOMPARE(proposed.size(), std::size_t(1));
    const QRegularExpression name(QStringLiteral("^vandu5-log-192\\.0\\.2\\.7_x-\\d{8}-\\d{4}\\.txt txt$"));
    QVERIFY2(name.match(QString::fromStdString(proposed[0])).hasMatch(), proposed[0].c_str());
    const std::vector<std::uint8_t> bytes = v5::test::ReadFile(*answer);
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), bytes.size()).split(u'\n');
    // A header, three entries and a trailing newline split into five pieces, the last of them
    // empty.
    QCOMPARE(lines.size(), 5);
    const QRegularExpression header(QStringLiteral(
        "^vandu5 [0-9.]+, \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d, device 192\\.0\\.2\\.7/x$"));
    QVERIFY2(header.match(lines[0]).hasMatch(), qPrintable(lines[0]));
    // Each line with the local moment it was logged, which the log itself does not show.
    const QStringList shown{"Vandu5.1 na 192.0.2.7 : OK", "", "Posílám data"};
    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "));
    for (int i = 0; i < shown.size(); ++i) {
      QVERIFY2(stamp.match(lines[i + 1]).hasMatch(), qPrintable(lines[i + 1]));
      // The stamp "YYYY-MM-DD HH:MM:SS " is 20 characters long, so what follows it must be exactly
      // the shown text.
      QCOMPARE(lines[i + 1].mid(20), shown[i]);
    }
    QCOMPARE(lines.last(), QString());
    QCOMPARE(w->log->toPlainText(), shown.join(u'\n'));
    QVERIFY(messages.empty());

    // Cancelled: nothing written. Refused: the reason in a message box, the window goes on.
    answer.reset();
    w->log->saveItem()->trigger();
    answer = dir / "missing/saved.txt";
    w->log->saveItem()->trigger();
    // The cancelled save wrote nothing, and the save into a missing folder failed, so only the
    // first file exists. The one message names the refused path.
    QCOMPARE(dir.Names(), std::vector<std::string>{"saved.txt"});
    QCOMPARE(messages.size(), std::size_t(1));
    QVERIFY2(messages[0].find(*answer) != std::string::npos, messages[0].c_str());
  }

  void logPopupOffersClear() {
    // Emits the signal the log raises on a right-click; the menu is hidden afterwards so it does
    // not stay open into later tests.
    emit w->log->customContextMenuRequested(QPoint(10, 10));
    QVERIFY(w->log->popupMenu()->isVisible());
    w->log->popupMenu()->hide();
  }

  // Typed keys and a double click change no text and select nothing.
  void logIgnoresTypingAndDoubleClicks() {
    w->log->AppendLine("jedna dva tri");
    QTest::keyClicks(w->log, "xyz");
    QTest::mouseDClick(w->log->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
    QVERIFY(!w->log->textCursor().hasSelection());
    QCOMPARE(w->log->Lines(), std::vector<std::string>{"jedna dva tri"});
  }

  // openSink answers in place of the open dialog and records the filter and extension it was asked
  // with.
  void browseButtonPutsTheChosenPathIntoTheEdit() {
    std::vector<std::string> asked;
    std::optional<std::string> answer = "/nonexistent/fw.bin";
    w->services().openSink = [&](const std::string&, const std::string& filter, const std::string& ext) {
      asked.push_back(filter + " " + ext);
      return answer;
    };
    QTest::mouseClick(w->Fname->browseButton(), Qt::LeftButton);
    QCOMPARE(w->Fname->edit()->text(), QStringLiteral("/nonexistent/fw.bin"));
    // The change event ran the firmware file check.
    QCOMPARE(w->Label4->text(), QStringLiteral("Soubor FW : soubor nenalezen"));
    QCOMPARE(w->Label4->Colour(), v5::TextColour::Red);

    // Even a cancelled browse asks the sink, which is why the firmware filter is recorded twice.
    answer.reset();  // cancelled: the edit keeps its text
    QTest::mouseClick(w->Fname->browseButton(), Qt::LeftButton);
    QCOMPARE(w->Fname->edit()->text(), QStringLiteral("/nonexistent/fw.bin"));

    // The configuration panel is shown first so its browse button can be clicked.
    w->chcf->SetChecked(true);
    QTest::mouseClick(w->cfname->browseButton(), Qt::LeftButton);
    QCOMPARE(asked, (std::vector<std::string>{"BIN|*.bin bin", "BIN|*.bin bin",
                                              "VANDU5|*.vnd|VANDU5 záloha|*.vnd$$$|MIRT8|*.mr8 vnd"}));
  }

  // Setting the web image path runs the file check, which marks the label red.
  void webImagePanelChecksTheFileAndItsButtonSends() {
    QTest::mouseClick(w->chmpfs, Qt::LeftButton);
    w->mpfsname->SetText("/nonexistent/web.bin");
    QCOMPARE(w->Label1->text(), QStringLiteral("Soubor MPFS : soubor nenalezen"));
    QCOMPARE(w->Label1->Colour(), v5::TextColour::Red);
    // The file check comes first: a missing file is named and nothing is sent.
    QTest::mouseClick(w->LMDButton3, Qt::LeftButton);
    QCOMPARE(messages, std::vector<std::string>{"Soubor neexistuje: /nonexistent/web.bin"});
    QVERIFY(w->log->Lines().empty());
  }

  // With no file chosen, "Send all" gives one message and leaves the window idle.
  void sendAllButtonRunsTheSequence() {
    QTest::mouseClick(w->chmpfs, Qt::LeftButton);
    QTest::mouseClick(w->chcf, Qt::LeftButton);
    QVERIFY(w->LMDButton5->Visible());
    // No file chosen: the check refuses the whole sequence.
    QTest::mouseClick(w->LMDButton5, Qt::LeftButton);
    QCOMPARE(messages, std::vector<std::string>{"Nelze poslat vše"});
    QVERIFY(!w->form().Busy());
  }

  // The expert panel makes LMDButton2 clickable. Its command asks for a file through openSink, and
  // the sink runs while that command is busy.
  void failingCommandShowsItsErrorAndTheWindowGoesOn() {
    w->Padmin->SetVisible(true);
    bool busyInside = false;
    size_t messagesInside = 99;
    w->services().openSink = [&](const std::string&, const std::string&, const std::string&) {
      // The other command buttons are ignored while this command runs.
      busyInside = w->form().Busy();
      // These clicks, the running button included, must be ignored: no message appears while the
      // command runs.
      QTest::mouseClick(w->LMDButton1, Qt::LeftButton);
      QTest::mouseClick(w->LMDButton4, Qt::LeftButton);
      QTest::mouseClick(w->LMDButton2, Qt::LeftButton);
      messagesInside = messages.size();
      return std::optional<std::string>("/nonexistent/source.hex");
    };
    QTest::mouseClick(w->LMDButton2, Qt::LeftButton);
    QVERIFY(busyInside);
    QCOMPARE(messagesInside, size_t(0));
    QCOMPARE(messages.size(), size_t(1));
    // The missing source file gives exactly one message, which names its path.
    QVERIFY(QString::fromStdString(messages[0]).contains("/nonexistent/"));
    // The busy cursor is cleared both in the services and as the application override.
    QVERIFY(!w->services().BusyCursor());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(!w->form().Busy());

    // The window keeps working: switches respond and the command can run again.
    QTest::mouseClick(w->chmpfs, Qt::LeftButton);
    QVERIFY(w->Pmpfs->Visible());
    // A second run gives a second message, which shows the window was not left busy.
    QTest::mouseClick(w->LMDButton2, Qt::LeftButton);
    QCOMPARE(messages.size(), size_t(2));
  }

  // For the developer's eyes: V5_GUI_SHOTS=<folder> saves the window in its main states as PNGs.
  void screenshots() {
    const QString folder = qEnvironmentVariable("V5_GUI_SHOTS");
    if (folder.isEmpty()) QSKIP("V5_GUI_SHOTS not set");
    w->log->AppendLine("Požadavek na zápis");
    w->log->AppendLine("Posílám data");
    QVERIFY(w->grab().save(folder + "/main_start.png"));
    w->chmpfs->SetChecked(true);
    QVERIFY(w->grab().save(folder + "/main_mpfs.png"));
    w->chcf->SetChecked(true);
    w->Label3->SetColour(v5::TextColour::Red);
    w->ProgressBar1->SetVisible(true);
    w->ProgressBar1->SetPosition(40);
    QVERIFY(w->grab().save(folder + "/main_both.png"));
    w->Padmin->SetVisible(true);
    // Refits the log after the expert panel appears, before the last picture.
    w->form().FitLogHeight();
    QVERIFY(w->grab().save(folder + "/main_expert.png"));
  }
};

static v5::guitest::Register<MainWindowTest> registerMainWindowTest;

#include "main_window_test.moc"
