// vandu5-cli over several devices: --hosts, --jobs and --report.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace v5::cli {

struct FleetOptions {
  std::vector<std::string> hosts;
  int jobs = 4;
  std::optional<std::string> hostsFile;  // the file of "--hosts @FILE"
  std::optional<std::string> report;
  bool Active() const { return !hosts.empty(); }
};

// Takes --hosts, --jobs and --report out of args; usage errors for bad values, for --jobs or
// --report without --hosts, and for --hosts beside --host.
FleetOptions TakeFleetOptions(std::vector<std::string>& args, const Options& options);

// Refuses a report that would replace a file of the run (FilesOfRun in app/fleet.h), and makes the
// report's file before the first device: CommandError when its folder cannot take it. Then runs
// `command` against every device, fleet.jobs at a time, each in a session of its own on a
// thread of its own; log lines on standard output and message lines on standard error carry the
// device's address and a tab; a summary line per device on standard error at the end; the report
// when asked for. 0 when every device succeeded, 1 otherwise.
int RunFleet(const Options& options, const FleetOptions& fleet, const std::string& name,
             const Command& command, const std::vector<std::string>& args);

}  // namespace v5::cli
