// Language files in the Qt window: every numbered text of the main window and of the login dialog
// created after it, the order radio group's items, and which file's texts win.
#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>
#include <memory>
#include <set>
#include <string>

#include "app/language_file.h"
#include "app/window_texts.h"
#include "gui/gui_tests.h"
#include "gui/login_dialog.h"
#include "gui/main_window.h"
#include "gui/qt_translations.h"
#include "support/temp_dir.h"

using v5::FloginTexts;
using v5::Form1Texts;
using v5::WindowTexts;
using v5::qt::DisplayText;
using v5::qt::LoginDialog;
using v5::qt::MainWindow;
using v5::qt::TextBindings;

namespace {

// The numbers the logic keeps instead of a widget.
const std::set<int> kHeldByTheLogic{v5::kOpenDialogTitle, v5::kHttpContentType, v5::kHttpAccept,
                                    v5::kHttpUserAgent};

// A file that gives every numbered text of both windows a text of its own.
std::string EveryText(int langId, const std::string& mark) {
  std::string f = "LANGID=" + std::to_string(langId) + "\n[$CONSTANTS]\nhlsend=" + mark + " data\n[Form1]\n";
  for (const auto& e : Form1Texts().entries)
    f +=
        std::to_string(e.number) + "=" +
        (e.number == v5::kOrderItems ? mark + " A\\n" + mark + " B" : mark + " " + std::to_string(e.number)) +
        "\n";
  f += "[Flogin]\n";
  for (const auto& e : FloginTexts().entries)
    f += std::to_string(e.number) + "=" + mark + " login " + std::to_string(e.number) + "\n";
  return f;
}

// The text a window shows for each number, compared with what the language gives it.
void ExpectTexts(const TextBindings& shown, const WindowTexts& window,
                 const std::function<std::string(const v5::TranslatableText&)>& expected) {
  std::set<int> numbers;
  for (const auto& e : window.entries) {
    if (kHeldByTheLogic.count(e.number)) {
      QVERIFY2(!shown.count(e.number), qPrintable(QString::number(e.number)));
      continue;
    }
    numbers.insert(e.number);
    auto it = shown.find(e.number);
    QVERIFY2(it != shown.end(), qPrintable(QString("%1 %2 has no widget").arg(window.section).arg(e.number)));
    QCOMPARE(it->second.get(), DisplayText(expected(e)));
  }
  for (const auto& [number, binding] : shown)
    QVERIFY2(numbers.count(number), qPrintable(QString::number(number)));
}

void ExpectBuiltIn(const TextBindings& shown, const WindowTexts& window) {
  ExpectTexts(shown, window, [](const v5::TranslatableText& e) { return e.builtIn; });
}

}  // namespace

class LanguageTest : public QObject {
  Q_OBJECT

  std::unique_ptr<v5::test::TempDir> dir;
  std::unique_ptr<MainWindow> w;
  std::unique_ptr<LoginDialog> login;

  // The window started beside the files of `dir`, then the login dialog, as the program does.
  void Start() {
    w = std::make_unique<MainWindow>(nullptr, dir->path());
    login = std::make_unique<LoginDialog>(w->form().session().op, w->form().languages(), w.get());
  }

 private slots:
  void init() { dir = std::make_unique<v5::test::TempDir>(); }
  void cleanup() {
    login.reset();
    w.reset();
    dir.reset();
  }

  void withoutFilesEveryWidgetShowsTheBuiltInText() {
    Start();
    ExpectBuiltIn(w->textBindings(), Form1Texts());
    ExpectBuiltIn(login->textBindings(), FloginTexts());
    QCOMPARE(w->Rporadi->Items(), (QStringList{"MPFS - CF - FW", "FW - CF - MPFS"}));
  }

  void anEnglishFileReachesBothWindows() {
    dir->Write("Vandu5_FW_en.lng", EveryText(1033, "en"));
    Start();
    ExpectTexts(w->textBindings(), Form1Texts(), [](const v5::TranslatableText& e) {
      return e.number == v5::kOrderItems ? "en A\r\nen B" : "en " + std::to_string(e.number);
    });
    // The login dialog is created after the main window and takes the language right away.
    ExpectTexts(login->textBindings(), FloginTexts(),
                [](const v5::TranslatableText& e) { return "en login " + std::to_string(e.number); });
    QCOMPARE(w->windowTitle(), QStringLiteral("en 1"));
    QCOMPARE(login->windowTitle(), QStringLiteral("en login 1"));
    QCOMPARE(w->Charp->toolTip(), QStringLiteral("en 80"));
    QCOMPARE(w->log->clearItem()->text(), QStringLiteral("en 12"));
    QCOMPARE(w->log->saveItem()->text(), QStringLiteral("en 13"));
    QCOMPARE(w->Rporadi->Items(), (QStringList{"en A", "en B"}));
    QCOMPARE(w->Rporadi->ItemIndex(), 0);
    QCOMPARE(w->form().session().OpenDialogTitle, std::string("en 10"));
    QCOMPARE(w->form().session().IdHTTP1.Request.UserAgent, std::string("en 16"));
    QCOMPARE(w->form().session().LangText("hlsend"), std::string("en data"));
  }

  void theBuiltInLanguageFileIsNeverApplied() {
    dir->Write("Vandu5_FW_cz.lng", EveryText(1029, "cz"));
    Start();
    ExpectBuiltIn(w->textBindings(), Form1Texts());
    ExpectBuiltIn(login->textBindings(), FloginTexts());
  }

