#pragma once

#include <map>

#include "qdata/chat/message_extras.h"
#include "qdata/chat/messages.h"
#include "storage/table.h"

namespace qoro_data {

template <>
inline constexpr auto kColumns<MessageSendInfoItem_s> = [] {
  using S = MessageSendInfoItem_s;
  return Columns(Ignored(), &S::messageID, &S::sessionID,
                 Computed<int64_t>([](const S& s) { return s.timeStamp.ToTimeT(); },
                                   [](S& s, int64_t t) { s.timeStamp = Dvn::Time::FromTimeT(t); }))
      .AtLeast(4);
}();

// The send queue. Its writes go ahead of the batch.
class MessageSendInfoTable : public Table {
 public:
  MessageSendInfoTable() : Table("mm_msg_send_table") {}
  void Attach(DBHandles handles);

  bool DeleteByMessageIds(const std::vector<Text>& messageIDs);
};

// While it is attached, it mirrors the messages of all sessions, so that what is written during the
// encryption of the files can be carried over afterwards.
class MessageTmpTable : public Table {
 public:
  MessageTmpTable() : Table("mm_msg_tmp_table") {}
  void Attach(DBHandles handles);

  // These are queued, and pass over the messages that are not carried over.
  void Insert(const MMMessageItem_s& message) { Write("insert into ", message); }
  void Replace(const MMMessageItem_s& message) { Write("replace into ", message); }
  // Not valid for an empty ID.
  static SQLExecParam MakeDeleteSQLParam(const Text& messageID);

  // At once. Appends each message to those of its group, else of its contact.
  bool QueryAllBySession(std::map<Text, std::vector<MMMessageItem_s>>& out);

 private:
  void Write(const char* verb, const MMMessageItem_s& message);
};

}  // namespace qoro_data
