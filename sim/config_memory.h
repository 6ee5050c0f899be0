// The simulated device's configuration memory, served on the command port: memory write XW,
// memory read XR, status query GS and the refresh pair Gg, GC. It records what it was asked and
// can refuse a write or drop the connection at a chosen write.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sim/command_server.h"

namespace v5::sim {

class ConfigMemory {
 public:
  // Installs its commands on `server`. `size` is the model's image size (4096 or 8000); the memory
  // starts zeroed.
  ConfigMemory(CommandServer& server, std::size_t size);
  // Takes its commands off the server, waiting for one that is being served.
  ~ConfigMemory();
  ConfigMemory(const ConfigMemory&) = delete;
  ConfigMemory& operator=(const ConfigMemory&) = delete;

  // One memory write as it arrived.
  struct Write {
    int address = 0;
    int count = 0;
    std::uint8_t status = 0;  // the request's Status
    bool refused = false;     // answered with a non-zero Status and not stored
    int connection = 0;
    std::vector<std::uint8_t> bytes;
    std::chrono::system_clock::time_point at;  // when it was served
  };

  std::size_t Size() const { return size_; }
  std::vector<std::uint8_t> Contents() const;
  // Replaces the memory; `bytes` shorter than the memory leave the rest as it is.
  void Load(const std::vector<std::uint8_t>& bytes);
  // The byte the status query answers in its reply's Data byte 1.
  void SetStatusByte(std::uint8_t status);

  std::vector<Write> Writes() const;
  // Every command this memory served, in order: "XW", "XR", "GS", "Gg", "GC".
  std::vector<std::string> Commands() const;
  // Reads served, as (address, count).
  std::vector<std::pair<int, int>> Reads() const;

  // The n-th memory write from now on (from 1) is refused with `status`.
  void RefuseWrite(std::size_t n, std::uint8_t status = 1);
  // At the n-th memory write from now on (from 1) the device closes the connection without answering.
  void DropAtWrite(std::size_t n);

  // Runs on the server's thread with the whole memory and the write's connection after each write
  // it stored, before the write is answered.
  using WriteHook = std::function<void(const std::vector<std::uint8_t>&, int connection)>;
  void OnWrite(WriteHook hook);

 private:
  Reply MemoryWrite(const Request& r);
  Reply MemoryRead(const Request& r);
  Reply Record(const Request& r, Reply reply);

  CommandServer& server_;
  const std::size_t size_;
  mutable std::mutex mutex_;
  std::vector<std::uint8_t> memory_;
  std::uint8_t statusByte_ = 0;
  std::vector<Write> writes_;
  std::vector<std::string> commands_;
  std::vector<std::pair<int, int>> reads_;
  std::vector<std::pair<std::size_t, std::uint8_t>> refusals_;  // write number (from 1) and Status
  WriteHook onWrite_;
};

}  // namespace v5::sim
