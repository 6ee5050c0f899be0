// TForm1: the main window's logic. Every toolkit (the Qt window, the command-line program and the
// test fake) gives it controls and services and forwards the window's events to these handlers.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/form_storage.h"
#include "app/languages.h"
#include "app/recorded_run.h"
#include "device/session.h"

namespace v5 {

class TForm1 {
 public:
  TForm1(Controls& controls, Services& services);

  Session& session() { return session_; }
  Session session_;
  // The languages found at creation and the one chosen; windows created later apply it.
  const Languages& languages() const { return languages_; }

  // Creation: wires the change events of the controls and runs FormCreate.
  void FormCreate();

  // Panel switches and the log.
  void chmpfsChange();
  void chcfChange();
  void RporadiChange();
  void FitLogHeight();
  void Clear1Click();
  void SaveLog1Click();  // "Uložit log...": the log into a text file the operator names

  // File fields.
  void FnameChange();
  void cfnameChange();
  void mpfsnameChange();

  // Commands.
  void LMDButton1Click();  // firmware Send
  void LMDButton2Click();  // expert "Crypt"
  void LMDButton3Click();  // web image Send
  void LMDButton4Click();  // configuration Send
  void LMDButton5Click();  // Send all

  // Runs one operator command: commands do not nest, and an error that ends the command is shown
  // in a message box while the window goes on working. Returns false when the command ended with
  // an error or was refused because another one is running.
  bool RunCommand(const std::function<void()>& command);
  // Where the Send buttons record their runs (the service record): the default folder from
  // creation on; nothing switches it off (a front end that records its runs itself).
  void SetRecordFolder(const std::optional<std::string>& folder);
  // Runs an event handler with the same error handling but without the one-command rule.
  bool RunHandler(const std::function<void()>& handler);
  bool Busy() const { return busy_; }

  // The settings file (main_box_settings.cpp): restored when the window is first shown, saved when it
  // closes, or when it is destroyed without a close (destroying).
  FormStorage FormStorage1{"TForm1"};
  void RestoreSettings(PlacedWindow& window);
  void SaveSettings(const PlacedWindow& window, bool destroying);
  void FormStorage1RestorePlacement();
  void FormStorage1SavePlacement();
  void ShowNotices();  // and forgets them

 private:
  Languages languages_;
  void RestoreControlValues();
  void SaveControlValues();

  // Runs a Send button's work as one recorded run of `command` (the command line's name for it).
  void Recorded(const char* command, const std::function<void()>& work);
  std::unique_ptr<RecordSink> record_;
  bool recording_ = false;

  bool busy_ = false;
  bool quiet_ = false;                    // restoring: errors of change handlers are not reported
  std::optional<std::string> keptHeslo_;  // a stored password that could not be opened here
  std::vector<std::string> notices_;      // for the operator once a restore or save has ended
};

}  // namespace v5
