/*
 * Creates the send queue and the temporary message mirror, and builds or runs their statements.
 * Rows enter the mirror through Write, and QueryAllBySession later sorts them into one list per
 * session.
 */
#include "chat/tables/messages/send_tables.h"

#include "chat/tables/per_session/message_columns.h"
#include "storage/sql/statement_lists.h"

namespace qoro_data {

void MessageSendInfoTable::Attach(DBHandles handles) {
  EnsureSchema(handles,
               {.create = "create table if not exists mm_msg_send_table (idx integer primary key, "
                          "messageID text unique, sessionID text, timeStamp integer64 default 0 );"});
}

bool MessageSendInfoTable::DeleteByMessageIds(const std::vector<Text>& messageIDs) {
  const std::vector<Text> ids = WithoutEmpty(messageIDs);
  // False also means that no usable ID was given, in which case nothing is posted.
  return !ids.empty() && PostNow(SqlForIDs(Sql("delete from mm_msg_send_table where messageID in ("), ids));
}

void MessageTmpTable::Attach(DBHandles handles) {
  EnsureSchema(handles,
               {.create = Text("create table if not exists mm_msg_tmp_table (messageID text primary key, "
                               "timeStamp integer64, ") +
                          kMessageDefinitions + ");"});
}

void MessageTmpTable::Write(const char* verb, const MMMessageItem_s& message) {
  if (!IsAttached() || !IsMigratedMessageType(message.msgType) || GroupOrBuddy(message).IsEmpty()) return;
  // This table has the 29 common columns and no extend, so the names, placeholders and fields all
  // come from the common list.
  Queue(Sql(Text(verb) + "mm_msg_tmp_table (" + kMessageColumnNames + ") values (" +
                Placeholders(kMessageColumns.kSize) + ");",
            Fields(message, kMessageColumns)));
}

SQLExecParam MessageTmpTable::MakeDeleteSQLParam(const Text& messageID) {
  if (messageID.IsEmpty()) return {};
  return Sql("delete from mm_msg_tmp_table where messageID=?;", messageID);
}

bool MessageTmpTable::QueryAllBySession(std::map<Text, std::vector<MMMessageItem_s>>& out) {
  return ForEachRow(Sql("select * from mm_msg_tmp_table;"), [&](const Row& row) {
    MMMessageItem_s message;
    // The record also lists extend, but a row is accepted from 18 columns on, so the 29 here are
    // enough. Unreadable rows are left out.
    if (!kColumns<MMMessageItem_s>.Read(row, message)) return;
    // sessionID is not a column, so it is derived again from the group or the contact.
    message.sessionID = GroupOrBuddy(message);
    message.followed = message.followed != 0;
    std::vector<MMMessageItem_s>& session = out[message.sessionID];
    session.push_back(std::move(message));
  });
}

}  // namespace qoro_data
