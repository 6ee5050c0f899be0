// history: the service record and the kept backups, for people and for scripts.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/ServiceRecord.h"
#include "cli/cli.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/outside_text.h"

namespace v5::cli {
namespace {

using json = nlohmann::json;

// Seconds since the epoch of "YYYY-MM-DDTHH:MM:SS(.mmm)Z" or "YYYYMMDDTHHMMSSZ"; nothing for other text.
std::optional<std::time_t> ParseUtc(const std::string& text, bool compact) {
  std::tm t{};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char z = 0;
  const int got = compact ? std::sscanf(text.c_str(), "%4d%2d%2dT%2d%2d%2d%c", &year, &month, &day, &hour,
                                        &minute, &second, &z)
                          : std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &year, &month, &day, &hour,
                                        &minute, &second);
  if (got != (compact ? 7 : 6) || (compact && z != 'Z')) return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return TimeFromUtc(t);
}

std::string Local(std::time_t t, const char* format) {
  const std::tm local = LocalTimeOf(t);
  char buf[40];
  std::strftime(buf, sizeof buf, format, &local);
  return buf;
}

bool ValidDate(const std::string& d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (d[i] < '0' || d[i] > '9') return false;
  return true;
}

// Rows as aligned columns, two blanks apart; the last column is not padded.
void PrintColumns(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> width;
  for (const auto& row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (width.size() <= i) width.push_back(0);
      width[i] = std::max(width[i], row[i].size());
    }
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      if (i + 1 < row.size()) line += std::string(width[i] - row[i].size() + 2, ' ');
    }
    std::printf("%s\n", line.c_str());
  }
}

struct Filter {
  std::optional<std::string> host, since;
  bool Pass(const std::string& address, std::time_t when) const {
    if (host && address != *host) return false;
    return !since || Local(when, "%Y-%m-%d") >= *since;
  }
};

// One line of the record, when it is one: a JSON object with the keys history shows.
struct Line {
  std::string text;
  json j;
  std::time_t start;
};

std::optional<Line> ParseLine(const std::string& text) {
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  for (const char* key : {"start", "address", "command", "reason", "outcome"})
    if (!j.contains(key) || !j[key].is_string()) return std::nullopt;
  if (!j.contains("ok") || !j["ok"].is_boolean() || !j.contains("files") || !j["files"].is_array())
    return std::nullopt;
  const auto start = ParseUtc(j["start"].get<std::string>(), false);
  if (!start) return std::nullopt;
  return Line{text, std::move(j), *start};
}

std::string FilesColumn(const json& files) {
  std::string out;
  for (const json& f : files) {
    if (!f.is_object() || !f.contains("path") || !f["path"].is_string()) continue;
    std::string name = OutsideName(ExtractFileName(f["path"].get<std::string>()));
    if (f.contains("version") && f["version"].is_string())
      name += " [" + OutsideText(f["version"].get<std::string>()) + "]";
    out += (out.empty() ? "" : ", ") + name;
  }
  return out.empty() ? "-" : out;
}

std::string KeptColumn(const json& j) {
  if (j.contains("backup") && j["backup"].is_object() && j["backup"].contains("kept") &&
      j["backup"]["kept"].is_string())
    return OutsideName(j["backup"]["kept"].get<std::string>());
  return "-";
}

