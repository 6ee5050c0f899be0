// Ctrl-C without harm: the first SIGINT starts nothing new and lets what runs finish, the second
// ends the program at once.
#pragma once

#include <functional>

namespace v5::cli {

// Takes over SIGINT for the rest of the run. At the first SIGINT `onFirst` runs, at the second
// `onSecond`; both on a thread of their own, never inside the signal handler. After `onSecond` the
// program ends at once with status 130.
void HandleInterrupts(std::function<void()> onFirst, std::function<void()> onSecond);

// True once the first SIGINT has come: nothing new may start.
bool StopRequested();

}  // namespace v5::cli
