// Qt's own texts (the file dialogs, the message boxes' buttons) in the window's language, from the
// translations of Qt that the system holds (Debian's qt6-translations-l10n). Without them those
// texts stay English.
#pragma once

#include <QString>

namespace v5::qt {

// Qt's translations folder on this system.
QString QtTranslationsFolder();

// Installs Qt's translation of the language `langId` (a Windows language identifier) from
// `folder`, in place of one installed before; true when one was found. A language without a
// translation there removes the earlier one, so Qt speaks English.
bool InstallQtTranslations(int langId, const QString& folder = QtTranslationsFolder());

}  // namespace v5::qt
