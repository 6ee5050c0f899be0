// The request/reply record of the device's command protocol on TCP port 9760.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace v5 {

struct TDevicePacket {
  static constexpr std::size_t kHeaderSize = 6;
  static constexpr std::size_t kDataSize = 122;

  std::uint8_t Marker = 0;
  std::uint8_t Group = 0;
  std::uint8_t Command = 0;
  std::uint8_t Status = 0;
  std::uint16_t Length = 0;
  std::array<std::uint8_t, kDataSize> Data{};

  // Header and the first Length bytes of Data, as they travel. Length above 122 is cut to 122.
  std::vector<std::uint8_t> Wire() const;
  // Fills in a complete request header; Data is left as it is.
  void SetRequest(char group, char command, std::uint8_t status, std::uint16_t length);
};

// Small builders for the command table; each fills the whole request in the packet.
namespace packets {
void Login(TDevicePacket& p, const std::vector<std::uint8_t>& user, const std::vector<std::uint8_t>& password);
void MemoryWrite(TDevicePacket& p, std::uint16_t address, const std::uint8_t* bytes, std::uint8_t count,
                 std::uint8_t status);
void MemoryRead(TDevicePacket& p, std::uint16_t address, std::uint8_t count);
void StatusQuery(TDevicePacket& p);
void RefreshFirst(TDevicePacket& p);   // Gg
void RefreshSecond(TDevicePacket& p);  // GC
void Restart(TDevicePacket& p);        // XB, no reply
}  // namespace packets

}  // namespace v5
