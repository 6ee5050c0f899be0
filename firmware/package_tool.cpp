/*
 * Carries out the operator's package command. It checks the version text, lets the operator pick a
 * plain image and writes a package beside it, named from the image and the version. It then reads
 * the package back and compares it with the source. VersionProblem guards both later uses of the
 * version: the output file name and the CP1250 header.
 */
#include "firmware/package_tool.h"

#include "device/session.h"
#include "firmware/package.h"
#include "platform/codepage.h"

namespace v5 {

std::string FirmwarePackageName(const std::string& source, const std::string& version) {
  const std::string name = ExtractFileName(source);
  const auto dot = name.find('.');
  // Example: "dev.v2.hex" with version "1.2.3" gives the base "dev" and "dev_FW123.bin" in the
  // source's folder. A name with no dot gives an empty base.
  const std::string base = dot == std::string::npos ? std::string() : name.substr(0, dot);
  std::string digits;
  for (char ch : version)
    if (ch != '.') digits += ch;
  return ExtractFilePath(source) + base + "_FW" + digits + ".bin";
}

std::optional<std::string> VersionProblem(const std::string& version) {
  for (unsigned char ch : version)
    if (ch == '/' || ch == '\\' || ch < 0x20 || ch == 0x7F)
      return "Verze nesmí obsahovat lomítko ani řídicí znak.";
  auto bytes = Utf8ToCp1250(version);
  if (!bytes) return "Verze obsahuje znak, který nelze uložit do hlavičky.";
  // The 249 limit counts the CP1250 bytes that the header will hold, not UTF-8 bytes.
  if (bytes->size() > 249) return "Verze je delší než 249 znaků.";
  return std::nullopt;
}

void MakeFirmwarePackage(Session& s) {
  Controls& c = s.controls;
  // The moment is read once, so the caption and the package key carry the same time.
  const double moment = s.services.Now();
  const std::string version = c.lfv->Text();
  // Refused before anything is chosen or made: such a name would leave the chosen folder, or the
  // header could not hold it.
  if (auto problem = VersionProblem(version)) {
    s.services.ShowMessage(*problem);
    return;
  }
  auto chosen = s.services.OpenFileDialog(s.OpenDialogTitle, "HEX|*.hex", "hex");
  if (!chosen) return;
  s.services.ProcessMessages();
  s.services.SetBusyCursor(true);

  const std::string output = FirmwarePackageName(*chosen, version);
  const Bytes source = ReadFirmwareFile(*chosen);
  c.form->SetCaption("Vandu5 FW: " + version + " " + s.services.FormatShortDate(moment) + " " +
                     s.services.FormatLongTime(moment));
  // This dereference relies on VersionProblem having already accepted the conversion.
  WriteFirmwarePackage(output, *Utf8ToCp1250(version), moment, source);
  VerifyFirmwarePackage(s, output, *chosen);
  s.services.SetBusyCursor(false);
}

void VerifyFirmwarePackage(Session& s, const std::string& package, const std::string& source) {
  const Bytes image = ReadFirmwarePackage(package);
  const Bytes original = ReadFirmwareFile(source);
  // Size is compared first, so a package of a different length gets its own message.
  if (original.size() != image.size())
    s.services.ShowMessage(s.LangText("flerror"));
  else if (original != image)
    s.services.ShowMessage(s.LangText("error"));
  else
    s.services.ShowMessage("OK");
}

}  // namespace v5
