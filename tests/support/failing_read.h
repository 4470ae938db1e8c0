#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string_view>

#include "support/sandbox.h"

namespace qoro_data::test {

// A failure of the moment that SQLite meets while it reads a file that stays sound.
struct Strike {
  std::string_view name;
  void (*setHook)(bool (*hook)());
};
// A read fails; it comes back without its bytes; the cipher cannot get a context for the page it read. The
// last two end in SQLITE_CORRUPT where they are not taken for the disk errors that they are.
inline constexpr Strike kFailedRead{"failed read", SetReadFailsHook};
inline constexpr Strike kShortRead{"short read", SetReadCutShortHook};
inline constexpr Strike kCipherFailure{"cipher failure", SetCipherAllocationFailsHook};
inline constexpr Strike kStrikes[] = {kFailedRead, kShortRead, kCipherFailure};

// Runs `work` once for each point at which `strike` can hit it, or for each `every`th, with just that one
// hit, and `check` after each run. No worker may be busy when `work` begins or ends.
inline void StrikeEach(const Strike& strike, const std::function<void()>& work,
                       const std::function<void()>& check, int every = 1) {
  static std::atomic<int> pointsBefore;
  for (int failing = 0; !::testing::Test::HasFailure(); failing += every) {
    SCOPED_TRACE(::testing::Message() << strike.name << " " << failing);
    pointsBefore = failing;
    strike.setHook([] { return pointsBefore-- == 0; });
    work();
    strike.setHook(nullptr);
    if (pointsBefore >= 0) {
      EXPECT_GT(failing, 0) << "nothing was struck";
      return;
    }
    check();
  }
}

// Each of them, one after the other.
inline void StrikeEachOfAll(const std::function<void()>& work, const std::function<void()>& check) {
  for (const Strike& strike : kStrikes) StrikeEach(strike, work, check);
}

inline void FailEachRead(const std::function<void()>& work, const std::function<void()>& check) {
  StrikeEach(kFailedRead, work, check);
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
