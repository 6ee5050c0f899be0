// The user's own folders for programs' files (the XDG base directories).
#pragma once

#include <string>

namespace v5 {

// What decides the folders: the environment's values (empty when unset) and the home folder of the
// account the program runs as (from the password database), for when HOME is unset.
struct UserEnvironment {
  std::string xdgConfigHome;
  std::string home;
  std::string accountHome;
};

// This process's environment and account.
UserEnvironment CurrentUserEnvironment();

// The user's configuration folder, without a trailing separator: $XDG_CONFIG_HOME when it is an
// absolute path (the base directory rules ignore a relative one), else HOME/.config, else the
// account's home/.config.
std::string ConfigHomeOf(const UserEnvironment& user);

}  // namespace v5
