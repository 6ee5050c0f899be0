/*
 * Builds the saved log's file name, header line and body text from plain values. LogFileText
 * passes the header and every line through AppendUtf8 so the output is valid UTF-8, and it
 * prefixes each line that has a matching entry in times with a Stamp.
 */
#include "app/log_file.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/files.h"
#include "base/outside_text.h"

namespace v5 {
namespace {

void AppendUtf8(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8SequenceLength(text, i);
    // No valid sequence starts at i, so one byte becomes the replacement bytes and the scan
    // resumes at the next byte; a bad byte never swallows the valid text after it.
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
}

// "YYYY-MM-DD HH:MM:SS"
std::string Stamp(const CivilTime& t) {
  char when[64];
  std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return when;
}

}  // namespace

std::string DefaultLogFileName(std::string_view address, const CivilTime& t) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d", t.year, t.month, t.day, t.hour, t.minute);
  return "vandu5-log-" + SafeAddress(address) + "-" + stamp + ".txt";
}

std::string LogHeaderLine(std::string_view program, std::string_view version, const CivilTime& t,
                          std::string_view address) {
  return std::string(program) + " " + std::string(version) + ", " + Stamp(t) + ", device " +
         EscapeOutside(address);
}

std::string LogFileText(const std::string& header, const std::vector<std::string>& lines,
                        const std::vector<double>& times) {
  std::string out;
  AppendUtf8(out, header);
  out += '\n';
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Only the first times.size() lines get a stamp; later lines are written bare, and extra times
    // are ignored.
    if (i < times.size()) {
      // A moment outside the calendar cannot come from a clock; its line still keeps its column.
      const std::optional<CivilTime> t = CivilFromDayCount(times[i]);
      out += t ? Stamp(*t) : std::string("0000-00-00 00:00:00");
      out += ' ';
    }
    AppendUtf8(out, lines[i]);
    out += '\n';
  }
  return out;
}

}  // namespace v5
