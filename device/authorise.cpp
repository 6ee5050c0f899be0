#include "device/authorise.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "device/session.h"
#include "platform/codepage.h"
#include "base/errors.h"
#include "platform/files.h"
#include "platform/net.h"
#include "base/outside_text.h"
#include "platform/process.h"
#include "platform/secrets.h"

namespace v5 {
namespace {

constexpr std::size_t kProbeReadSize = 8192;
constexpr int kAttemptPauseMs = 1000;
constexpr std::size_t kCredentialBytes = 8;  // each login field: 8 bytes of text and a zero

std::string DeviceAddress(Session& s) {
  return s.controls.TargetSystemEdit->Text();
}

// Shows the login dialog; true when the operator confirmed it.
bool AskLogin(Session& s) {
  s.services.ShowLoginDialog();
  if (!s.op.LoginConfirmed) s.run.Fail(Reason::LoginCancelled);
  return s.op.LoginConfirmed;
}

// One credential as the bytes it travels as, or the reason it cannot travel. The reason never
// carries the credential itself.
std::optional<std::vector<std::uint8_t>> CredentialBytes(const std::string& utf8, const std::string& what,
                                                         std::string& why) {
  std::optional<std::string> cp = Utf8ToCp1250(utf8);
  if (!cp) {
    why = what + " obsahuje znak, který nemá kód ve Windows-1250";
    return std::nullopt;
  }
  WipeOnExit wipe(*cp);
  if (cp->size() > kCredentialBytes) {
    why = what + " je delší než " + std::to_string(kCredentialBytes) + " znaků";
    return std::nullopt;
  }
  return std::vector<std::uint8_t>(cp->begin(), cp->end());
}

// Sends the probe request; gives the device's address it went to.
std::uint32_t SendProbe(Session& s, const std::string& address) {
  UdpSocket& socket = s.probeSocket;
  std::string error;
  if (!socket.IsOpen()) {
    // Kept for the whole run, so every probe leaves from the same local port.
    if (!socket.Open(&error)) throw CommandError("Probe socket: " + error);
    socket.EnableReceiveErrors();
  }
  const std::optional<std::uint32_t> ip = ResolveIPv4(address, &error);
  if (!ip) {
    s.run.Fail(Reason::NoAnswer);
    throw CommandError(error);
  }
  if (!socket.SendTo({*ip, s.endpoints.probe}, std::vector<std::uint8_t>{'D'}, &error))
    throw CommandError("Probe to " + address + ": " + error);
  return *ip;
}

// Waits up to `waitMs` for the device's answer. Only the device's address answers for it (from any
// port): datagrams from elsewhere, and reports about datagrams sent elsewhere (an earlier probe to
// another address), are passed over within the same wait.
UdpSocket::Result AwaitProbeAnswer(UdpSocket& socket, std::uint32_t device, int waitMs, Bytes& reply) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    Endpoint from;
    const UdpSocket::Result r =
        socket.Receive(reply, from, static_cast<int>(std::max<long long>(left, 0)), kProbeReadSize);
    if (r == UdpSocket::Result::Timeout || from.ip == device) return r;
  }
}

}  // namespace

void CheckSelectedFiles(Session& s, bool MpfsWanted, bool ConfWanted, bool FwWanted) {
  UploadFlags& f = s.flags;
  f.MpfsFileReady = f.ConfFileReady = f.FwFileReady = false;
  const bool all = MpfsWanted && ConfWanted && FwWanted;

  struct Target {
    bool wanted;
    FileEdit* field;
    const char* word;
    bool& ready;
  };
  const Target targets[] = {
      {MpfsWanted, s.controls.mpfsname, "MPFS", f.MpfsFileReady},
      {ConfWanted, s.controls.cfname, "Conf", f.ConfFileReady},
      {FwWanted, s.controls.Fname, "FW", f.FwFileReady},
  };
  for (const Target& t : targets) {
    if (!t.wanted) continue;
    const std::string name = t.field->Text();
    if (name.empty()) {
      // Send all goes ahead with the files it has.
      if (all) continue;
      s.run.Fail(Reason::FileMissing);
      s.services.ShowMessage(s.LangText("hvsoub") + t.word);
      return;
    }
    if (!FileExists(name)) {
      s.run.Fail(Reason::FileMissing);
      s.services.ShowMessage(s.LangText("hesoub") + ": " + OutsideName(name));
      return;
    }
    t.ready = true;
  }
}

