#pragma once

#include <optional>
#include <vector>

#include "storage/runner/handlers.h"
#include "storage/runner/submit.h"
#include "storage/sql/sql.h"
#include "storage/sqlite_stmt.h"

namespace qoro_data {

// Not owned. A table that is only ever used on the calling thread has no worker handle.
struct DBHandles {
  sqlite3* worker = nullptr;
  sqlite3* sync = nullptr;
};

struct Schema {
  struct AddedColumn {
    Text name;
    Text definition;  // "text default ''"
  };

  // Runs when the table is missing.
  Text create;
  // Each is added, in this order, to an older table that lacks it.
  std::vector<AddedColumn> addedColumns = {};
  // Run every time, after the rest: "create index if not exists ...", triggers and the like.
  std::vector<Text> indexes = {};
};

// A table on its handles, with the moves that all tables share. Each gives false when the handle that it
// needs is missing, so a closed store needs no test of its own. One thread at a time.
class Table : public CQoroSQLiteStmt {
 public:
  explicit Table(Text name = {}, Route route = {}) : name_(std::move(name)), route_(route) {}
  // For a few statements on a handle: Table(handle).Run(Sql(...)).
  explicit Table(sqlite3* sync, Text name = {}) : name_(std::move(name)), handles_{.sync = sync} {}

  const Text& Name() const { return name_; }
  void SetName(Text name) { name_ = std::move(name); }

  const DBHandles& Handles() const { return handles_; }
  // The same handles are not written again: a thread that reads them meanwhile, as another thread's call
  // of the index does while the phone store's ClearAll sets the index's tables up again, meets no write.
  void SetHandles(DBHandles handles) {
    if (handles.worker != handles_.worker || handles.sync != handles_.sync) handles_ = handles;
  }
  void Detach() { handles_ = {}; }
  bool IsAttached() const { return handles_.worker || handles_.sync; }

  // At once, on the synchronous handle. These do not see writes that are still queued.

  bool Run(SQLExecParam statement);
  // In order, up to the first that fails.
  bool RunAll(SQLExecParams statements);
  // The same, all or nothing.
  bool RunAtomically(SQLExecParams statements);
  // With a single commit. One that fails makes the result false, but the others stay. True for none.
  bool RunEach(SQLExecParams statements);
  // Runs a write that ends in "returning id". Nothing when no row was stored. For a handle that threads
  // share, where LastInsertRowId may tell of another thread's statement.
  std::optional<int64_t> WriteRow(SQLExecParam statement);

  int64_t LastInsertRowId() const;

  // Calls visit(const Row&) for each row. A `visit` that returns false ends the rows and makes the result
  // false.
  template <class Visit>
  bool ForEachRow(SQLExecParam statement, Visit visit) {
    RowVisitor visitor{.target = &visit, .call = [](void* target, const Row& row) {
                         if constexpr (std::is_void_v<std::invoke_result_t<Visit&, const Row&>>) {
                           (*static_cast<Visit*>(target))(row);
                           return true;
                         } else {
                           return static_cast<bool>((*static_cast<Visit*>(target))(row));
                         }
                       }};
    return Exec(handles_.sync, statement, kPlainAction, &visitor);
  }

  // True only when a row was read. The row replaces `out` whole (ReplaceWithRow); without a row `out` stays
  // as it is. Of several rows the last stays.
  template <class T, class List = DefaultColumns>
  bool QueryOne(SQLExecParam statement, T& out, const List& columns = {}) {
    bool found = false;
    return ForEachRow(std::move(statement),
                      [&](const Row& row) { return found = ReplaceWithRow(row, out, columns); }) &&
           found;
  }

  template <class T>
  std::optional<T> QueryValue(SQLExecParam statement) {
    T value{};
    return QueryOne(std::move(statement), value) ? std::optional<T>(std::move(value)) : std::nullopt;
  }

  // Appends to `out`. A refused row ends the read with false; what was read before it stays.
  template <class Container, class List = DefaultColumns>
  bool QueryAll(SQLExecParam statement, Container& out, const List& columns = {}) {
    return ForEachRow(std::move(statement), [&](const Row& row) { return AppendRow(row, out, columns); });
  }

