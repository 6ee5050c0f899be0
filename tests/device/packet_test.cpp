/*
 * Checks the bytes each packet builder puts on the wire: a '#' marker, the group and command
 * letters, a status byte, a two-byte little-endian data length and then the data. One test builds
 * every command into a packet left dirty by an earlier use, and two check a full memory write and
 * the length field on its own.
 */
#include "device/packet.h"

#include <gtest/gtest.h>

#include <functional>

namespace v5 {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(DevicePacket, EveryCommandOnTheWire) {
  // Three data bytes; "XW final" sends only the first of them.
  const Bytes chunk = {0xDE, 0xAD, 0xBE};
  struct Case {
    const char* name;
    std::function<void(TDevicePacket&)> build;
    Bytes wire;
  };
  const Case cases[] = {
      {"IA",
       [](TDevicePacket& p) {
         // User and password each take a 9-byte field padded with zeros, so the data length is 18
         // and the password starts at data offset 9.
         packets::Login(p, {'u'}, {'p', 'w'});
       },
       {'#', 'I', 'A', 0, 18, 0, 'u', 0, 0, 0, 0, 0, 0, 0, 0, 'p', 'w', 0, 0, 0, 0, 0, 0, 0}},
      {"XW",
       [&](TDevicePacket& p) { packets::MemoryWrite(p, 390, chunk.data(), 3, 0); },
       {'#', 'X', 'W', 0, 6, 0, 0x86, 0x01, 3, 0xDE, 0xAD, 0xBE}},
      {"XW final",
       [&](TDevicePacket& p) { packets::MemoryWrite(p, 0x1F3F, chunk.data(), 1, 10); },
       {'#', 'X', 'W', 10, 4, 0, 0x3F, 0x1F, 1, 0xDE}},
      {"XW empty",
       [&](TDevicePacket& p) { packets::MemoryWrite(p, 0, nullptr, 0, 0); },
       {'#', 'X', 'W', 0, 3, 0, 0, 0, 0}},
      {"XR",
       [](TDevicePacket& p) { packets::MemoryRead(p, 390, 100); },
       {'#', 'X', 'R', 0, 3, 0, 0x86, 0x01, 100}},
      {"GS", [](TDevicePacket& p) { packets::StatusQuery(p); }, {'#', 'G', 'S', 0, 0, 0}},
      {"Gg", [](TDevicePacket& p) { packets::RefreshFirst(p); }, {'#', 'G', 'g', 0, 0, 0}},
      {"GC", [](TDevicePacket& p) { packets::RefreshSecond(p); }, {'#', 'G', 'C', 0, 0, 0}},
      {"XB", [](TDevicePacket& p) { packets::Restart(p); }, {'#', 'X', 'B', 2, 0, 0}},
  };
  // The status byte is the last argument of MemoryWrite (10 in "XW final") and 2 for a restart;
  // the address goes low byte first, so 390 becomes 0x86 0x01.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Start from whatever a previous reply left: every header field must be set anew.
    TDevicePacket p;
    p.Marker = 0x55;
    p.Status = 0x77;
    p.Length = 122;
    p.Data.fill(0x99);
    c.build(p);
    EXPECT_EQ(p.Wire(), c.wire);
  }
}

TEST(DevicePacket, FullChunkFillsTheLargestRequest) {
  Bytes image(100);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i);
  TDevicePacket p;
  // A 100-byte chunk plus the 2-byte address and 1-byte count gives a data length of 103.
  packets::MemoryWrite(p, 3900, image.data(), 100, 0);
  const Bytes wire = p.Wire();
  ASSERT_EQ(wire.size(), 6u + 103u);
  EXPECT_EQ(wire[4], 103);
  EXPECT_EQ(wire[5], 0);
  EXPECT_EQ(Bytes(wire.begin() + 9, wire.end()), image);
}

TEST(DevicePacket, LengthIsLittleEndianAndTheWireNeverRunsPastData) {
  TDevicePacket p;
  // The length 0x0102 (258) is larger than the data array holds.
  p.SetRequest('G', 'S', 0, 0x0102);
  const Bytes wire = p.Wire();
  EXPECT_EQ(wire[4], 0x02);
  EXPECT_EQ(wire[5], 0x01);
  // The wire is cut at kDataSize, even though the header still announces 258.
  EXPECT_EQ(wire.size(), 6u + TDevicePacket::kDataSize);
}

}  // namespace
}  // namespace v5
