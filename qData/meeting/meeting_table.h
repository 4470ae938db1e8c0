#pragma once

#include <vector>

#include "storage/data_object.h"
#include "storage/table.h"

namespace qoro_data {

// The only type of process that cleans up after the last run.
inline constexpr int kCleanUpProcessType = 1;

struct TableLayout {
  // Runs when the table is missing. "'%s'" stands for the table's name.
  Text create;
  // An older table whose CREATE text lacks one of these is dropped with its rows.
  std::vector<Text> markers = {};
  // Each is added to an older table that lacks it. Rows are read by position, so a failure ends the upgrade.
  std::vector<Schema::AddedColumn> addedColumns = {};
};

// A table of the meeting stores, which all work on the calling thread. Its name may hold a user id, and may
// be empty while there is none.
class MeetingTable : public Table {
 public:
  MeetingTable(Text name, TableLayout layout) : Table(std::move(name)), layout_(std::move(layout)) {}

  // Takes the handle, then CreateOrUpgrade. Null detaches.
  bool AttachDB(sqlite3* db);
  // True when the table is current afterwards.
  bool CreateOrUpgrade();
  // False when that is its name already.
  bool Rename(const Text& name);
  // Rename, then CreateOrUpgrade if the name is new and `createNow` is set.
  bool SwitchTo(const Text& name, bool createNow);

  // Like Sql, with "'%s'" standing for the quoted name. Not valid while the name is empty.
  template <class... Values>
  SQLExecParam Statement(const Text& text, const Values&... values) const {
    return Sql(WithName(text), values...);
  }

  // For a change that counts as done when there is no database.
  bool RunIfAttached(SQLExecParam statement) { return !IsAttached() || Run(std::move(statement)); }

  // Like QueryAll, but a refused row is left out. A null `out` takes nothing.
  template <class Container, class List = DefaultColumns>
  bool ReadRows(SQLExecParam statement, Container* out, const List& columns = {}) {
    return ForEachRow(std::move(statement), [&](const Row& row) {
      if (out) AppendRow(row, *out, columns);
    });
  }

  // Reads each row over `out`. True also without a row.
  template <class Record, class List = DefaultColumns>
  bool ReadInto(SQLExecParam statement, Record& out, const List& columns = {}) {
    return ForEachRow(std::move(statement), [&](const Row& row) { columns.Read(row, out); });
  }

 private:
  Text WithName(const Text& text) const;
  bool AddMissingColumns();

  const TableLayout layout_;
};

// A store of one table that its container attaches.
class TableStore {
 public:
  // Null detaches.
  void AttachDB(sqlite3* db) { table_.AttachDB(db); }

 protected:
  TableStore(Text name, TableLayout layout) : table_(std::move(name), std::move(layout)) {}
  ~TableStore() = default;

  MeetingTable table_;
};

// A store of one table that the module client attaches.
class TableDataObject : public DataObject {
 public:
  bool AttachDB(sqlite3* mainDB, sqlite3* /*tempDB*/) override {
    table_.AttachDB(mainDB);
    return true;
  }
  void DetachDB() override { table_.Detach(); }

 protected:
  TableDataObject(Text name, TableLayout layout) : table_(std::move(name), std::move(layout)) {}
  ~TableDataObject() = default;

  MeetingTable table_;
};

// A column that is stored as it is and read back as 0 or 1.
template <class Record>
constexpr auto Flag(int Record::*member) {
  return Computed<int>([member](const Record& record) { return record.*member; },
                       [member](Record& record, int value) { record.*member = value != 0; });
}

// One insert of several records: `head` ends in "values".
template <class Records>
SQLExecParam InsertRows(const Text& head, size_t columns, const Records& records) {
  if (records.size() == 0 || records.size() > kMaxBoundValues / columns) return {};
  return Sql(head + " " + PlaceholderRows(records.size(), columns) + ";", Each(records));
}

// Whether the row of a file stays: its file, a regular one or a link to one, has data, or the system cannot
// tell now (with one log line). A missing or empty file, a folder or a device, a name too long for the system
// and a loop of links take the row with them.
bool RowOfFileStays(const Text& path);

// For a log line: the query and the fragment of a download address can hold its access token.
Text WithoutQuery(const Text& url);

}  // namespace qoro_data
