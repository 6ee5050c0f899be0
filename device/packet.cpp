#include "device/packet.h"

#include <algorithm>
#include <cstring>

namespace v5 {

std::vector<std::uint8_t> TDevicePacket::Wire() const {
  const std::size_t n = std::min<std::size_t>(Length, kDataSize);
  // One allocation of the final size: growing a six-byte vector by the data made GCC 12 warn of a
  // copy past its end (-Warray-bounds) where none was.
  std::vector<std::uint8_t> out(kHeaderSize + n);
  out[0] = Marker;
  out[1] = Group;
  out[2] = Command;
  out[3] = Status;
  out[4] = static_cast<std::uint8_t>(Length & 0xFF);
  out[5] = static_cast<std::uint8_t>(Length >> 8);
  std::copy_n(Data.begin(), n, out.begin() + kHeaderSize);
  return out;
}

void TDevicePacket::SetRequest(char group, char command, std::uint8_t status, std::uint16_t length) {
  Marker = '#';
  Group = static_cast<std::uint8_t>(group);
  Command = static_cast<std::uint8_t>(command);
  Status = status;
  Length = length;
}

namespace packets {

void Login(TDevicePacket& p, const std::vector<std::uint8_t>& user,
           const std::vector<std::uint8_t>& password) {
  p.SetRequest('I', 'A', 0, 18);
  // Each field holds at most 8 bytes and its zero; the caller refuses longer credentials. The
  // fields are cleared first so that no byte of an earlier request or credential travels along.
  const std::size_t u = std::min<std::size_t>(user.size(), 8), w = std::min<std::size_t>(password.size(), 8);
  std::fill_n(p.Data.begin(), 18, 0);
  std::copy_n(user.begin(), u, p.Data.begin());
  std::copy_n(password.begin(), w, p.Data.begin() + 9);
}

void MemoryWrite(TDevicePacket& p, std::uint16_t address, const std::uint8_t* bytes, std::uint8_t count,
                 std::uint8_t status) {
  count = std::min<std::uint8_t>(count, 100);
  p.SetRequest('X', 'W', status, static_cast<std::uint16_t>(count + 3));
  p.Data[0] = static_cast<std::uint8_t>(address & 0xFF);
  p.Data[1] = static_cast<std::uint8_t>(address >> 8);
  p.Data[2] = count;
  if (count) std::memcpy(p.Data.data() + 3, bytes, count);
}

void MemoryRead(TDevicePacket& p, std::uint16_t address, std::uint8_t count) {
  p.SetRequest('X', 'R', 0, 3);
  p.Data[0] = static_cast<std::uint8_t>(address & 0xFF);
  p.Data[1] = static_cast<std::uint8_t>(address >> 8);
  p.Data[2] = count;
}

void StatusQuery(TDevicePacket& p) {
  p.SetRequest('G', 'S', 0, 0);
}
void RefreshFirst(TDevicePacket& p) {
  p.SetRequest('G', 'g', 0, 0);
}
void RefreshSecond(TDevicePacket& p) {
  p.SetRequest('G', 'C', 0, 0);
}
void Restart(TDevicePacket& p) {
  p.SetRequest('X', 'B', 2, 0);
}

}  // namespace packets
}  // namespace v5
