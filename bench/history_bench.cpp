// `vandu5-cli history` over generated service records of 24 MiB and 96 MiB, their lines in order
// and out of order: the time each run takes and the program's peak resident memory (from wait4).
// Goals: below 8 MiB for a record in order and below 72 MiB for one out of order (24 MiB), and a
// 96 MiB record in at most five times the 24 MiB record's time.
//
//   build/bench/bench_history_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/service_record.h"
#include "platform/files.h"

extern char** environ;

namespace {

using namespace v5;

// A record folder holding `mebibytes` of lines like those of a working day: configuration uploads
// with a backup and a log of a dozen lines. Out of order, the lines' times are a scrambled sequence.
std::string MakeRecord(int mebibytes, bool inOrder) {
  static std::map<std::pair<int, bool>, std::string> made;
  static const std::string root = MakeTemporaryFolder("v5-history-bench-");
  auto& folder = made[{mebibytes, inOrder}];
  if (!folder.empty()) return folder;
  folder = root + "/" + std::to_string(mebibytes) + (inOrder ? "-in-order" : "-out-of-order");
  std::filesystem::create_directories(folder);
  std::ofstream out(folder + "/" + kRecordFileName, std::ios::binary);
  const std::uint64_t target = std::uint64_t(mebibytes) << 20;
  const auto day = std::chrono::sys_days{std::chrono::year{2025} / 3 / 1};
  std::uint64_t written = 0;
  for (std::uint64_t i = 0; written < target; ++i) {
    RecordEntry e;
    // 2654435761 is odd: i * it mod 2^32 visits every value once, in a scrambled order.
    const std::uint64_t second = inOrder ? i : (i * 2654435761u) % (1u << 26);
    e.start = day + std::chrono::seconds{second};
    e.end = e.start + std::chrono::seconds{6};
    e.program = "vandu5-cli";
    e.version = "2.0.0";
    e.user = "tech";
    e.address = "192.0.2." + std::to_string(1 + i % 200);
    e.command = "send-conf";
    e.files = {{"configuration", "/home/tech/plants/plant-" + std::to_string(i % 50) + ".vnd", 4096,
                std::string(64, 'c'), std::nullopt}};
    e.backup = WrittenBackup{
        "/home/tech/plants/plant.vnd$$$", std::string(64, 'b'),
        "/home/tech/.local/state/vandu5/backups/" + e.address + "/20250301T081500Z-plant.vnd$$$"};
    e.outcome = DeviceOutcome::Ok;
    e.reason = Reason::None;
    for (int l = 0; l < 12; ++l) e.log.push_back("Update Conf: chunk " + std::to_string(l) + " of 12 -> OK");
    const std::string line = RecordLine(e) + "\n";
    out << line;
    written += line.size();
  }
  if (!out.flush()) throw std::runtime_error("cannot write the record under " + folder);
  return folder;
}

// Runs the program with its output discarded; the run's wall time and its peak resident memory.
std::pair<double, double> RunHistory(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto begin = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start " + args[0]);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("history failed");
  return {seconds, usage.ru_maxrss / 1024.0};
}

// Arguments: MiB, 1 for lines in order, 1 for --json.
void History(benchmark::State& state) {
  const std::string folder = MakeRecord(int(state.range(0)), state.range(1) != 0);
  std::vector<std::string> args = {VANDU5_CLI, "--record-dir", folder, "history"};
  if (state.range(2)) args.push_back("--json");
  double peak = 0;
  for (auto _ : state) {
    const auto [seconds, mebibytes] = RunHistory(args);
    state.SetIterationTime(seconds);
    peak = std::max(peak, mebibytes);
  }
  state.counters["peak_rss_MiB"] = peak;
  state.SetLabel(std::string(state.range(1) ? "in order" : "out of order") +
                 (state.range(2) ? ", --json" : ""));
}

BENCHMARK(History)
    ->ArgNames({"MiB", "in_order", "json"})
    ->Args({24, 1, 0})
    ->Args({24, 0, 0})
    ->Args({96, 1, 0})
    ->Args({96, 0, 0})
    ->Args({24, 1, 1})
    ->Args({24, 0, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
