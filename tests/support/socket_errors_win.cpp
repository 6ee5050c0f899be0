#include <windows.h>
#include <winsock2.h>

#include "support/socket_errors.h"

namespace v5::test {

const int kConnectionRefused = WSAECONNREFUSED;
const int kConnectionReset = WSAECONNRESET;

// wine's ntdll names its version; Windows' does not.
bool PeerResetReadsAsClose() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace v5::test
