// Files, folders and file names: the one place where the rest of the program meets the file system.
// Names are UTF-8 throughout.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace v5 {

using Bytes = std::vector<std::uint8_t>;

// True when a regular file (or a link to one) of that name exists.
bool FileExists(const std::string& path);

// What a name stands for. `error` is the system's reason when the name could not be looked at (0
// when it simply does not exist, or was looked at).
enum class FileKind { Missing, Regular, Folder, Link, Other };
struct FileStatus {
  FileKind kind = FileKind::Missing;
  bool ownedByUser = false;    // by the user the program runs as
  bool ownedBySystem = false;  // by the system's administrator (root); never on Windows
  std::uint64_t size = 0;
  int error = 0;
};
// The status of what the name leads to (links followed).
FileStatus StatusOf(const std::string& path);
// The status of the name itself: a symbolic link is told as a Link.
FileStatus LinkStatusOf(const std::string& path);

// True when `path` names a folder (or a link to one).
bool FolderExists(const std::string& path);

// Makes the folder, private to the user (0700); its parent must exist. 0, EEXIST when something of
// that name is there already, or the system's reason.
int MakeFolder(const std::string& path);
// Makes every missing folder on the way to the last separator of `path` (a folder name ends with
// one), private to the user; failures are left to the folder's use.
void MakeFolders(const std::string& path);

// Names of the regular files (or links to one) directly in `folder`, sorted by their bytes, so that
// the order is the same on every machine. Empty when the folder cannot be listed.
std::vector<std::string> ListFileNames(const std::string& folder);

// The real folder of the running executable, with a trailing separator ("./" when unknown).
std::string ExecutableFolder();

// A fresh empty folder, private to the user, under the system's folder of temporary files; its name
// starts with `prefix`. Throws std::runtime_error when none can be made.
std::string MakeTemporaryFolder(const std::string& prefix);

// A step of the program's own record files that failed: which one ("open", "lock", "read",
// "write", "create") and the system's reason, or "kind" (error 0) when something other than a
// regular file stands at the name (a FIFO, a socket, a device, a folder).
struct FileFailure {
  const char* step;
  int error;
};

// Appends `text` to the file, made private (0600) when missing and never reached through a
// symbolic link, under an exclusive lock (FileLock) held for the write: writers in several
// programs each add whole pieces. A piece that cannot be written whole is taken off again. The
// file is opened without waiting (a FIFO planted at the name never holds the program up) and
// refused ("kind") unless it is a regular file.
std::optional<FileFailure> AppendLocked(const std::string& path, const std::string& text);

// Creates the file, private (0600), where no file or link of that name exists (EEXIST otherwise),
// with `data` on disk. The file appears whole or not at all: the data goes to a file without a name
// (O_TMPFILE), or where the file system has none to a hidden temporary file ("." + the name +
// ".tmp-" + six letters or digits), which is flushed and then linked to the name (a link fails
// where the name is taken); on Windows a temporary file moved to the name without replacing. A
// failed write, or a program ended during it, leaves no file at the name.
std::optional<FileFailure> CreateNewFile(const std::string& path, const Bytes& data);

