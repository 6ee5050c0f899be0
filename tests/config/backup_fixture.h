// A device whose configuration memory holds a known image, and the backup command run against it.
#pragma once

#include "config/backup.h"
#include "config_fixture.h"

namespace v5::test {
// A copy for each test file: with one shared copy GCC 12 misreads the inlined image set-up as an
// overflow (-Wstringop-overflow).
namespace {

struct BackupTest : DeviceFixture {
  explicit BackupTest(std::size_t size = cfgmap::kFirstModelSize) : DeviceFixture(size) {
    deviceImage = PatternImage(size, 99);
    memory.Load(deviceImage);
    memory.SetStatusByte(0x5A);
  }
  bool Backup() {
    return f.form.RunCommand([&] { written = BackupConfiguration(f.s()); });
  }
  Bytes deviceImage;
  bool written = false;
};

}  // namespace
}  // namespace v5::test
