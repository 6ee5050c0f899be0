// The TFTP write client against tftpd-hpa's in.tftpd: with the user name as the file name and
// "octet" as the password, the write request is a standard one, and the file the server writes must
// be the image.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "firmware/tftp.h"
#include "sim/tftp_server.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

Bytes Pattern(std::size_t size) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 31 + (i >> 9));
  return b;
}

TEST(TftpInterop, InTftpdWritesTheImage) {
  if (!sim::TftpdProcess::Installed())
    GTEST_SKIP() << sim::TftpdProcess::kProgram << " is not installed (Debian package tftpd-hpa)";
  test::TempDir dir;
  std::unique_ptr<sim::TftpdProcess> tftpd;
  try {
    tftpd = std::make_unique<sim::TftpdProcess>(dir.path());
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
  test::FakeWindow f;
  f.w.TargetSystemEdit.SetText("127.0.0.1");
  for (std::size_t size : {std::size_t{0}, std::size_t{512}, std::size_t{1000}, std::size_t{1} << 20}) {
    SCOPED_TRACE(size);
    const std::string name = "fw_" + std::to_string(size) + ".bin";
    const Bytes image = Pattern(size);
    TTFTPSend client(f.s());
    client.TargetPort = std::to_string(tftpd->Port());
    client.Timeout = 2000;
    client.Data() = image;
    ASSERT_TRUE(client.UploadData(name, "octet")) << client.ErrorCode() << " " << client.ErrorString();
    // The server's last write may land just after its last acknowledgement.
    Bytes written;
    for (int i = 0; i < 500; ++i) {
      written = test::ReadFile(dir / name);
      if (written == image) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(written == image) << "written " << written.size() << " bytes";
  }
}

TEST(TftpInterop, InTftpdRefusalEndsWithItsError) {
  if (!sim::TftpdProcess::Installed())
    GTEST_SKIP() << sim::TftpdProcess::kProgram << " is not installed (Debian package tftpd-hpa)";
  test::TempDir dir;
  sim::TftpdProcess tftpd(dir.path());
  test::FakeWindow f;
  f.w.TargetSystemEdit.SetText("127.0.0.1");
  TTFTPSend client(f.s());
  client.TargetPort = std::to_string(tftpd.Port());
  client.Timeout = 2000;
  client.Data() = Pattern(100);
  // An unknown mode is refused with "illegal operation" (4): not a refusal of credentials, so the
  // request is repeated until the attempts run out.
  EXPECT_FALSE(client.UploadData("fw.bin", "no-such-mode"));
  EXPECT_EQ(client.ErrorCode(), 4);
  EXPECT_EQ(f.Only("pause").size(), 21u);
}

}  // namespace
}  // namespace v5
