// vandu5-sim: the device simulator as a program, for demonstrations and manual tries.
// The standard ports need root or a network namespace; every port can be moved.
#include "sim/main/vandu5_sim.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <set>
#include <string>

#include "platform/outside_text.h"
#include "sim/command_server.h"
#include "sim/config_memory.h"
#include "sim/http_server.h"
#include "sim/loopback.h"
#include "sim/probe_responder.h"
#include "sim/tftp_server.h"
#include "vandu5_version.h"

namespace {

constexpr const char* kHelp =
    "Usage: vandu5-sim [OPTIONS]\n"
    "A simulated Vandu5 device on 127.0.0.1, for trying the tool without a device: the command\n"
    "protocol with login and configuration memory, the presence probe, the TFTP firmware upload\n"
    "and the web page /mpfsupload that takes web images (all judging the same credentials). It\n"
    "runs until it is stopped (Ctrl-C). The standard ports need root or a private network\n"
    "namespace; every port can be moved.\n"
    "\n"
    "Options:\n"
    "  --address 127.X.Y.Z    the loopback address to serve on (default 127.0.0.1)\n"
    "  --cmd PORT             command port (default 9760)\n"
    "  --probe PORT           presence probe port (default 30303)\n"
    "  --tftp PORT            TFTP port (default 69)\n"
    "  --http PORT            web server port (default 80)\n"
    "  --http-reply MODE      how the web page answers: device (default), 401, 401-bare, 302, 404,\n"
    "                         500, chunked, no-length, utf8, never, endless, reset,\n"
    "                         chunk-size-endless, chunk-ext-endless, chunk-trailer-endless (a reply\n"
    "                         cut off by the client is reported with the bytes sent until then)\n"
    "  --model vnd|mr8        configuration memory of 4096 (vnd, default) or 8000 bytes\n"
    "  --user NAME            the user name the device accepts (default: any)\n"
    "  --password-file FILE   the password it accepts, from the first line of FILE\n"
    "  --help                 this help\n"
    "  --version              the program's version\n"
    "\n"
    "Example:\n"
    "  unshare -rn sh -c 'ip link set lo up; vandu5-sim --user tech --password-file pw.txt'\n";

int Usage(const char* why) {
  std::fprintf(
      stderr,
      "vandu5-sim: %s\n"
      "usage: vandu5-sim [--address 127.X.Y.Z] [--cmd PORT] [--probe PORT] [--tftp PORT] [--http PORT]"
      " [--model vnd|mr8] [--user NAME] [--password-file FILE]\n"
      "                  [--http-reply "
      "device|401|401-bare|302|404|500|chunked|no-length|utf8|never|endless|reset|\n"
      "                   chunk-size-endless|chunk-ext-endless|chunk-trailer-endless]\n",
      why);
  return 2;
}

bool ParsePort(const char* text, std::uint16_t& port) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < 1 || v > 65535) return false;
  port = static_cast<std::uint16_t>(v);
  return true;
}

}  // namespace

int SimulatorMain(const std::vector<std::string>& args) {
  std::uint16_t cmdPort = 9760, probePort = 30303, tftpPort = 69, httpPort = 80;
  v5::sim::HttpReplyMode httpReply = v5::sim::HttpReplyMode::Device;
  std::size_t memory = 4096;
  std::string user, password, address = v5::sim::kLoopback;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("vandu5-sim %s\n", VANDU5_VERSION);
      return 0;
    }
    // Every other option takes a value; one it does not know is named as such, wherever it stands.
    static const std::set<std::string> kTakesValue = {"--address", "--cmd",        "--tftp",
                                                      "--http",    "--http-reply", "--probe",
                                                      "--model",   "--user",       "--password-file"};
    if (!kTakesValue.count(a)) return Usage(("unknown option " + v5::OutsideName(a)).c_str());
    if (i + 1 >= args.size()) return Usage(("missing value after " + a).c_str());
    const char* v = args[++i].c_str();
    if (a == "--address") {
      address = v;
    } else if (a == "--cmd") {
      if (!ParsePort(v, cmdPort)) return Usage("bad --cmd port");
    } else if (a == "--tftp") {
      if (!ParsePort(v, tftpPort)) return Usage("bad --tftp port");
    } else if (a == "--http") {
      if (!ParsePort(v, httpPort)) return Usage("bad --http port");
    } else if (a == "--http-reply") {
      auto mode = v5::sim::HttpReplyModeNamed(v);
      if (!mode) return Usage("unknown --http-reply");
      httpReply = *mode;
    } else if (a == "--probe") {
      if (!ParsePort(v, probePort)) return Usage("bad --probe port");
    } else if (a == "--model") {
      if (std::string(v) == "vnd")
        memory = 4096;
      else if (std::string(v) == "mr8")
        memory = 8000;
      else
        return Usage("--model is vnd or mr8");
    } else if (a == "--user") {
      user = v;
    } else if (a == "--password-file") {
      std::ifstream f(v);
      if (!f) return Usage("cannot read the password file");
      std::getline(f, password);
    }
  }

  // Ready to be stopped before the server threads start (on Linux they must not take the signals).
  PrepareStop();
  try {
    v5::sim::CommandServer commands(cmdPort, address);
    commands.SetCredentials(user, password);
    v5::sim::ConfigMemory config(commands, memory);
    v5::sim::ProbeResponder probe(probePort, address);
    v5::sim::TftpServerOptions tftpOptions;
    tftpOptions.port = tftpPort;
    tftpOptions.address = address;
    tftpOptions.user = user;
    tftpOptions.password = password;
    tftpOptions.recordHeadersOnly = true;
    v5::sim::TftpServer tftp(tftpOptions);
    v5::sim::HttpServerOptions httpOptions;
    httpOptions.port = httpPort;
    httpOptions.address = address;
    httpOptions.user = user;
    httpOptions.password = password;
    httpOptions.keepBodies = false;  // a long-running demo keeps no images
    v5::sim::HttpServer http(httpOptions);
    http.SetMode(httpReply);
    http.OnReplyEnd([](const v5::sim::HttpExchange& x) {
      if (!x.closedByClient) return;
      std::printf("vandu5-sim: HTTP connection %d closed by the client after %llu reply bytes\n",
                  x.connection, static_cast<unsigned long long>(x.replyBytes));
      std::fflush(stdout);
    });
    std::printf(
        "vandu5-sim: commands on %s:%u, probe on %s:%u, TFTP on %s:%u, HTTP on %s:%u, %zu-byte memory\n",
        address.c_str(), commands.Port(), address.c_str(), probe.Port(), address.c_str(), tftp.Port(),
        address.c_str(), http.Port(), memory);
    std::fflush(stdout);
    WaitForStop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vandu5-sim: %s\n", e.what());
    return 1;
  }
  return 0;
}
