// The firmware package reader and the firmware field's label, on any file content.
#include "firmware/package.h"
#include "fuzz_support.h"
#include "platform/codepage.h"
#include "base/outside_text.h"

using namespace v5;
using namespace v5::fuzz;

namespace {

// The image of a package, restored byte by byte as the format describes it.
Bytes Restore(const Bytes& file) {
  if (file.empty()) return {};
  const std::size_t n = file[0];
  if (file.size() < n + 10) return {};
  Bytes image;
  for (std::size_t i = 0; i + n + 9 < file.size(); ++i)
    image.push_back(static_cast<std::uint8_t>(file[n + 9 + i] ^ ((i & 0xFF) | file[1 + n + (i & 7)])));
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes file(data, data + size);
  const std::size_t n = size ? file[0] : 0;
  const bool complete = size >= n + 9;
  const std::string text(file.begin() + (size ? 1 : 0),
                         file.begin() + static_cast<std::ptrdiff_t>(std::min(size, n + 1)));
  const bool tagged = text.size() >= 6 && text.compare(0, 6, "Vandu5") == 0;

  const FirmwarePackageHeader h = ParseFirmwarePackageHeader(file);
  FUZZ_CHECK(h.headerText == text);
  FUZZ_CHECK(h.complete == complete);
  FUZZ_CHECK(!complete || h.imageOffset == n + 9);

  const std::string path = WriteScratch("fw.bin", file);
  const Bytes image = ReadFirmwarePackage(path);
  FUZZ_CHECK(image == Restore(file));

  // A package is exactly what writing its own parts gives; the key travels as the moment's bits.
  if (complete && tagged) {
    FUZZ_CHECK(BuildFirmwarePackage(text.substr(6), MomentFromKey(h.key), image) == file);
  }
  // Writing any version and image and reading them back gives the image.
  if (text.size() <= 249) {
    const Bytes built = BuildFirmwarePackage(text, MomentFromKey(h.key), file);
    FUZZ_CHECK(Restore(built) == file);
  }

  // The selection check: the label tells valid, invalid and the version, always as UTF-8.
  Window win;
  win.w.lfv.SetText("keep");
  win.w.Fname.SetText(path);
  CheckAfterCommand(win);
  const std::string label = win.w.Label4.Text();
  FUZZ_CHECK(IsUtf8(label));
  if (complete && tagged) {
    const std::string version = Cp1250ToUtf8(text.substr(6));
    FUZZ_CHECK(win.w.lfv.Text() == version);
    // The field keeps the version as it is; the label shows it as outside text.
    FUZZ_CHECK(label.rfind("Soubor FW : " + OutsideText(version) + " (", 0) == 0);
    FUZZ_CHECK(win.services.messages.empty());
  } else {
    FUZZ_CHECK(label == "Soubor FW : neplatný soubor");
    FUZZ_CHECK(win.w.lfv.Text() == "keep");
    FUZZ_CHECK(win.services.messages.size() == 1);
  }
  return 0;
}
