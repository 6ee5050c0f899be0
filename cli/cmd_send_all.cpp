#include <algorithm>

#include "base/outside_text.h"
#include "cli/cli.h"
#include "cli/commands.h"

namespace v5::cli {

namespace {

std::string Required(std::vector<std::string>& args, const std::string& option) {
  auto v = TakeOption(args, option);
  if (!v) throw UsageError{option + " is required"};
  return *v;
}

}  // namespace

// "Pošli vše" with both panels shown, the three files chosen and the options ticked.
int SendAllCommand(App& app, std::vector<std::string>& args) {
  const std::string fw = Required(args, "--fw"), conf = Required(args, "--conf"),
                    mpfs = Required(args, "--mpfs");
  const std::string order = TakeOption(args, "--order").value_or("0");
  if (order != "0" && order != "1") throw UsageError{"--order is 0 or 1"};
  const bool restart = TakeFlag(args, "--restart"), eth = TakeFlag(args, "--eth"),
             ad = TakeFlag(args, "--ad"), ds = TakeFlag(args, "--ds"), backup = TakeFlag(args, "--backup"),
             force = TakeFlag(args, "--force");
  if (!args.empty()) throw UsageError{"unexpected argument \"" + OutsideText(args.front()) + "\""};
  // Nothing at all goes to the device for a firmware file it may not get: not even the probe.
  if (app.RefuseUnsigned(fw)) return 1;
  if (app.RefuseFirmwareFile(fw, force)) return 1;
  app.RequireHost();
  app.ApplyModes();
  HeadlessWindow& w = app.window;
  // The button shows only with both panels shown, as in the window.
  w.chmpfs.SetChecked(true);
  w.chcf.SetChecked(true);
  w.Rporadi.SetItemIndex(order == "1" ? 1 : 0);
  // The restart box can be ticked only while the window enables it.
  if (restart && w.Lres.Enabled()) w.Lres.SetChecked(true);
  app.form.RunHandler([&] {
    w.Fname.SetText(fw);
    w.cfname.SetText(conf);
    w.mpfsname.SetText(mpfs);
  });
  w.uleth.SetChecked(eth);
  w.ulad.SetChecked(ad);
  w.chds.SetChecked(ds);
  w.chzal.SetChecked(backup);
  app.form.RunCommand([&] { app.form.LMDButton5Click(); });

  bool ok =
      app.Logged("Update MPFS -> OK") && app.Logged("Update Conf -> OK") && app.Logged("Update FW -> OK");
  if (ok && order == "1" && w.Lres.Checked()) {
    // After a restart the device must answer again.
    const auto& log = app.log();
    const auto reset = std::find(log.begin(), log.end(), "Reset");
    const std::string answer = "Vandu5.1 na " + w.TargetSystemEdit.Text() + " : OK";
    ok = reset != log.end() && std::find(reset, log.end(), answer) != log.end();
  }
  return ok ? 0 : 1;
}

}  // namespace v5::cli
