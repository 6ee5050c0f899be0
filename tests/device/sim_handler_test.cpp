// The simulated device's command handlers end with what they serve: a configuration memory that is
// gone no longer answers, and no handler call runs on into it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "device/session.h"
#include "sim/command_server.h"
#include "sim/config_memory.h"
#include "support/fake_window.h"

namespace v5 {
namespace {

using sim::CommandServer;
using sim::Reply;

TEST(SimulatedDevice, AConfigurationMemoryThatIsGoneNoLongerAnswers) {
  CommandServer device;
  test::FakeWindow f;
  DeviceEndpoints e;
  e.command = device.Port();
  f.UseDevice("127.0.0.1", e);
  f.s().link.connectTimeoutMs = 1000;
  f.s().link.replyTimeoutMs = 1000;
  TDevicePacket& p = f.s().link.DevicePacket;
  const auto read = [&] {
    packets::MemoryRead(p, 0, 10);
    f.s().link.DeviceTransaction(true);
    EXPECT_FALSE(f.s().link.LinkFailed);
    return p.Length;
  };
  {
    sim::ConfigMemory memory(device, 4096);
    EXPECT_GT(read(), 0);
  }
  // The device's answer to a command it has no handler for.
  EXPECT_EQ(read(), 0);
  EXPECT_EQ(p.Status, 0);
}

TEST(SimulatedDevice, RemovingAHandlerWaitsForItsRunningCall) {
  CommandServer device;
  std::atomic<bool> started{false}, finished{false};
  device.SetHandler('G', 'S', [&](const sim::Request&) {
    started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    finished = true;
    return Reply::Status(0);
  });
  TcpClient client;
  ASSERT_TRUE(client.Connect("127.0.0.1", device.Port(), 1000, nullptr));
  const std::uint8_t query[] = {'#', 'G', 'S', 0, 0, 0};
  client.SendAll(query, sizeof query, 1000);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!started && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(started);
  device.RemoveHandler('G', 'S');
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace v5
