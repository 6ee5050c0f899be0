#pragma once

#include <string>

namespace v5 {
struct Session;

// The expert "Crypt" command: builds a package from a plain image the operator picks, then checks it.
void MakeFirmwarePackage(Session& s);
// Restores the image from the package and compares it with the source; one message box.
void VerifyFirmwarePackage(Session& s, const std::string& package, const std::string& source);
}  // namespace v5