ProbeOutcome ProbeDevice(Session& s, std::uint8_t ExtraAttempts) {
  const std::string address = DeviceAddress(s);
  const int attempts = ExtraAttempts + 1;
  for (int i = 0; i < attempts; ++i) {
    const std::uint32_t device = SendProbe(s, address);
    Bytes reply;
    const UdpSocket::Result r = AwaitProbeAnswer(s.probeSocket, device, s.link.probeWaitMs, reply);
    if (r == UdpSocket::Result::Datagram && !reply.empty()) {
      s.Log("Vandu5.1 na " + address + " : OK");
      return ProbeOutcome::Answered;
    }
    if (r == UdpSocket::Result::Error && ExtraAttempts == 0) {
      // The host is there but rejects the probe: the device's firmware may be broken, so a
      // firmware upload is still worth trying.
      s.Log("Vandu5.1 na " + address + " : nedostupný");
      s.run.Fail(Reason::NoAnswer);
      return ProbeOutcome::Unreachable;
    }
    s.Log("Vandu5.1 na " + address + " : neodpovídá");
    if (s.controls.Charp->Checked() && s.controls.Charp->Visible()) ClearArpEntry(s);
    s.services.Pause(kAttemptPauseMs);
  }
  s.Log("Vandu5.1 na: " + address + " nedostupný");
  s.run.Fail(Reason::NoAnswer);
  return ProbeOutcome::NoAnswer;
}

void AuthoriseUpload(Session& s, std::uint8_t ExtraAttempts) {
  UploadFlags& f = s.flags;
  f.FwAllowed = f.ConfAllowed = f.MpfsAllowed = false;

  // Firmware alone is judged by the device itself through the credentials of its write request.
  if (!f.MpfsFileReady && !f.ConfFileReady && f.FwFileReady) {
    f.FwAllowed = s.ExpertMode() || AskLogin(s);
    return;
  }

  switch (ProbeDevice(s, ExtraAttempts)) {
    case ProbeOutcome::Unreachable:
      f.FwAllowed = true;
      return;
    case ProbeOutcome::NoAnswer:
      f.FwAllowed = s.ExpertMode() || AskLogin(s);
      return;
    case ProbeOutcome::Answered:
      break;
  }

  bool accepted = false;
  if (s.op.UserName.empty() || s.op.Password.empty()) {
    if (!AskLogin(s)) return;
    accepted = DeviceLogin(s);
  } else {
    accepted = DeviceLogin(s);
    if (!accepted) {
      if (!AskLogin(s)) return;
      accepted = DeviceLogin(s);
    }
  }
  if (accepted) {
    f.FwAllowed = f.ConfAllowed = f.MpfsAllowed = true;
  } else {
    s.Log("Login error");
    s.run.Fail(Reason::LoginRefused);
    f.FwAllowed = true;
  }
}

bool DeviceLogin(Session& s) {
  std::string why;
  auto user = CredentialBytes(s.op.UserName, "Jméno", why);
  auto password = user ? CredentialBytes(s.op.Password, "Heslo", why) : std::nullopt;
  if (!user || !password) {
    s.services.SetBusyCursor(false);
    s.services.ShowMessage("Jméno a heslo nelze poslat do přístroje: " + why);
    s.run.Fail(Reason::LoginRefused);
    return false;
  }
  DeviceLink& link = s.link;
  {
    // However the exchange ends, the credentials leave the packet with it: no later request or
    // short reply can carry them on.
    auto& credentials = link.DevicePacket.Data;
    WipeOnExit wipeCredentials(credentials);
    packets::Login(link.DevicePacket, *user, *password);
    Wipe(*user);
    Wipe(*password);
    link.DeviceTransaction(true);
  }
  return !link.LinkFailed && link.DevicePacket.Status == 1;
}

void ClearArpEntry(Session& s) {
  s.Log("Clear ARP");
  s.services.ProcessMessages();
  const std::string address = DeviceAddress(s);
  // Only a plain address goes to the tool; anything else could be read as one of its options, or
  // ("010.1.1.1") as another address. Where the tool is missing nothing is started and the entry
  // simply ages out.
  if (IsDottedIPv4(address)) SpawnArpTool({"-d", address});
}

}  // namespace v5
