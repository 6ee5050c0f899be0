#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace v5::test {

// A fresh folder under /tmp, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Full path of a name inside the folder.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Writes a file inside the folder and gives its full path.
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& data) const;
  std::string Write(const std::string& name, const std::string& data) const;
  // The names of what the folder holds, sorted.
  std::vector<std::string> Names() const;

 private:
  std::string path_;
};

std::vector<std::uint8_t> ReadFile(const std::string& path);

// The test program's own $XDG_STATE_HOME, set before any test runs (and inherited by the programs
// the tests start), so that no test writes to the user's service record.
const std::string& StateHome();

// One word for the system's shell (sh, or cmd.exe and the C runtime on Windows), whatever `s` holds.
std::string Quoted(const std::string& s);
// The file that reads as empty, in the shell's words.
extern const char* const kNullDevice;
// The shell's words that set the variable `name` to `value` for the command that follows them alone.
std::string SetVariable(const std::string& name, const std::string& value);
// The exit code of a command run by std::system, from what std::system gives; -1 when it did not
// end by itself (a signal ended it) or could not be run.
int ExitCodeOfSystem(int status);

// What a command runs with besides its words: variables set for it alone, and the file that its
// standard input reads (none: it reads as empty).
struct RunWith {
  std::vector<std::pair<std::string, std::string>> env = {};
  std::string input = {};
};

// Runs a command line through the shell; gives its exit status and fills out/err.
int RunCapture(const std::string& command, std::string* out, std::string* err = nullptr,
               const RunWith& with = {});

// vandu5-cli run with `args` (words for the shell), and what it printed.
struct CliResult {
  int rc;
  std::string out, err;
};
CliResult Cli(const std::string& args, const RunWith& with = {});

}  // namespace v5::test
