/*
 * Finds the folder where the program keeps its files. That is the executable's real folder, or the
 * user's configuration home under "vandu5/" when the executable lies under /usr/. The folder is
 * created only on request, and only when it differs from the executable's.
 */
#include "app/ProgramFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace v5 {
namespace {

std::string WithSeparator(std::string folder) {
  // An empty folder becomes "/", so the /usr/ test below never sees a path without its separator.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// The real folder of the running executable, with a trailing separator ("./" when unknown).
std::string ExecutableRealFolder() {
  // realpath resolves links to the executable's own file. With a null buffer it allocates the
  // result, which is freed below.
  char* real = ::realpath("/proc/self/exe", nullptr);
  if (!real) return "./";
  std::string path(real);
  std::free(real);
  // Cuts after the last '/', so the result keeps its trailing separator.
  return path.substr(0, path.rfind('/') + 1);
}

void MakeFolders(const std::string& folder) {
  // Starting at 1 skips the root. Each prefix ending before a '/' is made in turn, so a folder
  // given with its trailing '/' is made last; mkdir failures, such as an existing folder, are
  // ignored.
  for (std::size_t pos = 1; pos < folder.size(); ++pos)
    if (folder[pos] == '/') ::mkdir(folder.substr(0, pos).c_str(), 0700);
}

}  // namespace

bool IsInstalledFolder(const std::string& executableFolder) {
  return WithSeparator(executableFolder).rfind("/usr/", 0) == 0;
}

std::string ProgramFolderFor(const std::string& executableFolder, const UserEnvironment& user) {
  if (!IsInstalledFolder(executableFolder)) return WithSeparator(executableFolder);
  return ConfigHomeOf(user) + "/vandu5/";
}

std::string CurrentProgramFolder(bool make) {
  const std::string executable = ExecutableRealFolder();
  const std::string folder = ProgramFolderFor(executable, CurrentUserEnvironment());
  // A folder beside the executable already exists; only a configuration-home folder is made.
  if (make && folder != executable) MakeFolders(folder);
  return folder;
}

}  // namespace v5
