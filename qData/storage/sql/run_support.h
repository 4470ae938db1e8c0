#pragma once

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "qdata/sql_exec_param.h"

// What running a statement on the calling thread and on a worker have in common.
namespace qoro_data {

inline constexpr std::chrono::milliseconds kBusyPause{20};
// A run of this length or more is tagged as slow.
inline constexpr std::chrono::milliseconds kSlowStatement{100};
// How long a thread waits for a turn on a handle that another thread of the host holds, as SQLite waits for a
// lock: two threads that each hold one handle's turn and wait for the other's would otherwise wait for good.
inline constexpr std::chrono::milliseconds kTurnWait{2000};

// Holds the mutex by which SQLite serializes a handle.
class HandleLock {
 public:
  explicit HandleLock(sqlite3* handle) : mutex_(sqlite3_db_mutex(handle)) { sqlite3_mutex_enter(mutex_); }
  HandleLock(const HandleLock&) = delete;
  HandleLock& operator=(const HandleLock&) = delete;
  ~HandleLock() { sqlite3_mutex_leave(mutex_); }

 private:
  sqlite3_mutex* mutex_;
};

// Threads that share a handle take turns on it: a statement, and a transaction from its begin to its end,
// run on the handle while it is the calling thread's turn, so that no statement joins another thread's
// transaction. A thread may take its turn again while it holds it. A transaction that a statement begins
// keeps the turn after that statement, until a statement of the same thread ends it, or SQLite rolls it back.
// A thread that does not get its turn goes without it, with one log line, and must then run nothing on the
// handle: it fails as at a busy database. A turn that a thread of the host holds is waited for kTurnWait at
// most. One that the module's own work holds (kWork) is waited for until that work gives it back, as that
// work waits for nobody for good; only when that work waits for a turn that the waiting thread holds, which
// would be a cycle, the wait ends at once.
class HandleTurn {
 public:
  // kEnd may also take over the turn of a transaction that another thread began and is not running a
  // statement of: for a commit or rollback of it. kWork is the turn of a worker's batch or read.
  enum class Purpose { kStatement, kEnd, kWork };

  explicit HandleTurn(sqlite3* handle, Purpose purpose = Purpose::kStatement);
  HandleTurn(const HandleTurn&) = delete;
  HandleTurn& operator=(const HandleTurn&) = delete;
  ~HandleTurn();

  // False after a wait that reached its bound. True without a handle, as there is nothing to wait for.
  bool IsHeld() const { return held_; }

 private:
  struct Turns;

  sqlite3* handle_;
  Turns* turns_ = nullptr;
  bool held_ = true;
  bool inTransaction_ = false;
  // Whose transaction this turn took over for its end: the turn goes back to that thread when it stays open.
  std::thread::id formerOwner_;
};

// sqlite3_get_autocommit takes no lock itself.
bool InTransaction(sqlite3* handle);

// While it lives, the calling thread counts as one that waits for a database: for its turn on a handle, or
// for a lock that another connection holds. A long batch of the module's own work gives its files back
// between parts for those; with nobody waiting it runs in one transaction.
class WaitForADatabase {
 public:
  WaitForADatabase();
  WaitForADatabase(const WaitForADatabase&) = delete;
  WaitForADatabase& operator=(const WaitForADatabase&) = delete;
  ~WaitForADatabase();

  static bool Anyone();
  // After a part that it gave the files back for, a worker waits until no thread of the host waits any more,
  // `bound` at most: the host's thread then has its next try while the files are free, however late the
  // machine lets it run.
  static void GiveWayToTheHost(std::chrono::milliseconds bound);

 private:
  // Whether a thread of the host waits, rather than a worker (see WorkersBusyWait).
  const bool host_;
};

// While it lives, the calling thread tries a database that another process holds for at least as long as a
// thread of the host waits for a turn (kTurnWait), instead of as long as a statement of the host's own: for a
// runner's work, where nobody waits for the answer.
class WorkersBusyWait {
 public:
  WorkersBusyWait();
  WorkersBusyWait(const WorkersBusyWait&) = delete;
  WorkersBusyWait& operator=(const WorkersBusyWait&) = delete;
  ~WorkersBusyWait();

  // The number of tries for a wait of `limit` tries elsewhere.
  static int Attempts(int limit);

 private:
  const bool outer_;
};

// Calls attempt() until it gives something else than SQLITE_BUSY, at most `limit` times (see
// WorkersBusyWait); onBusy gets the number of each attempt that was busy.
int RetryWhileBusy(int limit, auto attempt, auto onBusy) {
  limit = WorkersBusyWait::Attempts(limit);
  std::optional<WaitForADatabase> waiting;
  for (int number = 1;; ++number) {
    const int result = attempt();
    if (result != SQLITE_BUSY) return result;
    if (!waiting) waiting.emplace();
    onBusy(number);
    Dvn::Sleep(kBusyPause);
    if (number == limit) return result;
  }
}

// Without copying them: `record` must stay as it is while the statement runs.
int BindValues(sqlite3_stmt* statement, const SQLExecParam& record);

// The handle's last error. SQLite quotes its input in some, so with `mayQuoteSecret` only the code is
// described.
Text ErrorMessage(sqlite3* handle, int result, bool mayQuoteSecret);

// For log lines: the text with its placeholders, masked when it is itself secret, and the values with the
// sensitive ones masked.
std::string_view LoggedSql(const SQLExecParam& record);
Text LoggedValues(const SQLExecParam& record);
bool HasSecretText(const SQLExecParam& record);
inline bool HasMaskedValues(const SQLExecParam& record) {
  return record.HasSensitiveValues() && !record.Items().empty();
}

}  // namespace qoro_data
