/*
 * Decides whether a selected file is an MPFS image by comparing its first four bytes with "MPFS",
 * and shows the outcome in the panel's label.
 */
#include "webimage/mpfs.h"

#include "device/session.h"

namespace v5 {

std::string MpfsSignatureText(const std::string& path, const Bytes& head) {
  std::string text;
  if (UpperAscii(ExtractFileExt(path)) != ".BIN") return text;
  char previous = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // Once head runs out, the last byte seen is repeated, so a head of "MP" gives "MPPP" and an
    // empty head gives four zero bytes.
    if (i < head.size()) previous = static_cast<char>(head[i]);
    text += previous;
  }
  return text;
}

bool HasMpfsSignature(const std::string& path) {
  // The file is opened whatever its extension, so that an unreadable one is always reported.
  const bool readHead = UpperAscii(ExtractFileExt(path)) == ".BIN";
  return MpfsSignatureText(path, ReadFileHead(path, readHead ? 4 : 0)) == "MPFS";
}

void CheckMpfsFileSelection(Session& s) {
  Label& label = *s.controls.Label1;
  const std::string path = s.controls.mpfsname->Text();
  if (!FileExists(path)) {
    label.SetText("Soubor MPFS : soubor nenalezen");
    label.SetColour(TextColour::Red);
    return;
  }
  if (HasMpfsSignature(path)) {
    label.SetText("Soubor MPFS :");
    label.SetColour(TextColour::WindowText);
  } else {
    label.SetText("Soubor MPFS : neplatný soubor");
    label.SetColour(TextColour::Red);
  }
}

}  // namespace v5
