// The command line's options: global ones and the helpers that commands take their own with.
#include <cstdlib>

#include "app/service_record.h"
#include "cli/cli.h"
#include "platform/files.h"
#include "platform/net.h"
#include "base/outside_text.h"

namespace v5::cli {
namespace {

// "--name=value" is not a form this program knows. The value is never repeated: it may be a
// password typed where it does not belong.
void RefuseOptionValuesInOneArgument(const std::vector<std::string>& args) {
  // Every argument is scanned, the command's own included, before any option is taken out of the
  // list.
  for (const std::string& a : args) {
    const std::size_t eq = a.find('=');
    // Arguments without a leading '-' or without '=' pass, so a positional such as "a=b" is left
    // alone.
    if (a.empty() || a[0] != '-' || eq == std::string::npos) continue;
    const std::string name = a.substr(0, eq);
    // Any name holding "pass", such as "--password=x" or "--password-file=x", gets the password
    // hint; only the part before '=' ever reaches the message.
    if (name.find("pass") != std::string::npos)
      throw UsageError{"unknown option " + OutsideName(name) +
                       "=...: passwords are read from a file (--password-file FILE)"};
    throw UsageError{"unknown option " + OutsideName(name) +
                     "=...: an option takes its value as the next argument"};
  }
}

}  // namespace

// Parses comma-separated name=port items; a later item with the same name overwrites the earlier
// one, and names not listed keep the defaults of DeviceEndpoints.
DeviceEndpoints ParsePorts(const std::string& spec) {
  DeviceEndpoints e;
  std::size_t pos = 0;
  // An empty spec or a trailing comma leaves an empty item with no '=': "tftp=69," fails on its
  // second item.
  while (pos <= spec.size()) {
    std::size_t comma = spec.find(',', pos);
    std::string item = spec.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    std::size_t eq = item.find('=');
    if (eq == std::string::npos)
      throw UsageError{"--ports: expected name=port, got \"" + OutsideText(item) + "\""};
    std::string name = item.substr(0, eq), value = item.substr(eq + 1);
    // Decimal digits only: strtol alone would also take a sign or leading blanks.
    const bool digits = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
    // "0069" gives 69; an overlong digit string saturates strtol at LONG_MAX and is refused by the
    // range check.
    const long port = digits ? std::strtol(value.c_str(), nullptr, 10) : 0;
    if (port < 1 || port > 65535) throw UsageError{"--ports: bad port number \"" + OutsideText(value) + "\""};
    auto p = static_cast<std::uint16_t>(port);
    if (name == "tftp")
      e.tftp = p;
    else if (name == "http")
      e.http = p;
    else if (name == "cmd")
      e.command = p;
    else if (name == "probe")
      e.probe = p;
    else
      throw UsageError{"--ports: unknown port name \"" + OutsideText(name) + "\""};
    // The last item has no comma after it, so the loop ends here rather than through its
    // condition.
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return e;
}

// Removes only the first match, so a repeated flag stays in args and later shows up there.
bool TakeFlag(std::vector<std::string>& args, const std::string& flag) {
  for (auto it = args.begin(); it != args.end(); ++it)
    if (*it == flag) {
      args.erase(it);
      return true;
    }
  return false;
}

// Takes the first occurrence and the argument after it, whatever that is: "--user --expert" makes
// "--expert" the user name.
std::optional<std::string> TakeOption(std::vector<std::string>& args, const std::string& option) {
  for (auto it = args.begin(); it != args.end(); ++it)
    if (*it == option) {
      if (it + 1 == args.end()) throw UsageError{option + " needs a value"};
      std::string v = *(it + 1);
      args.erase(it, it + 2);
      return v;
    }
  return std::nullopt;
}

std::string OnePositional(std::vector<std::string>& args, const std::string& what) {
  // "-" and "-x" count as positionals; "--" and anything beginning with it do not.
  if (args.size() != 1 || (args[0].size() > 1 && args[0].rfind("--", 0) == 0))
    throw UsageError{"expected exactly one " + what};
  return args[0];
}

// --no-record wins, then --record-dir, then the default folder.
std::optional<std::string> RecordFolderOf(const Options& o) {
  if (o.noRecord) return std::nullopt;
  if (o.recordDir) return o.recordDir;
  return DefaultRecordFolder();
}

// Options are searched across the whole list, so they may stand after the command name too;
// whatever is not taken stays in args for the command.
Options ParseGlobalOptions(std::vector<std::string>& args) {
  RefuseOptionValuesInOneArgument(args);
  Options o;
  if (auto v = TakeOption(args, "--host")) {
    // A host name is looked up, but numbers and dots are an address or a mistake: the name lookup
    // would read "010.1.1.1" as octal and "0x7f.1" as 127.0.0.1.
    if (IsNumericHost(*v) && !IsDottedIPv4(*v))
      throw UsageError{"--host: \"" + OutsideText(*v) + "\" is not an IPv4 address"};
    o.host = *v;
  }
  if (auto v = TakeOption(args, "--user")) o.user = *v;
  if (auto v = TakeOption(args, "--password"))
    throw UsageError{"the password is read from --password-file only"};
  if (auto v = TakeOption(args, "--password-file")) o.passwordFile = *v;
  o.expert = TakeFlag(args, "--expert");
  if (auto v = TakeOption(args, "--service-credential-file")) o.serviceCredentialFile = *v;
  o.arp = TakeFlag(args, "--arp");
  if (auto v = TakeOption(args, "--ports")) o.ports = ParsePorts(*v);
  if (auto v = TakeOption(args, "--app-dir")) {
    // The folder must exist when the options are parsed, not only when it is used.
    if (!FolderExists(*v)) throw UsageError{"--app-dir: not a folder: " + OutsideName(*v)};
    o.appDir = *v;
  }
  if (auto v = TakeOption(args, "--record-dir")) {
    if (v->empty()) throw UsageError{"--record-dir: no folder given"};
    o.recordDir = AbsolutePath(*v);
  }
  o.noRecord = TakeFlag(args, "--no-record");
  // Every --trusted-key is collected, in the order they appear.
  while (auto v = TakeOption(args, "--trusted-key")) {
    if (v->empty()) throw UsageError{"--trusted-key: no file given"};
    o.trustedKeys.push_back(*v);
  }
  o.requireSignature = TakeFlag(args, "--require-signature");
  // Checked only after both were taken, since either may come first on the line.
  if (o.noRecord && o.recordDir) throw UsageError{"--record-dir and --no-record exclude each other"};
  return o;
}

}  // namespace v5::cli
