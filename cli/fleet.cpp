#include "cli/fleet.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/fleet.h"
#include "app/report.h"
#include "cli/interrupt.h"
#include "cli/record.h"
#include "base/errors.h"
#include "platform/files.h"
#include "base/outside_text.h"
#include "vandu5_version.h"

namespace v5::cli {
namespace {

using Steady = std::chrono::steady_clock;

// Whether the report's path names a file of the run: by its spelling before the run, when many of
// them do not exist yet, and by device and inode (`now`) once the run has made them.
bool NamesFileOfRun(const std::string& path, const std::vector<RunFile>& files, bool now) {
  for (const RunFile& f : files) {
    const bool same = f.folder ? (now ? LiesWithinNow(path, f.path) : LiesWithin(path, f.path))
                               : (now ? IsSameFileNow(path, f.path) : NamesSameFile(path, f.path));
    if (same) return true;
  }
  return false;
}

// A list of addresses; anything larger is not one.
constexpr std::uint64_t kMaxHostFile = 1 << 20;

// What the run knows of one device; guarded by the run's lock, apart from the session itself,
// which only its own thread touches.
struct DeviceState {
  DeviceReport report;
  Steady::time_point started, ended;
  // The record line should the run be cut off (a second Ctrl-C), and whether a line is written.
  std::optional<RecordEntry> cut;
  bool recorded = false;
};

// The service record's copy of the backup the session wrote, if it kept one.
std::optional<std::string> KeptOf(const Session& s) {
  return s.run.backup ? s.run.backup->kept : std::nullopt;
}

class FleetRun : public std::enable_shared_from_this<FleetRun> {
 public:
  FleetRun(const Options& options, const FleetOptions& fleet, const std::string& name, const Command& command,
           const std::vector<std::string>& args)
      : options_(options),
        fleet_(fleet),
        name_(name),
        command_(command),
        args_(args),
        sink_(IsRecordedCommand(name) ? RecordFolderOf(options) : std::nullopt, "vandu5-cli",
              [](const std::string& text) {
                std::fprintf(stderr, "message: %s\n", text.c_str());
                std::fflush(stderr);
              }) {
    // Each file is hashed once for the whole fleet: the record's files were hashed before any device.
    std::vector<ReportFile> files;
    for (const std::string& path : FileArguments(args)) {
      const std::string absolute = AbsolutePath(path);
      const auto hashed = std::find_if(files_.begin(), files_.end(), [&absolute](const RecordFile& f) {
        return f.path == absolute && f.sha256;
      });
      ReportFile f{path, hashed != files_.end() ? hashed->sha256 : FileSha256(path), false, std::nullopt};
      // The firmware file carries its version where the record found one.
      for (const RecordFile& r : files_)
        if (r.role == "firmware" && r.path == absolute) {
          f.firmware = true;
          f.version = r.version;
        }
      files.push_back(std::move(f));
    }
    for (const std::string& address : fleet.hosts) {
      DeviceState d;
      d.report.address = address;
      d.report.user = RecordUser(options.user.value_or(""), options.expert, std::nullopt);
      d.report.program = "vandu5-cli";
      d.report.version = VANDU5_VERSION;
      d.report.command = name;
      d.report.files = files;
      devices_.push_back(std::move(d));
    }
  }

  // Checks the arguments once, before any device is touched, and reads the password once for all.
  void Prepare(const std::string& name) {
    App app(options_);
    app.checkArgumentsOnly = true;
    // No address at all: nothing can reach a device from here, not even the window's default one.
    app.window.TargetSystemEdit.SetText("");
    std::vector<std::string> args = args_;
    try {
      command_(app, args);
    } catch (const ArgumentsChecked&) {
      password_ = app.services.GivenPassword();
      if (fleet_.report) PrepareReport(*fleet_.report, app, name);
      return;
    } catch (const RunRefused&) {
      refused_ = true;  // said once; no device is started
      return;
    }
    throw UsageError{name + " does not talk to a device"};
  }

  int Run() {
    auto self = shared_from_this();
    HandleInterrupts(
        [] {
          std::fputs(
              "Ctrl-C: no further device is started; the running ones finish (Ctrl-C again stops at once)\n",
              stderr);
        },
        [self] {
          std::fputs("Ctrl-C again: stopped; the running devices count as interrupted\n", stderr);
          self->Finish();
        });
    std::vector<std::thread> workers;
    const std::size_t count =
        refused_ ? 0 : std::min<std::size_t>(static_cast<std::size_t>(fleet_.jobs), devices_.size());
    for (std::size_t i = 0; i < count; ++i) workers.emplace_back([this] { Work(); });
    for (auto& w : workers) w.join();
    return Finish();
  }

