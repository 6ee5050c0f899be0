/*
 * Takes the numbers from errno's names; the reset question always answers false.
 */
#include <cerrno>

#include "support/socket_errors.h"

namespace v5::test {

const int kConnectionRefused = ECONNREFUSED;
const int kConnectionReset = ECONNRESET;

bool PeerResetReadsAsClose() {
  return false;
}

}  // namespace v5::test
