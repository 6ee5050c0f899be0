// The waits of a command keep the window alive: while a command waits for the device, the window's
// keep-alive runs; outside a command it does not.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "device/authorise.h"
#include "device/session.h"
#include "firmware/tftp.h"
#include "base/errors.h"
#include "platform/net.h"
#include "sim/command_server.h"
#include "sim/probe_responder.h"
#include "sim/tftp_server.h"
#include "support/fake_window.h"

namespace v5 {
namespace {

constexpr int kSilence = 300;  // how long each device below stays silent before the wait gives up

struct Case {
  const char* name;
  std::function<void(test::FakeWindow&)> wait;  // one wait for a silent simulated device
};

const Case kCases[] = {
    {"probe reply",
     [](test::FakeWindow& f) {
       sim::ProbeResponder device;
       device.SetMode(sim::ProbeResponder::Mode::Silent);
       DeviceEndpoints e;
       e.probe = device.Port();
       f.UseDevice("127.0.0.1", e);
       f.s().link.probeWaitMs = kSilence;
       ProbeDevice(f.s(), 0);
     }},
    {"command link reply",
     [](test::FakeWindow& f) {
       sim::CommandServer device;
       sim::Fault silent;
       silent.kind = sim::Fault::Kind::Silent;
       device.AddFault(silent);
       DeviceEndpoints e;
       e.command = device.Port();
       f.UseDevice("127.0.0.1", e);
       f.s().link.replyTimeoutMs = kSilence;
       packets::StatusQuery(f.s().link.DevicePacket);
       EXPECT_THROW(f.s().link.DeviceTransaction(true), ConnectionError);
     }},
    {"host name lookup",
     [](test::FakeWindow& f) {
       sim::CommandServer device;
       // A name server that takes its time; the device itself answers at once.
       ScopedNameLookup slow([](const std::string&, std::string&) -> std::optional<std::uint32_t> {
         std::this_thread::sleep_for(std::chrono::milliseconds(kSilence));
         return NetworkOrder(0x7F000001);
       });
       DeviceEndpoints e;
       e.command = device.Port();
       f.UseDevice("vandu5.test", e);
       packets::StatusQuery(f.s().link.DevicePacket);
       f.s().link.DeviceTransaction(true);
       EXPECT_FALSE(f.s().link.LinkFailed);
     }},
    {"tftp acknowledgement",
     [](test::FakeWindow& f) {
       sim::TftpServerOptions o;
       o.silentRequests = 1;  // the first write request waits out its time, the second is answered
       sim::TftpServer device(o);
       TTFTPSend client(f.s());
       client.TargetHost = "127.0.0.1";
       client.TargetPort = std::to_string(device.Port());
       client.Timeout = kSilence;
       client.DataTimeout = 5000;
       client.Data() = Bytes(10, 0x42);
       EXPECT_TRUE(client.UploadData("jan", "heslo"));
     }},
};

TEST(CommandWaits, KeepTheWindowAliveWhileTheCommandRunsAndNotAfter) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    test::FakeWindow f;
    std::vector<bool> busy;  // whether a command ran, at each keep-alive
    f.services.onKeepAlive = [&] { busy.push_back(f.form.Busy()); };

    EXPECT_TRUE(f.form.RunCommand([&] { c.wait(f); }));
    EXPECT_FALSE(busy.empty());
    EXPECT_THAT(busy, ::testing::Each(true));

    busy.clear();
    c.wait(f);  // the same wait after the command has ended
    EXPECT_THAT(busy, ::testing::IsEmpty());
  }
}

}  // namespace
}  // namespace v5
