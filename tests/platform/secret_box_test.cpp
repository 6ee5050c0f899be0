// The protected form of the stored password: who can open it, damaged forms, a key file that is no
// key. (Where the key lives and its modes: secret_box_posix_test.cpp.)
#include <gtest/gtest.h>

#include <fstream>

#include "platform/errors.h"
#include "platform/secrets.h"
#include "secret_box_fixture.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

using test::TempDir;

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

}  // namespace
}  // namespace v5
