#include <cstdio>

#include "cli/cli.h"
#include "config/backup.h"
#include "config/image.h"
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

// Choosing FILE in the configuration field: the label, then the options it leaves visible.
int ConfInfo(App& app, std::vector<std::string>& args) {
  const std::string file = OnePositional(args, "configuration file");
  ChooseConfigFile(app, file);
  std::string visible;
  for (const auto& [name, box] : {std::pair{"chzal", &app.window.chzal}, std::pair{"ulad", &app.window.ulad},
                                  std::pair{"chds", &app.window.chds}})
    if (box->Visible()) visible += (visible.empty() ? "" : " ") + std::string(name);
  std::printf("%s\nvisible: %s\n", app.window.Label3.Text().c_str(), visible.c_str());
  bool valid = false;
  app.form.RunHandler([&] { valid = ConfigFileValid(file); });
  return valid ? 0 : 1;
}

// The configuration Send button with the chosen options ticked.
int SendConf(App& app, std::vector<std::string>& args) {
  const bool eth = TakeFlag(args, "--eth"), ad = TakeFlag(args, "--ad"), ds = TakeFlag(args, "--ds"),
             backup = TakeFlag(args, "--backup");
  const std::string file = OnePositional(args, "configuration file");
  app.RequireHost();
  app.ApplyModes();
  ChooseConfigFile(app, file);
  app.window.uleth.SetChecked(eth);
  app.window.ulad.SetChecked(ad);
  app.window.chds.SetChecked(ds);
  app.window.chzal.SetChecked(backup);
  app.form.RunCommand([&] { app.form.LMDButton4Click(); });
  return app.Logged("Update Conf -> OK") ? 0 : 1;
}

// Probe and login as for a configuration upload, then the backup alone.
int Backup(App& app, std::vector<std::string>& args) {
  const std::string file = OnePositional(args, "configuration file");
  app.RequireHost();
  app.ApplyModes();
  ChooseConfigFile(app, file);
  bool written = false;
  app.form.RunCommand([&] {
    Session& s = app.s();
    if (s.controls.Charp->Checked() && s.controls.Charp->Visible()) ClearArpEntry(s);
    if (!file.empty() && !FileExists(file)) {
      // No file yet: its name alone tells the model and names the backup, so that a device's
      // configuration can be saved before there is any file of it.
      s.flags = {};
      s.flags.ConfFileReady = true;
    } else {
      CheckSelectedFiles(s, false, true, false);
    }
    if (s.flags.ConfFileReady) AuthoriseUpload(s, 0);
    if (s.flags.ConfFileReady && s.flags.ConfAllowed) written = BackupConfiguration(s);
  });
  return written ? 0 : 1;
}

const bool registered =
    Register("conf-info", ConfInfo) && Register("send-conf", SendConf) && Register("backup", Backup);

}  // namespace
}  // namespace v5::cli
