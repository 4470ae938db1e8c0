/*
 * Counts the process's reads, file changes, looks at paths and cipher allocations, and makes a
 * chosen one fail or end the process. SQLite's writes, syncs, truncations and deletions come in
 * through a VFS laid over "unix", the rest through hooks and OnFileNameChange. Each kind draws
 * numbers from its own counter and compares them with one shared point and fault, which a
 * FaultInjector sets and its destructor disarms. RunAndEnd uses this in a forked child, so that
 * the test outlives the kill, and TrialRunner gathers the failures of many such points. Install
 * has to come before the files are opened, because a file gets its replaced methods on opening.
 */
#include "system/faults.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/sandbox.h"
#include "system/power_cut.h"

namespace qoro_data::test {
namespace {

namespace fs = std::filesystem;

// Globals, because SQLite and the hooks call plain functions that are handed no injector. They are
// atomic since worker threads may be at work on files at the same time.
std::atomic<Fault> currentFault = Fault::kNone;
std::atomic<int64_t> strikeAt = 0;
std::atomic<int64_t> reads = 0;
std::atomic<int64_t> changes = 0;
std::atomic<int64_t> stats = 0;
std::atomic<int64_t> ciphers = 0;
// The number of the read that the calling thread makes now.
thread_local int64_t readNumber = -1;
std::mutex nameChangesMutex;
std::vector<int64_t> nameChanges;
std::mutex statPathsMutex;
std::vector<std::string> statPaths;
// While SQLite deletes a file, its unlink is counted as that deletion.
thread_local bool inDelete = false;

// The system's methods with some replaced. A file points at `methods`, and so at the whole.
struct Shim {
  // Must stay the first member: Real casts the pointer to `methods` back to the whole Shim.
  sqlite3_io_methods methods;
  const sqlite3_io_methods* real;
};

// Only for files that went through Open below; for another file the cast would read past a foreign
// method table.
const sqlite3_io_methods& Real(sqlite3_file* file) {
  return *reinterpret_cast<const Shim*>(file->pMethods)->real;
}
// Looked up by name, since after Install the default VFS is the faulty one and would call itself.
sqlite3_vfs* RealVfs() { return sqlite3_vfs_find("unix"); }

// SQLITE_OK lets the change go ahead.
int OnChange(int ioError, bool grows = false) {
  // Numbers start at 0. With strikeAt 5, changes 0 to 4 go ahead; kIOError then fails 5 and all
  // later ones, kOneIOError just 5. A fault meant for reads, looks or ciphers lands in the
  // default, so changes are still counted but go ahead.
  const int64_t number = changes++;
  if (number < strikeAt) return SQLITE_OK;
  switch (currentFault) {
    case Fault::kKill:
      return raise(SIGKILL);
    case Fault::kPowerCut:
      PowerCut::Cut(/*tear=*/number % 2 == 1);
    case Fault::kDiskFull:
      // A full disk still allows overwriting in place, syncing, truncating and deleting.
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
  // The number is also kept for the thread, so that ReadCutShort judges this same read even if
  // another thread has drawn a number in between.
  const int64_t number = readNumber = reads++;
  return currentFault == Fault::kReadErrors ? number >= strikeAt
                                            : currentFault == Fault::kOneReadError && number == strikeAt;
}

// Asked after ReadFails, for the same read.
bool ReadCutShort() { return currentFault == Fault::kOneShortRead && readNumber == strikeAt; }

bool CipherFails() {
  const int64_t number = ciphers++;
  return currentFault == Fault::kOneCipherFailure && number == strikeAt;
}

bool StatFails(const char* path) {
  {
    const std::lock_guard lock(statPathsMutex);
    statPaths.emplace_back(path ? path : "");
  }
  const int64_t number = stats++;
  return currentFault == Fault::kOneStatError && number == strikeAt;
}

// A write grows the file when it ends past the present size: in a file of 4096 bytes, 4096 bytes
// at offset 4096 do, the same at offset 0 do not. A struck write returns before the real one, so
// none of its bytes arrive.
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

// What a killed process has written is not lost, so a real sync would only cost time. Before a power cut the
// recorder takes note of what it covers, and of the folder that SQLite syncs with a new journal.
int Sync(sqlite3_file* file, int flags) {
  const int fault = OnChange(SQLITE_IOERR_FSYNC);
  return fault || !PowerCut::IsRecording() ? fault : Real(file).xSync(file, flags);
}

int Delete(sqlite3_vfs* /*vfs*/, const char* path, int syncFolder) {
  const int fault = OnChange(SQLITE_IOERR_DELETE);
  if (fault) return fault;
  inDelete = true;
  // The flag around this call keeps OnFileNameChange from counting the unlink a second time. It is
  // per thread, so another thread's rename meanwhile still counts.
  const int result = RealVfs()->xDelete(RealVfs(), path, PowerCut::IsRecording() ? syncFolder : 0);
  inDelete = false;
  return result;
}

int Open(sqlite3_vfs* /*vfs*/, const char* path, sqlite3_file* file, int flags, int* outFlags) {
  static std::mutex mutex;
  static std::map<const sqlite3_io_methods*, Shim> shims;
  const int result = RealVfs()->xOpen(RealVfs(), path, file, flags, outFlags);
  // Without methods there is no open file to wrap, and the result goes back as it is.
  if (!file->pMethods) return result;

  const std::lock_guard lock(mutex);
  // One shim serves all files that share a method table. Open files point into the map, which
  // holds because a std::map never moves its entries and a static one outlives the call.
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
  // Static, because SQLite keeps the pointer it is given. Whatever is not replaced stays the real
  // VFS's own method.
  static sqlite3_vfs vfs = [] {
    sqlite3_vfs faulty = *RealVfs();
    faulty.zName = "faulty";
    faulty.xOpen = Open;
    faulty.xDelete = Delete;
    return faulty;
  }();
  sqlite3_vfs_register(&vfs, /*makeDflt=*/1);
  SetReadFailsHook(ReadFails);
  SetReadCutShortHook(ReadCutShort);
  SetCipherAllocationFailsHook(CipherFails);
  SetStatFailsHook(StatFails);
}

FaultInjector::FaultInjector(Fault fault, int64_t at) {
  reads = changes = stats = ciphers = 0;
  {
    const std::lock_guard lock(nameChangesMutex);
    nameChanges.clear();
  }
  {
    const std::lock_guard lock(statPathsMutex);
    statPaths.clear();
  }
  strikeAt = at;
  // Set last: until then kNone is in force, so no running thread meets the new fault with the old
  // point or old counts.
  currentFault = fault;
}

// The counters stay readable but also go on counting, so take the points before doing further
// work.
FaultInjector::~FaultInjector() { currentFault = Fault::kNone; }

int64_t FaultInjector::Reads() { return reads; }
int64_t FaultInjector::Changes() { return changes; }
int64_t FaultInjector::Stats() { return stats; }
int64_t FaultInjector::Ciphers() { return ciphers; }
int64_t FaultInjector::Points(Fault fault) {
  if (StrikesCiphers(fault)) return Ciphers();
  return StrikesStats(fault) ? Stats() : StrikesReads(fault) ? Reads() : Changes();
}
std::vector<int64_t> FaultInjector::StatsOf(std::string_view part) {
  const std::lock_guard lock(statPathsMutex);
  std::vector<int64_t> points;
  for (size_t at = 0; at < statPaths.size(); ++at) {
    if (statPaths[at].find(part) != std::string::npos) points.push_back(static_cast<int64_t>(at));
  }
  return points;
}
std::vector<int64_t> FaultInjector::NameChanges() {
  const std::lock_guard lock(nameChangesMutex);
  return nameChanges;
}

int OnFileNameChange() {
  if (inDelete) return 0;
  {
    const std::lock_guard lock(nameChangesMutex);
    // Noted before OnChange draws the number: after 12 changes this records 12, the point at which
    // a kill strikes just before this rename or unlink.
    nameChanges.push_back(changes);
  }
  switch (OnChange(SQLITE_IOERR)) {
    case SQLITE_OK:
      return 0;
    case SQLITE_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

bool RunAndEnd(Fault end, int64_t at, const std::function<void()>& work) {
  // What the disk would lose waits here, beside the test's folders.
  const std::string keep = fs::temp_directory_path() / ("qdata-power-cut-" + std::to_string(getpid()));
  if (end == Fault::kPowerCut) fs::create_directories(keep);
  const pid_t child = fork();
  if (child == 0) {
    ::testing::TestPartResultArray failures;
    {
      const ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
      // Recording starts before the injector is armed, so that even a cut at point 0 finds the
      // recorder running.
      if (end == Fault::kPowerCut) PowerCut::Record(keep);
      const FaultInjector ender(end, at);
      // A failed assertion must not carry the child on into the rest of the test run.
      try {
        work();
      } catch (const rc::detail::CaseResult& failed) {
        std::cerr << "the child's work failed: " << failed.description << "\n";
        _exit(2);
      } catch (const std::exception& failed) {
        std::cerr << "the child's work threw: " << failed.what() << "\n";
        _exit(2);
      } catch (...) {
        std::cerr << "the child's work threw\n";
        _exit(2);
      }
    }
    for (int i = 0; i < failures.size(); ++i) std::cerr << failures.GetTestPartResult(i) << "\n";
    // _exit skips the exit handlers and buffers inherited from the test process. The status is the
    // only verdict the parent gets: 0 for finished work, 1 for reported checks, 2 for an
    // exception.
    _exit(failures.size() != 0);
  }
  int status = 0;
  // A child that finishes before reaching `at` counts as ended well: with 40 changes and `at` 50
  // it exits with 0.
  const bool ended = waitpid(child, &status, 0) == child &&
                     (WIFSIGNALED(status) ? WTERMSIG(status) == SIGKILL : WEXITSTATUS(status) == 0);
  std::error_code error;
  fs::remove_all(keep, error);
  if (!ended) {
    ADD_FAILURE() << "the child ended with " << (WIFSIGNALED(status) ? "signal " : "status ")
                  << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
  }
  return ended;
}

TrialRunner::~TrialRunner() {
  // A point asked for by name that no trial has: its numbers may have moved with the code.
  if (const char* only = std::getenv("QDATA_TRIAL"); only && run_ == 0)
    ADD_FAILURE() << "no trial at " << only;
  if (failed_.empty()) return;
  std::string points;
  for (const std::string& point : failed_) points += (points.empty() ? "" : "; ") + point;
  ADD_FAILURE() << failed_.size() << " of " << run_ << " trials failed: " << points;
}

void TrialRunner::Run(const std::string& point, const std::function<void()>& trial) {
  if (const char* only = std::getenv("QDATA_TRIAL"); only && point != only) return;
  // Counted after the filter, so that 0 in the destructor means that no point matched.
  ++run_;
  ::testing::TestPartResultArray results;
  {
    // Failures are held back here, also those of other threads, so that a failed trial does not
    // mark the test before its point can be added.
    const ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
    trial();
  }
  bool failed = false;
  for (int i = 0; i < results.size(); ++i) {
    const ::testing::TestPartResult& result = results.GetTestPartResult(i);
    if (!result.failed()) continue;
    failed = true;
    // The first failing trial in full.
    if (failed_.empty()) {
      ADD_FAILURE_AT(result.file_name() ? result.file_name() : "", result.line_number())
          << "at " << point << ": " << result.message();
    }
  }
  if (failed) failed_.push_back(point);
}

int Trials(const char* name, int byDefault) {
  const char* value = std::getenv(name);
  // A value that is not a number gives 0, and so no trials.
  return value ? std::atoi(value) : byDefault;
}

}  // namespace qoro_data::test
