// Probe and login through vandu5-cli: the backup command authorises like a configuration upload.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/command_server.h"
#include "sim/config_memory.h"
#include "sim/probe_responder.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

using sim::ProbeResponder;

std::uint16_t ClosedUdpPort() {
  ProbeResponder gone;
  return gone.Port();
}

// A simulated first-model device that accepts tech/tajne, and a configuration file for the backup.
struct SimulatedDevice {
  SimulatedDevice() { device.SetCredentials("tech", "tajne"); }
  std::string Ports(bool probeAnswers = true) const {
    return "cmd=" + std::to_string(device.Port()) +
           ",probe=" + std::to_string(probeAnswers ? probe.Port() : ClosedUdpPort());
  }
  std::vector<std::string> LoginPasswords() const {
    std::vector<std::string> out;
    for (const auto& r : device.Requests())
      if (r.group == 'I' && r.command == 'A')
        out.emplace_back(reinterpret_cast<const char*>(r.data.data() + 9));
    return out;
  }

  test::TempDir dir;
  sim::CommandServer device;
  sim::ConfigMemory memory{device, 4096};
  ProbeResponder probe;
  const std::string conf = dir.Write("plant.vnd", std::string(4096, '\0'));
};

struct Row {
  const char* name;
  bool probeAnswers;
  std::optional<std::string> user, password;  // the options given; nothing = not given
  int rc;
  std::string out;  // with FILE for the backup's name
  int logins;
  std::string err;
};

TEST(LoginCli, AuthorisationRows) {
  const std::string kOk = "Vandu5.1 na 127.0.0.1 : OK\n";
  const Row rows[] = {
      {"stored credentials accepted", true, "tech", "tajne", 0, kOk + "Zaloha : FILE$$$\n", 1, ""},
      {"refused, then refused again", true, "tech", "spatne", 1, kOk + "Login error\n", 2,
       "failed: login-refused\n"},
      {"no credentials: the dialog cancels", true, std::nullopt, std::nullopt, 1, kOk, 0,
       "failed: no-credentials\n"},
      {"a user name alone is no credentials", true, "tech", std::nullopt, 1, kOk, 0,
       "failed: no-credentials\n"},
      {"probe port rejected", false, "tech", "tajne", 1, "Vandu5.1 na 127.0.0.1 : nedostupný\n", 0,
       "failed: no-answer\n"},
      {"overlong password is never sent", true, "tech", "tajneheslo", 1, kOk + "Login error\n", 0,
       "message: Jméno a heslo nelze poslat do přístroje: Heslo je delší než 8 znaků\n"
       "message: Jméno a heslo nelze poslat do přístroje: Heslo je delší než 8 znaků\n"
       "failed: login-refused\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SimulatedDevice d;
    std::string cmd = std::string(VANDU5_CLI) + " --host 127.0.0.1 --ports " + d.Ports(row.probeAnswers);
    if (row.user) cmd += " --user '" + *row.user + "'";
    if (row.password) cmd += " --password-file '" + d.dir.Write("pw", *row.password + "\n") + "'";
    std::string out, err;
    const int rc = test::RunCapture(cmd + " backup '" + d.conf + "'", &out, &err);

    std::string expected = row.out;
    if (auto at = expected.find("FILE"); at != std::string::npos) expected.replace(at, 4, d.conf);
    EXPECT_EQ(rc, row.rc);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(err, row.err);
    EXPECT_EQ(d.LoginPasswords().size(), static_cast<std::size_t>(row.logins));
  }
}

TEST(LoginCli, EmptyCredentialsAreSentWhenGiven) {
  test::TempDir dir;
  sim::CommandServer device;
  sim::ConfigMemory memory(device, 4096);
  ProbeResponder probe;
  const std::string cf = dir.Write("plant.vnd", std::string(4096, '\0'));
  std::string out, err;
  const int rc = test::RunCapture(
      std::string(VANDU5_CLI) + " --host 127.0.0.1 --ports cmd=" + std::to_string(device.Port()) +
          ",probe=" + std::to_string(probe.Port()) + " --user '' --password-file '" + dir.Write("pw", "") +
          "' backup '" + cf + "'",
      &out, &err);
  EXPECT_EQ(rc, 0) << err;
  auto got = device.Requests();
  ASSERT_FALSE(got.empty());
  std::vector<std::uint8_t> expected = {'#', 'I', 'A', 0, 18, 0};
  expected.resize(6 + 18, 0);
  EXPECT_EQ(got[0].raw, expected);
}

// A password from standard input is read once: a second prompt answers with the same one.
TEST(LoginCli, PasswordFromStandardInputServesEveryPrompt) {
  SimulatedDevice d;
  // The first login is refused, so the dialog answers and the login goes again.
  d.device.AddFault({.kind = sim::Fault::Kind::Refuse, .group = 'I', .command = 'A', .count = 1});
  const std::string pw = d.dir.Write("pw", "tajne\n");
  std::string out, err;
  const int rc =
      test::RunCapture("{ " + std::string(VANDU5_CLI) + " --host 127.0.0.1 --ports " + d.Ports() +
                           " --user tech --password-file - backup '" + d.conf + "' <'" + pw + "'; }",
                       &out, &err);
  EXPECT_EQ(rc, 0) << out << err;
  EXPECT_EQ(d.LoginPasswords(), (std::vector<std::string>{"tajne", "tajne"}));
}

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
