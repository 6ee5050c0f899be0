/*
 * Checks firmware files against detached minisign signatures made with trusted keys, and hands the
 * checked bytes to the upload. The trusted keys are each .pub file of a key folder plus the files
 * the session names, and any key found in the folder makes a signature required. CheckSignature
 * turns the FILE.minisig beside a file into a SignatureVerdict. CheckFirmwareFile reports that
 * verdict and keeps the verified bytes in the session, and TakeCheckedFirmware hands those same
 * bytes out once, so the bytes uploaded are the bytes that were verified.
 */
#include "firmware/signature.h"

#include "device/session.h"
#include "firmware/package.h"
#include "platform/codepage.h"
#include "base/errors.h"
#include "platform/files.h"
#include "base/outside_text.h"
#include "platform/secrets.h"

namespace v5 {
namespace {

[[noreturn]] void RefuseKeys(const std::string& name, const std::string& what) {
  throw InvalidFileError("Trusted keys: " + OutsideName(name) + ": " + what);
}

void AddKeyFile(TrustedKeys& keys, const std::string& path) {
  const FileStatus st = StatusOf(path);
  if (st.kind == FileKind::Missing) RefuseKeys(path, "no such file");
  if (st.kind != FileKind::Regular) RefuseKeys(path, "not a regular file");
  // Reading is capped at kKeyFileLimit, and any parse failure ends the whole load.
  const std::string text = ReadSmallFile(path, kKeyFileLimit);
  keys.keys.push_back(ParseMinisignPublicKey(text, path));
}

}  // namespace

std::string SignatureFileOf(const std::string& path) {
  return path + ".minisig";
}

TrustedKeys LoadTrustedKeys(const std::string& folder, const std::vector<std::string>& files) {
  TrustedKeys keys;
  keys.folder = folder;
  const FileStatus link = LinkStatusOf(folder);
  // A folder reached through a link is accepted only when the link belongs to the user, and the
  // target's status then decides.
  if (link.kind == FileKind::Link && !link.ownedByUser) RefuseKeys(folder, "a link of another user");
  const FileStatus st = link.kind == FileKind::Link ? StatusOf(folder) : link;
  // A missing folder is allowed and gives no folder keys; anything else that is not a folder stops
  // the load.
  if (st.kind != FileKind::Missing && st.kind != FileKind::Folder) RefuseKeys(folder, "not a folder");
  if (st.kind == FileKind::Folder) {
    for (const std::string& name : ListFileNames(folder)) {
      // The extension is matched in any letter case.
      if (UpperAscii(ExtractFileExt(name)) != ".PUB") continue;
      AddKeyFile(keys, folder + "/" + name);
    }
    // This is true only when at least one key came from the folder, which makes signatures
    // required through SignatureRequired.
    keys.fromFolder = !keys.keys.empty();
  }
  // Named files are added after the folder keys, and a missing one throws.
  for (const std::string& file : files) AddKeyFile(keys, file);
  return keys;
}

const char* SignatureStateCode(SignatureState state) {
  switch (state) {
    case SignatureState::Good:
      return "good";
    case SignatureState::Bad:
      return "bad";
    case SignatureState::Untrusted:
      return "untrusted";
    case SignatureState::Missing:
      return "missing";
    case SignatureState::None:
      break;
  }
  return "";
}

SignatureVerdict CheckSignature(const std::string& path, std::string_view data, const TrustedKeys& keys,
                                bool required) {
  SignatureVerdict v;
  const std::string sigPath = SignatureFileOf(path);
  // LinkStatusOf looks at the path itself, so any entry with the signature's name counts as
  // present.
  if (LinkStatusOf(sigPath).kind == FileKind::Missing) {
    // With no signature file the verdict is Missing when a signature is required, and otherwise
    // None.
    if (required) v.state = SignatureState::Missing;
    return v;
  }
  // Each failure below leaves Bad in place unless it sets another state.
  v.state = SignatureState::Bad;
  MinisignSignature sig;
  try {
    const FileStatus st = StatusOf(sigPath);
    if (st.kind != FileKind::Regular) throw InvalidFileError(OutsideName(sigPath) + ": not a regular file");
    if (st.size > kSignatureFileLimit)
      throw InvalidFileError(OutsideName(sigPath) + ": the signature file is larger than " +
                             std::to_string(kSignatureFileLimit) + " bytes");
    sig = ParseMinisignSignature(ReadSmallFile(sigPath, kSignatureFileLimit), sigPath);
  } catch (const CommandError& e) {
    // A read or parse failure becomes the Bad verdict's detail.
    v.detail = e.what();
    return v;
  }
  v.keyId = KeyIdText(sig.keyId);
  const MinisignPublicKey* key = nullptr;
  // Only the key id selects the key, since VerifyMinisignSignature does not compare ids. When two
  // keys share an id, the last one wins.
  for (const MinisignPublicKey& k : keys.keys)
    if (k.keyId == sig.keyId) key = &k;
  if (!key) {
    v.state = SignatureState::Untrusted;
    return v;
  }
  if (!VerifyMinisignSignature(sig, *key, data)) {
    v.detail = OutsideName(sigPath) + ": the signature does not match the file (damaged or changed)";
    return v;
  }
  v.state = SignatureState::Good;
  v.trustedComment = sig.trustedComment;
  return v;
}

std::string DescribeSignature(const SignatureVerdict& v) {
  switch (v.state) {
    case SignatureState::None:
      return "none";
    case SignatureState::Good:
      return "good (key " + v.keyId + ", \"" + OutsideText(v.trustedComment) + "\")";
    case SignatureState::Bad:
      return "bad: " + v.detail;
    case SignatureState::Untrusted:
      return "untrusted (key " + v.keyId + ")";
    case SignatureState::Missing:
      return "missing";
  }
  return "none";
}

TrustedKeys SessionTrustedKeys(Session& s) {
  const std::string folder =
      s.signatures.keyFolder.value_or(s.services.ExecutableFolder() + kTrustedKeyFolder);
  return LoadTrustedKeys(folder, s.signatures.keyFiles);
}

bool SignatureRequired(Session& s, const TrustedKeys& keys) {
  return s.signatures.required || keys.fromFolder;
}

SignatureVerdict InspectSignature(Session& s, const std::string& path) {
  const TrustedKeys keys = SessionTrustedKeys(s);
  const Bytes data = ReadFirmwareFile(path);
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  return CheckSignature(path, bytes, keys, SignatureRequired(s, keys));
}

bool CheckFirmwareFile(Session& s, const std::string& path, SignatureVerdict* verdict) {
  s.checkedFirmware.reset();
  const TrustedKeys keys = SessionTrustedKeys(s);
  // Without a signature the file is not read here: the upload reads it as it always has.
  std::optional<Bytes> data;
  if (LinkStatusOf(SignatureFileOf(path)).kind != FileKind::Missing) data = ReadFirmwareFile(path);
  // With no data the view is empty, and CheckSignature returns before using it because the
  // signature file is absent.
  const std::string_view bytes =
      data ? std::string_view(reinterpret_cast<const char*>(data->data()), data->size()) : std::string_view();
  const SignatureVerdict v = CheckSignature(path, bytes, keys, SignatureRequired(s, keys));
  if (verdict) *verdict = v;
  // This is recorded for every outcome, and None gets an empty state code.
  s.run.firmwareSignature = SignatureFact{SignatureStateCode(v.state), v.keyId, path};
  switch (v.state) {
    case SignatureState::Bad:
      s.services.ShowMessage("Podpis souboru FW je neplatný: " + OutsideName(path));
      s.run.Fail(Reason::SignatureBad);
      return false;
    case SignatureState::Untrusted:
      s.services.ShowMessage("Soubor FW je podepsán neznámým klíčem " + v.keyId);
      s.run.Fail(Reason::SignatureUntrusted);
      return false;
    case SignatureState::Missing:
      s.services.ShowMessage("Soubor FW není podepsán: " + OutsideName(path));
      s.run.Fail(Reason::SignatureMissing);
      return false;
    case SignatureState::None:
    case SignatureState::Good:
      break;
  }
  // Only a file that was read is kept, which happens only when a signature file exists and the
  // verdict is Good.
  if (data) s.checkedFirmware = CheckedFirmware{path, std::move(*data)};
  return true;
}

std::optional<Bytes> TakeCheckedFirmware(Session& s, const std::string& path) {
  // A file cached for another path is never used; the check runs again for this one.
  if (!s.checkedFirmware || s.checkedFirmware->path != path) {
    if (!CheckFirmwareFile(s, path)) return std::nullopt;
    if (!s.checkedFirmware) return ReadFirmwareFile(path);  // no signature: read once, as always
  }
  Bytes data = std::move(s.checkedFirmware->data);
  // The cache is reset so the bytes are handed out once, and a later call checks the file again.
  s.checkedFirmware.reset();
  if (s.run.firmwareSignature && s.run.firmwareSignature->state == "good")
    s.Log("Podpis: OK (klíč " + s.run.firmwareSignature->key + ")");
  return data;
}

std::string DefaultTrustedComment(const std::string& path, std::string_view data) {
  const Bytes bytes(data.begin(), data.end());
  std::string comment = "file:" + OutsideName(ExtractFileName(path));
  // The version is added only for a package whose header is complete and starts with the model
  // tag; the 6 skips that tag.
  if (FirmwareKindOf(path) == FirmwareFileKind::Package) {
    const FirmwarePackageHeader h = ParseFirmwarePackageHeader(bytes);
    if (h.complete && h.headerText.rfind("Vandu5", 0) == 0)
      comment += " version:" + OutsideText(Cp1250ToUtf8(h.headerText.substr(6)));
  }
  // The hash covers the same bytes that were handed in, so the comment names exactly this content.
  return comment + " sha256:" + Sha256Hex(bytes);
}

}  // namespace v5
