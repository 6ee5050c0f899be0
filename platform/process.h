// Starting other programs, without a shell.
//
// System tools (the ARP tool) are started by their absolute path with an empty environment: neither
// PATH nor any other variable of the caller's environment chooses what runs or how it behaves. The
// path comes from here, where tests put a stand-in (ScopedArpTool), never from PATH.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace v5 {

// The system's ARP tool (Debian's net-tools).
constexpr const char* kArpTool = "/usr/sbin/arp";

// A started program's process id, as wide as any system's.
using ProcessId = std::int64_t;

// Whether the started program gets the caller's environment or none at all.
enum class SpawnEnvironment { Caller, Empty };

// Starts a program with the given arguments, without a shell, its standard input, output and error
// on /dev/null: with the caller's environment a name without "/" is found on PATH; with an empty
// one the name is used as it is. Gives its process id, or -1 when it could not be started (`error`,
// when given, then holds the reason). The caller waits for it.
ProcessId SpawnQuiet(const std::string& program, const std::vector<std::string>& args,
                     std::string* error = nullptr, SpawnEnvironment environment = SpawnEnvironment::Caller);

// Starts a program like SpawnQuiet, without waiting for it and without a console window; its result
// is ignored and it leaves no zombie. False when it could not be started.
bool SpawnDetached(const std::string& program, const std::vector<std::string>& args,
                   SpawnEnvironment environment = SpawnEnvironment::Caller);

// Starts the ARP tool detached, by its absolute path with an empty environment. False when it could
// not be started (it is missing).
bool SpawnArpTool(const std::vector<std::string>& args);
// The system's part of SpawnArpTool, for kArpTool itself (no stand-in): the tool started detached
// on POSIX systems; on Windows, which has no tool of that path, "-d ADDRESS" removes the address's
// entries through the IP helper (false for any other arguments, or when the system cannot).
bool SpawnSystemArpTool(const std::vector<std::string>& args);

// While it lives, SpawnArpTool starts `path` in place of kArpTool.
class ScopedArpTool {
 public:
  explicit ScopedArpTool(std::string path);
  ~ScopedArpTool();
  ScopedArpTool(const ScopedArpTool&) = delete;
  ScopedArpTool& operator=(const ScopedArpTool&) = delete;

 private:
  std::string previous_;
};

}  // namespace v5
