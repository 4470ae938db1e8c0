#pragma once

#include "qdata/chat/messages.h"
#include "storage/sql/columns.h"

// The columns that a session's message table, the temporary table and the search index have in common.
namespace qoro_data {

// Their definitions, from the third on.
inline constexpr char kMessageDefinitions[] =
    "senderName text,groupID text, buddyID text, body text, sentByMe integer, msgType integer, "
    "msgState integer,readed integer, messageTimestamp integer64 default 0,messageAtList text default '', "
    "messageOption integer default 0, senderResource text default '',prevTimeStamp integer64 default 0, "
    "feature integer64 default 0, editActionTime integer64 default 0,giphyID text default '', "
    "timeStampMS integer64 default 0, msgSubType integer default 1, local_last_comment_t integer64 default 0,"
    "last_comment_t integer64 default 0, thread_id text default '', comments_count integer64 default 0, "
    "last_emoji_t integer64 default 0,followed integer64 default 0, thread_owner text default '', "
    "thread_t integer64 default 0, expire_t integer64 default 0";

inline constexpr char kMessageColumnNames[] =
    "messageID,timeStamp,senderName,groupID,buddyID,body,sentByMe,msgType,msgState,readed, messageTimestamp, "
    "messageAtList,messageOption,senderResource,prevTimeStamp,feature,editActionTime,giphyID,timeStampMS,"
    "msgSubType,local_last_comment_t,last_comment_t,thread_id,comments_count,last_emoji_t, followed, "
    "thread_owner, thread_t, expire_t";

inline constexpr auto kMessageColumns = [] {
  using M = MMMessageItem_s;
  constexpr auto seconds = Computed<int64_t>([](const M& m) { return m.msgTime.ToTimeT(); },
                                             [](M& m, int64_t t) { m.msgTime = Dvn::Time::FromTimeT(t); });
  // Read after the seconds, and wins when it is set.
  constexpr auto milliseconds = Computed<int64_t>([](const M& m) { return m.msgTime.ToTimeTInMS(); },
                                                  [](M& m, int64_t t) {
                                                    if (t != 0) m.msgTime = Dvn::Time::FromTimeTInMS(t);
                                                  });
  constexpr auto serverTime = Computed<int64_t>(
      [](const M& m) {
        int64_t time = 0;
        Dvn::StringToInt64(m.messageTimestamp, time);
        return time;
      },
      [](M& m, int64_t t) { m.messageTimestamp = Dvn::Int64ToString(t); });
  return Columns(&M::messageID, seconds, Col(&M::senderName).Sensitive(), Col(&M::groupID).Sensitive(),
                 Col(&M::buddyID).Sensitive(), Col(&M::body).Sensitive(), &M::sentByMe, &M::msgType,
                 &M::msgState, &M::readed, serverTime, Col(&M::messageAtList).Sensitive(), &M::messageOption,
                 &M::senderResource, &M::prevTimeStamp, &M::feature, &M::editActionTime,
                 Col(&M::giphyID).Sensitive(), milliseconds, &M::msgSubType, &M::local_last_comment_t,
                 &M::last_comment_t, &M::thread_id, &M::comments_count, &M::last_emoji_t, &M::followed,
                 Col(&M::thread_owner).Sensitive(), &M::thread_t, &M::expire_t);
}();

// The oldest layout ends after giphyID.
inline constexpr int kOldestMessageColumnCount = 18;

// A row of a session's message table.
template <>
inline constexpr auto kColumns<MMMessageItem_s> =
    (kMessageColumns + Columns(Col(&MMMessageItem_s::extend).Sensitive())).AtLeast(kOldestMessageColumnCount);

// The session of a row in a table that holds several. Empty for a message that cannot be stored.
inline const Text& GroupOrBuddy(const MMMessageItem_s& message) {
  return message.groupID.IsEmpty() ? message.buddyID : message.groupID;
}

// False for the types that are neither mirrored nor carried over when the files are encrypted.
inline bool IsMigratedMessageType(int msgType) {
  return msgType != 11 && !(msgType >= 20 && msgType <= 24) && !(msgType >= 50 && msgType <= 52);
}

}  // namespace qoro_data
