#include "config/upload.h"

#include <algorithm>

#include "config/backup.h"
#include "device/session.h"
#include "platform/files.h"

namespace v5 {

namespace {

constexpr int kChunk = 100;
constexpr std::uint8_t kEthStatus = 10;  // tells the device that the network block came with the upload

// Shows the progress bar for the writing and hides it however the writing ends: an error while
// sending or receiving ends the whole command, and a bar left standing would tell of a transfer
// that is over.
class ProgressShown {
 public:
  explicit ProgressShown(ProgressBar& bar) : bar_(bar) { bar_.SetVisible(true); }
  ~ProgressShown() {
    if (bar_.Visible()) bar_.SetVisible(false);
  }
  ProgressShown(const ProgressShown&) = delete;
  ProgressShown& operator=(const ProgressShown&) = delete;

 private:
  ProgressBar& bar_;
};

}  // namespace

UploadChoice ChosenUpload(Controls& c) {
  UploadChoice choice;
  choice.network = c.uleth->Checked();
  choice.calibration = c.ulad->Checked() && c.ulad->Visible();
  choice.dsEntries = c.chds->Checked() && c.chds->Visible();
  return choice;
}

std::vector<ImageRange> PlanImageRanges(ConfigModel model, const std::uint8_t* image,
                                        const UploadChoice& choice) {
  using namespace cfgmap;
  std::vector<ImageRange> out;
  const std::uint8_t lastStatus = choice.network ? kEthStatus : 0;
  if (choice.network) out.push_back({kNetworkStart, kConfigStart, kEthStatus, false, "Write Eth.: "});
  if (model == ConfigModel::Second) {
    out.push_back({kConfigStart, kSecondModelEnd, lastStatus, true, "Write ....: "});
    return out;
  }
  out.push_back({kConfigStart, kCalibrationStart, 0, false, "Write konfig : "});
  if (choice.calibration) out.push_back({kCalibrationStart, kRestStart, 0, false, "Write AD konst.: "});
  const bool lastClose = !choice.refresh;
  int start = kRestStart;
  if (!choice.dsEntries) {
    // The device keeps the serial numbers of its own thermometers: write around those entries.
    for (int i = 0; i < kSensorCount; ++i) {
      const int entry = kSensorEntries + kSensorEntrySize * i;
      if (!IsDsSensorType(image[kSensorTypes + i])) continue;
      if (start != entry) out.push_back({start, entry, 0, false, "Write DS : "});
      start = entry + kSensorEntrySize;
    }
  }
  out.push_back({start, kFirstModelEnd, lastStatus, lastClose, "Write zbytek : "});
  return out;
}

bool WriteImageRange(Session& s, int startAddress, int endAddress, std::uint8_t finalStatus,
                     bool closeAfter) {
  TDevicePacket& p = s.link.DevicePacket;
  ProgressBar& bar = *s.controls.ProgressBar1;
  const int full = (endAddress - startAddress) / kChunk;
  const int remainder = (endAddress - startAddress) % kChunk;
  int address = startAddress;
  for (int i = 0; i < full; ++i) {
    const int position = address * 100 / 4095;
    if (position != bar.Position()) {
      // Positions of the long second-model range pass 100: the bar then simply shows full.
      bar.SetPosition(std::min(position, 100));
      s.services.ProcessMessages();
    }
    packets::MemoryWrite(p, static_cast<std::uint16_t>(address), s.ConfigImage.data() + address, kChunk, 0);
    s.link.DeviceTransaction(false);
    if (s.link.LinkFailed || p.Status != 0) {
      s.run.Fail(Reason::DeviceRefused);  // after the link's own reason, when it failed
      s.services.SetBusyCursor(false);
      s.services.ShowMessage("Chyba přenosu dat");
      return false;
    }
    s.services.TransferAdvanced(kChunk);
    address += kChunk;
  }
  // The final chunk goes even when empty: it carries the range's status and its close.
  packets::MemoryWrite(p, static_cast<std::uint16_t>(address), s.ConfigImage.data() + address,
                       static_cast<std::uint8_t>(remainder), finalStatus);
  s.link.DeviceTransaction(closeAfter);
  if (s.link.LinkFailed) return false;
  s.services.TransferAdvanced(static_cast<std::uint64_t>(remainder));
  return true;
}

void SendConfiguration(Session& s, bool refreshAfterWrite) {
  Controls& c = s.controls;
  s.Log("Update Conf ->");
  if (c.chzal->Checked() && c.chzal->Visible() && !BackupConfiguration(s)) {
    // The operator asked for a copy of what the upload would overwrite and there is none.
    s.run.Fail(Reason::BackupFailed);
    s.Log("Update Conf -> CHYBA");
    return;
  }

  const std::string file = c.cfname->Text();
  const ConfigModel model = ConfigModelOf(file);
  const std::size_t size = ConfigImageSize(model);
  std::uint64_t fileSize = 0;
  const Bytes content = ReadFileHead(file, size, &fileSize);
  if (fileSize != size) {
    s.run.Fail(Reason::FileInvalid);
    s.Log(*CheckConfigImage(model, content.data(), fileSize));
    return;
  }
  std::copy(content.begin(), content.end(), s.ConfigImage.begin());
  if (auto refusal = CheckConfigImage(model, s.ConfigImage.data(), fileSize)) {
    s.run.Fail(Reason::FileInvalid);
    s.Log(*refusal);
    return;
  }

  s.services.SetBusyCursor(true);
  ProgressShown shown(*c.ProgressBar1);
  UploadChoice choice = ChosenUpload(c);
  choice.refresh = model == ConfigModel::First && (c.Rporadi->ItemIndex() == 1 || refreshAfterWrite);
  bool allWritten = true;
  const std::vector<ImageRange> plan = PlanImageRanges(model, s.ConfigImage.data(), choice);
  std::uint64_t planned = 0;
  for (const ImageRange& r : plan) planned += static_cast<std::uint64_t>(r.end - r.start);
  s.services.TransferStarted(planned);
  for (const ImageRange& r : plan) {
    allWritten &= WriteImageRange(s, r.start, r.end, r.finalStatus, r.closeAfter);
    s.Log(r.label + std::to_string(r.start) + " " + std::to_string(r.end));
  }
  if (choice.refresh) {
    s.Log("Aktualizace konfigu ...");
    packets::RefreshFirst(s.link.DevicePacket);
    s.link.DeviceTransaction(false);
    packets::RefreshSecond(s.link.DevicePacket);
    s.link.DeviceTransaction(true);
  }
  // Unlike a plain "OK", a range that ended early is owned up to in the closing line.
  s.run.configurationSent |= allWritten;
  s.Log(allWritten ? "Update Conf -> OK" : "Update Conf -> CHYBA");
  c.ProgressBar1->SetVisible(false);
  s.services.TransferEnded();
  s.services.SetBusyCursor(false);
}

}  // namespace v5
