#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <thread>

#include "app/ProgramFolder.h"
#include "cli/cli.h"
#include "cli/fleet.h"
#include "cli/help.h"
#include "cli/interrupt.h"
#include "platform/datetime.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/outside_text.h"
#include "platform/wipe.h"

namespace v5::cli {
namespace {

std::map<std::string, Command>& Registry() {
  static std::map<std::string, Command> r;
  return r;
}

// One line typed at the terminal; nothing when the input ends first (Ctrl-D).
std::optional<std::string> Prompt(const std::string& what, bool echo) {
  termios old{};
  bool restore = false;
  // Echo goes off before the prompt shows, so nothing typed after it can appear.
  if (!echo && ::tcgetattr(STDIN_FILENO, &old) == 0) {
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    restore = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  std::fprintf(stderr, "%s: ", what.c_str());
  std::fflush(stderr);
  std::string line;
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  if (restore) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    std::fprintf(stderr, "\n");
  }
  if (!got) return std::nullopt;
  return line;
}

// A password line longer than this is no password: refused before more is read.
constexpr std::size_t kPasswordLineLimit = 4096;

// The first line that `fd` gives, without its line break (nor a carriage return before it); nothing
// when that line is longer than kPasswordLineLimit. Reads no further than the first line break
// needs, and leaves no copy of the bytes behind.
std::optional<std::string> ReadFirstLine(int fd, int& err) {
  std::string line;
  char buf[512];
  WipeOnExit wipeBuffer(buf);
  err = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    const char* end = static_cast<const char*>(std::memchr(buf, '\n', static_cast<std::size_t>(n)));
    const std::size_t take = end ? static_cast<std::size_t>(end - buf) : static_cast<std::size_t>(n);
    if (line.size() + take > kPasswordLineLimit + 1) {
      Wipe(line);
      return std::nullopt;
    }
    line.append(buf, take);
    if (end) break;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kPasswordLineLimit) {
    Wipe(line);
    return std::nullopt;
  }
  return line;
}

// The password from the file of --password-file ("-": standard input). A file that cannot be read
// or whose first line is too long is a usage error: it must not pass for an empty password.
std::string ReadPasswordFile(const std::string& path) {
  if (path == "-" && ::isatty(STDIN_FILENO)) return Prompt("Password", false).value_or("");  // never shown
  const std::string name = path == "-" ? std::string("from standard input") : OutsideName(path);
  const int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw UsageError{"cannot read the password file " + name + ": " + std::strerror(errno)};
  int err = 0;
  std::optional<std::string> line = ReadFirstLine(fd, err);
  if (fd != STDIN_FILENO) ::close(fd);
  if (err) throw UsageError{"cannot read the password file " + name + ": " + std::strerror(err)};
  if (!line)
    throw UsageError{"the password file " + name + " has a first line longer than " +
                     std::to_string(kPasswordLineLimit) + " bytes"};
  return std::move(*line);
}

}  // namespace

bool Register(const std::string& name, Command command) {
  Registry()[name] = std::move(command);
  return true;
}

const Command* FindCommand(const std::string& name) {
  auto it = Registry().find(name);
  return it == Registry().end() ? nullptr : &it->second;
}

void CliServices::ShowMessage(const std::string& text) {
  BeforeOutput();
  ++messageCount;
  lastMessage = text;
  std::fprintf(stderr, "%smessage: %s\n", linePrefix.c_str(), OneLine(text).c_str());
  std::fflush(stderr);
}

void CliServices::ShowLoginDialog() {
  if (!op) return;
  BeforeOutput();
  if (mayPrompt && ::isatty(STDIN_FILENO)) {
    // Input that ends at either prompt cancels, as "Zruš" would: nothing changes but the answer.
    std::optional<std::string> user = Prompt("User name", true);
    std::optional<std::string> password = user ? Prompt("Password", false) : std::nullopt;
    op->LoginConfirmed = user && password;
    if (op->LoginConfirmed) {
      op->UserName = *user;
      op->Password = *password;
    }
    return;
  }
  // Without a terminal: OK with the credentials of the options, cancel when none were given.
  const std::optional<std::string>& password = GivenPassword();
  if (options_.user && password) {
    op->UserName = *options_.user;
    op->Password = *password;
    op->LoginConfirmed = true;
  } else {
    op->LoginConfirmed = false;
  }
}

