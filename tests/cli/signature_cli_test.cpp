// Signed firmware packages on the command line: the maker's keys and signatures, the technician's
// trusted keys, and every way a package is refused before the device hears of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "firmware/minisign.h"
#include "firmware/package.h"
#include "sim/tftp_server.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

using sim::TftpServer;
using sim::TftpServerOptions;
using test::Cli;
using test::CliResult;
using test::ReadFile;
using test::TempDir;
// Alias for the helper that every path and free-text argument passes through when it is spliced
// into a Cli command line.
const auto Q = test::Quoted;

// Deterministic pattern where byte i is (i*13 + i/256) mod 256, so i=20 gives 4 and i=256 gives 1;
// the i>>8 term shifts each 256-byte block, since i*13 alone repeats every 256 bytes. Tests
// compare what the TFTP server received against a fresh Image(40000).
Bytes Image(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + (i >> 8));
  return b;
}

// Whole file as raw bytes in a std::string, with no decoding; used for key files, signatures and
// the JSONL record.
std::string Text(const std::string& path) {
  const Bytes b = ReadFile(path);
  return {b.begin(), b.end()};
}

// A maker's key pair, a signed package and a technician's folder that trusts the key.
class SignedPackage : public ::testing::Test {
 protected:
  // Each test starts with a new unprotected key pair (hence the warning) and a package signed with
  // it. The package name carries the version, so 1.2.03 yields fw_FW1203.bin, and its signature
  // lies beside it as fw_FW1203.bin.minisig. Copying the public key into trusted-keys is what lets
  // --app-dir site commands accept it.
  void SetUp() override {
    CliResult r = Cli("keygen --secret-key " + Q(key) + " --public-key " + Q(pub));
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err, "warning: the secret key is not protected by a password\n");
    keyId = ParseMinisignPublicKey(Text(pub), pub).IdText();
    EXPECT_EQ(r.out, "key id: " + keyId + "\n");
    d.Write("fw.hex", Image(40000));
    r = Cli("make-package " + Q(d / "fw.hex") + " --version 1.2.03 --sign " + Q(key));
    ASSERT_EQ(r.rc, 0) << r.err;
    ASSERT_EQ(r.out, package + "\n");
    std::filesystem::create_directories(siteDir / "trusted-keys");
    std::filesystem::copy_file(pub, siteDir / "trusted-keys/maker.pub");
  }
  // Global options, including the caller's, go before the send-fw subcommand; `after` goes after
  // the file, so " --force" lands there. Only the TFTP port is given, pointing at the in-process
  // server.
  CliResult SendFw(const std::string& options, const std::string& file, const std::string& after = "") {
    return Cli("--host 127.0.0.1 --ports tftp=" + std::to_string(server.Port()) +
               " --user tech --password-file " + Q(pw) + " --record-dir " + Q(d / "record") + " " + options +
               " send-fw " + Q(file) + after);
  }
  TempDir d, siteDir;
  // These initialisers use d, so d must stay declared above them. pw is written to disk while the
  // fixture is constructed, and Write returns its path.
  const std::string key = d / "maker.key", pub = d / "maker.pub", package = d / "fw_FW1203.bin",
                    pw = d.Write("pw", "tajne");
  const std::string site = siteDir.path();
  // Given to a command so that it uses siteDir's trusted-keys folder; commands without it see no
  // trusted key.
  const std::string atSite = "--app-dir " + Q(site);
  // Filled in SetUp from the public key file, then used to match every "key ..." line in the
  // output.
  std::string keyId;
  TftpServer server;
};

