#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "app/fleet.h"
#include "app/program_folder.h"
#include "base/errors.h"
#include "base/outside_text.h"
#include "cli/cli.h"
#include "cli/fleet.h"
#include "cli/help.h"
#include "cli/interrupt.h"
#include "cli/record.h"
#include "firmware/package.h"
#include "firmware/signature.h"
#include "platform/console.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/secrets.h"

namespace v5::cli {
namespace {

// A password line longer than this is no password: refused before more is read.
constexpr std::size_t kPasswordLineLimit = 4096;

// The first line that `in` gives, without its line break (nor a carriage return before it); nothing
// when that line is longer than kPasswordLineLimit. Reads no further than the first line break
// needs, and leaves no copy of the bytes behind.
std::optional<std::string> ReadFirstLine(RawInput& in) {
  std::string line;
  char buf[512];
  WipeOnExit wipeBuffer(buf);
  for (;;) {
    const long n = in.Read(buf, sizeof buf);
    if (n <= 0) break;
    const char* end = static_cast<const char*>(std::memchr(buf, '\n', static_cast<std::size_t>(n)));
    const std::size_t take = end ? static_cast<std::size_t>(end - buf) : static_cast<std::size_t>(n);
    if (line.size() + take > kPasswordLineLimit + 1) {
      Wipe(line);
      return std::nullopt;
    }
    line.append(buf, take);
    if (end) break;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kPasswordLineLimit) {
    Wipe(line);
    return std::nullopt;
  }
  return line;
}

}  // namespace

// The password from the file of --password-file ("-": standard input). A file that cannot be read
// or whose first line is too long is a usage error: it must not pass for an empty password.
std::string ReadPasswordFile(const std::string& path) {
  if (path == "-" && StdinIsTerminal()) return PromptLine("Password", false).value_or("");  // never shown
  const std::string name = path == "-" ? std::string("from standard input") : OutsideName(path);
  RawInput in(path);
  std::optional<std::string> line;
  if (in.Failure().empty()) line = ReadFirstLine(in);
  if (!in.Failure().empty()) {
    Wipe(line);
    throw UsageError{"cannot read the password file " + name + ": " + in.Failure()};
  }
  if (!line)
    throw UsageError{"the password file " + name + " has a first line longer than " +
                     std::to_string(kPasswordLineLimit) + " bytes"};
  return std::move(*line);
}

void CliServices::ShowMessage(const std::string& text) {
  BeforeOutput();
  ++messageCount;
  lastMessage = text;
  std::fprintf(stderr, "%smessage: %s\n", linePrefix.c_str(), OneLine(text).c_str());
  std::fflush(stderr);
}

void CliServices::ShowLoginDialog() {
  if (!op) return;
  BeforeOutput();
  // Credentials of the options always answer; a terminal is asked only for what they leave out.
  std::optional<std::string> user = options_.user;
  std::optional<std::string> password = GivenPassword();
  WipeOnExit wipePassword(password);
  if (!(user && password)) {
    if (!mayPrompt || !StdinIsTerminal()) {
      op->LoginConfirmed = false;
      if (run) run->Fail(Reason::NoCredentials);
      return;
    }
    // Input that ends at either prompt cancels, as "Zruš" would: nothing changes but the answer.
    if (!user) user = PromptLine("User name", true);
    if (user && !password) password = PromptLine("Password for " + OutsideText(*user), false);
  }
  op->LoginConfirmed = user && password;
  if (op->LoginConfirmed) {
    op->UserName = *user;
    op->Password = *password;
  }
}

const std::optional<std::string>& CliServices::GivenPassword() {
  if (!passwordRead_) {
    passwordRead_ = true;
    if (options_.passwordFile) password_ = ReadPasswordFile(*options_.passwordFile);
  }
  return password_;
}

std::optional<std::string> CliServices::OpenFileDialog(const std::string&, const std::string&,
                                                       const std::string&) {
  auto a = nextOpenFile;
  nextOpenFile.reset();
  return a;
}

void CliServices::Pause(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string CliServices::ExecutableFolder() {
  if (options_.appDir) return options_.appDir->back() == '/' ? *options_.appDir : *options_.appDir + "/";
  // The command-line program only reads there: the folder is made by the window.
  return CurrentProgramFolder(false);
}

double CliServices::Now() {
  return NowDayCount();
}
std::string CliServices::FormatShortDate(double d) {
  return v5::FormatShortDate(d).value_or("?");
}
std::string CliServices::FormatLongTime(double d) {
  return v5::FormatLongTime(d).value_or("?");
}

void CliServices::TransferStarted(std::uint64_t total) {
  if (OnTransferStarted) OnTransferStarted();
  if (progress) progress->Start(total);
}
void CliServices::TransferAdvanced(std::uint64_t bytes) {
  if (progress) progress->Advance(bytes);
}
void CliServices::TransferEnded() {
  if (progress) progress->End();
}
void CliServices::BeforeOutput() {
  if (progress) progress->Erase();
}

App::App(const Options& o) : options(o), services(options), form(window.controls(), services) {
  services.op = &form.session().op;
  services.run = &form.session().run;
  window.log.OnAppend = [this](const std::string& line) {
    services.BeforeOutput();
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
  };
  form.session().endpoints = options.ports;
  form.session().signatures.keyFiles = options.trustedKeys;
  form.session().signatures.required = options.requireSignature;
  form.FormCreate();
  // The command line records its runs itself: one line per command, which may be more than a button.
  form.SetRecordFolder(std::nullopt);
}

bool App::Logged(const std::string& line) const {
  for (const auto& l : log())
    if (l == line) return true;
  return false;
}

void App::RequireHost() {
  if (checkArgumentsOnly) throw ArgumentsChecked{};
  if (!options.host) throw UsageError{"--host is required for this command"};
  window.TargetSystemEdit.SetText(*options.host);
}

std::optional<std::string> FirmwareRefusal(const Session& s, const std::string& file, bool force) {
  if (!FileExists(file)) return std::nullopt;
  switch (FirmwareKindOf(file)) {
    case FirmwareFileKind::Neither:
      return OutsideName(file) + " is neither a firmware package (.bin) nor a plain image (.hex)";
    case FirmwareFileKind::PlainImage:
      if (force) return std::nullopt;
      return OutsideName(file) +
             " is a plain image: it carries nothing that can be checked; add --force to send it";
    case FirmwareFileKind::Package:
      break;
  }
  if (force) return std::nullopt;
  try {
    if (InspectFirmwareFile(file).state != FirmwareSelection::State::Invalid) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return s.LangText("ferror");
}

bool App::RefuseFirmwareFile(const std::string& file, bool force) {
  const std::optional<std::string> refusal = FirmwareRefusal(s(), file, force);
  if (!refusal) return false;
  services.ShowMessage(*refusal);
  s().run.Fail(Reason::FileInvalid);
  if (checkArgumentsOnly) throw RunRefused{};
  return true;
}

bool App::RefuseUnsigned(const std::string& file) {
  if (!FileExists(file)) return false;  // the upload says what is missing
  SignatureVerdict v;
  if (CheckFirmwareFile(s(), file, &v)) {
    s().checkedFirmware.reset();  // the upload reads and checks the file again, and sends what it checked
    return false;
  }
  services.BeforeOutput();
  if (v.state == SignatureState::Bad)
    std::fprintf(stderr, "%ssignature: %s\n", services.linePrefix.c_str(),
                 OneLine(DescribeSignature(v)).c_str());
  else if (v.state == SignatureState::Untrusted)
    std::fprintf(stderr,
                 "%ssignature: key %s is not trusted; to trust it, put its public key (.pub) into %s or give "
                 "--trusted-key FILE\n",
                 services.linePrefix.c_str(), v.keyId.c_str(),
                 OutsideName(SessionTrustedKeys(s()).folder).c_str());
  else
    std::fprintf(stderr, "%ssignature: missing (%s), and signatures are required\n",
                 services.linePrefix.c_str(), OutsideName(SignatureFileOf(file)).c_str());
  std::fflush(stderr);
  if (checkArgumentsOnly) throw RunRefused{};
  return true;
}

void App::ApplyModes() {
  if (options.expert) {
    window.Padmin.SetVisible(true);
    window.Fname.SetFilter("BIN|*.bin|HEX|*.hex");
  }
  if (options.arp) {
    window.Charp.SetChecked(true);
  }
  if (options.user) s().op.UserName = *options.user;
  if (const auto& password = services.GivenPassword()) s().op.Password = *password;
}

// One device's run of a command: recorded when it is a recorded device command, and for a device
// command that fails, "failed: REASON" as the last line on standard error.
int RunSingle(App& app, const std::string& name, const Command& command, std::vector<std::string>& args,
              RecordSink& sink, PendingRecord& pending) {
  // What a second Ctrl-C tells of the run, also without a record.
  app.services.OnTransferStarted = [&pending] { pending.NoteDeviceWritten(); };
  app.s().OnBackupWritten = [&pending, &app](const std::string&) { pending.NoteBackup(app.s().run.backup); };
  std::optional<RecordedRun> run;
  if (sink.Active()) {
    run.emplace(app.s(), sink, name, app.options.host.value_or(""),
                RecordFilesOfArguments(name, args, false));
    // Made before the files are read: an interruption hashes them when it writes this entry.
    RecordEntry cut = run->Entry(DeviceOutcome::Interrupted, {}, false);
    cut.user = RecordUser(app.options.user.value_or(""), app.options.expert, std::nullopt);
    pending.Begin(std::move(cut));
    auto print = app.window.log.OnAppend;
    app.window.log.OnAppend = [print, &pending](const std::string& line) {
      print(line);
      pending.AddLog(line);
    };
  }
  int rc = 1;
  try {
    rc = command(app, args);
  } catch (const UsageError&) {
    pending.Claim();  // not recorded
    throw;
  } catch (const std::exception& e) {
    app.s().run.FailFrom(e);
    app.services.ShowMessage(e.what());
  }
  DeviceOutcome outcome = rc == 0 ? DeviceOutcome::Ok : DeviceOutcome::Failed;
  if (rc != 0 && StopRequested()) {
    app.s().run.Fail(Reason::Interrupted);
    if (app.s().run.reason == Reason::Interrupted) outcome = DeviceOutcome::Interrupted;
  }
  Reason reason = outcome == DeviceOutcome::Interrupted ? Reason::Interrupted : app.s().run.Final(rc == 0);
  if (!pending.Claim()) {
    // A second Ctrl-C has ended the run and says so; the program ends from there.
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  if (run) {
    const RecordEntry entry = run->Entry(outcome, app.log());
    reason = entry.reason;
    sink.Write(entry);
  }
  if (rc == 1 && IsDeviceCommand(name)) {
    app.services.BeforeOutput();
    std::fprintf(stderr, "%sfailed: %s\n", app.services.linePrefix.c_str(), ReasonCode(reason));
    std::fflush(stderr);
  }
  return rc;
}

}  // namespace v5::cli

using namespace v5::cli;
using v5::IsRecordedCommand;
using v5::RecordSink;

int v5::cli::Main(std::vector<std::string> args) {
  std::setlocale(LC_ALL, "");
  v5::ReportFileSizeLimitAsWriteError();
  try {
    Options o = ParseGlobalOptions(args);
    o.progress = !TakeFlag(args, "--quiet");
    const FleetOptions fleet = TakeFleetOptions(args, o);
    std::vector<std::string> commands;
    for (const auto& [known, command] : Commands()) commands.push_back(known);
    if (auto text = HelpRequest(args, commands)) {
      std::fputs(text->c_str(), stdout);
      return 0;
    }
    if (args.empty()) throw UsageError{"no command given (see vandu5-cli --help)"};
    std::string name = args.front();
    args.erase(args.begin());
    const Command* command = FindCommand(name);
    if (!command) throw UsageError{"unknown command \"" + v5::OutsideName(name) + "\""};
    if (fleet.Active()) return RunFleet(o, fleet, name, *command, args);
    // Both outlive main: a second Ctrl-C writes the cut-off run's line from a thread of its own.
    static std::atomic<App*> running = nullptr;
    // Held by the Ctrl-C thread while it uses the running App, and by the main thread while it lets
    // the App go: the App is never destroyed under the thread's hands.
    static std::mutex appInUse;
    static RecordSink sink(IsRecordedCommand(name) ? RecordFolderOf(o) : std::nullopt, "vandu5-cli",
                           [](const std::string& text) {
                             if (App* app = running) app->services.ShowMessage(text);
                           });
    static PendingRecord pending;
    static const std::string commandName = name;
    // A second Ctrl-C may come while the password prompt has echo off: the terminal is given back as
    // it was at the start.
    v5::KeepTerminal();
    HandleInterrupts(
        [] {
          const std::string note =
              "Ctrl-C: the running operation finishes first (Ctrl-C again stops at once)\n";
          const std::lock_guard lock(appInUse);
          App* app = running;
          if (app && app->services.progress) {
            app->services.progress->WriteAbove(note);
          } else {
            std::fputs(note.c_str(), stderr);
            std::fflush(stderr);
          }
        },
        [] {
          v5::RestoreTerminal();
          // Held until the program ends here: the App stays whole meanwhile.
          const std::lock_guard lock(appInUse);
          // Nothing to say when the run has ended already.
          const std::optional<CutOffState> state = pending.Interrupt(sink);
          if (!state) return;
          if (App* app = running) app->services.BeforeOutput();
          if (auto text = InterruptedMessage(commandName, *state))
            std::fprintf(stderr, "message: %s\n", text->c_str());
          if (IsDeviceCommand(commandName)) std::fputs("failed: interrupted\n", stderr);
          std::fflush(stderr);
        });
    App app(o);
    running = &app;
    // Declared after the App, so it is let go before the App is destroyed.
    struct LetGo {
      ~LetGo() {
        const std::lock_guard lock(appInUse);
        running = nullptr;
      }
    } letGo;
    return RunSingle(app, name, *command, args, sink, pending);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "usage: %s\n", e.reason.c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "message: %s\n", e.what());
    return 1;
  }
}
