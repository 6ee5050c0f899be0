#include <cstdio>

#include "cli/cli.h"
#include "base/outside_text.h"

namespace v5::cli {
namespace {

// The current language's texts as a language file, for translators.
int Texts(App& app, std::vector<std::string>& args) {
  if (!args.empty()) throw UsageError{"texts: unexpected argument \"" + OutsideText(args.front()) + "\""};
  const std::string file = CurrentTextsFile(app.form.languages(), app.s().texts);
  std::fwrite(file.data(), 1, file.size(), stdout);
  std::fflush(stdout);
  return app.form.languages().LoadFailed() ? 1 : 0;
}

const bool registered = Register("texts", Texts);

}  // namespace
}  // namespace v5::cli
