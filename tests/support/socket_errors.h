// The numbers of the socket errors that tests bring about. Windows numbers its socket errors apart
// from the C library's, so a message that quotes one differs by system in its number and text.
#pragma once

namespace v5::test {

#ifdef _WIN32
inline constexpr int kConnectionRefused = 10061;  // WSAECONNREFUSED
inline constexpr int kConnectionReset = 10054;    // WSAECONNRESET
#else
inline constexpr int kConnectionRefused = 111;  // ECONNREFUSED
inline constexpr int kConnectionReset = 104;    // ECONNRESET
#endif

}  // namespace v5::test
