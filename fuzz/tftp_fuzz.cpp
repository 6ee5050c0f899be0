// The TFTP client's handling of replies, on a stand-in socket that hands over the fuzzer's bytes as
// datagrams (or time-outs and receive errors) at once, so an upload takes microseconds.
#include <algorithm>
#include <cstring>

#include "firmware/tftp.h"
#include "fuzz_support.h"

using namespace v5;
using namespace v5::fuzz;

namespace {

constexpr std::uint32_t Ip(std::uint8_t d) {
  return 127u | 0u << 8 | 0u << 16 | std::uint32_t(d) << 24;
}
const Endpoint kRequest{Ip(1), 69};
// Sources a reply can come from: the request port, two ports of the device, another host.
const Endpoint kSources[] = {kRequest, {Ip(1), 1069}, {Ip(1), 2000}, {Ip(2), 1069}};
const Bytes kWriteRequest{0, 2, 'j', 'a', 'n', 0, 'h', 'e', 's', 'l', 'o', 0};

class ScriptedSocket final : public TftpSocket {
 public:
  explicit ScriptedSocket(Input& in) : in_(in) {}
  std::vector<Bytes> sent;
  std::vector<Endpoint> sentTo;
  std::size_t receives = 0;
  bool open = false;

  bool Open() override {
    open = true;
    return true;
  }
  void Close() override { open = false; }
  bool SendTo(const Endpoint& to, const std::uint8_t* header, std::size_t headerSize,
              const std::uint8_t* payload, std::size_t payloadSize) override {
    FUZZ_CHECK(open);
    Bytes packet(header, header + headerSize);
    if (payloadSize) packet.insert(packet.end(), payload, payload + payloadSize);
    sent.push_back(std::move(packet));
    sentTo.push_back(to);
    return true;
  }
  UdpSocket::Result Receive(std::uint8_t* buffer, std::size_t capacity, std::size_t& length, Endpoint& from,
                            int) override {
    FUZZ_CHECK(open);
    ++receives;
    Bytes data;
    if (in_.Empty()) return UdpSocket::Result::Timeout;
    const std::uint8_t b = in_.Byte();
    if ((b & 3) == 0) return UdpSocket::Result::Timeout;
    if ((b & 3) == 1) return UdpSocket::Result::Error;
    from = kSources[b >> 2 & 3];
    if (b & 0x80) {
      // An acknowledgement of the last packet sent (or of the one before), so that the fuzzer
      // gets through the data phase without guessing block numbers.
      const Bytes& last = sent.back();
      std::uint16_t block = last[1] == 2 ? 0 : static_cast<std::uint16_t>(last[2] << 8 | last[3]);
      if (b & 0x40) --block;
      data = {0, 4, static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(block)};
      const Bytes trailer = in_.Take(b >> 4 & 3);
      data.insert(data.end(), trailer.begin(), trailer.end());
    } else {
      data = in_.Take(in_.Byte());
    }
    length = std::min(data.size(), capacity);
    if (length) std::memcpy(buffer, data.data(), length);
    return UdpSocket::Result::Datagram;
  }

 private:
  Input& in_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  Input in(bytes, size);
  const std::size_t imageSize = in.U16() % 3073;  // up to six full blocks and a final one
  Bytes image(imageSize);
  for (std::size_t i = 0; i < imageSize; ++i) image[i] = static_cast<std::uint8_t>(i * 13 + (i >> 9));

  Window win;
  ScriptedSocket socket(in);
  bool ok = false;
  int errorCode = 0;
  std::string errorString;
  {
    TTFTPSend client(win.s(), &socket);
    client.TargetHost = "127.0.0.1";
    client.Timeout = 0;
    client.DataTimeout = 0;
    client.Data() = image;
    ok = client.UploadData("jan", "heslo");
    errorCode = client.ErrorCode();
    errorString = client.ErrorString();
  }
  FUZZ_CHECK(!socket.open);
  FUZZ_CHECK(!win.w.ProgressBar1.Visible());

  // At most 21 write requests with one wait each, then 11 waits per block.
  const std::size_t blocks = imageSize / 512 + 1;
  FUZZ_CHECK(socket.receives <= 21 + 11 * blocks);
  FUZZ_CHECK(socket.sent.size() <= socket.receives + 1);

  // Write requests go to the request port; data blocks go in order to the one port learned from
  // the device's address, each carrying its part of the image.
  std::size_t nextBlock = 1, lastBlock = 0;
  const Endpoint* server = nullptr;
  for (std::size_t i = 0; i < socket.sent.size(); ++i) {
    const Bytes& p = socket.sent[i];
    if (p[1] == 2) {
      FUZZ_CHECK(p == kWriteRequest && socket.sentTo[i] == kRequest && nextBlock == 1);
      continue;
    }
    FUZZ_CHECK(p.size() >= 4 && p.size() <= 516 && p[0] == 0 && p[1] == 3);
    FUZZ_CHECK(socket.sentTo[i].ip == kRequest.ip);
    if (!server) server = &socket.sentTo[i];
    FUZZ_CHECK(socket.sentTo[i] == *server);
    const std::size_t block = static_cast<std::size_t>(p[2] << 8 | p[3]);
    FUZZ_CHECK(block == nextBlock || (lastBlock != 0 && block == lastBlock));
    const std::size_t offset = (block - 1) * 512;
    FUZZ_CHECK(p.size() - 4 == std::min<std::size_t>(512, imageSize - offset));
    FUZZ_CHECK(std::equal(p.begin() + 4, p.end(), image.begin() + static_cast<std::ptrdiff_t>(offset)));
    lastBlock = block;
    nextBlock = block + 1;
  }
  if (ok) FUZZ_CHECK(lastBlock == blocks && errorCode == 0 && errorString.empty());
  FUZZ_CHECK(errorString.find('\0') == std::string::npos);

  // hlcon, then one line per write request (at most 21), then hlsend once the data phase begins.
  const auto& log = win.w.log.lines;
  FUZZ_CHECK(!log.empty() && log.size() <= 1 + 21 + 1);
  for (const auto& line : log) FUZZ_CHECK(IsOneLine(line));
  return 0;
}
