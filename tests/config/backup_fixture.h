// A device whose configuration memory holds a known image, and the backup command run against it.
#pragma once

#include "config/backup.h"
#include "config_fixture.h"

namespace v5::test {
struct BackupTest : DeviceFixture {
  // By the model rather than a size: a size from anywhere makes GCC 12 take the image's set-up for
  // an overflow (-Wstringop-overflow).
  explicit BackupTest(bool secondModel = false)
      : DeviceFixture(secondModel ? cfgmap::kSecondModelSize : cfgmap::kFirstModelSize) {
    deviceImage = PatternImage(secondModel ? cfgmap::kSecondModelSize : cfgmap::kFirstModelSize, 99);
    memory.Load(deviceImage);
    memory.SetStatusByte(0x5A);
  }
  bool Backup() {
    return f.form.RunCommand([&] { written = BackupConfiguration(f.s()); });
  }
  Bytes deviceImage;
  bool written = false;
};

}  // namespace v5::test
