/*
 * Reads, builds and inspects firmware package files. A package is one length byte, that many
 * header bytes starting with the model tag, eight key bytes holding the creation moment as a
 * double, and then the image XORed with a pattern derived from the key. ParseFirmwarePackageHeader
 * is the only reader of that layout and BuildFirmwarePackage its writer. Sizes are held to
 * kFirmwareFileLimit both when reading and before writing. CheckFirmwareFileSelection turns
 * InspectFirmwareFile's result into the session's label and version field.
 */
#include "firmware/package.h"

#include <bit>
#include <cstring>

#include "device/session.h"
#include "platform/codepage.h"
#include "platform/datetime.h"
#include "base/errors.h"
#include "base/outside_text.h"

namespace v5 {
namespace {

// The key is the raw bytes of a double, so the file's byte order equals memory order only on a
// little-endian machine.
static_assert(std::endian::native == std::endian::little, "the key is stored as a little-endian double");

constexpr char kModelTag[] = "Vandu5";
constexpr std::size_t kModelTagSize = 6;
constexpr std::size_t kKeySize = 8;

}  // namespace

FirmwareFileKind FirmwareKindOf(const std::string& path) {
  // The extension is upper-cased first, so ".bin" and ".Bin" both give Package.
  const std::string ext = UpperAscii(ExtractFileExt(path));
  if (ext == ".BIN") return FirmwareFileKind::Package;
  if (ext == ".HEX") return FirmwareFileKind::PlainImage;
  return FirmwareFileKind::Neither;
}

void ScrambleImage(std::uint8_t* p, std::size_t n, const std::uint8_t key[8]) {
  // k(i) = (i mod 256) OR key[i mod 8]; the pattern repeats every 256 bytes.
  std::uint8_t k[256];
  // Example: key[3] = 0x10 gives k[3] = 0x13, and image bytes 3, 259, 515 and so on are all XORed
  // with it.
  for (unsigned i = 0; i < 256; ++i) k[i] = static_cast<std::uint8_t>(i | key[i & 7]);
  for (std::size_t i = 0; i < n; ++i) p[i] ^= k[i & 0xFF];
}

void ScrambleImage(Bytes& data, const std::uint8_t key[8]) {
  ScrambleImage(data.data(), data.size(), key);
}

void KeyFromMoment(double dayCount, std::uint8_t key[8]) {
  std::memcpy(key, &dayCount, kKeySize);
}

double MomentFromKey(const std::uint8_t key[8]) {
  double d;
  std::memcpy(&d, key, kKeySize);
  return d;
}

FirmwarePackageHeader ParseFirmwarePackageHeader(const Bytes& file) {
  FirmwarePackageHeader h;
  if (file.empty()) return h;
  // n is the count of header text bytes, from 0 to 255.
  const std::size_t n = file[0];
  const std::size_t textEnd = std::min(file.size(), 1 + n);
  h.headerText.assign(file.begin() + 1, file.begin() + static_cast<std::ptrdiff_t>(textEnd));
  // Example: n = 10 in a 15-byte file gives 10 header bytes but no full key, so complete stays
  // false. From 19 bytes on, the key is read and the image starts at 19.
  if (file.size() < 1 + n + kKeySize) return h;
  std::memcpy(h.key, file.data() + 1 + n, kKeySize);
  h.complete = true;
  h.imageOffset = 1 + n + kKeySize;
  return h;
}

Bytes ReadFirmwareFile(const std::string& path) {
  std::optional<Bytes> file = ReadWholeFileUpTo(path, kFirmwareFileLimit);
  if (!file) throw InvalidFileError("Soubor je příliš velký (nad 64 MiB): " + OutsideName(path));
  return std::move(*file);
}

Bytes ReadFirmwarePackage(const std::string& path) {
  return UnpackFirmwarePackage(ReadFirmwareFile(path));
}

Bytes UnpackFirmwarePackage(Bytes image) {
  FirmwarePackageHeader h = ParseFirmwarePackageHeader(image);
  // Data that ends exactly after the key counts as holding no image.
  if (!h.complete || image.size() <= h.imageOffset) return {};
  // The image takes the place of the whole file: no second copy of it is made.
  image.erase(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(h.imageOffset));
  ScrambleImage(image, h.key);
  return image;
}

Bytes BuildFirmwarePackage(const std::string& version, double moment, const Bytes& image) {
  const std::string header = kModelTag + version;
  // The length must fit in the single length byte, and 255 less the 6-byte model tag leaves 249
  // for the version.
  if (header.size() > 255) throw CommandError("The version text is longer than 249 characters.");
  Bytes out;
  out.reserve(1 + header.size() + kKeySize + image.size());
  out.push_back(static_cast<std::uint8_t>(header.size()));
  out.insert(out.end(), header.begin(), header.end());
  std::uint8_t key[8];
  KeyFromMoment(moment, key);
  out.insert(out.end(), key, key + kKeySize);
  const std::size_t start = out.size();
  out.insert(out.end(), image.begin(), image.end());
  // Only the image is scrambled; the header and key stay plain so that reading can recover the
  // key.
  ScrambleImage(out.data() + start, out.size() - start, key);
  return out;
}

void WriteFirmwarePackage(const std::string& path, const std::string& version, double moment,
                          const Bytes& image) {
  // The header and key come on top of the image: a package that reading would refuse is not made.
  const std::uint64_t size = 1 + kModelTagSize + version.size() + kKeySize + image.size();
  if (size > kFirmwareFileLimit)
    throw InvalidFileError("Soubor je příliš velký (nad 64 MiB): " + OutsideName(path));
  WriteFileAtomic(path, BuildFirmwarePackage(version, moment, image));
}

FirmwareSelection InspectFirmwareFile(const std::string& path) {
  FirmwareSelection sel;
  if (!FileExists(path)) return sel;
  const bool package = FirmwareKindOf(path) == FirmwareFileKind::Package;
  // Opened whatever its kind, so that an unreadable file is reported.
  Bytes head = ReadFileHead(path, package ? 1 + 255 + kKeySize : 0);
  if (!package) {
    sel.state = FirmwareSelection::State::NotAPackage;
    return sel;
  }
  FirmwarePackageHeader h = ParseFirmwarePackageHeader(head);
  // A file that ends before the key, or whose header does not begin with the model tag, is
  // Invalid.
  if (!h.complete || h.headerText.compare(0, kModelTagSize, kModelTag) != 0 ||
      h.headerText.size() < kModelTagSize) {
    sel.state = FirmwareSelection::State::Invalid;
    return sel;
  }
  sel.state = FirmwareSelection::State::Valid;
  sel.version = h.headerText.substr(kModelTagSize);
  // This yields the same double that KeyFromMoment stored at build time.
  sel.moment = MomentFromKey(h.key);
  return sel;
}

void CheckFirmwareFileSelection(Session& s) {
  Controls& c = s.controls;
  FirmwareSelection sel = InspectFirmwareFile(c.Fname->Text());
  switch (sel.state) {
    case FirmwareSelection::State::Missing:
      c.Label4->SetText("Soubor FW : soubor nenalezen");
      c.Label4->SetColour(TextColour::Red);
      return;
    case FirmwareSelection::State::NotAPackage:
      return;  // a plain image leaves label and version as they were
    case FirmwareSelection::State::Invalid:
      // The message box appears only for a package that fails the header check, before the label
      // turns red.
      s.services.ShowMessage(s.LangText("ferror"));
      c.Label4->SetText("Soubor FW : neplatný soubor");
      c.Label4->SetColour(TextColour::Red);
      return;
    case FirmwareSelection::State::Valid:
      break;
  }
  // The header holds the version as code page 1250 bytes, and the field shows it converted.
  const std::string raw = Cp1250ToUtf8(sel.version);
  c.lfv->SetText(raw);
  // The label shows the version as a line that cannot be forged: escaped and of bounded length.
  const std::string version = OutsideText(raw);
  if (!CivilFromDayCount(sel.moment)) {
    // The key is not a moment a calendar can show: say so instead of printing a made-up date.
    c.Label4->SetText("Soubor FW : " + version + " (neplatné datum)");
    c.Label4->SetColour(TextColour::Red);
    return;
  }
  c.Label4->SetText("Soubor FW : " + version + " (" + s.services.FormatShortDate(sel.moment) + ")");
  c.Label4->SetColour(TextColour::WindowText);
}

}  // namespace v5
