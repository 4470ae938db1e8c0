#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "platform/log.h"
#include "storage/files/db_files.h"

namespace qoro_data::test {

// Long enough for any machine; a wait that never ends does not end within it either.
inline constexpr std::chrono::seconds kNoEnd{60};

// Ends the test process when `result` is not ready within kNoEnd: a thread that waits for good holds what the
// teardown needs.
template <class T>
T WithinBound(std::future<T>& result, const char* what) {
  if (result.wait_for(kNoEnd) == std::future_status::ready) return result.get();
  std::fprintf(stderr, "%s did not return\n", what);
  std::fflush(stderr);
  std::_Exit(1);
}

// Stands still until it is moved. A sleep is real, since it waits for another thread's lock, unless OnSleep
// is set.
class ManualClock : public Dvn::Clock {
 public:
  Dvn::Time Now() override { return Dvn::Time::FromInternalValue(now_); }
  void Sleep(Dvn::TimeDelta span) override;

  void Advance(Dvn::TimeDelta span) { now_ += span.InMicroseconds(); }
  void Set(Dvn::Time time) { now_ = time.ToInternalValue(); }
  // Called instead of sleeping, on the thread that would sleep.
  void OnSleep(std::function<void()> hook);

 private:
  std::atomic<int64_t> now_ = Dvn::Time::FromTimeT(1'700'000'000).ToInternalValue();
  std::mutex mutex_;
  std::function<void()> onSleep_;
};

// Every log line, from level 0 up. Set QDATA_TEST_LOG to see them too.
class CapturedLog {
 public:
  CapturedLog();
  ~CapturedLog();

  // The number of lines that hold `text`.
  size_t Count(std::string_view text) const;
  // The number of lines so far, and of those from line number `first` on that hold `text`.
  size_t Lines() const;
  size_t CountFrom(size_t first, std::string_view text) const;
  bool Contains(std::string_view text) const { return Count(text) > 0; }
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// A folder of its own that goes with all that is in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();

  // The folder itself ends in "/".
  Text Path(std::string_view name = {}) const { return path_ + Text(name); }
  // The files below it whose bytes hold `text`.
  std::vector<std::string> FilesContaining(std::string_view text) const;

 private:
  Text path_;
};

// What every test runs in: a temporary folder that also holds the key file, a clock that stands still, a
// captured log and fresh statistics.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();

  TempFolder folder;
  ManualClock clock;
  CapturedLog log;
};

// While there is a hook, each read of a database file asks it first. When it gives true, the system call
// fails with EIO.
void SetReadFailsHook(bool (*hook)());

// While there is a hook, each read of a database file that does not fail asks it too. When it gives true, the
// read comes back with no bytes, as a network file system may answer once.
void SetReadCutShortHook(bool (*hook)());

// While there is a hook, each allocation of a cipher context asks it first. When it gives true, the
// allocation fails, as when memory runs out: the page that was to be decrypted reads as damaged, and the file
// stays sound.
void SetCipherAllocationFailsHook(bool (*hook)());

// While there is a hook, each rename and unlink past the system trials' own asks it first, with `to` null for
// an unlink. When it gives true, the call fails with EIO. It may also end the process.
void SetNameChangeFailsHook(bool (*hook)(const char* from, const char* to));

// The same for each open of a file, which then fails with EMFILE, as when the process has used up its file
// descriptors.
void SetOpenFailsHook(bool (*hook)(const char* path));
// The errno with which the hook fails an open of `path`, or 0: for wrappers of open of their own.
int OpenFailsWith(const char* path);

// The same for every look at a path that the process makes, the standard library's included, which then fails
// with EIO: the system cannot tell.
void SetStatFailsHook(bool (*hook)(const char* path));
// While one lives, the looks of the calling thread are the test's own, such as those of WriteFile: the hook
// neither sees nor fails them.
class OwnLooks {
 public:
  OwnLooks();
  OwnLooks(const OwnLooks&) = delete;
  OwnLooks& operator=(const OwnLooks&) = delete;
  ~OwnLooks();
};

// The same for each fsync, of a file or a folder, which then fails with EIO. The hook gets the path that the
// descriptor was opened by.
void SetSyncFailsHook(bool (*hook)(const char* path));

std::string ReadFile(const Text& path);
void WriteFile(const Text& path, std::string_view bytes);

// A database opened past the module, to lay out an old file or to look into one. Errors fail the test.
class RawDB {
 public:
  explicit RawDB(const DBFile& file);

  sqlite3* Handle() const { return handle_.get(); }
  // Any number of statements.
  void Run(const Text& sql);
  // Each row as its columns joined by "|".
  std::vector<std::string> Rows(const Text& sql);
  // The same for exactly one row.
  std::string Value(const Text& sql);

 private:
  OwnedDB handle_;
};

// Overwrites the first page of a table, and of each of its indexes, in a file that is closed. The file still
// opens.
void DamageTable(const DBFile& file, const Text& table);

// Ends a process in the middle of a write to a closed file, which leaves a journal that the next open must
// roll back.
void LeaveHotJournal(const DBFile& file);

// Flushes the runners of every store, waits for their threads and delivers the results to the calling thread,
// until nothing is left to do.
void WaitForWorkers();

}  // namespace qoro_data::test
