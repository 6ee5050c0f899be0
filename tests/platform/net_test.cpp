#include "platform/net.h"

#include <gtest/gtest.h>

namespace v5 {
namespace {

TEST(DottedAddress, OnlyFourDecimalNumbersUpTo255) {
  struct Case {
    const char* text;
    bool dotted;
  } cases[] = {{"127.0.0.1", true},
               {"0.0.0.0", true},
               {"255.255.255.255", true},
               {"256.0.0.1", false},
               {"1.2.3", false},
               {"1.2.3.4.5", false},
               {"1.2.3.4 ", false},
               {" 1.2.3.4", false},
               {"1..3.4", false},
               {"0001.2.3.4", false},
               {"a.b.c.d", false},
               {"", false},
               {"-d", false},
               {"1.2.3.4;x", false},
               {"localhost", false},
               // A leading zero would make the system's readers take the part as octal.
               {"010.1.1.1", false},
               {"1.2.3.04", false},
               {"00.0.0.0", false},
               {"10.100.0.1", true}};
  for (const auto& c : cases) EXPECT_EQ(IsDottedIPv4(c.text), c.dotted) << c.text;
}

TEST(UdpReceive, PortUnreachableIsAReceiveError) {
  UdpSocket closed;
  ASSERT_TRUE(closed.Open(nullptr, NetworkOrder(0x7F000001), 0));
  closed.SendTo({NetworkOrder(0x7F000001), 1}, std::vector<std::uint8_t>{'x'});  // binds a local port
  const std::uint16_t port = closed.LocalPort();
  closed.Close();

  UdpSocket s;
  ASSERT_TRUE(s.Open());
  s.EnableReceiveErrors();
  ASSERT_TRUE(s.SendTo({NetworkOrder(0x7F000001), port}, std::vector<std::uint8_t>{'D'}));
  std::vector<std::uint8_t> data;
  Endpoint from;
  EXPECT_EQ(s.Receive(data, from, 2000), UdpSocket::Result::Error);
  // The report is used up: the next wait is a plain time-out.
  EXPECT_EQ(s.Receive(data, from, 50), UdpSocket::Result::Timeout);
}

}  // namespace
}  // namespace v5
