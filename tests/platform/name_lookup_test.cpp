// Addresses and host names: digits and dots are an address or nothing, and a name's lookup is
// bounded and can be abandoned.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net.h"
#include "support/fake_names.h"

namespace v5 {
namespace {

using namespace std::chrono_literals;

TEST(ResolveIPv4, NumbersAndDotsAreAnAddressOrNothingAndNeverLookedUp) {
  test::FakeNames names({{"plant.test", 0xC0000205}, {"cafe.be", 0xC0000206}, {"0xcafe.be", 0xC0000207}});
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
      // Hexadecimal parts, as the system's own address reading takes them.
      {"0x7f.1", std::nullopt, "Host not found: 0x7f.1 (not an IPv4 address)"},
      {"0X7F.0.0.1", std::nullopt, "Host not found: 0X7F.0.0.1 (not an IPv4 address)"},
      {"127.0.0.0x1", std::nullopt, "Host not found: 127.0.0.0x1 (not an IPv4 address)"},
      {"0xffffffff", std::nullopt, "Host not found: 0xffffffff (not an IPv4 address)"},
      {"0x", std::nullopt, "Host not found: 0x (not an IPv4 address)"},
      {"0xAbC.0x0.010.0", std::nullopt, "Host not found: 0xAbC.0x0.010.0 (not an IPv4 address)"},
      // Letters that are no number make a name.
      {"cafe.be", 0xC0000206, ""},
      {"0xcafe.be", 0xC0000207, ""},
      {"0x7g.1", std::nullopt, "Host not found: 0x7g.1 (Name or service not known)"},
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
  EXPECT_EQ(names.Asked(),
            (std::vector<std::string>{"cafe.be", "0xcafe.be", "0x7g.1", "plant.test", "other.test"}));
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

// Each lookup that outlived its bound holds a thread until the system lets go of it: a name server
// that never answers may hold a few, and past them no lookup is started until one has ended.
TEST(ResolveIPv4, LookupsThatOutliveTheirBoundAreCapped) {
  const auto settled = [] {
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
      if (OutlivedLookupsRunning() == 0) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  };
  ASSERT_TRUE(settled());  // lookups of earlier tests have ended
  auto gate = std::make_shared<test::Gate>();
  auto started = std::make_shared<std::atomic<int>>(0);
  ScopedNameLookup stuck(
      [gate, started](const std::string&, std::string& reason) -> std::optional<std::uint32_t> {
        ++*started;
        if (!gate->Wait(60s)) reason = "never let go";
        return std::nullopt;
      });
  std::string error;
  for (int i = 0; i < kOutlivedLookupsMax; ++i) {
    EXPECT_EQ(ResolveIPv4("stuck.test", &error, std::chrono::steady_clock::now() + 20ms), std::nullopt);
    EXPECT_EQ(error, "Host not found: stuck.test (Name lookup timed out)");
  }
  EXPECT_EQ(OutlivedLookupsRunning(), kOutlivedLookupsMax);
  // A longer bound changes nothing: no lookup is started at all.
  EXPECT_EQ(ResolveIPv4("other.test", &error, std::chrono::steady_clock::now() + 5s), std::nullopt);
  EXPECT_EQ(error, "Host not found: other.test (lookup still running)");
  // Addresses need no lookup and still pass.
  EXPECT_EQ(ResolveIPv4("192.0.2.9", &error), NetworkOrder(0xC0000209));
  EXPECT_EQ(started->load(), kOutlivedLookupsMax);

  gate->Open();
  ASSERT_TRUE(settled());
  test::FakeNames names({{"plant.test", 0xC0000205}});
  EXPECT_EQ(ResolveIPv4("plant.test", &error), NetworkOrder(0xC0000205)) << error;
}

}  // namespace
}  // namespace v5
