// Runs of one device command over several devices: the parts that decide, without any I/O.
//
// Rule: FilesOfRun lists every file that a run reads or writes, and the report may name none of
// them. A run that comes to read or write another file (a new option's file, a record, a copy)
// adds it there, or a report could replace it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace v5 {

constexpr int kDefaultJobs = 4;
constexpr int kMaxJobs = 32;

// The device commands that a run over several devices may run.
bool IsDeviceCommand(const std::string& name);

// The device commands that the service record keeps: those that change or read a device.
bool IsRecordedCommand(const std::string& name);

// The addresses of a host list: one a line in a file (`fromFile`; blank lines and lines beginning
// with "#" skipped, blanks around an address ignored) or separated by commas. Each must be a dotted
// IPv4 address. Throws std::invalid_argument for a bad or repeated address, or for no address.
std::vector<std::string> ParseHostList(const std::string& text, bool fromFile);

// The number of devices handled at once, 1 .. kMaxJobs. Throws std::invalid_argument.
int ParseJobs(const std::string& text);

// The arguments of a device command that name files, as given and in order: every argument but the
// options and the numbers that --attempts and --order take.
std::vector<std::string> FileArguments(const std::vector<std::string>& args);

// A file that a run over several devices reads or writes, or a folder any file of which it may
// write (`folder`).
struct RunFile {
  std::string path;
  bool folder = false;
};

// What a run is given, as far as it names files.
struct RunFileInputs {
  std::string command;
  std::vector<std::string> args;  // the command's own arguments
  std::vector<std::string> hosts;
  std::optional<std::string> hostsFile;
  std::optional<std::string> passwordFile;  // "-": standard input, no file
  std::optional<std::string> serviceCredentialFile;
  std::string programFolder;                // with its trailing separator
  std::vector<std::string> languageFiles;   // those registered from the program folder
  std::optional<std::string> recordFolder;  // the service record's folder, when the run keeps one
};

// Every file the run reads or writes: the command's files, the backups it writes (one per device),
// the host list, the password and service credential files, the program folder's credential and
// language files, the service record's file and its folder of kept backups. The report may name none of them,
// so whatever new file a run comes to read or write belongs here.
std::vector<RunFile> FilesOfRun(const RunFileInputs& in);

}  // namespace v5
