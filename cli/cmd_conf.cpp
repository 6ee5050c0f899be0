#include <cstdio>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "config/backup.h"
#include "config/image.h"
#include "config/verify.h"
#include "device/authorise.h"
#include "platform/files.h"

namespace v5::cli {

namespace {

// The upload's own checks of the file: the info command's verdict for both models.
bool ConfigFileValid(const std::string& path) {
  if (!FileExists(path)) return false;
  const ConfigModel model = ConfigModelOf(path);
  std::uint64_t size = 0;
  const Bytes head = ReadFileHead(path, ConfigImageSize(model), &size);
  return !CheckConfigImage(model, head.data(), size);
}

void ChooseConfigFile(App& app, const std::string& file) {
  // The field starts empty: an empty name raises no change, so run the check itself then.
  if (file.empty())
    app.form.RunHandler([&] { app.form.cfnameChange(); });
  else
    app.form.RunHandler([&] { app.window.cfname.SetText(file); });
}

}  // namespace

// Choosing FILE in the configuration field: the label, then the options it leaves visible.
int ConfInfoCommand(App& app, std::vector<std::string>& args) {
  const std::string file = OnePositional(args, "configuration file");
  ChooseConfigFile(app, file);
  std::string visible;
  for (const auto& [name, box] : {std::pair{"chzal", &app.window.chzal}, std::pair{"ulad", &app.window.ulad},
                                  std::pair{"chds", &app.window.chds}})
    if (box->Visible()) visible += (visible.empty() ? "" : " ") + std::string(name);
  std::printf("%s\nvisible: %s\n", app.window.Label3.Text().c_str(), visible.c_str());
  bool valid = false;
  try {
    valid = ConfigFileValid(file);
  } catch (const std::exception&) {
    // The change handler has shown why the file cannot be read.
  }
  return valid ? 0 : 1;
}

namespace {

// The options of the configuration panel: uleth, ulad, chds and chzal.
struct ConfOptions {
  bool eth = false, ad = false, ds = false, backup = false;
};

ConfOptions TakeConfOptions(std::vector<std::string>& args, bool withBackup) {
  ConfOptions o;
  o.eth = TakeFlag(args, "--eth");
  o.ad = TakeFlag(args, "--ad");
  o.ds = TakeFlag(args, "--ds");
  if (withBackup) o.backup = TakeFlag(args, "--backup");
  return o;
}

void ChooseConfiguration(App& app, const std::string& file, const ConfOptions& o) {
  app.RequireHost();
  app.ApplyModes();
  ChooseConfigFile(app, file);
  app.window.uleth.SetChecked(o.eth);
  app.window.ulad.SetChecked(o.ad);
  app.window.chds.SetChecked(o.ds);
  app.window.chzal.SetChecked(o.backup);
}

// Probe and login as for a configuration upload, then `then` when the device let us in.
// `newFile`, when given, is a chosen configuration file that may not exist yet: its name alone then
// tells the model (a backup of a device before there is any file of it).
bool AfterConfLogin(App& app, const std::function<bool(Session&)>& then, const std::string& newFile = {}) {
  bool done = false;
  app.form.RunCommand([&] {
    Session& s = app.s();
    if (s.controls.Charp->Checked() && s.controls.Charp->Visible()) ClearArpEntry(s);
    if (!newFile.empty() && !FileExists(newFile)) {
      s.flags = {};
      s.flags.ConfFileReady = true;
    } else {
      CheckSelectedFiles(s, false, true, false);
    }
    if (s.flags.ConfFileReady) AuthoriseUpload(s, 0);
    if (s.flags.ConfFileReady && s.flags.ConfAllowed) done = then(s);
  });
  return done;
}

bool Verify(App& app) {
  return AfterConfLogin(app, [](Session& s) { return VerifyConfiguration(s); });
}

}  // namespace

// The configuration Send button with the chosen options ticked; with --verify the device's memory
// is then compared with the file.
int SendConfCommand(App& app, std::vector<std::string>& args) {
  const ConfOptions o = TakeConfOptions(args, true);
  const bool verify = TakeFlag(args, "--verify");
  // With the network block written the device may answer at its new address only.
  if (verify && o.eth) throw UsageError{"send-conf: --verify cannot follow --eth"};
  const std::string file = OnePositional(args, "configuration file");
  ChooseConfiguration(app, file, o);
  app.form.RunCommand([&] { app.form.LMDButton4Click(); });
  if (!app.Logged("Update Conf -> OK")) return 1;
  if (!verify) return 0;
  if (StopRequested()) {
    std::fprintf(stderr, "%sVerify Conf not started (Ctrl-C)\n", app.services.linePrefix.c_str());
    return 1;
  }
  return Verify(app) ? 0 : 1;
}

// Probe and login as for a configuration upload, then the device's memory against the file.
int VerifyConfCommand(App& app, std::vector<std::string>& args) {
  const ConfOptions o = TakeConfOptions(args, false);
  const std::string file = OnePositional(args, "configuration file");
  ChooseConfiguration(app, file, o);
  return Verify(app) ? 0 : 1;
}

// Probe and login as for a configuration upload, then the backup alone.
int BackupCommand(App& app, std::vector<std::string>& args) {
  const std::string file = OnePositional(args, "configuration file");
  app.RequireHost();
  app.ApplyModes();
  ChooseConfigFile(app, file);
  return AfterConfLogin(
             app, [](Session& s) { return BackupConfiguration(s); }, file)
             ? 0
             : 1;
}

}  // namespace v5::cli
