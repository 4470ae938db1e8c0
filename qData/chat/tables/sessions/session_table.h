#pragma once

#include "qdata/chat/messages.h"
#include "storage/table.h"

namespace qoro_data {

template <>
inline constexpr auto kColumns<MMSessionItem_s> =
    Columns(Col(&MMSessionItem_s::sessionID).Required(), &MMSessionItem_s::isGroup,
            &MMSessionItem_s::lastUpdateTime, &MMSessionItem_s::lastMsgID, &MMSessionItem_s::unreadMsgCount,
            Ignored(), &MMSessionItem_s::reserveStr, &MMSessionItem_s::readedMsgTime, Ignored(),
            &MMSessionItem_s::lastMsgDraftTime)
        .AtLeast(9);

class VURChatSessionTable : public Table {
 public:
  VURChatSessionTable() : Table("qoro_mm_session") {}
  void Attach(DBHandles handles);

  static SQLExecParam MakeCreateTableSQLParam();
  // Not valid without a session ID.
  static SQLExecParam MakeInsertSQLParam(const MMSessionItem_s& session);

  // These are queued.
  bool AddSession(const MMSessionItem_s& session) { return Queue(MakeInsertSQLParam(session)); }
  void DeleteSession(const Text& sessionID);
};

}  // namespace qoro_data
