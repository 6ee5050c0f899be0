// The firmware package file: a short plain header, an 8-byte key and the scrambled image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/files.h"

namespace v5 {
struct Session;

enum class FirmwareFileKind { Package, PlainImage, Neither };

// By the extension of the last path component: ".BIN" package, ".HEX" plain image (any letter case).
FirmwareFileKind FirmwareKindOf(const std::string& path);

// Scrambles or restores (the transform is its own inverse) `data` in place, image byte 0 first.
void ScrambleImage(Bytes& data, const std::uint8_t key[8]);
void ScrambleImage(std::uint8_t* data, std::size_t size, const std::uint8_t key[8]);

// The 8 key bytes of a creation moment, and back.
void KeyFromMoment(double dayCount, std::uint8_t key[8]);
double MomentFromKey(const std::uint8_t key[8]);

// A package as held in memory. `Parse` reads no byte past the end: `complete` is false when the data
// ends inside the header or the key.
struct FirmwarePackageHeader {
  std::string headerText;  // raw bytes
  std::uint8_t key[8] = {};
  bool complete = false;
  std::size_t imageOffset = 0;
};
FirmwarePackageHeader ParseFirmwarePackageHeader(const Bytes& file);

// Firmware files (packages and plain images) larger than this are refused before they are read: a
// device image is a small fraction of it. A package is checked against it before it is written,
// header included, so that no package is made that its own reading would refuse.
inline constexpr std::uint64_t kFirmwareFileLimit = 64ull << 20;

// The whole of a firmware file; throws CommandError when it cannot be read or is larger than
// kFirmwareFileLimit.
Bytes ReadFirmwareFile(const std::string& path);
// The plain image of a package file; throws CommandError like ReadFirmwareFile.
Bytes ReadFirmwarePackage(const std::string& path);
// The plain image of a package's bytes (empty when it holds none), in the package's own buffer.
Bytes UnpackFirmwarePackage(Bytes package);
// The package bytes for a version text (raw bytes, at most 249), creation moment and image.
Bytes BuildFirmwarePackage(const std::string& version, double moment, const Bytes& image);
// Writes the package file (through a temporary file renamed into place). A package over
// kFirmwareFileLimit throws CommandError and writes nothing.
void WriteFirmwarePackage(const std::string& path, const std::string& version, double moment,
                          const Bytes& image);

// The result of the firmware file field's selection check.
struct FirmwareSelection {
  enum class State { Missing, NotAPackage, Invalid, Valid } state = State::Missing;
  std::string version;  // raw header bytes after the model tag
  double moment = 0;
};
FirmwareSelection InspectFirmwareFile(const std::string& path);

// The firmware file field's change handler: label, version field and the message box.
void CheckFirmwareFileSelection(Session& s);

}  // namespace v5
