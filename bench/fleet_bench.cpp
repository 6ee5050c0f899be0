// A configuration upload to one device next to the same upload to eight devices at once
// (--hosts with --jobs 8), each device on a loopback address of its own and slowed down the way a
// real device's writes into its memory are: the run over eight should take about as long as the
// one, not eight times as long. Prints the best and the median time of each and their ratios.
//
// Run inside a private network namespace with loopback up:
//   unshare -n bash -c 'ip link set lo up; build/bench/bench_fleet_bench [RUNS] [MS_PER_WRITE]'
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/device.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::uint8_t> ConfigFile() {
  std::vector<std::uint8_t> b(4096);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>((i * 31 + 17) % 251 + 1);
  for (int i = 0; i < 16; ++i) b[274 + i] = 'K';
  b[0] = 7;
  std::copy_n("Vandu5.1", 8, b.begin() + 1);
  return b;
}

// Seconds one vandu5-cli run takes; exits when the run fails, since its time would mean nothing.
double Run(const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(VANDU5_CLI)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, VANDU5_CLI, &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", VANDU5_CLI);
    std::exit(1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "run failed (status %d)\n", status);
    std::exit(1);
  }
  return seconds;
}

struct Times {
  const char* name;
  std::vector<std::string> args;
  std::vector<double> seconds;
  double Best() const { return *std::min_element(seconds.begin(), seconds.end()); }
  double Median() const {
    std::vector<double> s = seconds;
    std::sort(s.begin(), s.end());
    return s[s.size() / 2];
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const int msPerWrite = argc > 2 ? std::max(0, std::atoi(argv[2])) : 20;

  std::vector<std::string> addresses;
  for (int i = 2; i <= 9; ++i) addresses.push_back("127.0.0." + std::to_string(i));
  auto devices =
      v5::sim::StartDevices(addresses, std::vector<v5::sim::DeviceSetup>(8, {4096, "tech", "tajne"}));
  v5::sim::Fault slow;
  slow.kind = v5::sim::Fault::Kind::Delay;
  slow.group = 'X';
  slow.command = 'W';
  slow.delayMs = msPerWrite;
  for (auto& d : devices) d->commands.AddFault(slow);

  const auto folder =
      std::filesystem::temp_directory_path() / ("vandu5-fleet-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string config = (folder / "plant.vnd").string(), password = (folder / "pw").string();
  {
    const auto file = ConfigFile();
    std::FILE* f = std::fopen(config.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    f = std::fopen(password.c_str(), "wb");
    std::fputs("tajne\n", f);
    std::fclose(f);
  }
  const auto p = devices.front()->Ports();
  const std::vector<std::string> common = {
      "--ports",         "cmd=" + std::to_string(p.command) + ",probe=" + std::to_string(p.probe),
      "--user",          "tech",
      "--password-file", password};
  std::string all;
  for (const auto& a : addresses) all += (all.empty() ? "" : ",") + a;
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> a = common;
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  std::vector<Times> variants = {
      {"one device (--host)", with({"--host", "127.0.0.2", "send-conf", config}), {}},
      {"one device (--hosts)", with({"--hosts", "127.0.0.2", "send-conf", config}), {}},
      {"8 devices, --jobs 8", with({"--hosts", all, "--jobs", "8", "send-conf", config}), {}},
  };
  // Interleaved, so that a slower moment of the machine falls on every variant alike.
  for (int r = 0; r < runs; ++r)
    for (Times& v : variants) v.seconds.push_back(Run(v.args));

  std::printf("configuration upload, %d ms per memory write, %d runs\n", msPerWrite, runs);
  for (const Times& v : variants)
    std::printf("  %-22s best %.3f s  median %.3f s\n", v.name, v.Best(), v.Median());
  std::printf("  8 devices / one device (--host): best %.2fx  median %.2fx\n",
              variants[2].Best() / variants[0].Best(), variants[2].Median() / variants[0].Median());
  std::filesystem::remove_all(folder);
  return 0;
}
