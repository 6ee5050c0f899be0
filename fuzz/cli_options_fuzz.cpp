// The command line's option parser: the global options, the --ports list and the helpers that
// commands take their own arguments with. Arguments are the input split at zero bytes.
#include <algorithm>

#include "cli/cli.h"
#include "fuzz_support.h"
#include "platform/net.h"

using namespace v5;
using namespace v5::cli;
using namespace v5::fuzz;

namespace {

// True when `sub` is `all` with some elements left out, in order.
bool Subsequence(const std::vector<std::string>& sub, const std::vector<std::string>& all) {
  std::size_t k = 0;
  for (const auto& a : all)
    if (k < sub.size() && sub[k] == a) ++k;
  return k == sub.size();
}

bool Digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An accepted --ports list: every item is a known name, "=", and the port in decimal digits.
void CheckPorts(const std::string& spec, const DeviceEndpoints& e) {
  std::size_t pos = 0;
  while (true) {
    const std::size_t comma = spec.find(',', pos);
    const std::string item = spec.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    const std::size_t eq = item.find('=');
    FUZZ_CHECK(eq != std::string::npos);
    const std::string name = item.substr(0, eq), value = item.substr(eq + 1);
    FUZZ_CHECK(Digits(value));
    const std::size_t first = std::min(value.find_first_not_of('0'), value.size() - 1);
    FUZZ_CHECK(value.size() - first <= 5);
    const unsigned long port = std::stoul(value.substr(first));
    FUZZ_CHECK(port >= 1 && port <= 65535);
    // A later item of the same name wins.
    if (spec.find("," + name + "=", pos + 1) == std::string::npos) {
      FUZZ_CHECK(name == "tftp" || name == "http" || name == "cmd" || name == "probe");
      FUZZ_CHECK(port == (name == "tftp"   ? e.tftp
                          : name == "http" ? e.http
                          : name == "cmd"  ? e.command
                                           : e.probe));
    }
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (size) args.push_back(current);
  if (args.size() > 64) return 0;

  for (const auto& a : args) {
    try {
      CheckPorts(a, ParsePorts(a));
    } catch (const UsageError& e) {
      FUZZ_CHECK(!e.reason.empty());
    }
  }

  const std::vector<std::string> given = args;
  Options o;
  try {
    o = ParseGlobalOptions(args);
  } catch (const UsageError& e) {
    FUZZ_CHECK(!e.reason.empty());
    return 0;
  }
  // Options are taken out; what remains keeps its order.
  FUZZ_CHECK(Subsequence(args, given));
  FUZZ_CHECK(args.size() <= given.size());
  for (const auto* v : {&o.host, &o.user, &o.passwordFile, &o.serviceCredentialFile})
    if (*v) FUZZ_CHECK(std::find(given.begin(), given.end(), **v) != given.end());
  // A host of numbers and dots is an address: it never reaches the name lookup.
  if (o.host && IsNumericHost(*o.host)) FUZZ_CHECK(IsDottedIPv4(*o.host));
  // The password never comes from the command line: "--password" passes only as the value of an
  // option taken before it is looked for.
  const auto at = std::find(args.begin(), args.end(), "--password");
  FUZZ_CHECK(at == args.end());

  // A command's own arguments, taken the way the commands take them.
  try {
    TakeFlag(args, "--backup");
    TakeOption(args, "--version");
    const std::string one = OnePositional(args, "file");
    FUZZ_CHECK(args.size() == 1 && (one.size() <= 1 || one.rfind("--", 0) != 0));
  } catch (const UsageError& e) {
    FUZZ_CHECK(!e.reason.empty());
  }
  return 0;
}
