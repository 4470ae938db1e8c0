#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <string>
#include <string_view>

#include "storage/files/db_files.h"
#include "support/sandbox.h"

namespace qoro_data {

// What a test asks of a file. A look that fails fails the test: the module itself never decides on one. The
// looks are the test's own, which no failed look of a trial strikes.
inline bool FileExists(const Text& path) {
  const test::OwnLooks own;
  const FileContent found = ExamineFile(path);
  EXPECT_NE(found, FileContent::kUnknown) << "a look at a file failed";
  return found == FileContent::kEmpty || found == FileContent::kData;
}

inline bool FileHasData(const Text& path) {
  const test::OwnLooks own;
  const FileContent found = ExamineFile(path);
  EXPECT_NE(found, FileContent::kUnknown) << "a look at a file failed";
  return found == FileContent::kData;
}

namespace test {

// While it lives, every look at a path that ends with `ending` fails, or the first `times` of them: the
// system cannot tell.
class FailedLooks {
 public:
  explicit FailedLooks(std::string ending, int times = -1) {
    Ending() = std::move(ending);
    Left() = times;
    SetStatFailsHook([](const char* path) {
      return std::string_view(path).ends_with(Ending()) && Left() != 0 && (Left() < 0 || Left()-- > 0);
    });
  }
  ~FailedLooks() { SetStatFailsHook(nullptr); }
  FailedLooks(const FailedLooks&) = delete;
  FailedLooks& operator=(const FailedLooks&) = delete;

 private:
  static std::string& Ending() {
    static std::string ending;
    return ending;
  }
  static std::atomic<int>& Left() {
    static std::atomic<int> left;
    return left;
  }
};

// While it lives, the process cannot write beyond that many bytes of any file.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    const rlimit limit{bytes, before_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  void (*handler_)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit before_{};
};

}  // namespace test
}  // namespace qoro_data
