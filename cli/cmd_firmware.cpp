/*
 * Drives the firmware panel of the headless window for fw-info, send-fw, make-package and
 * verify-package. Each command fills the window's fields, runs the form's handler or button, then
 * judges the result from a log line, the label's colour or the last message shown.
 */
#include <cstdio>

#include "app/service_credential.h"
#include "base/outside_text.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "firmware/package.h"
#include "firmware/package_tool.h"
#include "firmware/signature.h"

namespace v5::cli {

// Choosing FILE in the firmware field: the label text, then the version when there is one.
int FwInfoCommand(App& app, std::vector<std::string>& args) {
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
  // Success also needs the label in the plain window-text colour, not just a valid selection.
  return sel.state == FirmwareSelection::State::Valid && app.window.Label4.Colour() == TextColour::WindowText
             ? 0
             : 1;
}

// The firmware Send button.
int SendFwCommand(App& app, std::vector<std::string>& args) {
  const bool force = TakeFlag(args, "--force");
  const std::string file = OnePositional(args, "firmware file");
  // The signature check runs first and --force does not lift it. Both refusals come before
  // RequireHost, so that while only the arguments are being checked, they throw RunRefused before
  // RequireHost throws ArgumentsChecked.
  if (app.RefuseUnsigned(file)) return 1;
  if (app.RefuseFirmwareFile(file, force)) return 1;
  app.RequireHost();
  app.ApplyModes();
  // The credential goes into the session's operator state before the Send button is pressed.
  if (app.options.serviceCredentialFile)
    app.s().op.ServiceCredential = LoadServiceCredential(*app.options.serviceCredentialFile);
  app.form.RunHandler([&] { app.window.Fname.SetText(file); });
  app.form.RunCommand([&] { app.form.LMDButton1Click(); });
  return app.Logged("Update FW -> OK") ? 0 : 1;
}

// "Crypt" with HEX chosen and the version V.
int MakePackageCommand(App& app, std::vector<std::string>& args) {
  auto version = TakeOption(args, "--version");
  if (!version) throw UsageError{"make-package needs --version V"};
  const auto signKey = TakeOption(args, "--sign"), keyPassword = TakeOption(args, "--key-password-file"),
             comment = TakeOption(args, "--trusted-comment");
  if (!signKey && (keyPassword || comment))
    throw UsageError{"--key-password-file and --trusted-comment go with --sign"};
  const std::string hex = OnePositional(args, "plain image file");
  app.window.Padmin.SetVisible(true);
  app.window.lfv.SetText(*version);
  // Answers the open-file dialog that the Crypt button raises, so the HEX file is chosen without a
  // prompt.
  app.services.nextOpenFile = hex;
  app.form.RunCommand([&] { app.form.LMDButton2Click(); });
  // Signing and printing happen only after the package was reported as written with "OK".
  if (app.services.lastMessage != "OK") return 1;
  if (signKey) SignPackageFile(FirmwarePackageName(hex, *version), *signKey, keyPassword, comment);
  std::printf("%s\n", OutsideName(FirmwarePackageName(hex, *version)).c_str());
  return 0;
}

int VerifyPackageCommand(App& app, std::vector<std::string>& args) {
  // The arguments must be exactly the package (BIN) and the plain image (HEX), in that order.
  if (args.size() != 2) throw UsageError{"verify-package needs BIN and HEX"};
  app.form.RunCommand([&] { VerifyFirmwarePackage(app.s(), args[0], args[1]); });
  const bool signatureOk = PrintSignature(app, args[0]);
  // The signature line is printed even when the verification failed; both must pass for status 0.
  return app.services.lastMessage == "OK" && signatureOk ? 0 : 1;
}

}  // namespace v5::cli
