// Runs of one device command over several devices: the parts that decide, without any I/O.
#pragma once

#include <string>
#include <vector>

namespace v5 {

constexpr int kDefaultJobs = 4;
constexpr int kMaxJobs = 32;

// The device commands that a run over several devices may run.
bool IsDeviceCommand(const std::string& name);

// The device commands that the service record keeps: those that change or read a device.
bool IsRecordedCommand(const std::string& name);

// The addresses of a host list: one a line in a file (`fromFile`; blank lines and lines beginning
// with "#" skipped, blanks around an address ignored) or separated by commas. Each must be a dotted
// IPv4 address. Throws std::invalid_argument for a bad or repeated address, or for no address.
std::vector<std::string> ParseHostList(const std::string& text, bool fromFile);

// The number of devices handled at once, 1 .. kMaxJobs. Throws std::invalid_argument.
int ParseJobs(const std::string& text);

// The arguments of a device command that name files, as given and in order: every argument but the
// options and the numbers that --attempts and --order take.
std::vector<std::string> FileArguments(const std::vector<std::string>& args);

}  // namespace v5
