#include "system/power_cut.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/sandbox.h"
#include "system/faults.h"

// The linker sends these calls of the module, SQLite and the tests here.
extern "C" {
int __real_open(const char* path, int flags, ...);
int __real_open64(const char* path, int flags, ...);
ssize_t __real_write(int file, const void* bytes, size_t count);
ssize_t __real_pwrite(int file, const void* bytes, size_t count, off_t offset);
ssize_t __real_pwrite64(int file, const void* bytes, size_t count, off_t offset);
ssize_t __real_pread(int file, void* bytes, size_t count, off_t offset);
int __real_ftruncate(int file, off_t size);
int __real_ftruncate64(int file, off_t size);
int __real_fsync(int file);
int __real_fdatasync(int file);
int __real_rename(const char* from, const char* to);
int __real_unlink(const char* path);
int __real_mkdir(const char* path, mode_t mode);
}

namespace qoro_data::test {
namespace {

namespace fs = std::filesystem;

using Identity = std::pair<dev_t, ino_t>;

std::optional<Identity> IdentityOf(const struct stat& status) {
  return Identity{status.st_dev, status.st_ino};
}
std::optional<Identity> IdentityOfFile(int file) {
  struct stat status {};
  return fstat(file, &status) == 0 && S_ISREG(status.st_mode) ? IdentityOf(status) : std::nullopt;
}
std::optional<Identity> IdentityOfPath(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? IdentityOf(status) : std::nullopt;
}
std::string FolderOf(const std::string& path) {
  const std::string parent = fs::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

// One change that the disk may not have yet, and what undoes it.
struct Change {
  enum Kind { kWrite, kTruncate, kCreate, kUnlink, kRename, kMakeFolder } kind;
  Identity of;                     // the file whose bytes changed, or the folder whose names did
  std::optional<Identity> alsoOf;  // the second folder of a rename
  int file = -1;                   // a descriptor of the file whose bytes changed
  off_t offset = 0;
  std::string oldBytes;
  off_t oldSize = 0;
  size_t count = 0;
  std::string path, otherPath, kept;
  bool covered = false;
};

class Recorder {
 public:
  void Start(const std::string& keepFolder) {
    const std::lock_guard lock(mutex_);
    changes_.clear();
    ignored_.clear();
    keepFolder_ = keepFolder;
    recording_ = true;
  }
  bool IsRecording() const { return recording_; }

  // Before a write of `count` bytes at `offset`.
  void Write(int file, size_t count, off_t offset) {
    if (!recording_) return;
    const std::optional<Identity> of = IdentityOfFile(file);
    if (!of) return;
    const std::lock_guard lock(mutex_);
    Change change{
        .kind = Change::kWrite, .of = *of, .file = Descriptor(*of, file), .offset = offset, .count = count};
    change.oldSize = SizeOf(file);
    if (offset < change.oldSize) {
      change.oldBytes.resize(std::min<off_t>(static_cast<off_t>(count), change.oldSize - offset));
      const ssize_t read = __real_pread(file, change.oldBytes.data(), change.oldBytes.size(), offset);
      change.oldBytes.resize(read > 0 ? static_cast<size_t>(read) : 0);
    }
    changes_.push_back(std::move(change));
  }

  void Truncate(int file, off_t size) {
    if (!recording_) return;
    const std::optional<Identity> of = IdentityOfFile(file);
    if (!of) return;
    const std::lock_guard lock(mutex_);
    if (IsIgnored(*of, file)) return;
    Change change{.kind = Change::kTruncate, .of = *of, .file = Descriptor(*of, file), .offset = size};
    change.oldSize = SizeOf(file);
    if (size < change.oldSize) {
      change.oldBytes.resize(static_cast<size_t>(change.oldSize - size));
      const ssize_t read = __real_pread(file, change.oldBytes.data(), change.oldBytes.size(), size);
      change.oldBytes.resize(read > 0 ? static_cast<size_t>(read) : 0);
    }
    changes_.push_back(std::move(change));
  }

  void Sync(int file) {
    if (!recording_) return;
    struct stat status {};
    if (fstat(file, &status) != 0) return;
    const Identity synced = *IdentityOf(status);
    const bool folder = S_ISDIR(status.st_mode);
    const std::lock_guard lock(mutex_);
    for (Change& change : changes_) {
      const bool isWrite = change.kind == Change::kWrite || change.kind == Change::kTruncate;
      if (isWrite == folder || change.covered) continue;
      if (change.of == synced) {
        // A rename is on the disk once both of its folders are.
        change.covered = !change.alsoOf || change.alsoOf == synced;
        change.of = change.alsoOf.value_or(change.of);
        change.alsoOf.reset();
      } else if (change.alsoOf == synced) {
        change.alsoOf.reset();
      }
    }
  }

  // After an open that may have made the file: `existed` is from before it.
  void Opened(const char* path, bool existed, int result) {
    if (!recording_ || result < 0 || existed) return;
    NameChange({.kind = Change::kCreate, .path = path});
  }

  int MakeFolder(const char* path, mode_t mode) {
    const int result = __real_mkdir(path, mode);
    if (recording_ && result == 0) NameChange({.kind = Change::kMakeFolder, .path = path});
    return result;
  }

  int Unlink(const char* path) {
    if (!recording_) return __real_unlink(path);
    Change change{.kind = Change::kUnlink, .path = path, .kept = Keep(path)};
    const int result = __real_unlink(path);
    if (result == 0) NameChange(std::move(change));
    return result;
  }

  int Rename(const char* from, const char* to) {
    if (!recording_) return __real_rename(from, to);
    Change change{.kind = Change::kRename, .path = from, .otherPath = to, .kept = Keep(to)};
    change.alsoOf = IdentityOfPath(FolderOf(to));
    const int result = __real_rename(from, to);
    if (result == 0) NameChange(std::move(change));
    return result;
  }

  [[noreturn]] void Cut(bool tear) {
    mutex_.lock();  // and never again unlocked: every other thread that changes a file stops here
    recording_ = false;
    // A thread that reads a mapped file which the undoing shrinks stops where it is, as the power has gone.
    struct sigaction stop {};
    stop.sa_handler = [](int) {
      for (;;) pause();
    };
    sigaction(SIGBUS, &stop, nullptr);
    bool lastWrite = true;
    for (auto change = changes_.rbegin(); change != changes_.rend(); ++change) {
      if (!change->covered) Undo(*change, tear && lastWrite);
      if (change->kind == Change::kWrite && !change->covered) lastWrite = false;
    }
    raise(SIGKILL);
    _exit(1);
  }

 private:
  static off_t SizeOf(int file) {
    struct stat status {};
    return fstat(file, &status) == 0 ? status.st_size : 0;
  }

  // The index of a write-ahead log is mapped into memory, where a shrunk file would fault, and SQLite
  // rebuilds it after a crash anyway.
  bool IsIgnored(const Identity& of, int file) {
    auto [entry, isNew] = ignored_.try_emplace(of, false);
    if (isNew) {
      std::error_code error;
      std::string path = fs::read_symlink("/proc/self/fd/" + std::to_string(file), error).string();
      if (path.ends_with(" (deleted)")) path.resize(path.size() - std::strlen(" (deleted)"));
      entry->second = path.ends_with("-shm");
    }
    return entry->second;
  }

  // One descriptor per file, which outlives its name.
  int Descriptor(const Identity& of, int file) {
    auto [entry, isNew] = descriptors_.try_emplace(of, -1);
    if (isNew) entry->second = fcntl(file, F_DUPFD_CLOEXEC, 0);
    return entry->second;
  }

  // A second name for a file that is about to lose its own, if it has one.
  std::string Keep(const char* path) {
    const std::lock_guard lock(mutex_);
    const std::string kept = keepFolder_ + "/" + std::to_string(kept_++);
    return link(path, kept.c_str()) == 0 ? kept : "";
  }

  void NameChange(Change change) {
    const std::optional<Identity> folder = IdentityOfPath(FolderOf(change.path));
    if (!folder) return;
    change.of = *folder;
    if (change.alsoOf == folder) change.alsoOf.reset();
    const std::lock_guard lock(mutex_);
    changes_.push_back(std::move(change));
  }

  static void Undo(const Change& change, bool tear) {
    switch (change.kind) {
      case Change::kWrite: {
        constexpr size_t kSector = 512;
        // A torn write reached the disk up to a sector's boundary within it.
        const size_t kept = tear && change.count > kSector ? (change.count / kSector / 2 + 1) * kSector : 0;
        if (kept >= change.count) return;
        if (change.oldBytes.size() > kept) {
          __real_pwrite(change.file, change.oldBytes.data() + kept, change.oldBytes.size() - kept,
                        change.offset + static_cast<off_t>(kept));
        }
        if (change.offset + static_cast<off_t>(change.count) > change.oldSize)
          __real_ftruncate(change.file, std::max(change.oldSize, change.offset + static_cast<off_t>(kept)));
        return;
      }
      case Change::kTruncate:
        __real_ftruncate(change.file, change.oldSize);
        __real_pwrite(change.file, change.oldBytes.data(), change.oldBytes.size(), change.offset);
        return;
      case Change::kCreate:
        __real_unlink(change.path.c_str());
        return;
      case Change::kMakeFolder: {
        // With all that was made in it, synced or not.
        std::error_code error;
        fs::remove_all(change.path, error);
        return;
      }
      case Change::kUnlink:
        if (!change.kept.empty()) __real_rename(change.kept.c_str(), change.path.c_str());
        return;
      case Change::kRename:
        __real_rename(change.otherPath.c_str(), change.path.c_str());
        if (!change.kept.empty()) __real_rename(change.kept.c_str(), change.otherPath.c_str());
        return;
    }
  }

  std::recursive_mutex mutex_;
  std::atomic<bool> recording_ = false;
  std::vector<Change> changes_;
  std::map<Identity, int> descriptors_;
  std::map<Identity, bool> ignored_;
  std::string keepFolder_;
  int kept_ = 0;
};

Recorder& TheRecorder() {
  static Recorder recorder;
  return recorder;
}

bool Exists(const char* path) { return access(path, F_OK) == 0; }

// An open, and the file that it made.
int OpenNoted(int (*open)(const char*, int, ...), const char* path, int flags, va_list arguments) {
  const mode_t mode = (flags & O_CREAT) ? va_arg(arguments, mode_t) : 0;
  if (const int error = OpenFailsWith(path)) {
    errno = error;
    return -1;
  }
  const bool existed = !(flags & O_CREAT) || Exists(path);
  const int result = open(path, flags, mode);
  TheRecorder().Opened(path, existed, result);
  return result;
}

// A rename or unlink past SQLite is a point of the fault injector too.
int Refused(int error) {
  errno = error;
  return -1;
}

}  // namespace

void PowerCut::Record(const std::string& keepFolder) { TheRecorder().Start(keepFolder); }
bool PowerCut::IsRecording() { return TheRecorder().IsRecording(); }
void PowerCut::Cut(bool tear) { TheRecorder().Cut(tear); }

}  // namespace qoro_data::test

using qoro_data::test::TheRecorder;

extern "C" {

int __wrap_open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int result = qoro_data::test::OpenNoted(__real_open, path, flags, arguments);
  va_end(arguments);
  return result;
}

int __wrap_open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int result = qoro_data::test::OpenNoted(__real_open64, path, flags, arguments);
  va_end(arguments);
  return result;
}

