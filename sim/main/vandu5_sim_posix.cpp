#include <pthread.h>

#include <csignal>

#include "sim/main/vandu5_sim.h"

namespace {

sigset_t stopSignals;

}  // namespace

void PrepareStop() {
  // Blocked before the server threads start, so that only sigwait sees them.
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
}

void WaitForStop() {
  int sig = 0;
  sigwait(&stopSignals, &sig);
}

int main(int argc, char** argv) {
  return SimulatorMain({argv + 1, argv + argc});
}
