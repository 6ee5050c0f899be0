// The parts of starting programs that are the same on every system: which ARP tool runs.
#include "platform/process.h"

#include <mutex>
#include <utility>

namespace v5 {
namespace {

std::mutex gArpToolMutex;
std::string gArpTool = kArpTool;

std::string ArpToolPath() {
  std::lock_guard<std::mutex> lock(gArpToolMutex);
  return gArpTool;
}

}  // namespace

bool SpawnArpTool(const std::vector<std::string>& args) {
  const std::string path = ArpToolPath();
  // A stand-in a test put in place runs as the tool would, whatever the system.
  if (path != kArpTool) return SpawnDetached(path, args, SpawnEnvironment::Empty);
  return SpawnSystemArpTool(args);
}

ScopedArpTool::ScopedArpTool(std::string path) {
  std::lock_guard<std::mutex> lock(gArpToolMutex);
  previous_ = std::exchange(gArpTool, std::move(path));
}

ScopedArpTool::~ScopedArpTool() {
  std::lock_guard<std::mutex> lock(gArpToolMutex);
  gArpTool = std::move(previous_);
}

}  // namespace v5
