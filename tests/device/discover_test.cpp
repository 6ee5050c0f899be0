// Finding devices: address ranges, answer lines and the paced scan against probe responders on
// loopback addresses of their own.
#include "device/discover.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "sim/probe_responder.h"

namespace v5 {
namespace {

std::uint32_t A(const std::string& dotted) {
  return *ParseDottedAddress(dotted);
}

TEST(ScanRange, PrefixesAndSpans) {
  struct Case {
    const char* text;
    std::size_t count;
    const char* first;
    const char* last;
  } cases[] = {
      // Up to /30 the network and broadcast addresses stay out.
      {"127.0.0.0/28", 14, "127.0.0.1", "127.0.0.14"},
      {"127.0.0.9/28", 14, "127.0.0.1", "127.0.0.14"},  // host bits do not move the network
      {"198.18.2.0/30", 2, "198.18.2.1", "198.18.2.2"},
      {"198.18.2.4/31", 2, "198.18.2.4", "198.18.2.5"},
      {"198.18.2.9/32", 1, "198.18.2.9", "198.18.2.9"},
      {"198.18.0.0/22", 1022, "198.18.0.1", "198.18.3.254"},
      {"255.255.255.255/32", 1, "255.255.255.255", "255.255.255.255"},
      // FIRST-LAST takes both ends and everything between, .255 and .0 included.
      {"198.18.0.250-198.18.1.3", 10, "198.18.0.250", "198.18.1.3"},
      {"198.18.0.7-198.18.0.7", 1, "198.18.0.7", "198.18.0.7"},
      {"198.18.0.0-198.18.3.255", 1024, "198.18.0.0", "198.18.3.255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = ParseScanRange(c.text);
    ASSERT_EQ(got.size(), c.count);
    EXPECT_EQ(DottedAddress(got.front()), c.first);
    EXPECT_EQ(DottedAddress(got.back()), c.last);
    for (std::size_t i = 1; i < got.size(); ++i) ASSERT_EQ(got[i], got[i - 1] + 1);
  }
}

TEST(ScanRange, RefusesWhatIsNotARangeOrTooLarge) {
  for (const char* text :
       {"198.18.0.0/21", "198.18.0.0/0", "198.18.0.0/33", "198.18.0.0/", "198.18.0.0/x", "198.18.0.0/2a",
        "198.18.0.0/024", "198.18.0.0-198.18.4.0", "198.18.0.9-198.18.0.8", "198.18.0.256/24", "host/24",
        "198.18.0.1", "", "198.18.0.1-", "-198.18.0.1", "198.18.0.01/24", " 198.18.0.0/24"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ParseScanRange(text), std::invalid_argument);
  }
}

// The reason names what was given, escaped and cut: a range from a script cannot put a line break or
// a terminal control sequence into the error line.
TEST(ScanRange, ReasonShowsTheTextEscaped) {
  struct Case {
    std::string text, reason;
  } cases[] = {
      {"198.18.0.0\n\x1b[2J", "expected A.B.C.D/N or FIRST-LAST, got \"198.18.0.0\\n\\x1B[2J\""},
      {"198.18.0.1\r-198.18.0.2", "\"198.18.0.1\\r\" is not an IPv4 address"},
      {"198.18.0.0/\t1", "\"\\t1\" is not a prefix length (0 to 32)"},
      {std::string(300, 'x') + "-1.2.3.4", "\"" + std::string(200, 'x') + "…\" is not an IPv4 address"},
  };
  for (const Case& c : cases) {
    try {
      ParseScanRange(c.text);
      ADD_FAILURE() << c.reason;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), c.reason);
    }
  }
}

TEST(DiscoverLineText, LineBreaksAsSlashesAndTheRestEscaped) {
  const std::uint32_t a = A("127.0.0.2");
  struct Case {
    std::string answer, line;
  } cases[] = {
      {"Vandu5.1", "127.0.0.2 Vandu5.1"},
      {"A\r\nB\nC\rD", "127.0.0.2 A / B / C / D"},
      {"A\n\rB", "127.0.0.2 A /  / B"},  // LF then CR are two breaks
      {"x\r\n", "127.0.0.2 x / "},
      {"\x1b[2J\tok\\", "127.0.0.2 \\x1B[2J\\tok\\\\"},
      {"\xff\xc3\xa9", "127.0.0.2 \\xFFé"},
      {std::string(250, 'z'), "127.0.0.2 " + std::string(200, 'z') + "\u2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(DiscoverLine(a, std::vector<std::uint8_t>(c.answer.begin(), c.answer.end())), c.line);
  }
}

// Responders on 127.0.0.2 .. 127.0.0.5, all on one port, and scan settings aimed at it that record
// every send error.
struct DiscoverScan : ::testing::Test {
  DiscoverScan() {
    for (int attempt = 0; attempt < 20 && all.empty(); ++attempt) {
      try {
        std::uint16_t port = 0;
        for (int i = 2; i <= 5; ++i) {
          all.push_back(std::make_unique<sim::ProbeResponder>(port, "127.0.0." + std::to_string(i)));
          port = all.front()->Port();
        }
      } catch (const std::runtime_error&) {
        all.clear();
      }
    }
    if (all.empty()) throw std::runtime_error("no common port for the responders");
    settings.port = all.front()->Port();
    settings.waitMs = 500;
    settings.onSendError = [this](std::uint32_t a, const std::string& e) {
      errors.push_back(DottedAddress(a) + ": " + e);
    };
  }
  sim::ProbeResponder& at(int lastByte) { return *all[static_cast<std::size_t>(lastByte - 2)]; }

  std::vector<std::unique_ptr<sim::ProbeResponder>> all;
  DiscoverSettings settings;
  std::vector<std::string> errors;
};

TEST_F(DiscoverScan, FirstNonEmptyAnswerOfEachAddressSortedAndOneProbeEach) {
  at(3).SetMode(sim::ProbeResponder::Mode::Silent);
  at(4).SetMode(sim::ProbeResponder::Mode::Empty);
  at(5).SetAnswer({'x', '\n', 'y'});
  // Given in descending order: the answers still come sorted.
  const auto answers = DiscoverDevices(
      {A("127.0.0.6"), A("127.0.0.5"), A("127.0.0.4"), A("127.0.0.3"), A("127.0.0.2"), A("127.0.0.1")},
      settings);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(DottedAddress(answers[0].address), "127.0.0.2");
  EXPECT_EQ(std::string(answers[0].answer.begin(), answers[0].answer.end()), "Vandu5.1 simulator");
  EXPECT_EQ(DottedAddress(answers[1].address), "127.0.0.5");
  EXPECT_EQ(answers[1].answer, (std::vector<std::uint8_t>{'x', '\n', 'y'}));
  EXPECT_TRUE(errors.empty());
  for (int i = 2; i <= 5; ++i)
    EXPECT_EQ(at(i).Received(), (std::vector<std::vector<std::uint8_t>>{{'D'}})) << "127.0.0." << i;
}

TEST_F(DiscoverScan, ASendErrorIsReportedAndTheScanGoesOn) {
  // The loopback broadcast address cannot be sent to without permission: the send fails locally.
  const auto answers = DiscoverDevices({A("127.255.255.255"), A("127.0.0.2")}, settings);
  EXPECT_EQ(errors, std::vector<std::string>{"127.255.255.255: Permission denied"});
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(DottedAddress(answers[0].address), "127.0.0.2");
}

TEST_F(DiscoverScan, AtMostFiveHundredProbesASecond) {
  settings.waitMs = 0;
  std::vector<std::uint32_t> addresses;
  for (int i = 0; i < 101; ++i) addresses.push_back(A("127.0.1.0") + static_cast<std::uint32_t>(i));
  // A lower bound only: a loaded machine makes the scan slower, never faster.
  const auto start = std::chrono::steady_clock::now();
  DiscoverDevices(addresses, settings);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

TEST_F(DiscoverScan, StopSendsNoFurtherProbes) {
  int asked = 0;
  settings.stopSending = [&] { return ++asked > 1; };
  const auto answers = DiscoverDevices({A("127.0.0.2"), A("127.0.0.3")}, settings);
  ASSERT_EQ(answers.size(), 1u);  // the probe already sent still gets its answer window
  EXPECT_TRUE(at(3).Received().empty());
}

}  // namespace
}  // namespace v5
