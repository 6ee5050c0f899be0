// Shared pieces of the configuration tests: sample images and a window wired to an in-process
// device with a configuration memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config/image.h"
#include "sim/command_server.h"
#include "sim/config_memory.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"

namespace v5::test {

using Bytes = std::vector<std::uint8_t>;

// Every byte differs from its neighbours, so a byte from the wrong address shows; the sensor-type
// table holds no DS entry.
inline Bytes PatternImage(std::size_t size, std::uint8_t seed = 17) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>((i * 31 + seed) % 251 + 1);
  for (int i = 0; i < cfgmap::kSensorCount; ++i) b[cfgmap::kSensorTypes + i] = 'K';
  return b;
}

inline void Stamp(Bytes& b, const char* signature, int version) {
  b[0] = static_cast<std::uint8_t>(version);
  std::memcpy(b.data() + 1, signature, std::strlen(signature));
}

inline Bytes FirstModelFile(int version = 7) {
  Bytes b = PatternImage(cfgmap::kFirstModelSize);
  Stamp(b, cfgmap::kFirstSignature, version);
  return b;
}

inline Bytes SecondModelFile() {
  Bytes b = PatternImage(cfgmap::kSecondModelSize);
  Stamp(b, cfgmap::kSecondSignature, 0);
  return b;
}

// (address, count, Status) of one memory write.
struct Chunk {
  int address, count, status;
  bool operator==(const Chunk&) const = default;
};
inline void PrintTo(const Chunk& c, std::ostream* os) {
  *os << "(" << c.address << "," << c.count << ",st" << c.status << ")";
}

// The chunks of one range: full chunks of 100, then the final chunk with `finalStatus`.
inline std::vector<Chunk> RangeChunks(int start, int end, int finalStatus) {
  std::vector<Chunk> out;
  int a = start;
  for (; end - a >= 100; a += 100) out.push_back({a, 100, 0});
  out.push_back({a, end - a, finalStatus});
  return out;
}

inline std::vector<Chunk> Concat(std::initializer_list<std::vector<Chunk>> parts) {
  std::vector<Chunk> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A window whose address field points at an in-process device of the chosen model.
struct DeviceFixture : ::testing::Test {
  explicit DeviceFixture(std::size_t memorySize = cfgmap::kFirstModelSize) : memory(device, memorySize) {
    DeviceEndpoints e;
    e.command = device.Port();
    f.UseDevice("127.0.0.1", e);
    f.s().link.connectTimeoutMs = 1000;
    f.s().link.replyTimeoutMs = 2000;
  }

  std::vector<Chunk> Written() const {
    std::vector<Chunk> out;
    for (const auto& w : memory.Writes()) out.push_back({w.address, w.count, w.status});
    return out;
  }
  // Connection numbers the device saw requests on, without repeats.
  std::vector<int> ConnectionsUsed() const {
    std::vector<int> out;
    for (const auto& r : device.Requests())
      if (out.empty() || out.back() != r.connection) out.push_back(r.connection);
    return out;
  }
  // A port on loopback where nothing listens.
  static std::uint16_t DeadPort() {
    sim::CommandServer gone;
    return gone.Port();
  }
  void UseDeadDevice() {
    DeviceEndpoints e;
    e.command = DeadPort();
    f.UseDevice("127.0.0.1", e);
  }

  sim::CommandServer device;
  sim::ConfigMemory memory;
  FakeWindow f;
  TempDir dir;
};

}  // namespace v5::test
