#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "storage/sql/run_support.h"
#include "support/sandbox.h"

namespace qoro_data::test {

// Another process that holds a database from its start until it is let go: it has run `sql` on it and
// rolls back at the end. It must start while no other thread runs.
class OtherProcess {
 public:
  OtherProcess(const DBFile& file, const char* sql) {
    if (pipe(held_) != 0 || pipe(letGo_) != 0) ADD_FAILURE() << "no pipe";
    child_ = fork();
    if (child_ != 0) return;
    bool ran = false;
    {
      const RawDB other(file);
      ran = sqlite3_exec(other.Handle(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
      char answer = ran ? 'y' : 'n';
      ran = write(held_[1], &answer, 1) == 1 && ran && read(letGo_[0], &answer, 1) == 1;
      sqlite3_exec(other.Handle(), "rollback;", nullptr, nullptr, nullptr);
    }
    _exit(ran ? 0 : 1);
  }
  OtherProcess(const OtherProcess&) = delete;
  OtherProcess& operator=(const OtherProcess&) = delete;
  ~OtherProcess() {
    LetGo();
    for (const int end : {held_[0], held_[1], letGo_[0], letGo_[1]}) close(end);
  }

  // Whether it ran `sql`.
  bool Holds() {
    char answer = 0;
    return read(held_[0], &answer, 1) == 1 && answer == 'y';
  }
  // Also from a pause of the module's worker while the host's thread lets it go: the first one does.
  void LetGo() {
    const std::lock_guard once(letting_);
    if (child_ <= 0) return;
    const char go = 'g';
    EXPECT_EQ(write(letGo_[1], &go, 1), 1);
    int status = 0;
    EXPECT_EQ(waitpid(child_, &status, 0), child_);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    child_ = 0;
  }

 private:
  int held_[2] = {-1, -1};
  int letGo_[2] = {-1, -1};
  pid_t child_ = 0;
  std::mutex letting_;
};

// The pauses of one wait of the worker for a busy database.
inline constexpr int kTurnWaitPauses = kTurnWait / kBusyPause;

// While it lives, the module's pauses between the tries of a busy database take no time, and the pause number
// `letGoAt`, counted from 1, lets `other` go: it held the file for a moment. 0 lets it go at none. The
// module's threads must have ended before it goes.
class BusyPauses {
 public:
  BusyPauses(ManualClock& clock, OtherProcess& other, int letGoAt) : clock_(clock) {
    clock.OnSleep([&other, letGoAt, pauses = pauses_] {
      if (++*pauses == letGoAt) other.LetGo();
    });
  }
  BusyPauses(ManualClock& clock, OtherProcess& other, bool letGo) : BusyPauses(clock, other, letGo ? 1 : 0) {}
  BusyPauses(const BusyPauses&) = delete;
  BusyPauses& operator=(const BusyPauses&) = delete;
  ~BusyPauses() { clock_.OnSleep(nullptr); }

  int Pauses() const { return *pauses_; }

 private:
  ManualClock& clock_;
  std::shared_ptr<std::atomic<int>> pauses_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace qoro_data::test
