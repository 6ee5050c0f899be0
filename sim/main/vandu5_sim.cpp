// vandu5-sim: the device simulator as a program, for demonstrations and manual tries.
// The standard ports need root or a network namespace; every port can be moved.
#include "sim/main/vandu5_sim.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "base/errors.h"
#include "platform/files.h"
#include "base/outside_text.h"
#include "platform/secrets.h"
#include "sim/command_server.h"
#include "sim/config_memory.h"
#include "sim/http_server.h"
#include "sim/keep.h"
#include "sim/loopback.h"
#include "sim/probe_responder.h"
#include "sim/samples.h"
#include "sim/tftp_server.h"
#include "vandu5_version.h"

namespace {

// Printed whole for --help; the defaults it states must match the option handling in
// SimulatorMain.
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
    "  --keep DIR             keep what arrives in the existing folder DIR: each firmware image as\n"
    "                         received over TFTP (firmware-1.bin, firmware-2.bin, ...), each web\n"
    "                         image as its form part holds it (web-image-1.bin, ...; the service\n"
    "                         tool ends the part with a line break after the file's bytes) and the\n"
    "                         configuration memory after each write (config-memory.bin); each file\n"
    "                         is in place before the client is told of its success, and each\n"
    "                         arrival is named in one line on standard output (the memory's when\n"
    "                         the connection that wrote it closes). Images are written as they\n"
    "                         arrive; at most 100 of them and 1 GiB are kept: past either, the\n"
    "                         oldest is removed, and a line says so\n"
    "  --samples DIR          write sample files into the existing folder DIR and end: sample.bin\n"
    "                         (a firmware package), sample.vnd (a configuration for the vnd model)\n"
    "                         and sample_web.bin (a web image); replaces no file (exit 1)\n"
    "  --help, -h             this help\n"
    "  --version, -V          the program's version\n"
    "\n"
    "An image larger than 64 MiB is refused before more of it is read: over TFTP with error 3 at\n"
    "the block that passes it, over HTTP with 413 when the body is announced larger than 64 MiB\n"
    "and 64 KiB.\n"
    "\n"
    "Example:\n"
    "  unshare -rn sh -c 'ip link set lo up; vandu5-sim --user tech --password-file pw.txt'\n";

// Returns 2, so a wrong command line is told apart from a failure while running, which returns 1.
int Usage(const char* why) {
  std::fprintf(
      stderr,
      "vandu5-sim: %s\n"
      "usage: vandu5-sim [--address 127.X.Y.Z] [--cmd PORT] [--probe PORT] [--tftp PORT] [--http PORT]"
      " [--model vnd|mr8] [--user NAME] [--password-file FILE] [--keep DIR]\n"
      "                  [--samples DIR]\n"
      "                  [--http-reply "
      "device|401|401-bare|302|404|500|chunked|no-length|utf8|never|endless|reset|\n"
      "                   chunk-size-endless|chunk-ext-endless|chunk-trailer-endless]\n",
      why);
  return 2;
}

// Base 10 only, and the whole text must be the number: "" fails the first check, "80x" leaves end
// on 'x', and 0 or 65536 are out of range.
bool ParsePort(const char* text, std::uint16_t& port) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < 1 || v > 65535) return false;
  port = static_cast<std::uint16_t>(v);
  return true;
}

// A password file larger than this is refused rather than read.
constexpr std::uint64_t kPasswordFileLimit = 64 * 1024;

