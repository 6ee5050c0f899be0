#include <cstdio>

#include "cli/cli.h"
#include "firmware/package.h"
#include "firmware/signature.h"
#include "base/outside_text.h"

namespace v5::cli {
namespace {

// Choosing FILE in the firmware field: the label text, then the version when there is one.
int FwInfo(App& app, std::vector<std::string>& args) {
  const std::string file = OnePositional(args, "firmware file");
  // The field starts empty: an empty name raises no change, so run the check itself then.
  const bool ok = file.empty() ? app.form.RunHandler([&] { app.form.FnameChange(); })
                               : app.form.RunHandler([&] { app.window.Fname.SetText(file); });
  if (!ok) return 1;
  FirmwareSelection sel;
  try {
    sel = InspectFirmwareFile(file);
  } catch (const std::exception&) {
    return 1;  // the change handler has shown why the file cannot be read
  }
  std::printf("%s\n", app.window.Label4.Text().c_str());
  if (sel.state == FirmwareSelection::State::Valid)
    std::printf("version: %s\n", OutsideText(app.window.lfv.Text()).c_str());
  if (!PrintSignature(app, file)) return 1;
  return sel.state == FirmwareSelection::State::Valid && app.window.Label4.Colour() == TextColour::WindowText
             ? 0
             : 1;
}

const bool registered = Register("fw-info", FwInfo);

}  // namespace
}  // namespace v5::cli
