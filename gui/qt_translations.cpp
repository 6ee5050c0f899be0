#include "gui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "app/languages.h"

namespace v5::qt {
namespace {

// The one installed, owned by the application object.
QTranslator* installed = nullptr;

}  // namespace

QString QtTranslationsFolder() {
  return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool InstallQtTranslations(int langId, const QString& folder) {
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
    installed = nullptr;
  }
  const std::string name = LocaleNameOfLanguage(langId);
  if (name.empty()) return false;
  // "qtbase" holds the widgets' texts; "pt_BR" falls back to "pt" where only that exists.
  auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
  if (!translator->load(QStringLiteral("qtbase_") + QString::fromStdString(name), folder)) return false;
  installed = translator.release();
  QCoreApplication::installTranslator(installed);
  return true;
}

}  // namespace v5::qt
