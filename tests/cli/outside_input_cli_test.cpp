// vandu5-cli against input from outside: texts that must not forge log lines, option values that
// must not be echoed, password files, firmware files too large to read, files that cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "firmware/package.h"
#include "sim/command_server.h"
#include "sim/config_memory.h"
#include "sim/probe_responder.h"
#include "sim/tftp_server.h"
#include "support/system_texts.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

using test::Cli;
using test::CliResult;
using test::TempDir;
const auto Q = test::Quoted;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(text.substr(start, nl - start));
  return out;
}

// Nothing in the output can move the terminal: no control character but the line ends.
void ExpectNoControls(const std::string& output) {
  for (unsigned char c : output)
    if (c != '\n') {
      ASSERT_FALSE(c < 0x20 || c == 0x7F) << "control byte " << int(c) << " in: " << output;
    }
}

std::uint16_t ClosedUdpPort() {
  sim::ProbeResponder gone;
  return gone.Port();
}

// ---------------------------------------------------------------- texts from outside

// A device's TFTP error text is written as one escaped line of bounded length: it cannot add a line
// of its own ("Update FW -> OK") or reach the terminal.
TEST(OutsideTextCli, TftpErrorTextCannotForgeLogLines) {
  struct Case {
    const char* name;
    std::string text;
    std::string line;  // the "Error #" line as logged
  };
  const Case cases[] = {
      {"forged lines and terminal codes", "bad\nUpdate FW -> OK\n\x1b[2J\\x",
       "Error #3 - bad\\nUpdate FW -> OK\\n\\x1B[2J\\\\x"},
      {"long text", std::string(300, 'e'), "Error #3 - " + std::string(200, 'e') + "\u2026"},
      {"Windows-1250 letters", "Pln\xfd disk", "Error #3 - Plný disk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    sim::TftpServerOptions o;
    o.blockErrors[1] = {3, c.text};
    sim::TftpServer server(o);
    CliResult r = Cli("--host 127.0.0.1 --ports tftp=" + std::to_string(server.Port()) +
                      " --user tech --password-file " + Q(d.Write("pw", "tajne\n")) + " send-fw " +
                      Q(d.Write("fw.hex", "image")) + " --force");
    EXPECT_EQ(r.rc, 1);
    const auto lines = Lines(r.out);
    ASSERT_GE(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[lines.size() - 2], c.line);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Update FW -> OK"), 0);
    ExpectNoControls(r.out);
  }
}

// A package's version text shows escaped in the label and the version line.
TEST(OutsideTextCli, PackageVersionText) {
  TempDir d;
  const std::string pkg = d.Write("fw.bin", BuildFirmwarePackage("1.0\n\x1b[2J\\", 45640.5, Bytes{1, 2, 3}));
  // The date is in the user's short date format: fix the locale to know it.
  CliResult r = Cli("fw-info " + Q(pkg), {.env = {{"LC_ALL", "C.UTF-8"}}});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out, "Soubor FW : 1.0\\n\\x1B[2J\\\\ (" + std::string(test::kShortDate45640) +
                       ")\nversion: 1.0\\n\\x1B[2J\\\\\n");
}

// File names are escaped wherever they are written, and never cut: a name that holds a line break
// and a terminal code, longer than the 200 characters at which texts are cut.
class OddFileNames : public ::testing::Test {
 protected:
  OddFileNames() { device.SetCredentials("tech", "tajne"); }

  struct Case {
    std::string args;
    std::string expected;  // a line of standard output or standard error
  };
  void Expect(const Case& c) {
    SCOPED_TRACE(c.args);
    const std::string options = "--host 127.0.0.1 --ports tftp=" + std::to_string(tftp.Port()) +
                                ",cmd=" + std::to_string(device.Port()) +
                                ",probe=" + std::to_string(probe.Port()) + " --user tech --password-file " +
                                Q(d.Write("pw", "tajne")) + " ";
    CliResult r = Cli(options + c.args);
    const auto lines = Lines(r.out + r.err);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), c.expected), 1) << r.out << r.err;
    for (const std::string& line : lines) EXPECT_NE(line.rfind("Forged line", 0), 0u) << line;
    ExpectNoControls(r.out + r.err);
  }

  TempDir d;
  const std::string odd = "a\nForged line\x1b[2J" + std::string(200, 'n');
  const std::string escaped = "a\\nForged line\\x1B[2J" + std::string(200, 'n');
  sim::TftpServer tftp;
  sim::CommandServer device;
  sim::ConfigMemory memory{device, 4096};
  sim::ProbeResponder probe;
};