// The first line of the password file, without its line break (nor a carriage return before it);
// nothing when the file cannot be read. Read through the files seam, so that any file name works.
std::optional<std::string> ReadPasswordLine(const std::string& path) {
  // A thrown CommandError and an empty result both give nothing, and --password-file then stops
  // with a usage error.
  std::optional<v5::Bytes> bytes;
  try {
    bytes = v5::ReadWholeFileUpTo(path, kPasswordFileLimit);
  } catch (const v5::CommandError&) {
    return std::nullopt;
  }
  v5::WipeOnExit wipe(bytes);
  if (!bytes) return std::nullopt;
  // "pw\r\nrest" gives "pw"; a file with no line break gives all of it, and an empty file gives an
  // empty password.
  std::string line(bytes->begin(), std::find(bytes->begin(), bytes->end(), '\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// What was kept goes to standard output, what could not be written to standard error; the device
// goes on as a device would.
void SayKept(const std::string& line, bool error) {
  // Flushing after each line keeps the lines in step when output goes to a pipe or a file, where
  // stdio would otherwise hold them in a buffer.
  std::fprintf(error ? stderr : stdout, "vandu5-sim: %s\n", line.c_str());
  std::fflush(error ? stderr : stdout);
}

// Returns the exit status: 1 when the folder is missing or writing a sample throws, 0 after naming
// each written file.
int WriteSampleFiles(const std::string& folder) {
  if (!v5::FolderExists(folder)) {
    std::fprintf(stderr, "vandu5-sim: no folder %s for --samples\n", v5::OutsideName(folder).c_str());
    return 1;
  }
  try {
    for (const std::string& path : v5::sim::WriteSamples(folder))
      std::printf("vandu5-sim: wrote %s\n", v5::OutsideName(path).c_str());
  } catch (const v5::CommandError& e) {
    std::fprintf(stderr, "vandu5-sim: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

// Options are read in order, and a repeated one overrides the earlier. --help and --version end at
// once with 0, unless an earlier argument already failed. --samples ends without starting any
// server; otherwise the servers run until WaitForStop returns and are destroyed at the end of the
// try block, before keeper.
int SimulatorMain(const std::vector<std::string>& args) {
  std::uint16_t cmdPort = 9760, probePort = 30303, tftpPort = 69, httpPort = 80;
  v5::sim::HttpReplyMode httpReply = v5::sim::HttpReplyMode::Device;
  std::size_t memory = 4096;
  std::string user, password, address = v5::sim::kLoopback;
  v5::WipeOnExit wipePassword(password);
  std::unique_ptr<v5::sim::ArrivalKeeper> keeper;
  std::optional<std::string> samples;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (a == "--version" || a == "-V") {
      std::printf("vandu5-sim %s\n", VANDU5_VERSION);
      return 0;
    }
    // Every other option takes a value; one it does not know is named as such, wherever it stands.
    static const std::set<std::string> kTakesValue = {"--address",       "--cmd",   "--tftp",   "--http",
                                                      "--http-reply",    "--probe", "--model",  "--user",
                                                      "--password-file", "--keep",  "--samples"};
    // Checked before the value is looked for, so a lone "--bogus" is reported as unknown rather
    // than as missing a value.
    if (!kTakesValue.count(a)) return Usage(("unknown option " + v5::OutsideName(a)).c_str());
    if (i + 1 >= args.size()) return Usage(("missing value after " + a).c_str());
    // The value is taken as it stands, even when it starts with "--": "--user --cmd" sets the user
    // name to "--cmd".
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
      std::optional<std::string> line = ReadPasswordLine(v);
      v5::WipeOnExit wipeLine(line);
      if (!line) return Usage("cannot read the password file");
      // The line is copied into password, which is wiped on exit, and wipeLine clears the
      // optional's copy as this block ends.
      password = *line;
    } else if (a == "--keep") {
      if (!v5::FolderExists(v)) return Usage(("no folder " + v5::OutsideName(v) + " for --keep").c_str());
      // The folder is checked now, before anything arrives; a repeated --keep replaces the keeper,
      // so only the last folder is used.
      keeper = std::make_unique<v5::sim::ArrivalKeeper>(v, SayKept);
    } else if (a == "--samples") {
      samples = v;
    }
  }

  // --samples takes precedence over every server option, and no port is opened.
  if (samples) return WriteSampleFiles(*samples);

  // Ready to be stopped before the server threads start (on Linux they must not take the signals).
  PrepareStop();
  try {
    v5::sim::CommandServer commands(cmdPort, address);
    commands.SetCredentials(user, password);
    // ConfigMemory is built on the command server, and the memory is hooked to the keeper before
    // the other servers exist.
    v5::sim::ConfigMemory config(commands, memory);
    if (keeper) v5::sim::KeepMemory(*keeper, commands, config);
    v5::sim::ProbeResponder probe(probePort, address);
    v5::sim::TftpServerOptions tftpOptions;
    tftpOptions.port = tftpPort;
    tftpOptions.address = address;
    tftpOptions.user = user;
    tftpOptions.password = password;
    tftpOptions.keepRecords = false;
    // A long-running simulator keeps no images in memory.
    tftpOptions.keepImage = false;
    v5::sim::HttpServerOptions httpOptions;
    httpOptions.port = httpPort;
    httpOptions.address = address;
    httpOptions.user = user;
    httpOptions.password = password;
    httpOptions.keepBodies = false;
    // This must come before the servers are built from these options, so that the keeper's
    // arrivals replace the images each server would hold.
    if (keeper) v5::sim::KeepImages(*keeper, tftpOptions, httpOptions);
    v5::sim::TftpServer tftp(tftpOptions);
    v5::sim::HttpServer http(httpOptions);
    http.SetMode(httpReply);
    // Only replies cut off by the client are reported; complete ones print nothing.
    http.OnReplyEnd([](const v5::sim::HttpExchange& x) {
      if (!x.closedByClient) return;
      std::printf("vandu5-sim: HTTP connection %d closed by the client after %llu reply bytes\n",
                  x.connection, static_cast<unsigned long long>(x.replyBytes));
      std::fflush(stdout);
    });
    // Port() reports what each server bound, shown with the memory size chosen by --model.
    std::printf(
        "vandu5-sim: commands on %s:%u, probe on %s:%u, TFTP on %s:%u, HTTP on %s:%u, %zu-byte memory\n",
        address.c_str(), commands.Port(), address.c_str(), probe.Port(), address.c_str(), tftp.Port(),
        address.c_str(), http.Port(), memory);
    std::fflush(stdout);
    // Blocks until a stop signal arrives; returning leaves the try block, which destroys the
    // servers in reverse order of construction.
    WaitForStop();
  } catch (const std::exception& e) {
    // Reached when a server cannot be built, such as a port that cannot be bound, and gives exit 1
    // after one line on standard error.
    std::fprintf(stderr, "vandu5-sim: %s\n", e.what());
    return 1;
  }
  return 0;
}
