/*
 * Makes a group of writes on one handle all or nothing. The constructor takes the handle's turn
 * and opens a transaction, or a savepoint inside one that is already open; the destructor rolls
 * back what Commit has not stored. RunAllOrNothing also bars commits while its steps run.
 */
#include "storage/transaction.h"

#include "storage/sql/run_support.h"
#include "storage/sqlite_stmt.h"

namespace qoro_data {
namespace {

// While it lives, nothing can be committed.
class CommitBar {
 public:
  explicit CommitBar(sqlite3* handle) : handle_(handle) {
    sqlite3_commit_hook(
        handle_, [](void*) { return 1; }, nullptr);
  }
  CommitBar(const CommitBar&) = delete;
  CommitBar& operator=(const CommitBar&) = delete;
  ~CommitBar() { sqlite3_commit_hook(handle_, nullptr, nullptr); }

 private:
  sqlite3* handle_;
};

}  // namespace

bool RunAllOrNothing(sqlite3* handle, const std::function<bool()>& steps) {
  Transaction transaction(handle);
  if (!transaction.IsOpen()) return false;
  // The bar lives only as long as this if statement. Were it still there at Commit, SQLite would
  // turn that commit into a rollback.
  if (const CommitBar bar(handle); !steps()) return false;
  return transaction.Commit();
}

Transaction::Transaction(sqlite3* handle) : handle_(handle) {
  if (!handle_) return;
  turn_.emplace(handle_);
  if (!turn_->IsHeld()) return;
  // Asked only with the turn held; before that, the open transaction could be another thread's.
  nested_ = InTransaction(handle_);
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
  turn_.reset();
  return committed;
}

void Transaction::Rollback() {
  // Some errors make SQLite roll back by itself.
  if (!InTransaction(handle_)) return;
  if (nested_) {
    SQLExecuter executer;
    executer.ExecUTF(handle_, "rollback to step;");
    // "rollback to" undoes the steps but leaves the savepoint open, so it is released as well.
    executer.ExecUTF(handle_, "release step;");
  } else {
    SQLExecuter::ProcessTransaction(handle_, TransactionAction::kRollback);
  }
}

}  // namespace qoro_data
