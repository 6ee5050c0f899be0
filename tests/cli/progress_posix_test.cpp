// The command-line progress line of vandu5-cli on a real terminal (a pseudo-terminal) and through
// pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "firmware/package.h"
#include "sim/command_server.h"
#include "sim/config_memory.h"
#include "sim/probe_responder.h"
#include "sim/tftp_server.h"
#include "support/temp_dir.h"

namespace v5::cli {
namespace {

// Results of one terminal run; rc stays -1 when the pseudo-terminal or pipe cannot be made, or
// when the program did not exit normally.
struct TerminalRun {
  int rc = -1;
  std::string terminal;  // everything written to the terminal
  // Stays empty when bothOnTerminal is set, because the program's standard output then goes to the
  // terminal and nothing is written to the pipe.
  std::string piped;     // standard output, when it was not the terminal
};

// Runs vandu5-cli with standard error (and standard output when `bothOnTerminal`) on a
// pseudo-terminal `columns` wide; standard input is /dev/null.
TerminalRun RunOnTerminal(const std::vector<std::string>& args, bool bothOnTerminal, int columns = 72) {
  TerminalRun r;
  int master = -1, slave = -1;
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = 24;
  // On failure the run is reported with rc -1 and no output, and no program is started.
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return r;
  int out[2];
  if (::pipe(out) != 0) return r;
  const pid_t pid = ::fork();
  // In the child, standard error always goes to the terminal, and standard output goes either
  // there or into the pipe that the parent reads into `piped`.
  if (pid == 0) {
    const int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, 0);
    ::dup2(bothOnTerminal ? slave : out[1], 1);
    ::dup2(slave, 2);
    // execv needs a null-terminated argv whose first entry is the program itself.
    std::vector<char*> argv{const_cast<char*>(VANDU5_CLI)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(VANDU5_CLI, argv.data());
    ::_exit(127);
  }
  ::close(slave);
  ::close(out[1]);
  // Index 0 is the terminal and index 1 is the pipe, matching the order of `sinks` below.
  pollfd fds[2] = {{master, POLLIN, 0}, {out[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.terminal, &r.piped};
  int open = 2;
  // The loop stops once both descriptors are closed, or when poll reports nothing for 20 seconds
  // or fails; waitpid below then still waits for the program.
  while (open > 0 && ::poll(fds, 2, 20000) > 0) {
    for (int i = 0; i < 2; ++i) {
      // A closed descriptor is set to -1, which poll skips, so its revents stay zero.
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      char buf[4096];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else {  // the end, or EIO once the program has closed the terminal
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A program killed by a signal gives -1, so it can never pass as success.
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// What a terminal shows after the bytes: carriage returns go back to the line's start, later
// characters overwrite earlier ones. `barSeen` tells whether a progress line was ever on screen.
std::vector<std::string> Screen(const std::string& bytes, bool* barSeen) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t column = 0;
  *barSeen = false;
  // For the bytes "40% 2s left\rDone\n", the line becomes "Done2s left"; only a program that
  // blanks the bar with spaces before writing gives the expected "Done".
  for (char ch : bytes) {
    if (ch == '\r') {
      column = 0;
    } else if (ch == '\n') {
      // Trailing spaces are trimmed, so the blanks written over a longer bar vanish; a line of
      // only spaces gives npos + 1, which is 0, and so an empty line.
      lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
      line.clear();
      column = 0;
    } else {
      // Columns count bytes, not characters, so each non-ASCII letter in the log takes more than
      // one column here.
      if (column < line.size())
        line[column] = ch;
      else
        line += ch;
      ++column;
      // A line counts as a progress bar once it shows both "% " and " left" at the same time; this
      // is checked after every byte, so a bar that is later overwritten is still seen.
      if (line.find("% ") != std::string::npos && line.find(" left") != std::string::npos) *barSeen = true;
    }
  }
  // A last line without a line break is kept only if it holds something other than spaces, so a
  // bar that was erased leaves no line.
  if (line.find_first_not_of(' ') != std::string::npos) lines.push_back(line);
  return lines;
}

// Any text after the last line break is dropped.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  return out;
}

TEST(ProgressOnTerminal, FirmwareAndConfigurationUploads) {
  test::TempDir dir;
  sim::TftpServer tftp;
  sim::CommandServer device;
  sim::ConfigMemory memory(device, 4096);
  sim::ProbeResponder probe;
  device.SetCredentials("tech", "tajne");
  const std::string password = dir.Write("pw", "tajne\n");
  const std::string package = dir.Write("fw.bin", BuildFirmwarePackage("1.2", 45000, Bytes(300000, 0x3C)));
  Bytes conf(4096, 'K');
  conf[0] = 7;
  std::memcpy(conf.data() + 1, "Vandu5.1", 8);
  const std::string cf = dir.Write("plant.vnd", conf);
  const std::vector<std::string> common = {"--host",
                                           "127.0.0.1",
                                           "--user",
                                           "tech",
                                           "--password-file",
                                           password,
                                           "--ports",
                                           "tftp=" + std::to_string(tftp.Port()) +
                                               ",cmd=" + std::to_string(device.Port()) +
                                               ",probe=" + std::to_string(probe.Port())};
  // The log lines expected in order, whether they reach the terminal or the pipe.
  const std::vector<std::string> fwLog = {
      "Update FW ->",           "Cíl :127.0.0.1", "Odesílání souboru :fw.bin", "- - -",
      "Požadavek na zápis - 0", "Posílám data",   "Soubor úspěšně odeslán",    "Update FW -> OK",
      "Spojení zrušeno"};
  const std::vector<std::string> confLog = {"Vandu5.1 na 127.0.0.1 : OK", "Update Conf ->",
                                            "Write konfig : 91 310",      "Write zbytek : 390 4095",
                                            "Aktualizace konfigu ...",    "Update Conf -> OK"};
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool bothOnTerminal;
    std::vector<std::string> log;
    bool bar;
  } cases[] = {
      {"firmware, both on the terminal", {"send-fw", package}, true, fwLog, true},
      {"firmware, log piped", {"send-fw", package}, false, fwLog, true},
      {"firmware, --quiet", {"--quiet", "send-fw", package}, true, fwLog, false},
      {"configuration, both on the terminal", {"send-conf", cf}, true, confLog, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = common;
    args.insert(args.end(), c.args.begin(), c.args.end());
    const TerminalRun r = RunOnTerminal(args, c.bothOnTerminal);
    EXPECT_EQ(r.rc, 0) << r.terminal;
    bool barSeen = false;
    const std::vector<std::string> screen = Screen(r.terminal, &barSeen);
    // The log lines stay whole and nothing of the progress line is left over.
    EXPECT_EQ(screen, c.bothOnTerminal ? c.log : std::vector<std::string>{});
    if (!c.bothOnTerminal) {
      EXPECT_EQ(Lines(r.piped), c.log);
    }
    // --quiet keeps the same log but never draws a bar.
    EXPECT_EQ(barSeen, c.bar) << r.terminal;
    // Never wider than the terminal, so it never wraps.
    for (std::size_t start = 0, end; (end = r.terminal.find('\r', start)) != std::string::npos;
         start = end + 1)
      EXPECT_LT(end - start, 72u);
  }

  // Without a terminal nothing of it appears on standard error.
  std::string command = std::string(VANDU5_CLI);
  // Each argument is put in single quotes for the shell, because RunCapture runs the whole line as
  // one command.
  for (const auto& a : common) command += " '" + a + "'";
  for (const std::string& what : {"send-fw '" + package + "'", "send-conf '" + cf + "'"}) {
    std::string out, err;
    // Without a terminal on standard error, the program writes nothing there on success.
    EXPECT_EQ(test::RunCapture(command + " " + what, &out, &err), 0);
    EXPECT_EQ(err, "");
  }
}

}  // namespace
}  // namespace v5::cli
