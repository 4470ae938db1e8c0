#pragma once

#include <sqlite3.h>

#include <mutex>
#include <optional>

#include "qdata/sql_exec_param.h"
#include "storage/db_type.h"

namespace qoro_data {

// Whether a result code says that the file is damaged, or that the key does not open it.
inline bool IsCorruption(int result) { return result == SQLITE_CORRUPT || result == SQLITE_NOTADB; }

enum class TransactionAction { kBegin = 0, kCommit = 1, kRollback = 2 };

// Runs statements on the calling thread: with busy retry, statistics and log lines. Tables derive from Table,
// which wraps this. Threads may run statements through one object at once; LastResult and LastError then
// tell of the run that ended last. Subclasses that keep rows in members are for one thread at a time.
class CQoroSQLiteStmt {
 public:
  // The action id of a run that has no use for one.
  static constexpr int kPlainAction = 1;

  virtual ~CQoroSQLiteStmt() = default;

  // Called once per run, after the first step.
  virtual void OnBeginHandle(int /*actionId*/) {}
  // Called for each row. False ends the rows and makes the run false.
  virtual bool HandleStmt(int /*actionId*/, sqlite3_stmt* /*statement*/) { return true; }
  // Called instead of HandleStmt when the run has a context.
  virtual bool HandleStmtWithContext(int /*actionId*/, sqlite3_stmt* /*statement*/, void* /*context*/) {
    return true;
  }
  virtual void OnEndHandle(int /*actionId*/) {}

  virtual bool IsPartitionTable() const { return false; }
  virtual bool PartitionTransferDataTable(bool /*doTransfer*/) { return false; }
  virtual Text GetTableName() const { return {}; }
  // The store whose manager finds the partition of a statement that names its table; the chat store without
  // one.
  virtual std::optional<DBType> GetPartitionDBType() const { return std::nullopt; }

  // True when the statement ran to its end and every row was accepted. Resets `statement` on every path.
  bool Exec(sqlite3* handle, SQLExecParam& statement, int actionId = kPlainAction, void* context = nullptr);
  // The same for a text without values, which is never logged.
  bool ExecUTF(sqlite3* handle, const Text& sql, int actionId = kPlainAction, void* context = nullptr);
  // For a text that holds a key: it reaches neither log nor statistics. The outcome is in LastResult.
  void ExecForSensitiveData(sqlite3* handle, const Text& sql);

  // A commit that fails for want of a lock, memory or disk is rolled back; `rolledBack` is then set.
  static bool ProcessTransaction(sqlite3* handle, TransactionAction action, bool immediate = false,
                                 bool* rolledBack = nullptr);
  // The same, giving SQLite's result.
  static int RunTransactionAction(sqlite3* handle, TransactionAction action, bool immediate = false,
                                  bool* rolledBack = nullptr);

  // SQLITE_OK after a run that SQLite found no fault with.
  int LastResult() const {
    const std::lock_guard lock(lastMutex_);
    return lastResult_;
  }
  // SQLite's words for a failure.
  Text LastError() const {
    const std::lock_guard lock(lastMutex_);
    return lastError_;
  }

 protected:
  // Called after a run that ended in SQLITE_CORRUPT or SQLITE_NOTADB.
  virtual void OnCorruption(sqlite3* /*handle*/) {}

 private:
  enum class Form { kRecord, kText, kSecretText };

  bool RunStatement(sqlite3* handle, const SQLExecParam& statement, Form form, int actionId, void* context);

  mutable std::mutex lastMutex_;
  int lastResult_ = SQLITE_OK;
  Text lastError_;
};

// For code that only needs to run statements.
using SQLExecuter = CQoroSQLiteStmt;
using MeetingSQLExecuter = CQoroSQLiteStmt;

// These add one column to an existing table, and log a failure. The outcome is in the table's LastResult.
void AlterTableToAddTextColumn(CQoroSQLiteStmt& table, sqlite3* handle, const Text& name, const Text& column);
void AlterTableToAddInt64Column(CQoroSQLiteStmt& table, sqlite3* handle, const Text& name,
                                const Text& column);
void AlterTableToAddIntColumn(CQoroSQLiteStmt& table, sqlite3* handle, const Text& name, const Text& column);

}  // namespace qoro_data
