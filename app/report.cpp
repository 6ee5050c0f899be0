/*
 * Turns per-device reports into JSON Lines. ReportLine makes each DeviceReport one compact ordered
 * object, using IsoUtc for times and OutcomeText for outcomes, and WriteReport joins the lines and
 * commits them to the pending file in a single call.
 */
#include "app/report.h"

#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/secrets.h"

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
  // Reached only for a value outside the four named outcomes, which then prints as an empty
  // string.
  return "";
}

std::string IsoUtc(ReportClock::time_point t) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  // Floors to the earlier second for moments before the epoch: ms = -1500 gives seconds -2 and,
  // below, milli 500, which is -1.5 s.
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  const int milli = static_cast<int>(((ms % 1000) + 1000) % 1000);
  const std::tm utc = UtcTimeOf(seconds);
  char buf[40];
  // strftime returns the length it wrote, so the milliseconds and Z are appended right after the
  // seconds.
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &utc);
  std::snprintf(buf + n, sizeof buf - n, ".%03dZ", milli);
  return buf;
}

std::optional<std::string> FileSha256(const std::string& path) {
  auto digest = DigestOfFile(path);
  if (!digest) return std::nullopt;
  return digest->sha256;
}

std::string ReportLine(const DeviceReport& d) {
  using json = nlohmann::ordered_json;
  const auto optional = [](const auto& value) { return value ? json(*value) : json(nullptr); };
  json files = json::array();
  for (const ReportFile& f : d.files) {
    json file = {{"path", f.path}, {"sha256", optional(f.sha256)}};
    if (f.firmware) file["version"] = optional(f.version);
    // Three cases: no signature key when it was never looked at, null when the file had none, else
    // its state and key.
    if (f.signature)
      file["signature"] =
          *f.signature ? json{{"state", (*f.signature)->state}, {"key", (*f.signature)->key}} : json(nullptr);
    files.push_back(std::move(file));
  }
  const auto moment = [](const std::optional<ReportClock::time_point>& t) {
    return t ? json(IsoUtc(*t)) : json(nullptr);
  };
  const json line = {
      {"address", d.address},
      {"user", optional(d.user)},
      {"program", d.program},
      {"version", d.version},
      {"command", d.command},
      {"files", files},
      {"backup", optional(d.backup)},
      {"kept", optional(d.kept)},
      {"start", moment(d.start)},
      {"end", moment(d.end)},
      {"outcome", OutcomeText(d.outcome)},
      {"ok", d.outcome == DeviceOutcome::Ok},
      {"reason", ReasonCode(d.reason)},
      {"log", d.log},
  };
  // Indent -1 keeps the object on one line, and invalid UTF-8 is replaced rather than thrown on.
  return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

void WriteReport(PendingFile& file, const std::vector<DeviceReport>& devices) {
  std::string text;
  // The text is built whole before the single Commit; an empty device list commits empty text.
  for (const DeviceReport& d : devices) text += ReportLine(d) + "\n";
  file.Commit(Bytes(text.begin(), text.end()));
}

}  // namespace v5
