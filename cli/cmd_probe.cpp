/*
 * Runs the presence probe alone: an optional --attempts count and no other argument, then the
 * probe inside the form's command runner, whose outcome becomes the exit status.
 */
#include <cstdlib>

#include "base/outside_text.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "device/authorise.h"

namespace v5::cli {

// The presence probe alone, with N attempts in all.
int ProbeCommand(App& app, std::vector<std::string>& args) {
  long attempts = 1;
  if (auto v = TakeOption(args, "--attempts")) {
    char* end = nullptr;
    attempts = std::strtol(v->c_str(), &end, 10);
    if (v->empty() || *end || attempts < 1 || attempts > 256)
      throw UsageError{"--attempts: expected a number from 1 to 256, got \"" + OutsideText(*v) + "\""};
  }
  if (!args.empty()) throw UsageError{"probe: unexpected argument \"" + OutsideText(args.front()) + "\""};
  app.RequireHost();
  app.ApplyModes();
  ProbeOutcome outcome = ProbeOutcome::NoAnswer;
  // The probe is given attempts - 1, so 1..256 maps onto 0..255 and fits std::uint8_t; the status
  // is 0 only when the runner ran and the device answered.
  const bool ran =
      app.form.RunCommand([&] { outcome = ProbeDevice(app.s(), static_cast<std::uint8_t>(attempts - 1)); });
  return ran && outcome == ProbeOutcome::Answered ? 0 : 1;
}

}  // namespace v5::cli
