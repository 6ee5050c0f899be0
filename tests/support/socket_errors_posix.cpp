#include <cerrno>

#include "support/socket_errors.h"

namespace v5::test {

const int kConnectionRefused = ECONNREFUSED;
const int kConnectionReset = ECONNRESET;

}  // namespace v5::test
