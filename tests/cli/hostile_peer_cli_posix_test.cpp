// vandu5-cli against a hostile device: replies shorter than asked for, error texts with control
// characters, a stranger answering the probe. No password reaches a file or the output, and every
// file written has the permission bits it should.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sim/command_server.h"
#include "sim/config_memory.h"
#include "sim/probe_responder.h"
#include "sim/tftp_server.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

using test::ReadFile;
using test::RunCapture;
using test::TempDir;

const std::string kPassword = "Tajne#42";

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct HostileDevice {
  HostileDevice() {
    device.SetCredentials("tech", kPassword);
    tftpOptions.blockErrors[1] = {3, "bad\nUpdate FW -> OK\n\x1b[2J"};
    tftp.emplace(tftpOptions);
  }
  // Runs the command line with the device's ports and the operator's credentials; gives the exit
  // status and collects what the program printed.
  int Run(const std::string& args, const std::string& umask = "022") {
    std::string out, err;
    const int rc =
        RunCapture("umask " + umask + "; " + std::string(VANDU5_CLI) +
                       " --host 127.0.0.1 --ports tftp=" + std::to_string(tftp->Port()) +
                       ",cmd=" + std::to_string(device.Port()) + ",probe=" + std::to_string(probe.Port()) +
                       " --user tech --password-file '" + secrets.Write("pw", kPassword + "\n") + "' " + args,
                   &out, &err);
    output += out + err;
    lastOut = out;
    return rc;
  }

  TempDir secrets;  // the password file, apart from what the program writes
  TempDir dir;
  sim::CommandServer device;
  sim::ConfigMemory memory{device, 4096};
  sim::ProbeResponder probe;
  sim::TftpServerOptions tftpOptions;
  std::optional<sim::TftpServer> tftp;
  std::string output, lastOut;
};

TEST(HostilePeerCli, NoPasswordAnywhereAndTheStatedPermissionBits) {
  HostileDevice h;
  std::vector<std::uint8_t> conf(4096, 0);
  const std::string cf = h.dir.Write("plant.vnd", conf);
  ::chmod(cf.c_str(), 0640);
  const std::string hex = h.dir.Write("fw.hex", std::string(1000, 'f'));
  const std::string q = "'" + cf + "'";

  // Every memory read answered with no bytes: no backup, and no upload after it.
  h.device.AddFault({.kind = sim::Fault::Kind::Short, .group = 'X', .command = 'R', .length = 0});
  EXPECT_EQ(h.Run("backup " + q), 1);
  EXPECT_NE(h.lastOut.find("Chyba komunikace\n"), std::string::npos) << h.lastOut;
  EXPECT_EQ(h.Run("send-conf " + q + " --backup"), 1);
  EXPECT_NE(h.lastOut.find("Chyba komunikace\nUpdate Conf -> CHYBA\n"), std::string::npos) << h.lastOut;
  EXPECT_TRUE(h.memory.Writes().empty());
  EXPECT_FALSE(std::filesystem::exists(cf + "$$$"));

  // Complete replies: the backup is written, as private as its configuration file.
  h.device.ClearFaults();
  EXPECT_EQ(h.Run("backup " + q), 0);
  EXPECT_EQ(ModeOf(cf + "$$$"), 0640u);

  // A forged line in a TFTP error text, and a stranger answering the probe.
  EXPECT_EQ(h.Run("send-fw '" + hex + "' --force"), 1);
  EXPECT_EQ(h.lastOut.find("\nUpdate FW -> OK\n"), std::string::npos) << h.lastOut;
  h.probe.SetMode(sim::ProbeResponder::Mode::Stranger);
  EXPECT_EQ(h.Run("probe"), 1);
  EXPECT_EQ(h.lastOut, "Vandu5.1 na 127.0.0.1 : neodpovídá\nVandu5.1 na: 127.0.0.1 nedostupný\n");

  // Packages: 0666 less the umask when new, the bits of the package replaced otherwise.
  const std::string pkg = h.dir / "fw_FW10.bin";
  EXPECT_EQ(h.Run("make-package '" + hex + "' --version 1.0", "027"), 0);
  EXPECT_EQ(ModeOf(pkg), 0640u);
  ::chmod(pkg.c_str(), 0600);
  EXPECT_EQ(h.Run("make-package '" + hex + "' --version 1.0", "000"), 0);
  EXPECT_EQ(ModeOf(pkg), 0600u);

  EXPECT_EQ(h.output.find(kPassword), std::string::npos) << h.output;
  EXPECT_EQ(h.dir.Names(), (std::vector<std::string>{"fw.hex", "fw_FW10.bin", "plant.vnd", "plant.vnd$$$"}));
  for (const std::string& name : h.dir.Names()) {
    const std::vector<std::uint8_t> bytes = ReadFile(h.dir / name);
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), kPassword.begin(), kPassword.end()), bytes.end())
        << name;
  }
}

}  // namespace
}  // namespace v5
