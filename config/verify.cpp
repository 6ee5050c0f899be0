/*
 * Reads the device's configuration memory with the backup's read series and compares it with the
 * file. The comparison covers only the bytes an upload with the window's options would write.
 * DifferingRanges marks those bytes through PlanImageRanges and joins neighbouring differences.
 * Every failing path of VerifyConfiguration ends in Failed, which turns the busy cursor off and
 * logs "Verify Conf -> CHYBA".
 */
#include "config/verify.h"

#include "config/backup.h"
#include "config/image.h"
#include "device/session.h"
#include "platform/files.h"

namespace v5 {

std::vector<DifferingRange> DifferingRanges(ConfigModel model, const std::uint8_t* file,
                                            const std::uint8_t* device, const UploadChoice& choice) {
  // Bytes outside every planned range are never compared: the header below 56, the last byte, and
  // any skipped DS entries.
  std::vector<bool> written(ConfigImageSize(model), false);
  for (const ImageRange& r : PlanImageRanges(model, file, choice))
    for (int a = r.start; a < r.end; ++a) written[static_cast<std::size_t>(a)] = true;
  std::vector<DifferingRange> out;
  for (int a = 0; a < static_cast<int>(written.size()); ++a) {
    if (!written[static_cast<std::size_t>(a)] || file[a] == device[a]) continue;
    // Differences at 100, 101 and 105 give [100,101] and [105,105].
    if (!out.empty() && out.back().last == a - 1)
      out.back().last = a;
    else
      out.push_back({a, a});
  }
  return out;
}

namespace {

bool Failed(Session& s, const std::string& why) {
  s.services.SetBusyCursor(false);
  if (!why.empty()) s.Log(why);
  s.Log("Verify Conf -> CHYBA");
  return false;
}

}  // namespace

bool VerifyConfiguration(Session& s) {
  s.Log("Verify Conf ->");
  const std::string file = s.controls.cfname->Text();
  const ConfigModel model = ConfigModelOf(file);
  const std::size_t size = ConfigImageSize(model);
  std::uint64_t fileSize = 0;
  const Bytes image = ReadFileHead(file, size, &fileSize);
  // A file of the wrong size is refused here, before any device read.
  if (auto refusal = CheckConfigImage(model, image.data(), fileSize)) {
    s.run.Fail(Reason::FileInvalid);
    return Failed(s, *refusal);
  }

  s.services.SetBusyCursor(true);
  // Addresses the series never reads stay 0, which is harmless because they lie outside the
  // planned ranges.
  Bytes device(size, 0);
  TDevicePacket& p = s.link.DevicePacket;
  const auto series = BackupReadSeries(size);
  for (std::size_t i = 0; i < series.size(); ++i) {
    const MemoryReadStep& r = series[i];
    packets::MemoryRead(p, static_cast<std::uint16_t>(r.address), static_cast<std::uint8_t>(r.count));
    s.link.DeviceTransaction(i + 1 == series.size());
    // The link has already set its own reason, so none is added here.
    if (s.link.LinkFailed) return Failed(s, "Chyba komunikace");
    // Data past a short reply's Length is whatever the packet held before: never compare that.
    if (p.Length < r.count) {
      s.run.Fail(Reason::LinkFailed);
      s.link.Close();
      return Failed(s, "Chyba komunikace");
    }
    std::copy_n(p.Data.begin(), r.count, device.begin() + r.address);
  }
  s.services.SetBusyCursor(false);

  // ChosenUpload leaves refresh false, which changes only whether the last range closes the link,
  // not which addresses are written.
  const auto differing = DifferingRanges(model, image.data(), device.data(), ChosenUpload(s.controls));
  for (const DifferingRange& d : differing)
    s.Log("differs: " + std::to_string(d.first) + "-" + std::to_string(d.last));
  if (!differing.empty()) {
    s.run.Fail(Reason::VerifyDiffers);
    // The empty reason logs only the closing CHYBA line after the "differs" lines.
    return Failed(s, "");
  }
  s.Log("Verify Conf -> OK");
  return true;
}

}  // namespace v5
