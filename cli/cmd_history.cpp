// history: the service record and the kept backups, for people and for scripts.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>

#include "app/service_record.h"
#include "base/errors.h"
#include "base/outside_text.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/shell_quote.h"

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

// A day of the calendar as YYYY-MM-DD: a month 1-12 and a day that month has (29 February in leap
// years only).
bool ValidDate(const std::string& d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (d[i] < '0' || d[i] > '9') return false;
  const int year = std::stoi(d.substr(0, 4)), month = std::stoi(d.substr(5, 2)),
            day = std::stoi(d.substr(8, 2));
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return day <= days[month - 1];
}

struct Filter {
  std::optional<std::string> host, since;
  bool Pass(const std::string& address, std::time_t when) const {
    if (host && address != *host) return false;
    return !since || Local(when, "%Y-%m-%d") >= *since;
  }
};

using ojson = nlohmann::ordered_json;

// Lines nested deeper are not the record's (its own go three levels deep) and are never parsed.
constexpr int kDepthLimit = 16;

// Whether the JSON text opens more than `limit` arrays or objects inside each other; told from the
// brackets outside strings alone, so that any depth is looked at without recursion.
bool NestedDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

// One line of the record, when it is one: a JSON object with the keys history shows.
struct Line {
  ojson j;
  std::time_t start;
  const std::string& Text(const char* key) const { return j[key].get_ref<const std::string&>(); }
};

std::optional<Line> ParseLine(std::string_view text) {
  if (NestedDeeperThan(text, kDepthLimit)) return std::nullopt;
  ojson j = ojson::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  for (const char* key : {"start", "address", "command", "reason", "outcome"})
    if (!j.contains(key) || !j[key].is_string()) return std::nullopt;
  if (!j.contains("ok") || !j["ok"].is_boolean() || !j.contains("files") || !j["files"].is_array())
    return std::nullopt;
  const auto start = ParseUtc(j["start"].get<std::string>(), false);
  if (!start) return std::nullopt;
  return Line{std::move(j), *start};
}

// "signed ID" for a good signature, "signature STATE ID" for a refused one; nothing without one.
std::optional<std::string> SignatureNote(const ojson& f) {
  if (!f.contains("signature") || !f["signature"].is_object()) return std::nullopt;
  const ojson& s = f["signature"];
  const auto text = [&](const char* key) {
    return s.contains(key) && s[key].is_string() ? OutsideText(s[key].get<std::string>()) : std::string();
  };
  const std::string state = text("state"), key = text("key");
  std::string note = state == "good" ? "signed" : "signature " + state;
  return key.empty() ? note : note + " " + key;
}

std::string FilesColumn(const ojson& files) {
  std::string out;
  for (const ojson& f : files) {
    if (!f.is_object() || !f.contains("path") || !f["path"].is_string()) continue;
    std::string name = OutsideName(ExtractFileName(f["path"].get<std::string>()));
    std::string notes;
    if (f.contains("version") && f["version"].is_string())
      notes = OutsideText(f["version"].get<std::string>());
    if (auto signature = SignatureNote(f)) notes += (notes.empty() ? "" : ", ") + *signature;
    if (!notes.empty()) name += " [" + notes + "]";
    out += (out.empty() ? "" : ", ") + name;
  }
  return out.empty() ? "-" : out;
}

std::string KeptColumn(const ojson& j) {
  if (j.contains("backup") && j["backup"].is_object() && j["backup"].contains("kept") &&
      j["backup"]["kept"].is_string())
    return ShellPath(j["backup"]["kept"].get<std::string>());
  return "-";
}

