#pragma once

#include "qdata/sql_exec_param.h"
#include "storage/connection.h"
#include "storage/sql/row.h"
#include "storage/sql/statement_cache.h"

namespace qoro_data {

// One statement of an operation: made on the posting thread, run on the worker. It waits for a database that
// another process holds as long as a statement of the host's own does, and on the worker as long as
// WorkersBusyWait says; a batch still refused then waits with the runner to run again (see HeldWork).
class SQLStatement {
 public:
  SQLStatement(SQLConnection* connection, SQLExecParam record);

  // Prepares, binds and steps once. True when there is a row, or the statement is done.
  bool Run();
  // For a write: the same through all rows, and Finish. It leaves a file alone that is known to be damaged.
  bool RunToEnd();
  // False at an error; the end of the rows is none.
  bool Step();
  // Gives the prepared statement back. An error stays in LastResult.
  void Finish();

  bool HasRow() const { return prepared_.get() && lastResult_ == SQLITE_ROW; }
  // Calls visit(const Row&) for the current row and each later one.
  template <class Visit>
  void ForEachRow(Visit visit) {
    if (!HasRow()) return;
    for (const Row row(prepared_.get()); HasRow(); Step()) visit(row);
  }

  SQLConnection* Connection() const { return connection_.get(); }
  const SQLExecParam& Record() const { return record_; }
  int LastResult() const { return lastResult_; }
  const Text& ErrorText() const { return errorText_; }
  bool Failed() const {
    return lastResult_ != SQLITE_OK && lastResult_ != SQLITE_ROW && lastResult_ != SQLITE_DONE;
  }
  // For a statement that ran well and was then rolled back.
  void SetLastResult(int result) { lastResult_ = result; }

 private:
  Ref<SQLConnection> connection_;
  SQLExecParam record_;
  PreparedStatement prepared_;
  Dvn::Time created_ = Dvn::Time::Now();
  int lastResult_ = SQLITE_OK;
  Text errorText_;
};

}  // namespace qoro_data
