/*
 * Turns a scan range into a list of addresses, then finds devices by sending the one-byte probe
 * "D" to each address over one UDP socket. DiscoverDevices paces the probes against a schedule
 * fixed at the start, drains the socket between probes through receiveUntil, and then holds one
 * answer window after the last probe. Only the first answer from each address in the range is
 * kept.
 */
#include "device/discover.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <stdexcept>

#include "base/errors.h"
#include "platform/net.h"
#include "base/outside_text.h"

namespace v5 {
namespace {

// The smallest prefix taken, so a /N range never exceeds kMaxScanAddresses (a /22 holds 1024).
constexpr int kMinPrefix = 22;
constexpr std::size_t kAnswerReadSize = 8192;  // as much as the single probe reads

std::uint32_t ParseAddress(const std::string& text) {
  const auto address = ParseDottedAddress(text);
  if (!address) throw std::invalid_argument("\"" + OutsideText(text) + "\" is not an IPv4 address");
  return *address;
}

using Clock = std::chrono::steady_clock;

// Milliseconds until `t`, rounded up, so that a wait never ends early.
int MsUntil(Clock::time_point t) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(t - Clock::now()).count();
  // Example: 1500 µs left gives 2 ms; a deadline already passed gives 0, a poll that does not
  // wait.
  return us <= 0 ? 0 : static_cast<int>((us + 999) / 1000);
}

}  // namespace

std::optional<std::uint32_t> ParseDottedAddress(const std::string& text) {
  const auto a = ParseDottedIPv4(text);
  if (!a) return std::nullopt;
  return HostOrder(*a);
}

std::vector<std::uint32_t> ParseScanRange(const std::string& text) {
  std::uint64_t first = 0, last = 0;
  if (const auto slash = text.find('/'); slash != std::string::npos) {
    const std::string bits = text.substr(slash + 1);
    // Only one or two digits reach stoi, so the conversion cannot overflow or throw.
    if (bits.empty() || bits.size() > 2 || bits.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(bits) > 32)
      throw std::invalid_argument("\"" + OutsideText(bits) + "\" is not a prefix length (0 to 32)");
    const int prefix = std::stoi(bits);
    if (prefix < kMinPrefix) throw std::invalid_argument("/" + bits + " is larger than /22");
    const std::uint32_t size = 1u << (32 - prefix);
    first = ParseAddress(text.substr(0, slash)) & ~(size - 1);
    last = first + size - 1;
    if (prefix <= 30) ++first, --last;  // the network and broadcast addresses
  } else if (const auto dash = text.find('-'); dash != std::string::npos) {
    first = ParseAddress(text.substr(0, dash));
    last = ParseAddress(text.substr(dash + 1));
    if (last < first) throw std::invalid_argument("the range ends before it starts");
    if (last - first + 1 > kMaxScanAddresses)
      throw std::invalid_argument("the range is larger than /22 (" + std::to_string(kMaxScanAddresses) +
                                  " addresses)");
  } else {
    throw std::invalid_argument("expected A.B.C.D/N or FIRST-LAST, got \"" + OutsideText(text) + "\"");
  }
  std::vector<std::uint32_t> out;
  for (std::uint64_t a = first; a <= last; ++a) out.push_back(static_cast<std::uint32_t>(a));
  return out;
}

std::string DottedAddress(std::uint32_t address) {
  return DottedIPv4(NetworkOrder(address));
}

std::string DiscoverLine(std::uint32_t address, const std::vector<std::uint8_t>& answer) {
  std::string text;
  for (std::size_t i = 0; i < answer.size(); ++i) {
    const char c = static_cast<char>(answer[i]);
    // A CR right before an LF is skipped so that the pair becomes one separator: "A\r\nB" gives "A
    // / B".
    if (c == '\r' && i + 1 < answer.size() && answer[i + 1] == '\n') continue;
    if (c == '\r' || c == '\n')
      text += " / ";
    else
      text += c;
  }
  return DottedAddress(address) + " " + OutsideText(text);
}

std::vector<DiscoverAnswer> DiscoverDevices(const std::vector<std::uint32_t>& addresses,
                                            const DiscoverSettings& settings) {
  UdpSocket socket;
  std::string error;
  if (!socket.Open(&error)) throw CommandError("Probe socket: " + error);

  // The sorted copy lets each sender be checked by binary search; the map returns the answers in
  // ascending address order, whatever order the probes went in.
  std::vector<std::uint32_t> wanted(addresses);
  std::sort(wanted.begin(), wanted.end());
  std::map<std::uint32_t, std::vector<std::uint8_t>> answers;
  std::vector<std::uint8_t> datagram;
  // Takes every datagram that arrives until `until`; answers are kept as they come, so that a large
  // range never fills the socket's buffer.
  const auto receiveUntil = [&](Clock::time_point until) {
    for (;;) {
      Endpoint from;
      const auto r = socket.Receive(datagram, from, MsUntil(until), kAnswerReadSize);
      // Only a timeout at or past the deadline ends the wait; errors, empty datagrams and
      // datagrams from outside the range loop back for the time left.
      if (r == UdpSocket::Result::Timeout && Clock::now() >= until) return;
      if (r != UdpSocket::Result::Datagram || datagram.empty()) continue;
      const std::uint32_t sender = HostOrder(from.ip);
      // try_emplace keeps the first datagram of each sender and ignores its repeats.
      if (std::binary_search(wanted.begin(), wanted.end(), sender)) answers.try_emplace(sender, datagram);
    }
  };

  const std::vector<std::uint8_t> probe{'D'};
  const auto start = Clock::now();
  auto lastSent = start;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (settings.stopSending && settings.stopSending()) break;
    // Probe i waits for start + i × intervalUs (with 2000 µs, the 10th goes at 20 ms), so a slow
    // send does not push later probes back.
    receiveUntil(start + std::chrono::microseconds(static_cast<std::int64_t>(settings.intervalUs) * i));
    error.clear();
    if (!socket.SendTo({NetworkOrder(addresses[i]), settings.port}, probe, &error) && settings.onSendError)
      settings.onSendError(addresses[i], error);
    lastSent = Clock::now();
  }
  // The window counts from the last probe sent, or from start when stopSending stopped the first
  // one.
  receiveUntil(lastSent + std::chrono::milliseconds(settings.waitMs));

  std::vector<DiscoverAnswer> out;
  for (auto& [address, answer] : answers) out.push_back({address, std::move(answer)});
  return out;
}

}  // namespace v5