TEST_F(SignedPackage, TheTechnicianSeesTheSignatureAndTheRecordKeepsIt) {
  CliResult r = Cli(atSite + " fw-info " + Q(package));
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("version: 1.2.03\nsignature: good (key " + keyId +
                       ", \"file:fw_FW1203.bin version:1.2.03 sha256:"),
            std::string::npos)
      << r.out;
  r = Cli(atSite + " verify-package " + Q(package) + " " + Q(d / "fw.hex"));
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("signature: good (key " + keyId), std::string::npos) << r.out;

  r = SendFw(atSite, package);
  EXPECT_EQ(r.rc, 0) << r.err;
  // rfind at position 0 equal to 0 checks a prefix: the signature line is printed before the
  // target line, ahead of any transfer output.
  EXPECT_EQ(r.out.rfind("Update FW ->\nPodpis: OK (klíč " + keyId + ")\nCíl :127.0.0.1\n", 0), 0u) << r.out;
  EXPECT_EQ(server.Image(), Image(40000));
  // The whole file is parsed as one JSON value, which holds only if exactly one record was
  // written, by the single send-fw above.
  const nlohmann::json line = nlohmann::json::parse(Text(d / "record/service-record.jsonl"));
  EXPECT_EQ(line["files"][0]["signature"], (nlohmann::json{{"state", "good"}, {"key", keyId}}));
  r = Cli("--record-dir " + Q(d / "record") + " history");
  EXPECT_NE(r.out.find("fw_FW1203.bin [1.2.03, signed " + keyId + "]"), std::string::npos) << r.out;
}

