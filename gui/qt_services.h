// The desktop services of the Qt window: message boxes, dialogs, events, cursor, clock.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "gui/command_input.h"
#include "frontend/services.h"

namespace v5::qt {

class LoginDialog;

class QtServices : public Services {
 public:
  void ShowMessage(const std::string& text) override;
  void ShowLoginDialog() override;
  std::optional<std::string> OpenFileDialog(const std::string& title, const std::string& filter,
                                            const std::string& defaultExt) override;
  std::optional<std::string> SaveFileDialog(const std::string& title, const std::string& filter,
                                            const std::string& defaultExt,
                                            const std::string& defaultName) override;
  void ProcessMessages() override;
  void Pause(int milliseconds) override;
  void CommandStarted() override;
  void CommandEnded() override;
  void KeepAlive() override;
  void SetBusyCursor(bool busy) override;
  std::string ExecutableFolder() override;
  double Now() override;
  std::string FormatShortDate(double dayCount) override;
  std::string FormatLongTime(double dayCount) override;

  void SetLoginDialog(LoginDialog* dialog) { login_ = dialog; }
  // Run when a command starts, and when it has ended (after its input filter is gone).
  std::function<void()> beforeCommand;
  std::function<void()> afterCommand;
  // Another folder to stand for the executable's (tests).
  void SetExecutableFolder(const std::string& folder) { folder_ = folder; }

  // Test hook: the folder ExecutableFolder() gives instead of the program's own (with its trailing
  // separator), for every instance; empty for the program's own. Tests point it at a temporary
  // folder so that no settings file is read or written beside the test program. Gives the earlier one.
  static std::string OverrideExecutableFolder(std::string folder);
  bool BusyCursor() const { return busy_; }

  // Test hooks: when set, they answer instead of the modal message box and the file dialogs.
  std::function<void(const std::string& text)> messageSink;
  std::function<std::optional<std::string>(const std::string& title, const std::string& filter,
                                           const std::string& defaultExt)>
      openSink;
  std::function<std::optional<std::string>(const std::string& title, const std::string& filter,
                                           const std::string& defaultExt, const std::string& defaultName)>
      saveSink;

 private:
  LoginDialog* login_ = nullptr;
  CommandInputFilter input_;
  bool busy_ = false;
  std::string folder_;
};

// The locale's long time format without its time-zone part, which a clock reading does not show.
std::string LongTimeFormat();

}  // namespace v5::qt
