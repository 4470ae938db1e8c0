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

}  // namespace qoro_data::test
