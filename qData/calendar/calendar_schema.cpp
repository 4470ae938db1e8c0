/*
 * Turns the column list of a table into SQL text: the create statement, the insert statement, and
 * the full-text index with its triggers. All of them walk the columns in their declared order
 * through JoinColumns, so the values bound to an insert must come in that order too. Nothing is
 * run here; the texts go back to the caller.
 */
#include "calendar/calendar_schema.h"

#include "storage/sql/sql.h"
#include "storage/text_util.h"

namespace qoro_data {
namespace {

// `describe` makes the text of one column, and the separator goes between columns only.
Text JoinColumns(const CalendarTableDesc& table, const char* separator, auto describe) {
  std::vector<Text> parts;
  for (const CalendarColumnDesc_s& column : table.columns) parts.push_back(describe(column));
  return Join(parts, separator);
}

// "text primary key" gives "text". A definition of one word comes back whole, because find then
// returns npos, and an empty one stays empty.
Text CalendarColumnTypeWord(const CalendarColumnDesc_s& column) {
  const std::string_view definition = column.definition;
  return Text(definition.substr(0, definition.find(' ')));
}

// The word "tokenize" does nothing there: SQLite takes only the name of each column.
Text IndexColumn(const CalendarColumnDesc_s& column) {
  return column.name + " " + CalendarColumnTypeWord(column) + (column.name == "topic" ? " tokenize " : " ");
}

// The body must end each of its statements with a semicolon. SQLite drops a trigger together with
// its table, so dropping the table is enough to get a changed trigger created.
Text BuildCreateTriggerSQL(const Text& table, const char* suffix, const char* moment, const Text& body) {
  return "CREATE TRIGGER IF NOT EXISTS " + table + suffix + " " + moment + " ON " + table + " BEGIN " + body +
         " END;";
}

}  // namespace

Text JoinCalendarColumnNames(const CalendarTableDesc& table, const char* separator, const char* prefix) {
  return JoinColumns(table, separator, [prefix](const auto& column) { return prefix + column.name; });
}

Text BuildCreateTableSQL(const CalendarTableDesc& table) {
  const auto define = [](const auto& column) { return column.name + " " + column.definition + " "; };
  return "create table if not exists " + table.name + " (" + JoinColumns(table, ",", define) + ");";
}

// For columns a and b the text names "a ,b" and holds two placeholders.
Text BuildInsertOrReplaceSQL(const CalendarTableDesc& table) {
  return "insert or replace into " + table.name + " (" + JoinCalendarColumnNames(table, " ,") +
         " ) values (" + Placeholders(table.columns.size()) + ");";
}

std::vector<Text> BuildCreateIndexSQL(const Text& index, const CalendarTableDesc& meetings) {
  // The insert trigger also deletes first: "insert or replace" does not fire delete triggers by
  // default, so the replaced meeting's old entry would stay in the index beside the new one.
  const Text remove = "DELETE FROM " + index + " WHERE meeting_id=";
  // The docid is the meeting's rowid, which ties each index entry to its row.
  const Text add = "INSERT INTO " + index + "(docid, " + JoinCalendarColumnNames(meetings, ", ") +
                   ") VALUES (new.rowid, " + JoinCalendarColumnNames(meetings, ", ", "new.") + ");";
  return {"CREATE VIRTUAL TABLE IF NOT EXISTS " + index + " USING fts4(" +
              JoinColumns(meetings, ",", IndexColumn) + ");",
          BuildCreateTriggerSQL(meetings.name, "_AI", "AFTER INSERT", remove + "new.meeting_id;" + add),
          BuildCreateTriggerSQL(meetings.name, "_BD", "BEFORE DELETE", remove + "old.meeting_id;")};
}

}  // namespace qoro_data