// An exclusive lock of a file, the one AppendLocked takes, held while the object lives (made 0600
// when missing). Waits for a lock held elsewhere.
class FileLock {
 public:
  explicit FileLock(const std::string& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Held() const { return handle_ != -1; }

 private:
  std::intptr_t handle_ = -1;  // the system's: a descriptor, or a Windows HANDLE
};

// What decides the user's folders: the environment's values (empty when unset) and the home folder
// of the account the program runs as (from the account database), for when HOME is unset.
struct UserEnvironment {
  std::string xdgConfigHome;
  std::string home;
  std::string accountHome;
};

// This process's environment and account.
UserEnvironment CurrentUserEnvironment();

// The user's configuration folder (the XDG base directories), without a trailing separator:
// $XDG_CONFIG_HOME when it is an absolute path (the base directory rules ignore a relative one),
// else HOME/.config, else the account's home/.config.
std::string ConfigHomeOf(const UserEnvironment& user);

// The user's folder of the program's records (the service record), without a trailing separator:
// $XDG_STATE_HOME/vandu5 when that is an absolute path, else HOME/.local/state/vandu5, else the
// account's home/.local/state/vandu5 (as for the configuration folder); on Windows
// %LOCALAPPDATA%/vandu5. Nothing when none of them tells.
std::optional<std::string> UserRecordFolder();
// The same from given values: `xdgStateHome` (empty when unset) and the user's environment.
std::optional<std::string> RecordFolderFor(const std::string& xdgStateHome, const UserEnvironment& user);

// The whole file; throws CommandError naming the file and the system's reason.
Bytes ReadWholeFile(const std::string& path);

// Up to `count` bytes from the start of the file (fewer when it is shorter) and the file's size.
// Throws CommandError like ReadWholeFile.
Bytes ReadFileHead(const std::string& path, std::size_t count, std::uint64_t* size = nullptr);

// A file read piece by piece from its start. Opening and reading throw CommandError like
// ReadWholeFile.
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  // The size when the file was opened.
  std::uint64_t Size() const { return size_; }
  // Up to `count` bytes (fewer only at the end of the file); 0 at the end.
  std::size_t Read(std::uint8_t* buffer, std::size_t count);
  // The next Read starts `offset` bytes from the start. Throws CommandError like Read.
  void Seek(std::uint64_t offset);

 private:
  std::string path_;
  std::intptr_t handle_ = -1;  // the system's: a descriptor, or a Windows HANDLE
  std::uint64_t size_ = 0;
};

// The whole file as bytes, or nothing (an empty text) when no file of that name exists. Throws
// CommandError when it exists but is not a regular file, cannot be read or is larger than maxSize.
std::string ReadSmallFile(const std::string& path, std::size_t maxSize);

// The whole file, or nothing when it holds more than `limit` bytes: its size is looked at before
// anything is read. Throws CommandError like ReadWholeFile.
std::optional<Bytes> ReadWholeFileUpTo(const std::string& path, std::uint64_t limit);

// Permission bits (rwx for owner, group and others) of an existing file; nothing when none exists.
std::optional<unsigned> FileModeOf(const std::string& path);

// Writes the file in one step: its content goes to a temporary file in the same folder, created
// 0600 and given the final bits when complete, which then replaces the file by a rename. A failure
// or an interruption leaves any earlier file of that name whole and no partial file behind.
// The final bits are `mode` when given, else those of the file replaced, else 0666 less the umask.
// The temporary file has no name while it is written where the file system allows (O_TMPFILE);
// elsewhere it is named after the target + ".tmp-" + six letters or digits, removed when SIGINT,
// SIGTERM or SIGHUP ends the program, and one left behind by a harder end (SIGKILL, a power cut) is
// removed at the next write of the same target. Throws CommandError naming the file and the
// system's reason.
void WriteFileAtomic(const std::string& path, const Bytes& data, std::optional<unsigned> mode = std::nullopt);

// A file written in one step, like WriteFileAtomic, whose temporary file is made at once: a folder
// where it cannot be made fails before the work whose result the file is to hold. Going without
// Commit leaves nothing behind and any earlier file of that name as it was.
class PendingFile {
 public:
  // Throws CommandError "Cannot create file ..." when no temporary file can be made beside `path`,
  // or when `path` is a folder.
  explicit PendingFile(const std::string& path);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  // Writes `data` and puts the file in place, with the bits that WriteFileAtomic would give it.
  // Once only; throws CommandError like WriteFileAtomic.
  void Commit(const Bytes& data, std::optional<unsigned> mode = std::nullopt);

  struct Temp;

 private:
  std::string path_;
  std::unique_ptr<Temp> temp_;
};

// Removes the named temporary files of writes in progress. Async-signal-safe: a program that
// handles SIGINT, SIGTERM or SIGHUP itself calls it from its handler before it ends. Where the
// program has left a signal's default action, WriteFileAtomic installs a handler that does this
// and then ends the program by the default action.
void RemovePendingTempFiles();

