#pragma once

#include <functional>
#include <optional>

#include "qdata/types.h"
#include "storage/sql/run_support.h"

namespace qoro_data {

// All or nothing: what is not committed is rolled back when this goes. It holds the handle's turn while it is
// open, so that no other thread's statement joins it and no other thread's transaction is open meanwhile;
// inside a transaction of the same thread it is a savepoint, and the outer transaction stays its owner's.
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
  std::optional<HandleTurn> turn_;
  bool nested_ = false;
  bool open_ = false;
};

// A Transaction around steps that go on after a statement has failed. A disk error makes SQLite roll back by
// itself, and what follows would then be stored statement by statement; here it fails. Calls do not nest.
bool RunAllOrNothing(sqlite3* handle, const std::function<bool()>& steps);

}  // namespace qoro_data
