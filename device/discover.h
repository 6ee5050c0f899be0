// Finding devices: the presence probe sent to every address of a range, with the answers collected
// in one window after the last probe.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace v5 {

// Largest range a scan takes: the addresses of a /22.
constexpr std::size_t kMaxScanAddresses = 1024;

// The addresses (host byte order, ascending) of "A.B.C.D/N" with N from 22 to 32, or of
// "FIRST-LAST" (both included, at most kMaxScanAddresses). A /N up to /30 leaves out its network and
// broadcast addresses. Throws std::invalid_argument with the reason for anything else.
std::vector<std::uint32_t> ParseScanRange(const std::string& text);

// A dotted IPv4 address (four decimal numbers 0..255, nothing else) in host byte order.
std::optional<std::uint32_t> ParseDottedAddress(const std::string& text);

// Dotted form of an address in host byte order.
std::string DottedAddress(std::uint32_t address);

// The line of one answering device: its address, a blank, and the answer with CR LF, LF and CR
// shown as " / ", the rest written as outside text.
std::string DiscoverLine(std::uint32_t address, const std::vector<std::uint8_t>& answer);

struct DiscoverAnswer {
  std::uint32_t address = 0;  // host byte order
  std::vector<std::uint8_t> answer;
};

struct DiscoverSettings {
  std::uint16_t port = 30303;
  int intervalUs = 2000;  // at most 500 probes a second
  int waitMs = 3000;      // the answer window after the last probe
  // Called for an address whose probe could not be sent; the scan goes on.
  std::function<void(std::uint32_t address, const std::string& error)> onSendError;
  // Asked before each probe: true sends no more probes (the answer window still runs).
  std::function<bool()> stopSending;
};

// Sends "D" to every address, paced, and gives the first non-empty datagram that came from each
// address of the range, sorted by address. Datagrams from elsewhere are ignored. Throws CommandError
// when no socket can be opened.
std::vector<DiscoverAnswer> DiscoverDevices(const std::vector<std::uint32_t>& addresses,
                                            const DiscoverSettings& settings);

}  // namespace v5
