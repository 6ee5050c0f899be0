/*
 * Reads a child's output files: Text takes a whole file as a string, and WaitFor rereads it every
 * 10 ms until the text shows up or the time runs out.
 */
#include "support/cli_child.h"

#include <chrono>
#include <thread>

namespace v5::test {

bool Child::WaitFor(const std::string& path, const std::string& text, int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The text is looked for before the clock, so a timeout of 0 still checks once.
  while (Text(path).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string Child::Text(const std::string& path) {
  const std::vector<std::uint8_t> b = ReadFile(path);
  return std::string(b.begin(), b.end());
}

}  // namespace v5::test
