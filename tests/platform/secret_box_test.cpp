// The protected form of the stored password: who can open it, where its key lives, damaged forms.
#include "platform/secret_box.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/errors.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

using test::ScopedEnv;
using test::TempDir;

int Mode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

struct SecretBox : ::testing::Test {
  TempDir home;
  SecretKeyPlace place{home / "config/vandu5", "machine-a"};
};

TEST_F(SecretBox, OpensForTheSameUserAndMachineOnly) {
  const std::string plain = "tajné 8";
  const std::string boxed = ProtectSecret(plain, place);
  EXPECT_TRUE(IsProtectedSecret(boxed));
  EXPECT_EQ(boxed.rfind(std::string(kProtectedMarker), 0), 0u);
  EXPECT_EQ(boxed.find("tajn"), std::string::npos);
  EXPECT_EQ(boxed.find_first_not_of(std::string(kProtectedMarker) +
                                    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos)
      << "Base64 text behind the marker: " << boxed;
  EXPECT_EQ(OpenSecret(boxed, place), plain);
  EXPECT_NE(ProtectSecret(plain, place), boxed);  // a new nonce each time

  EXPECT_EQ(OpenSecret(boxed, {place.folder, "machine-b"}), std::nullopt) << "another machine";
  TempDir otherHome;
  const SecretKeyPlace otherUser{otherHome / "vandu5", "machine-a"};
  ProtectSecret("x", otherUser);  // that user has a key of their own
  EXPECT_EQ(OpenSecret(boxed, otherUser), std::nullopt) << "another user";
}

TEST_F(SecretBox, EmptyAndLongPasswordsAndTheLengthWithinABlockIsHidden) {
  for (const std::string& p : {std::string(), std::string("a"), std::string(200, 'x')})
    EXPECT_EQ(OpenSecret(ProtectSecret(p, place), place), p) << p.size();
  EXPECT_EQ(ProtectSecret("a", place).size(), ProtectSecret("abcdefgh", place).size());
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

TEST_F(SecretBox, DamagedFormsGiveNothing) {
  const std::string boxed = ProtectSecret("heslo", place);
  std::string flipped = boxed;
  flipped[kProtectedMarker.size() + 30] = flipped[kProtectedMarker.size() + 30] == 'A' ? 'B' : 'A';
  const std::string damaged[] = {
      flipped,
      boxed.substr(0, boxed.size() - 4),
      std::string(kProtectedMarker),
      std::string(kProtectedMarker) + "not base64 !!",
      std::string(kProtectedMarker) + "AAAA",
      boxed + "AAAA",
      boxed + "\n",
      "heslo",
      std::string(kProtectedMarker) + std::string(5000, 'A'),
  };
  for (const auto& d : damaged) EXPECT_EQ(OpenSecret(d, place), std::nullopt) << d;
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
