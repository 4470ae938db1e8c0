/*
 * Stores marks on messages, with the column list in the order of the create statement.
 */
#pragma once

#include "qdata/chat/message_extras.h"
#include "storage/table.h"

namespace qoro_data {

// A row needs all six columns, including the two that are added to older tables.
template <>
inline constexpr auto kColumns<MMMarkMessageItem_s> =
    Columns(&MMMarkMessageItem_s::session, &MMMarkMessageItem_s::msg_guid, &MMMarkMessageItem_s::svr_time,
            &MMMarkMessageItem_s::option, &MMMarkMessageItem_s::thread, &MMMarkMessageItem_s::thr_t)
        .AtLeast(6);

class MarkMessageTable : public Table {
 public:
  MarkMessageTable() : Table("qoro_mm_mark_msg_table") {}

  void Attach(DBHandles handles) {
    // There is no primary key, so the table itself accepts several rows for one msg_guid.
    EnsureSchema(
        handles,
        {.create = "create table if not exists qoro_mm_mark_msg_table (session text default '', "
                   "msg_guid text default '', svr_time integer64 default 0, option integer default 0, "
                   "thread text default '', thr_t integer64 default 0);",
         .addedColumns = {{"thread", "text default ''"}, {"thr_t", "integer64 default 0"}}});
  }
};

}  // namespace qoro_data
