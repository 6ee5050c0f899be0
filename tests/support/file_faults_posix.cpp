/*
 * Applies the file faults with POSIX calls: a soft file-size limit with SIGXFSZ ignored, mode 0555
 * on a folder, and, for a thread holding CAP_DAC_OVERRIDE, that capability cleared through raw
 * capget/capset. Each constructor saves what it changes for its destructor to restore.
 */
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

#include "support/file_faults.h"

namespace v5::test {
namespace {

// The calling thread's capability sets (capset affects only the calling thread).
struct Caps {
  // Version 3 uses two data words, capabilities 0-31 in data[0] and 32-63 in data[1]; pid 0 means
  // the calling thread.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  bool Get() { return ::syscall(SYS_capget, &header, data) == 0; }
  bool Set() { return ::syscall(SYS_capset, &header, data) == 0; }
  // Example: capability 33 is bit 1 of data[1].
  bool Effective(int cap) const { return data[cap / 32].effective & (1u << (cap % 32)); }
  void SetEffective(int cap, bool on) {
    if (on)
      data[cap / 32].effective |= 1u << (cap % 32);
    else
      data[cap / 32].effective &= ~(1u << (cap % 32));
  }
};

}  // namespace

struct FileSizeLimit::Saved {
  rlimit limit{};
  struct sigaction action {};
};

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) : saved_(std::make_unique<Saved>()) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &saved_->action);
  ::getrlimit(RLIMIT_FSIZE, &saved_->limit);
  // Only the soft limit is lowered; the hard limit is copied unchanged.
  rlimit limit = saved_->limit;
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

FileSizeLimit::~FileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &saved_->limit);
  ::sigaction(SIGXFSZ, &saved_->action, nullptr);
}

void MakeNamedPipe(const std::string& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path);
}

ReadOnlyFolder::ReadOnlyFolder(std::string path) : path_(std::move(path)) {
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0) throw std::runtime_error("no folder " + path_);
  // Only the permission bits are kept, so the destructor's chmod puts back the old mode.
  mode_ = st.st_mode & 07777;
  ::chmod(path_.c_str(), 0555);
  Caps caps;
  if (caps.Get() && caps.Effective(CAP_DAC_OVERRIDE)) {
    caps.SetEffective(CAP_DAC_OVERRIDE, false);
    if (!caps.Set()) throw std::runtime_error("cannot give up CAP_DAC_OVERRIDE");
    droppedCapability_ = true;
  }
}

ReadOnlyFolder::~ReadOnlyFolder() {
  if (droppedCapability_) {
    Caps caps;
    if (caps.Get()) {
      caps.SetEffective(CAP_DAC_OVERRIDE, true);
      caps.Set();
    }
  }
  ::chmod(path_.c_str(), mode_);
}

}  // namespace v5::test