TEST_F(OddFileNames, OfFilesThatExist) {
  const Case cases[] = {
      {"send-fw --force " + Q(d.Write(odd + ".hex", "x")), "Odesílání souboru :" + escaped + ".hex"},
      {"backup " + Q(d.Write(odd + ".vnd", std::string(4096, '\0'))),
       "Zaloha : " + d.path() + "/" + escaped + ".vnd$$$"},
  };
  for (const Case& c : cases) Expect(c);
}

TEST_F(OddFileNames, OfMissingFiles) {
  const Case cases[] = {
      {"send-fw " + Q(d / (odd + "-missing.hex")),
       "message: Soubor neexistuje: " + d.path() + "/" + escaped + "-missing.hex"},
      {"verify-package " + Q(d / (odd + ".bin")) + " x.hex",
       "message: Cannot open file \"" + d.path() + "/" + escaped + ".bin\": " + test::kMissingOddNameReason},
  };
  for (const Case& c : cases) Expect(c);
}

// A usage error that repeats what was typed repeats it as one escaped line.
TEST(OutsideTextCli, UsageErrorsRepeatArgumentsEscaped) {
  const std::string odd = Q("1\nForged line\x1b[2J");
  for (const std::string& args :
       {"--host 127.0.0.1 probe --attempts " + odd, "--host 127.0.0.1 probe " + odd, "texts " + odd,
        "discover 127.0.0.1 --wait " + odd, "discover " + odd, "--ports tftp=" + odd + " probe",
        "--ports " + odd + " probe", "--ports " + Q("a\x1b[2J=5") + " probe",
        "--host 127.0.0.1 send-all --fw a --conf b --mpfs c " + odd}) {
    SCOPED_TRACE(args);
    CliResult r = Cli(args);
    EXPECT_EQ(r.rc, 2) << r.err;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("usage: ", 0), 0u) << r.err;
    ExpectNoControls(r.err);
  }
}

// A file that exists but cannot be read is reported once.
TEST(InfoCli, UnreadableFileIsReportedOnce) {
  TempDir d;
  for (const char* args : {"fw-info", "conf-info"}) {
    SCOPED_TRACE(args);
    // Readable by nobody, root included: the process's own memory at address 0.
    const std::string name = d / (std::string(args) == "fw-info" ? "x.bin" : "x.vnd");
    std::filesystem::remove(name);
    std::filesystem::create_symlink("/proc/self/mem", name);
    CliResult r = Cli(std::string(args) + " " + Q(name));
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("message: Cannot read file", 0), 0u) << r.err;
  }
}

// ---------------------------------------------------------------- options

