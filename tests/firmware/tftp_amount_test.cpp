// The amounts a firmware transfer reports beside the progress bar, which the command-line
// program's progress line shows: each acknowledged block once, and the end however it ends.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "firmware/tftp.h"
#include "sim/tftp_server.h"
#include "support/fake_window.h"

namespace v5 {
namespace {

TEST(TftpAmounts, EachAcknowledgedBlockOnceThenTheEnd) {
  struct Case {
    const char* what;
    std::size_t size;
    std::optional<std::string> password;   // the device expects this one; the client sends "heslo"
    std::optional<std::uint16_t> errorAt;  // the device refuses this data block
    std::vector<std::string> expected;
  } cases[] = {
      {"full blocks and a rest",
       1300,
       std::nullopt,
       std::nullopt,
       {"start 1300", "+512", "+512", "+276", "end"}},
      {"a multiple of the block: an empty last block",
       1024,
       std::nullopt,
       std::nullopt,
       {"start 1024", "+512", "+512", "+0", "end"}},
      {"refused in the middle", 1300, std::nullopt, 2, {"start 1300", "+512", "end"}},
      {"credentials refused: no transfer starts", 1300, "other", std::nullopt, {"end"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::FakeWindow f;
    sim::TftpServerOptions o;
    o.password = c.password;
    if (c.errorAt) o.blockErrors[*c.errorAt] = {3, "disk full"};
    sim::TftpServer server(o);
    TTFTPSend client(f.s());
    client.TargetPort = std::to_string(server.Port());
    client.Data() = Bytes(c.size, 0x5A);
    client.UploadData("jan", "heslo");
    EXPECT_EQ(f.services.transfers, c.expected);
  }
}

}  // namespace
}  // namespace v5
