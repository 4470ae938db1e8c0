/*
 * Stores at most one at event per message ID, with its atList marked sensitive in the mapping.
 */
#pragma once

#include "qdata/chat/message_extras.h"
#include "storage/table.h"

namespace qoro_data {

template <>
inline constexpr auto kColumns<MMAtEventItem_s> =
    Columns(&MMAtEventItem_s::messageID, &MMAtEventItem_s::eventID, &MMAtEventItem_s::sessionID,
            &MMAtEventItem_s::msgtime, Col(&MMAtEventItem_s::atList).Sensitive(), &MMAtEventItem_s::threadID,
            &MMAtEventItem_s::threadTime)
        .AtLeast(7);

class VURAtEventTable : public Table {
 public:
  VURAtEventTable() : Table("qoro_mm_atevent") {}

  void Attach(DBHandles handles) {
    // threadID and threadTime stand both in the create statement, for a new table, and among the
    // added columns, for one made without them. SQLite appends added columns, so they come last in
    // either case, as in the mapping.
    EnsureSchema(
        handles,
        {.create = "create table if not exists qoro_mm_atevent (messageID text primary key, eventID text, "
                   "sessionID text, msgtime integer64 default 0, atList text, threadID text, "
                   "threadTime integer64 default 0);",
         .addedColumns = {{"threadID", "text default ''"}, {"threadTime", "integer64 default 0"}}});
  }
};

}  // namespace qoro_data