  // Posted, on the worker handle. Each takes an SQLExecParam, or SQLExecParams that then make one operation.
  // True says that the runner took it, not that it has run.

  template <class Statements>
  bool Queue(Statements statements, const WriteOptions& options = {}) {
    if (options.sink && cancelScope_) options.sink->Join(*cancelScope_);
    return SubmitWrite(route_, handles_.worker, std::move(statements), options);
  }

  template <class Statements>
  bool QueueAndFlush(Statements statements, const WriteOptions& options = {}) {
    if (!Queue(std::move(statements), options)) return false;
    Flush();
    return true;
  }

  // Ahead of the writes that are still queued.
  template <class Statements>
  bool PostNow(Statements statements, WriteOptions options = {}) {
    options.priority = Priority::kImmediate;
    return Queue(std::move(statements), options);
  }

  // Sends the queued writes of the table's runner to its thread, and does not wait.
  void Flush() const;

  // Behind all queued writes. Handler is a ReadHandler; see there for `parse` and `deliver`.
  template <class Handler, class Statements, class Deliver>
  bool PostRead(Statements statements, Deliver deliver, const ReadOptions& options = {}) {
    return PostReadTo(ulk::make_ref<Handler>(std::move(deliver)), AsList(std::move(statements)), options);
  }

  template <class Handler, class Statements, class Parse, class Deliver>
  bool PostRead(Statements statements, Parse parse, Deliver deliver,
                const ReadOptions& options = {}) requires(!std::same_as<Deliver, ReadOptions>) {
    return PostReadTo(ulk::make_ref<Handler>(std::move(parse), std::move(deliver)),
                      AsList(std::move(statements)), options);
  }

  bool PostReadTo(const Ref<SQLOperationSink>& sink, SQLExecParams statements,
                  const ReadOptions& options = {});

  // Runs task(Table&) on the worker thread, ahead of the queued writes, with a table of this name whose
  // synchronous handle is the worker's. `task` must not refer to this object. With `mayRunAgain`, nobody
  // waits for it, and another process's lock that refuses it holds it, and the writes behind it, to run
  // again.
  bool PostTask(SQLTaskOperation::Task task, bool mayRunAgain = false);

  // The sinks of what is posted from now on join `scope`.
  void SetCancelScope(CancelScope* scope) { cancelScope_ = scope; }

  // The schema.

  // Takes the handles, then creates or upgrades the table: on the worker when there is a worker handle, else
  // at once. With no handle at all it only detaches.
  bool EnsureSchema(DBHandles handles, Schema schema);
  // The same at once, on the synchronous handle that the table has. No column is added after one that failed,
  // since rows are read by position; the indexes are still tried.
  bool ApplySchema(const Schema& schema);

  // The stored CREATE text and the column names of this table, or of `table`. They are empty for a missing
  // table; a failed read gives nothing.
  std::optional<Text> StoredSchema(const Text& table = {});
  std::optional<std::vector<Text>> ColumnNames(const Text& table = {});
  bool Exists(const Text& table = {});
  // True when the column is there afterwards.
  bool AddColumnIfMissing(const Schema::AddedColumn& column, const Text& table = {});

  bool HandleStmtWithContext(int actionId, sqlite3_stmt* statement, void* context) override;

 private:
  struct RowVisitor {
    void* target;
    bool (*call)(void* target, const Row& row);
    std::optional<Row> row = {};
  };

  static SQLExecParams AsList(SQLExecParams statements) { return statements; }
  static SQLExecParams AsList(SQLExecParam statement) { return {std::move(statement)}; }

  const Text& NameOr(const Text& table) const { return table.IsEmpty() ? name_ : table; }
  bool AddColumn(const Schema::AddedColumn& column, const Text& table);

  Text name_;
  Route route_;
  DBHandles handles_;
  CancelScope* cancelScope_ = nullptr;
};

}  // namespace qoro_data
