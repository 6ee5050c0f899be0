/*
 * Keeps what the simulated device receives in a folder. ArrivalKeeper::File streams each image
 * into a uniquely numbered temporary file. Place then renames it to the kind's next numbered name
 * under the keeper's mutex, advances that kind's counter and removes the oldest kept images past
 * the limits. The memory's single file is rewritten atomically on each write, and its line is held
 * back until the command connection that wrote it closes. KeepImages and KeepMemory hand the
 * keeper to the servers' callbacks by reference, so the keeper must outlive those servers.
 */
#include "sim/keep.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "base/errors.h"
#include "platform/files.h"
#include "base/outside_text.h"
#include "sim/command_server.h"
#include "sim/config_memory.h"
#include "sim/http_server.h"
#include "sim/tftp_server.h"

namespace v5::sim {
namespace {

// Adds a '/' unless the folder already ends in either separator: "out" becomes "out/", while
// "out\\" and an empty folder stay as they are.
std::string WithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder;
}

std::string Describe(const std::string& path, std::uint64_t size) {
  return OutsideName(path) + " (" + std::to_string(size) + " bytes)";
}

void RemoveQuietly(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(FsPath(path), ignored);
}

}  // namespace

// Memory ignores n and always gives its one fixed name; (Firmware, 3) gives "firmware-3.bin".
std::string KeptFileName(KeptKind kind, int n) {
  switch (kind) {
    case KeptKind::Firmware:
      return "firmware-" + std::to_string(n) + ".bin";
    case KeptKind::WebImage:
      return "web-image-" + std::to_string(n) + ".bin";
    case KeptKind::Memory:
      break;
  }
  return "config-memory.bin";
}

// An image on its way to disk. The throwing steps are used by Keep; Add and Finish of the Arrival
// say a failure instead.
class ArrivalKeeper::File : public Arrival {
 public:
  // Errors name the file the image is to become (its number may still change by another arrival
  // finished first).
  File(ArrivalKeeper& keeper, KeptKind kind)
      : keeper_(keeper),
        kind_(kind),
        temporary_(keeper.NewTemporaryName()),
        shown_(OutsideName(keeper.NextPath(kind))) {
    out_.open(FsPath(temporary_), std::ios::binary | std::ios::trunc);
    // Open turns this exception into a said error and a null arrival, while Keep lets it propagate
    // to its caller.
    if (!out_) Fail("Cannot create file " + shown_);
  }
  // An image that was never placed, whether abandoned or failed, leaves no temporary behind; a
  // placed one no longer has its temporary name.
  ~File() override {
    if (!placed_) {
      out_.close();
      RemoveQuietly(temporary_);
    }
  }

  void Write(const std::uint8_t* data, std::size_t size) {
    out_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // size_ grows only after a successful write, so it counts the bytes that reached the stream.
    if (!out_) Fail("Cannot write file " + shown_);
    size_ += size;
  }
  std::string Put() {
    // Closing flushes buffered bytes, so a write failure may first show here; checking it stops a
    // short file from being renamed into place.
    out_.close();
    if (out_.fail()) Fail("Cannot write file " + shown_);
    // placed_ is set only after Place returns, so if Place throws, the destructor still removes
    // the temporary.
    const std::string path = keeper_.Place(kind_, temporary_, size_);
    placed_ = true;
    return path;
  }

  void Add(const std::uint8_t* data, std::size_t size) override {
    // After the first failure every later call is ignored, so the failure is said once and nothing
    // more is written.
    if (failed_) return;
    try {
      Write(data, size);
    } catch (const CommandError& e) {
      Said(e);
    }
  }
  void Finish() override {
    if (failed_) return;
    try {
      Put();
    } catch (const CommandError& e) {
      Said(e);
    }
  }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    // errno is copied before the message strings are built, because those allocations may change
    // it; a zero errno leaves the system's reason out.
    const int error = errno;
    throw FileError(what + (error ? std::string(": ") + std::strerror(error) : std::string()), error);
  }
  void Said(const CommandError& e) {
    failed_ = true;
    keeper_.say_(e.what(), true);
  }

  ArrivalKeeper& keeper_;
  const KeptKind kind_;
  const std::string temporary_, shown_;
  std::ofstream out_;
  std::uint64_t size_ = 0;
  bool placed_ = false, failed_ = false;
};

ArrivalKeeper::ArrivalKeeper(std::string folder, Say say, KeptLimits limits)
    : folder_(WithSeparator(std::move(folder))), say_(std::move(say)), limits_(limits) {}

std::string ArrivalKeeper::NewTemporaryName() {
  std::lock_guard lock(mutex_);
  // The counter only grows, so concurrent arrivals get distinct temporaries (".arriving-1.part",
  // then ".arriving-2.part"), apart from the numbered names.
  return folder_ + ".arriving-" + std::to_string(++temporaries_) + ".part";
}

std::string ArrivalKeeper::NextPath(KeptKind kind) {
  std::lock_guard lock(mutex_);
  // Only used for messages: the number is not reserved, and another arrival placed first takes it.
  return folder_ + KeptFileName(kind, (kind == KeptKind::Firmware ? firmware_ : webImages_) + 1);
}

