#pragma once

#include <vector>

#include "qdata/types.h"

// The statements that are made from a table's columns. Files hold these texts, with their spacing.
namespace qoro_data {

struct CalendarColumnDesc_s {
  Text name;
  Text definition;  // the type word, then "primary key" or a default; empty for a column without a type
};

struct CalendarTableDesc {
  // `list` is a ColumnList with names and types.
  CalendarTableDesc(Text tableName, const auto& list) : name(std::move(tableName)) {
    list.ForEach([this](const auto& column) { columns.push_back({column.name, column.type}); });
  }

  Text name;
  std::vector<CalendarColumnDesc_s> columns;
};

Text BuildCreateTableSQL(const CalendarTableDesc& table);
Text BuildInsertOrReplaceSQL(const CalendarTableDesc& table);
// A full-text table that mirrors `meetings`, and the two triggers that feed it. An update does not reach it.
std::vector<Text> BuildCreateIndexSQL(const Text& index, const CalendarTableDesc& meetings);

// "a,b", or with the separator ", " and the prefix "new.": "new.a, new.b".
Text JoinCalendarColumnNames(const CalendarTableDesc& table, const char* separator, const char* prefix = "");

}  // namespace qoro_data
