#include "meeting/chat_data.h"

#include <algorithm>

namespace qoro_data {
namespace {

using Chat = ConfChatItem_s;
using NewChat = ConfNewChatItem_s;
using Caption = ConfCCItem_s;

}  // namespace

template <>
inline constexpr auto kColumns<Chat> = Columns(&Chat::guid, &Chat::confID, &Chat::time, &Chat::content,
                                               &Chat::read, &Chat::sender, &Chat::receiver, &Chat::senderName,
                                               &Chat::receiverName, &Chat::msgType, &Chat::senderJid,
                                               &Chat::receiverJid, &Chat::senderGuid, &Chat::receiverGuid,
                                               &Chat::sdkMeetingUid)
                                           .AtLeast(15);

template <>
inline constexpr auto kColumns<NewChat> = Columns(&NewChat::msgId, &NewChat::threadId, &NewChat::meetingId,
                                                  &NewChat::localTime, &NewChat::typeOfMsg, &NewChat::msgData)
                                              .AtLeast(6);

template <>
inline constexpr auto kColumns<Caption> = Columns(&Caption::guid, &Caption::confID, &Caption::time,
                                                  &Caption::content, &Caption::recordStarted,
                                                  &Caption::sourceMsgID, &Caption::intMsgID, &Caption::source,
                                                  &Caption::speakerID, &Caption::screenName,
                                                  &Caption::altSpeakerID, &Caption::tagBindType,
                                                  &Caption::tagBindInfo, &Caption::tagSpeakerName)
                                              .AtLeast(14);

CQoroMeetingChatData::CQoroMeetingChatData()
    : chat_(
          "qoro_conf_chat_gen2_enc",
          {.create =
               "create table qoro_conf_chat_gen2_enc(guid text primary key    , confID text    , time integer64    , content text    , read integer    , sender integer    , receiver integer    , senderName text    , receiverName text    , msgType integer    , senderJid text    , receiverJid text    , senderGuid text    , receiverGuid text    , sdkMeetingUid text);",
           .markers = {"senderGuid", "sdkMeetingUid"}}),
      newChat_(
          "qoro_conf_new_chat",
          {.create =
               "create table qoro_conf_new_chat(msgId text primary key, threadId text, meetingId text, localTime integer64, typeOfMsg integer, msgData text);"}) {
}

void CQoroMeetingChatData::AttachDB(sqlite3* db) {
  chat_.AttachDB(db);
  newChat_.AttachDB(db);
}

bool CQoroMeetingChatData::AddChatItems(const std::vector<Chat>& items) {
  return chat_.Run(InsertRows(
      "insert into qoro_conf_chat_gen2_enc (guid    , confID    , time    , content    , read    , sender    , receiver    , senderName    , receiverName    , msgType    , senderJid    , receiverJid    , senderGuid    , receiverGuid    , sdkMeetingUid) values",
      kColumns<Chat>.kSize, items));
}

bool CQoroMeetingChatData::DeleteAllChatItems() {
  return chat_.Run(Sql("delete from qoro_conf_chat_gen2_enc;"));
}

bool CQoroMeetingChatData::DeleteChatItem(const Text& guid) {
  return !guid.IsEmpty() && chat_.Run(Sql("delete from qoro_conf_chat_gen2_enc where guid=?;", guid));
}

bool CQoroMeetingChatData::UpdateChatContent(const Text& guid, const Text& content) {
  return chat_.Run(Sql("update qoro_conf_chat_gen2_enc set content=? where guid=?;", content, guid));
}

bool CQoroMeetingChatData::QueryChatItems(const Text& confID, std::vector<Chat>* out) {
  return chat_.ReadRows(confID.IsEmpty()
                            ? Sql("select * from qoro_conf_chat_gen2_enc;")
                            : Sql("select * from qoro_conf_chat_gen2_enc where confID=?;", confID),
                        out);
}

bool CQoroMeetingChatData::AddNewChatItems(const std::list<NewChat>& items) {
  return newChat_.Run(InsertRows("insert into qoro_conf_new_chat values", kColumns<NewChat>.kSize, items));
}

bool CQoroMeetingChatData::UpdateNewChatItem(const Text& msgId, const NewChat& item) {
  return !msgId.IsEmpty() &&
         newChat_.Run(Sql("update qoro_conf_new_chat set localTime=?, typeOfMsg=?, msgData=? where msgId=?;",
                          item.localTime, item.typeOfMsg, item.msgData, msgId));
}

bool CQoroMeetingChatData::QueryNewChatItems(const Text& meetingId, std::list<NewChat>* out) {
  return newChat_.ReadRows(meetingId.IsEmpty()
                               ? Sql("select * from qoro_conf_new_chat;")
                               : Sql("select * from qoro_conf_new_chat where meetingId=?;", meetingId),
                           out);
}

bool CQoroMeetingChatData::DeleteAllNewChatItems() {
  return newChat_.Run(Sql("delete from qoro_conf_new_chat;"));
}

CQoroMeetingCCData::CQoroMeetingCCData()
    : TableStore(
          "qoro_conf_cc_gen2",
          {.create =
               "create table qoro_conf_cc_gen2 (guid text primary key, confID text, time integer64, content text, recordStarted integer, sourceMsgID text, intMsgID integer64, source integer, speakerID integer, screenName text, altSpeakerID integer, tagBindType integer, tagBindInfo text, tagSpeakerName text);",
           .markers = {"screenName"}}) {}

bool CQoroMeetingCCData::DeleteCCItemsOfConf(const Text& confID) {
  return !confID.IsEmpty() && table_.Run(Sql("delete from qoro_conf_cc_gen2 where confID=?;", confID));
}

bool CQoroMeetingCCData::AddCCItem(const Caption& item) {
  return !item.confID.IsEmpty() &&
         table_.Run(Sql(
             "insert into qoro_conf_cc_gen2 (guid, confID, time, content, recordStarted, sourceMsgID, intMsgID, source, speakerID, screenName, altSpeakerID, tagBindType, tagBindInfo, tagSpeakerName) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?);",
             item));
}

bool CQoroMeetingCCData::AddCCItems(const std::vector<Caption>& items) {
  return std::ranges::none_of(items, &Text::IsEmpty, &Caption::confID) &&
         table_.Run(InsertRows(
             "insert or replace into qoro_conf_cc_gen2 (guid, confID, time, content, recordStarted, sourceMsgID, intMsgID, source, speakerID, screenName, altSpeakerID, tagBindType, tagBindInfo, tagSpeakerName) values",
             kColumns<Caption>.kSize, items));
}

bool CQoroMeetingCCData::DeleteAllCCItems() { return table_.Run(Sql("delete from qoro_conf_cc_gen2;")); }

bool CQoroMeetingCCData::QueryCCItems(const Text& confID, std::vector<Caption>* out) {
  return table_.ReadRows(confID.IsEmpty() ? Sql("select * from qoro_conf_cc_gen2;")
                                          : Sql("select * from qoro_conf_cc_gen2 where confID=?;", confID),
                         out);
}

}  // namespace qoro_data
