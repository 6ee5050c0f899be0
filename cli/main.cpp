#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

#include "cli/cli.h"
#include "cli/help.h"
#include "platform/datetime.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace v5::cli {
namespace {

std::map<std::string, Command>& Registry() {
  static std::map<std::string, Command> r;
  return r;
}

std::string OneLine(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n' || text[i] == '\r')
      out += " / ";
    else
      out += text[i];
  }
  return out;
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

std::string ReadPasswordFile(const std::string& path) {
  std::string line;
  if (path == "-" && ::isatty(STDIN_FILENO)) {
    // Typed at a terminal: never shown.
    line = Prompt("Password", false).value_or("");
  } else if (path == "-") {
    std::getline(std::cin, line);
  } else {
    std::ifstream f(path);
    // An unreadable file must not pass for an empty password.
    if (!f) throw CommandError("cannot read the password file " + path + ": " + std::strerror(errno));
    std::getline(f, line);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

DeviceEndpoints ParsePorts(const std::string& spec) {
  DeviceEndpoints e;
  std::size_t pos = 0;
  while (pos <= spec.size()) {
    std::size_t comma = spec.find(',', pos);
    std::string item = spec.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    std::size_t eq = item.find('=');
    if (eq == std::string::npos) throw UsageError{"--ports: expected name=port, got \"" + item + "\""};
    std::string name = item.substr(0, eq), value = item.substr(eq + 1);
    char* end = nullptr;
    long port = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end || port < 1 || port > 65535)
      throw UsageError{"--ports: bad port number \"" + value + "\""};
    auto p = static_cast<std::uint16_t>(port);
    if (name == "tftp")
      e.tftp = p;
    else if (name == "http")
      e.http = p;
    else if (name == "cmd")
      e.command = p;
    else if (name == "probe")
      e.probe = p;
    else
      throw UsageError{"--ports: unknown port name \"" + name + "\""};
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return e;
}

}  // namespace

bool Register(const std::string& name, Command command) {
  Registry()[name] = std::move(command);
  return true;
}

bool TakeFlag(std::vector<std::string>& args, const std::string& flag) {
  for (auto it = args.begin(); it != args.end(); ++it)
    if (*it == flag) {
      args.erase(it);
      return true;
    }
  return false;
}

std::optional<std::string> TakeOption(std::vector<std::string>& args, const std::string& option) {
  for (auto it = args.begin(); it != args.end(); ++it)
    if (*it == option) {
      if (it + 1 == args.end()) throw UsageError{option + " needs a value"};
      std::string v = *(it + 1);
      args.erase(it, it + 2);
      return v;
    }
  return std::nullopt;
}

std::string OnePositional(std::vector<std::string>& args, const std::string& what) {
  if (args.size() != 1 || (args[0].size() > 1 && args[0].rfind("--", 0) == 0))
    throw UsageError{"expected exactly one " + what};
  return args[0];
}

void CliServices::ShowMessage(const std::string& text) {
  BeforeOutput();
  ++messageCount;
  lastMessage = text;
  std::fprintf(stderr, "message: %s\n", OneLine(text).c_str());
  std::fflush(stderr);
}

void CliServices::ShowLoginDialog() {
  if (!op) return;
  BeforeOutput();
  if (::isatty(STDIN_FILENO)) {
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
    const std::optional<std::string>& file = options_.passwordFile;
    if (file && (*file == "-" || FileExists(*file))) password_ = ReadPasswordFile(*file);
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
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  return ExtractFilePath(std::string(buf, static_cast<std::size_t>(n)));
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
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    Options o;
    if (auto v = TakeOption(args, "--host")) o.host = *v;
    if (auto v = TakeOption(args, "--user")) o.user = *v;
    if (auto v = TakeOption(args, "--password"))
      throw UsageError{"the password is read from --password-file only"};
    if (auto v = TakeOption(args, "--password-file")) o.passwordFile = *v;
    o.expert = TakeFlag(args, "--expert");
    if (auto v = TakeOption(args, "--service-credential-file")) o.serviceCredentialFile = *v;
    o.arp = TakeFlag(args, "--arp");
    if (auto v = TakeOption(args, "--ports")) o.ports = ParsePorts(*v);
    o.progress = !TakeFlag(args, "--quiet");
    std::vector<std::string> commands;
    for (const auto& [known, command] : Registry()) commands.push_back(known);
    if (auto text = HelpRequest(args, commands)) {
      std::fputs(text->c_str(), stdout);
      return 0;
    }
    if (args.empty()) throw UsageError{"no command given (see vandu5-cli --help)"};
    std::string name = args.front();
    args.erase(args.begin());
    auto it = Registry().find(name);
    if (it == Registry().end()) throw UsageError{"unknown command \"" + name + "\""};
    App app(o);
    return it->second(app, args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "usage: %s\n", e.reason.c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "message: %s\n", e.what());
    return 1;
  }
}
