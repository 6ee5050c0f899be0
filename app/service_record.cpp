#include "app/service_record.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "firmware/package.h"
#include "platform/codepage.h"
#include "platform/datetime.h"
#include "base/errors.h"
#include "platform/files.h"
#include "base/outside_text.h"
#include "platform/secrets.h"

namespace v5 {
namespace {

using json = nlohmann::ordered_json;

std::string Dump(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

json Optional(const auto& value) {
  return value ? json(*value) : json(nullptr);
}

json ToJson(const RecordEntry& e, const std::vector<std::string>& log) {
  json files = json::array();
  for (const RecordFile& f : e.files) {
    json file = {
        {"role", f.role}, {"path", f.path}, {"size", Optional(f.size)}, {"sha256", Optional(f.sha256)}};
    if (f.role == "firmware") file["version"] = Optional(f.version);
    if (f.signature)
      file["signature"] =
          *f.signature ? json{{"state", (*f.signature)->state}, {"key", (*f.signature)->key}} : json(nullptr);
    files.push_back(std::move(file));
  }
  json backup = nullptr;
  if (e.backup)
    backup = {{"path", e.backup->path}, {"sha256", e.backup->sha256}, {"kept", Optional(e.backup->kept)}};
  return {
      {"start", IsoUtc(e.start)},
      {"end", IsoUtc(e.end)},
      {"program", e.program},
      {"version", e.version},
      {"user", Optional(e.user)},
      {"address", e.address},
      {"command", e.command},
      {"files", files},
      {"backup", backup},
      {"outcome", OutcomeText(e.outcome)},
      {"ok", e.outcome == DeviceOutcome::Ok},
      {"reason", ReasonCode(e.reason)},
      {"log", log},
  };
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
  throw std::runtime_error(what + " " + path + ": " + std::strerror(err));
}

// A folder of this user's or root's: another user could plant at its names what the record must not
// meet (a FIFO, a link).
void RefuseFolderOfAnotherUser(const std::string& path, const FileStatus& st) {
  if (!st.ownedByUser && !st.ownedBySystem)
    throw std::runtime_error("Not using a folder of another user: " + OutsideName(path));
}

// A folder that is ours to write in: made (0700) with its parents where missing. A symbolic link in
// its place is followed only when it belongs to this user; anything else there is refused, and so
// is the folder (`path` itself, not the parents on the way) when it belongs to another user.
void MakeOwnFolder(const std::string& path, bool ownerChecked = true) {
  FileStatus st = LinkStatusOf(path);
  if (st.kind != FileKind::Missing) {
    if (st.kind == FileKind::Link) {
      if (!st.ownedByUser) Fail("Not following a link of another user:", path, EPERM);
      st = StatusOf(path);
      if (st.kind == FileKind::Missing) Fail("Cannot use the folder", path, st.error ? st.error : ENOENT);
    }
    if (st.kind != FileKind::Folder) Fail("Not a folder:", path, ENOTDIR);
    if (ownerChecked) RefuseFolderOfAnotherUser(path, st);
    return;
  }
  if (st.error != 0) Fail("Cannot use the folder", path, st.error);
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) MakeOwnFolder(path.substr(0, slash), false);
  if (const int err = MakeFolder(path); err != 0 && err != EEXIST) Fail("Cannot make the folder", path, err);
  if (ownerChecked) RefuseFolderOfAnotherUser(path, StatusOf(path));
}

// The failed step in the words of the record's messages.
[[noreturn]] void Fail(const FileFailure& failure, const std::string& path) {
  const std::string step = failure.step;
  if (step == "kind") throw std::runtime_error(OutsideName(path) + " is not a regular file");
  const std::string what = step == "open"     ? "Cannot open"
                           : step == "lock"   ? "Cannot lock"
                           : step == "read"   ? "Cannot read"
                           : step == "create" ? "Cannot create"
                                              : "Cannot write";
  Fail(what, path, failure.error);
}

}  // namespace

std::string RecordLine(const RecordEntry& entry) {
  std::string line = Dump(ToJson(entry, entry.log));
  if (line.size() < kRecordLineLimit) return line;
  // Keep as many of the first log lines as fit beside the rest, then say how many were cut.
  const std::size_t fixed = Dump(ToJson(entry, {})).size();
  std::vector<std::string> kept;
  std::size_t used = fixed + 64;  // room for the line that tells of the cut
  for (const std::string& l : entry.log) {
    const std::size_t size = Dump(json(l)).size() + 1;
    if (used + size >= kRecordLineLimit) break;
    used += size;
    kept.push_back(l);
  }
  const std::size_t cut = entry.log.size() - kept.size();
  kept.push_back("[" + std::to_string(cut) + " log lines cut]");
  line = Dump(ToJson(entry, kept));
  // Fields other than the log are bounded far below the limit; should they ever not be, the log
  // goes entirely.
  if (line.size() >= kRecordLineLimit)
    line = Dump(ToJson(entry, {"[" + std::to_string(entry.log.size()) + " log lines cut]"}));
  return line;
}

std::vector<std::string> KeptBackupFolderNames(const std::string& address) {
  std::string earlier;
  for (const char c : address) {
    const bool keep =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    earlier += keep ? c : '_';
  }
  if (earlier.find_first_not_of('.') == std::string::npos) earlier.assign(earlier.size(), '_');
  if (earlier.empty()) earlier = "_";
  std::vector<std::string> names{SafeAddress(address)};
  if (earlier != names.front()) names.push_back(earlier);
  return names;
}

std::optional<std::string> RecordUser(const std::string& userName, bool expert,
                                      const std::optional<std::string>& serviceCredential) {
  if (expert || (serviceCredential && userName == *serviceCredential)) return std::string("service");
  if (userName.empty()) return std::nullopt;
  return userName;
}

namespace {

void TakeDigest(RecordFile& f, const std::optional<FileDigest>& digest) {
  if (!digest) return;
  f.size = digest->size;
  f.sha256 = digest->sha256;
}

}  // namespace

std::vector<RecordFile> RecordFilesOf(const std::string& firmware, const std::string& configuration,
                                      const std::string& webImage, bool hash) {
  std::vector<RecordFile> out;
  const auto add = [&out, hash](const char* role, const std::string& path) {
    if (path.empty()) return;
    RecordFile f{role, AbsolutePath(path), std::nullopt, std::nullopt, std::nullopt};
    if (!hash) {
      out.push_back(std::move(f));
      return;
    }
    TakeDigest(f, DigestOfFile(path));
    out.push_back(std::move(f));
  };
  add("firmware", firmware);
  if (!out.empty() && FirmwareKindOf(firmware) == FirmwareFileKind::Package) {
    try {
      const FirmwareSelection sel = InspectFirmwareFile(firmware);
      if (sel.state == FirmwareSelection::State::Valid) out.back().version = Cp1250ToUtf8(sel.version);
    } catch (const std::exception&) {
      // Unreadable: the run says so itself.
    }
  }
  add("configuration", configuration);
  add("web-image", webImage);
  return out;
}

void CompleteRecordFiles(std::vector<RecordFile>& files, const std::vector<FileRead>& read) {
  for (RecordFile& f : files) {
    if (f.sha256) continue;
    const auto it =
        std::find_if(read.begin(), read.end(), [&f](const FileRead& r) { return r.path == f.path; });
    if (it != read.end())
      TakeDigest(f, FileDigest{it->size, it->sha256});
    else
      TakeDigest(f, DigestOfFile(f.path));
  }
}

std::string DefaultRecordFolder() {
  return UserRecordFolder().value_or("");
}

std::string CompactUtc(ReportClock::time_point t) {
  const std::time_t seconds = ReportClock::to_time_t(t);
  const std::tm utc = UtcTimeOf(seconds);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &utc);
  return buf;
}

