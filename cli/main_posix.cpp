/*
 * Passes every argument after the program's name to the shared Main.
 */
#include "cli/cli.h"

int main(int argc, char** argv) {
  return v5::cli::Main({argv + 1, argv + argc});
}
