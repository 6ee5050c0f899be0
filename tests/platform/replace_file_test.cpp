// Replacing a file the user set up by hand: the user's own links followed and kept, a dangling one
// never followed, a folder in the file's place refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/errors.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

using test::TempDir;

std::string Text(const std::string& path) {
  const auto b = test::ReadFile(path);
  return std::string(b.begin(), b.end());
}

TEST(ReplaceFile, ALinkOfTheUsersOwnIsFollowedAndStays) {
  TempDir d;
  std::filesystem::create_directory(d / "real");
  const std::string target = d.Write("real/Vandu5_FW.ini", "old");
  const std::string link = d / "Vandu5_FW.ini";
  std::filesystem::create_symlink("real/Vandu5_FW.ini", link);
  ReplaceFileContents(link, "new");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Text(target), "new");

  // A chain of links, each relative to its own folder.
  std::filesystem::create_symlink("Vandu5_FW.ini", d / "real/second.ini");
  const std::string chain = d / "chain.ini";
  std::filesystem::create_symlink("real/second.ini", chain);
  ReplaceFileContents(chain, "through two");
  EXPECT_TRUE(std::filesystem::is_symlink(chain));
  EXPECT_TRUE(std::filesystem::is_symlink(d / "real/second.ini"));
  EXPECT_EQ(Text(target), "through two");
}

TEST(ReplaceFile, ADanglingLinkIsNeverFollowedToCreateAFile) {
  TempDir d;
  std::filesystem::create_directory(d / "real");
  const std::string dangling = d / "Vandu5_FW.ini";
  std::filesystem::create_symlink("real/made.ini", dangling);
  EXPECT_THROW(ReplaceFileContents(dangling, "made"), CommandError);
  EXPECT_TRUE(std::filesystem::is_symlink(dangling));
  EXPECT_EQ(d.Names(), (std::vector<std::string>{"Vandu5_FW.ini", "real"}));
  EXPECT_TRUE(std::filesystem::is_empty(d / "real"));
}

TEST(ReplaceFile, AFolderInTheFilesPlaceIsAnError) {
  TempDir d;
  std::filesystem::create_directory(d / "Vandu5_FW.ini");
  EXPECT_THROW(ReplaceFileContents(d / "Vandu5_FW.ini", "x"), CommandError);
  EXPECT_EQ(d.Names(), std::vector<std::string>{"Vandu5_FW.ini"});
}

}  // namespace
}  // namespace v5
