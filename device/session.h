// The process-wide state of the tool, owned by the main window logic. Every operation reaches
// the window, the device link and the shared buffers through one Session.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/endpoints.h"
#include "device/link.h"
#include "device/packet.h"
#include "device/run_facts.h"
#include "frontend/controls.h"
#include "http/client.h"
#include "device/named_texts.h"
#include "platform/net.h"
#include "base/outside_text.h"
#include "frontend/services.h"

namespace v5 {

struct OperatorState {
  std::string UserName;  // UTF-8
  std::string Password;  // UTF-8; never logged, shown or stored in the clear
  bool SavePassword = false;
  bool LoginConfirmed = false;
  bool PasswordEntered = false;  // the operator confirmed a password in the login dialog in this run
  // One character that expert mode sends as user name and password; nothing when not configured.
  std::optional<std::string> ServiceCredential;
};

struct UploadFlags {
  bool MpfsFileReady = false, ConfFileReady = false, FwFileReady = false;
  bool MpfsAllowed = false, ConfAllowed = false, FwAllowed = false;
};

// Which signatures of firmware files count. The keys of the folder "trusted-keys" beside the
// settings file always do; a key there also makes a signature required.
struct SignatureSettings {
  std::vector<std::string> keyFiles;     // trusted besides the folder's (the command line's --trusted-key)
  bool required = false;                 // a file without a signature is refused (--require-signature)
  std::optional<std::string> keyFolder;  // another folder than the one beside the settings file
};

// A firmware file read once and its signature checked: the upload sends these very bytes.
struct CheckedFirmware {
  std::string path;
  std::vector<std::uint8_t> data;
};

struct Session {
  Session(Controls& c, Services& s) : controls(c), services(s), link(*this) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Controls& controls;
  Services& services;
  NamedTexts texts;
  DeviceEndpoints endpoints;
  TftpWaits tftpWaits;

  OperatorState op;
  UploadFlags flags;
  bool FwUploadFailed = false;

  // In a run over several devices, this device's address: its backups carry it in their names, so
  // that no device's backup replaces another's. Empty for a single device.
  std::string FleetAddress;
  // The backup file the last backup wrote, if it wrote one.
  std::optional<std::string> BackupWritten;
  // Told of each backup file the moment it is written, before the command goes on.
  std::function<void(const std::string&)> OnBackupWritten;
  // What the running command met: its first reason to fail, the backup it wrote.
  RunFacts run;
  SignatureSettings signatures;
  std::optional<CheckedFirmware> checkedFirmware;
  // Keeps a copy of a backup just written (its absolute path and bytes) where the front end keeps
  // them; gives the copy's path, or nothing when none was made. Unset: no copy is kept.
  std::function<std::optional<std::string>(const std::string& path, const std::vector<std::uint8_t>& data)>
      KeepBackup;

  DeviceLink link;        // DevicePacket, LinkFailed and the command connection
  UdpSocket probeSocket;  // the presence probe's socket, kept for the whole run
  HttpClient IdHTTP1;     // the web image upload's client: settings, cookies and authentication of the run
  std::array<std::uint8_t, 8000> ConfigImage{};

  // Texts of the window's non-visual components, which the chosen language may replace.
  std::string OpenDialogTitle = "Vyber soubor ...";

  std::string LangText(const std::string& name) const { return texts.LangText(name); }
  // One entry, on one line whatever it holds (see OneLine).
  void Log(const std::string& line) {
    std::string entry = OneLine(line);
    if (run.keepLog) run.log.push_back(entry);
    controls.log->AppendLine(entry, services.Now());
  }
  bool ExpertMode() const { return controls.Padmin->Visible(); }
};

}  // namespace v5
