#pragma once

#include <vector>

#include "storage/sql/sql.h"

namespace qoro_data {

inline std::vector<Text> WithoutEmpty(std::vector<Text> ids) {
  std::erase(ids, Text());
  return ids;
}

// `head`, which ends in "in (", completed with at most `perStatement` of the IDs each. No ID gives one
// statement with an empty list. `head` keeps its values and its table name.
template <class Range>
SQLExecParams SqlForIDs(const SQLExecParam& head, const Range& ids, size_t perStatement = kMaxBoundValues) {
  auto chunks = Chunks(ids, std::min(perStatement, kMaxBoundValues - head.Items().size()));
  if (chunks.empty()) chunks.push_back({std::end(ids), std::end(ids), 0});
  SQLExecParams statements;
  for (const auto& chunk : chunks) {
    SQLExecParam& statement = statements.emplace_back(head);
    statement.SetSQL(head.GetSQL() + Placeholders(chunk.size()) + ");");
    BindNext(statement, Each(chunk));
  }
  return statements;
}

// The valid ones of make(item).
template <class Range, class Make>
SQLExecParams ValidStatements(const Range& items, Make make) {
  SQLExecParams statements;
  for (const auto& item : items) {
    if (SQLExecParam statement = make(item); statement.IsValid()) statements.push_back(std::move(statement));
  }
  return statements;
}

}  // namespace qoro_data
