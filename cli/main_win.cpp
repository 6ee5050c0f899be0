/*
 * Runs the shared Main with the arguments that ProgramStart builds from the wide command line.
 */
#include "cli/cli.h"
#include "platform/program_start_win.h"

int wmain(int argc, wchar_t** argv) {
  v5::ProgramStart start(argc, argv);
  return v5::cli::Main(std::move(start.args));
}
