// The test fake of the window: headless controls, services that record every call and answer
// dialogs from a script, and the window logic on top.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/headless_window.h"
#include "app/main_box.h"
#include "platform/datetime.h"

namespace v5::test {

struct LoginAnswer {
  bool confirm = true;  // OK (true) or "Zruš" (false)
  std::string user, password;
};

class FakeServices : public Services {
 public:
  // Everything that happened, in order: "log: ...", "message: ...", "cursor: busy" / "cursor: normal",
  // "progress: shown" / "progress: hidden" / "progress: N", "login", "events", "pause: N", "open: title",
  // "save: default name".
  std::vector<std::string> events;
  std::vector<std::string> messages;
  int loginShown = 0;
  int processMessagesCalls = 0;
  int keepAliveCalls = 0;  // waits of a command that kept the window alive
  bool busyCursor = false;

  // Login dialog answers, one per showing; with none left the dialog is cancelled.
  std::deque<LoginAnswer> loginAnswers;
  OperatorState* op = nullptr;  // set by FakeWindow
  // Open-file dialog answers, one per showing; with none left the dialog is cancelled.
  std::deque<std::optional<std::string>> openAnswers;
  // Save-file dialog answers, one per showing; with none left the dialog is cancelled.
  std::deque<std::optional<std::string>> saveAnswers;
  // Pauses are recorded and, unless realPauses is set, not waited for.
  bool realPauses = false;
  double now = 45640.5;  // 14 December 2024 12:00
  std::function<void()> onProcessMessages;
  std::function<void()> onKeepAlive;

  void ShowMessage(const std::string& text) override {
    messages.push_back(text);
    events.push_back("message: " + text);
  }
  void ShowLoginDialog() override;
  std::optional<std::string> OpenFileDialog(const std::string& title, const std::string& filter,
                                            const std::string& defaultExt) override;
  std::optional<std::string> SaveFileDialog(const std::string& title, const std::string& filter,
                                            const std::string& defaultExt,
                                            const std::string& defaultName) override;
  void ProcessMessages() override {
    ++processMessagesCalls;
    events.push_back("events");
    if (onProcessMessages) onProcessMessages();
  }
  void KeepAlive() override {
    ++keepAliveCalls;
    if (onKeepAlive) onKeepAlive();
  }
  void Pause(int ms) override {
    events.push_back("pause: " + std::to_string(ms));
    if (realPauses) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  void SetBusyCursor(bool busy) override {
    busyCursor = busy;
    events.push_back(busy ? "cursor: busy" : "cursor: normal");
  }
  std::string ExecutableFolder() override { return exeFolder; }
  double Now() override { return now; }
  std::string FormatShortDate(double d) override;
  std::string FormatLongTime(double d) override;

  // Transfer amounts, apart from `events`: "start N", "+N", "end".
  std::vector<std::string> transfers;
  void TransferStarted(std::uint64_t total) override {
    transfers.push_back("start " + std::to_string(total));
  }
  void TransferAdvanced(std::uint64_t n) override { transfers.push_back("+" + std::to_string(n)); }
  void TransferEnded() override { transfers.push_back("end"); }

  std::string exeFolder = "./";
  std::string lastOpenFilter, lastOpenDefaultExt;
  std::string lastSaveFilter, lastSaveDefaultExt;
};

// The window logic on headless controls and recording services; created like the program
// creates its main window (FormCreate has run).
class FakeWindow {
 public:
  FakeWindow();
  // Created with `exeFolder` standing for the executable's folder (language files, credentials).
  explicit FakeWindow(const std::string& exeFolder);

  HeadlessWindow w;
  FakeServices services;
  TForm1 form;

  Session& s() { return form.session(); }
  const std::vector<std::string>& log() const { return w.log.lines; }
  // Events of one kind without their prefix, e.g. Only("log").
  std::vector<std::string> Only(const std::string& kind) const;
  // Points every device port at loopback test ports and the address field at `host`.
  void UseDevice(const std::string& host, const DeviceEndpoints& ports);
};

}  // namespace v5::test
