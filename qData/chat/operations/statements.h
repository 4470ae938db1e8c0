#pragma once

#include "storage/sql/statement_lists.h"
#include "storage/table.h"

// Small steps that the operations of several topics share.
namespace qoro_data {

// Continues the statement's text, and binds `values` after those that it has.
template <class... Values>
void Append(SQLExecParam& statement, const Text& text, const Values&... values) {
  statement.SetSQL(statement.GetSQL() + text);
  (BindNext(statement, values), ...);
}

// Like Table::QueryOne, but true also without a row.
template <class Record>
bool QueryIfPresent(Table& table, SQLExecParam statement, Record& out) {
  return table.ForEachRow(std::move(statement), [&](const Row& row) { return ReplaceWithRow(row, out); });
}

}  // namespace qoro_data