 private:
  void Work() {
    for (;;) {
      std::size_t i;
      {
        std::lock_guard lock(mutex_);
        if (StopRequested() || next_ >= devices_.size()) return;
        i = next_++;
        DeviceState& d = devices_[i];
        d.report.outcome = DeviceOutcome::Interrupted;  // until it ends
        d.report.start = ReportClock::now();
        d.started = Steady::now();
      }
      RunDevice(i);
    }
  }

  // The report may replace no file of the run, and its folder must take it, before any device.
  void PrepareReport(const std::string& path, App& app, const std::string& name) {
    RunFileInputs in;
    in.command = name;
    in.args = args_;
    in.hosts = fleet_.hosts;
    in.hostsFile = fleet_.hostsFile;
    in.passwordFile = options_.passwordFile;
    in.serviceCredentialFile = options_.serviceCredentialFile;
    in.programFolder = app.services.ExecutableFolder();
    in.recordFolder = IsRecordedCommand(name) ? RecordFolderOf(options_) : std::nullopt;
    if (in.recordFolder && in.recordFolder->empty()) in.recordFolder.reset();
    for (const auto& language : app.form.languages().registered()) in.languageFiles.push_back(language.path);
    if (NamesFileOfRun(path, FilesOfRun(in), false))
      throw UsageError{"--report: " + OutsideName(path) + " is also a file of this run"};
    reportPath_ = path;
    runFiles_ = std::move(in);
    report_ = std::make_unique<PendingFile>(path);
  }

  // Asked again just before the report is put in place, when the backups, the record and the kept
  // copies exist: a name that passed before (through a bind mount, in another letter case) may now
  // lead to one of them. The report is then not written and the file stays.
  void CheckReportAgain(const std::vector<DeviceReport>& reports) const {
    std::vector<RunFile> files = FilesOfRun(runFiles_);
    for (const DeviceReport& r : reports)
      if (r.backup) files.push_back({*r.backup, false});
    if (NamesFileOfRun(reportPath_, files, true))
      throw CommandError("Cannot write the report: " + OutsideName(reportPath_) + " is a file of this run");
  }

  // One device in a session of its own: its outcome and reason into the report, its line into the
  // record (written outside the run's lock, so that devices wait for the record's lock together).
  void RunDevice(std::size_t i) {
    const std::string address = fleet_.hosts[i];
    Options options = options_;
    options.host = address;
    App app(options);
    app.services.linePrefix = address + "\t";
    app.services.mayPrompt = false;
    app.services.SetGivenPassword(password_);
    app.s().FleetAddress = address;
    // Taken into the report as soon as it is written: a run stopped at once still names it.
    app.s().OnBackupWritten = [this, i, &app](const std::string& backup) {
      std::lock_guard lock(mutex_);
      DeviceState& d = devices_[i];
      d.report.backup = backup;
      d.report.kept = KeptOf(app.s());
      if (d.cut) d.cut->backup = app.s().run.backup;
    };
    std::optional<RecordedRun> run;
    if (sink_.Active()) {
      run.emplace(app.s(), sink_, name_, address, files_);
      RecordEntry cut = run->Entry(DeviceOutcome::Interrupted, {});
      cut.user = RecordUser(options_.user.value_or(""), options_.expert, std::nullopt);
      cut.reason = Reason::Interrupted;
      std::lock_guard lock(mutex_);
      devices_[i].cut = std::move(cut);
    }
    app.window.log.OnAppend = [this, i, &address](const std::string& line) {
      std::fprintf(stdout, "%s\t%s\n", address.c_str(), line.c_str());
      std::fflush(stdout);
      std::lock_guard lock(mutex_);
      devices_[i].report.log.push_back(line);
      if (devices_[i].cut) devices_[i].cut->log.push_back(line);
    };
    std::vector<std::string> args = args_;
    int status = 1;
    try {
      status = command_(app, args);
    } catch (const UsageError& e) {
      app.services.ShowMessage(e.reason);
    } catch (const std::exception& e) {
      app.s().run.FailFrom(e);
      app.services.ShowMessage(e.what());
    }
    const DeviceOutcome outcome = status == 0 ? DeviceOutcome::Ok : DeviceOutcome::Failed;
    std::optional<RecordEntry> entry;
    {
      std::lock_guard lock(mutex_);
      DeviceState& d = devices_[i];
      d.report.backup = app.s().BackupWritten;
      d.report.kept = KeptOf(app.s());
      d.report.user = RecordUser(app.s().op.UserName, app.s().ExpertMode(), app.s().op.ServiceCredential);
      d.report.outcome = outcome;
      d.report.reason = app.s().run.Final(status == 0);
      if (const auto& sig = app.s().run.firmwareSignature)
        for (ReportFile& f : d.report.files)
          if (f.path == sig->file) f.signature = sig->state.empty() ? std::nullopt : std::optional(*sig);
      d.report.end = ReportClock::now();
      d.ended = Steady::now();
      if (run && !d.recorded && !cutOff_) {
        d.recorded = true;
        entry = run->Entry(outcome, d.report.log);
      }
    }
    if (entry) sink_.Write(*entry);
  }

