// The numbers of the socket errors that tests bring about. Windows numbers its socket errors apart
// from the C library's, so a message that quotes one differs by system in its number and text.
#pragma once

namespace v5::test {

extern const int kConnectionRefused;  // 111 on Linux, 10061 on Windows
extern const int kConnectionReset;    // 104 on Linux, 10054 on Windows

}  // namespace v5::test
