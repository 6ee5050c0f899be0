/*
 * Runs the send-all command. SendAll clears the log if asked, requires all three files to be ready
 * and the firmware signature to be accepted, then walks the steps PlanSendAll gives for the chosen
 * order. Each step's condition is read from the controls and session flags when that step is
 * reached, so effects of earlier steps count. The second order sends firmware first, ends if that
 * failed, and reaches the restart only when its box is ticked.
 */
#include "app/send_all.h"

#include "config/upload.h"
#include "device/authorise.h"
#include "device/session.h"
#include "firmware/signature.h"
#include "firmware/upload.h"
#include "webimage/send.h"

namespace v5 {

std::vector<SendAllStep> PlanSendAll(int orderIndex) {
  using K = SendAllStep::Kind;
  // Only index 0 gives the first order; any other index, negative included, gives the
  // firmware-first one.
  if (orderIndex == 0)
    return {{K::ClearArp},  {K::Authorise, 0},     {K::EmptyLine}, {K::WebImage},
            {K::EmptyLine}, {K::Configuration, 0}, {K::EmptyLine}, {K::Firmware}};
  return {{K::FirmwareAtOnce},   {K::ClearArp},        {K::EndIfFirmwareFailed}, {K::Authorise, 20},
          {K::Configuration, 1}, {K::WebImage},        {K::Pause, 1000},         {K::EndUnlessRestart},
          {K::Restart},          {K::Log, 0, "Reset"}, {K::Authorise, 10},       {K::Log, 0, "--- END ---"}};
}

void SendAll(Session& s) {
  Controls& c = s.controls;
  // A reference, so flags changed by CheckSelectedFiles or by earlier steps are seen when each
  // step runs.
  const UploadFlags& f = s.flags;
  if (c.chclog->Checked()) c.log->Clear();
  CheckSelectedFiles(s, true, true, true);
  // All three files must be ready even where an upload is not permitted; the Allowed flags are
  // checked only per step.
  if (!(f.MpfsFileReady && f.ConfFileReady && f.FwFileReady)) {
    s.run.Fail(Reason::FileMissing);
    s.services.ShowMessage("Nelze poslat vše");
    return;
  }
  // A firmware file that its signature refuses stops the whole sequence before anything is sent.
  if (!CheckFirmwareFile(s, c.Fname->Text())) return;
  using K = SendAllStep::Kind;
  for (const SendAllStep& step : PlanSendAll(c.Rporadi->ItemIndex())) {
    switch (step.kind) {
      case K::ClearArp:
        if (c.Charp->Checked() && c.Charp->Visible()) ClearArpEntry(s);
        break;
      case K::Authorise:
        // The plans use 0, 10 and 20, all of which fit the byte.
        AuthoriseUpload(s, static_cast<std::uint8_t>(step.value));
        break;
      case K::EmptyLine:
        s.Log("");
        break;
      case K::WebImage:
        if (f.MpfsFileReady && f.MpfsAllowed) SendWebImage(s);
        break;
      case K::Configuration:
        if (f.ConfFileReady && f.ConfAllowed) SendConfiguration(s, step.value == 1);
        break;
      case K::Firmware:
        if (f.FwFileReady && f.FwAllowed) SendFirmware(s);
        break;
      case K::FirmwareAtOnce:
        SendFirmware(s);
        break;
      case K::EndIfFirmwareFailed:
        if (s.FwUploadFailed) return;
        break;
      case K::Pause:
        s.services.Pause(step.value);
        break;
      case K::EndUnlessRestart:
        if (!c.Lres->Checked()) return;
        break;
      case K::Restart:
        packets::Restart(s.link.DevicePacket);
        s.link.DeviceTransaction(true);
        break;
      case K::Log:
        s.Log(step.text);
        break;
    }
  }
}

}  // namespace v5
