#include "system/faults.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>

#include "support/sandbox.h"

namespace qoro_data::test {
namespace {

std::atomic<Fault> currentFault = Fault::kNone;
std::atomic<int64_t> strikeAt = 0;
std::atomic<int64_t> reads = 0;
std::atomic<int64_t> changes = 0;

// The system's methods with some replaced. A file points at `methods`, and so at the whole.
struct Shim {
  sqlite3_io_methods methods;
  const sqlite3_io_methods* real;
};

const sqlite3_io_methods& Real(sqlite3_file* file) {
  return *reinterpret_cast<const Shim*>(file->pMethods)->real;
}
sqlite3_vfs* RealVfs() { return sqlite3_vfs_find("unix"); }

// SQLITE_OK lets the change go ahead.
int OnChange(int ioError, bool grows = false) {
  const int64_t number = changes++;
  if (number < strikeAt) return SQLITE_OK;
  switch (currentFault) {
    case Fault::kKill:
      return raise(SIGKILL);
    case Fault::kDiskFull:
      return grows ? SQLITE_FULL : SQLITE_OK;
    case Fault::kIOError:
      return ioError;
    case Fault::kOneIOError:
      return number == strikeAt ? ioError : SQLITE_OK;
    default:
      return SQLITE_OK;
  }
}

// Below the VFS, so that SQLite's own account of a failed read is tested too.
bool ReadFails() {
  const int64_t number = reads++;
  return currentFault == Fault::kReadErrors ? number >= strikeAt
                                            : currentFault == Fault::kOneReadError && number == strikeAt;
}

int Write(sqlite3_file* file, const void* bytes, int count, sqlite3_int64 offset) {
  sqlite3_int64 size = 0;
  Real(file).xFileSize(file, &size);
  const int fault = OnChange(SQLITE_IOERR_WRITE, offset + count > size);
  return fault ? fault : Real(file).xWrite(file, bytes, count, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  const int fault = OnChange(SQLITE_IOERR_TRUNCATE);
  return fault ? fault : Real(file).xTruncate(file, size);
}

// What a killed process has written is not lost, so a real sync would only cost time.
int Sync(sqlite3_file* /*file*/, int /*flags*/) { return OnChange(SQLITE_IOERR_FSYNC); }

int Delete(sqlite3_vfs* /*vfs*/, const char* path, int /*syncFolder*/) {
  const int fault = OnChange(SQLITE_IOERR_DELETE);
  return fault ? fault : RealVfs()->xDelete(RealVfs(), path, 0);
}

int Open(sqlite3_vfs* /*vfs*/, const char* path, sqlite3_file* file, int flags, int* outFlags) {
  static std::mutex mutex;
  static std::map<const sqlite3_io_methods*, Shim> shims;
  const int result = RealVfs()->xOpen(RealVfs(), path, file, flags, outFlags);
  if (!file->pMethods) return result;

  const std::lock_guard lock(mutex);
  const auto [entry, isNew] = shims.try_emplace(file->pMethods, Shim{*file->pMethods, file->pMethods});
  sqlite3_io_methods& methods = entry->second.methods;
  if (isNew) {
    methods.xWrite = Write;
    methods.xTruncate = Truncate;
    methods.xSync = Sync;
  }
  file->pMethods = &methods;
  return result;
}

}  // namespace

void FaultInjector::Install() {
  static sqlite3_vfs vfs = [] {
    sqlite3_vfs faulty = *RealVfs();
    faulty.zName = "faulty";
    faulty.xOpen = Open;
    faulty.xDelete = Delete;
    return faulty;
  }();
  sqlite3_vfs_register(&vfs, /*makeDflt=*/1);
  SetReadFailsHook(ReadFails);
}

FaultInjector::FaultInjector(Fault fault, int64_t at) {
  reads = changes = 0;
  strikeAt = at;
  currentFault = fault;
}

FaultInjector::~FaultInjector() { currentFault = Fault::kNone; }

int64_t FaultInjector::Reads() const { return reads; }
int64_t FaultInjector::Changes() const { return changes; }

bool RunAndKill(int64_t at, const std::function<void()>& work) {
  const pid_t child = fork();
  if (child == 0) {
    const bool failedBefore = ::testing::Test::HasFailure();
    const FaultInjector killer(Fault::kKill, at);
    work();
    _exit(::testing::Test::HasFailure() && !failedBefore);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child &&
         (WIFSIGNALED(status) ? WTERMSIG(status) == SIGKILL : WEXITSTATUS(status) == 0);
}

int Trials(const char* name, int byDefault) {
  const char* value = std::getenv(name);
  return value ? std::atoi(value) : byDefault;
}

}  // namespace qoro_data::test
