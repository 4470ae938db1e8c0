#pragma once

#include "qdata/types.h"

namespace qoro_data {

// All or nothing: what is not committed is rolled back when this goes. Inside a transaction that is already
// open on the handle it is a savepoint, so that the outer transaction stays its owner's.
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
  bool nested_ = false;
  bool open_ = false;
};

}  // namespace qoro_data
