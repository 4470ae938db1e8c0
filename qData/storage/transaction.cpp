#include "storage/transaction.h"

#include "storage/sqlite_stmt.h"

namespace qoro_data {

Transaction::Transaction(sqlite3* handle) : handle_(handle) {
  if (!handle_) return;
  nested_ = !sqlite3_get_autocommit(handle_);
  open_ = nested_ ? SQLExecuter().ExecUTF(handle_, "savepoint step;")
                  : SQLExecuter::ProcessTransaction(handle_, TransactionAction::kBegin);
}

Transaction::~Transaction() {
  if (open_) Rollback();
}

bool Transaction::Commit() {
  if (!open_) return false;
  const bool committed = nested_ ? SQLExecuter().ExecUTF(handle_, "release step;")
                                 : SQLExecuter::ProcessTransaction(handle_, TransactionAction::kCommit);
  if (!committed) Rollback();
  open_ = false;
  return committed;
}

void Transaction::Rollback() {
  // Some errors make SQLite roll back by itself.
  if (sqlite3_get_autocommit(handle_)) return;
  if (nested_) {
    SQLExecuter executer;
    executer.ExecUTF(handle_, "rollback to step;");
    executer.ExecUTF(handle_, "release step;");
  } else {
    SQLExecuter::ProcessTransaction(handle_, TransactionAction::kRollback);
  }
}

}  // namespace qoro_data