// The columns of a line: time, address, user, command, OK or CHYBA, reason, files, kept backup.
std::vector<std::string> Columns(const Line& l) {
  const bool ok = l.j["ok"].get<bool>();
  const std::string user =
      l.j.contains("user") && l.j["user"].is_string() ? OutsideText(l.Text("user")) : std::string("-");
  return {Local(l.start, "%Y-%m-%d %H:%M:%S"),
          OutsideText(l.Text("address")),
          user,
          OutsideText(l.Text("command")),
          ok ? "OK" : "CHYBA",
          ok ? "-" : OutsideText(l.Text("reason")),
          FilesColumn(l.j["files"]),
          KeptColumn(l.j)};
}

// Rows printed as they come, as aligned columns two blanks apart (the last column not padded).
struct Table {
  std::vector<std::size_t> width;
  void Measure(const std::vector<std::string>& row) {
    width.resize(std::max(width.size(), row.size()));
    for (std::size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
  }
  void Print(const std::vector<std::string>& row) const {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      if (i + 1 < row.size()) line += std::string(width[i] - row[i].size() + 2, ' ');
    }
    std::printf("%s\n", line.c_str());
  }
};

// The record's lines one by one, from an offset up to a limit, read in pieces: a line longer than
// the longest the record holds is passed over without being held.
class LineReader {
 public:
  LineReader(InputFile& file, std::uint64_t from, std::uint64_t to) : file_(file), pos_(from), to_(to) {}
  // The next line without its break, its offset and whether it was cut (too long; `text` empty).
  bool Next(std::string& text, std::uint64_t& offset, bool& tooLong) {
    text.clear();
    tooLong = false;
    offset = pos_ - (end_ - next_);
    for (;;) {
      if (next_ == end_) {
        if (pos_ >= to_) return !text.empty() || tooLong;
        file_.Seek(pos_);
        end_ = file_.Read(buffer_.data(), std::min<std::uint64_t>(buffer_.size(), to_ - pos_));
        next_ = 0;
        if (end_ == 0) {
          to_ = pos_;
          return !text.empty() || tooLong;
        }
        pos_ += end_;
      }
      const std::uint8_t* begin = buffer_.data() + next_;
      const std::uint8_t* stop = std::find(begin, begin + (end_ - next_), std::uint8_t('\n'));
      const std::size_t n = static_cast<std::size_t>(stop - begin);
      if (!tooLong && text.size() + n < kRecordLineLimit)
        text.append(reinterpret_cast<const char*>(begin), n);
      else {
        tooLong = true;
        text.clear();
      }
      next_ += n;
      if (next_ < end_) {
        ++next_;  // the line break
        return true;
      }
    }
  }

 private:
  InputFile& file_;
  std::uint64_t pos_, to_;
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(1u << 16);
  std::size_t next_ = 0, end_ = 0;
};

// Prints a matching line: as stored, key order kept (a line this program wrote comes out byte for
// byte), or as a row.
void Show(const Line& l, const Table* table) {
  if (table)
    table->Print(Columns(l));
  else
    std::printf("%s\n", l.j.dump(-1, ' ', false, ojson::error_handler_t::replace).c_str());
}

// A matching line after the first one out of order: where it starts and how long it is.
struct Later {
  std::time_t start;
  std::uint64_t offset;
  std::uint32_t size;
};

