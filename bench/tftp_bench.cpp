// Upload speed of the TFTP write client next to tftp-hpa's tftp and curl, all writing to the same
// in.tftpd on loopback, runs interleaved: in this process, and as vandu5-cli send-fw of a package of
// the same image (the program's start, the package read and hashed for the record, the upload);
// then the client against a server that only acknowledges,
// and the lock-step floor, a plain UDP ping-pong of as many rounds of 516 and 4 bytes: the last two
// show what the client itself costs per block. The processor time of the clients (ours on its
// thread, the others as child processes) is shown beside. Run it through bench/tftp_bench.sh (private
// network namespace).
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/resource.h>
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
#include "firmware/package.h"
#include "firmware/tftp.h"
#include "platform/process.h"
#include "sim/tftp_server.h"

namespace {

using namespace v5;
using Clock = std::chrono::steady_clock;

using bench::Median;
using bench::QuietServices;

double CpuMs(const rusage& u) {
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Processor time of the running tool: this thread's for our client, the child's for a program.
double g_toolCpuMs = 0;

// Runs a program with its output discarded; true when it exits with 0.
bool Run(const std::vector<std::string>& args) {
  const pid_t pid = SpawnQuiet(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
  if (pid < 0) return false;
  int status = 0;
  rusage used{};
  ::wait4(pid, &status, 0, &used);
  g_toolCpuMs = CpuMs(used);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs our client on this thread and notes its processor time.
bool Measured(const std::function<bool()>& upload) {
  rusage before{}, after{};
  ::getrusage(RUSAGE_THREAD, &before);
  const bool ok = upload();
  ::getrusage(RUSAGE_THREAD, &after);
  g_toolCpuMs = CpuMs(after) - CpuMs(before);
  return ok;
}

bool OnPath(const std::string& program) {
  return Run({"sh", "-c", "command -v " + program});
}

Bytes ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Lock-step floor: one thread sends `rounds` datagrams of 516 bytes, each answered with 4 bytes by
// a second thread, over loopback.
bool PingPong(std::size_t rounds) {
  UdpSocket server, client;
  in_addr_t lo = htonl(INADDR_LOOPBACK);
  if (!server.Open(nullptr, lo, 0) || !client.Open(nullptr, lo, 0)) return false;
  const Endpoint serverAt{lo, server.LocalPort()};
  std::thread echo([&] {
    Bytes d;
    Endpoint from;
    const Bytes ack(4, 0);
    for (std::size_t i = 0; i < rounds; ++i) {
      if (server.Receive(d, from, 2000, 1024) != UdpSocket::Result::Datagram) return;
      server.SendTo(from, ack);
    }
  });
  const Bytes block(516, 0x55);
  Bytes d;
  Endpoint from;
  bool ok = true;
  for (std::size_t i = 0; i < rounds && ok; ++i) {
    client.SendTo(serverAt, block);
    ok = client.Receive(d, from, 2000, 1024) == UdpSocket::Result::Datagram;
  }
  echo.join();
  return ok;
}

// The least a TFTP server can do: acknowledge every datagram at once, with the block number it
// carries (0 for the write request), from its request port. Serves `rounds` datagrams.
class BareAckServer {
 public:
  explicit BareAckServer(std::size_t rounds) {
    socket_.Open(nullptr, htonl(INADDR_LOOPBACK), 0);
    port_ = socket_.LocalPort();
    thread_ = std::thread([this, rounds] {
      Bytes d;
      Endpoint from;
      Bytes ack{0, 4, 0, 0};
      for (std::size_t i = 0; i < rounds; ++i) {
        if (socket_.Receive(d, from, 2000, 1024) != UdpSocket::Result::Datagram) return;
        const bool data = d.size() >= 4 && d[1] == 3;
        ack[2] = data ? d[2] : 0;
        ack[3] = data ? d[3] : 0;
        socket_.SendTo(from, ack);
      }
    });
  }
  ~BareAckServer() { thread_.join(); }
  std::uint16_t Port() const { return port_; }

 private:
  UdpSocket socket_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  if (!sim::TftpdProcess::Installed()) {
    std::fprintf(stderr, "in.tftpd is not installed (Debian package tftpd-hpa)\n");
    return 2;
  }
  const bool haveTftp = OnPath("tftp"), haveCurl = OnPath("curl");
  if (!haveTftp) std::fprintf(stderr, "tftp (tftp-hpa) not found: left out\n");
  if (!haveCurl) std::fprintf(stderr, "curl not found: left out\n");

  char tmpl[] = "/tmp/vandu5-tftp-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) return 2;
  const std::string work = tmpl, root = work + "/root", source = work + "/source";
  std::filesystem::create_directories(root);
  std::filesystem::create_directories(source);

  int status = 0;
  try {
    sim::TftpdProcess tftpd(root);
    const std::string port = std::to_string(tftpd.Port());

    HeadlessWindow window;
    QuietServices services;
    Session session(window.controls(), services);
    window.TargetSystemEdit.SetText("127.0.0.1");

    struct Size {
      const char* label;
      std::size_t bytes;
      std::string file;     // the source for the peers
      std::string package;  // the same image as a firmware package, for vandu5-cli
      Bytes image;
    };
    std::vector<Size> sizes{{"1 MiB", 1u << 20, {}, {}, {}}, {"8 MiB", 8u << 20, {}, {}, {}}};
    for (auto& s : sizes) {
      s.image.resize(s.bytes);
      for (std::size_t i = 0; i < s.bytes; ++i) s.image[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
      s.file = source + "/img_" + std::to_string(s.bytes) + ".bin";
      std::ofstream(s.file, std::ios::binary)
          .write(reinterpret_cast<const char*>(s.image.data()), static_cast<std::streamsize>(s.image.size()));
      const Bytes package = BuildFirmwarePackage("1.00", 45000.5, s.image);
      s.package = source + "/plant_" + std::to_string(s.bytes) + "_FW100.bin";
      std::ofstream(s.package, std::ios::binary)
          .write(reinterpret_cast<const char*>(package.data()), static_cast<std::streamsize>(package.size()));
    }
    // in.tftpd takes the password's place as the transfer mode.
    const std::string modeFile = source + "/mode", recordDir = work + "/record";
    std::ofstream(modeFile) << "octet\n";

    struct Tool {
      std::string name;
      std::function<bool(const Size&, const std::string& remote)> upload;
    };
    std::vector<Tool> tools;
    tools.push_back({"vandu5 TTFTPSend", [&](const Size& s, const std::string& remote) {
                       TTFTPSend client(session);
                       client.TargetPort = port;
                       client.Timeout = 2000;
                       client.Data() = s.image;
                       return Measured([&] { return client.UploadData(remote, "octet"); });
                     }});
    tools.push_back({"vandu5-cli send-fw", [&](const Size& s, const std::string& remote) {
                       return Run({VANDU5_CLI, "--host", "127.0.0.1", "--ports", "tftp=" + port, "--user",
                                   remote, "--password-file", modeFile, "--record-dir", recordDir, "send-fw",
                                   s.package});
                     }});
    if (haveTftp)
      tools.push_back({"tftp-hpa tftp", [&](const Size& s, const std::string& remote) {
                         return Run({"tftp", "-m", "octet", "127.0.0.1", port, "-c", "put", s.file, remote});
                       }});
    if (haveCurl)
      tools.push_back({"curl -T", [&](const Size& s, const std::string& remote) {
                         return Run({"curl", "-s", "-T", s.file, "tftp://127.0.0.1:" + port + "/" + remote});
                       }});
    tools.push_back({"vandu5 to bare acks", [&](const Size& s, const std::string&) {
                       BareAckServer server(s.bytes / 512 + 2);
                       TTFTPSend client(session);
                       client.TargetPort = std::to_string(server.Port());
                       client.Timeout = 2000;
                       client.Data() = s.image;
                       return client.UploadData("x", "octet");
                     }});
    tools.push_back({"UDP ping-pong floor", [&](const Size& s, const std::string&) {
                       return PingPong(s.bytes / 512 + 2);  // write request, full blocks, final block
                     }});

    std::map<std::pair<std::string, std::string>, std::vector<double>> ms, cpu;
    for (int rep = 0; rep < reps; ++rep)
      for (auto& s : sizes)
        for (std::size_t t = 0; t < tools.size(); ++t) {
          const std::string remote = "out_" + std::to_string(t) + "_" + std::to_string(s.bytes) + ".bin";
          g_toolCpuMs = -1;
          auto start = Clock::now();
          const bool ok = tools[t].upload(s, remote);
          const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
          if (!ok) throw std::runtime_error(tools[t].name + " failed on " + s.label);
          ms[{s.label, tools[t].name}].push_back(took);
          if (g_toolCpuMs >= 0) cpu[{s.label, tools[t].name}].push_back(g_toolCpuMs);
          if (rep == 0 && t + 2 < tools.size()) {
            // The written file must be the image, or the figures mean nothing.
            Bytes written;
            for (int i = 0; i < 500 && written != s.image; ++i) {
              written = ReadAll(root + "/" + remote);
              if (written != s.image) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (written != s.image)
              throw std::runtime_error(tools[t].name + " wrote a wrong file for " + s.label);
          }
        }

    std::printf("TFTP write to in.tftpd on loopback, median of %d interleaved runs\n\n", reps);
    std::printf("%-7s %-22s %10s %9s %12s %12s\n", "size", "client", "median ms", "MB/s", "ours / this",
                "client CPU ms");
    for (auto& s : sizes) {
      const double ours = Median(ms[{s.label, tools[0].name}]);
      for (auto& t : tools) {
        const double m = Median(ms[{s.label, t.name}]);
        std::printf("%-7s %-22s %10.1f %9.1f %12.2f", s.label, t.name.c_str(), m, s.bytes / m / 1000.0,
                    ours / m);
        const auto& c = cpu[{s.label, t.name}];
        if (!c.empty()) std::printf(" %12.1f", Median(c));
        std::printf("\n");
      }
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
