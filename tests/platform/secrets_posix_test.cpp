// Base64 on Linux reads stored passwords that libsodium's decoder wrote and read before: every text
// it takes or refuses is taken or refused alike, with the same bytes.
#include <gtest/gtest.h>
#include <sodium.h>

#include <optional>
#include <string>

#include "platform/secrets.h"

namespace v5 {
namespace {

std::optional<std::string> SodiumDecode(const std::string& text) {
  if (text.empty()) return std::string();
  std::string bytes(text.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  bytes.resize(length);
  return bytes;
}

// Every text of up to five characters from letters that stand for values with low bits set or
// clear, the padding, the URL-safe letters and stray characters.
TEST(Base64, TakesAndRefusesWhatLibsodiumDoes) {
  ASSERT_GE(sodium_init(), 0);
  const std::string letters = "AQgh/+=-_! ";
  std::size_t taken = 0;
  for (std::size_t length = 0; length <= 5; ++length) {
    std::size_t count = 1;
    for (std::size_t i = 0; i < length; ++i) count *= letters.size();
    for (std::size_t n = 0; n < count; ++n) {
      std::string text;
      for (std::size_t k = 0, rest = n; k < length; ++k, rest /= letters.size())
        text += letters[rest % letters.size()];
      const std::optional<std::string> expected = SodiumDecode(text);
      ASSERT_EQ(Base64Decode(text), expected) << '"' << text << '"';
      taken += expected.has_value();
    }
  }
  EXPECT_GT(taken, 100u) << "the letters make enough valid texts to compare";
}

TEST(Base64, EncodesAsLibsodiumDoes) {
  std::string bytes;
  for (int i = 0; i < 40; ++i) {
    std::string expected(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(expected.data(), expected.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    expected.pop_back();  // the terminating zero
    EXPECT_EQ(Base64Encode(bytes), expected) << bytes.size() << " bytes";
    bytes += static_cast<char>(i * 97 + 13);
  }
}

}  // namespace
}  // namespace v5
