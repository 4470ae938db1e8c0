#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>

namespace qoro_data::test {

// Runs `work` once for each read that SQLite makes in it, with just that read failing, and `check` after each
// run. The system call itself fails, with EIO, so that SQLite's own account of such a failure is tested too.
// No worker may be busy when `work` begins or ends.
inline void FailEachRead(const std::function<void()>& work, const std::function<void()>& check) {
  static std::atomic<int> readsBefore;
  const auto read = +[](int file, void* bytes, size_t count, off_t offset) -> ssize_t {
    if (readsBefore-- != 0) return pread(file, bytes, count, offset);
    errno = EIO;
    return -1;
  };
  sqlite3_vfs* const vfs = sqlite3_vfs_find("unix");
  const char* const call = vfs->xGetSystemCall(vfs, "pread") ? "pread" : "pread64";

  for (int failing = 0; !::testing::Test::HasFailure(); ++failing) {
    SCOPED_TRACE(::testing::Message() << "read " << failing);
    readsBefore = failing;
    vfs->xSetSystemCall(vfs, call, reinterpret_cast<sqlite3_syscall_ptr>(read));
    work();
    vfs->xSetSystemCall(vfs, call, nullptr);
    if (readsBefore >= 0) {
      EXPECT_GT(failing, 0) << "nothing was read";
      return;
    }
    check();
  }
}

}  // namespace qoro_data::test