void ServiceRecord::Append(const std::string& line) const {
  MakeOwnFolder(folder_);
  const std::string path = file();
  // Appended whole under the lock; a line that cannot be finished is taken off again.
  if (const auto failure = AppendLocked(path, line + "\n")) Fail(*failure, path);
}

std::string ServiceRecord::KeptBackupFolder(const std::string& address) const {
  return folder_ + "/" + kKeptBackupFolder + "/" + SafeAddress(address);
}

void ServiceRecord::CheckBeforeReading(const std::optional<std::string>& address) const {
  const auto refuse = [](const std::string& reason) {
    throw CommandError("Cannot write the service record: " + reason);
  };
  // Only what exists: a missing folder or record is simply empty.
  const auto checkFolder = [&refuse](const std::string& path) {
    const FileStatus st = StatusOf(path);
    if (st.kind != FileKind::Folder) return false;
    try {
      RefuseFolderOfAnotherUser(path, st);
    } catch (const std::runtime_error& e) {
      refuse(e.what());
    }
    return true;
  };
  if (!checkFolder(folder_)) return;
  // Told without opening it: opening a FIFO would wait for a writer.
  if (StatusOf(file()).kind == FileKind::Other) refuse(OutsideName(file()) + " is not a regular file");
  const std::string kept = folder_ + "/" + kKeptBackupFolder;
  if (!checkFolder(kept)) return;
  if (address) {
    for (const std::string& name : KeptBackupFolderNames(*address)) checkFolder(kept + "/" + name);
    return;
  }
  std::error_code ec;
  for (const auto& device : std::filesystem::directory_iterator(FsPath(kept), ec))
    checkFolder(Utf8Path(device.path()));
}

std::string ServiceRecord::KeepBackup(const std::string& address, ReportClock::time_point when,
                                      const std::string& name, const std::vector<std::uint8_t>& data) const {
  const std::string folder = KeptBackupFolder(address);
  // The file's own name only: a folder part, or on Windows a drive, must not lead elsewhere.
  const std::string last = ExtractFileName(name);
  if (last.empty() || last == "." || last == "..") Fail("Not a file name:", OutsideName(name), EINVAL);
  MakeOwnFolder(folder_);
  MakeOwnFolder(folder_ + "/" + kKeptBackupFolder);
  MakeOwnFolder(folder);
  const std::string stamp = CompactUtc(when);
  for (int n = 1;; ++n) {
    const std::string path = folder + "/" + stamp + (n == 1 ? "" : "-" + std::to_string(n)) + "-" + last;
    if (!LiesWithin(path, folder)) Fail("Not inside its folder:", OutsideName(path), EINVAL);
    const auto failure = CreateNewFile(path, data);
    if (failure && failure->error == EEXIST && std::string(failure->step) == "create" && n < 10000) continue;
    if (failure) Fail(*failure, path);
    return path;
  }
}

}  // namespace v5
