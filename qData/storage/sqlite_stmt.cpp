#include "storage/sqlite_stmt.h"

#include "platform/log.h"
#include "storage/connection_mgr.h"
#include "storage/sql/run_support.h"
#include "storage/sql/sql.h"
#include "storage/sql/statement_cache.h"
#include "storage/statistics.h"
#include "storage/store_registry.h"
#include "storage/text_util.h"

namespace qoro_data {
namespace {

constexpr int kBusyAttempts = 20;
constexpr int kBusyCommitAttempts = 10;
constexpr int kSchemaAction = 100;

// The handle of the partition that holds `table`; null when there is none, or it is corrupted.
sqlite3* PartitionHandle(DBType type, sqlite3* handle, const Text& table) {
  SQLConnectionMgr* manager = GetSQLConnectionMgrByDBType(type);
  SQLConnection* connection =
      manager ? manager->FindConnectionWithSQLitePtrW(handle, table, ConnectionType::kSync) : nullptr;
  if (!connection || connection->IsCorrupted()) return nullptr;
  if (connection->Handle() != handle) {
    QLOG(kInfo) << "[CQoroSQLiteStmt::Exec] using partition conn, table_name:" << table
                << ", db_name:" << connection->Name() << ", conn:" << connection
                << ", real_db:" << connection->Handle() << ", raw_db:" << handle;
  }
  return connection->Handle();
}

const char* TransactionText(TransactionAction action, bool immediate) {
  switch (action) {
    case TransactionAction::kBegin:
      return immediate ? "begin immediate;" : "begin;";
    case TransactionAction::kCommit:
      return "commit;";
    case TransactionAction::kRollback:
      return "rollback;";
  }
  return nullptr;
}

void AddColumn(CQoroSQLiteStmt& table, sqlite3* handle, const Text& name, const Text& column,
               const char* definition, const char* failure) {
  if (!handle || name.IsEmpty() || column.IsEmpty()) return;
  const Text sql =
      "alter table " + QuoteIdentifier(name) + " add column " + QuoteIdentifier(column) + definition;
  if (!table.ExecUTF(handle, sql, kSchemaAction)) QLOG(kError) << failure << column;
}

}  // namespace

bool CQoroSQLiteStmt::Exec(sqlite3* handle, SQLExecParam& statement, int actionId, void* context) {
  if (!statement.IsValid()) handle = nullptr;
  if (handle && !statement.GetTableName().IsEmpty()) {
    handle = PartitionHandle(GetPartitionDBType().value_or(DBType::kChat), handle, statement.GetTableName());
  }
  const bool succeeded = handle && RunStatement(handle, statement, Form::kRecord, actionId, context);
  statement.Reset();
  return succeeded;
}

bool CQoroSQLiteStmt::ExecUTF(sqlite3* handle, const Text& sql, int actionId, void* context) {
  return handle && !sql.IsEmpty() && RunStatement(handle, SQLExecParam(sql), Form::kText, actionId, context);
}

void CQoroSQLiteStmt::ExecForSensitiveData(sqlite3* handle, const Text& sql) {
  if (!handle || sql.IsEmpty()) {
    const std::lock_guard lock(lastMutex_);
    lastResult_ = SQLITE_MISUSE;
    return;
  }
  SQLExecParam statement(sql);
  statement.MarkSensitive();
  RunStatement(handle, statement, Form::kSecretText, kPlainAction, nullptr);
}

bool CQoroSQLiteStmt::RunStatement(sqlite3* handle, const SQLExecParam& statement, Form form, int actionId,
                                   void* context) {
  const Dvn::Time start = Dvn::Time::Now();
  const auto heading = [&] {
    return Text(form == Form::kSecretText ? "[CQoroSQLiteStmt::ExecForSensitiveData] SQL:"
                                          : "[CQoroSQLiteStmt::Exec] SQL:") +
           Text(form == Form::kRecord ? LoggedSql(statement) : kMasked) +
           " ActionID:" + Dvn::IntToString(actionId);
  };
  int result = SQLITE_OK;
  Text error;
  std::optional<HandleTurn> turn;
  const auto conclude = [&](bool succeeded, Access access) {
    if (form != Form::kSecretText) CountDBOperation(succeeded, access);
    {
      const std::lock_guard lock(lastMutex_);
      lastResult_ = result;
      lastError_ = std::move(error);
    }
    if (IsCorruption(result)) {
      // Marking the damage tells the host's report sink, which runs in no turn of this thread's.
      turn.reset();
      OnCorruption(handle);
    }
    return succeeded;
  };
  turn.emplace(handle);
  if (!turn->IsHeld()) {
    result = SQLITE_BUSY;
    error = sqlite3_errstr(result);
    return conclude(false, Access::kUnknown);
  }

  PreparedStatement prepared;
  result = RetryWhileBusy(
      kBusyAttempts, [&] { return prepared.Prepare(handle, statement.GetSQL()); },
      [&](int attempt) {
        QLOG(kVerbose) << heading() << " sqlite3_prepare_v2 return SQLITE_BUSY, iTime=: " << attempt
                       << ", db:" << handle;
      });
  if (result != SQLITE_OK) {
    error = ErrorMessage(handle, result, HasSecretText(statement));
    QLOG(kVerbose) << heading() << " sqlite3_prepare_v2 Failed, return code: " << result << " MSG:" << error
                   << ", db:" << handle;
    return conclude(false, Access::kUnknown);
  }

  const bool readOnly = sqlite3_stmt_readonly(prepared.get());
  const Access access = readOnly ? Access::kRead : Access::kWrite;
  result = BindValues(prepared.get(), statement);
  if (result != SQLITE_OK) {
    error = ErrorMessage(handle, result, false);
    QLOG(kVerbose) << heading() << " SqliteBind Failed, return code: " << result << " MSG:" << error
                   << " ReadOnly: " << readOnly << ", db:" << handle;
    return conclude(false, access);
  }

  int step = RetryWhileBusy(
      kBusyAttempts, [&] { return sqlite3_step(prepared.get()); },
      [&](int attempt) {
        QLOG(kVerbose) << heading() << " sqlite3_step return SQLITE_BUSY, iTime=: " << attempt
                       << ", db:" << handle;
      });
  OnBeginHandle(actionId);
  while (step == SQLITE_ROW && (context ? HandleStmtWithContext(actionId, prepared.get(), context)
                                        : HandleStmt(actionId, prepared.get()))) {
    step = sqlite3_step(prepared.get());
  }
  const bool stepFailed = step != SQLITE_DONE && step != SQLITE_ROW;
  if (stepFailed) {
    error = ErrorMessage(handle, step, statement.HasSensitiveValues());
    QLOG(kVerbose) << heading() << " sqlite3_step return: " << step << " err_msg: " << error
                   << " ext_code: " << sqlite3_extended_errcode(handle) << ", db:" << handle;
  }
  OnEndHandle(actionId);
  const int finished = prepared.Finish();
  result = stepFailed ? step : finished;

  const bool succeeded = step == SQLITE_DONE;
  const Dvn::TimeDelta runTime = Dvn::Time::Now() - start;
  if (succeeded && form != Form::kSecretText) {
    RecordStatementStat(access, runTime.InMilliseconds(), handle, LoggedSql(statement));
  }

  const bool slow = runTime >= kSlowStatement;
  const auto summary = [&] {
    const Text tag = slow ? " [log_slow_exec]" : "";
    if (form == Form::kText) return "[CQoroSQLiteStmt::ExecUTF] SQL:" + tag + kMasked;
    if (form == Form::kSecretText) return "[CQoroSQLiteStmt::ExecForSensitiveData] SQL:" + tag + kMasked;
    if (HasMaskedValues(statement)) return "[CQoroSQLiteStmt::Exec] PIISQL:" + tag + LoggedValues(statement);
    return "[CQoroSQLiteStmt::Exec] SQL:" + tag + kMasked + ", sql_format:" + Text(LoggedSql(statement));
  };
  if (form != Form::kRecord || HasMaskedValues(statement) || slow || !succeeded) {
    QLOG(kVerbose) << summary() << " ActionID:" << actionId << " return: " << succeeded
                   << ", sql_ret:" << result << " ReadOnly: " << readOnly
                   << ", run_time:" << runTime.InMilliseconds() << ", db:" << handle;
  }
  return conclude(succeeded, access);
}

bool CQoroSQLiteStmt::ProcessTransaction(sqlite3* handle, TransactionAction action, bool immediate,
                                         bool* rolledBack) {
  return RunTransactionAction(handle, action, immediate, rolledBack) == SQLITE_OK;
}

int CQoroSQLiteStmt::RunTransactionAction(sqlite3* handle, TransactionAction action, bool immediate,
                                          bool* rolledBack) {
  const char* sql = TransactionText(action, immediate);
  if (!handle || !sql) return SQLITE_MISUSE;
  const bool commit = action == TransactionAction::kCommit;
  const int actionType = static_cast<int>(action);
  const HandleTurn turn(handle, action == TransactionAction::kBegin ? HandleTurn::Purpose::kStatement
                                                                    : HandleTurn::Purpose::kEnd);
  // Another thread's transaction goes on: nothing of it may be rolled back here.
  if (!turn.IsHeld()) return SQLITE_BUSY;

  const int result = RetryWhileBusy(
      commit ? kBusyCommitAttempts : kBusyAttempts,
      [&] { return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr); },
      [&](int attempt) {
        QLOG(kVerbose) << "[CQoroSQLiteStmt::ProcessTransaction] actionType=: " << actionType
                       << "sqlite3_exec return SQLITE_BUSY, iTime=: " << attempt << ", db:" << handle;
      });
  if (result != SQLITE_OK) {
    QLOG(kVerbose) << "[CQoroSQLiteStmt::ProcessTransaction] actionType=: " << actionType
                   << " sqlite3_exec Failed, return code: " << result
                   << " MSG:" << ErrorMessage(handle, result, false) << ", db:" << handle;
  }
  if (commit &&
      (result == SQLITE_BUSY || result == SQLITE_NOMEM || result == SQLITE_IOERR || result == SQLITE_FULL)) {
    const int rollback = sqlite3_exec(handle, "rollback;", nullptr, nullptr, nullptr);
    // After an I/O error SQLite has often rolled back by itself, and then refuses to do it again.
    if (rolledBack && sqlite3_get_autocommit(handle)) *rolledBack = true;
    QLOG(kVerbose) << "[CQoroSQLiteStmt::ProcessTransaction] failed to end with ret: " << result
                   << " rollback ret:" << rollback;
  }
  QLOG(kVerbose) << "[CQoroSQLiteStmt::ProcessTransaction] actionType: " << actionType
                 << " immediate:" << immediate << " bRet:" << (result == SQLITE_OK) << " ret:" << result
                 << ", db:" << handle;
  return result;
}

void AlterTableToAddTextColumn(CQoroSQLiteStmt& table, sqlite3* handle, const Text& name,
                               const Text& column) {
  AddColumn(table, handle, name, column, " text default '';",
            "[VURBuddyTable::AlterTableToAddTextColumn] Failed to upgrade table to add columns: ");
}

void AlterTableToAddInt64Column(CQoroSQLiteStmt& table, sqlite3* handle, const Text& name,
                                const Text& column) {
  AddColumn(table, handle, name, column, " integer64 default 0;",
            "[VURBuddyTable::AlterTableToAddInt64Column] Failed to upgrade table to add columns: ");
}

void AlterTableToAddIntColumn(CQoroSQLiteStmt& table, sqlite3* handle, const Text& name, const Text& column) {
  AddColumn(table, handle, name, column, " integer default 0;",
            "[VURBuddyTable::AlterTableToAddIntColumn] Failed to upgrade table to add columns: ");
}

}  // namespace qoro_data
