// Addresses and host names: digits and dots are an address or nothing, and a name's lookup is
// bounded and can be abandoned.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net.h"
#include "support/fake_names.h"

namespace v5 {
namespace {

using namespace std::chrono_literals;

TEST(ResolveIPv4, DigitsAndDotsAreAnAddressOrNothingAndNeverLookedUp) {
  test::FakeNames names({{"plant.test", 0xC0000205}});
  struct Case {
    const char* host;
    std::optional<std::uint32_t> ip;  // host byte order
    const char* error;
  } cases[] = {
      {"192.0.2.1", 0xC0000201, ""},
      {"0.0.0.0", 0, ""},
      {"999.1.1.1", std::nullopt, "Host not found: 999.1.1.1 (not an IPv4 address)"},
      {"010.1.1.1", std::nullopt, "Host not found: 010.1.1.1 (not an IPv4 address)"},
      {"1.2.3", std::nullopt, "Host not found: 1.2.3 (not an IPv4 address)"},
      {"1.2.3.4.5", std::nullopt, "Host not found: 1.2.3.4.5 (not an IPv4 address)"},
      {"3232235777", std::nullopt, "Host not found: 3232235777 (not an IPv4 address)"},
      {"1..2.3", std::nullopt, "Host not found: 1..2.3 (not an IPv4 address)"},
      {"plant.test", 0xC0000205, ""},
      {"other.test", std::nullopt, "Host not found: other.test (Name or service not known)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    std::string error;
    const auto ip = ResolveIPv4(c.host, &error);
    EXPECT_EQ(ip, c.ip ? std::optional<std::uint32_t>(NetworkOrder(*c.ip)) : std::nullopt);
    EXPECT_EQ(error, c.error);
  }
  EXPECT_EQ(names.Asked(), (std::vector<std::string>{"plant.test", "other.test"}));
}

// The caller stops waiting at its bound; the lookup ends later on its own and puts its answer where
// nobody reads it any more (the address sanitizer watches that place), and later lookups go on.
TEST(ResolveIPv4, LookupThatOutlivesItsBoundIsAbandoned) {
  auto gate = std::make_shared<test::Gate>();
  ScopedNameLookup slow([gate](const std::string&, std::string& reason) -> std::optional<std::uint32_t> {
    if (!gate->Wait(60s)) {
      reason = "never let go";
      return std::nullopt;
    }
    return NetworkOrder(0x7F000001);
  });
  std::string error;
  EXPECT_EQ(ResolveIPv4("slow.test", &error, std::chrono::steady_clock::now() + 200ms), std::nullopt);
  EXPECT_EQ(error, "Host not found: slow.test (Name lookup timed out)");

  gate->Open();
  error.clear();
  EXPECT_EQ(ResolveIPv4("slow.test", &error), NetworkOrder(0x7F000001)) << error;
}

}  // namespace
}  // namespace v5
