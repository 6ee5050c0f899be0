// The configuration Send button: file check, probe, login, then the upload.
#include <gtest/gtest.h>

#include <algorithm>

#include "config_fixture.h"
#include "sim/probe_responder.h"

namespace v5::test {
namespace {

// This fixture adds the probe port and gives both the device and the stored operator the same
// login, so the button gets through to the upload.
struct SendButtonTest : DeviceFixture {
  SendButtonTest() {
    DeviceEndpoints e;
    e.command = device.Port();
    e.probe = probe.Port();
    f.UseDevice("127.0.0.1", e);
    f.s().link.probeWaitMs = 1000;
    device.SetCredentials("tech", "tajne");
    f.s().op.UserName = "tech";
    f.s().op.Password = "tajne";
  }
  bool Click() {
    // The click runs inside RunCommand, which returns whether the command ran to its end.
    return f.form.RunCommand([&] { f.form.LMDButton4Click(); });
  }
  sim::ProbeResponder probe;
};

TEST_F(SendButtonTest, PlainUploadLogsFiveLinesAfterTheProbe) {
  f.w.cfname.SetText(dir.Write("plant.vnd", FirstModelFile()));
  ASSERT_TRUE(Click());
  EXPECT_EQ(f.log(), (std::vector<std::string>{"Vandu5.1 na 127.0.0.1 : OK", "Update Conf ->",
                                               "Write konfig : 91 310", "Write zbytek : 390 4095",
                                               "Aktualizace konfigu ...", "Update Conf -> OK"}));
  auto commands = memory.Commands();
  EXPECT_EQ(commands.back(), "GC");
  // The login closed its own connection; the upload ran on the next one.
  EXPECT_EQ(device.Requests().front().group, 'I');
  EXPECT_EQ(ConnectionsUsed(), (std::vector<int>{1, 2}));
}

TEST_F(SendButtonTest, RefusedLoginWritesNothing) {
  f.w.cfname.SetText(dir.Write("plant.vnd", FirstModelFile()));
  f.s().op.Password = "spatne";
  // The wrong stored password is refused, and the dialog that follows is cancelled. No memory
  // write is made and the upload never logs its start.
  ASSERT_TRUE(Click());  // the dialog is cancelled
  EXPECT_TRUE(memory.Writes().empty());
  EXPECT_EQ(std::count(f.log().begin(), f.log().end(), "Update Conf ->"), 0);
}

TEST_F(SendButtonTest, MissingFileGoesNoFurther) {
  f.w.cfname.SetText(dir / "gone.vnd");
  ASSERT_TRUE(Click());
  // A missing file is reported in one message box before any probe or login, so the device sees no
  // request and nothing is logged.
  EXPECT_EQ(f.services.messages.size(), 1u);
  EXPECT_TRUE(device.Requests().empty());
  EXPECT_TRUE(f.log().empty());
}

}  // namespace
}  // namespace v5::test
