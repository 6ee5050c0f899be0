/*
 * Decides a configuration file's model from its extension and names its backup. It checks a loaded
 * image's size, version byte and signature, and turns a chosen file into the window's label text,
 * colour and option visibility. InspectConfigFile reads only the file's size and first nine bytes,
 * and CheckConfigFileSelection maps its result onto the controls.
 */
#include "config/image.h"

#include <cstring>

#include "device/session.h"
#include "platform/files.h"

namespace v5 {

ConfigModel ConfigModelOf(const std::string& fileName) {
  // rfind at position 0 is a prefix test: ".VND", ".VND$$$" and ".VNDX" are the first model, while
  // ".CFG" or an empty extension is the second.
  return UpperAscii(ExtractFileExt(fileName)).rfind(".VND", 0) == 0 ? ConfigModel::First
                                                                    : ConfigModel::Second;
}

std::string BackupFileName(const std::string& configFile, const std::string& deviceAddress) {
  if (deviceAddress.empty()) return configFile + "$$$";
  const std::string ext = ExtractFileExt(configFile);
  return configFile.substr(0, configFile.size() - ext.size()) + "." + deviceAddress + ext + "$$$";
}

std::size_t ConfigImageSize(ConfigModel model) {
  return model == ConfigModel::First ? cfgmap::kFirstModelSize : cfgmap::kSecondModelSize;
}

namespace {

bool HasSignature(const std::uint8_t* image, const char* signature) {
  return std::memcmp(image + 1, signature, std::strlen(signature)) == 0;
}

}  // namespace

std::optional<std::string> CheckConfigImage(ConfigModel model, const std::uint8_t* image,
                                            std::uint64_t fileSize) {
  // The size is checked first, so a file of the wrong size is refused on size even when its
  // version or signature is also wrong.
  if (fileSize != ConfigImageSize(model)) return "Soubor CF má špatnou velikost";
  if (model == ConfigModel::First) {
    // Only the first model has a version byte to check.
    if (image[0] < cfgmap::kMinVersion) return "Soubor CF má špatnou verzi";
    if (!HasSignature(image, cfgmap::kFirstSignature)) return "Soubor není konfigurace Vandu5.1";
  } else if (!HasSignature(image, cfgmap::kSecondSignature)) {
    return "Soubor není konfigurace Mirt8.0";
  }
  return std::nullopt;
}

ConfigSelection InspectConfigFile(const std::string& path) {
  ConfigSelection sel;
  if (!FileExists(path)) return sel;
  const std::string ext = UpperAscii(ExtractFileExt(path));
  // Set before the model split, so it is filled for every existing file, second model included.
  sel.isBackup = ext == ".VND$$$";
  if (ConfigModelOf(path) == ConfigModel::Second) {
    sel.state = ConfigSelection::State::SecondModel;
    return sel;
  }
  std::uint64_t size = 0;
  // Nine bytes cover the version byte and the eight signature bytes, and `size` receives the whole
  // file's length.
  Bytes head = ReadFileHead(path, 9, &size);
  head.resize(9, 0);  // a short file counts its missing bytes as 0
  sel.version = head[0];
  const bool valid = size == cfgmap::kFirstModelSize && head[0] >= cfgmap::kMinVersion &&
                     HasSignature(head.data(), cfgmap::kFirstSignature);
  sel.state = valid ? ConfigSelection::State::Valid : ConfigSelection::State::Invalid;
  return sel;
}

void CheckConfigFileSelection(Session& s) {
  Controls& c = s.controls;
  const ConfigSelection sel = InspectConfigFile(c.cfname->Text());
  if (sel.state == ConfigSelection::State::Missing) {
    c.Label3->SetText("Soubor konfigurace : soubor nenalezen");
    c.Label3->SetColour(TextColour::Red);
    return;
  }
  // Set for every found file before the switch, so a backup never offers to take a backup of
  // itself.
  c.chzal->SetVisible(!sel.isBackup);
  switch (sel.state) {
    case ConfigSelection::State::SecondModel:
      // The second model has no calibration block or sensor entries to keep; the label stays.
      c.ulad->SetVisible(false);
      c.chds->SetVisible(false);
      return;
    case ConfigSelection::State::Valid:
      c.Label3->SetText("Soubor konfigurace : typ" + std::to_string(sel.version));
      c.Label3->SetColour(TextColour::WindowText);
      c.ulad->SetVisible(true);
      c.chds->SetVisible(true);
      return;
    // Reached only by Invalid, since Missing has already returned.
    default:
      c.Label3->SetText("Soubor konfigurace : neplatný soubor - typ" + std::to_string(sel.version));
      c.Label3->SetColour(TextColour::Red);
      return;
  }
}

}  // namespace v5
