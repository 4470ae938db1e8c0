/*
 * Stores one edit record per message for meeting cards and upgrades older tables that lack the
 * session's name and type.
 */
#pragma once

#include "qdata/chat/message_extras.h"
#include "storage/table.h"

namespace qoro_data {

// Rows are read by position. session_name and session_type stay last because SQLite appends added
// columns at the end, which gives upgraded and new tables the same order. A row needs all ten
// columns.
template <>
inline constexpr auto kColumns<MeetCardEditInfoItem_s> = [] {
  using C = MeetCardEditInfoItem_s;
  return Columns(&C::message_id, &C::meet_id, &C::action_type, &C::thread_id, &C::thread_t,
                 Col(&C::thread_owner).Sensitive(), &C::session_id, &C::server_time,
                 Col(&C::session_name).Sensitive(), &C::session_type)
      .AtLeast(10);
}();

class MeetCardEditInfoTable : public Table {
 public:
  MeetCardEditInfoTable() : Table("qoro_mm_meet_card_edit_table") {}

  void Attach(DBHandles handles) {
    EnsureSchema(
        handles,
        {.create = "create table if not exists qoro_mm_meet_card_edit_table (message_id text primary key, "
                   "meet_id text default '', action_type integer default 0, thread_id text default '', "
                   "thread_t integer64 default 0, thread_owner text default '', "
                   "session_id text default '', server_time integer64 default 0, "
                   "session_name text default '', session_type text default '' );",
         .addedColumns = {{"session_name", "text default ''"}, {"session_type", "text default ''"}}});
  }
};

}  // namespace qoro_data