  void twoFilesOfDifferentLanguagesTheFirstByName() {
    dir->Write("Vandu5_FW_b.lng", EveryText(1031, "de"));
    dir->Write("Vandu5_FW_a.lng", EveryText(1033, "en"));
    Start();
    QCOMPARE(w->Label4->text(), QStringLiteral("en 18"));
    QCOMPARE(login->LMDButton2->text(), QStringLiteral("en login 5"));
  }

  void twoFilesOfTheSameLanguageTheLaterOne() {
    dir->Write("Vandu5_FW_a.lng", EveryText(1033, "first"));
    dir->Write("Vandu5_FW_b.lng", EveryText(1033, "second"));
    Start();
    QCOMPARE(w->Label4->text(), QStringLiteral("second 18"));
    QCOMPARE(login->LMDButton2->text(), QStringLiteral("second login 5"));
  }

  void theProjectsEnglishFile() {
    dir->Write("Vandu5_FW_en.lng", v5::test::ReadFile(VANDU5_SOURCE_DIR "/lang/Vandu5_FW_en.lng"));
    Start();
    QCOMPARE(w->Label2->text(), QStringLiteral("Vandu5 IP address"));
    QCOMPARE(w->LMDButton5->text(), QStringLiteral("Send all"));
    QCOMPARE(w->Rporadi->title(), QStringLiteral("Order"));
    QCOMPARE(w->Rporadi->Items(), (QStringList{"MPFS - CF - FW", "FW - CF - MPFS"}));
    QCOMPARE(w->chzal->text(), QStringLiteral("Backup"));
    QCOMPARE(w->log->saveItem()->text(), QStringLiteral("Save log..."));
    QCOMPARE(login->Label2->text(), QStringLiteral("Password"));
    QCOMPARE(login->LMDButton2->text(), QStringLiteral("Cancel"));
  }

  // For the developer's eyes: V5_GUI_SHOTS=<folder> saves both windows in English as PNGs.
  void screenshots() {
    const QString folder = qEnvironmentVariable("V5_GUI_SHOTS");
    if (folder.isEmpty()) QSKIP("V5_GUI_SHOTS not set");
    dir->Write("Vandu5_FW_en.lng", v5::test::ReadFile(VANDU5_SOURCE_DIR "/lang/Vandu5_FW_en.lng"));
    Start();
    w->show();
    w->Padmin->SetVisible(true);
    w->chmpfs->SetChecked(true);
    w->chcf->SetChecked(true);
    w->log->AppendLine(w->form().session().LangText("hlwrite"));
    w->log->AppendLine(w->form().session().LangText("hlsend"));
    QVERIFY(w->grab().save(folder + "/main_english.png"));
    login->show();
    QVERIFY(login->grab().save(folder + "/login_english.png"));
  }

  // The order group's items come from one value; the choice stays on its item while it exists.
  void orderItemsReplaced() {
    Start();
    int changes = 0;
    auto handler = w->Rporadi->OnChange;
    w->Rporadi->OnChange = [&changes, handler] {
      ++changes;
      handler();
    };
    w->Rporadi->SetItemIndex(1);
    QVERIFY(w->Lres->isEnabled());
    changes = 0;
    w->SetTranslatableText(v5::kOrderItems, "one\r\ntwo\r\nthree");
    QCOMPARE(w->Rporadi->Items(), (QStringList{"one", "two", "three"}));
    QCOMPARE(w->Rporadi->ItemIndex(), 1);
    QCOMPARE(changes, 0);
    w->SetTranslatableText(v5::kOrderItems, "only");
    QCOMPARE(w->Rporadi->Items(), QStringList{"only"});
    QCOMPARE(w->Rporadi->ItemIndex(), 0);
    QCOMPARE(changes, 1);
    QVERIFY(!w->Lres->isEnabled());  // the window's handler saw the change
    w->SetTranslatableText(v5::kOrderItems, "");
    QCOMPARE(w->Rporadi->Items(), QStringList{});
    QCOMPARE(w->Rporadi->ItemIndex(), -1);
    QCOMPARE(changes, 2);
  }

  // Qt's own dialogs speak the window's language where the system has Qt's translations: Czech
  // for the built-in texts, English for an English file; without a translation, English.
  void qtsOwnTextsInTheWindowsLanguage() {
    const auto lookIn = [] { return QCoreApplication::translate("QFileDialog", "Look in:"); };
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    const QString folder = v5::qt::QtTranslationsFolder();
    if (!QFileInfo::exists(folder + "/qtbase_cs.qm"))
      QSKIP("Qt's translations are not installed (qt6-translations-l10n)");
    QVERIFY(v5::qt::InstallQtTranslations(v5::Languages::kBuiltIn));
    QCOMPARE(lookIn(), QStringLiteral("Hledat v:"));
    QCOMPARE(cancel(), QStringLiteral("Zrušit"));
    // Another language replaces it; one without a translation, or a folder without any, leaves Qt
    // in English.
    QVERIFY(v5::qt::InstallQtTranslations(1033));
    QCOMPARE(lookIn(), QStringLiteral("Look in:"));
    QVERIFY(v5::qt::InstallQtTranslations(1031));
    QVERIFY(lookIn() != QStringLiteral("Look in:"));
    QVERIFY(!v5::qt::InstallQtTranslations(1054));
    QCOMPARE(lookIn(), QStringLiteral("Look in:"));
    QVERIFY(!v5::qt::InstallQtTranslations(v5::Languages::kBuiltIn, QString::fromStdString(dir->path())));
    QCOMPARE(cancel(), QStringLiteral("Cancel"));
  }
};

static v5::guitest::Register<LanguageTest> registerLanguageTest;

#include "language_test.moc"
