// The commands of vandu5-cli, each a function of its own source file; cli/commands.cpp lists them
// all under their names.
#pragma once

#include <string>
#include <vector>

#include "cli/cli.h"

namespace v5::cli {

// Each takes the arguments after the command's name and returns the exit status (0 or 1); a bad
// argument throws UsageError.
int BackupCommand(App& app, std::vector<std::string>& args);         // cmd_conf.cpp
int ConfInfoCommand(App& app, std::vector<std::string>& args);       // cmd_conf.cpp
int SendConfCommand(App& app, std::vector<std::string>& args);       // cmd_conf.cpp
int VerifyConfCommand(App& app, std::vector<std::string>& args);     // cmd_conf.cpp
int DiscoverCommand(App& app, std::vector<std::string>& args);       // cmd_discover.cpp
int FwInfoCommand(App& app, std::vector<std::string>& args);         // cmd_firmware.cpp
int MakePackageCommand(App& app, std::vector<std::string>& args);    // cmd_firmware.cpp
int SendFwCommand(App& app, std::vector<std::string>& args);         // cmd_firmware.cpp
int VerifyPackageCommand(App& app, std::vector<std::string>& args);  // cmd_firmware.cpp
int HistoryCommand(App& app, std::vector<std::string>& args);        // cmd_history.cpp
int MpfsInfoCommand(App& app, std::vector<std::string>& args);       // cmd_mpfs.cpp
int SendMpfsCommand(App& app, std::vector<std::string>& args);       // cmd_mpfs.cpp
int ProbeCommand(App& app, std::vector<std::string>& args);          // cmd_probe.cpp
int SendAllCommand(App& app, std::vector<std::string>& args);        // cmd_send_all.cpp
int KeygenCommand(App& app, std::vector<std::string>& args);         // cmd_signing.cpp
int SignPackageCommand(App& app, std::vector<std::string>& args);    // cmd_signing.cpp
int TextsCommand(App& app, std::vector<std::string>& args);          // cmd_texts.cpp

}  // namespace v5::cli
