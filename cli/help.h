// The help of vandu5-cli: the program's overview, its global options and one entry per command.
// The entries live in one table keyed by the command's name; a command's own source file may add
// or replace its entry with RegisterHelp, and a global option its line with RegisterOptionHelp.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace v5::cli {

struct CommandHelp {
  std::string arguments;  // what follows the name in the synopsis: "FILE [--eth] [--backup]"
  std::string summary;    // one line: what it does, for the program's command list
  std::string details;    // the longer description; may be empty
  std::vector<std::pair<std::string, std::string>> options;  // option, meaning
  std::string example;                                       // one command line, without the program's name
};

// Adds or replaces the help of a command; returns true so that it can initialise a static.
bool RegisterHelp(const std::string& command, CommandHelp help);
// Adds a line to the global options of the program's help.
bool RegisterOptionHelp(const std::string& option, const std::string& meaning);
const CommandHelp* FindHelp(const std::string& command);

// "vandu5-cli 2.0.0" and a line break.
std::string VersionText();
// The program's help; `commands` are the names the program knows (an entry without help shows).
std::string ProgramHelp(const std::vector<std::string>& commands);
// The help of one command.
std::string CommandHelpText(const std::string& command);

// Answers "--help", "-h", "--version" and "-V" where the command name stands (after the global options),
// "--help COMMAND", and "COMMAND ... --help": the text for standard output, or nothing when the
// arguments ask for neither. An unknown command is a usage error.
std::optional<std::string> HelpRequest(const std::vector<std::string>& args,
                                       const std::vector<std::string>& commands);

}  // namespace v5::cli
