#include "sim/keep.h"

#include "platform/files.h"

namespace v5::sim {
namespace {

std::string WithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder;
}

}  // namespace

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

ArrivalKeeper::ArrivalKeeper(std::string folder) : folder_(WithSeparator(std::move(folder))) {}

std::string ArrivalKeeper::Keep(KeptKind kind, const std::vector<std::uint8_t>& bytes) {
  std::lock_guard lock(mutex_);
  int n = 1;
  if (kind == KeptKind::Firmware) n = ++firmware_;
  if (kind == KeptKind::WebImage) n = ++webImages_;
  const std::string path = folder_ + KeptFileName(kind, n);
  WriteFileAtomic(path, bytes);
  return path;
}

}  // namespace v5::sim
