// The help of vandu5-cli: the program's overview, its global options and one entry per command.
// The entries live in one table in help.cpp keyed by the command's name, beside the table of the
// global options.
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

const CommandHelp* FindHelp(const std::string& command);

// "vandu5-cli 2.0.0" and a line break.
std::string VersionText();
// The program's help; `commands` are the names the program knows. Its list shows a command without
// help, and a help entry of a command the program does not know, alike.
std::string ProgramHelp(const std::vector<std::string>& commands);
// The help of one command.
std::string CommandHelpText(const std::string& command);

// Answers "--help", "-h", "--version" and "-V" where the command name stands (after the global options),
// "--help COMMAND", and "COMMAND ... --help": the text for standard output, or nothing when the
// arguments ask for neither. An unknown command is a usage error.
std::optional<std::string> HelpRequest(const std::vector<std::string>& args,
                                       const std::vector<std::string>& commands);

}  // namespace v5::cli
