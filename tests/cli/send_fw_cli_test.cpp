// vandu5-cli send-fw against the simulated device's TFTP server.
#include <gtest/gtest.h>

#include "firmware/package.h"
#include "sim/tftp_server.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

using sim::TftpServer;
using sim::TftpServerOptions;
using test::Cli;
using test::RunCapture;
using test::TempDir;
using Result = test::CliResult;
// Quoted under a short name, because most command lines below quote several paths.
const auto Q = test::Quoted;

// A plain image goes only with --force: `file` ending in ".hex" gets it.
Result SendFw(std::uint16_t port, const std::string& options, const std::string& file) {
  // The name must have at least one character before ".hex" (more than 4 characters in all);
  // "fw.hex" has 6, so it gets --force.
  const bool plain = file.size() > 4 && file.compare(file.size() - 4, 4, ".hex") == 0;
  return Cli("--host 127.0.0.1 --ports tftp=" + std::to_string(port) + " " + options + " send-fw " + Q(file) +
             (plain ? " --force" : ""));
}

Bytes Image(std::size_t n) {
  Bytes b(n);
  // Each byte mixes the index with its next byte up, so that content shifted by a block of 256 is
  // not mistaken for the original; i = 300 (0x12C) gives 0x12C ^ 0x1 = 0x12D, stored as 0x2D = 45.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
  return b;
}

TEST(SendFwCli, OperatorCredentialsFromOptionsAndTheLogOnStandardOutput) {
  TempDir d;
  TftpServerOptions o;
  o.user = "tech";
  o.password = "tajne";
  TftpServer server(o);
  const Bytes image = Image(5000);
  const std::string pkg = d.Write("fw.bin", BuildFirmwarePackage("1.2", 45000, image));
  const std::string pw = d.Write("pw", "tajne\n");
  // The password comes only from the file; the run must not ask for it.
  Result r = SendFw(server.Port(), "--user tech --password-file " + Q(pw), pkg);
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "Update FW ->\nCíl :127.0.0.1\nOdesílání souboru :fw.bin\n- - -\nPožadavek na zápis - 0\nPosílám data\n"
      "Soubor úspěšně odeslán\nUpdate FW -> OK\nSpojení zrušeno\n");
  // The server receives the bare image that the package carries.
  EXPECT_EQ(server.Image(), image);
  EXPECT_EQ(r.err, "");
  // The operator's password appears nowhere in the log printed on standard output.
  EXPECT_EQ(r.out.find("tajne"), std::string::npos);
}

TEST(SendFwCli, RefusedCredentialsAndMissingCredentials) {
  TempDir d;
  TftpServerOptions o;
  o.user = "tech";
  o.password = "right";
  TftpServer server(o);
  const std::string hex = d.Write("fw.hex", Image(10));
  Result r = SendFw(server.Port(), "--user tech --password-file " + Q(d.Write("pw", "wrong")), hex);
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.out.find("Chyba přihlášení\nSpojení zrušeno\n"), std::string::npos) << r.out;

  // Without a terminal and without credentials the login is cancelled: nothing is sent.
  r = SendFw(server.Port(), "", hex);
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, "");
  // The cancelled login adds no request of its own to the one made by the refused run above.
  EXPECT_EQ(server.Requests(), 1);
}

TEST(SendFwCli, EmptyCredentialsAreSentWhenGiven) {
  TempDir d;
  TftpServer server;
  Result r = SendFw(server.Port(), "--user " + Q("") + " --password-file " + Q(d.Write("pw", "")),
                    d.Write("fw.hex", Image(3)));
  EXPECT_EQ(r.rc, 0) << r.out << r.err;
  ASSERT_FALSE(server.Received().empty());
  // The first packet received is opcode 2 (a TFTP write request) followed by two zero bytes, that
  // is, two empty fields each ended by a zero.
  EXPECT_EQ(server.Received()[0].bytes, (Bytes{0, 2, 0, 0}));
}

TEST(SendFwCli, ExpertModeSendsTheServiceCredentialWithoutAsking) {
  TempDir d;
  TftpServerOptions o;
  // The server expects "Z" as both user and password, the service credential expert mode sends.
  o.user = "Z";
  o.password = "Z";
  TftpServer server(o);
  const std::string hex = d.Write("fw.hex", Image(700));
  Result r = SendFw(server.Port(), "--expert --service-credential-file " + Q(d.Write("cred", "Z\n")), hex);
  EXPECT_EQ(r.rc, 0) << r.out << r.err;
  EXPECT_EQ(server.Image(), Image(700));

  // A credential file holding "ZZ" is refused before anything is sent, so the server's count stays
  // at the one request of the run above.
  r = SendFw(server.Port(), "--expert --service-credential-file " + Q(d.Write("bad", "ZZ\n")), hex);
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.out.find("Servisní přihlašovací znak není nastaven"), std::string::npos) << r.out;
  EXPECT_EQ(server.Requests(), 1);
}

// What the device cannot be trusted to judge is refused before anything is sent, not even a request:
// a plain image (nothing in it can be checked) unless --force, a file of neither kind always.
TEST(SendFwCli, PlainImagesAndOtherKindsAreRefusedBeforeAnythingIsSent) {
  TempDir d;
  TftpServer server;
  // All three files hold the same bytes; only their names differ, so the refusal depends on the
  // name alone.
  const std::string hex = d.Write("fw.hex", Image(30)), vnd = d.Write("plant.vnd", Image(30)),
                    bak = d.Write("fw.bin.bak", Image(30));
  const std::string plain =
      "message: " + hex +
      " is a plain image: it carries nothing that can be checked; add --force to send it\n";
  const auto neither = [](const std::string& f) {
    return "message: " + f + " is neither a firmware package (.bin) nor a plain image (.hex)\n";
  };
  struct Case {
    std::string options, file, command, err;
  } cases[] = {
      {"--user tech --password-file " + Q(d.Write("pw", "x")), hex, "", plain},
      {"--expert --service-credential-file " + Q(d.Write("cred", "Z")), hex, "", plain},
      {"--expert", vnd, "", neither(vnd)},
      {"--expert", vnd, " --force", neither(vnd)},
      {"--expert", bak, " --force", neither(bak)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options + " " + c.file + c.command);
    const Result r = Cli("--host 127.0.0.1 --ports tftp=" + std::to_string(server.Port()) + " " + c.options +
                         " send-fw " + Q(c.file) + c.command);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err + "failed: file-invalid\n");
  }
  // The same refusal in send-all, before its probe.
  const Result all = Cli("--host 127.0.0.1 --ports tftp=" + std::to_string(server.Port()) +
                         " --expert send-all --fw " + Q(hex) + " --conf " + Q(vnd) + " --mpfs " + Q(bak));
  EXPECT_EQ(all.rc, 1);
  EXPECT_EQ(all.out, "");
  EXPECT_EQ(all.err, plain + "failed: file-invalid\n");
  // No case, send-all included, made a single request.
  EXPECT_EQ(server.Requests(), 0);
}

TEST(SendFwCli, UsageErrors) {
  // Exit code 2 is a usage error: send-fw without --host.
  EXPECT_EQ(RunCapture(std::string(VANDU5_CLI) + " send-fw x.bin", nullptr), 2);  // no --host
  // A password given directly with --password is a usage error too, like a missing --host.
  EXPECT_EQ(RunCapture(std::string(VANDU5_CLI) + " --host 127.0.0.1 --password p send-fw x.bin", nullptr), 2);
}

}  // namespace
}  // namespace v5
