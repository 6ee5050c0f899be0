/*
 * Builds every help and version text of the command-line program from three in-code tables and
 * gives them back as strings: one help entry per command, the global options and the failure
 * reasons. FindHelp, ProgramHelp and CommandHelpText read the command table, and Columns lays out
 * every two-column list. HelpRequest is the way in. It looks at the raw arguments and decides
 * whether they ask for the version, the program's help or one command's help. It returns that
 * text, returns nothing so that the command runs normally, or throws UsageError for a help request
 * about an unknown command name.
 */
#include "cli/help.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "base/outside_text.h"
#include "cli/cli.h"
#include "vandu5_version.h"

namespace v5::cli {
namespace {

// Every usage line, example line and version line starts with this name, so they all change
// together.
constexpr const char* kProgram = "vandu5-cli";

// The help of every command of this program (cli/commands.cpp lists the commands themselves).
const std::map<std::string, CommandHelp>& Table() {
  // A function-local static, built once on the first call and shared by every later one. FindHelp
  // hands out pointers into it, and these stay valid for the rest of the program. Being a
  // std::map, its keys iterate in alphabetical order, not in the order written here.
  static const std::map<std::string, CommandHelp> table = {
      {"fw-info",
       {"FILE",
        "what choosing FILE as the firmware file shows",
        "Prints the text the window shows above the firmware field, then \"version: \" and the\n"
        "package's version when FILE is a valid package, and \"signature: \" with what the check of\n"
        "FILE.minisig found when there is one or keys are trusted. Exit 0 for a valid package.",
        {},
        "fw-info plant_FW100.bin"}},
      {"conf-info",
       {"FILE",
        "what choosing FILE as the configuration file shows",
        "Prints the text above the configuration field, then \"visible: \" and the options the file\n"
        "leaves visible (chzal = backup, ulad = calibration, chds = thermometers). Exit 0 for a valid file.",
        {},
        "conf-info plant.vnd"}},
      {"send-fw",
       {"FILE [--force]",
        "upload firmware by TFTP (the firmware Send button)",
        "Uploads the firmware package FILE (.bin) or, with --force, a plain image (.hex). The device\n"
        "checks the user name and password that travel with the upload. Exit 0 after \"Update FW -> OK\".\n"
        "A package that is not for this device, a plain image (it carries nothing that can be checked)\n"
        "and any other file are refused: nothing is sent. On a terminal a progress line shows on\n"
        "standard error. A signature FILE.minisig is checked first: a bad one, one of a key not\n"
        "trusted, or none where signatures are required refuses the file (even with --force).",
        {{"--force",
          "send a package that the firmware check marks invalid, or a plain image, as the window does"},
         {"--expert", "(global) send with the service credential instead of a login"},
         {"--service-credential-file F", "(global) where the service credential is read in expert mode"}},
        "--host 192.0.2.50 --user tech --password-file pw.txt send-fw plant_FW100.bin"}},
      {"send-conf",
       {"FILE [--eth] [--ad] [--ds] [--backup]",
        "upload a configuration (the configuration Send button)",
        "Probes the device, logs in and writes the configuration file FILE (.vnd, .vnd$$$ or .mr8) in\n"
        "ranges. By default the device keeps its network settings, calibration constants and\n"
        "thermometer serial numbers. Exit 0 after \"Update Conf -> OK\".",
        {{"--eth", "also write the file's network settings (IP address, mask, gateway, DNS)"},
         {"--ad", "also write the file's calibration constants"},
         {"--ds", "also write the file's thermometer serial numbers"},
         {"--backup", "first save the device's configuration into FILE$$$"},
         {"--verify", "afterwards compare the device's memory with FILE (not with --eth)"}},
        "--host 192.0.2.50 --user tech --password-file pw.txt send-conf --backup plant.vnd"}},
      {"verify-conf",
       {"FILE [--eth] [--ad] [--ds]",
        "compare the device's configuration with FILE",
        "Probes the device, logs in, reads its configuration memory (writing no file) and compares it\n"
        "with FILE over the bytes send-conf with the same options writes. Each differing range is\n"
        "printed as \"differs: FIRST-LAST\". Exit 0 after \"Verify Conf -> OK\".",
        {{"--eth", "also compare the network settings"},
         {"--ad", "also compare the calibration constants"},
         {"--ds", "also compare the thermometer serial numbers"}},
        "--host 192.0.2.50 --user tech --password-file pw.txt verify-conf plant.vnd"}},
      {"mpfs-info",
       {"FILE",
        "what choosing FILE as the web image shows",
        "Prints the text the window shows above the web image field, then for a valid image\n"
        "\"valid: MPFS image, N bytes\". Exit 0 for a valid image.",
        {},
        "mpfs-info web.bin"}},
      {"send-mpfs",
       {"FILE",
        "upload a web image by HTTP (the web image Send button)",
        "Sends the web file-system image FILE to the device's web server as the window does.\n"
        "Exit 0 after \"Update MPFS -> OK\".",
        {},
        "--host 192.0.2.50 --user tech --password-file pw.txt send-mpfs web.bin"}},
      {"send-all",
       {"--fw F --conf C --mpfs M [--order 0|1] [--restart] [--eth] [--ad] [--ds] [--backup] [--force]",
        "upload firmware, configuration and web image in one go (\"Pošli vše\")",
        "Sends the three files in the chosen order, as the window's \"Pošli vše\" button does.\n"
        "With --restart the device restarts at the end and, in order 1, must answer again.\n"
        "Exit 0 when all three uploads ended with their success lines.",
        {{"--fw F", "the firmware package"},
         {"--conf C", "the configuration file"},
         {"--mpfs M", "the web image"},
         {"--order 0|1", "the order of the uploads, as the window's order choice (default 0)"},
         {"--restart", "restart the device at the end, where the window offers it"},
         {"--eth, --ad, --ds, --backup", "as for send-conf"},
         {"--force",
          "send a firmware package that the check marks invalid, or a plain image (else nothing is sent)"}},
        "--host 192.0.2.50 --user tech --password-file pw.txt send-all --fw plant_FW100.bin "
        "--conf plant.vnd --mpfs web.bin"}},
      {"discover",
       {"RANGE [--wait S]",
        "list the devices that answer the presence probe in an address range",
        "Sends the presence probe to every address of A.B.C.D/N (N from 22 to 32) or FIRST-LAST (at\n"
        "most 1024 addresses) and prints each answering device: its address and its answer.\n"
        "Exit 0 when one answered.",
        {{"--wait S", "seconds to wait for answers after the last probe (default 3)"}},
        "discover 192.0.2.0/24"}},
      {"texts",
       {"",
        "print the current language's texts as a language file",
        "Writes every text of the window in the language in use, in the format of a language file,\n"
        "as a start for a translation. Exit 1 when a language file could not be read.",
        {},
        "--app-dir /opt/vandu5 texts > Vandu5_FW_xx.lng"}},
      {"backup",
       {"FILE",
        "save the device's configuration into FILE$$$",
        "Probes the device, logs in and reads its configuration memory into FILE followed by \"$$$\".\n"
        "FILE need not exist: its name decides the model (.vnd and .vnd$$$: 4096 bytes, anything\n"
        "else: 8000 bytes). Exit 0 when the backup file was written.",
        {},
        "--host 192.0.2.50 --user tech --password-file pw.txt backup plant.vnd"}},
      {"make-package",
       {"HEX --version V",
        "make a firmware package from a plain image (\"Crypt\")",
        "Writes the package <name>_FW<V without dots>.bin beside HEX, checks it and prints its path.",
        {{"--version V", "the firmware version the package carries, as 1.0.00"}},
        "make-package plant.hex --version 1.0.00"}},
      {"verify-package",
       {"BIN HEX",
        "check that the package BIN restores the image HEX",
        "Prints \"message: OK\" on standard error when BIN restores HEX byte for byte. Exit 0 then.",
        {},
        "verify-package plant_FW100.bin plant.hex"}},
      {"history",
       {"[--host ADDR] [--since YYYY-MM-DD] [--json] [--backups]",
        "list the service record: what was done to which device, and the kept backups",
        "Every device command (send-fw, send-conf, send-mpfs, send-all, backup, verify-conf, and the\n"
        "window's Send buttons) adds a line to service-record.jsonl in the record folder\n"
        "($XDG_STATE_HOME/vandu5, by default ~/.local/state/vandu5, or --record-dir DIR), and every\n"
        "backup is also kept there under backups/ADDRESS/. history prints the lines oldest first:\n"
        "local time, address, user, command, OK or CHYBA, reason (- for a run that ended OK), files,\n"
        "kept backup. Paths are quoted so that they paste into the shell. Exit 0, also when nothing\n"
        "matches; 1 when the record cannot be read.",
        {{"--host ADDR", "only that device"},
         {"--since YYYY-MM-DD", "from that local date on"},
         {"--json", "the lines as stored (a line this program wrote, byte for byte), one JSON object each"},
         {"--backups", "the kept backups instead, newest first: time, address, size, path"}},
        "history --host 192.0.2.50"}},
      {"probe",
       {"[--attempts N]",
        "ask whether the device answers",
        "Sends the presence probe and prints the device's answer. Exit 0 when it answered.",
        {{"--attempts N", "attempts in all, 1 to 256 (default 1)"}},
        "--host 192.0.2.50 probe --attempts 3"}},
      {"keygen",
       {"--secret-key FILE --public-key FILE [--comment TEXT] [--key-password-file FILE] [--force]",
        "make a key pair for signing firmware packages (minisign's formats)",
        "Writes a new Ed25519 key pair: the secret key FILE (private to you, 0600), protected by the\n"
        "password of --key-password-file as minisign protects it, or without one unprotected (as\n"
        "minisign -W) with a warning; and the public key FILE, which technicians put into their\n"
        "trusted-keys folder. Prints the key id. An existing file is never replaced without --force.",
        {{"--comment TEXT", "the public key's comment line"},
         {"--key-password-file FILE", "the secret key's password, from the first line of FILE"},
         {"--force", "replace existing key files"}},
        "keygen --secret-key maker.key --public-key maker.pub --key-password-file key-pw.txt"}},
      {"sign-package",
       {"PKG --secret-key FILE [--key-password-file FILE] [--trusted-comment TEXT]",
        "sign a firmware package: writes PKG.minisig",
        "Writes the detached signature PKG.minisig (minisign's format; minisign -V checks it too).\n"
        "The trusted comment names the package's file name, version and SHA-256 unless given; it\n"
        "is shown wherever the signature is checked. A protected key's password comes from\n"
        "--key-password-file, or is asked on a terminal.",
        {{"--key-password-file FILE", "the secret key's password"},
         {"--trusted-comment TEXT", "one line, at most 8192 bytes, instead of the default"}},
        "sign-package plant_FW1203.bin --secret-key maker.key --key-password-file key-pw.txt"}},
  };
  return table;
}

// The global options, in the order the program's help lists them.
const std::vector<std::pair<std::string, std::string>>& GlobalOptions() {
  // Kept as a vector, not a map, so that Columns prints the entries in exactly this order.
  static const std::vector<std::pair<std::string, std::string>> options = {
      {"--trusted-key FILE", "trust the minisign public key FILE for firmware signatures (repeatable)"},
      {"--require-signature", "refuse firmware files without a signature (.minisig)"},
      {"--host ADDR", "the device's address (every command that talks to the device needs it)"},
      {"--user NAME", "the operator's user name"},
      {"--password-file FILE", "read the password from the first line of FILE (- for standard input)"},
      {"--expert", "expert mode: firmware with the service credential, without a login"},
      {"--service-credential-file FILE", "where expert mode reads the service credential"},
      {"--arp", "clear the device's ARP entry before an upload"},
      {"--ports NAME=N,...", "move the device's ports (tftp, http, cmd, probe), for simulators"},
      {"--app-dir DIR", "the folder whose language files and service credential stand for the program's"},
      {"--hosts LIST|@FILE", "run the device command against every address (comma list or file)"},
      {"--jobs N", "with --hosts: devices at a time (default 4, at most 32)"},
      {"--report FILE", "with --hosts: one JSON line per device into FILE"},
      {"--quiet", "no progress line"},
      {"--record-dir DIR", "keep the service record and the kept backups in DIR"},
      {"--no-record", "write no service record for this run"},
      {"--help", "this help; COMMAND --help for a command's help"},
      {"--version, -V", "the program's version"},
  };
  return options;
}

// Every code that "failed: " may name, with what it means: a reason the code can meet is listed here.
std::vector<std::pair<std::string, std::string>> FailureReasons() {
  // Built anew on each call, unlike the two static tables. The order here is the order the
  // program's help prints them in.
  return {
      {"no-answer", "the probe went unanswered, a connection was refused or timed out"},
      {"login-refused", "the device refused the user name or password"},
      {"login-cancelled", "the login was cancelled at the prompt"},
      {"no-credentials", "no terminal to ask and no --user and --password-file given"},
      {"file-missing", "a file of the command does not exist"},
      {"file-unreadable", "a file of the command cannot be read"},
      {"file-invalid", "wrong size, version or kind; a package or plain image refused without --force"},
      {"device-refused", "the device refused a part of the upload or answered with an error"},
      {"transfer-failed", "a transfer timed out after it began"},
      {"link-failed", "a connection broke, or a reply was malformed or too long"},
      {"backup-failed", "the backup asked for could not be made; nothing was uploaded"},
      {"verify-differs", "the device's configuration differs from the file"},
      {"interrupted", "Ctrl-C stopped the run"},
      {"signature-bad", "the firmware file's .minisig does not verify (even with --force)"},
      {"signature-untrusted", "the firmware file is signed by a key that is not trusted"},
      {"signature-missing", "the firmware file has no .minisig and signatures are required"},
      {"not-started", "(only in a --hosts run's summary and report) Ctrl-C came before the device"},
  };
}

// Two columns: the left one as wide as its widest entry (up to a limit), longer ones on their own line.
std::string Columns(const std::vector<std::pair<std::string, std::string>>& rows) {
  // Width is the longest left entry, capped at 30. Example: the longest left text is 10 characters
  // and a row's left is "--quiet" (7). That row gets 2 spaces of indent, the 7 characters, then 10
  // - 7 + 2 = 5 spaces, so every right column starts at column 14. An empty list gives an empty
  // string.
  std::size_t width = 0;
  for (const auto& [left, right] : rows) width = std::max(width, left.size());
  // The cap keeps one unusually long option from pushing every description far to the right. Only
  // entries longer than the cap take the two-line form below.
  width = std::min<std::size_t>(width, 30);
  std::string out;
  for (const auto& [left, right] : rows) {
    out += "  " + left;
    // This branch runs only when the left text is longer than the capped width. Its description
    // moves to the next line, indented by width + 4 (2 of indent, the width, 2 of gap), so it
    // lines up with the short rows. In the else branch left.size() <= width, so the subtraction
    // cannot wrap around.
    if (left.size() > width)
      out += "\n" + std::string(width + 4, ' ');
    else
      out += std::string(width - left.size() + 2, ' ');
    out += right + "\n";
  }
  return out;
}

// With empty arguments no trailing space is added. For example, "texts" with "" gives "Usage:
// vandu5-cli [GLOBAL OPTIONS] texts".
std::string Usage(const std::string& command, const std::string& arguments) {
  return "Usage: " + std::string(kProgram) + " [GLOBAL OPTIONS] " + command +
         (arguments.empty() ? "" : " " + arguments) + "\n";
}

// Both spellings count anywhere HelpRequest looks for a help flag.
bool IsHelp(const std::string& a) {
  return a == "--help" || a == "-h";
}

}  // namespace

// Returns nullptr for a name without an entry. Otherwise it returns a pointer into the static
// table that never dangles.
const CommandHelp* FindHelp(const std::string& command) {
  auto it = Table().find(command);
  return it == Table().end() ? nullptr : &it->second;
}

// The single line printed for --version and -V, ending in a newline.
std::string VersionText() {
  return std::string(kProgram) + " " + VANDU5_VERSION + "\n";
}

// Takes the program's own command list and adds any table entry missing from it. The merge checks
// only against the given commands, so a name repeated in `commands` itself stays repeated.
std::string ProgramHelp(const std::vector<std::string>& commands) {
  std::vector<std::string> names = commands;
  // A help entry of a command the program does not know shows too: the list never hides a gap.
  for (const auto& [name, help] : Table())
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  // Sorting puts the merged list in alphabetical order, whatever order the caller passed.
  std::sort(names.begin(), names.end());
  std::vector<std::pair<std::string, std::string>> list;
  for (const auto& name : names) {
    const CommandHelp* h = FindHelp(name);
    // The left column is the name plus its argument synopsis when there is one, e.g. "probe
    // [--attempts N]" but just "texts". A command with no table entry shows "(no help text)" as
    // its summary.
    list.emplace_back(name + (h && !h->arguments.empty() ? " " + h->arguments : ""),
                      h ? h->summary : "(no help text)");
  }
  // The layout is: the usage line and a description, global options, commands, the credential and
  // failure notes, exit statuses, reasons, then two examples. The exit-status and reason sections
  // are fixed text here, and FailureReasons supplies the reason rows.
  return "Usage: " + std::string(kProgram) +
         " [GLOBAL OPTIONS] COMMAND [ARGS]\n"
         "Runs the commands of the Vandu5 service tool's window without a window: firmware and\n"
         "configuration uploads, backups and file checks, for scripts and test benches. Every log\n"
         "line goes to standard output as the window's log shows it, every message box to standard\n"
         "error as \"message: TEXT\". The password is only ever read from a file.\n"
         "\nGlobal options:\n" +
         Columns(GlobalOptions()) + "\nCommands:\n" + Columns(list) + "\nRun '" + kProgram +
         " COMMAND --help' for a command's options and an example.\n"
         "The login is answered with --user and --password-file; on a terminal the program asks\n"
         "only for what they leave out, elsewhere the run ends with \"failed: no-credentials\".\n"
         "A device command that fails ends with \"failed: REASON\" on standard error.\n"
         "\nExit status:\n"
         "  0    the operation ended with its success line (or the file is valid, or the check said OK)\n"
         "  1    it did not\n"
         "  2    a usage error, with the reason on standard error\n"
         "  130  a second Ctrl-C stopped the run at once (\"failed: interrupted\")\n"
         "\nReasons:\n"
         "The REASON of \"failed: REASON\", with exit status 1 (130 after a second Ctrl-C):\n" +
         Columns(FailureReasons()) +
         "\nExamples:\n"
         "  " +
         kProgram +
         " fw-info plant_FW100.bin\n"
         "  " +
         kProgram + " --host 192.0.2.50 --user tech --password-file pw.txt send-fw plant_FW100.bin\n";
}

// Assembles one command's page from its table entry. Each optional part (details, options,
// example) is left out when empty, so a short entry still gives a well-formed page.
std::string CommandHelpText(const std::string& command) {
  const CommandHelp* h = FindHelp(command);
  // A command with no help entry still gets a usage line, with "..." standing in for its
  // arguments.
  if (!h) return Usage(command, "...") + "No help text for this command yet.\n";
  std::string out = Usage(command, h->arguments);
  // The summary is stored lower-case for the command list; here its first letter is raised and a
  // full stop added. Example: "ask whether the device answers" becomes "Ask whether the device
  // answers.". The empty check guards summary[0].
  out += h->summary.empty()
             ? ""
             : std::string(1, static_cast<char>(std::toupper(h->summary[0]))) + h->summary.substr(1) + ".\n";
  if (!h->details.empty()) out += h->details + "\n";
  if (!h->options.empty()) out += "\nOptions:\n" + Columns(h->options);
  // The command's own options are listed alone, so this line points the reader to where the global
  // ones are described.
  out += "\nGlobal options (see " + std::string(kProgram) + " --help) go before the command.\n";
  if (!h->example.empty()) out += "\nExample:\n  " + std::string(kProgram) + " " + h->example + "\n";
  return out;
}

// Returns the text to print when the arguments ask for help or the version, and std::nullopt when
// they do not, so the caller goes on to run the command. No arguments at all also gives nullopt.
std::optional<std::string> HelpRequest(const std::vector<std::string>& args,
                                       const std::vector<std::string>& commands) {
  if (args.empty()) return std::nullopt;
  // The check is made only against `commands`, not against the help table. A name in `commands`
  // without a help entry passes and gets the "No help text" page.
  const auto known = [&](const std::string& name) {
    if (std::find(commands.begin(), commands.end(), name) == commands.end())
      throw UsageError{"unknown command \"" + OutsideName(name) + "\""};
  };
  // The version flags are recognised only as the very first argument. Later on they are left for
  // the command to handle.
  if (args[0] == "--version" || args[0] == "-V") return VersionText();
  // "--help" alone gives the program's help. "--help NAME" gives NAME's help, and an unknown NAME
  // throws UsageError instead of falling back to the program's help.
  if (IsHelp(args[0])) {
    if (args.size() == 1) return ProgramHelp(commands);
    // Arguments after the name are ignored here, so "--help send-fw extra" still shows send-fw's
    // help.
    known(args[1]);
    return CommandHelpText(args[1]);
  }
  // A help flag anywhere after the first argument asks for the first argument's help. Example:
  // "send-fw FILE -h" gives send-fw's page. The first argument must then be a command name itself,
  // or it is reported as an unknown command.
  if (std::any_of(args.begin() + 1, args.end(), IsHelp)) {
    known(args[0]);
    return CommandHelpText(args[0]);
  }
  // No help or version flag was found where these checks look, so the arguments go on to the
  // command.
  return std::nullopt;
}

}  // namespace v5::cli
