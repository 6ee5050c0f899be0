#include <cstdio>

#include "cli/cli.h"
#include "cli/commands.h"
#include "platform/files.h"

namespace v5::cli {

namespace {

// Puts FILE into the web image field; its change handler runs as in the window. The field starts
// empty, and an empty name raises no change, so the handler is run directly then.
bool ChooseMpfsFile(App& app, const std::string& file) {
  if (file.empty()) return app.form.RunHandler([&] { app.form.mpfsnameChange(); });
  return app.form.RunHandler([&] { app.window.mpfsname.SetText(file); });
}

}  // namespace

// Choosing FILE in the web image field: the label text.
int MpfsInfoCommand(App& app, std::vector<std::string>& args) {
  const std::string file = OnePositional(args, "web image file");
  if (!ChooseMpfsFile(app, file)) return 1;
  std::printf("%s\n", app.window.Label1.Text().c_str());
  if (app.window.Label1.Colour() != TextColour::WindowText) return 1;
  // The label of a good image says nothing more than its name: the verdict is said in words.
  std::uint64_t size = 0;
  ReadFileHead(file, 0, &size);
  std::printf("valid: MPFS image, %llu bytes\n", static_cast<unsigned long long>(size));
  return 0;
}

// The web image Send button.
int SendMpfsCommand(App& app, std::vector<std::string>& args) {
  const std::string file = OnePositional(args, "web image file");
  app.RequireHost();
  app.ApplyModes();
  ChooseMpfsFile(app, file);
  app.form.RunCommand([&] { app.form.LMDButton3Click(); });
  return app.Logged("Update MPFS -> OK") ? 0 : 1;
}

}  // namespace v5::cli
