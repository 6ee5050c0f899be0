// The configuration image: models, address map and the selection check of the file field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace v5 {
struct Session;

// The two kinds of configuration memory the tool knows.
enum class ConfigModel {
  First,   // 4096 bytes, signature "Vandu5.1", format version in byte 0
  Second,  // 8000 bytes, signature "Mirt8.0"
};

// Address map of the image; ranges are [start, end).
namespace cfgmap {
constexpr int kNetworkStart = 56;       // IP address, mask, gateway, DNS: 56..90
constexpr int kConfigStart = 91;        // configuration block: 91..309
constexpr int kCalibrationStart = 310;  // AD calibration constants: 310..389
constexpr int kRestStart = 390;         // rest block: 390..4094
constexpr int kSensorTypes = 274;       // type byte of sensor entry i at 274 + i
constexpr int kSensorEntries = 412;     // entry i at 412 + 7i .. 418 + 7i
constexpr int kSensorEntrySize = 7;
constexpr int kSensorCount = 16;
constexpr int kStatusByte = 10;       // backups: the status byte read with GS
constexpr int kFirstModelEnd = 4095;  // the last byte of each model never travels
constexpr int kSecondModelEnd = 7999;
constexpr std::size_t kFirstModelSize = 4096;
constexpr std::size_t kSecondModelSize = 8000;
constexpr std::uint8_t kMinVersion = 4;
inline constexpr char kFirstSignature[] = "Vandu5.1";  // bytes 1..8
inline constexpr char kSecondSignature[] = "Mirt8.0";  // bytes 1..7
}  // namespace cfgmap

// First model when the first four characters of the upper-cased extension are ".VND" (so .vnd
// files and their .vnd$$$ backups); every other name is the second model.
ConfigModel ConfigModelOf(const std::string& fileName);
std::size_t ConfigImageSize(ConfigModel model);
// The backup lies beside the configuration file: its name with "$$$" appended. With a device's
// address (runs over several devices) the address goes before the extension, so that the model rule
// still reads the backup as the model it is: plant.vnd -> plant.192.168.1.5.vnd$$$.
std::string BackupFileName(const std::string& configFile, const std::string& deviceAddress = {});
// A sensor entry of type "(" or ")" holds a DS thermometer whose serial number stays in the device.
inline bool IsDsSensorType(std::uint8_t type) {
  return type == '(' || type == ')';
}

// The upload's checks of a loaded file: the log line that refuses it, or nothing when it may go.
std::optional<std::string> CheckConfigImage(ConfigModel model, const std::uint8_t* image,
                                            std::uint64_t fileSize);

// What choosing a file in the configuration field finds.
struct ConfigSelection {
  enum class State { Missing, SecondModel, Valid, Invalid } state = State::Missing;
  bool isBackup = false;  // extension exactly ".VND$$$" (upper-cased): no backup is taken of a backup
  int version = 0;        // byte 0 of a first-model file (0 when the file is empty)
};
ConfigSelection InspectConfigFile(const std::string& path);

// Selection check of the configuration file field (label text, colour, option visibility).
void CheckConfigFileSelection(Session& s);

}  // namespace v5
