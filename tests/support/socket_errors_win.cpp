#include <winsock2.h>

#include "support/socket_errors.h"

namespace v5::test {

const int kConnectionRefused = WSAECONNREFUSED;
const int kConnectionReset = WSAECONNRESET;

}  // namespace v5::test