ssize_t __wrap_write(int file, const void* bytes, size_t count) {
  if (TheRecorder().IsRecording()) TheRecorder().Write(file, count, lseek(file, 0, SEEK_CUR));
  return __real_write(file, bytes, count);
}

ssize_t __wrap_pwrite(int file, const void* bytes, size_t count, off_t offset) {
  TheRecorder().Write(file, count, offset);
  return __real_pwrite(file, bytes, count, offset);
}

ssize_t __wrap_pwrite64(int file, const void* bytes, size_t count, off_t offset) {
  TheRecorder().Write(file, count, offset);
  return __real_pwrite64(file, bytes, count, offset);
}

int __wrap_ftruncate(int file, off_t size) {
  TheRecorder().Truncate(file, size);
  return __real_ftruncate(file, size);
}

int __wrap_ftruncate64(int file, off_t size) {
  TheRecorder().Truncate(file, size);
  return __real_ftruncate64(file, size);
}

// While it records, the disk is what the recorder says it is, and a real sync would only cost time.
int __wrap_fsync(int file) {
  if (!TheRecorder().IsRecording()) return __real_fsync(file);
  TheRecorder().Sync(file);
  return 0;
}

int __wrap_fdatasync(int file) {
  if (!TheRecorder().IsRecording()) return __real_fdatasync(file);
  TheRecorder().Sync(file);
  return 0;
}

int __wrap_rename(const char* from, const char* to) {
  if (const int error = qoro_data::test::OnFileNameChange()) return qoro_data::test::Refused(error);
  return TheRecorder().Rename(from, to);
}

int __wrap_mkdir(const char* path, mode_t mode) { return TheRecorder().MakeFolder(path, mode); }

int __wrap_unlink(const char* path) {
  if (const int error = qoro_data::test::OnFileNameChange()) return qoro_data::test::Refused(error);
  return TheRecorder().Unlink(path);
}

}  // extern "C"
