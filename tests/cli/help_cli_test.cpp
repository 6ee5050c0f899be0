// vandu5-cli --help, COMMAND --help and --version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/run_facts.h"
#include "support/temp_dir.h"
#include "vandu5_version.h"

namespace v5 {
namespace {

using test::Cli;
using CliRun = test::CliResult;

// The command names of the program's help, from its "Commands:" list.
std::vector<std::string> ListedCommands(const std::string& help) {
  std::vector<std::string> names;
  std::size_t pos = help.find("\nCommands:\n");
  if (pos == std::string::npos) return names;
  pos += 11;
  while (pos < help.size() && help.compare(pos, 2, "  ") == 0) {
    const std::size_t end = help.find_first_of(" \n", pos + 2);
    names.push_back(help.substr(pos + 2, end - pos - 2));
    pos = help.find('\n', pos) + 1;
    while (pos < help.size() && help.compare(pos, 4, "    ") == 0) pos = help.find('\n', pos) + 1;
  }
  return names;
}

TEST(HelpCli, ProgramHelpListsEveryCommandWithItsHelp) {
  const CliRun r = Cli("--help");
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("Usage: vandu5-cli [GLOBAL OPTIONS] COMMAND [ARGS]\n", 0), 0u) << r.out;
  for (const char* section : {"\nGlobal options:\n", "\nCommands:\n", "\nExit status:\n", "\nExamples:\n"})
    EXPECT_NE(r.out.find(section), std::string::npos) << section;
  for (const char* option : {"--host ADDR", "--password-file FILE", "--quiet", "--version"})
    EXPECT_NE(r.out.find("\n  " + std::string(option)), std::string::npos) << option;
  // A command without its own help would show here, and in its own help below.
  EXPECT_EQ(r.out.find("no help text"), std::string::npos);

  const std::vector<std::string> commands = ListedCommands(r.out);
  ASSERT_GE(commands.size(), 8u);
  for (const auto& name : commands) {
    SCOPED_TRACE(name);
    const CliRun c = Cli(name + " --help");
    EXPECT_EQ(c.rc, 0);
    EXPECT_EQ(c.out.rfind("Usage: vandu5-cli [GLOBAL OPTIONS] " + name, 0), 0u) << c.out;
    EXPECT_NE(c.out.find("\nExample:\n  vandu5-cli "), std::string::npos) << c.out;
    EXPECT_EQ(c.out.find("No help text"), std::string::npos);
  }
  // The options of a command are in its help.
  const CliRun conf = Cli("send-conf --help");
  for (const char* option : {"--eth", "--ad", "--ds", "--backup"})
    EXPECT_NE(conf.out.find("\n  " + std::string(option)), std::string::npos) << option;
}

// Every command the help lists is one the program runs: called without arguments and without a
// device, each gets past its name to its own usage error or its own work.
TEST(HelpCli, EveryListedCommandIsKnownToTheProgram) {
  const std::vector<std::string> commands = ListedCommands(Cli("--help").out);
  ASSERT_GE(commands.size(), 8u);
  for (const auto& name : commands) {
    SCOPED_TRACE(name);
    const CliRun r = Cli(name);
    EXPECT_EQ(r.err.find("unknown command"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("no command given"), std::string::npos) << r.err;
  }
}

// The manual page is made from the help: every reason "failed:" may name is listed there, with the
// exit status it comes with.
TEST(HelpCli, ListsEveryFailureReasonAndItsExitStatus) {
  const CliRun r = Cli("--help");
  const std::size_t reasons = r.out.find("\nReasons:\n");
  ASSERT_NE(reasons, std::string::npos) << r.out;
  const std::string list = r.out.substr(reasons);
  for (int i = static_cast<int>(Reason::None) + 1; i <= static_cast<int>(Reason::NotStarted); ++i) {
    const std::string code = ReasonCode(static_cast<Reason>(i));
    EXPECT_NE(list.find("\n  " + code + " "), std::string::npos) << code;
  }
  EXPECT_EQ(list.find("\n  none "), std::string::npos);
  for (const char* status : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  130 "})
    EXPECT_NE(r.out.find(status), std::string::npos) << status;
}

TEST(HelpCli, WhereHelpAndVersionMayStand) {
  const std::string sendFw = Cli("send-fw --help").out;
  struct Case {
    const char* args;
    int rc;
    std::string out;  // the start of standard output
  } cases[] = {
      {"--version", 0, "vandu5-cli " VANDU5_VERSION "\n"},
      {"-V", 0, "vandu5-cli " VANDU5_VERSION "\n"},
      {"--host 127.0.0.1 -V", 0, "vandu5-cli " VANDU5_VERSION "\n"},
      {"-h", 0, "Usage: vandu5-cli [GLOBAL OPTIONS] COMMAND"},
      {"--help send-fw", 0, sendFw},
      {"send-fw somefile --help", 0, sendFw},
      // No device is needed, and the global options do not get in the way.
      {"--host 127.0.0.1 --user x send-fw --help", 0, sendFw},
      {"--help nothing-like-it", 2, ""},
      {"nothing-like-it --help", 2, ""},
      {"", 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const CliRun r = Cli(c.args);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
    if (c.rc == 0) {
      EXPECT_EQ(r.err, "");
    }
    if (c.rc == 2) {
      EXPECT_EQ(r.err.rfind("usage: ", 0), 0u) << r.err;
    }
  }
  EXPECT_EQ(Cli("--version").out, "vandu5-cli " VANDU5_VERSION "\n");
}

}  // namespace
}  // namespace v5
