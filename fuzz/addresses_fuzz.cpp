// The fleet's address parsers: the scan range of discover ("A.B.C.D/N", "FIRST-LAST"), the host
// list (from a file or the command line) and the number of jobs, each on the whole input. What they
// accept is bounded, ascending or free of repeats, and survives the trip through the dotted form;
// what they refuse has a reason of one line. A dotted address is exactly its own dotted form.
#include <set>

#include "app/fleet.h"
#include "device/discover.h"
#include "fuzz_support.h"
#include "platform/net.h"

using namespace v5;
using namespace v5::fuzz;

namespace {

// A refusal's reason: one line, without control characters, of bounded length however long the
// input (outside text is cut after 200 characters, each written as four bytes at most).
void CheckReason(const std::invalid_argument& e) {
  const std::string why = e.what();
  FUZZ_CHECK(!why.empty() && why.size() <= 1024);
  FUZZ_CHECK(IsOneLine(why));
}

std::uint32_t Parsed(const std::string& dotted) {
  const auto a = ParseDottedAddress(dotted);
  FUZZ_CHECK(a.has_value());
  FUZZ_CHECK(DottedAddress(*a) == dotted);
  return *a;
}

// Taken as an address exactly when it is one in the plain dotted form, which it then is again when
// written back: no leading zeros or other forms that readers disagree on.
void CheckDotted(const std::string& text) {
  const auto a = ParseDottedAddress(text);
  FUZZ_CHECK(a.has_value() == IsDottedIPv4(text));
  if (a) FUZZ_CHECK(DottedAddress(*a) == text);
}

void CheckRange(const std::string& text) {
  std::vector<std::uint32_t> range;
  try {
    range = ParseScanRange(text);
  } catch (const std::invalid_argument& e) {
    CheckReason(e);
    return;
  }
  FUZZ_CHECK(!range.empty() && range.size() <= kMaxScanAddresses);
  for (std::size_t i = 0; i < range.size(); ++i) {
    FUZZ_CHECK(Parsed(DottedAddress(range[i])) == range[i]);
    if (i > 0) FUZZ_CHECK(range[i] == range[i - 1] + 1);
  }
  const std::size_t slash = text.find('/');
  if (slash != std::string::npos) {
    // A network of 2^(32-N) addresses that holds the given one, less its first and last up to /30.
    const int prefix = std::stoi(text.substr(slash + 1));
    FUZZ_CHECK(prefix >= 22 && prefix <= 32);
    const std::uint64_t size = std::uint64_t(1) << (32 - prefix);
    const std::uint32_t given = Parsed(text.substr(0, slash));
    const std::uint32_t network = given & ~static_cast<std::uint32_t>(size - 1);
    FUZZ_CHECK(range.size() == (prefix <= 30 ? size - 2 : size));
    FUZZ_CHECK(range.front() == network + (prefix <= 30 ? 1 : 0));
  } else {
    const std::size_t dash = text.find('-');
    FUZZ_CHECK(dash != std::string::npos);
    FUZZ_CHECK(range.front() == Parsed(text.substr(0, dash)));
    FUZZ_CHECK(range.back() == Parsed(text.substr(dash + 1)));
  }
}

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

void CheckHostList(const std::string& text, bool fromFile) {
  std::vector<std::string> hosts;
  try {
    hosts = ParseHostList(text, fromFile);
  } catch (const std::invalid_argument& e) {
    CheckReason(e);
    return;
  }
  // One host per item that is not skipped, in order, each in its dotted form, none twice.
  const char separator = fromFile ? '\n' : ',';
  std::vector<std::string> items;
  for (std::size_t pos = 0; pos <= text.size();) {
    const std::size_t end = std::min(text.find(separator, pos), text.size());
    const std::string item = Trim(text.substr(pos, end - pos));
    if (!fromFile || (!item.empty() && item[0] != '#')) items.push_back(item);
    pos = end + 1;
  }
  FUZZ_CHECK(!hosts.empty() && hosts.size() == items.size());
  std::set<std::uint32_t> seen;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    const std::uint32_t a = Parsed(hosts[i]);
    FUZZ_CHECK(ParseDottedAddress(items[i]) == a);
    FUZZ_CHECK(seen.insert(a).second);
  }
}

void CheckJobs(const std::string& text) {
  int jobs = 0;
  try {
    jobs = ParseJobs(text);
  } catch (const std::invalid_argument& e) {
    CheckReason(e);
    return;
  }
  FUZZ_CHECK(jobs >= 1 && jobs <= kMaxJobs);
  FUZZ_CHECK(text == std::to_string(jobs) || text == "0" + std::to_string(jobs));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckDotted(text);
  CheckRange(text);
  CheckHostList(text, false);
  CheckHostList(text, true);
  CheckJobs(text);
  return 0;
}
