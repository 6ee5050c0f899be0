// The web image upload: the MPFS image in mpfsname posted to the device's page /mpfsupload.
#pragma once

#include <string_view>

namespace v5 {
struct Session;

// "MPFS uložen" in Windows-1250: what the device's reply page says when it has stored the image.
inline constexpr std::string_view kMpfsStoredMarker{
    "MPFS ulo\x9E"
    "en"};

// Posts the file named in mpfsname and reports the outcome in the log. Callers make sure first that
// the file is ready and the upload permitted.
void SendWebImage(Session& s);

// The HTTP client's handler for a 401 reply to a request without a user name: one log line, and no
// credentials supplied (`handled` stays false).
void IdHTTP1Authorization(Session& s, bool& handled);

}  // namespace v5
