/*
 * Decides where the program's files live: beside the executable, unless its folder lies under
 * /usr, and then in the user's configuration folder, which CurrentProgramFolder can create.
 */
#include "app/program_folder.h"

namespace v5 {
namespace {

std::string WithSeparator(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

bool IsInstalledFolder(const std::string& executableFolder) {
  // The separator is added before the prefix test, so "/usr" matches as "/usr/" while "/usrlocal"
  // does not.
  return WithSeparator(executableFolder).rfind("/usr/", 0) == 0;
}

std::string ProgramFolderFor(const std::string& executableFolder, const UserEnvironment& user) {
  if (!IsInstalledFolder(executableFolder)) return WithSeparator(executableFolder);
  return ConfigHomeOf(user) + "/vandu5/";
}

std::string CurrentProgramFolder(bool make) {
  const std::string executable = ExecutableFolder();
  const std::string folder = ProgramFolderFor(executable, CurrentUserEnvironment());
  if (make && folder != executable) MakeFolders(folder);
  return folder;
}

}  // namespace v5
