#include <gtest/gtest.h>

#include "app/program_folder.h"

namespace v5 {
namespace {

TEST(ProgramFolder, InstalledUnderUsrUsesTheUsersConfigurationFolderElseItsOwn) {
  const UserEnvironment tech{"", "/home/tech", "/home/tech"};
  struct Case {
    const char* executableFolder;
    UserEnvironment user;
    const char* folder;
  } cases[] = {
      // The package's programs: the folder is the system's, the files are each user's.
      {"/usr/bin/", tech, "/home/tech/.config/vandu5/"},
      {"/usr/bin", tech, "/home/tech/.config/vandu5/"},
      {"/usr/local/bin/", tech, "/home/tech/.config/vandu5/"},
      {"/usr/bin/", {"/srv/conf", "/home/tech", "/home/tech"}, "/srv/conf/vandu5/"},
      {"/usr/bin/", {"conf", "/home/tech", "/home/tech"}, "/home/tech/.config/vandu5/"},
      // Root writes /usr/bin but keeps its settings in its own folder all the same.
      {"/usr/bin/", {"", "/root", "/root"}, "/root/.config/vandu5/"},
      {"/usr/bin/", {"", "", "/root"}, "/root/.config/vandu5/"},
      // Anywhere else the program's folder is its own, for root too.
      {"/opt/x/", tech, "/opt/x/"},
      {"/opt/x", {"", "/root", "/root"}, "/opt/x/"},
      {"/home/tech/src/vandu5/build/", tech, "/home/tech/src/vandu5/build/"},
      {"/home/tech/usr/bin/", tech, "/home/tech/usr/bin/"},
      {"/usrlocal/bin/", tech, "/usrlocal/bin/"},
      {"/tmp/vandu5-demo.Ab12Cd/", tech, "/tmp/vandu5-demo.Ab12Cd/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProgramFolderFor(c.executableFolder, c.user), c.folder)
        << c.executableFolder << " HOME=" << c.user.home << " XDG_CONFIG_HOME=" << c.user.xdgConfigHome;
}

TEST(ProgramFolder, ThisTestProgramIsNotInstalled) {
  const std::string folder = CurrentProgramFolder(false);
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_FALSE(IsInstalledFolder(folder));
}

}  // namespace
}  // namespace v5
