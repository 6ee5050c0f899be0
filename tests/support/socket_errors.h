// The numbers of the socket errors that tests bring about. Windows numbers its socket errors apart
// from the C library's, so a message that quotes one differs by system in its number and text.
#pragma once

namespace v5::test {

extern const int kConnectionRefused;  // 111 on Linux, 10061 on Windows
extern const int kConnectionReset;    // 104 on Linux, 10054 on Windows

// True where a receive sees the peer's reset (RST) as an orderly close, 0 bytes: wine does so,
// where Linux and Windows give the reset error. The program still ends with its failure, in the
// words of a closed connection.
bool PeerResetReadsAsClose();

}  // namespace v5::test
