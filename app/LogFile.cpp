/*
 * Builds a log file's name, its header line and its text. The name and header take a civil time
 * and the device address. The text is the header and each line, each ending in a newline, with
 * every byte that starts no valid UTF-8 sequence replaced.
 */
#include "app/LogFile.h"

#include <algorithm>
#include <cstdio>

#include "platform/files.h"
#include "platform/outside_text.h"

namespace v5 {
namespace {

void AppendUtf8(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8SequenceLength(text, i);
    // Only the one bad byte is replaced and skipped, so the next byte is tried as the start of a
    // new sequence.
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
}

}  // namespace

std::string DefaultLogFileName(std::string_view address, const CivilTime& t) {
  char stamp[64];
  // Zero-padded fields keep every stamp of a four-digit year the same width.
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d", t.year, t.month, t.day, t.hour, t.minute);
  return "vandu5-log-" + SafeAddress(address) + "-" + stamp + ".txt";
}

std::string LogHeaderLine(std::string_view program, std::string_view version, const CivilTime& t,
                          std::string_view address) {
  char when[64];
  std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return std::string(program) + " " + std::string(version) + ", " + when + ", device " +
         EscapeOutside(address);
}

std::string LogFileText(const std::string& header, const std::vector<std::string>& lines) {
  std::string out;
  AppendUtf8(out, header);
  out += '\n';
  for (const std::string& line : lines) {
    AppendUtf8(out, line);
    out += '\n';
  }
  return out;
}

}  // namespace v5
