#pragma once

#include <functional>
#include <mutex>

#include "qdata/types.h"

namespace qoro_data {

// All or nothing: what is not committed is rolled back when this goes. Inside a transaction that is already
// open on the handle it is a savepoint, so that the outer transaction stays its owner's. Threads that
// share a handle take turns with their Transactions.
class Transaction {
 public:
  explicit Transaction(sqlite3* handle);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  // False when it could not begin, and after Commit.
  bool IsOpen() const { return open_; }
  // False when nothing was stored.
  bool Commit();

 private:
  void Rollback();

  sqlite3* handle_;
  std::unique_lock<std::recursive_mutex> turn_;
  bool nested_ = false;
  bool open_ = false;
};

// A Transaction around steps that go on after a statement has failed. A disk error makes SQLite roll back by
// itself, and what follows would then be stored statement by statement; here it fails. Calls do not nest.
bool RunAllOrNothing(sqlite3* handle, const std::function<bool()>& steps);

}  // namespace qoro_data
