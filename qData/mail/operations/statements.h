#pragma once

#include <algorithm>

#include "mail/mail_columns.h"
#include "platform/guid.h"
#include "storage/sql/statement_lists.h"
#include "storage/table.h"

// What the mail operations share.
namespace qoro_data {

// `head`, which ends in "values ", completed with at most `perStatement` of the records each. No record gives
// no statement. All values are masked in log lines.
template <class Record>
SQLExecParams SqlForRows(const Text& head, const std::vector<Record>& records,
                         size_t perStatement = kMaxBoundValues) {
  size_t columns = 0;
  kColumns<Record>.ForEach([&](const auto& column) {
    columns += requires(Record record) { column.access.Get(record); };
  });
  SQLExecParams statements;
  for (const auto& chunk : Chunks(records, std::min(perStatement, kMaxBoundValues / columns))) {
    SQLExecParam& statement = statements.emplace_back(head + PlaceholderRows(chunk.size(), columns) + ";");
    statement.ReserveItems(chunk.size() * columns);
    BindNext(statement, Sensitive(Each(chunk)));
  }
  return statements;
}

// SqlForIDs for a read: an id that is listed twice must not give its rows from two statements.
inline SQLExecParams SelectByIDs(const Text& head, std::vector<Text> ids,
                                 size_t perStatement = kMaxBoundValues) {
  if (ids.size() > perStatement) {
    std::ranges::sort(ids);
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  }
  return SqlForIDs(Sql(head), ids, perStatement);
}

inline void AppendStatements(SQLExecParams& statements, SQLExecParams more) {
  std::ranges::move(more, std::back_inserter(statements));
}

// Replaces `out` with the rows of all statements. False also when there is none; a closed table leaves `out`
// alone.
template <class Record>
bool ReadSome(Table& table, SQLExecParams statements, std::vector<Record>& out) {
  if (!table.IsAttached()) return false;
  out.clear();
  for (SQLExecParam& statement : statements) {
    if (!table.QueryAll(std::move(statement), out)) return false;
  }
  return !out.empty();
}

inline Text NewMailRequestID() { return Dvn::DvnGUID().GetStr(); }

}  // namespace qoro_data
