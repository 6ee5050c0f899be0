// vandu5-cli's login prompts on a terminal (a pseudo-terminal).
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "login_cli_device.h"

namespace v5 {
namespace {

using test::SimulatedDevice;

// vandu5-cli on a terminal of its own. Each step waits until the terminal shows its text, then
// types its keys; afterwards everything is read until the program ends.
struct TerminalRun {
  int rc = -1;
  std::string screen;
};

TerminalRun RunOnTerminal(const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& steps) {
  std::vector<char*> argv{const_cast<char*>(VANDU5_CLI)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  TerminalRun run;
  if (pid < 0) return run;
  // Reads what the terminal shows until `until` appears after `from`, or the program ends.
  auto readUntil = [&](const std::string& until, std::size_t from) {
    for (;;) {
      if (!until.empty() && run.screen.find(until, from) != std::string::npos) return true;
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) return false;
      char buf[512];
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) return false;
      run.screen.append(buf, static_cast<std::size_t>(n));
    }
  };
  std::size_t seen = 0;
  for (const auto& [prompt, keys] : steps) {
    if (!readUntil(prompt, seen)) break;
    seen = run.screen.find(prompt, seen) + prompt.size();
    [[maybe_unused]] auto n = ::write(master, keys.data(), keys.size());
  }
  readUntil("", 0);
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// On a terminal the login dialog asks only for what the options leave out; input that ends (Ctrl-D)
// cancels it. Credentials given by the options are never asked for.
TEST(LoginCli, TerminalPrompts) {
  const std::string kEnd = "\x04";
  enum class Given { Nothing, User, UserAndPasswordFromInput, UserAndPasswordFile };
  struct Case {
    const char* name;
    Given given;
    std::vector<std::pair<std::string, std::string>> steps;
    int rc;
    int logins;
  };
  const Case cases[] = {
      {"typed", Given::Nothing, {{"User name: ", "tech\n"}, {"Password for tech: ", "tajne\n"}}, 0, 1},
      {"ended at the user name", Given::Nothing, {{"User name: ", kEnd}}, 1, 0},
      {"ended at the password",
       Given::Nothing,
       {{"User name: ", "tech\n"}, {"Password for tech: ", kEnd}},
       1,
       0},
      {"user given: the password alone is asked", Given::User, {{"Password for tech: ", "tajne\n"}}, 0, 1},
      {"password file on the terminal", Given::UserAndPasswordFromInput, {{"Password: ", "tajne\n"}}, 0, 1},
      {"both given: no prompt", Given::UserAndPasswordFile, {}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedDevice d;
    std::vector<std::string> args = {"--host", "127.0.0.1", "--ports", d.Ports()};
    if (c.given != Given::Nothing) args.insert(args.end(), {"--user", "tech"});
    if (c.given == Given::UserAndPasswordFromInput) args.insert(args.end(), {"--password-file", "-"});
    if (c.given == Given::UserAndPasswordFile)
      args.insert(args.end(), {"--password-file", d.dir.Write("pw", "tajne\n")});
    args.insert(args.end(), {"backup", d.conf});

    const TerminalRun run = RunOnTerminal(args, c.steps);
    EXPECT_EQ(run.rc, c.rc) << run.screen;
    if (c.given == Given::UserAndPasswordFile) {
      EXPECT_EQ(run.screen.find("User name"), std::string::npos) << run.screen;
      EXPECT_EQ(run.screen.find("Password"), std::string::npos) << run.screen;
    }
    EXPECT_NE(run.screen.find("Vandu5.1 na 127.0.0.1 : OK"), std::string::npos) << run.screen;
    // The password is never shown on the terminal.
    EXPECT_EQ(run.screen.find("tajne"), std::string::npos) << run.screen;
    EXPECT_EQ(d.LoginPasswords().size(), static_cast<std::size_t>(c.logins));
  }
}

}  // namespace
}  // namespace v5