const std::optional<std::string>& CliServices::GivenPassword() {
  if (!passwordRead_) {
    passwordRead_ = true;
    if (options_.passwordFile) password_ = ReadPasswordFile(*options_.passwordFile);
  }
  return password_;
}

std::optional<std::string> CliServices::OpenFileDialog(const std::string&, const std::string&,
                                                       const std::string&) {
  auto a = nextOpenFile;
  nextOpenFile.reset();
  return a;
}

void CliServices::Pause(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string CliServices::ExecutableFolder() {
  if (options_.appDir) return options_.appDir->back() == '/' ? *options_.appDir : *options_.appDir + "/";
  // The command-line program only reads there: the folder is made by the window.
  return CurrentProgramFolder(false);
}

double CliServices::Now() {
  return NowDayCount();
}
std::string CliServices::FormatShortDate(double d) {
  return v5::FormatShortDate(d).value_or("?");
}
std::string CliServices::FormatLongTime(double d) {
  return v5::FormatLongTime(d).value_or("?");
}

void CliServices::TransferStarted(std::uint64_t total) {
  if (progress) progress->Start(total);
}
void CliServices::TransferAdvanced(std::uint64_t bytes) {
  if (progress) progress->Advance(bytes);
}
void CliServices::TransferEnded() {
  if (progress) progress->End();
}
void CliServices::BeforeOutput() {
  if (progress) progress->Erase();
}

App::App(const Options& o) : options(o), services(options), form(window.controls(), services) {
  services.op = &form.session().op;
  window.log.OnAppend = [this](const std::string& line) {
    services.BeforeOutput();
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
  };
  form.session().endpoints = options.ports;
  form.FormCreate();
}

bool App::Logged(const std::string& line) const {
  for (const auto& l : log())
    if (l == line) return true;
  return false;
}

void App::RequireHost() {
  if (checkArgumentsOnly) throw ArgumentsChecked{};
  if (!options.host) throw UsageError{"--host is required for this command"};
  window.TargetSystemEdit.SetText(*options.host);
}

void App::ApplyModes() {
  if (options.expert) {
    window.Padmin.SetVisible(true);
    window.Fname.SetFilter("BIN|*.bin|HEX|*.hex");
  }
  if (options.arp) {
    window.Charp.SetChecked(true);
  }
  if (options.user) s().op.UserName = *options.user;
  if (const auto& password = services.GivenPassword()) s().op.Password = *password;
}

}  // namespace v5::cli

using namespace v5::cli;

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  v5::ReportFileSizeLimitAsWriteError();
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    Options o = ParseGlobalOptions(args);
    o.progress = !TakeFlag(args, "--quiet");
    const FleetOptions fleet = TakeFleetOptions(args, o);
    std::vector<std::string> commands;
    for (const auto& [known, command] : Registry()) commands.push_back(known);
    if (auto text = HelpRequest(args, commands)) {
      std::fputs(text->c_str(), stdout);
      return 0;
    }
    if (args.empty()) throw UsageError{"no command given (see vandu5-cli --help)"};
    std::string name = args.front();
    args.erase(args.begin());
    const Command* command = FindCommand(name);
    if (!command) throw UsageError{"unknown command \"" + v5::OutsideName(name) + "\""};
    if (fleet.Active()) return RunFleet(o, fleet, name, *command, args);
    // A second Ctrl-C may come while the password prompt has echo off: the terminal is given back as
    // it was at the start.
    termios atStart{};
    const bool terminal = ::tcgetattr(STDIN_FILENO, &atStart) == 0;
    HandleInterrupts(
        [] {
          std::fputs("Ctrl-C: the running operation finishes first (Ctrl-C again stops at once)\n", stderr);
        },
        [terminal, atStart] {
          if (terminal) ::tcsetattr(STDIN_FILENO, TCSANOW, &atStart);
        });
    App app(o);
    return (*command)(app, args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "usage: %s\n", e.reason.c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "message: %s\n", e.what());
    return 1;
  }
}
