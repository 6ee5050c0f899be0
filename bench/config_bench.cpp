// Configuration upload and backup against the simulated device on loopback, next to a plain TCP
// ping-pong of the same request and reply sizes. Prints the best and the median time of each and their
// ratios.
//
// Run inside a private network namespace with loopback up:
//   unshare -n bash -c 'ip link set lo up; build/bench/bench_config_bench [RUNS]'
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/headless_window.h"
#include "bench/quiet_services.h"
#include "app/main_box.h"
#include "config/backup.h"
#include "config/image.h"
#include "config/upload.h"
#include "platform/files.h"
#include "sim/command_server.h"
#include "sim/config_memory.h"

namespace {

using namespace v5;
using Clock = std::chrono::steady_clock;

using bench::QuietServices;

// One request/reply exchange shape: bytes the client sends, bytes the server answers.
struct Exchange {
  std::size_t request, reply;
};

void Exact(int fd, void* buf, std::size_t n, bool send) {
  auto* p = static_cast<std::uint8_t*>(buf);
  while (n) {
    ssize_t k = send ? ::send(fd, p, n, MSG_NOSIGNAL) : ::recv(fd, p, n, 0);
    if (k <= 0) throw std::runtime_error("ping-pong socket failed");
    p += k;
    n -= static_cast<std::size_t>(k);
  }
}

// The plain peer: reads a 6-byte header and its data, answers with a header and as many data bytes
// as the request's fourth byte asks for. One thread per connection, blocking sockets, no framing work.
class PingPongServer {
 public:
  PingPongServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) || ::listen(fd_, 4))
      throw std::runtime_error("ping-pong listen failed");
    socklen_t len = sizeof sa;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        int one = 1;
        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::uint8_t buf[6 + 255];
        try {
          for (;;) {
            Exact(c, buf, 6, false);
            const std::size_t length = buf[4] | (buf[5] << 8);
            if (length) Exact(c, buf + 6, length, false);
            const std::size_t answer = buf[3];
            buf[4] = static_cast<std::uint8_t>(answer);
            buf[5] = 0;
            Exact(c, buf, 6 + answer, true);
          }
        } catch (const std::exception&) {
        }
        ::close(c);
      }
    });
  }
  ~PingPongServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::uint16_t Port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// One connection, the exchanges in a row, then close: what one upload or backup does on the wire.
void PingPong(std::uint16_t port, const std::vector<Exchange>& series) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa))
    throw std::runtime_error("ping-pong connect");
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::uint8_t buf[6 + 255] = {};
  for (const Exchange& e : series) {
    const std::size_t data = e.request - 6;
    buf[3] = static_cast<std::uint8_t>(e.reply - 6);
    buf[4] = static_cast<std::uint8_t>(data);
    buf[5] = 0;
    Exact(fd, buf, e.request, true);
    Exact(fd, buf, e.reply, false);
  }
  ::close(fd);
}

double Micros(const std::function<void()>& once) {
  auto a = Clock::now();
  once();
  return std::chrono::duration<double, std::micro>(Clock::now() - a).count();
}

struct Times {
  double median, best;
};

Times Summary(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return {t[t.size() / 2], t.front()};
}

// Runs both in turn, so that a change in the machine's load hits them alike. The best time of each
// is the steadiest figure on a busy machine; the median is given beside it.
std::pair<Times, Times> Compare(int runs, const std::function<void()>& tool,
                                const std::function<void()>& plain) {
  tool();  // warm-up
  plain();
  std::vector<double> a, b;
  for (int i = 0; i < runs; ++i) {
    a.push_back(Micros(tool));
    b.push_back(Micros(plain));
  }
  return {Summary(a), Summary(b)};
}

void Report(const char* what, std::size_t exchanges, Times tool, Times plain) {
  std::printf(
      "%-31s %2zu exchanges  best: tool %7.1f us  plain %7.1f us  ratio %.2fx   median: %7.1f / %7.1f us  "
      "ratio %.2fx\n",
      what, exchanges, tool.best, plain.best, tool.best / plain.best, tool.median, plain.median,
      tool.median / plain.median);
}

// The window logic pointed at a simulated device of one model, with `file` chosen.
struct BenchDevice {
  BenchDevice(std::size_t memorySize, const std::string& file)
      : memory(device, memorySize), form(w.controls(), services) {
    form.FormCreate();
    form.session().endpoints.command = device.Port();
    w.TargetSystemEdit.SetText("127.0.0.1");
    w.cfname.SetText(file);
  }
  Session& s() { return form.session(); }

  sim::CommandServer device;
  sim::ConfigMemory memory;
  HeadlessWindow w;
  QuietServices services{true};
  TForm1 form;
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  // The backup is written beside the file; keep it in memory so the disk does not dominate.
  const std::string folder = std::filesystem::exists("/dev/shm") ? "/dev/shm/" : "/tmp/";
  const std::string mr8 = folder + "vandu5-bench.mr8", vnd = folder + "vandu5-bench.vnd";

  Bytes second(cfgmap::kSecondModelSize, 0x33);
  std::copy_n(cfgmap::kSecondSignature, 7, second.begin() + 1);
  WriteFileAtomic(mr8, second);

  PingPongServer plain;

  {
    // 79 chunks of 100 bytes and the final chunk of 8; every reply is a bare header.
    std::vector<Exchange> series(79, {6 + 103, 6});
    series.push_back({6 + 11, 6});
    BenchDevice d(cfgmap::kSecondModelSize, mr8);
    auto [tool, base] = Compare(
        runs, [&] { SendConfiguration(d.s(), true); }, [&] { PingPong(plain.Port(), series); });
    Report("second-model upload (91..7999)", series.size(), tool, base);
  }
  {
    // GS, 40 reads of 100 bytes and the final read of 39.
    std::vector<Exchange> series{{6, 6 + 2}};
    series.insert(series.end(), 40, {6 + 3, 6 + 100});
    series.push_back({6 + 3, 6 + 39});
    BenchDevice d(cfgmap::kFirstModelSize, vnd);
    auto [tool, base] = Compare(
        runs, [&] { BackupConfiguration(d.s()); }, [&] { PingPong(plain.Port(), series); });
    Report("first-model backup (41 reads)", series.size() - 1, tool, base);
  }
  std::filesystem::remove(mr8);
  std::filesystem::remove(vnd);
  std::filesystem::remove(vnd + "$$$");
  return 0;
}
