// File names that no 8-bit code page holds (Czech, Cyrillic, an emoji), in every place a command
// takes or makes one: the files it reads, the password file, the backup, the package it makes and
// the service record with its kept backups. The program is started with its arguments as the
// system passes them (UTF-16 on Windows), not through a shell.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "config/config_fixture.h"
#include "platform/files.h"
#include "platform/shell_quote.h"
#include "sim/device.h"
#include "support/cli_child.h"
#include "support/temp_dir.h"
#include "webimage/webimage_fixture.h"

namespace v5::test {
namespace {

const std::string kName =
    "P\xC5\x99\xC3\xADstroj-\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB1\xD0\xBE\xD1\x80-\xF0\x9F\x98\x80";

struct UnicodeNames : ::testing::Test {
  UnicodeNames() {
    devices = sim::StartDevices({"127.0.0.1"}, {{4096, "tech", "tajne"}});
    Dev().memory.Load(PatternImage(4096, 5));
    std::filesystem::create_directory(FsPath(folder));
    password = Write("heslo-" + kName + ".txt", "tajne\n");
  }
  sim::SimulatedDevice& Dev() { return *devices.front(); }
  std::string Write(const std::string& name, const Bytes& data) const {
    const std::string path = folder + "/" + name;
    WriteFileAtomic(path, data);
    return path;
  }
  std::string Write(const std::string& name, const std::string& data) const {
    return Write(name, Bytes(data.begin(), data.end()));
  }
  // The device options and the command's words; what the program printed, its exit status last.
  CliResult Run(std::vector<std::string> args) {
    const sim::DevicePorts p = Dev().Ports();
    std::vector<std::string> all = {"--host",
                                    "127.0.0.1",
                                    "--ports",
                                    "cmd=" + std::to_string(p.command) + ",probe=" + std::to_string(p.probe) +
                                        ",tftp=" + std::to_string(p.tftp) + ",http=" + std::to_string(p.http),
                                    "--user",
                                    "tech",
                                    "--password-file",
                                    password,
                                    "--record-dir",
                                    record,
                                    "--quiet"};
    all.insert(all.end(), args.begin(), args.end());
    TempDir io;
    Child child(all, io);
    EXPECT_TRUE(child.Started());
    CliResult r;
    r.rc = child.Wait();
    r.out = child.Out();
    r.err = child.Err();
    return r;
  }

  TempDir dir;
  std::vector<std::unique_ptr<sim::SimulatedDevice>> devices;
  const std::string folder = dir / kName;
  const std::string record = folder + "/z\xC3\xA1znam-" + kName;
  std::string password;
};

TEST_F(UnicodeNames, EveryCommandReadsAndWritesThem) {
  const Bytes image = PatternImage(3000, 8);
  const std::string hex = Write("obraz-" + kName + ".hex", image);
  const std::string config = Write("konfigurace-" + kName + ".vnd", FirstModelFile());
  const std::string web = Write("web-" + kName + ".bin", MpfsImage());

  CliResult r = Run({"make-package", hex, "--version", "1.0.00"});
  ASSERT_EQ(r.rc, 0) << r.err;
  const std::string package = folder + "/obraz-" + kName + "_FW1000.bin";
  EXPECT_EQ(r.out, package + "\n");
  ASSERT_TRUE(FileExists(package));
  const struct {
    std::vector<std::string> args;
    const char* says;
  } files[] = {
      {{"verify-package", package, hex}, ""},
      {{"fw-info", package}, "version: 1.0.00"},
      {{"conf-info", config}, "typ7"},
      {{"mpfs-info", web}, "Soubor MPFS :"},
  };
  for (const auto& c : files) {
    SCOPED_TRACE(c.args.front());
    r = Run(c.args);
    EXPECT_EQ(r.rc, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }

  // To the device: what arrives is the file's bytes; from it, the backups of what it held.
  const auto heldBy = [](const Bytes& backup, const Bytes& memory) {
    return backup.size() == memory.size() &&
           std::equal(backup.begin() + 56, backup.end() - 1, memory.begin() + 56);
  };
  std::vector<Bytes> backups;
  const Bytes before = Dev().memory.Contents();
  r = Run({"send-conf", "--backup", config});
  ASSERT_EQ(r.rc, 0) << r.out << r.err;
  backups.push_back(ReadFile(config + "$$$"));
  EXPECT_TRUE(heldBy(backups.back(), before));
  const Bytes sent = FirstModelFile(), after = Dev().memory.Contents();
  EXPECT_TRUE(std::equal(sent.begin() + 390, sent.begin() + 4095, after.begin() + 390));
  r = Run({"backup", config});
  ASSERT_EQ(r.rc, 0) << r.out << r.err;
  backups.push_back(ReadFile(config + "$$$"));
  EXPECT_TRUE(heldBy(backups.back(), after));
  r = Run({"send-fw", package});
  ASSERT_EQ(r.rc, 0) << r.out << r.err;
  EXPECT_EQ(Dev().tftp.Image(), image);  // the package opened
  r = Run({"send-mpfs", web});
  ASSERT_EQ(r.rc, 0) << r.out << r.err;
  ASSERT_TRUE(Dev().http.LastUpload());
  EXPECT_EQ(Dev().http.LastUpload()->content, MpfsImage() + "\r\n");
  EXPECT_EQ(Dev().http.LastUpload()->fileName, web);

  // The kept backups are in the record's folder, listed under their names, byte for byte.
  r = Run({"history", "--backups"});
  ASSERT_EQ(r.rc, 0) << r.err;
  std::size_t kept = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(FsPath(record + "/backups"))) {
    if (!e.is_regular_file()) continue;
    ++kept;
    const std::string path = Utf8Path(e.path());
    // Listed as a word that pastes into the system's shell.
    EXPECT_NE(r.out.find(ShellPath(path)), std::string::npos) << ShellPath(path) << "\n" << r.out;
    EXPECT_NE(std::find(backups.begin(), backups.end(), ReadFile(path)), backups.end()) << path;
  }
  EXPECT_EQ(kept, 2u) << r.out;
  EXPECT_NE(r.out.find(kName), std::string::npos) << r.out;
}

}  // namespace
}  // namespace v5::test
