// The settings file "Vandu5_FW.ini" with the Qt window: a real file in a temporary executable folder,
// restored at the first show and saved at the close.
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/gui_tests.h"
#include "gui/login_dialog.h"
#include "gui/main_window.h"
#include "platform/secrets.h"
#include "support/file_faults.h"
#include "support/file_owner.h"
#include "support/scoped_env.h"

using v5::qt::LoginDialog;
using v5::qt::MainWindow;

namespace {

// Checks that the main window restores its settings from Vandu5_FW.ini when first shown and writes
// them back when it is closed or destroyed. The settings cover window geometry kept on the screen,
// control states, expert mode, operator credentials with protected passwords, file modes and
// links, and the login dialog's own [TFlogin] section. init gives each slot fresh temporary
// folders, and cleanup destroys the window before those folders so that a save made at destruction
// still has somewhere to go. Start installs a sink that collects user messages, so each slot can
// assert which warnings appeared. Text returns a file's whole byte content as a string.
std::string Text(const std::string& path) {
  const auto b = v5::test::ReadFile(path);
  return std::string(b.begin(), b.end());
}

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// The value of a key in the file as it stands (first occurrence), or "(none)".
std::string Value(const std::string& file, const std::string& key) {
  // A "\n" is put in front of both the key and the file, so a key on the very first line still
  // matches and a longer key ending in the same letters, such as "Xkey=", does not.
  const std::string at = "\n" + key + "=";
  const std::size_t p = ("\n" + file).find(at);
  if (p == std::string::npos) return "(none)";
  // p indexes the prefixed file, so the value in the unprefixed file starts at p + at.size() - 1.
  // For the file "A=1\r\nB=2" and key B: at = "\nB=", found at 5, b = 7, which is where '2' sits.
  const std::size_t b = p + at.size() - 1;
  // On the last line find_first_of returns npos, and substr clips the oversized count, so the
  // value runs to the end of the file.
  return file.substr(b, file.find_first_of("\r\n", b) - b);
}

}  // namespace

class SettingsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<v5::guitest::ScopedFolders> folders;
  // Held by pointer so that reset() destroys the window; the destroyed-without-close test relies
  // on that destruction doing a save.
  std::unique_ptr<MainWindow> w;
  // Filled by the sink that Start installs, and emptied at each Start.
  std::vector<std::string> messages;

  std::string IniPath() const { return folders->exe / "Vandu5_FW.ini"; }
  std::string Ini() const { return Text(IniPath()); }
  void WriteIni(const std::string& text) { folders->exe.Write("Vandu5_FW.ini", text); }
  // The operator's name, password and save flag live in the form's session; the tests set them
  // here directly instead of going through the login dialog.
  v5::OperatorState& Op() { return w->form().session().op; }

  // The program starts and its window is shown: the settings are restored.
  void Start() {
    w = std::make_unique<MainWindow>();
    messages.clear();
    // The sink must be in place before show(), because restoring happens at the first show and can
    // already report a message, such as the key-file notice.
    w->services().messageSink = [this](const std::string& m) { messages.push_back(m); };
    w->show();
    // Lets the show and the restore it triggers finish before the slot inspects the window.
    QApplication::processEvents();
  }
  // The operator closes the window: the settings are saved and the program ends.
  void Close() {
    // The close must be accepted, because this is where the settings are saved. The window is
    // destroyed afterwards, and that destruction must not save a second time.
    QVERIFY(w->close());
    w.reset();
  }
  void Restart() {
    Close();
    Start();
  }

  static QScreen* Screen() { return QGuiApplication::primaryScreen(); }
  // The screen size in the form "(WxH)", appended to keys such as NormPos so that each screen
  // resolution gets its own entry.
  static std::string Suffix() {
    return "(" + std::to_string(Screen()->size().width()) + "x" + std::to_string(Screen()->size().height()) +
           ")";
  }
  // The primary screen's logical DPI rounded to an integer, as the window stores it in
  // PixelsPerInch.
  static std::string Ppi() { return std::to_string(qRound(Screen()->logicalDotsPerInch())); }
  static QRect CentredAt(QSize size) {
    QRect r(QPoint(0, 0), size);
    r.moveCenter(Screen()->availableGeometry().center());
    return r;
  }
  // 399x653 is the frame size the window uses when no stored rectangle applies.
  static QRect Centred() { return CentredAt(QSize(399, 653)); }
  // Writes left,top,right,bottom with right = left + width, one past QRect::right(). For example,
  // QRect(10,20,450,600) becomes "10,20,460,620".
  static std::string NormPos(QRect r) {
    return std::to_string(r.left()) + "," + std::to_string(r.top()) + "," +
           std::to_string(r.left() + r.width()) + "," + std::to_string(r.top() + r.height());
  }

 private slots:
  void init() { folders = std::make_unique<v5::guitest::ScopedFolders>(); }
  void cleanup() {
    w.reset();
    folders.reset();
  }

  void firstStartWithoutAFile() {
    Start();
    QCOMPARE(w->frameGeometry(), Centred());
    QVERIFY(w->Padmin->isHidden());
    QCOMPARE(w->Fname->Filter(), std::string("BIN|*.bin"));
    QCOMPARE(Op().UserName, std::string());
    QCOMPARE(Op().Password, std::string());
    QVERIFY(!Op().SavePassword);
    // The file is written only at the close, so none exists yet after the show.
    QVERIFY(!std::filesystem::exists(IniPath()));  // nothing is written before the close
    Close();
    const std::string pos = NormPos(Centred());
    // The whole section in a fixed key order with CRLF line ends. Position keys appear twice, once
    // with the screen suffix and once plain, and -1,-1,-1,-1 stands for no min/max position.
    // Booleans are written as True/False, and Expert is absent because it is only read.
    const std::string expected =
        "[TForm1]\r\n"
        "FormVersion=0\r\n"
        "Flags=0\r\n"
        "ShowCmd=1\r\n"
        "PixelsPerInch=" +
        Ppi() +
        "\r\n"
        "MinMaxPos" +
        Suffix() +
        "=-1,-1,-1,-1\r\n"
        "MinMaxPos=-1,-1,-1,-1\r\n"
        "NormPos" +
        Suffix() + "=" + pos +
        "\r\n"
        "NormPos=" +
        pos +
        "\r\n"
        "Visible=0\r\n"
        "Fname_Filename=\r\n"
        "Rporadi_ItemIndex=0\r\n"
        "Lres_Checked=False\r\n"
        "ulad_Checked=False\r\n"
        "uleth_Checked=False\r\n"
        "mpfsname_Filename=\r\n"
        "chzal_Checked=False\r\n"
        "cfname_Filename=\r\n"
        "Pmpfs_Visible=False\r\n"
        "Pconf_Visible=False\r\n"
        "Charp_Checked=False\r\n"
        "chcf_Checked=False\r\n"
        "chmpfs_Checked=False\r\n"
        "chds_Checked=False\r\n"
        "chclog_Checked=False\r\n"
        "ULpass=0\r\n"
        "Jmeno=\r\n"
        "Heslo=\r\n";
    QCOMPARE(Ini(), expected);
    QVERIFY(messages.empty());
  }

  void everythingComesBackAfterARestart() {
    // A comment, a foreign section and the Expert key are planted first, to prove the save keeps
    // them.
    WriteIni("; kept by hand\r\n[Other]\r\nx=1\r\n[TForm1]\r\nExpert=1\r\n");
    Start();
    QVERIFY(!w->Padmin->isHidden());
    const std::string fw = folders->exe / "fw.bin", conf = folders->exe / "konfig.vnd";
    // The spaces around the path are here so the restart can show they were trimmed.
    w->Fname->SetText("  " + fw + " ");
    w->cfname->SetText(conf);
    w->mpfsname->SetText("/nonexistent/web.bin");
    QTest::mouseClick(w->chmpfs, Qt::LeftButton);
    QTest::mouseClick(w->chcf, Qt::LeftButton);
    for (QCheckBox* b : {static_cast<QCheckBox*>(w->uleth), static_cast<QCheckBox*>(w->chds),
                         static_cast<QCheckBox*>(w->Charp), static_cast<QCheckBox*>(w->chclog)})
      QTest::mouseClick(b, Qt::LeftButton);
    // Selecting order item 1 is what enables Lres, so the click on Lres that follows takes effect.
    QTest::mouseClick(w->Rporadi->item(1), Qt::LeftButton);
    QTest::mouseClick(w->Lres, Qt::LeftButton);
    w->move(30, 40);
    w->resize(420, 600);
    const QRect placed = w->frameGeometry();
    Op().UserName = "jan";
    Op().Password = "tajne";
    Op().SavePassword = true;
    // Restart saves everything above at the close and restores it at the next show.
    Restart();

    QCOMPARE(w->frameGeometry(), placed);
    QVERIFY(!w->Padmin->isHidden());
    QCOMPARE(w->Fname->Text(), fw);  // trimmed when saved
    QCOMPARE(w->cfname->Text(), conf);
    QCOMPARE(w->mpfsname->Text(), std::string("/nonexistent/web.bin"));
    QVERIFY(w->chmpfs->isChecked() && w->chcf->isChecked());
    QVERIFY(w->Pmpfs->Visible() && w->Pconf->Visible() && w->LMDButton5->Visible());
    QVERIFY(w->uleth->isChecked() && w->chds->isChecked() && w->Charp->isChecked() && w->chclog->isChecked());
    QVERIFY(!w->ulad->isChecked() && !w->chzal->isChecked());
    QCOMPARE(w->Rporadi->ItemIndex(), 1);
    QVERIFY(w->Lres->isChecked() && w->Lres->isEnabled());
    QCOMPARE(Op().UserName, std::string("jan"));
    QCOMPARE(Op().Password, std::string("tajne"));
    QVERIFY(Op().SavePassword);
    // The restored file names ran their checks, and the log was fitted under the shown panels.
    QCOMPARE(w->Label4->text(), QStringLiteral("Soubor FW : soubor nenalezen"));
    QCOMPARE(w->Label3->text(), QStringLiteral("Soubor konfigurace : soubor nenalezen"));
    // The log's height follows the frame height less Pbot's top and 118; the same relation is
    // checked after every restored rectangle.
    QCOMPARE(w->log->height(), w->frameGeometry().height() - w->Pbot->y() - 118);

    const std::string ini = Ini();
    // rfind with position 0 is a prefix test: the lines already in the file stay where they were,
    // and the written keys follow the existing Expert line.
    QVERIFY(ini.rfind("; kept by hand\r\n[Other]\r\nx=1\r\n[TForm1]\r\nExpert=1\r\nFormVersion=0\r\n", 0) ==
            0);
    // The password never appears in clear: Heslo holds the protected form, and an unshown login
    // dialog adds no [TFlogin] section.
    QVERIFY(ini.find("tajne") == std::string::npos);
    QVERIFY(v5::IsProtectedSecret(Value(ini, "Heslo")));
    QVERIFY(ini.find("[TFlogin]") == std::string::npos);
    QVERIFY(messages.empty());
  }

  // Only the number 1 turns expert mode on, written in decimal or hex with either prefix case,
  // zero padding or quotes; every other value leaves it off.
  void expertModeOnlyForOne_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("expert");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("0x1") << "0x1" << true;
    QTest::newRow("0X01") << "0X01" << true;
    QTest::newRow("quoted") << "\"1\"" << true;
    QTest::newRow("2") << "2" << false;
    QTest::newRow("yes") << "yes" << false;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("empty") << "" << false;
  }
  void expertModeOnlyForOne() {
    QFETCH(QString, value);
    QFETCH(bool, expert);
    const std::string line = "Expert=" + value.toStdString() + "\r\n";
    WriteIni("[TForm1]\r\n" + line);
    Start();
    QCOMPARE(!w->Padmin->isHidden(), expert);
    // Expert mode adds the HEX pair to the firmware file filter.
    QCOMPARE(w->Fname->Filter(), std::string(expert ? "BIN|*.bin|HEX|*.hex" : "BIN|*.bin"));
    Close();
    // The header line and the original Expert line, byte for byte, still open the file, so a value
    // such as "0X01" is not normalised by the save.
    QVERIFY(Ini().find("[TForm1]\r\n" + line) == 0);  // read, never written
  }

  void quotedPathSurvives() {
    Start();
    const std::string quoted = "\"/tmp/a b/fw.bin\"";
    w->Fname->SetText(quoted);
    Close();
    // The stored value gets one more pair of quotes around the already quoted path, so reading
    // strips one pair and gives back the text as it was typed.
    QCOMPARE(Value(Ini(), "Fname_Filename"), "\"" + quoted + "\"");
    Start();
    QCOMPARE(w->Fname->Text(), quoted);
  }

  // Values the file cannot hold: a non-ASCII path, and a line break that would otherwise start a
  // new key.
  void pathsTheFileCannotHoldKeepTheirEarlierValue_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("Cyrillic") << QStringLiteral("/home/Путь/fw.bin");
    QTest::newRow("line break") << QStringLiteral("/tmp/a\nExpert=1");
  }
  void pathsTheFileCannotHoldKeepTheirEarlierValue() {
    QFETCH(QString, path);
    WriteIni("[TForm1]\r\nFname_Filename=/earlier/fw.bin\r\n");
    Start();
    w->Fname->SetText(path.toStdString());
    Close();
    QCOMPARE(Value(Ini(), "Fname_Filename"), std::string("/earlier/fw.bin"));
    // The line break did not smuggle an Expert key into the file.
    QCOMPARE(Value(Ini(), "Expert"), std::string("(none)"));
    QVERIFY(messages.empty());
  }

  void passwordEmptiedWhenNotToBeSaved() {
    // With ULpass=0 the stored password is still read into the session, but it is not to be kept.
    WriteIni("[TForm1]\r\nULpass=0\r\nJmeno=jan\r\nHeslo=old\r\n");
    Start();
    QCOMPARE(Op().Password, std::string("old"));
    QVERIFY(!Op().SavePassword);
    Close();
    // Heslo is written empty, while ULpass and Jmeno keep their values.
    QCOMPARE(Value(Ini(), "Heslo"), std::string());
    QCOMPARE(Value(Ini(), "ULpass"), std::string("0"));
    QCOMPARE(Value(Ini(), "Jmeno"), std::string("jan"));
  }

  void serviceCredentialIsNeverStored() {
    // A credential file holding "S" beside the program; signing in as S/S must leave the stored
    // credentials as they were.
    folders->exe.Write("Vandu5_FW.credential", "S\n");
    WriteIni("[TForm1]\r\nULpass=1\r\nJmeno=earlier\r\nHeslo=earlierpw\r\n");
    Start();
    Op().UserName = "S";
    Op().Password = "S";
    Close();
    // The earlier name, password and save flag are all kept unchanged.
    QCOMPARE(Value(Ini(), "Jmeno"), std::string("earlier"));
    QCOMPARE(Value(Ini(), "Heslo"), std::string("earlierpw"));
    QCOMPARE(Value(Ini(), "ULpass"), std::string("1"));
    // Anything else is stored.
    Start();
    // A name different from the one in the credential file is saved normally, and the password is
    // written protected.
    Op().UserName = "Sv";
    Close();
    QCOMPARE(Value(Ini(), "Jmeno"), std::string("Sv"));
    QVERIFY(v5::IsProtectedSecret(Value(Ini(), "Heslo")));
  }

  void plainPasswordOfAnEarlierVersionIsWrittenBackProtected() {
    // A password stored in clear is read as it stands and is to be kept, because ULpass=1.
    WriteIni("[TForm1]\r\nULpass=1\r\nJmeno=jan\r\nHeslo=geheim\r\n");
    Start();
    QCOMPARE(Op().Password, std::string("geheim"));
    QVERIFY(Op().SavePassword);
    Close();
    const std::string ini = Ini();
    // At the save it is written back only in protected form.
    QVERIFY(ini.find("geheim") == std::string::npos);
    QVERIFY(v5::IsProtectedSecret(Value(ini, "Heslo")));
    // The key is this user's, in the configuration folder, private.
    QVERIFY(std::filesystem::status(folders->config / "vandu5").permissions() ==
            std::filesystem::perms::owner_all);
    Start();
    // The next start opens the protected value back to the same password.
    QCOMPARE(Op().Password, std::string("geheim"));
  }

  void passwordOfAnotherComputerIsLeftForIt_data() {
    QTest::addColumn<bool>("windows");  // else another Linux computer's
    QTest::newRow("another computer") << false;
    QTest::newRow("protected on Windows") << true;
  }
  void passwordOfAnotherComputerIsLeftForIt() {
    QFETCH(bool, windows);
    // A key place in the same folder but under another machine's name, so its protected value
    // cannot be opened here.
    const v5::SecretKeyPlace other{folders->config / "vandu5", "another machine"};
    const std::string theirs = windows
                                   ? std::string(v5::kUserDataMarker) + v5::Base64Encode("sealed by Windows")
                                   : v5::ProtectSecret("theirs", other);
    WriteIni("[TForm1]\r\nULpass=1\r\nJmeno=jan\r\nHeslo=" + theirs + "\r\n");
    Start();
    // The password cannot be opened, so it counts as empty, while the save flag from ULpass stays
    // set.
    QCOMPARE(Op().Password, std::string());  // counts as no saved password
    QVERIFY(Op().SavePassword);
    Close();
    // The unopenable value is written back unchanged and without a message, so the computer it
    // belongs to can still open it.
    QCOMPARE(Value(Ini(), "Heslo"), theirs);
    QVERIFY(messages.empty());

    // A password entered in this run replaces it.
    Start();
    {
      // The dialog lives in this block and is accepted by clicking LMDButton1, so it is gone
      // before the window closes and saves.
      LoginDialog d(Op(), w.get(), &w->services());
      d.show();
      d.lpass->setText("mine");
      QTest::mouseClick(d.LMDButton1, Qt::LeftButton);
    }
    Close();
    const std::string stored = Value(Ini(), "Heslo");
    QVERIFY(stored != theirs);
    QCOMPARE(v5::OpenSecret(stored), std::optional<std::string>("mine"));
  }

  void passwordThatCannotBeProtectedIsNeverLeftInClear_data() {
    QTest::addColumn<bool>("storedProtected");  // else a plain one of an earlier version
    QTest::newRow("plain: written empty") << false;
    QTest::newRow("protected: kept for its key") << true;
  }
  void passwordThatCannotBeProtectedIsNeverLeftInClear() {
    QFETCH(bool, storedProtected);
    // The protected value is made before the configuration folder is blocked, so it uses a key
    // that exists.
    const std::string stored = storedProtected ? v5::ProtectSecret("old") : "old";
    // A file where the configuration folder should be: no key can be made there.
    const std::string blocked = folders->config.Write("not-a-folder", "x");
    // Pointing XDG_CONFIG_HOME at a plain file makes creating "vandu5" inside it fail with "Not a
    // directory".
    v5::test::SetEnvironmentVariableTo("XDG_CONFIG_HOME", blocked);
    WriteIni("[TForm1]\r\nULpass=1\r\nJmeno=jan\r\nHeslo=" + stored + "\r\n");
    Start();
    Op().Password = "new";
    // Marks "new" as freshly entered, so the close tries to protect and store it.
    Op().PasswordEntered = true;
    Close();
    // The close reports the failure once, with the folder it could not create.
    QCOMPARE(messages, std::vector<std::string>{"The password was not saved: Cannot create folder \"" +
                                                blocked + "/vandu5\": Not a directory"});
    // A value that was already protected is kept for its own key; a plain one is written empty
    // instead of being left or replaced in clear.
    QCOMPARE(Value(Ini(), "Heslo"), storedProtected ? stored : std::string());
    QCOMPARE(Value(Ini(), "ULpass"), std::string("1"));
    if (!storedProtected) QVERIFY(Ini().find("new") == std::string::npos);
  }

  void panelsAndSendAllFromTheFile_data() {
    QTest::addColumn<QString>("lines");
    QTest::addColumn<bool>("mpfs");
    QTest::addColumn<bool>("conf");
    QTest::addColumn<bool>("sendAll");
    // The rows also show that Send all (LMDButton5) appears only when both panels are shown.
    QTest::newRow("one panel: no Send all") << "Pmpfs_Visible=True\r\nPconf_Visible=False\r\n"
                                            << true << false << false;
    // True is accepted in any letter case.
    QTest::newRow("both panels") << "Pmpfs_Visible=true\r\nPconf_Visible=TRUE\r\n" << true << true << true;
    // The boxes come after the panels and switch them as the operator's clicks would.
    QTest::newRow("box overrules its panel")
        << "Pconf_Visible=True\r\nchcf_Checked=False\r\nchmpfs_Checked=True\r\n"
        << true << true << true;
    // Values other than true/false are ignored, so both panels keep their hidden default.
    QTest::newRow("unreadable values change nothing") << "Pmpfs_Visible=1\r\nPconf_Visible=ano\r\n"
                                                      << false << false << false;
  }
  void panelsAndSendAllFromTheFile() {
    QFETCH(QString, lines);
    QFETCH(bool, mpfs);
    QFETCH(bool, conf);
    QFETCH(bool, sendAll);
    WriteIni("[TForm1]\r\n" + lines.toStdString());
    Start();
    QCOMPARE(w->Pmpfs->Visible(), mpfs);
    QCOMPARE(w->Pconf->Visible(), conf);
    QCOMPARE(w->LMDButton5->Visible(), sendAll);
  }

  // Only the word true counts, in any case and with surrounding blanks trimmed; "1" and "yes"
  // leave the box unchecked.
  void checkBoxValuesInAnyCase_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("checked");
    QTest::newRow("True") << "True" << true;
    QTest::newRow("TRUE") << "TRUE" << true;
    QTest::newRow("true") << "true" << true;
    QTest::newRow("padded") << "  tRuE " << true;
    QTest::newRow("1") << "1" << false;
    QTest::newRow("yes") << "yes" << false;
    QTest::newRow("False") << "FALSE" << false;
  }
  void checkBoxValuesInAnyCase() {
    QFETCH(QString, value);
    QFETCH(bool, checked);
    WriteIni("[TForm1]\r\nLres_Checked=" + value.toStdString() + "\r\n");
    Start();
    QCOMPARE(w->Lres->isChecked(), checked);
    QVERIFY(!w->Lres->isEnabled());  // order 0: the box stays disabled
  }

  // The stored index is clipped to the items: values above the last item give 1, values below -1
  // give -1 (no selection), and an unreadable value gives 0. Lres is enabled only at index 1.
  void orderIndexIsLimitedToTheItems_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("restart");
    QTest::newRow("1") << "1" << 1 << true;
    QTest::newRow("none") << "-1" << -1 << false;
    QTest::newRow("too high") << "5" << 1 << true;
    QTest::newRow("too low") << "-7" << -1 << false;
    QTest::newRow("unreadable") << "x" << 0 << false;
  }
  void orderIndexIsLimitedToTheItems() {
    QFETCH(QString, value);
    QFETCH(int, index);
    QFETCH(bool, restart);
    WriteIni("[TForm1]\r\nRporadi_ItemIndex=" + value.toStdString() + "\r\n");
    Start();
    QCOMPARE(w->Rporadi->ItemIndex(), index);
    QCOMPARE(w->Lres->isEnabled(), restart);
  }

  void storedRectangle_data() {
    QTest::addColumn<QString>("lines");
    // An empty QRect in a row means the window is centred at its design size.
    QTest::addColumn<QRect>("frame");  // empty: centred at the design size
    const std::string sfx = Suffix();
    QTest::newRow("applied") << Q("NormPos=10,20,460,620\r\n") << QRect(10, 20, 450, 600);
    // Blanks and repeated commas both count as separators between the four numbers.
    QTest::newRow("blanks and commas") << Q("NormPos= 10  20,, 460 ,620\r\n") << QRect(10, 20, 450, 600);
    QTest::newRow("this screen's key first")
        << Q("NormPos=1,1,300,300\r\nNormPos" + sfx + "=10,20,460,620\r\n") << QRect(10, 20, 450, 600);
    QTest::newRow("empty screen key: the plain one")
        << Q("NormPos" + sfx + "=\r\nNormPos=10,20,460,620\r\n") << QRect(10, 20, 450, 600);
    QTest::newRow("missing numbers keep the window's edges")
        << Q("NormPos=10,20\r\n") << QRect(10, 20, Centred().right() + 1 - 10, Centred().bottom() + 1 - 20);
    QTest::newRow("pixels per inch alike")
        << Q("PixelsPerInch=" + Ppi() + "\r\nNormPos=10,20,460,620\r\n") << QRect(10, 20, 450, 600);
    QTest::newRow("other pixels per inch: centred")
        << Q("PixelsPerInch=1000\r\nNormPos=10,20,460,620\r\n") << QRect();
    QTest::newRow("left not less than right: centred") << Q("NormPos=460,20,460,620\r\n") << QRect();
    QTest::newRow("no list: centred") << Q("PixelsPerInch=96\r\n") << QRect();
    QTest::newRow("off every screen: centred, size kept")
        << Q("NormPos=-9000,-9000,-8550,-8400\r\n") << CentredAt(QSize(450, 600));
    const QRect area = Screen()->availableGeometry();
    const int right = area.right() + 1, bottom = area.bottom() + 1;
    QTest::newRow("past the right edge: moved in by the overhang")
        << Q("NormPos=" + std::to_string(right - 100) + ",20," + std::to_string(right + 350) + ",620\r\n")
        << QRect(right - 450, 20, 450, 600);
    QTest::newRow("above the top: moved down by the overhang")
        << Q("NormPos=10," + std::to_string(area.top() - 30) + ",460," + std::to_string(area.top() + 270) +
             "\r\n")
        << QRect(10, area.top(), 450, 300);
    QTest::newRow("past the bottom right corner: both")
        << Q("NormPos=" + std::to_string(right - 200) + "," + std::to_string(bottom - 100) + "," +
             std::to_string(right + 100) + "," + std::to_string(bottom + 200) + "\r\n")
        << QRect(right - 300, bottom - 300, 300, 300);
  }
  void storedRectangle() {
    QFETCH(QString, lines);
    QFETCH(QRect, frame);
    WriteIni("[TForm1]\r\n" + lines.toStdString());
    Start();
    QCOMPARE(w->frameGeometry(), frame.isNull() ? Centred() : frame);
    QCOMPARE(w->log->height(), w->frameGeometry().height() - w->Pbot->y() - 118);
    // Saved as it stands, so that the next start places it alike.
    const QRect placed = w->frameGeometry();
    Restart();
    // The saved rectangle places the window identically at the next start.
    QCOMPARE(w->frameGeometry(), placed);
  }

  void hugeRectangleIsCutToTheDesktop() {
    WriteIni("[TForm1]\r\nNormPos=0,0,1000000,1000000\r\n");
    Start();
    // The huge rectangle is cut to the whole virtual desktop, but never below the design size of
    // 399x653.
    const QSize desk = Screen()->availableVirtualGeometry().size().expandedTo(QSize(399, 653));
    QCOMPARE(w->frameGeometry().size(), desk);
  }

  void windowState_data() {
    QTest::addColumn<int>("showCmd");
    QTest::addColumn<int>("state");
    // The rows give the ShowCmd mapping: 3 maximises; 2, 6 and 7 minimise; any other value shows
    // the window normal.
    QTest::newRow("3 maximised") << 3 << int(Qt::WindowMaximized);
    QTest::newRow("2 minimised") << 2 << int(Qt::WindowMinimized);
    QTest::newRow("6 minimised") << 6 << int(Qt::WindowMinimized);
    QTest::newRow("7 minimised") << 7 << int(Qt::WindowMinimized);
    QTest::newRow("1 normal") << 1 << int(Qt::WindowNoState);
    QTest::newRow("9 normal") << 9 << int(Qt::WindowNoState);
    QTest::newRow("4 normal") << 4 << int(Qt::WindowNoState);
  }
  void windowState() {
    QFETCH(int, showCmd);
    QFETCH(int, state);
    WriteIni("[TForm1]\r\nShowCmd=" + std::to_string(showCmd) + "\r\nNormPos=10,20,460,620\r\n");
    Start();
    // QTRY_COMPARE polls, because the state change reaches the window through events that arrive
    // after the show.
    QTRY_COMPARE(int(w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)), state);
    Close();
    // The normal rectangle is kept whatever the state.
    QCOMPARE(Value(Ini(), "NormPos"), std::string("10,20,460,620"));
    // The saved ShowCmd is normalised to 3, 2 or 1 according to the state.
    QCOMPARE(Value(Ini(), "ShowCmd"), std::to_string(state == Qt::WindowMaximized   ? 3
                                                     : state == Qt::WindowMinimized ? 2
                                                                                    : 1));
  }

  void negativeFormVersionRestoresNothing() {
    // A negative FormVersion makes the whole section be ignored, including Expert, the rectangle,
    // the boxes and the credentials.
    WriteIni(
        "[TForm1]\r\nFormVersion=-1\r\nExpert=1\r\nNormPos=10,20,460,620\r\nchmpfs_Checked=True\r\n"
        "ULpass=1\r\nJmeno=jan\r\nHeslo=pw\r\n");
    Start();
    QVERIFY(w->Padmin->isHidden());
    QCOMPARE(w->frameGeometry(), Centred());
    QVERIFY(!w->chmpfs->isChecked());
    QCOMPARE(Op().UserName, std::string());
    QVERIFY(!Op().SavePassword);
    QCOMPARE(w->log->height(), 653 - 68 - 118);
    Close();
    const std::string ini = Ini();
    // The save then writes FormVersion 0 and the default values, and Heslo is written empty.
    QCOMPARE(Value(ini, "FormVersion"), std::string("0"));
    QCOMPARE(Value(ini, "chmpfs_Checked"), std::string("False"));
    QCOMPARE(Value(ini, "NormPos"), NormPos(Centred()));
    QCOMPARE(Value(ini, "Heslo"), std::string());
    Start();
    // The Expert line is still in the file, because saves never write that key, so this start
    // restores it.
    QVERIFY(!w->Padmin->isHidden());  // restored again from now on
  }

  void destroyedWithoutACloseSavesWithVisible() {
    Start();
    w->chclog->SetChecked(true);
    // Destroying the window without a close still saves, with Visible=1.
    w.reset();
    QCOMPARE(Value(Ini(), "Visible"), std::string("1"));
    QCOMPARE(Value(Ini(), "chclog_Checked"), std::string("True"));
    // After a close has saved, destruction saves nothing more.
    Start();
    QVERIFY(w->close());
    const std::string afterClose = Ini();
    QCOMPARE(Value(afterClose, "Visible"), std::string("0"));
    w.reset();
    // Destruction after a save made at the close leaves the file byte for byte as it was.
    QCOMPARE(Ini(), afterClose);
  }

  void unwritableFile_data() {
    QTest::addColumn<bool>("fullDisk");  // else a folder stands where the file should be
    QTest::newRow("full disk") << true;
    QTest::newRow("folder in the file's place") << false;
  }
  void unwritableFile() {
    QFETCH(bool, fullDisk);
    const std::string earlier = "[TForm1]\r\nExpert=1\r\n";
    if (fullDisk)
      WriteIni(earlier);
    else
      std::filesystem::create_directory(IniPath());
    Start();
    std::optional<v5::test::FileSizeLimit> small;
    // The file-size limit is in force only around the close, so the save fails as on a full disk.
    if (fullDisk) small.emplace(64);
    const bool closed = w->close();
    small.reset();
    // The close is still accepted and the window hides, even though the save failed.
    QVERIFY(closed);
    QVERIFY(!w->isVisible());
    QCOMPARE(messages, std::vector<std::string>{"Unable to write to " + IniPath()});
    // A failed save leaves the earlier content whole.
    if (fullDisk) QCOMPARE(Ini(), earlier);
    // Exactly one entry stays in the folder: the old file or the blocking folder, with no leftover
    // temporary file.
    QCOMPARE(int(std::distance(std::filesystem::directory_iterator(folders->exe.path()), {})), 1);
  }

  // A settings file planted as a link in a folder that others can write.
  void linkIsNotFollowedOutOfTheUsersOwnFiles_data() {
    QTest::addColumn<bool>("dangling");  // else it leads to another user's file
    QTest::newRow("another user's file") << false;
    QTest::newRow("dangling link") << true;
  }
  void linkIsNotFollowedOutOfTheUsersOwnFiles() {
    QFETCH(bool, dangling);
    const std::string target = folders->config / "theirs.ini";
    if (!dangling) {
      // Giving a file to another user needs root, so the slot is skipped otherwise.
      if (!v5::test::RunningAsRoot()) QSKIP("needs root to give a file to another user");
      folders->config.Write("theirs.ini", "[TForm1]\r\nExpert=1\r\n");
      QVERIFY(v5::test::GiveToAnotherUser(target));
    }
    // The settings path is made a link, either to the other user's file or to a target that does
    // not exist.
    std::filesystem::create_symlink(target, IniPath());
    Start();
    Op().UserName = "jan";
    Close();
    QCOMPARE(messages, std::vector<std::string>{"Unable to write to " + IniPath()});
    // The save refuses: the link stays a link, the target is neither created nor changed, and no
    // other file appears beside it.
    QVERIFY(std::filesystem::is_symlink(IniPath()));
    if (dangling)
      QVERIFY(!std::filesystem::exists(target));
    else
      QCOMPARE(Text(target), std::string("[TForm1]\r\nExpert=1\r\n"));
    QCOMPARE(folders->exe.Names(), std::vector<std::string>{"Vandu5_FW.ini"});
  }

  // Run as root, a settings file of another user beside the program stays theirs, as their links
  // do: it is not replaced by a file of root's.
  void plainFileOfAnotherUserIsNotReplaced() {
    if (!v5::test::RunningAsRoot()) QSKIP("needs root to give a file to another user");
    const std::string earlier = "[TForm1]\r\nExpert=1\r\n";
    WriteIni(earlier);
    QVERIFY(v5::test::GiveToAnotherUser(IniPath()));
    Start();
    Op().UserName = "jan";
    Close();
    // The save refuses with the usual message, and the file keeps its content and its owner's
    // copy.
    QCOMPARE(messages, std::vector<std::string>{"Unable to write to " + IniPath()});
    QCOMPARE(Ini(), earlier);
    QCOMPARE(folders->exe.Names(), std::vector<std::string>{"Vandu5_FW.ini"});
  }

  void linkOfTheUsersOwnIsFollowed() {
    const std::string target = folders->config.Write("mine.ini", "[TForm1]\r\nExpert=1\r\n");
    // A link to a file the user owns is followed both when reading and when writing.
    std::filesystem::create_symlink(target, IniPath());
    Start();
    QVERIFY(!w->Padmin->isHidden());
    Op().UserName = "jan";
    Close();
    QVERIFY(messages.empty());
    QVERIFY(std::filesystem::is_symlink(IniPath()));
    // The save went through the link into the target file.
    QCOMPARE(Value(Text(target), "Jmeno"), std::string("jan"));
  }

  // The operator's name and password are for the operator's eyes only.
  void fileWithCredentialsIsPrivate_data() {
    QTest::addColumn<QString>("earlier");  // "" for no file
    QTest::addColumn<int>("earlierMode");
    QTest::addColumn<int>("mode");
    // The rows show the rule: a new file, or an existing 0644 one that held no credentials, ends
    // at 0600, while a file that already held Jmeno keeps its hand-set mode.
    QTest::newRow("first start") << "" << 0 << 0600;
    QTest::newRow("made by the login dialog") << "[TFlogin]\r\nFormVersion=0\r\n" << 0644 << 0600;
    QTest::newRow("credentials already there: bits set by hand stay") << "[TForm1]\r\nJmeno=jan\r\n"
                                                                      << 0640 << 0640;
  }
  void fileWithCredentialsIsPrivate() {
    QFETCH(QString, earlier);
    QFETCH(int, earlierMode);
    QFETCH(int, mode);
    // With umask 022, a new file would be 0644 by default; the scoped umask is reset before the
    // checks.
    std::optional<v5::test::ScopedUmask> umask(std::in_place, 022);
    if (!earlier.isEmpty()) {
      WriteIni(earlier.toStdString());
      std::filesystem::permissions(IniPath(), std::filesystem::perms(earlierMode));
    }
    Start();
    Op().UserName = "jan";
    Close();
    umask.reset();
    QCOMPARE(Value(Ini(), "Jmeno"), std::string("jan"));
    QCOMPARE(int(std::filesystem::status(IniPath()).permissions()), mode);
  }

  void keyFileReadableByOthersIsMadePrivateOnce_data() {
    QTest::addColumn<bool>("protectedHeslo");  // found at the restore; else at the save
    QTest::newRow("at the restore") << true;
    QTest::newRow("at the save") << false;
  }
  void keyFileReadableByOthersIsMadePrivateOnce() {
    QFETCH(bool, protectedHeslo);
    const std::string heslo = v5::ProtectSecret("geheim");
    // The key already exists here, because the ProtectSecret call above made it, and it is then
    // opened to 0644.
    const std::string key = folders->config / "vandu5/settings.key";
    std::filesystem::permissions(key, std::filesystem::perms(0644));
    WriteIni("[TForm1]\r\nULpass=1\r\nJmeno=jan\r\nHeslo=" + (protectedHeslo ? heslo : "geheim") + "\r\n");
    const std::vector<std::string> notice{"The key file was readable by others and is now private: " + key};
    Start();
    QCOMPARE(Op().Password, std::string("geheim"));
    // The notice comes at the restore when Heslo must be opened with the key, and at the save
    // otherwise.
    QCOMPARE(messages.size(), protectedHeslo ? 1u : 0u);
    Close();
    // Either way it appears exactly once, and the key ends up at 0600.
    QCOMPARE(messages, notice);
    QCOMPARE(int(std::filesystem::status(key).permissions()), 0600);
    QCOMPARE(v5::OpenSecret(Value(Ini(), "Heslo")), std::optional<std::string>("geheim"));
    Start();
    Close();
    // A later start and close finds the key already private and reports nothing.
    QVERIFY(messages.empty());
  }

  // The login dialog at its fixed place or its remembered one, partly off the screen that shows the
  // main window: moved inside that screen's work area by the least distance.
  void loginDialogKeptOnTheScreen_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QRect>("frame");
    const QRect area = Screen()->availableGeometry();
    const int right = area.right() + 1, bottom = area.bottom() + 1;
    // The fixed place is x = 980 unless a 302-wide dialog would pass the work area's right edge,
    // and y = 200; the size is 302x170.
    QTest::newRow("fixed place") << QString() << QRect(std::min(980, right - 302), 200, 302, 170);
    QTest::newRow("remembered, inside")
        << Q("[TFlogin]\r\nNormPos=50,60,352,230\r\n") << QRect(50, 60, 302, 170);
    QTest::newRow("remembered, past the bottom right corner")
        << Q("[TFlogin]\r\nNormPos=" + std::to_string(right - 100) + "," + std::to_string(bottom - 50) + "," +
             std::to_string(right + 202) + "," + std::to_string(bottom + 120) + "\r\n")
        << QRect(right - 302, bottom - 170, 302, 170);
  }
  void loginDialogKeptOnTheScreen() {
    QFETCH(QString, section);
    QFETCH(QRect, frame);
    if (!section.isEmpty()) WriteIni(section.toStdString());
    Start();
    LoginDialog d(Op(), w.get(), &w->services());
    d.show();
    QCOMPARE(d.frameGeometry(), frame);
    d.close();
  }

  void loginDialogKeepsItsOwnPlacement() {
    Start();
    {
      LoginDialog d(Op(), w.get(), &w->services());
      d.show();
      d.move(50, 60);
      const QRect placed = d.frameGeometry();
      // Closing the dialog writes its [TFlogin] section straight away, before the main window
      // closes.
      QTest::mouseClick(d.LMDButton2, Qt::LeftButton);  // "Zruš" closes it
      const std::string ini = Ini();
      const std::size_t at = ini.find("[TFlogin]\r\nFormVersion=0\r\nFlags=0\r\nShowCmd=1\r\n");
      QVERIFY(at != std::string::npos);
      QCOMPARE(Value(ini.substr(at), "NormPos"), NormPos(placed));
      QVERIFY(ini.find("Jmeno", at) == std::string::npos);  // placement only
      // Restored at the next showing, before its fields are filled.
      d.move(300, 300);
      Op().UserName = "jan";
      d.show();
      QCOMPARE(d.frameGeometry(), placed);
      QCOMPARE(d.lname->text(), QStringLiteral("jan"));
      d.close();
    }
    // A dialog that is never shown writes nothing.
    Close();
    Start();
    { LoginDialog d(Op(), w.get(), &w->services()); }
    Close();
    const std::string ini = Ini();
    // find and rfind agree only if [TFlogin] occurs at most once, so the unshown dialog added no
    // second section.
    QCOMPARE(ini.find("[TFlogin]"), ini.rfind("[TFlogin]"));
  }

  void minimisedLoginDialogShowsNormal() {
    // A stored ShowCmd of 2 in the dialog's section would minimise it.
    WriteIni("[TFlogin]\r\nShowCmd=2\r\n");
    Start();
    {
      LoginDialog d(Op(), w.get(), &w->services());
      d.show();
      QApplication::processEvents();
      // The dialog still opens in its normal state.
      QVERIFY(!d.isMinimized());
      d.close();
    }
  }
};

// Static registration adds the class to the guitest runner.
static v5::guitest::Register<SettingsTest> registerSettingsTest;

#include "settings_test.moc"