// One byte changed inside the package's body, as on the way from the maker: refused before the
// write request, whatever --force says, and in a run over several devices once, before any.
TEST_F(SignedPackage, OneChangedByteIsRefusedBeforeABlockIsSent) {
  Bytes bytes = ReadFile(package);
  // Flips the low bit of one byte well inside the 40000-byte image and writes it back over the
  // package, leaving the .minisig unchanged.
  bytes[30000] ^= 0x01;
  d.Write("fw_FW1203.bin", bytes);
  for (const char* force : {"", " --force"}) {
    const CliResult r = SendFw(atSite, package, force);
    EXPECT_EQ(r.rc, 1) << force;
    EXPECT_EQ(r.out, "") << force;
    EXPECT_NE(r.err.find("message: Podpis souboru FW je neplatný: " + package + "\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("signature: bad: " + package + ".minisig: the signature does not match the file"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(r.err.ends_with("failed: signature-bad\n")) << r.err;
  }
  // Two hosts with --no-record; the server afterwards sees zero requests, so the check runs once,
  // ahead of every device.
  const CliResult fleet =
      Cli("--hosts 127.0.0.1,127.0.0.2 --ports tftp=" + std::to_string(server.Port()) +
          " --user tech --password-file " + Q(pw) + " --no-record " + atSite + " send-fw " + Q(package));
  EXPECT_EQ(fleet.rc, 1);
  EXPECT_EQ(fleet.out, "");
  EXPECT_EQ(server.Requests(), 0);
  EXPECT_TRUE(server.Received().empty());
  // A bad signature still lets fw-info print the version, but the exit status becomes 1.
  const CliResult info = Cli(atSite + " fw-info " + Q(package));
  EXPECT_EQ(info.rc, 1);
  EXPECT_NE(info.out.find("version: 1.2.03\nsignature: bad: "), std::string::npos) << info.out;
}

// Each refusal with its reason and exit status; nothing reaches the device in any of them.
TEST_F(SignedPackage, RefusalsTable) {
  // Kept so each case can restore the good signature after another case overwrote the .minisig.
  const std::string good = Text(package + ".minisig");
  TempDir other;
  ASSERT_EQ(Cli("keygen --secret-key " + Q(other / "k") + " --public-key " + Q(other / "k.pub")).rc, 0);
  const std::string strangerId = ParseMinisignPublicKey(Text(other / "k.pub"), "k").IdText();
  const std::string hex = d.Write("plain.hex", Image(100));
  // Same bytes as the package under a name with no .minisig beside it.
  const std::string unsignedPkg = d.Write("unsigned.bin", ReadFile(package));
  const std::string badKey = d.Write("bad.pub", "untrusted comment: x\nnot a key\n");
  const struct Case {
    std::string what, signature, options, file;
    int rc;
    std::string says;
  } cases[] = {
      {"truncated", good.substr(0, 60), atSite, package, 1, "failed: signature-bad"},
      {"over 16 KiB", std::string(20000, 'x'), atSite, package, 1, "larger than 16384 bytes"},
      {"not Base64", "untrusted comment: x\n@@@\ntrusted comment: c\n@@@\n", atSite, package, 1,
       "not Base64"},
      {"another key", "", atSite, package, 1, "failed: signature-untrusted"},
      {"another key named", "", atSite, package, 1,
       "message: Soubor FW je podepsán neznámým klíčem " + strangerId},
      {"no signature, folder trusts a key", "", atSite, unsignedPkg, 1, "failed: signature-missing"},
      {"no signature, required", "", "--require-signature", unsignedPkg, 1,
       "message: Soubor FW není podepsán: " + unsignedPkg},
      {"plain image, required, forced", "", "--require-signature --expert", hex, 1,
       "failed: signature-missing"},
      {"malformed trusted key", "", "--trusted-key " + Q(badKey), package, 1, "bad.pub: "},
      {"secret key as trusted key", "", "--trusted-key " + Q(key), package, 1, "holds a secret key"},
      {"trusted key without file", "", "--trusted-key \"\"", package, 2,
       "usage: --trusted-key: no file given"},
  };
  // The .minisig persists between cases, so each case rewrites it. The "another key" cases re-sign
  // with the untrusted key, and every other case writes its own text, or the good signature when
  // its text is empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.what.rfind("another key", 0) == 0)
      ASSERT_EQ(Cli("sign-package " + Q(package) + " --secret-key " + Q(other / "k")).rc, 0);
    else
      d.Write("fw_FW1203.bin.minisig", c.signature.empty() ? good : c.signature);
    // The plain image gets a service credential and --force, so its case shows that with
    // --require-signature even a forced expert send is refused as signature-missing.
    const bool plain = c.file == hex;
    const CliResult r = SendFw(c.options + (plain ? " --service-credential-file " + Q(pw) : ""), c.file,
                               plain ? " --force" : "");
    EXPECT_EQ(r.rc, c.rc) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Checked once after the table: not one of the refusals reached the server.
  EXPECT_EQ(server.Requests(), 0);
}

TEST_F(SignedPackage, KeygenNeverReplacesAKeyUnlessForced) {
  const std::string before = Text(key);
  CliResult r = Cli("keygen --secret-key " + Q(key) + " --public-key " + Q(d / "new.pub"));
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("File exists (use --force to replace it): " + key), std::string::npos) << r.err;
  // The refusal comes before anything is written: the secret key is unchanged and the new public
  // key file never appears.
  EXPECT_EQ(Text(key), before);
  EXPECT_FALSE(std::filesystem::exists(d / "new.pub"));
  r = Cli("keygen --force --secret-key " + Q(key) + " --public-key " + Q(pub) + " --comment " +
          Q("maker 2026"));
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(Text(key), before);
  EXPECT_EQ(Text(pub).rfind("untrusted comment: maker 2026\n", 0), 0u);
  r = Cli("sign-package " + Q(package) + " --secret-key " + Q(key) + " --trusted-comment " +
          Q("release 1.2.03"));
  EXPECT_EQ(r.rc, 0) << r.err;
  // The site folder still trusts the replaced key, so the new public key is passed directly.
  r = Cli("--trusted-key " + Q(pub) + " fw-info " + Q(package));
  EXPECT_EQ(r.rc, 0);
  EXPECT_NE(r.out.find("\"release 1.2.03\")"), std::string::npos) << r.out;
  // Without --public-key, keygen is a usage error (status 2), not a failure.
  EXPECT_EQ(Cli("keygen --secret-key " + Q(d / "x")).rc, 2);
}

}  // namespace
}  // namespace v5