int Records(const ServiceRecord& record, const Filter& filter, bool asJson) {
  std::ifstream in(FsPath(record.file()), std::ios::binary);
  std::vector<Line> lines;
  std::size_t broken = 0;
  for (std::string text; std::getline(in, text);) {
    if (text.empty()) continue;
    auto line = ParseLine(text);
    if (!line) {
      ++broken;
      continue;
    }
    if (filter.Pass(line->j["address"].get<std::string>(), line->start)) lines.push_back(std::move(*line));
  }
  if (broken)
    std::fprintf(stderr, "warning: %zu broken or foreign line%s skipped in %s\n", broken,
                 broken == 1 ? "" : "s", OutsideName(record.file()).c_str());
  std::stable_sort(lines.begin(), lines.end(),
                   [](const Line& a, const Line& b) { return a.start < b.start; });
  if (asJson) {
    for (const Line& l : lines) std::printf("%s\n", l.text.c_str());
    return 0;
  }
  std::vector<std::vector<std::string>> rows;
  for (const Line& l : lines)
    rows.push_back({Local(l.start, "%Y-%m-%d %H:%M:%S"), OutsideText(l.j["address"].get<std::string>()),
                    OutsideText(l.j["command"].get<std::string>()), l.j["ok"].get<bool>() ? "OK" : "CHYBA",
                    OutsideText(l.j["reason"].get<std::string>()), FilesColumn(l.j["files"]),
                    KeptColumn(l.j)});
  PrintColumns(rows);
  return 0;
}

int Backups(const ServiceRecord& record, const Filter& filter, bool asJson) {
  struct Kept {
    std::time_t when;
    std::string address, path;
    std::uint64_t size;
  };
  std::vector<Kept> kept;
  std::error_code ec;
  const std::filesystem::path root = FsPath(record.folder()) / kKeptBackupFolder;
  for (const auto& device : std::filesystem::directory_iterator(root, ec)) {
    if (!device.is_directory(ec)) continue;
    const std::string address = Utf8Path(device.path().filename());
    if (filter.host && std::ranges::count(KeptBackupFolderNames(*filter.host), address) == 0) continue;
    for (const auto& file : std::filesystem::directory_iterator(device.path(), ec)) {
      if (!file.is_regular_file(ec)) continue;
      const std::string name = Utf8Path(file.path().filename());
      const auto when = ParseUtc(name.substr(0, 16), true);
      if (!when || (filter.since && Local(*when, "%Y-%m-%d") < *filter.since)) continue;
      kept.push_back({*when, address, Utf8Path(file.path()), static_cast<std::uint64_t>(file.file_size(ec))});
    }
  }
  std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    return a.when != b.when ? a.when > b.when : a.path > b.path;
  });
  std::vector<std::vector<std::string>> rows;
  for (const Kept& k : kept) {
    if (asJson) {
      const json j = {{"time", Local(k.when, "%Y-%m-%dT%H:%M:%S%z")},
                      {"address", k.address},
                      {"size", k.size},
                      {"path", k.path}};
      std::printf("%s\n", j.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
    } else {
      rows.push_back(
          {Local(k.when, "%Y-%m-%d %H:%M:%S"), k.address, std::to_string(k.size), OutsideName(k.path)});
    }
  }
  PrintColumns(rows);
  return 0;
}

int History(App& app, std::vector<std::string>& args) {
  Filter filter;
  filter.host = TakeOption(args, "--host");
  filter.since = TakeOption(args, "--since");
  const bool asJson = TakeFlag(args, "--json"), backups = TakeFlag(args, "--backups");
  if (!args.empty()) throw UsageError{"history: unexpected argument \"" + OutsideText(args.front()) + "\""};
  if (filter.since && !ValidDate(*filter.since))
    throw UsageError{"--since: expected YYYY-MM-DD, got \"" + OutsideText(*filter.since) + "\""};
  // The global --host names the device too.
  if (!filter.host) filter.host = app.options.host;
  if (app.options.noRecord) throw UsageError{"history reads the service record: --no-record leaves none"};
  const std::optional<std::string> folder = RecordFolderOf(app.options);
  if (!folder)
    throw UsageError{"history: no record folder (set HOME or XDG_STATE_HOME, or give --record-dir)"};
  const ServiceRecord record(*folder);
  return backups ? Backups(record, filter, asJson) : Records(record, filter, asJson);
}

const bool registered = Register("history", History);

}  // namespace
}  // namespace v5::cli
