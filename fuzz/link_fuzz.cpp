// The command link's reply handling, driven through the operations that use it (login, backup,
// configuration upload, restart) on a stand-in connection that hands over the fuzzer's bytes as
// the device's replies. The input ending is the device closing the connection.
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "config/backup.h"
#include "config/upload.h"
#include "device/authorise.h"
#include "device/session.h"
#include "fuzz_support.h"
#include "base/errors.h"
#include "platform/files.h"

using namespace v5;
using namespace v5::fuzz;

namespace {

constexpr std::uint8_t kCanary = 0xA5;

class ScriptedConnection final : public LinkConnection {
 public:
  ScriptedConnection(Input& in, std::size_t& requests) : in_(in), requests_(requests) {}

  bool Connect(const std::string&, std::uint16_t, int, std::string* error) override {
    if (in_.Empty()) {
      *error = "Socket Error # 111 Connection refused";
      return false;
    }
    open_ = true;
    return true;
  }
  bool IsOpen() const override { return open_; }
  void Close() override { open_ = false; }

  void SendAll(const std::uint8_t* data, std::size_t size, int) override {
    FUZZ_CHECK(open_);
    ++requests_;
    // Every request is a whole packet of at most 6 + 103 bytes, and what it addresses lies inside
    // the larger image.
    FUZZ_CHECK(size >= 6 && size <= 109);
    const std::size_t length = data[4] | data[5] << 8;
    FUZZ_CHECK(size == 6 + length);
    if (data[1] == 'X' && (data[2] == 'W' || data[2] == 'R')) {
      const int address = data[6] | data[7] << 8, count = data[8];
      FUZZ_CHECK(count <= 100 && address >= 56 && address + count <= 7999);
      FUZZ_CHECK(data[2] == 'R' ? length == 3 && count > 0 : length == 3u + count);
    }
  }
  void ReceiveExact(std::uint8_t* data, std::size_t size, int) override {
    FUZZ_CHECK(open_);
    const Bytes got = in_.Take(size);
    if (got.size() < size) {
      open_ = false;
      throw ConnectionError("Connection Closed Gracefully.");
    }
    std::memcpy(data, got.data(), size);
  }

 private:
  Input& in_;
  std::size_t& requests_;
  bool open_ = false;
};

struct Files {
  std::string first, second;
};

// The configuration files of both models, written once: a first-model file whose sensor table
// holds DS entries, and a second-model file.
const Files& ConfigFiles() {
  static const Files files = [] {
    Bytes a(4096), b(8000);
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint8_t>(i * 7 + 3);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 5 + 1);
    a[0] = 5;
    std::memcpy(a.data() + 1, "Vandu5.1", 8);
    for (int i = 0; i < 16; ++i) a[274 + i] = "K(K)KK((KKK)KKK("[i];
    std::memcpy(b.data() + 1, "Mirt8.0", 7);
    return Files{WriteScratch("plant.vnd", a), WriteScratch("plant.mr8", b)};
  }();
  return files;
}

void CheckBackup(const std::string& path, std::size_t size) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return;
  FUZZ_CHECK(static_cast<std::size_t>(st.st_size) == size);
  const Bytes b = ReadWholeFile(path);
  FUZZ_CHECK(b[0] == 4 &&
             std::memcmp(b.data() + 1, size == 4096 ? "Vandu5.1" : "Mirt8.0", size == 4096 ? 8 : 7) == 0);
  for (std::size_t i = 11; i < 56; ++i) FUZZ_CHECK(b[i] == 0);
  FUZZ_CHECK(b[9] == 0);
  FUZZ_CHECK(b[size - 1] == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t options = in.Byte();
  const bool second = options & 1;
  const std::string file = second ? ConfigFiles().second : ConfigFiles().first;
  const std::string backup = file + "$$$";
  ::unlink(backup.c_str());

  Window win;
  Session& s = win.s();
  std::size_t requests = 0;
  s.link.UseConnection(std::make_unique<ScriptedConnection>(in, requests));
  s.op.UserName = "jan";
  s.op.Password = "heslo";
  s.ConfigImage.fill(kCanary);
  win.w.cfname.SetText(file);
  win.w.uleth.SetChecked(options & 2);
  win.w.ulad.SetChecked(options & 4);
  win.w.chds.SetChecked(options & 8);
  win.w.chzal.SetChecked(options & 16);
  win.w.Rporadi.SetItemIndex(options >> 5 & 1);
  const std::size_t imageSize = second ? 8000 : 4096;

  auto after = [&] {
    CheckAfterCommand(win);
    FUZZ_CHECK(s.link.DevicePacket.Length <= TDevicePacket::kDataSize);
    FUZZ_CHECK(!win.w.ProgressBar1.Visible());
    for (std::size_t i = imageSize; i < s.ConfigImage.size(); ++i) FUZZ_CHECK(s.ConfigImage[i] == kCanary);
  };
  win.form.RunCommand([&] { DeviceLogin(s); });
  after();
  win.form.RunCommand([&] { SendConfiguration(s, options & 64); });
  after();
  CheckBackup(backup, imageSize);
  win.form.RunCommand([&] { BackupConfiguration(s); });
  after();
  CheckBackup(backup, imageSize);
  win.form.RunCommand([&] {
    packets::Restart(s.link.DevicePacket);
    s.link.DeviceTransaction(true);
  });
  after();
  // Login, an upload with its backup (81 reads and 82 writes at most) and refresh, a backup, restart.
  FUZZ_CHECK(requests <= 1 + (81 + 82 + 2) + 81 + 1);
  return 0;
}
