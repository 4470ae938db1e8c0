#pragma once

#include "chat/operations/statements.h"
#include "qdata/data_event_listener.h"

// Contact groups and chat groups write their lists of members alike.
namespace qoro_data {

// Inserts each of `members` with `head`, which ends in "values", several to a statement unless the host's
// integer option is set. appendRow(statement, member) adds one row of values.
template <class Range, class AppendOne>
bool InsertMembers(Table& table, IQoroInternelDataProvider* provider, const char* head, const Range& members,
                   AppendOne appendRow) {
  if (members.empty()) return table.IsAttached();
  const size_t rowsPerInsert = provider && provider->GetIntOption() != 0 ? 1 : 8;
  return table.RunEach(ValidStatements(Chunks(members, rowsPerInsert), [&](const auto& chunk) {
    SQLExecParam statement(head);
    for (const auto& member : chunk) {
      if (statement.NextIndex() > 0) Append(statement, ", ");
      appendRow(statement, member);
    }
    Append(statement, ";");
    return statement;
  }));
}

// `head` ends in "buddyID in (".
inline bool DeleteMembers(Table& table, const SQLExecParam& head, const std::vector<Text>& buddyIDs) {
  constexpr size_t kIDsPerDelete = 998;
  return !buddyIDs.empty() && table.RunEach(SqlForIDs(head, buddyIDs, kIDsPerDelete));
}

}  // namespace qoro_data