// A value given in the same argument as an unknown option is never repeated: it may be a password.
TEST(CliOptions, OptionValuesAreNeverEchoed) {
  struct Case {
    const char* args;
    bool password;
  };
  const Case cases[] = {
      {"--password=SECRET probe", true},
      {"--host 127.0.0.1 probe --password=SECRET", true},
      {"--password-file=SECRET probe", true},
      {"--passwd=SECRET probe", true},
      {"--user=SECRET --host 127.0.0.1 probe", false},
      {"-p=SECRET probe", false},
      {"--host --password=SECRET probe", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    CliResult r = Cli(c.args);
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("usage: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find("SECRET"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("--password-file FILE") != std::string::npos, c.password) << r.err;
  }
}

// Only the first line of the password file is read, up to 4 KiB; a file that is missing, cannot be
// read or holds a longer first line is a usage error that names it.
TEST(CliOptions, PasswordFile) {
  TempDir d;
  const std::string huge = d / "huge";
  d.Write("huge", "");
  std::filesystem::resize_file(huge, 1ull << 30);  // 1 GiB of zero bytes, no line break, no disk
  std::filesystem::create_directory(d / "folder");
  struct Case {
    std::string file;
    int rc;  // 1: the probe ran (to a closed port); 2: usage error
    std::string says;
  };
  const Case cases[] = {
      {d.Write("ok", std::string(4096, 'p') + "\r\n" + std::string(10000, 'q')), 1, ""},
      {d.Write("no-break", std::string(4096, 'p')), 1, ""},
      {d / "missing", 2, "cannot read the password file " + d.path() + "/missing: No such file or directory"},
      {d / "folder", 2, "cannot read the password file " + d.path() + "/folder: Is a directory"},
      {d.Write("long", std::string(4097, 'p') + "\n"), 2,
       "the password file " + d.path() + "/long has a first line"},
      {huge, 2, "the password file " + huge + " has a first line longer than 4096 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CliResult r = Cli("--host 127.0.0.1 --ports probe=" + std::to_string(ClosedUdpPort()) +
                      " --user tech --password-file " + Q(c.file) + " probe");
    EXPECT_EQ(r.rc, c.rc) << r.err;
    if (c.rc == 2) {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err.rfind("usage: " + c.says, 0), 0u) << r.err;
    } else {
      EXPECT_EQ(r.err, "failed: no-answer\n");
    }
  }
}

// ---------------------------------------------------------------- sizes

// A firmware file over 64 MiB is refused before it is read, like a file that cannot be read, and no
// package over 64 MiB is made.
TEST(FirmwareSizeCli, FilesOver64MiBAreRefusedBeforeTheyAreRead) {
  TempDir d;
  const std::uint64_t limit = 64ull << 20;
  auto sparse = [&](const std::string& name, std::uint64_t size) {
    const std::string path = d / name;
    if (!std::filesystem::exists(path)) d.Write(name, "");
    std::error_code ec;
    std::filesystem::resize_file(path, size, ec);
    EXPECT_FALSE(ec) << ec.message();
    return path;
  };
  const Bytes package = BuildFirmwarePackage("1", 45000, Bytes{'a', 'b', 'c'});
  const std::string smallHex = d.Write("small.hex", "abc"), smallBin = d.Write("small.bin", package);
  // Packages with a valid header, so that choosing them shows no warning of its own.
  d.Write("big.bin", package);
  d.Write("full.bin", package);
  const std::string bigHex = sparse("big.hex", limit + 1), bigBin = sparse("big.bin", limit + 1);
  const std::string fullHex = sparse("full.hex", limit), fullBin = sparse("full.bin", limit);
  // Within the limit, but not with the package's header on top.
  const std::string nearHex = sparse("near.hex", limit - 8);
  sim::TftpServer server;
  const std::string sendFw = "--host 127.0.0.1 --ports tftp=" + std::to_string(server.Port()) +
                             " --user tech --password-file " + Q(d.Write("pw", "tajne")) + " send-fw ";
  const std::string tooLarge = "message: Soubor je příliš velký (nad 64 MiB): ";
  struct Case {
    std::string args;
    std::string out, err;
  };
  const Case cases[] = {
      {sendFw + "--force " + Q(bigHex), "Update FW ->\n", tooLarge + bigHex + "\nfailed: file-invalid\n"},
      {sendFw + Q(bigBin), "Update FW ->\n", tooLarge + bigBin + "\nfailed: file-invalid\n"},
      {"verify-package " + Q(bigBin) + " " + Q(smallHex), "", tooLarge + bigBin + "\n"},
      {"verify-package " + Q(smallBin) + " " + Q(bigHex), "", tooLarge + bigHex + "\n"},
      {"make-package " + Q(bigHex) + " --version 1.0", "", tooLarge + bigHex + "\n"},
      {"make-package " + Q(nearHex) + " --version 1.0", "", tooLarge + d / "near_FW10.bin" + "\n"},
      // Exactly the limit is read: the sizes then differ by the package's header.
      {"verify-package " + Q(fullBin) + " " + Q(fullHex), "", "message: Velikost není stejná\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    CliResult r = Cli(c.args);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(server.Requests(), 0);
  EXPECT_FALSE(std::filesystem::exists(d / "big_FW10.bin"));
  EXPECT_FALSE(std::filesystem::exists(d / "near_FW10.bin"));
}

}  // namespace
}  // namespace v5
