#include "config/backup.h"

#include <algorithm>
#include <cstring>

#include "config/image.h"
#include "device/session.h"
#include "platform/files.h"
#include "base/outside_text.h"
#include "platform/secrets.h"

namespace v5 {

std::vector<MemoryReadStep> BackupReadSeries(std::size_t imageSize) {
  // Bytes 0..55 are the file's own header and the last byte is never read.
  const int first = cfgmap::kNetworkStart;
  const int span = static_cast<int>(imageSize) - first - 1;
  std::vector<MemoryReadStep> out;
  int address = first;
  for (int i = 0; i < span / 100; ++i, address += 100) out.push_back({address, 100});
  if (span % 100) out.push_back({address, span % 100});
  return out;
}

namespace {

// A link that cannot be opened ends the backup without a file, and so does a reply with fewer data
// bytes than were asked for: the rest of the packet's data area holds bytes the device never sent
// (after the login, the credentials), which must not reach the file.
bool ExchangeFailed(Session& s, std::size_t wanted) {
  if (!s.link.LinkFailed && s.link.DevicePacket.Length >= wanted) return false;
  s.run.Fail(Reason::LinkFailed);  // a short reply; a link that failed has set its own reason
  s.link.Close();
  s.services.SetBusyCursor(false);
  s.Log("Chyba komunikace");
  return true;
}

}  // namespace

bool BackupConfiguration(Session& s) {
  const std::string file = s.controls.cfname->Text();
  const std::string backup = BackupFileName(file, s.FleetAddress);
  s.Log("Zaloha : " + OutsideName(backup));
  const ConfigModel model = ConfigModelOf(file);
  const std::size_t size = ConfigImageSize(model);
  auto& image = s.ConfigImage;
  std::fill_n(image.begin(), size, 0);

  TDevicePacket& p = s.link.DevicePacket;
  packets::StatusQuery(p);
  s.link.DeviceTransaction(false);
  if (ExchangeFailed(s, 2)) return false;
  const std::uint8_t status = p.Data[1];

  const auto series = BackupReadSeries(size);
  for (std::size_t i = 0; i < series.size(); ++i) {
    const MemoryReadStep& r = series[i];
    packets::MemoryRead(p, static_cast<std::uint16_t>(r.address), static_cast<std::uint8_t>(r.count));
    s.link.DeviceTransaction(i + 1 == series.size());
    if (ExchangeFailed(s, static_cast<std::size_t>(r.count))) return false;
    std::copy_n(p.Data.begin(), r.count, image.begin() + r.address);
  }

  image[0] = cfgmap::kMinVersion;
  // A second-model backup carries its own signature, so it can be uploaded back like its original.
  const char* signature = model == ConfigModel::First ? cfgmap::kFirstSignature : cfgmap::kSecondSignature;
  std::memcpy(image.data() + 1, signature, std::strlen(signature));
  image[cfgmap::kStatusByte] = status;

  // Through a temporary file: the result is exactly the new backup, and a failure leaves an earlier
  // backup whole. The backup is as private as the configuration it belongs to.
  const Bytes written(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(size));
  try {
    WriteFileAtomic(backup, written, FileModeOf(file).value_or(0600));
  } catch (const std::exception&) {
    s.run.Fail(Reason::BackupFailed);
    throw;
  }
  s.BackupWritten = backup;
  WrittenBackup facts{AbsolutePath(backup), Sha256Hex(written), std::nullopt};
  if (s.KeepBackup) facts.kept = s.KeepBackup(facts.path, written);
  s.run.backup = std::move(facts);
  if (s.OnBackupWritten) s.OnBackupWritten(backup);
  return true;
}

}  // namespace v5
