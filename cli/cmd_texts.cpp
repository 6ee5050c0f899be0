#include <cstdio>

#include "base/outside_text.h"
#include "cli/cli.h"
#include "cli/commands.h"

namespace v5::cli {

// The current language's texts as a language file, for translators.
int TextsCommand(App& app, std::vector<std::string>& args) {
  if (!args.empty()) throw UsageError{"texts: unexpected argument \"" + OutsideText(args.front()) + "\""};
  const std::string file = CurrentTextsFile(app.form.languages(), app.s().texts);
  std::fwrite(file.data(), 1, file.size(), stdout);
  std::fflush(stdout);
  return app.form.languages().LoadFailed() ? 1 : 0;
}

}  // namespace v5::cli