// Named temporary files even where unnamed ones are possible: the path taken on file systems
// without O_TMPFILE, so that tests can run it anywhere.
void UseNamedTempFiles(bool named);

// Replaces a file that the user may have set up by hand. The new contents go to a temporary file in
// the same folder, which is renamed into place once complete; it takes the earlier file's permissions
// (and owner, where allowed). Where no temporary file can be made there (a folder that is not
// writable while the file is), the file is written in place instead, once the room for the new
// contents is sure. Throws CommandError naming the file and the system's reason; a failure leaves the
// earlier file whole and no temporary file behind.
//
// Symbolic links: a link is followed only when the link (every link on the way, for a chain) and the
// file it leads to belong to the user running the program; its target is then replaced and the link
// stays. A link or target of another user is refused (EPERM), and so is a plain file of a user other
// than this one and root (root would otherwise replace it with a file of its own), and a dangling
// link is never followed to create a file (ENOENT): in a folder that others can write, a planted
// link must not make this program, perhaps run as root, write into someone else's file or create one
// where the link points.
//
// The file's permission bits are at most `maxMode`: a new file gets 0666 & maxMode less the umask,
// an earlier one keeps its bits less those outside maxMode.
void ReplaceFileContents(const std::string& path, const std::string& data, unsigned maxMode = 07777);

// Makes a file-size limit (ulimit -f) fail the write that passes it with EFBIG, reported like a full
// disk, instead of ending the program with SIGXFSZ halfway through a file. Called once at start.
void ReportFileSizeLimitAsWriteError();

// Whether two names stand for one file: the same name once links, "." and ".." are resolved (as far
// as the path exists), or, where both exist, the same device and inode.
bool NamesSameFile(const std::string& a, const std::string& b);
// Whether `path`, resolved like that, lies inside `folder` (at any depth) or is the folder itself.
bool LiesWithin(const std::string& path, const std::string& folder);
// The same two questions by what the file system says now, whatever the names' spelling (a bind
// mount, a hard link, letter case on a file system that ignores it): where both exist, the same
// device and inode (volume and file index on Windows); where one is missing, the same folder
// (device and inode) and the same last name, letters compared without case; and whatever
// NamesSameFile and LiesWithin say. Whether `path` or a folder above it is `folder` by device and
// inode.
bool IsSameFileNow(const std::string& a, const std::string& b);
bool LiesWithinNow(const std::string& path, const std::string& folder);
// The path from the root: a relative path is taken from the current folder (not resolved further).
std::string AbsolutePath(const std::string& path);

// A UTF-8 name as a std::filesystem path, and a path as a UTF-8 name with "/" between its parts:
// Windows' paths are UTF-16, and a plain narrow text would be read in the ANSI code page there.
std::filesystem::path FsPath(const std::string& utf8);
std::string Utf8Path(const std::filesystem::path& path);

// Whether `c` ends the folder part of a path: "/" on every system; on Windows also "\" and the
// drive's ":" ("C:a.vnd" is a.vnd in drive C's current folder).
bool IsPathSeparator(char c);
// Last path component: what follows the last separator (IsPathSeparator).
std::string ExtractFileName(const std::string& path);
// Folder part including its trailing separator (empty when there is none).
std::string ExtractFilePath(const std::string& path);
// Extension of the last path component, from its last "." on, dot included; empty when none.
std::string ExtractFileExt(const std::string& path);
// A device's address as one part of a path or file name, the same on every system, so that a record
// copied between them names the same folders: A-Z a-z 0-9 "." and "-" stay, every other character
// (a UTF-8 sequence or a stray byte counts as one) becomes "_"; so do trailing dots (Windows drops
// them: "host." would be "host"), which also keeps "." and ".." from naming a folder above. A name
// Windows keeps for a device (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, in any case, also with an
// extension: "nul.lan") gets a "_" in front; nothing at all becomes "_".
std::string SafeAddress(std::string_view address);
// Upper-cases the ASCII letters a..z only.
std::string UpperAscii(std::string s);

}  // namespace v5
