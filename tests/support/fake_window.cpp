/*
 * Scripts the window's dialogs and records what the window does: each dialog takes the next queued
 * answer, or is cancelled when none is left, and the log and progress bar report into the same
 * ordered event list. FakeWindow links the services to the session's operator state before
 * FormCreate runs.
 */
#include "support/fake_window.h"

#include <cstdio>

#include "support/temp_dir.h"

namespace v5::test {

void FakeServices::ShowLoginDialog() {
  ++loginShown;
  events.push_back("login");
  // Without op (FakeWindow sets it) the showing is only counted; with no answer left the login
  // counts as cancelled.
  if (!op) return;
  if (loginAnswers.empty()) {
    op->LoginConfirmed = false;
    return;
  }
  LoginAnswer a = loginAnswers.front();
  loginAnswers.pop_front();
  // A refused answer leaves the user name and password as they were.
  op->LoginConfirmed = a.confirm;
  if (a.confirm) {
    op->UserName = a.user;
    op->Password = a.password;
  }
}

std::optional<std::string> FakeServices::OpenFileDialog(const std::string& title, const std::string& filter,
                                                        const std::string& defaultExt) {
  events.push_back("open: " + title);
  lastOpenFilter = filter;
  lastOpenDefaultExt = defaultExt;
  // An empty queue cancels; a queued nullopt also cancels, but uses up one answer.
  if (openAnswers.empty()) return std::nullopt;
  auto a = openAnswers.front();
  openAnswers.pop_front();
  return a;
}

std::optional<std::string> FakeServices::SaveFileDialog(const std::string& /*title*/, const std::string& filter,
                                                        const std::string& defaultExt,
                                                        const std::string& defaultName) {
  events.push_back("save: " + defaultName);
  lastSaveFilter = filter;
  lastSaveDefaultExt = defaultExt;
  if (saveAnswers.empty()) return std::nullopt;
  auto a = saveAnswers.front();
  saveAnswers.pop_front();
  return a;
}

// A fixed, locale-independent format keeps expectations simple.
std::string FakeServices::FormatShortDate(double d) {
  auto t = CivilFromDayCount(d);
  if (!t) return "?";
  char buf[32];
  // Example: day count 45640.5 gives 14.12.2024; a count CivilFromDayCount rejects gives "?".
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", t->day, t->month, t->year);
  return buf;
}

std::string FakeServices::FormatLongTime(double d) {
  auto t = CivilFromDayCount(d);
  if (!t) return "?";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d:%02d", t->hour, t->minute, t->second);
  return buf;
}

FakeWindow::FakeWindow() : FakeWindow("./") {}

FakeWindow::FakeWindow(const std::string& exeFolder) : form(w.controls(), services) {
  StateHome();  // the window records its commands there
  services.exeFolder = exeFolder;
  services.op = &form.session().op;
  // Whatever a test presses, the window's only destination is this machine; UseDevice names the
  // simulator's address.
  w.TargetSystemEdit.SetText("127.0.0.1");
  w.log.OnAppend = [this](const std::string& line) { services.events.push_back("log: " + line); };
  w.ProgressBar1.OnVisibility = [this](bool v) {
    services.events.push_back(v ? "progress: shown" : "progress: hidden");
  };
  w.ProgressBar1.OnPosition = [this](int p) { services.events.push_back("progress: " + std::to_string(p)); };
  // FormCreate runs last, after the services and hooks are in place, so anything it logs or does
  // to the progress bar is recorded.
  form.FormCreate();
}

// A bare event such as "login" or "events" matches its kind exactly and yields an empty string;
// Only("progress") gives "shown", "hidden" and each position.
std::vector<std::string> FakeWindow::Only(const std::string& kind) const {
  std::vector<std::string> out;
  const std::string prefix = kind + ": ";
  for (const auto& e : services.events)
    if (e.rfind(prefix, 0) == 0)
      out.push_back(e.substr(prefix.size()));
    else if (e == kind)
      out.push_back("");
  return out;
}

void FakeWindow::UseDevice(const std::string& host, const DeviceEndpoints& ports) {
  w.TargetSystemEdit.SetText(host);
  s().endpoints = ports;
}

}  // namespace v5::test
