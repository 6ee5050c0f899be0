#pragma once

#include <optional>
#include <string>

namespace v5 {
struct Session;

// Name of the package made from `source` with `version`: the source's folder, its name up to the
// first ".", "_FW", the version without its dots, ".bin".
std::string FirmwarePackageName(const std::string& source, const std::string& version);

// Why a version text cannot go into a package (it would leave the chosen folder, or not fit the
// header), or nothing when it can.
std::optional<std::string> VersionProblem(const std::string& version);

// The expert "Crypt" command: builds a package from a plain image the operator picks, then checks it.
void MakeFirmwarePackage(Session& s);
// Restores the image from the package and compares it with the source; one message box.
void VerifyFirmwarePackage(Session& s, const std::string& package, const std::string& source);
}  // namespace v5
