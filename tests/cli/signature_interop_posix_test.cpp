// Keys and signatures of vandu5-cli against Debian's minisign, both ways, and the trusted-key
// folder's refusals that need the system's own kinds of files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "firmware/minisign.h"
#include "firmware/package.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

using test::Cli;
using test::CliResult;
using test::ReadFile;
using test::RunCapture;
using test::TempDir;
const auto Q = test::Quoted;

bool HaveMinisign() {
  std::string out;
  return RunCapture("command -v minisign", &out) == 0;
}

// minisign with `args`; `input`: the file its standard input reads (its password prompts).
int Minisign(const std::string& args, const std::string& input = "", std::string* out = nullptr) {
  std::string o, e;
  const int rc = RunCapture("minisign " + args, &o, &e, {.input = input});
  if (out) *out = o + e;
  return rc;
}

class Interop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveMinisign()) GTEST_SKIP() << "minisign is not installed (scripts/install-deps.sh)";
    d.Write(name, BuildFirmwarePackage("1.2.03", 45000, Bytes(40000, 7)));
  }
  TempDir d;
  const std::string name = "fw_FW1203.bin", package = d / name;
};

TEST_F(Interop, MinisignSignaturesAndKeysPassOurCheck) {
  ASSERT_EQ(Minisign("-G -W -p " + Q(d / "m.pub") + " -s " + Q(d / "m.key")), 0);
  ASSERT_EQ(Minisign("-S -s " + Q(d / "m.key") + " -m " + Q(package)), 0);
  CliResult r = Cli("--trusted-key " + Q(d / "m.pub") + " fw-info " + Q(package));
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("signature: good (key "), std::string::npos) << r.out;
  // The legacy form, the signature of the whole file: minisign -V accepts it, and so do we.
  ASSERT_EQ(Minisign("-S -l -s " + Q(d / "m.key") + " -m " + Q(package)), 0);
  r = Cli("--trusted-key " + Q(d / "m.pub") + " fw-info " + Q(package));
  EXPECT_EQ(r.rc, 0) << r.out << r.err;
  // minisign's secret key signs with our tool, and minisign checks the result.
  ASSERT_EQ(Cli("sign-package " + Q(package) + " --secret-key " + Q(d / "m.key")).rc, 0);
  std::string said;
  EXPECT_EQ(Minisign("-V -H -p " + Q(d / "m.pub") + " -m " + Q(package), "", &said), 0) << said;
  EXPECT_NE(said.find("file:" + name + " version:1.2.03 sha256:"), std::string::npos) << said;
}

TEST_F(Interop, OurSignaturesAndKeysPassMinisign) {
  ASSERT_EQ(Cli("keygen --secret-key " + Q(d / "v.key") + " --public-key " + Q(d / "v.pub")).rc, 0);
  struct stat st {};
  ASSERT_EQ(::stat((d / "v.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(Cli("sign-package " + Q(package) + " --secret-key " + Q(d / "v.key")).rc, 0);
  std::string said;
  EXPECT_EQ(Minisign("-V -H -p " + Q(d / "v.pub") + " -m " + Q(package), "", &said), 0) << said;
  // Our secret key in minisign: it signs, and our check takes the result.
  ASSERT_EQ(Minisign("-S -s " + Q(d / "v.key") + " -m " + Q(package) + " -t " + Q("by minisign")), 0);
  CliResult r = Cli("--trusted-key " + Q(d / "v.pub") + " fw-info " + Q(package));
  EXPECT_NE(r.out.find("\"by minisign\")"), std::string::npos) << r.out;
  // One byte changed: minisign refuses it as we do.
  Bytes bytes = ReadFile(package);
  bytes[30000] ^= 1;
  d.Write(name, bytes);
  EXPECT_NE(Minisign("-V -p " + Q(d / "v.pub") + " -m " + Q(package)), 0);
  EXPECT_EQ(Cli("--trusted-key " + Q(d / "v.pub") + " fw-info " + Q(package)).rc, 1);
}

// Password-protected keys, each way (scrypt at minisign's settings: a few seconds each).
TEST_F(Interop, ProtectedKeysEachWay) {
  const std::string pw = d.Write("pw", "heslo\n");
  ASSERT_EQ(Cli("keygen --secret-key " + Q(d / "v.key") + " --public-key " + Q(d / "v.pub") +
                " --key-password-file " + Q(pw))
                .rc,
            0);
  const std::string twice = d.Write("pw2", "heslo\nheslo\n");
  EXPECT_EQ(Minisign("-S -s " + Q(d / "v.key") + " -m " + Q(package), pw), 0);
  EXPECT_EQ(Minisign("-V -p " + Q(d / "v.pub") + " -m " + Q(package)), 0);
  ASSERT_EQ(Minisign("-G -p " + Q(d / "m.pub") + " -s " + Q(d / "m.key"), twice), 0);
  CliResult r =
      Cli("sign-package " + Q(package) + " --secret-key " + Q(d / "m.key") + " --key-password-file " + Q(pw));
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(Minisign("-V -p " + Q(d / "m.pub") + " -m " + Q(package)), 0);
}

TEST(TrustedKeyFolder, AFifoOrAnotherUsersLinkIsRefused) {
  TempDir d, site;
  const std::string package = d.Write("fw.bin", BuildFirmwarePackage("1.0", 45000, Bytes(10, 1)));
  ASSERT_EQ(::mkfifo((site / "trusted-keys").c_str(), 0600), 0);
  CliResult r = Cli("--app-dir " + Q(site.path()) + " fw-info " + Q(package));
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("trusted-keys: not a folder"), std::string::npos) << r.err;
  std::filesystem::remove(site / "trusted-keys");
  if (::geteuid() != 0) GTEST_SKIP() << "a link of another user needs root to make";
  std::filesystem::create_directory(d / "keys");
  std::filesystem::create_directory_symlink(d / "keys", site / "trusted-keys");
  ASSERT_EQ(::lchown((site / "trusted-keys").c_str(), 65534, 65534), 0);
  r = Cli("--app-dir " + Q(site.path()) + " fw-info " + Q(package));
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("trusted-keys: a link of another user"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace v5