std::unique_ptr<Arrival> ArrivalKeeper::Open(KeptKind kind) {
  try {
    return std::make_unique<File>(*this, kind);
  } catch (const CommandError& e) {
    say_(e.what(), true);
    return nullptr;
  }
}

// Memory skips numbering and the limits and goes atomically to its one file. Images take the same
// temporary-and-rename path as streamed arrivals; if Write or Put throws, the File's destructor
// removes the temporary and no number is used.
std::string ArrivalKeeper::Keep(KeptKind kind, const std::vector<std::uint8_t>& bytes) {
  if (kind == KeptKind::Memory) {
    const std::string path = folder_ + KeptFileName(kind, 1);
    WriteFileAtomic(path, bytes);
    say_("kept " + Describe(path, bytes.size()), false);
    return path;
  }
  File file(*this, kind);
  file.Write(bytes.data(), bytes.size());
  return file.Put();
}

std::string ArrivalKeeper::Place(KeptKind kind, const std::string& temporary, std::uint64_t size) {
  std::lock_guard lock(mutex_);
  // The number is read, used and stored under one lock, so two arrivals finishing together get
  // consecutive numbers rather than the same one.
  const int n = (kind == KeptKind::Firmware ? firmware_ : webImages_) + 1;
  const std::string path = folder_ + KeptFileName(kind, n);
  std::error_code error;
  std::filesystem::rename(FsPath(temporary), FsPath(path), error);
  if (std::error_code ignored; error && std::filesystem::exists(FsPath(path), ignored)) {
    // A file of an earlier run, where the system's rename does not replace one.
    RemoveQuietly(path);
    error.clear();
    std::filesystem::rename(FsPath(temporary), FsPath(path), error);
  }
  // The throw skips the counter update below, so a failed placement leaves the next arrival the
  // same number.
  if (error)
    throw FileError("Cannot write file " + OutsideName(path) + ": " + error.message(), error.value());
  (kind == KeptKind::Firmware ? firmware_ : webImages_) = n;
  say_("kept " + Describe(path, size), false);
  kept_.push_back({path, size});
  keptBytes_ += size;
  // The newest stays whatever its size.
  while (kept_.size() > 1 && (kept_.size() > limits_.files || keptBytes_ > limits_.bytes)) {
    // With the defaults, after a 600 MiB and then a 500 MiB image keptBytes_ is 1100 MiB, over
    // 1024 MiB, so the 600 MiB one is removed; a lone 2 GiB image stays.
    const Kept oldest = kept_.front();
    kept_.pop_front();
    keptBytes_ -= oldest.size;
    RemoveQuietly(oldest.path);
    // limits_.bytes >> 20 shows the byte limit in MiB: the default 1 GiB prints as 1024.
    say_("removed " + Describe(oldest.path, oldest.size) + ", the oldest kept file: --keep keeps at most " +
             std::to_string(limits_.files) + " files and " + std::to_string(limits_.bytes >> 20) + " MiB",
         false);
  }
  return path;
}

// The file is written outside the lock. On failure the error is said and the connection is not
// recorded, so its end says nothing; memorySize_ keeps the last write's size for that line.
void ArrivalKeeper::KeepMemory(const std::vector<std::uint8_t>& memory, int connection) {
  const std::string path = folder_ + KeptFileName(KeptKind::Memory, 1);
  try {
    WriteFileAtomic(path, memory);
  } catch (const CommandError& e) {
    say_(e.what(), true);
    return;
  }
  std::lock_guard lock(mutex_);
  memoryConnections_.insert(connection);
  memorySize_ = memory.size();
}

void ArrivalKeeper::EndOfConnection(int connection) {
  std::uint64_t size = 0;
  {
    std::lock_guard lock(mutex_);
    // A connection that never wrote, or whose writes all failed, is not in the set and ends
    // silently; erasing makes a second call say nothing.
    if (!memoryConnections_.erase(connection)) return;
    size = memorySize_;
  }
  say_("kept " + Describe(folder_ + KeptFileName(KeptKind::Memory, 1), size), false);
}

// The servers' own copies are turned off, and each new image opens an arrival on the keeper
// instead.
void KeepImages(ArrivalKeeper& keeper, TftpServerOptions& tftp, HttpServerOptions& http) {
  tftp.keepImage = false;
  tftp.openImage = [&keeper] { return keeper.Open(KeptKind::Firmware); };
  http.keepBodies = false;
  http.openUpload = [&keeper] { return keeper.Open(KeptKind::WebImage); };
}

void KeepMemory(ArrivalKeeper& keeper, CommandServer& commands, ConfigMemory& memory) {
  memory.OnWrite(
      [&keeper](const std::vector<std::uint8_t>& m, int connection) { keeper.KeepMemory(m, connection); });
  commands.OnConnectionClosed([&keeper](int connection) { keeper.EndOfConnection(connection); });
}

}  // namespace v5::sim
