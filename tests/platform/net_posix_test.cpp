#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "platform/net.h"

namespace v5 {
namespace {

// A send that the network itself refuses fails at once with the system's reason instead of
// being tried again without end.
TEST(UdpSend, UnreachableNetworkFailsInsteadOfLooping) {
  // Only where no route leads there (the tests' private namespace): connecting a UDP socket sends
  // nothing and tells whether a route exists.
  Endpoint nowhere{htonl(0xC6336401) /* 198.51.100.1, documentation range */, 9};
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = nowhere.ip;
  sa.sin_port = htons(nowhere.port);
  UdpSocket routeCheck;
  ASSERT_TRUE(routeCheck.Open());
  if (::connect(static_cast<int>(routeCheck.Handle()), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0)
    GTEST_SKIP() << "a route leads off this machine; run the tests in their private network namespace";
  UdpSocket s;
  ASSERT_TRUE(s.Open());
  s.EnableReceiveErrors();
  std::string error;
  EXPECT_FALSE(s.SendTo(nowhere, std::vector<std::uint8_t>{'D'}, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace v5
