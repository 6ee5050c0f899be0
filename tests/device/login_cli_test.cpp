// Probe and login through vandu5-cli: the backup command authorises like a configuration upload.
#include <gtest/gtest.h>

#include <optional>
#include <string>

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
      {"refused, then refused again", true, "tech", "spatne", 1, kOk + "Login error\n", 2, ""},
      {"no credentials: the dialog cancels", true, std::nullopt, std::nullopt, 1, kOk, 0, ""},
      {"probe port rejected", false, "tech", "tajne", 1, "Vandu5.1 na 127.0.0.1 : nedostupný\n", 0, ""},
      {"overlong password is never sent", true, "tech", "tajneheslo", 1, kOk + "Login error\n", 0,
       "message: Jméno a heslo nelze poslat do přístroje: Heslo je delší než 8 znaků\n"
       "message: Jméno a heslo nelze poslat do přístroje: Heslo je delší než 8 znaků\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::TempDir dir;
    sim::CommandServer device;
    sim::ConfigMemory memory(device, 4096);
    device.SetCredentials("tech", "tajne");
    ProbeResponder probe;
    const std::string cf = dir.Write("plant.vnd", std::string(4096, '\0'));
    std::string cmd = std::string(VANDU5_CLI) +
                      " --host 127.0.0.1 --ports cmd=" + std::to_string(device.Port()) +
                      ",probe=" + std::to_string(row.probeAnswers ? probe.Port() : ClosedUdpPort());
    if (row.user) cmd += " --user '" + *row.user + "'";
    if (row.password) cmd += " --password-file '" + dir.Write("pw", *row.password + "\n") + "'";
    std::string out, err;
    const int rc = test::RunCapture(cmd + " backup '" + cf + "'", &out, &err);

    std::string expected = row.out;
    if (auto at = expected.find("FILE"); at != std::string::npos) expected.replace(at, 4, cf);
    EXPECT_EQ(rc, row.rc);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(err, row.err);
    int logins = 0;
    for (const auto& r : device.Requests()) logins += r.group == 'I' && r.command == 'A';
    EXPECT_EQ(logins, row.logins);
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
  test::TempDir dir;
  sim::CommandServer device;
  sim::ConfigMemory memory(device, 4096);
  device.SetCredentials("tech", "tajne");
  // The first login is refused, so the dialog answers and the login goes again.
  device.AddFault({.kind = sim::Fault::Kind::Refuse, .group = 'I', .command = 'A', .count = 1});
  ProbeResponder probe;
  const std::string cf = dir.Write("plant.vnd", std::string(4096, '\0'));
  const std::string pw = dir.Write("pw", "tajne\n");
  std::string out, err;
  const int rc = test::RunCapture("{ " + std::string(VANDU5_CLI) +
                                      " --host 127.0.0.1 --ports cmd=" + std::to_string(device.Port()) +
                                      ",probe=" + std::to_string(probe.Port()) +
                                      " --user tech --password-file - backup '" + cf + "' <'" + pw + "'; }",
                                  &out, &err);
  EXPECT_EQ(rc, 0) << out << err;
  std::vector<std::string> passwords;
  for (const auto& r : device.Requests())
    if (r.group == 'I' && r.command == 'A')
      passwords.emplace_back(reinterpret_cast<const char*>(r.data.data() + 9));
  EXPECT_EQ(passwords, (std::vector<std::string>{"tajne", "tajne"}));
}

}  // namespace
}  // namespace v5
