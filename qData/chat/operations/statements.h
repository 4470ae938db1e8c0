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
  return table.ForEachRow(std::move(statement),
                          [&](const Row& row) { return kColumns<Record>.Read(row, out); });
}

// Runs read(record) on a new record, which then replaces `out`: a stored NULL clears a field that `out` held,
// and without a row `out` stays as it was.
template <class Record, class Read>
bool ReadAfresh(Record& out, Read read) {
  Record record;
  if (!read(record)) return false;
  out = std::move(record);
  return true;
}

}  // namespace qoro_data
