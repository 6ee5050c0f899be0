// vandu5-cli: the window's commands without a window.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/headless_window.h"
#include "app/main_box.h"
#include "cli/progress.h"

namespace v5::cli {

struct Options {
  std::optional<std::string> host;
  std::optional<std::string> user;
  std::optional<std::string> passwordFile;
  bool expert = false;
  std::optional<std::string> serviceCredentialFile;
  bool arp = false;
  DeviceEndpoints ports;
  std::optional<std::string> appDir;  // stands for the executable's folder
  // The progress line on standard error: main sets it for a terminal unless --quiet is given; a run
  // over several devices leaves it off.
  bool progress = false;
  std::optional<std::string> recordDir;  // --record-dir
  bool noRecord = false;                 // --no-record
  std::vector<std::string> trustedKeys;  // --trusted-key, each time given
  bool requireSignature = false;         // --require-signature
};

// The program's entry without the system's part: the arguments after the program's name, as UTF-8.
int Main(std::vector<std::string> args);

// The folder of the service record for these options; nothing for no record, empty when none is known.
std::optional<std::string> RecordFolderOf(const Options& o);

// A device command that refuses to start, after saying why (a firmware package that is not for
// this device, without --force): in a run over several devices it is refused once, before any.
struct RunRefused {};

// Why the firmware file `file` may not be sent, or nothing when it may. `force` lets through what
// only the device can judge (a package that the check marks invalid, a plain image, which carries
// nothing to check), never a file that is neither kind. A missing or unreadable file is the
// upload's to report.
std::optional<std::string> FirmwareRefusal(const Session& s, const std::string& file, bool force);

// A usage error: exit status 2 with the reason on standard error.
struct UsageError {
  std::string reason;
};
// Thrown by App::RequireHost when only the arguments are being checked.
struct ArgumentsChecked {};

class CliServices : public Services {
 public:
  explicit CliServices(const Options& o) : options_(o) {
    if (o.progress) progress = TerminalProgressLine();
  }
  OperatorState* op = nullptr;
  RunFacts* run = nullptr;  // the running command's facts: the login sets the reason it fails for

  void ShowMessage(const std::string& text) override;
  void ShowLoginDialog() override;
  std::optional<std::string> OpenFileDialog(const std::string& title, const std::string& filter,
                                            const std::string& defaultExt) override;
  void ProcessMessages() override {}
  void Pause(int ms) override;
  void SetBusyCursor(bool) override {}
  std::string ExecutableFolder() override;
  double Now() override;
  std::string FormatShortDate(double d) override;
  std::string FormatLongTime(double d) override;
  void TransferStarted(std::uint64_t total) override;
  void TransferAdvanced(std::uint64_t bytes) override;
  void TransferEnded() override;
  // Told when a transfer to the device begins.
  std::function<void()> OnTransferStarted;
  // Takes the progress line off the terminal before a line of other output.
  void BeforeOutput();

  // The password the options give, read at the first use only (standard input can be read once);
  // nothing when no password file was given. A password file that cannot be read, or whose first
  // line is longer than 4 KiB, is a usage error.
  const std::optional<std::string>& GivenPassword();

  // A password read earlier, so that several sessions share one reading of the password file.
  void SetGivenPassword(std::optional<std::string> password) {
    password_ = std::move(password);
    passwordRead_ = true;
  }
  // Put before every message line (a device's address and a tab in a run over several devices).
  std::string linePrefix;
  // False: the login dialog never prompts at the terminal, as without one.
  bool mayPrompt = true;

  // The answer of the next open-file dialog (make-package).
  std::optional<std::string> nextOpenFile;
  std::unique_ptr<ProgressLine> progress;  // nothing when no progress line is wanted
  int messageCount = 0;
  std::string lastMessage;

 private:
  const Options& options_;
  bool passwordRead_ = false;
  std::optional<std::string> password_;
};

struct App {
  explicit App(const Options& o);
  Options options;
  HeadlessWindow window;
  CliServices services;
  TForm1 form;
  Session& s() { return form.session(); }
  const std::vector<std::string>& log() const { return window.log.lines; }
  bool Logged(const std::string& line) const;
  // Requires --host and puts it into the address field. When only the arguments are being checked,
  // throws ArgumentsChecked instead: a device command has parsed its arguments by then.
  void RequireHost();
  bool checkArgumentsOnly = false;
  // Switches expert mode on (and reads the service credential) when --expert was given.
  void ApplyModes();
  // Refuses a firmware file that may not be sent (see FirmwareRefusal): says why, sets the reason
  // and gives true (the command then sends nothing and fails). When only the arguments are being
  // checked, throws RunRefused instead.
  bool RefuseFirmwareFile(const std::string& file, bool force);
  // Refuses a firmware file whose signature is bad, of a key not trusted, or missing where one is
  // required, whatever --force says: the message box, the details on standard error, the reason,
  // true. When only the arguments are being checked, throws RunRefused instead.
  bool RefuseUnsigned(const std::string& file);
};

using Command = std::function<int(App&, std::vector<std::string>& args)>;
// Every command of the program under its name, from the one table of them (cli/commands.cpp).
const std::map<std::string, Command>& Commands();
// The command of that name, or nothing.
const Command* FindCommand(const std::string& name);

// Takes the global options out of args, in any position; throws UsageError for a bad one.
Options ParseGlobalOptions(std::vector<std::string>& args);
// "name=port,..." for --ports: the default ports with the named ones replaced.
DeviceEndpoints ParsePorts(const std::string& spec);

// Takes "--flag" out of args; true when it was there.
bool TakeFlag(std::vector<std::string>& args, const std::string& flag);
// Takes "--option VALUE" out of args.
std::optional<std::string> TakeOption(std::vector<std::string>& args, const std::string& option);
// The first line of a password file ("-": standard input; on a terminal, a prompt without echo); a
// file that cannot be read or whose first line is longer than 4 KiB is a usage error.
std::string ReadPasswordFile(const std::string& path);
// Writes PKG.minisig for the package with the secret key file (its password from `passwordFile`, or
// asked on a terminal); `comment` replaces the default trusted comment. Prints nothing.
void SignPackageFile(const std::string& package, const std::string& secretKeyFile,
                     const std::optional<std::string>& passwordFile,
                     const std::optional<std::string>& comment);

// Prints "signature: ..." for a firmware file that exists, unless it has no signature and no key is
// trusted nor a signature required; false when the signature refuses the file.
bool PrintSignature(App& app, const std::string& file);

// The one remaining positional argument, else a usage error.
std::string OnePositional(std::vector<std::string>& args, const std::string& what);

}  // namespace v5::cli