  // Writes the summary and the report once; devices still running count as interrupted.
  int Finish() {
    std::lock_guard finishing(finish_);
    if (finished_) return 1;
    finished_ = true;
    std::vector<DeviceReport> reports;
    std::vector<RecordEntry> cutOff;
    bool allOk = true;
    int counts[4] = {};
    {
      std::lock_guard lock(mutex_);
      cutOff_ = true;  // devices still running are recorded here, as interrupted
      const auto now = Steady::now();
      for (DeviceState& d : devices_) {
        DeviceReport r = d.report;
        if (r.outcome == DeviceOutcome::Interrupted) {
          r.end = ReportClock::now();
          r.reason = Reason::Interrupted;
          if (d.cut && !d.recorded) {
            d.recorded = true;
            cutOff.push_back(*d.cut);
            cutOff.back().end = *r.end;
          }
        }
        const bool ran = r.outcome != DeviceOutcome::NotStarted;
        const double seconds =
            ran ? std::chrono::duration<double>((r.outcome == DeviceOutcome::Interrupted ? now : d.ended) -
                                                d.started)
                      .count()
                : 0.0;
        std::fprintf(stderr, "%s\t%s\t%.1f\t%s\n", r.address.c_str(), OutcomeText(r.outcome), seconds,
                     ReasonCode(r.reason));
        allOk &= r.outcome == DeviceOutcome::Ok;
        ++counts[static_cast<int>(r.outcome)];
        reports.push_back(std::move(r));
      }
    }
    std::fprintf(stderr, "%d OK, %d CHYBA, %d not started, %d interrupted\n", counts[0], counts[1], counts[2],
                 counts[3]);
    for (const RecordEntry& e : cutOff) sink_.Write(e);
    if (report_) {
      try {
        CheckReportAgain(reports);
        WriteReport(*report_, reports);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "message: %s\n", e.what());
        allOk = false;
      }
    }
    std::fflush(stderr);
    return allOk ? 0 : 1;
  }

  const Options options_;
  const FleetOptions fleet_;
  const std::string name_;
  const Command& command_;
  const std::vector<std::string> args_;
  std::vector<RecordFile> files_ = RecordFilesOfArguments(name_, args_);
  RecordSink sink_;
  std::optional<std::string> password_;
  std::unique_ptr<PendingFile> report_;  // made before the first device
  std::string reportPath_;
  RunFileInputs runFiles_;
  bool refused_ = false;
  bool cutOff_ = false;  // guarded by mutex_

  std::mutex mutex_;
  std::vector<DeviceState> devices_;
  std::size_t next_ = 0;

  std::mutex finish_;
  bool finished_ = false;
};

}  // namespace

FleetOptions TakeFleetOptions(std::vector<std::string>& args, const Options& options) {
  FleetOptions f;
  const auto hosts = TakeOption(args, "--hosts");
  const auto jobs = TakeOption(args, "--jobs");
  f.report = TakeOption(args, "--report");
  if (!hosts) {
    if (jobs || f.report) throw UsageError{"--jobs and --report belong to a run with --hosts"};
    return f;
  }
  if (options.host) throw UsageError{"--host and --hosts exclude each other"};
  const bool fromFile = hosts->rfind('@', 0) == 0;
  std::string list = *hosts;
  if (fromFile) {
    const std::string file = hosts->substr(1);
    f.hostsFile = file;
    std::uint64_t size = 0;
    Bytes text;
    try {
      text = ReadFileHead(file, kMaxHostFile + 1, &size);
    } catch (const CommandError& e) {
      throw UsageError{std::string("--hosts: ") + e.what()};
    }
    if (size > kMaxHostFile) throw UsageError{"--hosts: " + OutsideName(file) + " is larger than 1 MiB"};
    list.assign(text.begin(), text.end());
  }
  try {
    f.hosts = ParseHostList(list, fromFile);
  } catch (const std::invalid_argument& e) {
    throw UsageError{std::string("--hosts: ") + e.what()};
  }
  try {
    if (jobs) f.jobs = ParseJobs(*jobs);
  } catch (const std::invalid_argument& e) {
    throw UsageError{std::string("--jobs: ") + e.what()};
  }
  return f;
}

int RunFleet(const Options& options, const FleetOptions& fleet, const std::string& name,
             const Command& command, const std::vector<std::string>& args) {
  if (!IsDeviceCommand(name)) throw UsageError{"--hosts runs device commands only, not " + name};
  // Several devices write to one terminal: a progress line would cut into the other devices' lines.
  Options each = options;
  each.progress = false;
  auto run = std::make_shared<FleetRun>(each, fleet, name, command, args);
  run->Prepare(name);
  return run->Run();
}

}  // namespace v5::cli
