// Probe and login through vandu5-cli: the backup command authorises like a configuration upload.
// (Prompts on a terminal: login_cli_posix_test.cpp.)
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "login_cli_device.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

using sim::ProbeResponder;
using test::SimulatedDevice;
const auto Q = test::Quoted;

struct Row {
  const char* name;
  bool probeAnswers;
  std::optional<std::string> user, password;  // the options given; nothing = not given
  int rc;
  std::string out;  // with FILE for the backup's name
  int logins;
  std::string err;
};

const std::string kOk = "Vandu5.1 na 127.0.0.1 : OK\n";

void ExpectRow(const Row& row) {
  SCOPED_TRACE(row.name);
  SimulatedDevice d;
  std::string cmd = std::string(VANDU5_CLI) + " --host 127.0.0.1 --ports " + d.Ports(row.probeAnswers);
  if (row.user) cmd += " --user " + Q(*row.user);
  if (row.password) cmd += " --password-file " + Q(d.dir.Write("pw", *row.password + "\n"));
  std::string out, err;
  const int rc = test::RunCapture(cmd + " backup " + Q(d.conf), &out, &err);

  std::string expected = row.out;
  if (auto at = expected.find("FILE"); at != std::string::npos) expected.replace(at, 4, d.conf);
  EXPECT_EQ(rc, row.rc);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(err, row.err);
  EXPECT_EQ(d.LoginPasswords().size(), static_cast<std::size_t>(row.logins));
}

TEST(LoginCli, AuthorisationRows) {
  const Row rows[] = {
      {"stored credentials accepted", true, "tech", "tajne", 0, kOk + "Zaloha : FILE$$$\n", 1, ""},
      {"refused, then refused again", true, "tech", "spatne", 1, kOk + "Login error\n", 2,
       "failed: login-refused\n"},
      {"no credentials: the dialog cancels", true, std::nullopt, std::nullopt, 1, kOk, 0,
       "failed: no-credentials\n"},
      {"a user name alone is no credentials", true, "tech", std::nullopt, 1, kOk, 0,
       "failed: no-credentials\n"},
      {"overlong password is never sent", true, "tech", "tajneheslo", 1, kOk + "Login error\n", 0,
       "message: Jméno a heslo nelze poslat do přístroje: Heslo je delší než 8 znaků\n"
       "message: Jméno a heslo nelze poslat do přístroje: Heslo je delší než 8 znaků\n"
       "failed: login-refused\n"},
  };
  for (const Row& row : rows) ExpectRow(row);
}

// The system reports the probe's port as closed, and no login is tried.
TEST(LoginCli, ProbePortRejected) {
  ExpectRow({"probe port rejected", false, "tech", "tajne", 1, "Vandu5.1 na 127.0.0.1 : nedostupný\n", 0,
             "failed: no-answer\n"});
}

TEST(LoginCli, EmptyCredentialsAreSentWhenGiven) {
  test::TempDir dir;
  sim::CommandServer device;
  sim::ConfigMemory memory(device, 4096);
  ProbeResponder probe;
  const std::string cf = dir.Write("plant.vnd", std::string(4096, '\0'));
  std::string out, err;
  const int rc = test::RunCapture(std::string(VANDU5_CLI) +
                                      " --host 127.0.0.1 --ports cmd=" + std::to_string(device.Port()) +
                                      ",probe=" + std::to_string(probe.Port()) + " --user " + Q("") +
                                      " --password-file " + Q(dir.Write("pw", "")) + " backup " + Q(cf),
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
  const test::CliResult r = test::Cli(
      "--host 127.0.0.1 --ports " + d.Ports() + " --user tech --password-file - backup " + Q(d.conf),
      {.input = pw});
  EXPECT_EQ(r.rc, 0) << r.out << r.err;
  EXPECT_EQ(d.LoginPasswords(), (std::vector<std::string>{"tajne", "tajne"}));
}

}  // namespace
}  // namespace v5
