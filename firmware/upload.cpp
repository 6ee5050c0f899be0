#include "firmware/upload.h"

#include <memory>

#include "device/session.h"
#include "firmware/package.h"
#include "firmware/signature.h"
#include "firmware/tftp.h"
#include "platform/codepage.h"
#include "base/outside_text.h"
#include "platform/secrets.h"

namespace v5 {
namespace {

// A Windows-1250 text from the device as it may appear in a log line. One byte is one character,
// so only the bytes that can show are converted.
std::string DeviceText(const std::string& cp1250) {
  return OutsideText(Cp1250ToUtf8(cp1250.substr(0, kOutsideTextLimit + 1)));
}

}  // namespace

void SendFirmware(Session& s) {
  Controls& c = s.controls;
  s.Log("Update FW ->");
  s.services.ProcessMessages();
  s.FwUploadFailed = true;

  const std::string path = c.Fname->Text();
  const FirmwareFileKind kind = FirmwareKindOf(path);
  if (kind == FirmwareFileKind::Neither) {
    ReadFileHead(path, 0);  // still opened, so that an unreadable file is reported
    s.run.Fail(Reason::FileInvalid);
    return;
  }
  // The bytes whose signature was checked are the ones sent: the file is read once.
  std::optional<Bytes> file = TakeCheckedFirmware(s, path);
  if (!file) return;
  // The file is held whole: the record's hash comes from the bytes read here, before the image
  // takes the package's place.
  if (s.run.digestFiles)
    if (std::optional<FileDigest> digest = DigestOf(*file))
      s.run.filesRead.push_back({AbsolutePath(path), digest->size, std::move(digest->sha256)});
  Bytes image =
      kind == FirmwareFileKind::Package ? UnpackFirmwarePackage(std::move(*file)) : std::move(*file);

  auto client = std::make_unique<TTFTPSend>(s);
  client->TargetHost = c.TargetSystemEdit->Text();
  s.Log(s.LangText("hcil") + client->TargetHost);
  client->TargetPort = std::to_string(s.endpoints.tftp);
  client->Timeout = s.tftpWaits.requestTimeoutMs;
  client->DataTimeout = s.tftpWaits.dataTimeoutMs;
  s.Log(s.LangText("hlput") + OutsideName(ExtractFileName(path)));
  client->Data() = std::move(image);

  std::string user, password;
  WipeOnExit wipeUser(user), wipePassword(password);
  if (s.ExpertMode()) {
    if (!s.op.ServiceCredential) {
      s.Log("Servisní přihlašovací znak není nastaven (" + std::string(kServiceCredentialHint) + ")");
      s.run.Fail(Reason::NoCredentials);
      return;
    }
    user = password = *s.op.ServiceCredential;
  } else {
    user = s.op.UserName;
    password = s.op.Password;
  }
  // The device reads one byte per character, in Windows-1250.
  std::optional<std::string> user8 = Utf8ToCp1250(user), password8 = Utf8ToCp1250(password);
  WipeOnExit wipeUser8(user8), wipePassword8(password8);
  if (!user8 || !password8) {
    s.Log("Jméno nebo heslo obsahuje znak, který nelze poslat");
    s.run.Fail(Reason::LoginRefused);
    return;
  }

  if (client->UploadData(*user8, *password8)) {
    s.FwUploadFailed = false;
    s.run.firmwareSent = true;
    s.Log(s.LangText("hssoub"));
    s.Log("Update FW -> OK");
  } else if (client->ErrorCode() == 7) {
    s.Log(s.LangText("lerror"));
  } else {
    s.Log(s.LangText("perror"));
    s.Log("Error #" + std::to_string(client->ErrorCode()) + " - " + DeviceText(client->ErrorString()));
  }
  client.reset();
  s.Log(s.LangText("hcend"));
}

}  // namespace v5
