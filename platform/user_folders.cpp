/*
 * Gathers the inputs for the XDG configuration folder, two environment variables and the account's
 * home from the password database, then picks the first absolute one in that order, falling back
 * to the root.
 */
#include "platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace v5 {
namespace {

std::string Variable(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool Absolute(const std::string& path) {
  return !path.empty() && path[0] == '/';
}

}  // namespace

UserEnvironment CurrentUserEnvironment() {
  UserEnvironment user{Variable("XDG_CONFIG_HOME"), Variable("HOME"), {}};
  // getpwuid_r: runs over several devices look this up on several threads at once.
  passwd entry{};
  passwd* pw = nullptr;
  // A fixed 16 KiB buffer; when the entry does not fit, getpwuid_r fails and accountHome stays
  // empty.
  std::vector<char> buffer(16384);
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &pw) == 0 && pw && pw->pw_dir)
    user.accountHome = pw->pw_dir;
  return user;
}

std::string ConfigHomeOf(const UserEnvironment& user) {
  if (Absolute(user.xdgConfigHome)) return user.xdgConfigHome;
  if (Absolute(user.home)) return user.home + "/.config";
  if (Absolute(user.accountHome)) return user.accountHome + "/.config";
  return "/.config";
}

}  // namespace v5
