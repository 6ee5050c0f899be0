#include "webimage/send.h"

#include <algorithm>

#include "device/session.h"
#include "base/outside_text.h"
#include "webimage/form_data.h"
#include "webimage/mpfs.h"

namespace v5 {
namespace {

// The hourglass for as long as the upload runs, the normal cursor again however it ends.
class BusyCursor {
 public:
  explicit BusyCursor(Services& services) : services_(services) { services_.SetBusyCursor(true); }
  ~BusyCursor() { services_.SetBusyCursor(false); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  Services& services_;
};

// The text after "Error encountered during POST: ": a refusal's status line as the device sent it,
// or what went wrong on the way, both made safe to show.
std::string PostErrorText(const std::exception& e) {
  if (const auto* http = dynamic_cast<const HttpError*>(&e); http && !http->StatusLine().empty())
    return OutsideText(http->StatusLine());
  return EscapeOutside(e.what());
}

}  // namespace

void IdHTTP1Authorization(Session& s, bool& handled) {
  handled = false;
  s.Log("Authorization required: no user name given");
}

void SendWebImage(Session& s) {
  Controls& c = s.controls;
  const std::string path = c.mpfsname->Text();
  if (FileExists(path) && !HasMpfsSignature(path)) {
    s.run.Fail(Reason::FileInvalid);
    s.Log("Soubor není MPFS");
    return;
  }
  s.Log("Update MPFS ->");
  s.services.ProcessMessages();
  BusyCursor busy(s.services);

  const CivilTime now = CivilFromDayCount(s.services.Now()).value_or(CivilTime{});
  FileFormData form(path, "File1", FormDataBoundary(now));
  // The record's hash: from the bytes as the upload reads them, the rest of the file after them
  // however the upload ends.
  struct KeepDigest {
    Session& s;
    FileFormData& form;
    const std::string& path;
    ~KeepDigest() {
      if (!s.run.digestFiles) return;
      try {
        if (auto d = form.Digest())
          s.run.filesRead.push_back({AbsolutePath(path), d->size, std::move(d->sha256)});
      } catch (const std::exception&) {
        // The record then reads the file itself.
      }
    }
  } keepDigest{s, form, path};
  if (s.run.digestFiles) form.HashFile();
  std::string reply;
  try {
    HttpClient& http = s.IdHTTP1;
    http.ResetRequest();
    http.Request.BasicAuthentication = true;
    http.Request.Username = s.op.UserName;
    http.Request.Password = s.op.Password;
    reply = http.Post(c.TargetSystemEdit->Text(), s.endpoints.http, "/mpfsupload", form);
  } catch (const std::exception& e) {
    // A failed request never counts as stored, whatever part of a page arrived before it failed.
    s.run.FailFrom(e);
    s.Log("Error encountered during POST: " + PostErrorText(e));
    return;
  }
  if (std::search(reply.begin(), reply.end(), kMpfsStoredMarker.begin(), kMpfsStoredMarker.end()) !=
      reply.end()) {
    s.run.webImageSent = true;
    s.Log("MPFS uložen");
    s.Log("Update MPFS -> OK");
  } else {
    s.run.Fail(Reason::DeviceRefused);  // a reply without the success marker
  }
}

}  // namespace v5
