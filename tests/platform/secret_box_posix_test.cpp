// Where the secret box's key lives: a private folder and file of this user, the configuration
// folder of XDG else home, and the machine's id; a key file that is no key.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "base/errors.h"
#include "platform/secrets.h"
#include "secret_box_fixture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

using test::ScopedEnv;

int Mode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST_F(SecretBox, KeyIsMadeOnFirstUseInAPrivateFolder) {
  const std::string key = SecretKeyFile(place.folder);
  EXPECT_EQ(OpenSecret(std::string(kProtectedMarker) + "AAAA", place), std::nullopt);
  EXPECT_NE(::access(key.c_str(), F_OK), 0) << "opening makes no key";

  const std::string boxed = ProtectSecret("p", place);
  EXPECT_EQ(Mode(home / "config"), 0700);
  EXPECT_EQ(Mode(place.folder), 0700);
  EXPECT_EQ(Mode(key), 0600);
  EXPECT_EQ(test::ReadFile(key).size(), 32u);

  // Loosened by hand: made private again at the next use, the caller told once, and the same key
  // still opens.
  ASSERT_EQ(::chmod(place.folder.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(key.c_str(), 0644), 0);
  bool madePrivate = false;
  EXPECT_EQ(OpenSecret(boxed, place, &madePrivate), "p");
  EXPECT_TRUE(madePrivate);
  EXPECT_EQ(Mode(key), 0600);
  madePrivate = false;
  ProtectSecret("q", place, &madePrivate);
  EXPECT_FALSE(madePrivate);
  EXPECT_EQ(Mode(place.folder), 0700);
  ASSERT_EQ(::chmod(key.c_str(), 0640), 0);
  ProtectSecret("q", place, &madePrivate);
  EXPECT_TRUE(madePrivate);
  EXPECT_EQ(Mode(key), 0600);
}

TEST_F(SecretBox, AKeyFileThatIsNotAKeyIsNeverReplaced) {
  const std::string boxed = ProtectSecret("heslo", place);
  const std::string key = SecretKeyFile(place.folder);
  { std::ofstream(key, std::ios::trunc) << "short"; }
  EXPECT_EQ(OpenSecret(boxed, place), std::nullopt);
  EXPECT_THROW(ProtectSecret("heslo", place), CommandError);
  EXPECT_EQ(test::ReadFile(key).size(), 5u);
}

TEST(SecretKeyPlaceTest, ConfigurationFolderFollowsXdgElseHome) {
  struct Case {
    const char *xdg, *home, *folder;
  } cases[] = {
      {"/x/conf", "/h", "/x/conf/vandu5"},
      {nullptr, "/h", "/h/.config/vandu5"},
      {"", "/h", "/h/.config/vandu5"},
      {"relative/conf", "/h", "/h/.config/vandu5"},  // only an absolute path counts
  };
  for (const auto& c : cases) {
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(DefaultSecretKeyPlace().folder, c.folder) << (c.xdg ? c.xdg : "(unset)");
  }
  // Bound to this machine by its id.
  std::string id;
  std::ifstream("/etc/machine-id") >> id;
  if (!id.empty()) {
    EXPECT_EQ(DefaultSecretKeyPlace().machineId, id);
  }
}

}  // namespace
}  // namespace v5
