/*
 * Decides, without I/O, the parts of a run of one device command over several devices. These are
 * which names are device or recorded commands, the host list and job count parsed from operator
 * text, and which arguments name files. FilesOfRun joins those files with the per-host backup
 * names, the host list, the credential, language and record files, and the record's kept-backup
 * folder.
 */
#include "app/fleet.h"

#include "app/service_record.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "app/service_credential.h"
#include "config/image.h"
#include "device/discover.h"
#include "base/outside_text.h"

namespace v5 {
namespace {

// The configuration file of a command that writes backups of it, when it writes any.
std::optional<std::string> BackedUpConfiguration(const std::string& command,
                                                 const std::vector<std::string>& args) {
  // A backup is written by the backup command itself or by any command given --backup.
  const bool backup = command == "backup" || std::find(args.begin(), args.end(), "--backup") != args.end();
  if (!backup) return std::nullopt;
  // send-all names its configuration after --conf; a --conf at the end with no value gives none.
  if (command == "send-all") {
    const auto conf = std::find(args.begin(), args.end(), "--conf");
    if (conf == args.end() || conf + 1 == args.end()) return std::nullopt;
    return *(conf + 1);
  }
  const std::vector<std::string> files = FileArguments(args);
  // Other commands have a known configuration only with exactly one file argument; none or several
  // give none.
  if (files.size() != 1) return std::nullopt;
  return files.front();
}

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

bool IsDeviceCommand(const std::string& name) {
  static constexpr const char* kNames[] = {"probe",    "send-fw", "send-conf",  "send-mpfs",
                                           "send-all", "backup",  "verify-conf"};
  return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* n) { return name == n; });
}

bool IsRecordedCommand(const std::string& name) {
  return IsDeviceCommand(name) && name != "probe";
}

std::vector<std::string> ParseHostList(const std::string& text, bool fromFile) {
  std::vector<std::string> out;
  std::set<std::uint32_t> seen;
  const char separator = fromFile ? '\n' : ',';
  std::size_t pos = 0, number = 0;
  // Using <= lets a text that ends in a separator, or an empty text, yield one last empty item. A
  // file skips it; with commas it goes to the address check.
  while (pos <= text.size()) {
    // find gives npos after the last separator, and min clamps it so the last item runs to the
    // end.
    const std::size_t end = std::min(text.find(separator, pos), text.size());
    const std::string item = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    // Skipped items are counted too, so a message names the file's real line.
    ++number;
    if (fromFile && (item.empty() || item[0] == '#')) continue;
    const std::string where = fromFile ? "line " + std::to_string(number) + ": " : "";
    const auto address = ParseDottedAddress(item);
    if (!address) throw std::invalid_argument(where + "\"" + OutsideText(item) + "\" is not an IPv4 address");
    // Repeats are found on the parsed value, and out holds DottedAddress of that value rather than
    // the text as typed.
    if (!seen.insert(*address).second)
      throw std::invalid_argument(where + DottedAddress(*address) + " is given twice");
    out.push_back(DottedAddress(*address));
  }
  if (out.empty()) throw std::invalid_argument("no address given");
  return out;
}

int ParseJobs(const std::string& text) {
  // Allowing at most two digits keeps stoi from overflowing before the range test. For example,
  // "05" passes as 5, and "33" fails against kMaxJobs (32).
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(text) < 1 || std::stoi(text) > kMaxJobs)
    throw std::invalid_argument("expected a number from 1 to " + std::to_string(kMaxJobs) + ", got \"" +
                                OutsideText(text) + "\"");
  return std::stoi(text);
}

std::vector<std::string> FileArguments(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // These two options take a value, which is skipped with them so it is not taken for a file.
    if (args[i] == "--attempts" || args[i] == "--order") {
      ++i;
      continue;
    }
    // Any other argument beginning with "--" is an option without a value and is dropped.
    if (args[i].rfind("--", 0) != 0) out.push_back(args[i]);
  }
  return out;
}

std::vector<RunFile> FilesOfRun(const RunFileInputs& in) {
  std::vector<RunFile> out;
  const auto file = [&out](const std::string& path) { out.push_back({path, false}); };
  for (const std::string& path : FileArguments(in.args)) file(path);
  if (const auto conf = BackedUpConfiguration(in.command, in.args))
    for (const std::string& host : in.hosts) file(BackupFileName(*conf, host));
  if (in.hostsFile) file(*in.hostsFile);
  // "-" means standard input, which names no file.
  if (in.passwordFile && *in.passwordFile != "-") file(*in.passwordFile);
  if (in.serviceCredentialFile) file(*in.serviceCredentialFile);
  // The program folder's credential file is listed whether or not a credential file option is
  // given.
  file(in.programFolder + kServiceCredentialFile);
  for (const std::string& path : in.languageFiles) file(path);
  if (in.recordFolder) {
    file(*in.recordFolder + "/" + kRecordFileName);
    // Marked as a folder: any file in it may be written.
    out.push_back({*in.recordFolder + "/" + kKeptBackupFolder, true});
  }
  return out;
}

}  // namespace v5
