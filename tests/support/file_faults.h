// Faults of the file layer for tests: a full disk (a file-size limit) and a folder that cannot be
// written, each undone when the guard goes. Both act on the calling thread's view only where the
// system allows (the capability), so simulator threads go on as before.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace v5::test {

// Writes beyond `bytes` in any file fail with EFBIG ("File too large"), as on a full disk. The
// limit's signal is ignored meanwhile, so the failing write reports instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct Saved;  // the limit and the signal's action before
  std::unique_ptr<Saved> saved_;
};

// The folder's write permission taken away. Root ignores permissions, so for root the calling
// thread also gives up the capability that overrides them until the guard goes.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::string path);
  ~ReadOnlyFolder();
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

 private:
  std::string path_;
  unsigned mode_ = 0;
  bool droppedCapability_ = false;
};

// A named pipe (0600) where a file is expected: opening it for reading waits for a writer that never
// comes. Throws std::runtime_error when none can be made.
void MakeNamedPipe(const std::string& path);

}  // namespace v5::test
