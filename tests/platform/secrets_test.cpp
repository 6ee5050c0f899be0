// Base64 and SHA-256 as the rest of the program relies on them: the original alphabet with padding,
// all of a text or nothing, and digests of the standard's test vectors.
#include "platform/secrets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace v5 {
namespace {

TEST(Base64, EncodesAndDecodesWholeTextsOnly) {
  const struct {
    std::string bytes, text;
  } pairs[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      // The rest of RFC 4648's vectors.
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"tech:taj\xC3\xA9", "dGVjaDp0YWrDqQ=="},
      {std::string("\0\xFF\xFE", 3), "AP/+"},
  };
  for (const auto& p : pairs) {
    EXPECT_EQ(Base64Encode(p.bytes), p.text);
    EXPECT_EQ(Base64Decode(p.text), p.bytes) << p.text;
  }
  // Bits left over in a padded group ("Zh==" next to "Zg==") would give two texts for one string.
  for (const char* bad :
       {"Zg", "Zg=", "Zm9v!", "Zm9v\n", " Zm9v", "Zm9", "Zm-v", "Zm_v", "Zg==Zg==", "Zh==", "Zm9=", "===="})
    EXPECT_EQ(Base64Decode(bad), std::nullopt) << bad;
}

TEST(Sha256, BytesAndFiles) {
  EXPECT_EQ(Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex({'a', 'b', 'c'}), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  test::TempDir dir;
  // More than one read's worth, so that the pieces are joined in order.
  const std::string big(200000, 'a');
  const auto digest = DigestOfFile(dir.Write("big", big));
  ASSERT_TRUE(digest);
  EXPECT_EQ(digest->size, big.size());
  EXPECT_EQ(digest->sha256, Sha256Hex(std::vector<std::uint8_t>(big.begin(), big.end())));
  EXPECT_EQ(DigestOfFile(dir / "missing"), std::nullopt);
  EXPECT_EQ(DigestOfFile(dir.path()), std::nullopt) << "a folder";
}

// The digest does not depend on how the bytes are cut into pieces; a finished stream gives nothing more.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  std::vector<std::uint8_t> bytes(3 * 65536 + 7);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  const std::string whole = Sha256Hex(bytes);
  const std::size_t cuts[] = {1, 55, 56, 63, 64, 65, 4096, 65536, bytes.size()};
  for (const std::size_t piece : cuts) {
    Sha256Stream hash;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
      hash.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
    EXPECT_EQ(hash.Size(), bytes.size());
    const auto digest = hash.Finish();
    ASSERT_TRUE(digest) << piece;
    EXPECT_EQ(digest->sha256, whole) << piece;
    EXPECT_EQ(digest->size, bytes.size());
    EXPECT_EQ(hash.Finish(), std::nullopt) << "finished twice";
  }
  // The standard's two-block vector.
  const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  Sha256Stream hash;
  hash.Add(two.data(), 10);
  hash.Add(two.data() + 10, two.size() - 10);
  EXPECT_EQ(hash.Finish()->sha256, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

}  // namespace
}  // namespace v5
