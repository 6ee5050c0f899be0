// The protected form of the stored password: who can open it, damaged forms, the other system's
// form. (The key file on Linux, where it lives and its modes: secret_box_posix_test.cpp.)
#include <gtest/gtest.h>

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

// A settings file carried between Linux and Windows: the other system's form is known as a
// protected password (so it is kept for that system), but this one cannot open it.
TEST_F(SecretBox, TheOtherSystemsFormIsProtectedButCannotBeOpened) {
  const std::string_view other = kProtectedMarker == kSecretBoxMarker ? kUserDataMarker : kSecretBoxMarker;
  EXPECT_NE(kSecretBoxMarker, kUserDataMarker);
  const std::string samples[] = {
      // "heslo", protected on Linux and on Windows.
      "v5box1:VJSGpe+IlHMkPapfNyh7DBLBrPWJPQ/ofbN3MJiRnBgon3nbQoqvGbtMxDe9ZSsX75LBVSkG84g=",
      "v5dpapi1:"
      "ogAAAAEAAABXaW5lIENyeXB0MzIgb2sAAQAAAFdpbmUgQ3J5cHQzMiBvawAAAAAAAgAAAAAAA2YAAKgAAAAQAAAAV2luZSBDcn"
      "lwdDMyIG9rAAAAAAAEgAAAoAAAABAAAACaMiUwKKBg1Y405A/"
      "MVIOBGAAAAL264JY2byfVB8iRGnO0+7RAj4o8bm8VhhQAAADXgB1Rm0LZ"
      "PvEZ20KFOly4SQ1AkA==",
      // This system's own form of it under the other marker.
      std::string(other) + ProtectSecret("heslo", place).substr(kProtectedMarker.size()),
  };
  for (const std::string& s : samples) {
    EXPECT_TRUE(IsProtectedSecret(s)) << s;
    if (s.starts_with(other)) {
      EXPECT_EQ(OpenSecret(s, place), std::nullopt) << s;
    }
  }
}

}  // namespace
}  // namespace v5
