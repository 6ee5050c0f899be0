// What the program logic needs of the desktop besides its controls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace v5 {

class Services {
 public:
  virtual ~Services() = default;

  // Modal message box with one text and an OK button; returns when the operator closes it.
  virtual void ShowMessage(const std::string& text) = 0;

  // Shows the login dialog modally. The dialog itself updates the operator state
  // (UserName, Password, SavePassword, LoginConfirmed); this returns when it has closed.
  virtual void ShowLoginDialog() = 0;

  // Open-file dialog; the chosen path, or nothing when the operator cancels.
  virtual std::optional<std::string> OpenFileDialog(const std::string& title, const std::string& filter,
                                                    const std::string& defaultExt) = 0;

  // Save-file dialog, starting with `defaultName` in the dialog's folder; the chosen path, or
  // nothing when the operator cancels. A front end without one never saves.
  virtual std::optional<std::string> SaveFileDialog(const std::string& /*title*/,
                                                    const std::string& /*filter*/,
                                                    const std::string& /*defaultExt*/,
                                                    const std::string& /*defaultName*/) {
    return std::nullopt;
  }

  // Lets the toolkit process pending window events from inside a running command.
  virtual void ProcessMessages() = 0;

  // Pause of a command. A window goes on painting and answering the desktop meanwhile.
  virtual void Pause(int milliseconds) = 0;

  // One operator command runs between these two calls. Meanwhile a window discards the operator's
  // input to itself (a dialog that the command opens still takes it) and holds a close request
  // until the command has ended.
  virtual void CommandStarted() {}
  virtual void CommandEnded() {}
  // Runs at least every 100 ms while a command waits for the network: a window paints and
  // answers the desktop here.
  virtual void KeepAlive() {}

  // Hourglass (true) or normal (false) mouse cursor.
  virtual void SetBusyCursor(bool busy) = 0;

  // Folder of the running executable, with a trailing separator: where the settings file, the
  // service credential and the language files are. An installed program gives the user's folder
  // in its place (app/program_folder.h).
  virtual std::string ExecutableFolder() = 0;

  // Current local moment as a day count since 30 December 1899 (fraction = time of day).
  virtual double Now() = 0;

  // The user's short date format and long time format applied to a day count.
  virtual std::string FormatShortDate(double dayCount) = 0;
  virtual std::string FormatLongTime(double dayCount) = 0;

  // The amount of a block transfer, beside the progress bar, for front ends that show more than a
  // percentage: started with the total, advanced by what each acknowledged block carried, ended
  // however the transfer ends. The window needs none of it.
  virtual void TransferStarted(std::uint64_t /*totalBytes*/) {}
  virtual void TransferAdvanced(std::uint64_t /*bytes*/) {}
  virtual void TransferEnded() {}
};

}  // namespace v5
