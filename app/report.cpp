#include "app/report.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "platform/files.h"

namespace v5 {

const char* OutcomeText(DeviceOutcome outcome) {
  switch (outcome) {
    case DeviceOutcome::Ok:
      return "OK";
    case DeviceOutcome::Failed:
      return "CHYBA";
    case DeviceOutcome::NotStarted:
      return "not started";
    case DeviceOutcome::Interrupted:
      return "interrupted";
  }
  return "";
}

std::string IsoUtc(ReportClock::time_point t) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  const int milli = static_cast<int>(((ms % 1000) + 1000) % 1000);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char buf[40];
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &utc);
  std::snprintf(buf + n, sizeof buf - n, ".%03dZ", milli);
  return buf;
}

std::optional<std::string> FileSha256(const std::string& path) {
  // Looked at before it is opened: opening a named pipe for reading waits for a writer.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // Should it turn into a pipe meanwhile, the open still does not wait.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  unsigned char buf[65536];
  while (ok) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    crypto_hash_sha256_update(&state, buf, static_cast<unsigned long long>(n));
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return std::string(hex);
}

std::string ReportLine(const DeviceReport& d) {
  using json = nlohmann::ordered_json;
  const auto optional = [](const auto& value) { return value ? json(*value) : json(nullptr); };
  json files = json::array();
  for (const ReportFile& f : d.files) files.push_back({{"path", f.path}, {"sha256", optional(f.sha256)}});
  const auto moment = [](const std::optional<ReportClock::time_point>& t) {
    return t ? json(IsoUtc(*t)) : json(nullptr);
  };
  const json line = {
      {"address", d.address},
      {"command", d.command},
      {"files", files},
      {"backup", optional(d.backup)},
      {"start", moment(d.start)},
      {"end", moment(d.end)},
      {"outcome", OutcomeText(d.outcome)},
      {"log", d.log},
  };
  return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

void WriteReport(PendingFile& file, const std::vector<DeviceReport>& devices) {
  std::string text;
  for (const DeviceReport& d : devices) text += ReportLine(d) + "\n";
  file.Commit(Bytes(text.begin(), text.end()));
}

}  // namespace v5
