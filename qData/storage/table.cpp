/*
 * Runs a table's statements on the synchronous connection, posts reads and tasks to the worker,
 * and brings the table's schema up to date. The Run methods differ in what a failure does to the
 * other statements. EnsureSchema stores the handles and then has ApplySchema create the table, add
 * missing columns and build indexes, at once or as a posted task.
 */
#include "storage/table.h"

#include <algorithm>

#include "platform/log.h"
#include "storage/runner/runner.h"
#include "storage/transaction.h"

namespace qoro_data {
namespace {

// SQLite ignores case in column names, so an exact comparison could lead to adding a column that
// is already there.
bool HasColumn(const std::vector<Text>& columns, const Text& name) {
  return std::ranges::any_of(columns,
                             [&](const Text& column) { return column.CompareNoCase(name.c_str()) == 0; });
}

}  // namespace

bool Table::Run(SQLExecParam statement) { return Exec(handles_.sync, statement); }

// Stops at the first failure; statements before it stay done unless a transaction is open around
// them.
bool Table::RunAll(SQLExecParams statements) {
  return handles_.sync && std::ranges::all_of(statements, [this](SQLExecParam& statement) {
           return Exec(handles_.sync, statement);
         });
}

bool Table::RunAtomically(SQLExecParams statements) {
  Transaction transaction(handles_.sync);
  return transaction.IsOpen() && RunAll(std::move(statements)) && transaction.Commit();
}

bool Table::RunEach(SQLExecParams statements) {
  if (statements.empty()) return true;
  Transaction transaction(handles_.sync);
  if (!transaction.IsOpen()) return false;
  bool complete = true;
  // Exec stands first so that it runs even after a failure. If the second of three fails, the
  // third still runs and the commit goes ahead, but the result is false.
  for (SQLExecParam& statement : statements) complete = Exec(handles_.sync, statement) && complete;
  return transaction.Commit() && complete;
}

// In a transaction, because only that retries a busy commit after the first row.
std::optional<int64_t> Table::WriteRow(SQLExecParam statement) {
  Transaction transaction(handles_.sync);
  const auto id = transaction.IsOpen() ? QueryValue<int64_t>(std::move(statement)) : std::nullopt;
  // The id is given out only once the commit has succeeded. A statement that yields no row is
  // committed too, yet gives nullopt.
  return transaction.Commit() ? id : std::nullopt;
}

// SQLite keeps this value per connection, so an insert into another table through the same handle
// replaces it.
int64_t Table::LastInsertRowId() const {
  return handles_.sync ? sqlite3_last_insert_rowid(handles_.sync) : 0;
}

bool Table::HandleStmtWithContext(int /*actionId*/, sqlite3_stmt* statement, void* context) {
  auto& visitor = *static_cast<RowVisitor*>(context);
  // Built at the first row and used again for the later ones, so a visitor serves one statement
  // only.
  if (!visitor.row) visitor.row.emplace(statement);
  return visitor.call(visitor.target, *visitor.row);
}

void Table::Flush() const {
  if (SQLOperationRunner* runner = route_.Runner()) runner->Flush();
}

bool Table::PostReadTo(const Ref<SQLOperationSink>& sink, SQLExecParams statements,
                       const ReadOptions& options) {
  // Joined before the read is submitted, because the worker may finish it before SubmitRead
  // returns.
  if (cancelScope_) sink->Join(*cancelScope_);
  return SubmitRead(route_, handles_.worker, std::move(statements), sink, options);
}

bool Table::PostTask(SQLTaskOperation::Task task, bool mayRunAgain) {
  SQLConnection* connection =
      FindWorkerConnection(route_.dbType, handles_.worker, IsPartitionTable() ? name_ : Text());
  return connection && SubmitOperation(route_, ulk::make_ref<SQLTaskOperation>(connection, name_,
                                                                               std::move(task), mayRunAgain));
}

// With a worker, true means only that the task was accepted; without one, it means that the schema
// is in place.
bool Table::EnsureSchema(DBHandles handles, Schema schema) {
  SetHandles(handles);
  if (!handles.worker) return ApplySchema(schema);
  return PostTask([schema = std::move(schema)](Table& table) { return table.ApplySchema(schema); });
}

bool Table::ApplySchema(const Schema& schema) {
  std::optional<std::vector<Text>> columns = ColumnNames();
  if (columns && columns->empty()) {
    if (!Run(Sql(schema.create))) return false;
    // Some CREATE texts are older than their table's last columns.
    if (!schema.addedColumns.empty()) columns = ColumnNames();
  }
  if (!columns) return false;

  bool complete = true;
  for (const Schema::AddedColumn& column : schema.addedColumns) {
    // After one failed column the rest are not tried, whereas the indexes below are each run
    // whatever failed before.
    if (!HasColumn(*columns, column.name)) complete = complete && AddColumn(column, name_);
  }
  for (const Text& index : schema.indexes) complete = Run(Sql(index)) && complete;
  return complete;
}

// Gives nullopt when the read fails and an empty text when there is no such table.
std::optional<Text> Table::StoredSchema(const Text& table) {
  Text schema;
  const bool read = ForEachRow(
      Sql("select sql from sqlite_master where type='table' and name=? collate nocase;", NameOr(table)),
      [&](const Row& row) { row.Read(0, schema); });
  return read ? std::optional(std::move(schema)) : std::nullopt;
}

std::optional<std::vector<Text>> Table::ColumnNames(const Text& table) {
  std::vector<Text> names;
  const bool read = ForEachRow(Sql("pragma table_info(" + QuoteIdentifier(NameOr(table)) + ");"),
                               [&](const Row& row) { names.push_back(row.GetColumnText(1)); });
  return read ? std::optional(std::move(names)) : std::nullopt;
}

// A failed read gives false as well, so false does not prove that the table is missing.
bool Table::Exists(const Text& table) { return !StoredSchema(table).value_or("").IsEmpty(); }

bool Table::AddColumnIfMissing(const Schema::AddedColumn& column, const Text& table) {
  const std::optional<std::vector<Text>> columns = ColumnNames(table);
  return columns && (HasColumn(*columns, column.name) || AddColumn(column, NameOr(table)));
}

// The column's name must be a plain identifier: it goes into the text unquoted, and HasColumn
// compares it as it stands.
bool Table::AddColumn(const Schema::AddedColumn& column, const Text& table) {
  if (Run(Sql("alter table " + QuoteIdentifier(table) + " add column " + column.name + " " +
              column.definition + ";"))) {
    return true;
  }
  QLOG(kError) << "[Table::AddColumn] Failed to upgrade table to add columns: " << column.name
               << ", table:" << table;
  return false;
}

}  // namespace qoro_data
