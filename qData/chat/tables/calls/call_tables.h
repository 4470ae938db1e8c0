#pragma once

#include "qdata/chat/calls.h"
#include "storage/table.h"

namespace qoro_data {

template <>
inline constexpr auto kColumns<MMCallHistoryItem_s> = [] {
  using C = MMCallHistoryItem_s;
  return Columns(&C::call_id, &C::call_type, Col(&C::number).Sensitive(), Col(&C::caller).Sensitive(),
                 Col(&C::caller_name).Sensitive(), Col(&C::callee).Sensitive(),
                 Col(&C::callee_name).Sensitive(), &C::time, &C::state, &C::len, &C::direction,
                 Col(&C::caller_jid).Sensitive(), Col(&C::callee_jid).Sensitive())
      .AtLeast(13);
}();

template <>
inline constexpr auto kColumns<MissedCallItem_s> = Columns(&MissedCallItem_s::msgid,
                                                           &MissedCallItem_s::sessionid,
                                                           &MissedCallItem_s::msgtype,
                                                           &MissedCallItem_s::unread,
                                                           &MissedCallItem_s::servertimestamp)
                                                       .AtLeast(5);

class qCallHistoryTable : public Table {
 public:
  qCallHistoryTable() : Table("qoro_mm_call_history") {}

  void Attach(DBHandles handles) {
    EnsureSchema(
        handles,
        {.create = "create table if not exists qoro_mm_call_history (call_id primary key, "
                   "call_type integer64 default 0, number text default '', caller text default '', "
                   "caller_name text default '', callee text default '', callee_name text default '', "
                   "time integer64 default 0, state integer default 0, len integer64 default 0, "
                   "direction integer64 default 0,caller_jid text default '', callee_jid text default '');"});
  }
};

class VURMissedCallTable : public Table {
 public:
  VURMissedCallTable() : Table("qoro_mm_missed_call") {}

  void Attach(DBHandles handles) {
    EnsureSchema(
        handles,
        {.create = "create table if not exists qoro_mm_missed_call (msgid text primary key, sessionid text, "
                   "msgtype integer default 0, unread integer, servertimestamp integer64 default 0);",
         .indexes = {"create index if not exists index_msgid on qoro_mm_missed_call(msgid);",
                     "create index if not exists index_sessionid on qoro_mm_missed_call(sessionid);"}});
  }
};

}  // namespace qoro_data
