/*
 * Holds the main window's handlers over one Session. FormCreate wires the change events and loads
 * the languages, the settings binding, the service credential and the record sink. Operator
 * commands go through RunCommand, which refuses to nest, and RunHandler, which turns a
 * std::exception into the run's failure and a message box. Each Send button wraps its work in
 * Recorded, which brackets it with a RecordedRun so the service record gets one entry per command,
 * its outcome read from the run's sent flags.
 */
#include "app/main_box.h"

#include <exception>

#include "app/command_scope.h"
#include "app/log_file.h"
#include "app/send_all.h"
#include "app/service_credential.h"
#include "config/image.h"
#include "config/upload.h"
#include "device/authorise.h"
#include "firmware/package.h"
#include "firmware/package_tool.h"
#include "firmware/signature.h"
#include "firmware/upload.h"
#include "platform/files.h"
#include "vandu5_version.h"
#include "webimage/mpfs.h"
#include "webimage/send.h"

namespace v5 {

TForm1::TForm1(Controls& controls, Services& services) : session_(controls, services) {
  session_.IdHTTP1.OnAuthorization = [this](bool& handled) { IdHTTP1Authorization(session_, handled); };
}

void TForm1::FormCreate() {
  Controls& c = session_.controls;
  // Change handlers touch no device state, so they run even while a command lets events through.
  c.chmpfs->OnChange = [this] { RunHandler([this] { chmpfsChange(); }); };
  c.chcf->OnChange = [this] { RunHandler([this] { chcfChange(); }); };
  c.Rporadi->OnChange = [this] { RunHandler([this] { RporadiChange(); }); };
  c.Fname->OnChange = [this] { RunHandler([this] { FnameChange(); }); };
  c.cfname->OnChange = [this] { RunHandler([this] { cfnameChange(); }); };
  c.mpfsname->OnChange = [this] { RunHandler([this] { mpfsnameChange(); }); };
  // Language files are scanned before the settings file is bound, and selected after.
  languages_.Scan(session_.services.ExecutableFolder());
  FormStorage1.SetIniFileName(session_.services.ExecutableFolder() + kSettingsFile);
  session_.op.ServiceCredential =
      LoadServiceCredential(session_.services.ExecutableFolder() + kServiceCredentialFile);
  SelectStartLanguage(languages_, session_);
  SetRecordFolder(DefaultRecordFolder());
}

void TForm1::SetRecordFolder(const std::optional<std::string>& folder) {
  record_ = std::make_unique<RecordSink>(
      folder, "vandu5", [this](const std::string& text) { session_.services.ShowMessage(text); });
}

void TForm1::Recorded(const char* command, const std::function<void()>& work) {
  // Runs the work unrecorded when a recorded run is already in progress, so nested Send work adds
  // no second entry; it does the same when there is no active sink.
  if (recording_ || !record_ || !record_->Active()) return work();
  recording_ = true;
  // Clears recording_ on every exit from here, including an exception thrown by work.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{recording_};
  Controls& c = session_.controls;
  const std::string name = command;
  // Only the files the command uploads are listed: send-conf, for example, passes empty firmware
  // and web image names, and send-all passes all three.
  const auto field = [&](bool wanted, FileEdit* edit) { return wanted ? edit->Text() : std::string(); };
  const bool all = name == "send-all";
  // Hashed by the uploads as they read them, not read once more before.
  std::vector<RecordFile> files =
      RecordFilesOf(field(all || name == "send-fw", c.Fname), field(all || name == "send-conf", c.cfname),
                    field(all || name == "send-mpfs", c.mpfsname), false);
  // Lets the sink report a write failure once more for this run.
  record_->Rearm();
  RecordedRun run(session_, *record_, name, c.TargetSystemEdit->Text(), std::move(files));
  // Set after the run is constructed, because its constructor resets session_.run and would clear
  // it.
  session_.run.keepLog = true;
  const RunFacts& f = session_.run;
  try {
    work();
  } catch (const std::exception& e) {
    session_.run.FailFrom(e);
    run.Finish(DeviceOutcome::Failed, session_.run.log);
    // Rethrown after the failed entry is written, so the enclosing RunHandler still shows the
    // error.
    throw;
  }
  // A run counts as Ok only when every upload it asked for was sent. Send-all needs all three
  // flags, and any name other than send-fw or send-conf is judged by webImageSent alone.
  const bool ok = all                   ? f.firmwareSent && f.configurationSent && f.webImageSent
                  : name == "send-fw"   ? f.firmwareSent
                  : name == "send-conf" ? f.configurationSent
                                        : f.webImageSent;
  run.Finish(ok ? DeviceOutcome::Ok : DeviceOutcome::Failed, session_.run.log);
}

bool TForm1::RunHandler(const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (const std::exception& e) {
    session_.run.FailFrom(e);
    session_.services.SetBusyCursor(false);
    if (!quiet_) session_.services.ShowMessage(e.what());
    return false;
  }
}

bool TForm1::RunCommand(const std::function<void()>& command) {
  // A command started while another runs is refused before anything executes, and the call reports
  // false.
  if (busy_) return false;
  CommandScope scope(session_.services, busy_);
  return RunHandler(command);
}

void TForm1::chmpfsChange() {
  Controls& c = session_.controls;
  c.Pmpfs->SetVisible(c.chmpfs->Checked());
  c.LMDButton5->SetVisible(c.Pmpfs->Visible() && c.Pconf->Visible());
  // The ARP option is shown when either upload kind is checked; both Send handlers that use it
  // ignore it while it is hidden.
  c.Charp->SetVisible(c.chmpfs->Checked() || c.chcf->Checked());
  FitLogHeight();
}

void TForm1::chcfChange() {
  Controls& c = session_.controls;
  c.Pconf->SetVisible(c.chcf->Checked());
  c.LMDButton5->SetVisible(c.Pmpfs->Visible() && c.Pconf->Visible());
  FitLogHeight();
}

void TForm1::RporadiChange() {
  Controls& c = session_.controls;
  // Lres is enabled only for item 1 of the order group.
  c.Lres->SetEnabled(c.Rporadi->ItemIndex() == 1);
}

void TForm1::FitLogHeight() {
  Controls& c = session_.controls;
  // The log's height follows the window's outer height less Pbot's top and a fixed offset.
  c.log->SetHeight(c.form->OuterHeight() - c.Pbot->Top() - 118);
}

void TForm1::Clear1Click() {
  session_.controls.log->Clear();
}

void TForm1::SaveLog1Click() {
  Controls& c = session_.controls;
  Services& s = session_.services;
  // One moment for the name and the first line; the address as it stands now.
  const CivilTime now = CivilFromDayCount(s.Now()).value_or(CivilTime{});
  const std::string address = c.TargetSystemEdit->Text();
  const auto path = s.SaveFileDialog("", "Text|*.txt", "txt", DefaultLogFileName(address, now));
  if (!path) return;
  const std::string text =
      LogFileText(LogHeaderLine("vandu5", VANDU5_VERSION, now, address), c.log->Lines(), c.log->LineTimes());
  // A failure is the shell's message box, naming the file and the reason; an earlier file stays whole.
  WriteFileAtomic(*path, Bytes(text.begin(), text.end()));
}

void TForm1::FnameChange() {
  CheckFirmwareFileSelection(session_);
}

void TForm1::cfnameChange() {
  CheckConfigFileSelection(session_);
}

void TForm1::mpfsnameChange() {
  CheckMpfsFileSelection(session_);
}

void TForm1::LMDButton1Click() {
  Recorded("send-fw", [this] {
    UploadFlags& f = session_.flags;
    // The three flags choose which files to check, in the order web image, configuration,
    // firmware, as the other Send handlers show.
    CheckSelectedFiles(session_, false, false, true);
    // The signature is checked before the device is asked anything.
    if (f.FwFileReady && !CheckFirmwareFile(session_, session_.controls.Fname->Text())) return;
    if (f.FwFileReady) AuthoriseUpload(session_, 0);
    if (f.FwFileReady && f.FwAllowed) SendFirmware(session_);
    // The checked firmware is dropped after each run, whether it was sent or not.
    session_.checkedFirmware.reset();
  });
}

void TForm1::LMDButton2Click() {
  // The Crypt tool is not wrapped in Recorded, so it leaves no service record entry.
  MakeFirmwarePackage(session_);
}

void TForm1::LMDButton3Click() {
  Recorded("send-mpfs", [this] {
    Controls& c = session_.controls;
    UploadFlags& f = session_.flags;
    // The ARP entry is cleared first, and only when its box is both checked and shown.
    if (c.Charp->Checked() && c.Charp->Visible()) ClearArpEntry(session_);
    CheckSelectedFiles(session_, true, false, false);
    if (f.MpfsFileReady) AuthoriseUpload(session_, 0);
    if (f.MpfsFileReady && f.MpfsAllowed) SendWebImage(session_);
  });
}

void TForm1::LMDButton4Click() {
  Recorded("send-conf", [this] {
    Controls& c = session_.controls;
    UploadFlags& f = session_.flags;
    if (c.Charp->Checked() && c.Charp->Visible()) ClearArpEntry(session_);
    CheckSelectedFiles(session_, false, true, false);
    if (f.ConfFileReady) AuthoriseUpload(session_, 0);
    if (f.ConfFileReady && f.ConfAllowed) SendConfiguration(session_, true);
  });
}

void TForm1::LMDButton5Click() {
  Recorded("send-all", [this] {
    SendAll(session_);
    session_.checkedFirmware.reset();
  });
}

}  // namespace v5
