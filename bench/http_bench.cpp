// Upload speed of the web image upload next to curl posting the same file as "File1" to the same
// receiver (the simulated device's web server on loopback), runs interleaved: in this process, and
// as vandu5-cli send-mpfs (start, probe, login and upload) with the service record on (the file's
// hash) and off; and the floor: a plain TCP send of as many bytes to a receiver that only reads them
// and answers one byte. Programs' processor time (user and system) is shown beside.
// Run it in a private network namespace:
//   unshare -n bash -c 'ip link set lo up; build/bench/bench_http_bench [runs] [MiB]'
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/headless_window.h"
#include "bench/bench_tools.h"
#include "bench/quiet_services.h"
#include "device/session.h"
#include "platform/process.h"
#include "sim/device.h"
#include "sim/http_server.h"
#include "sim/loopback.h"
#include "webimage/form_data.h"
#include "webimage/send.h"

namespace {

using namespace v5;
using Clock = std::chrono::steady_clock;
using bench::Median;
using bench::OnPath;

// Reads `size` bytes on each connection, then answers one byte.
class DrainServer {
 public:
  DrainServer() { sim::ListenLoopback(listener_, 0, "drain", port_); }
  std::uint16_t Port() const { return port_; }
  // Serves one connection of `size` bytes on a thread; join it after the send.
  std::thread ServeOne(std::uint64_t size) {
    return std::thread([this, size] {
      const int c = ::accept(static_cast<int>(listener_.Handle()), nullptr, nullptr);
      if (c < 0) return;
      std::vector<char> buf(1 << 20);
      std::uint64_t left = size;
      while (left > 0) {
        const ssize_t n = ::recv(c, buf.data(), buf.size(), 0);
        if (n <= 0) break;
        left -= std::min<std::uint64_t>(left, static_cast<std::uint64_t>(n));
      }
      ::send(c, "k", 1, MSG_NOSIGNAL);
      ::close(c);
    });
  }

 private:
  TcpListener listener_;
  std::uint16_t port_ = 0;
};

double g_cpuMs = -1;  // processor time of the last program run

// Runs a program with its output discarded and notes its processor time; true when it exits with 0.
bool RunMeasured(const std::vector<std::string>& args) {
  const pid_t pid = SpawnQuiet(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
  if (pid < 0) return false;
  int status = 0;
  rusage used{};
  ::wait4(pid, &status, 0, &used);
  g_cpuMs = (used.ru_utime.tv_sec + used.ru_stime.tv_sec) * 1e3 +
            (used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e3;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool PlainSend(DrainServer& drain, const std::vector<std::uint8_t>& bytes) {
  std::thread server = drain.ServeOne(bytes.size());
  TcpClient c;
  bool ok = c.Connect("127.0.0.1", drain.Port(), 2000, nullptr);
  if (ok) {
    c.SendAll(bytes.data(), bytes.size(), 15000);
    std::uint8_t k = 0;
    ok = c.ReceiveSome(&k, 1, 15000) == 1;
  }
  server.join();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const int mib = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 64) : 8;
  const bool haveCurl = OnPath("curl");
  if (!haveCurl) std::fprintf(stderr, "curl not found: left out\n");

  char tmpl[] = "/tmp/vandu5-http-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) return 2;
  const std::string work = tmpl;
  int status = 0;
  try {
    const std::size_t kSize = static_cast<std::size_t>(mib) << 20;
    const std::string file = work + "/web.bin";
    std::vector<std::uint8_t> image(kSize);
    for (std::size_t i = 0; i < kSize; ++i) image[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
    std::copy_n("MPFS", 4, image.begin());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));

    // One simulated device: its web server takes every upload, in process and from the programs.
    auto devices = sim::StartDevices({"127.0.0.1"}, {sim::DeviceSetup{4096, "tech", "tajne"}});
    sim::HttpServer& device = devices.front()->http;
    const sim::DevicePorts ports = devices.front()->Ports();
    const std::string url = "http://127.0.0.1:" + std::to_string(device.Port()) + "/mpfsupload";
    const std::string passwordFile = work + "/pw", recordDir = work + "/record";
    std::ofstream(passwordFile) << "tajne\n";
    const std::vector<std::string> cli = {VANDU5_CLI,
                                          "--host",
                                          "127.0.0.1",
                                          "--ports",
                                          "cmd=" + std::to_string(ports.command) +
                                              ",probe=" + std::to_string(ports.probe) +
                                              ",http=" + std::to_string(ports.http),
                                          "--user",
                                          "tech",
                                          "--password-file",
                                          passwordFile};
    const auto cliWith = [&cli](std::vector<std::string> more) {
      std::vector<std::string> a = cli;
      a.insert(a.end(), more.begin(), more.end());
      return a;
    };
    DrainServer drain;

    HeadlessWindow window;
    bench::QuietServices services(true);
    Session session(window.controls(), services);
    window.TargetSystemEdit.SetText("127.0.0.1");
    window.mpfsname.SetText(file);
    session.endpoints.http = device.Port();
    session.op.UserName = "tech";
    session.op.Password = "tajne";
    // The floor sends as many bytes as our request carries, head and body.
    const std::uint64_t requestBytes = FileFormData(file, "File1", FormDataBoundary({})).Length() + 300;
    const std::vector<std::uint8_t> floorBytes(requestBytes, 0x55);

    struct Tool {
      std::string name;
      std::function<bool()> upload;
    };
    std::vector<Tool> tools;
    tools.push_back({"vandu5 SendWebImage", [&] {
                       window.log.lines.clear();
                       SendWebImage(session);
                       return !window.log.lines.empty() && window.log.lines.back() == "Update MPFS -> OK";
                     }});
    if (haveCurl)
      tools.push_back({"curl -F File1=@FILE", [&] {
                         return RunMeasured({"curl", "-s", "-f", "-o", "/dev/null", "-u", "tech:tajne", "-F",
                                             "File1=@" + file, url});
                       }});
    tools.push_back({"vandu5-cli send-mpfs", [&] {
                       return RunMeasured(cliWith({"--record-dir", recordDir, "send-mpfs", file}));
                     }});
    tools.push_back({"  the same, --no-record", [&] {
                       return RunMeasured(cliWith({"--no-record", "send-mpfs", file}));
                     }});
    tools.push_back({"plain TCP send (floor)", [&] { return PlainSend(drain, floorBytes); }});

    std::map<std::string, std::vector<double>> ms, cpu;
    for (int rep = 0; rep < reps; ++rep)
      for (auto& t : tools) {
        g_cpuMs = -1;
        const auto start = Clock::now();
        if (!t.upload()) throw std::runtime_error(t.name + " failed");
        ms[t.name].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (g_cpuMs >= 0) cpu[t.name].push_back(g_cpuMs);
      }

    std::printf("%d MiB web image posted on loopback, median of %d interleaved runs\n\n", mib, reps);
    std::printf("%-24s %10s %10s %9s %12s %10s\n", "client", "median ms", "best ms", "MB/s", "this / curl",
                "CPU ms");
    const double curl = haveCurl ? Median(ms["curl -F File1=@FILE"]) : 0;
    for (auto& t : tools) {
      const double m = Median(ms[t.name]);
      const double best = *std::min_element(ms[t.name].begin(), ms[t.name].end());
      std::printf("%-24s %10.1f %10.1f %9.1f %12.2f", t.name.c_str(), m, best, kSize / m / 1000.0,
                  curl > 0 ? m / curl : 0.0);
      if (!cpu[t.name].empty()) std::printf(" %10.1f", Median(cpu[t.name]));
      std::printf("\n");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    status = 1;
  }
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
  return status;
}
