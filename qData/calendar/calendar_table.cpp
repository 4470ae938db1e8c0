/*
 * Opens the tables of one calendar database and keeps its settings in a key-value table. AttachDB
 * takes the handle, compares the stored version with the layout's, drops the tables when they
 * differ, and creates what is absent. The version is a row among the settings, so clearing them
 * must spare it. The file and auto call tables add only their layout and a Save.
 */
#include "calendar/calendar_table.h"

#include "platform/log.h"
#include "storage/tokenizer/tokenizer.h"
#include "storage/transaction.h"

namespace qoro_data {
namespace {

// Without this row the next AttachDB reads an empty version, takes the tables for outdated and
// drops them.
constexpr char kVersionKey[] = "version";

CalendarTableDesc Files() { return {"qoro_calendar_file_table", kColumns<CalendarFile_s>}; }
CalendarTableDesc AutoCalls() { return {"qoro_calendar_auto_call_table", kColumns<AutoCall_s>}; }

}  // namespace

CalendarTable::CalendarTable(Layout layout) : Table({}, kCalendarRoute), layout_(std::move(layout)) {
  // The key-value table goes last, where InsertKeyValue looks for it with back(). The first table
  // stays in front, where the index expects it.
  layout_.tables.emplace_back(layout_.keyValueTable, kCalendarKeyValueColumns);
}

void CalendarTable::AttachDB(sqlite3* handle) {
  // Has to come first, because reading the version already needs the handle.
  SetHandles({.worker = handle, .sync = handle});
  Text version;
  // SQLITE_ERROR is a table that is missing or has other columns. A busy or failing disk says nothing of the
  // version, and must not cost the data.
  if (!ReadKeyValue(kVersionKey, version) && LastResult() != SQLITE_ERROR) return;

  // In a new file the read fails with SQLITE_ERROR and leaves the version empty. That counts as
  // outdated, and the drops then find nothing to do.
  const bool outdated = version != layout_.version;
  // An index of another version may use the tokenizer, and cannot be dropped without it.
  if (outdated && !layout_.index.IsEmpty() && Exists(layout_.index)) RegisterTokenizer(handle);
  // Drops, creates and the version row share one transaction, so a new version is not recorded
  // without its tables. The create statements also run when the version matches, and then keep the
  // existing tables.
  Transaction transaction(handle);
  if (!transaction.IsOpen() || (outdated && !RunAll(DropStatements())) || !RunAll(CreateStatements()) ||
      !transaction.Commit()) {
    QLOG(kError) << "[CalendarTable::AttachDB] cannot create the tables beside " << layout_.keyValueTable;
  }
}

SQLExecParams CalendarTable::DropStatements() const {
  SQLExecParams statements;
  for (const CalendarTableDesc& table : layout_.tables)
    statements.emplace_back("Drop table if exists " + table.name + " ;");
  if (!layout_.index.IsEmpty()) statements.emplace_back("Drop table if exists " + layout_.index + " ;");
  return statements;
}

// The tables come before the index, whose triggers sit on the first of them, and before the
// version row, which needs the key-value table.
SQLExecParams CalendarTable::CreateStatements() const {
  SQLExecParams statements;
  for (const CalendarTableDesc& table : layout_.tables) statements.emplace_back(BuildCreateTableSQL(table));
  if (!layout_.index.IsEmpty()) {
    for (const Text& sql : BuildCreateIndexSQL(layout_.index, layout_.tables.front()))
      statements.emplace_back(sql);
  }
  statements.push_back(InsertKeyValue(kVersionKey, layout_.version));
  return statements;
}

bool CalendarTable::ReadKeyValue(const Text& key, Text& value) {
  // Column 0 is the key and column 1 the value.
  return ForEachRow(Sql("SELECT * FROM " + layout_.keyValueTable + " WHERE key = ?;", key),
                    [&](const Row& row) { row.Read(1, value); });
}

bool CalendarTable::WriteKeyValue(const Text& key, const Text& value) {
  return Run(InsertKeyValue(key, value));
}

SQLExecParam CalendarTable::InsertKeyValue(const Text& key, const Text& value) const {
  return Sql(BuildInsertOrReplaceSQL(layout_.tables.back()), key, value);
}

CalendarFileTable::CalendarFileTable()
    : CalendarTable({"1.0.0", "qoro_calendar_file_key_value", {Files()}}) {}

bool CalendarFileTable::Save(const CalendarFile_s& file) {
  return Run(Sql(BuildInsertOrReplaceSQL(Files()), Sensitive(file)));
}

AutoCallTable::AutoCallTable()
    : CalendarTable({"1.0.0", "qoro_calendar_auto_call_key_value", {AutoCalls()}}) {}

bool AutoCallTable::Save(const AutoCall_s& entry) {
  return Run(Sql(BuildInsertOrReplaceSQL(AutoCalls()), entry));
}

}  // namespace qoro_data
