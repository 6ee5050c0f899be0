#pragma once

#include <cstdint>

namespace v5 {
struct Session;

void SendConfiguration(Session& s, bool refreshAfterWrite);
void WriteImageRange(Session& s, int startAddress, int endAddress, std::uint8_t finalStatus, bool closeAfter);
}  // namespace v5
