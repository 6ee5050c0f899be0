// The folder that stands for the program's own: where the settings file, the service credential and
// the language files are. A program run from its own folder anywhere (an unpacked archive, a build
// folder) keeps them beside itself. A program installed under /usr cannot: that folder belongs to
// the system and is shared by every user, so each user's files go to the user's configuration
// folder instead, whoever runs it (root too).
#pragma once

#include <string>

#include "platform/files.h"

namespace v5 {

// True when the executable's folder (its real path, symbolic links resolved) lies under /usr.
bool IsInstalledFolder(const std::string& executableFolder);

// The program's files' folder, with a trailing separator: "CONFIG/vandu5/" for an installed
// program, with CONFIG from ConfigHomeOf(user); else the executable's folder itself.
std::string ProgramFolderFor(const std::string& executableFolder, const UserEnvironment& user);

// The same for this process: the executable's real folder, read from the system. An installed
// program's folder is made (0700, with any missing parent) when it does not exist yet and `make`
// is set, so that the settings can be written there; a failure shows later, when they are.
std::string CurrentProgramFolder(bool make);

}  // namespace v5