// The matching lines, oldest first (lines of one moment in the record's order). Lines are read twice:
// first to choose them (and to measure the columns), then to print them. Up to the first line
// older than one before it, they are read again in order; only the later ones are remembered, by
// time and place, and fall in between.
int Records(const ServiceRecord& record, const Filter& filter, bool asJson) {
  const std::string path = record.file();
  const FileStatus status = StatusOf(path);
  if (status.kind == FileKind::Missing && status.error == 0) return 0;
  try {
    if (status.kind == FileKind::Folder) throw FileError("", EISDIR);
    if (status.error != 0) throw FileError("", status.error);
    InputFile file(path);
    Table table;
    std::vector<Later> later;
    std::uint64_t inOrderEnd = 0;  // the end of the last matching line before the first out of order
    std::optional<std::time_t> newest;
    std::size_t broken = 0;
    std::string text;
    std::uint64_t offset = 0;
    bool tooLong = false;
    {
      LineReader lines(file, 0, std::numeric_limits<std::uint64_t>::max());
      while (lines.Next(text, offset, tooLong)) {
        if (text.empty() && !tooLong) continue;
        auto line = tooLong ? std::nullopt : ParseLine(text);
        if (!line) {
          ++broken;
          continue;
        }
        if (!filter.Pass(line->Text("address"), line->start)) continue;
        if (!asJson) table.Measure(Columns(*line));
        if (later.empty() && (!newest || line->start >= *newest)) {
          newest = line->start;
          inOrderEnd = offset + text.size() + 1;
        } else {
          later.push_back({line->start, offset, static_cast<std::uint32_t>(text.size())});
        }
      }
    }
    if (broken)
      std::fprintf(stderr, "warning: %zu broken or foreign line%s skipped in %s\n", broken,
                   broken == 1 ? "" : "s", OutsideName(path).c_str());
    std::stable_sort(later.begin(), later.end(),
                     [](const Later& a, const Later& b) { return a.start < b.start; });
    auto next = later.begin();
    const Table* rows = asJson ? nullptr : &table;
    auto showLaterUpTo = [&](std::optional<std::time_t> until) {
      for (; next != later.end() && (!until || next->start < *until); ++next) {
        file.Seek(next->offset);
        text.resize(next->size);
        if (file.Read(reinterpret_cast<std::uint8_t*>(text.data()), text.size()) != text.size()) continue;
        if (const auto line = ParseLine(text)) Show(*line, rows);
      }
    };
    LineReader lines(file, 0, inOrderEnd);
    while (lines.Next(text, offset, tooLong)) {
      const auto line = tooLong ? std::nullopt : ParseLine(text);
      if (!line || !filter.Pass(line->Text("address"), line->start)) continue;
      showLaterUpTo(line->start);
      Show(*line, rows);
    }
    showLaterUpTo(std::nullopt);
    return 0;
  } catch (const FileError& e) {
    throw CommandError("Cannot read the service record " + OutsideName(path) + ": " +
                       std::strerror(e.error()));
  }
}

// The number a kept backup's name carries after its time: "20250301T081500Z-3-plant.vnd" is the
// third of that second; a name without one is the first.
unsigned KeptNumber(const std::string& name) {
  std::size_t i = 17;
  unsigned number = 0;
  for (; i < name.size() && i < 17 + 6 && name[i] >= '0' && name[i] <= '9'; ++i)
    number = number * 10 + unsigned(name[i] - '0');
  return name.size() > 17 && name[16] == '-' && i > 17 && i < name.size() && name[i] == '-' ? number : 1;
}

int Backups(const ServiceRecord& record, const Filter& filter, bool asJson) {
  struct Kept {
    std::time_t when;
    unsigned number;  // 2, 3 ... for "-2-", "-3-" after the time; 1 for the first of its second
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
      kept.push_back({*when, KeptNumber(name), address, Utf8Path(file.path()),
                      static_cast<std::uint64_t>(file.file_size(ec))});
    }
  }
  std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    if (a.when != b.when) return a.when > b.when;
    return a.number != b.number ? a.number > b.number : a.path > b.path;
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
          {Local(k.when, "%Y-%m-%d %H:%M:%S"), k.address, std::to_string(k.size), ShellPath(k.path)});
    }
  }
  Table table;
  for (const auto& row : rows) table.Measure(row);
  for (const auto& row : rows) table.Print(row);
  return 0;
}

}  // namespace

int HistoryCommand(App& app, std::vector<std::string>& args) {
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
  if (!folder || folder->empty())
    throw UsageError{"history: no record folder (set HOME or XDG_STATE_HOME, or give --record-dir)"};
  const ServiceRecord record(*folder);
  record.CheckBeforeReading(filter.host);
  return backups ? Backups(record, filter, asJson) : Records(record, filter, asJson);
}

}  // namespace v5::cli
