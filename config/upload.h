// Writing a configuration image into the device's memory, range by range.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/image.h"
#include "frontend/controls.h"

namespace v5 {
struct Session;

// One range of the upload: image bytes [start, end), the Status of its final chunk, whether the
// final chunk closes the link, and the text its log line starts with.
struct ImageRange {
  int start = 0, end = 0;
  std::uint8_t finalStatus = 0;
  bool closeAfter = false;
  std::string label;
  bool operator==(const ImageRange&) const = default;
};

// What the operator asked to write besides the always-written blocks.
struct UploadChoice {
  bool network = false;      // uleth: the network block, and Status 10 on the upload's last chunk
  bool calibration = false;  // ulad checked and visible
  bool dsEntries = false;    // chds checked and visible: the rest block whole, DS entries included
  bool refresh = false;      // Gg, GC follow, so the last range keeps the link open
};

// The options ticked in the window: uleth, and ulad and chds where visible (refresh is left false).
UploadChoice ChosenUpload(Controls& c);

// The ranges an upload writes, in order. DS thermometer entries (type "(" or ")" in the sensor-type
// table of `image`) are skipped unless asked for.
std::vector<ImageRange> PlanImageRanges(ConfigModel model, const std::uint8_t* image,
                                        const UploadChoice& choice);

// The whole upload of the file in cfname, with backup, checks, ranges and refresh.
void SendConfiguration(Session& s, bool refreshAfterWrite);

// Writes ConfigImage [startAddress, endAddress) in chunks of 100 bytes and a final chunk of the rest
// that carries `finalStatus` and closes the link when `closeAfter` is set. A refused chunk or a link
// that cannot be opened shows "Chyba přenosu dat" and ends the range. False when the range ended that
// way or its final chunk found no link.
bool WriteImageRange(Session& s, int startAddress, int endAddress, std::uint8_t finalStatus, bool closeAfter);

}  // namespace v5
