#include <windows.h>

#include "platform/console.h"
#include "platform/program_start_win.h"
#include "sim/main/vandu5_sim.h"

void PrepareStop() {
  v5::CatchInterrupts();
}

void WaitForStop() {
  // Without a console to take Ctrl-C from, the simulator runs until it is ended.
  while (!v5::WaitForInterrupt()) ::Sleep(INFINITE);
}

int wmain(int argc, wchar_t** argv) {
  v5::ProgramStart start(argc, argv);
  return SimulatorMain(start.args);
}
