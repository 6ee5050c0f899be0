// The log saved as a text file: its default name, its first line and the text written. Pure, so
// that what reaches the file is decided apart from the dialog and the write.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/datetime.h"

namespace v5 {

// "vandu5-log-ADDRESS-YYYYMMDD-HHMM.txt" at the given local time, the address as SafeAddress makes
// it part of a name.
std::string DefaultLogFileName(std::string_view address, const CivilTime& localTime);

// "PROGRAM VERSION, YYYY-MM-DD HH:MM:SS, device ADDRESS"; the address as typed, escaped.
std::string LogHeaderLine(std::string_view program, std::string_view version, const CivilTime& localTime,
                          std::string_view address);

// The header, then every log line, each ending in a line break. A line with its moment in `times`
// (a local day count, same order) begins with that moment as "YYYY-MM-DD HH:MM:SS" and a blank.
// Bytes that are not UTF-8 become U+FFFD, so that the file is UTF-8 text whatever a line holds.
std::string LogFileText(const std::string& header, const std::vector<std::string>& lines,
                        const std::vector<double>& times = {});

}  // namespace v5
