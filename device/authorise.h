// File checks, presence probe, login and the permission decision before uploads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace v5 {

struct Session;

void CheckSelectedFiles(Session& s, bool MpfsWanted, bool ConfWanted, bool FwWanted);
void AuthoriseUpload(Session& s, std::uint8_t ExtraAttempts);
bool DeviceLogin(Session& s);
void ClearArpEntry(Session& s);

}  // namespace v5
