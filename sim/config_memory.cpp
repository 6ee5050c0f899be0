/*
 * Simulates the device's configuration memory through handlers on a CommandServer: XW writes and
 * XR reads bytes at a 16-bit address, GS reports a status byte, and Gg and GC are only
 * acknowledged. Every handled command is logged, and tests can refuse or drop chosen writes. The
 * destructor removes the handlers, waiting for running calls, before the members they use go.
 */
#include "sim/config_memory.h"

#include <algorithm>
#include <utility>

namespace v5::sim {
namespace {

// Status for a write or read that is malformed or out of range.
constexpr std::uint8_t kRefused = 1;
// The commands the memory serves.
constexpr std::pair<char, char> kCommands[] = {{'X', 'W'}, {'X', 'R'}, {'G', 'S'}, {'G', 'g'}, {'G', 'C'}};
constexpr int kMaxChunk = 100;

int Address(const Request& r) {
  // Little-endian address in the first two data bytes; callers first check that there are at least
  // three.
  return r.data[0] | (r.data[1] << 8);
}

}  // namespace

ConfigMemory::ConfigMemory(CommandServer& server, std::size_t size)
    : server_(server), size_(size), memory_(size) {
  server_.SetHandler('X', 'W', [this](const Request& r) { return MemoryWrite(r); });
  server_.SetHandler('X', 'R', [this](const Request& r) { return MemoryRead(r); });
  server_.SetHandler('G', 'S', [this](const Request& r) {
    std::lock_guard lock(mutex_);
    return Record(r, Reply::Status(0, {0, statusByte_}));
  });
  for (char c : {'g', 'C'})
    server_.SetHandler('G', c, [this](const Request& r) {
      std::lock_guard lock(mutex_);
      return Record(r, Reply::Status(0));
    });
}

ConfigMemory::~ConfigMemory() {
  for (const auto& [group, command] : kCommands) server_.RemoveHandler(group, command);
}

std::vector<std::uint8_t> ConfigMemory::Contents() const {
  std::lock_guard lock(mutex_);
  return memory_;
}

void ConfigMemory::Load(const std::vector<std::uint8_t>& bytes) {
  std::lock_guard lock(mutex_);
  // Bytes beyond the memory's size are ignored; a shorter load leaves the rest unchanged.
  std::copy_n(bytes.begin(), std::min(bytes.size(), memory_.size()), memory_.begin());
}

void ConfigMemory::SetStatusByte(std::uint8_t status) {
  std::lock_guard lock(mutex_);
  statusByte_ = status;
}

std::vector<ConfigMemory::Write> ConfigMemory::Writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

std::vector<std::string> ConfigMemory::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

std::vector<std::pair<int, int>> ConfigMemory::Reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

void ConfigMemory::RefuseWrite(std::size_t n, std::uint8_t status) {
  std::lock_guard lock(mutex_);
  // n counts from the writes already recorded: with 4 recorded, n = 2 refuses the sixth write.
  refusals_.push_back({writes_.size() + n, status});
}

void ConfigMemory::DropAtWrite(std::size_t n) {
  // The server counts its faults from the moment they are added, as this method promises.
  Fault f;
  f.kind = Fault::Kind::Drop;
  f.group = 'X';
  f.command = 'W';
  f.from = n;
  f.count = 1;
  server_.AddFault(f);
}

Reply ConfigMemory::Record(const Request& r, Reply reply) {
  // Called with mutex_ held, since commands_ is shared with Commands().
  commands_.push_back(std::string{r.group, r.command});
  return reply;
}

void ConfigMemory::OnWrite(WriteHook hook) {
  std::lock_guard lock(mutex_);
  onWrite_ = std::move(hook);
}

Reply ConfigMemory::MemoryWrite(const Request& r) {
  std::unique_lock lock(mutex_);
  Write w;
  w.status = r.status;
  w.connection = r.connection;
  w.at = std::chrono::system_clock::now();
  bool malformed = r.data.size() < 3;
  if (!malformed) {
    w.address = Address(r);
    w.count = r.data[2];
    w.bytes.assign(r.data.begin() + 3, r.data.end());
    // Refused when count exceeds 100, disagrees with the bytes sent, or runs past the end: address
    // 1000, count 50 in a 1024-byte memory fails.
    malformed = w.count > kMaxChunk || static_cast<std::size_t>(w.count) != w.bytes.size() ||
                static_cast<std::size_t>(w.address + w.count) > memory_.size();
  }
  std::uint8_t status = malformed ? kRefused : 0;
  // A scheduled refusal for this write number replaces the computed status; with several, the last
  // one wins.
  for (const auto& [number, refusal] : refusals_)
    if (number == writes_.size() + 1) status = refusal;
  w.refused = status != 0;
  const bool stored = !w.refused;
  if (stored) std::copy(w.bytes.begin(), w.bytes.end(), memory_.begin() + w.address);
  // Recorded whether refused or not, so the write numbering matches the refusal schedule.
  writes_.push_back(std::move(w));
  Reply reply = Record(r, Reply::Status(status));
  // The hook sees a copy, outside the lock: it may take its time or ask the memory again.
  if (stored && onWrite_) {
    // Copies taken before unlocking, so a concurrent OnWrite or write cannot change what this call
    // sees.
    const auto hook = onWrite_;
    const std::vector<std::uint8_t> contents = memory_;
    lock.unlock();
    hook(contents, r.connection);
  }
  return reply;
}

Reply ConfigMemory::MemoryRead(const Request& r) {
  std::lock_guard lock(mutex_);
  if (r.data.size() < 3) return Record(r, Reply::Status(kRefused));
  const int address = Address(r), count = r.data[2];
  // Every request with an address and count is recorded, even one refused for its range below.
  reads_.push_back({address, count});
  if (count > kMaxChunk || static_cast<std::size_t>(address + count) > memory_.size())
    return Record(r, Reply::Status(kRefused));
  return Record(r, Reply::Status(0, std::vector<std::uint8_t>(memory_.begin() + address,
                                                              memory_.begin() + address + count)));
}

}  // namespace v5::sim
