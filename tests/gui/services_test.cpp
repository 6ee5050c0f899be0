// The Qt services and helpers that need no window.
#include <QApplication>
#include <QDate>
#include <QLocale>
#include <QStandardPaths>
#include <QTest>
#include <cmath>
#include <stdexcept>

#include "gui/gui_tests.h"
#include "gui/qt_controls.h"
#include "gui/qt_messages.h"
#include "gui/qt_services.h"
#include "platform/datetime.h"

using v5::qt::QtFileFilter;
using v5::qt::QtServices;

// Checks the parts of the Qt service layer that need no window. Each slot builds its own
// QtServices, so the only state the slots share is process-wide: the Qt message handler, the
// environment and the executable-folder override. The slots that change these put them back before
// they compare anything. The static Register object below adds the class to the guitest runner.
class ServicesTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt's word that it found no XDG_RUNTIME_DIR names no fault and stays off the terminal; every
  // other message, its other words on the runtime folder too, goes on.
  void harmlessQtMessagesStayOffTheTerminal() {
    QVERIFY(v5::qt::IsHarmlessQtMessage(
        "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-x'"));
    QVERIFY(!v5::qt::IsHarmlessQtMessage(
        "QStandardPaths: wrong permissions on runtime directory /run/user/0, 0755 instead of 0700"));
    QVERIFY(!v5::qt::IsHarmlessQtMessage("qt.qpa.xcb: could not connect to display"));
    QVERIFY(!v5::qt::IsHarmlessQtMessage(""));

    // Static because the capture-free lambda below must convert to a plain QtMessageHandler
    // function pointer, and such a lambda can only reach static storage; clear() drops whatever an
    // earlier run of this slot left behind.
    static QStringList passed;
    passed.clear();
    // The collecting handler goes in first, so the quiet handler installed next becomes the outer
    // one and must hand every message it does not drop to this one; the final comparison checks
    // exactly that.
    const QtMessageHandler original =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { passed << m; });
    v5::qt::InstallQuietMessageHandler();
    // The variable is saved and then removed so that the writableLocation call below makes Qt
    // itself emit its XDG_RUNTIME_DIR warning.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);  // Qt's own warning
    qWarning("something is wrong");
    // isNull tells an unset variable from an empty one, so the variable is set again only if it
    // existed before.
    if (!runtime.isNull()) qputenv("XDG_RUNTIME_DIR", runtime);
    // Putting back the handler from before the test also removes the quiet handler.
    qInstallMessageHandler(original);
    // Only the plain warning reached the collector; Qt's runtime-folder warning was dropped on the
    // way.
    QCOMPARE(passed, QStringList{"something is wrong"});
  }

  // The rows show the mapping: each name|pattern pair becomes "name (pattern)" and pairs are
  // joined by ";;". Semicolons inside a pattern become spaces, a trailing name with no pattern
  // gets "(*)", and an empty string stays empty.
  void fileFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("qt");
    QTest::newRow("one") << "BIN|*.bin"
                         << "BIN (*.bin)";
    QTest::newRow("two") << "BIN|*.bin|HEX|*.hex"
                         << "BIN (*.bin);;HEX (*.hex)";
    QTest::newRow("backup pattern and non-ASCII name")
        << "VANDU5|*.vnd|VANDU5 záloha|*.vnd$$$|MIRT8|*.mr8"
        << "VANDU5 (*.vnd);;VANDU5 záloha (*.vnd$$$);;MIRT8 (*.mr8)";
    QTest::newRow("several patterns") << "Obrazy|*.bin;*.hex"
                                      << "Obrazy (*.bin *.hex)";
    QTest::newRow("name without pattern") << "BIN|*.bin|Vše"
                                          << "BIN (*.bin);;Vše (*)";
    QTest::newRow("empty") << ""
                           << "";
  }
  void fileFilters() {
    QFETCH(QString, filter);
    QFETCH(QString, qt);
    // toStdString gives UTF-8, so the rows with non-ASCII names also check that those names
    // survive the conversion both ways.
    QCOMPARE(QtFileFilter(filter.toStdString()), qt);
  }

  void datesAndTimesFollowTheLocale() {
    QtServices s;
    v5::CivilTime t;
    t.year = 2024;
    t.month = 12;
    t.day = 14;
    t.hour = 13;
    t.minute = 5;
    t.second = 9;
    const double d = v5::DayCountFromCivil(t);
    // The command-line program's short date.
    QCOMPARE(s.FormatShortDate(d), v5::FormatShortDate(d).value());
    const QString time = QString::fromStdString(s.FormatLongTime(d));
    // Whatever order the locale uses, minute 5 and second 9 must appear zero-padded; QVERIFY2
    // prints the formatted text if they do not.
    QVERIFY2(time.contains("05") && time.contains("09"), qPrintable(time));
    // A clock reading shows no time zone.
    QVERIFY(!QString::fromStdString(v5::qt::LongTimeFormat()).contains(u't'));
    // One past kMaxDayCount and a NaN both yield "?" instead of a formatted value.
    QCOMPARE(s.FormatShortDate(v5::kMaxDayCount + 1), std::string("?"));
    QCOMPARE(s.FormatLongTime(std::nan("")), std::string("?"));
  }

  void busyCursorDoesNotStack() {
    QtServices s;
    s.SetBusyCursor(true);
    // A second "on" must not add a second override: one "off" below has to remove the cursor
    // entirely.
    s.SetBusyCursor(true);
    QVERIFY(QApplication::overrideCursor() != nullptr);
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    s.SetBusyCursor(false);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    // An extra "off" with no override active must leave the cursor stack untouched.
    s.SetBusyCursor(false);
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  void executableFolderEndsWithSeparator() {
    QtServices s;
    // The tests' own folder stands in for the program's while they run; without it, the program's.
    const std::string tests = QtServices::OverrideExecutableFolder("");
    const std::string f = s.ExecutableFolder();
    QtServices::OverrideExecutableFolder(tests);
    // Without an override, the folder is Qt's application directory with a trailing "/".
    QCOMPARE(f, QCoreApplication::applicationDirPath().toStdString() + "/");
    QCOMPARE(s.ExecutableFolder(), tests);
  }

  void loginWithoutDialogIsAnError() {
    QtServices s;
    // A bare QtServices has no login dialog to show, so the call throws std::logic_error instead
    // of returning.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, s.ShowLoginDialog());
  }
};

static v5::guitest::Register<ServicesTest> registerServicesTest;

#include "services_test.moc"
