/*
 * Maps each command name to its function in one table built on first use; FindCommand looks a name
 * up there and gives a pointer into the table, or null for an unknown name.
 */
#include "cli/commands.h"

#include <map>

namespace v5::cli {

const std::map<std::string, Command>& Commands() {
  // Every command of the program: a new command adds its row here (and its help to help.cpp).
  static const std::map<std::string, Command> table = {
      {"backup", BackupCommand},
      {"conf-info", ConfInfoCommand},
      {"discover", DiscoverCommand},
      {"fw-info", FwInfoCommand},
      {"history", HistoryCommand},
      {"keygen", KeygenCommand},
      {"make-package", MakePackageCommand},
      {"mpfs-info", MpfsInfoCommand},
      {"probe", ProbeCommand},
      {"send-all", SendAllCommand},
      {"send-conf", SendConfCommand},
      {"send-fw", SendFwCommand},
      {"send-mpfs", SendMpfsCommand},
      {"sign-package", SignPackageCommand},
      {"texts", TextsCommand},
      {"verify-conf", VerifyConfCommand},
      {"verify-package", VerifyPackageCommand},
  };
  return table;
}

// The pointer stays valid for the program's life: the table is a function-local static that is
// never changed, and std::map keeps its names in sorted order.
const Command* FindCommand(const std::string& name) {
  const auto it = Commands().find(name);
  return it == Commands().end() ? nullptr : &it->second;
}

}  // namespace v5::cli
