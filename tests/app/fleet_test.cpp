// Runs over several devices, the parts that decide: host lists, job counts, the files a command
// names, the files of a run and the per-device backup names.
#include "app/fleet.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "config/image.h"

namespace v5 {
namespace {

using List = std::vector<std::string>;

// Each row gives the text, whether it comes from a file or a comma list, and the hosts expected.
// With fromFile true the text is read line by line, and lines that are blank or start with # after
// blanks are skipped. Both forms strip blanks and tabs around each address, accept CR LF and a
// missing final break, and keep the order given.
TEST(HostList, FileLinesAndCommaLists) {
  struct Case {
    const char* what;
    std::string text;
    bool fromFile;
    List hosts;
  } cases[] = {
      {"comma list", "127.0.0.2,127.0.0.3", false, {"127.0.0.2", "127.0.0.3"}},
      {"one address", "192.0.2.1", false, {"192.0.2.1"}},
      {"blanks around items", " 192.0.2.1 ,\t192.0.2.2", false, {"192.0.2.1", "192.0.2.2"}},
      {"file with comments, blank lines, CR LF and no final break",
       "# plant A\n192.0.2.1\r\n\n   \n  # old one\n192.0.2.2\n\t192.0.2.3 \n192.0.2.4",
       true,
       {"192.0.2.1", "192.0.2.2", "192.0.2.3", "192.0.2.4"}},
      {"order kept", "192.0.2.9\n192.0.2.1\n", true, {"192.0.2.9", "192.0.2.1"}},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE tags any failed expectation with the row's description, so a failing row of the
    // table can be told apart from the others.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ParseHostList(c.text, c.fromFile), c.hosts);
  }
}

TEST(HostList, BadRepeatedOrNoAddressIsRefusedWithTheReason) {
  struct Case {
    std::string text;
    bool fromFile;
    const char* reason;
  } cases[] = {
      {"192.0.2.1,192.0.2.1", false, "192.0.2.1 is given twice"},
      {"192.0.2.1\n# x\n192.0.2.1\n", true, "line 3: 192.0.2.1 is given twice"},
      {"192.0.2.1,,192.0.2.2", false, "\"\" is not an IPv4 address"},
      {"192.0.2.1,", false, "\"\" is not an IPv4 address"},
      {"plant-a", false, "\"plant-a\" is not an IPv4 address"},
      {"192.0.2.1\n192.0.2.256\n", true, "line 2: \"192.0.2.256\" is not an IPv4 address"},
      {"192.0.2.1 192.0.2.2", true, "line 1: \"192.0.2.1 192.0.2.2\" is not an IPv4 address"},
      {"bad\x1b[2J", false, "\"bad\\x1B[2J\" is not an IPv4 address"},
      {"", false, "\"\" is not an IPv4 address"},
      {"# nothing\n\n", true, "no address given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A thrown exception of another type escapes this try, and gtest reports that as a failure of
    // the whole test.
    try {
      ParseHostList(c.text, c.fromFile);
      // Only reached when ParseHostList returns normally, which for these rows is itself the
      // failure.
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), c.reason);
    }
  }
}

// Only plain decimal 1 to 32 is accepted, and leading zeros are allowed, so "08" is 8.
TEST(Jobs, OneToThirtyTwo) {
  EXPECT_EQ(ParseJobs("1"), 1);
  EXPECT_EQ(ParseJobs("32"), 32);
  EXPECT_EQ(ParseJobs("08"), 8);
  // These are refused: out of range, signed, empty, trailing letters, and a leading blank, which
  // is not trimmed.
  for (const char* bad : {"0", "33", "-1", "", "4x", "100", " 4"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ParseJobs(bad), std::invalid_argument);
  }
}

// Only the seven commands that act on devices count, and an empty name does not.
TEST(Commands, DeviceCommandsOnly) {
  for (const char* name : {"probe", "send-fw", "send-conf", "send-mpfs", "send-all", "backup", "verify-conf"})
    EXPECT_TRUE(IsDeviceCommand(name)) << name;
  for (const char* name : {"fw-info", "conf-info", "make-package", "verify-package", "texts", "discover", ""})
    EXPECT_FALSE(IsDeviceCommand(name)) << name;
}

// The result keeps the bare arguments and the values after --fw, --conf and --mpfs, in the order
// given. The values after --order and --attempts ("1", "3") are not files and are left out, and
// flags such as --eth take no value.
TEST(Commands, FileArgumentsAsGiven) {
  struct Case {
    List args, files;
  } cases[] = {
      {{"plant.vnd", "--eth", "--backup"}, {"plant.vnd"}},
      {{"--eth", "d/plant.vnd"}, {"d/plant.vnd"}},
      {{"--fw", "a.bin", "--conf", "b.vnd", "--mpfs", "c.bin", "--order", "1", "--restart"},
       {"a.bin", "b.vnd", "c.bin"}},
      {{"--attempts", "3"}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(FileArguments(c.args), c.files);
}

// Every file a run reads or writes, so that the report can be kept off them all.
TEST(FilesOfRun, EveryFileTheRunReadsOrWrites) {
  // Each RunFile is flattened to one string, with "folder " prefixed to folders, so a single list
  // compare checks both the path and the kind.
  const auto names = [](const RunFileInputs& in) {
    List out;
    for (const RunFile& f : FilesOfRun(in)) out.push_back((f.folder ? "folder " : "") + f.path);
    return out;
  };
  // in is shared by every row of the loop: each row overwrites only command and args, so the two
  // hosts and the program folder stay, and the optional files stay empty until they are set after
  // the loop.
  RunFileInputs in;
  in.hosts = {"192.0.2.1", "192.0.2.2"};
  in.programFolder = "/opt/v5/";
  struct Case {
    const char* what;
    std::string command;
    List args;
    List files;
  } cases[] = {
      {"a backup for each device",
       "send-conf",
       {"--backup", "d/plant.vnd"},
       {"d/plant.vnd", "d/plant.192.0.2.1.vnd$$$", "d/plant.192.0.2.2.vnd$$$",
        "/opt/v5/Vandu5_FW.credential"}},
      {"no backup without --backup",
       "send-conf",
       {"d/plant.vnd", "--eth"},
       {"d/plant.vnd", "/opt/v5/Vandu5_FW.credential"}},
      {"the backup command writes one",
       "backup",
       {"plant.vnd"},
       {"plant.vnd", "plant.192.0.2.1.vnd$$$", "plant.192.0.2.2.vnd$$$", "/opt/v5/Vandu5_FW.credential"}},
      {"send-all backs up its configuration file",
       "send-all",
       {"--fw", "a.bin", "--conf", "b.vnd", "--mpfs", "c.bin", "--backup", "--order", "1"},
       {"a.bin", "b.vnd", "c.bin", "b.192.0.2.1.vnd$$$", "b.192.0.2.2.vnd$$$",
        "/opt/v5/Vandu5_FW.credential"}},
      {"firmware", "send-fw", {"fw.bin"}, {"fw.bin", "/opt/v5/Vandu5_FW.credential"}},
      {"web image", "send-mpfs", {"web.bin"}, {"web.bin", "/opt/v5/Vandu5_FW.credential"}},
      {"probe", "probe", {"--attempts", "2"}, {"/opt/v5/Vandu5_FW.credential"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    in.command = c.command;
    in.args = c.args;
    EXPECT_EQ(names(in), c.files);
  }

  // After the loop, in still holds the hosts. Setting the optional inputs shows where each lands:
  // after the command's files come the hosts file, the password file, the service credential, the
  // program credential and the language files.
  in.command = "verify-conf";
  in.args = {"plant.vnd"};
  in.hostsFile = "hosts.txt";
  in.passwordFile = "pw";
  in.serviceCredentialFile = "service.cred";
  in.languageFiles = {"/opt/v5/Vandu5_FW_en.lng"};
  EXPECT_EQ(names(in), (List{"plant.vnd", "hosts.txt", "pw", "service.cred", "/opt/v5/Vandu5_FW.credential",
                             "/opt/v5/Vandu5_FW_en.lng"}));
  in.passwordFile = "-";  // standard input is no file
  EXPECT_EQ(names(in), (List{"plant.vnd", "hosts.txt", "service.cred", "/opt/v5/Vandu5_FW.credential",
                             "/opt/v5/Vandu5_FW_en.lng"}));
  // A record folder adds its service-record.jsonl and its backups subfolder, the latter flagged as
  // a folder.
  in.recordFolder = "/var/v5";
  EXPECT_EQ(names(in),
            (List{"plant.vnd", "hosts.txt", "service.cred", "/opt/v5/Vandu5_FW.credential",
                  "/opt/v5/Vandu5_FW_en.lng", "/var/v5/service-record.jsonl", "folder /var/v5/backups"}));
}

// ".<address>" is inserted before the last extension and "$$$" is appended. The dot in the folder
// "/d.x" is not taken as an extension, a file without an extension gets the address at its end,
// and an empty address inserts nothing.
TEST(FleetBackupName, TheAddressGoesBeforeTheExtensionAndTheModelStays) {
  struct Case {
    const char* file;
    const char* address;
    const char* backup;
  } cases[] = {
      {"plant.vnd", "192.0.2.5", "plant.192.0.2.5.vnd$$$"},
      {"/d.x/plant.mr8", "192.0.2.1", "/d.x/plant.192.0.2.1.mr8$$$"},
      {"/d.x/plant", "192.0.2.1", "/d.x/plant.192.0.2.1$$$"},
      {"plant.vnd", "", "plant.vnd$$$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(BackupFileName(c.file, c.address), c.backup);
    // The model judged from a backup name must match the source file's, so neither the inserted
    // address nor "$$$" changes which model is recognised.
    EXPECT_EQ(ConfigModelOf(BackupFileName(c.file, c.address)), ConfigModelOf(c.file));
  }
}

}  // namespace
}  // namespace v5
