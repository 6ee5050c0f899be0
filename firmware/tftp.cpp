#include "firmware/tftp.h"

#include "device/session.h"

namespace v5 {

TTFTPSend::TTFTPSend(Session& session) : session_(session) { TargetPort = "69"; }
TTFTPSend::~TTFTPSend() = default;

bool TTFTPSend::SendWithAck(std::uint16_t, std::uint16_t, const std::uint8_t*, std::size_t) { return false; }
bool TTFTPSend::UploadData(const std::string&, const std::string&) { return false; }

}  // namespace v5
