#pragma once

#include "calendar/calendar_columns.h"
#include "calendar/calendar_schema.h"
#include "storage/table.h"

namespace qoro_data {

inline constexpr Route kCalendarRoute{.dbType = DBType::kCalendar};

// All tables of one calendar database. Its one handle serves the calling thread and the worker.
class CalendarTable : public Table {
 public:
  // Creates the tables, and first drops those of another schema version. The worker must be idle.
  void AttachDB(sqlite3* handle);

  // Leaves `value` alone for a key that is not stored.
  bool ReadKeyValue(const Text& key, Text& value);
  bool WriteKeyValue(const Text& key, const Text& value);

  // Leaves `out` alone when there is no row.
  template <class Record>
  bool ReadInto(SQLExecParam select, Record& out) {
    return ForEachRow(std::move(select), [&](const Row& row) { kColumns<Record>.Read(row, out); });
  }

 protected:
  struct Layout {
    Text version;
    Text keyValueTable;
    std::vector<CalendarTableDesc> tables;
    Text index = {};  // over the first of them
  };

  explicit CalendarTable(Layout layout);

 private:
  SQLExecParam InsertKeyValue(const Text& key, const Text& value) const;
  SQLExecParams DropStatements() const;
  SQLExecParams CreateStatements() const;

  // The key-value table is the last of its tables.
  Layout layout_;
};

class CalendarFileTable : public CalendarTable {
 public:
  CalendarFileTable();
  bool Save(const CalendarFile_s& file);
};

class AutoCallTable : public CalendarTable {
 public:
  AutoCallTable();
  bool Save(const AutoCall_s& entry);
};

}  // namespace qoro_data
