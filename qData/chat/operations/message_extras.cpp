// At-events, marks, the send queue, reactions and meeting cards.
#include "chat/mobile_message_data.h"
#include "storage/sql/statement_lists.h"

namespace qoro_data {
namespace {

using AsyncReadAtEventDataHandler = RowsHandler<std::list<MMAtEventItem_s>>;
using MessageSendInfoDataHandler = RowsHandler<std::vector<MessageSendInfoItem_s>>;
using QueryEmojiCountDataHandler = ReadHandler<ReactionsByMessage>;
using MeetCardEditInfoHandler = RowsHandler<std::vector<MeetCardEditInfoItem_s>>;

constexpr char kMarkUnreadVersionKey[] = "com.qoroapp.mark.unread.version";
constexpr char kMarkUnreadSection[] = "mm_mark_unread";

bool NamesReaction(const Text& channel, const Text& messageID, const Text& emoji) {
  return !channel.IsEmpty() && !messageID.IsEmpty() && !emoji.IsEmpty();
}

bool WriteReaction(Table& table, const char* verb, const Text& channel, const Text& messageID,
                   const EmojiCommentItem_s& reaction) {
  return NamesReaction(channel, messageID, reaction.emoji) &&
         table.Queue(Sql(Text(verb) + " into emoji_comment_table (channel,msg_id,emoji,first_emoji_t,count,"
                                      "contain_mine,file_id,custom_emoji_name) values(?,?,?,?,?,?,?,?);",
                         channel, messageID, Sensitive(reaction)));
}

bool IsComplete(const MeetCardEditInfoItem_s& card) {
  return !card.message_id.IsEmpty() && !card.meet_id.IsEmpty();
}

}  // namespace

bool CQoroMobileMessageData::AddAtEvent(const MMAtEventItem_s& event) {
  if (event.messageID.IsEmpty()) return false;
  return Tables().atEvents.Queue(Sql(
      "insert or replace into qoro_mm_atevent (messageID,eventID,sessionID,msgtime,atList,threadID,threadTime) "
      "values (?,?,?,?,?,?,?);",
      event));
}

bool CQoroMobileMessageData::AsynQueryAtEvents(IAtEventDataCallBack* callback) {
  if (!callback) return false;
  return Tables().atEvents.PostRead<AsyncReadAtEventDataHandler>(
      Sql("select * from qoro_mm_atevent;"),
      [callback](const auto& events) { callback->OnAtEventsResult(events); });
}

bool CQoroMobileMessageData::DeleteAtEventByMessage(const Text& messageID) {
  if (messageID.IsEmpty()) return false;
  return Tables().atEvents.QueueAndFlush(Sql("delete from qoro_mm_atevent where messageID=?;", messageID));
}

bool CQoroMobileMessageData::DeleteAtEventsBySession(const Text& sessionID) {
  if (sessionID.IsEmpty()) return false;
  return Tables().atEvents.QueueAndFlush(Sql("delete from qoro_mm_atevent where sessionID=?;", sessionID));
}

bool CQoroMobileMessageData::DeleteAtEventsBeforeTime(int64_t time) {
  if (time == 0) return false;
  return Tables().atEvents.QueueAndFlush(Sql("delete from qoro_mm_atevent where msgtime<=?;", time));
}

bool CQoroMobileMessageData::DeleteAtEventsByThread(const Text& /*sessionID*/, const Text& threadID) {
  if (threadID.IsEmpty()) return false;
  return Tables().atEvents.QueueAndFlush(Sql("delete from qoro_mm_atevent where threadID=?;", threadID));
}

bool CQoroMobileMessageData::QueryAllMarkMessages(std::vector<MMMarkMessageItem_s>* marks) {
  return marks && Tables().markedMessages.QueryAll(Sql("select * from qoro_mm_mark_msg_table;"), *marks);
}

bool CQoroMobileMessageData::DeleteAllMarkMessages() {
  return Tables().markedMessages.QueueAndFlush(Sql("delete from qoro_mm_mark_msg_table;"));
}

bool CQoroMobileMessageData::AddMarkMessage(const MMMarkMessageItem_s& mark) {
  if (mark.session.IsEmpty()) return false;
  return Tables().markedMessages.Queue(
      Sql("insert into qoro_mm_mark_msg_table (session, msg_guid, svr_time, option, thread, thr_t) "
          "values (?,?,?,?,?,?);",
          mark.session, mark.msg_guid, mark.svr_time, static_cast<int32_t>(mark.option), mark.thread,
          mark.thr_t));
}

bool CQoroMobileMessageData::DeleteMarkMessage(const MMMarkMessageItem_s& mark) {
  if (mark.svr_time == 0) return false;
  return Tables().markedMessages.QueueAndFlush(
      Sql("delete from qoro_mm_mark_msg_table where svr_time=?;", mark.svr_time));
}

bool CQoroMobileMessageData::UpdateMarkMessageOption(const MMMarkMessageItem_s& mark) {
  if (mark.svr_time == 0) return false;
  return Tables().markedMessages.Queue(Sql(
      "update qoro_mm_mark_msg_table set option=? where session=? and svr_time=? and thread=? and thr_t=?;",
      static_cast<int32_t>(mark.option), mark.session, mark.svr_time, mark.thread, mark.thr_t));
}

bool CQoroMobileMessageData::GetMarkUnreadVersion(Text& version) {
  return IsOpen() && Tables().settings.KVTable().GetValue(kMarkUnreadVersionKey, version, kMarkUnreadSection);
}

bool CQoroMobileMessageData::SetMarkUnreadVersion(const Text& version) {
  return Tables().settings.KVTable().SetValue(kMarkUnreadVersionKey, version, kMarkUnreadSection);
}

bool CQoroMobileMessageData::AsynQueryAllMessageSendInfos(IMessageSendInfoCallBack* callback) {
  if (!callback) return false;
  return Tables().sendInfos.PostRead<MessageSendInfoDataHandler>(
      Sql("select * from mm_msg_send_table order by idx;"),
      [callback](const auto& queue) { callback->OnMessageSendInfosResult(queue); });
}

bool CQoroMobileMessageData::AddMessageSendInfo(const Text& messageID, const Text& sessionID,
                                                Dvn::Time time) {
  if (messageID.IsEmpty() || sessionID.IsEmpty()) return false;
  return Tables().sendInfos.PostNow(
      Sql("insert into mm_msg_send_table (idx,messageID,sessionID,timeStamp) values (null,?,?,?);", messageID,
          sessionID, time.ToTimeT()));
}

bool CQoroMobileMessageData::UpdateMessageSendInfoTime(const Text& messageID, Dvn::Time time) {
  if (messageID.IsEmpty()) return false;
  return Tables().sendInfos.PostNow(
      Sql("update mm_msg_send_table set timeStamp=? where messageID=?;", time.ToTimeT(), messageID));
}

bool CQoroMobileMessageData::DeleteMessageSendInfo(const Text& messageID) {
  return Tables().sendInfos.DeleteByMessageIds({messageID});
}

bool CQoroMobileMessageData::DeleteMessageSendInfos(const std::vector<Text>& messageIDs) {
  return Tables().sendInfos.DeleteByMessageIds(messageIDs);
}

bool CQoroMobileMessageData::DeleteAllMessageSendInfos() {
  return Tables().sendInfos.PostNow(Sql("delete from mm_msg_send_table ;"));
}

bool CQoroMobileMessageData::AsynQueryEmojiCounts(const Text& channel, Text& requestID,
                                                  IEmojiCountCallBack* callback) {
  if (!callback || channel.IsEmpty()) return false;
  return Tables().reactions.PostRead<QueryEmojiCountDataHandler>(
      Sql("select * from emoji_comment_table where channel = ?;", channel),
      [](ReactionsByMessage& reactions, const Row& row) {
        if (const Text messageID = row.GetColumnText(1); !messageID.IsEmpty())
          AppendRow(row, reactions[messageID]);
      },
      [callback, channel](const ReactionsByMessage& reactions, const ReadOutcome& outcome) {
        callback->OnEmojiCountsResult(outcome.requestID, channel, reactions, true);
      },
      {.requestIDOut = &requestID});
}

bool CQoroMobileMessageData::AddEmojiComment(const Text& channel, const Text& messageID, const Text& emoji,
                                             int64_t firstTime, bool containsMine, const Text& fileID,
                                             const Text& customName) {
  return WriteReaction(Tables().reactions, "insert", channel, messageID,
                       {emoji, firstTime, 1, containsMine, fileID, customName});
}

bool CQoroMobileMessageData::ReplaceEmojiComment(const Text& channel, const Text& messageID,
                                                 const Text& emoji, int64_t firstTime, int64_t count,
                                                 bool containsMine, const Text& fileID,
                                                 const Text& customName) {
  return WriteReaction(Tables().reactions, "replace", channel, messageID,
                       {emoji, firstTime, count, containsMine, fileID, customName});
}

bool CQoroMobileMessageData::DeleteMessageEmojiComments(const Text& channel, const Text& messageID) {
  if (channel.IsEmpty() || messageID.IsEmpty()) return false;
  return Tables().reactions.Queue(
      Sql("delete from emoji_comment_table where channel=? and msg_id=?;", channel, messageID));
}

bool CQoroMobileMessageData::UpdateEmojiCommentCount(const Text& channel, const Text& messageID,
                                                     const Text& emoji, int64_t count, bool containsMine,
                                                     bool writeContainsMine) {
  if (!NamesReaction(channel, messageID, emoji)) return false;
  Table& table = Tables().reactions;
  if (count == 0) {
    return table.Queue(Sql("delete from emoji_comment_table where channel=? and msg_id=? and emoji=?;",
                           channel, messageID, Sensitive(emoji)));
  }
  if (writeContainsMine) {
    return table.Queue(Sql(
        "update emoji_comment_table set count =?  , contain_mine = ? where channel = ? and msg_id =? and emoji = ?;",
        count, containsMine, channel, messageID, Sensitive(emoji)));
  }
  return table.Queue(
      Sql("update emoji_comment_table set count =?  where channel = ? and msg_id =? and emoji = ?;", count,
          channel, messageID, Sensitive(emoji)));
}

bool CQoroMobileMessageData::Reserved370() { return false; }

bool CQoroMobileMessageData::Reserved371() { return false; }

bool CQoroMobileMessageData::Reserved372() { return false; }

bool CQoroMobileMessageData::Reserved373() { return false; }

bool CQoroMobileMessageData::AsynQueryAllMeetCardEditInfos(IMeetCardEditInfoDataCallBack* callback) {
  if (!callback) return false;
  return Tables().meetCards.PostRead<MeetCardEditInfoHandler>(
      Sql("select * from qoro_mm_meet_card_edit_table order by server_time;"),
      [callback](const auto& cards) { callback->OnMeetCardEditInfosResult(cards); });
}

bool CQoroMobileMessageData::AddMeetCardEditInfo(const MeetCardEditInfoItem_s& card) {
  if (!IsComplete(card)) return false;
  return Tables().meetCards.PostNow(Sql(
      "insert into qoro_mm_meet_card_edit_table (message_id,meet_id,action_type,thread_id,thread_t,thread_owner,"
      "session_id,server_time,session_name,session_type) values (?,?,?,?,?,?,?,?,?,?);",
      card));
}

bool CQoroMobileMessageData::UpdateMeetCardEditInfo(const MeetCardEditInfoItem_s& card) {
  if (!IsComplete(card)) return false;
  return Tables().meetCards.PostNow(
      Sql("update qoro_mm_meet_card_edit_table set meet_id=?, action_type = ?, thread_id=?, thread_t=?, "
          "thread_owner=?, session_id=?, server_time=?, session_name=?, session_type=? where message_id=?;",
          Fields(card, kColumns<MeetCardEditInfoItem_s>.Slice<1>()), card.message_id));
}

bool CQoroMobileMessageData::DeleteMeetCardEditInfos(const std::vector<Text>& messageIDs) {
  const std::vector<Text> ids = WithoutEmpty(messageIDs);
  if (ids.empty()) return false;
  return Tables().meetCards.PostNow(
      SqlForIDs(Sql("delete from qoro_mm_meet_card_edit_table where message_id in ("), ids));
}

}  // namespace qoro_data
