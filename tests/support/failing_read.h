#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "support/sandbox.h"

namespace qoro_data::test {

// Runs `work` once for each read that SQLite makes in it, with just that read failing, and `check` after each
// run. No worker may be busy when `work` begins or ends.
inline void FailEachRead(const std::function<void()>& work, const std::function<void()>& check) {
  static std::atomic<int> readsBefore;
  for (int failing = 0; !::testing::Test::HasFailure(); ++failing) {
    SCOPED_TRACE(::testing::Message() << "read " << failing);
    readsBefore = failing;
    SetReadFailsHook([] { return readsBefore-- == 0; });
    work();
    SetReadFailsHook(nullptr);
    if (readsBefore >= 0) {
      EXPECT_GT(failing, 0) << "nothing was read";
      return;
    }
    check();
  }
}

// Runs `work` with its read number `at` failing, counted from 0, or none for -1. Gives how many reads it made
// up to that one.
inline int RunWithReadFailing(int at, const std::function<void()>& work) {
  static std::atomic<int> reads;
  static std::atomic<int> failing;
  reads = 0;
  failing = at;
  SetReadFailsHook([] { return reads++ == failing; });
  work();
  SetReadFailsHook(nullptr);
  return reads;
}

}  // namespace qoro_data::test
