/*
 * Builds the tables of the chat search index and the statements that fill them.
 * ChatIndexTables::Attach sets up each content table before its full-text table, which copies the
 * handles of the first and follows it through triggers, joined by row number. The Make functions
 * run nothing themselves: they return statements, or an empty result when the input lacks what is
 * needed. Message rows are deleted and updated by session table name, worked out in SQL from the
 * group or contact in the row.
 */
#include "chat/tables/index/index_tables.h"

#include <algorithm>
#include <ranges>

#include "storage/sql/statement_lists.h"

namespace qoro_data {
namespace {

// Each ID or table name takes one bound value, and SQLite limits how many a statement can have.
// 450 IDs give statements of 200, 200 and 50.
constexpr size_t kIDsPerDelete = 200;

// The parts in which the four full-text tables differ. They are pasted into the SQL as they are,
// and columns and values have to pair up in order, docid with new.rowid first.
struct FullText {
  const char* arguments;  // of fts4, after the content table
  const char* columns;    // what the triggers insert into
  const char* values;     // and what they insert
};

// With content= set, fts4 keeps the terms but reads the text from the content table. As the
// statements say "if not exists", changed arguments or trigger bodies have no effect on a database
// that already has them.
void AttachFullText(IndexTable& index, const IndexTable& content, const FullText& text) {
  const Text insert = "INSERT INTO " + index.Name() + "(" + text.columns + ") VALUES(" + text.values + ");";
  // fts4 reads the old text back from the content table to find the terms to remove, so this has
  // to run while the old row is unchanged, hence the before triggers. Run after the change, it
  // would leave stale terms in the index.
  const Text remove = "DELETE FROM " + index.Name() + " WHERE docid=old.rowid;";
  // The suffix carries both the end of the trigger's name and its event: "_bd BEFORE DELETE" on
  // mm_file_index_cache_table names the trigger mm_file_index_cache_table_bd.
  const auto trigger = [&](const char* suffixAndEvent, const Text& body) {
    return Sql("CREATE TRIGGER IF NOT EXISTS " + content.Name() + suffixAndEvent + " ON " + content.Name() +
               " BEGIN " + body + "END;");
  };
  index.SetHandles(content.Handles());
  index.PostNow(SQLExecParams{Sql("create virtual table if not exists " + index.Name() +
                                  " using fts4(content='" + content.Name() + "'," + text.arguments + ");"),
                              trigger("_ai AFTER INSERT", " " + insert), trigger("_bu BEFORE UPDATE", remove),
                              trigger("_au AFTER UPDATE", insert), trigger("_bd BEFORE DELETE", remove)});
}

bool SetUpMessageCache(Table& table) {
  constexpr char kNumber[] = "integer64 default 0";
  constexpr char kText[] = "text default ''";
  const std::optional<std::vector<Text>> columns = table.ColumnNames();
  if (!columns) return false;
  // timeStampMS is not among the added columns below because older rows need a value, not a
  // default: a timeStamp of 1700000000 becomes 1700000000000. Both statements succeed or fail
  // together, as a column left unfilled would pass this test at the next start and keep its zeros.
  // An empty list means that there is no table yet to upgrade.
  if (!columns->empty() && std::ranges::find(*columns, "timeStampMS") == columns->end() &&
      !table.RunAtomically({Sql("alter table mm_msg_cache_table add column timeStampMS integer64 default 0;"),
                            Sql("update mm_msg_cache_table set timeStampMS = timeStamp * 1000;")})) {
    return false;
  }
  const bool applied = table.ApplySchema({
      .create = Text("create table if not exists mm_msg_cache_table (idx integer primary key, "
                     "messageID text unique, timeStamp integer64, ") +
                kMessageDefinitions + ",atFlag integer64 default 0);",
      .addedColumns = {{"msgSubType", "integer default 1"},
                       {"local_last_comment_t", kNumber},
                       {"last_comment_t", kNumber},
                       {"thread_id", kText},
                       {"comments_count", kNumber},
                       {"last_emoji_t", kNumber},
                       {"followed", kNumber},
                       {"thread_owner", kText},
                       {"thread_t", kNumber},
                       {"expire_t", kNumber},
                       {"atFlag", kNumber}},
  });
  // Only an empty table gets the index, which keeps a long build out of the start.
  if (table.QueryValue<int64_t>(Sql("select max(RowId) from mm_msg_cache_table;")) > 0) return applied;
  return table.Run(Sql(
             "create index if not exists mm_msg_cache_table_groupIDIndex on mm_msg_cache_table(groupID);")) &&
         applied;
}

}  // namespace

bool IsIndexableMessage(const MMMessageItem_s& message) {
  const int state = message.msgState;
  switch (message.msgType) {
    case 0:
      // The second accepted state depends on the E2E option: with it 2 and 7 pass and 3 does not,
      // without it 2 and 3 pass and 7 does not. The body is not looked at here, unlike for the
      // types below.
      return state == 2 || state == (message.messageOption & MMMessageItem_s::kHasE2EPart ? 7 : 3);
    case 17:
    case 19:
    case 83:
    case 87:
      return !message.body.IsEmpty() && (state == 2 || state == 3);
    default:
      return false;
  }
}

void MessageInfoCacheTable::Attach(DBHandles handles) {
  SetHandles(handles);
  PostTask(SetUpMessageCache);
}

SQLExecParam MessageInfoCacheTable::MakeInsertSQLParam(const MMMessageItem_s& message) {
  // idx is not named, so SQLite assigns the row number that the full-text row takes over as docid.
  // The extra placeholder is for atFlag. A plain insert fails on a messageID already present; a
  // replace would drop the old row without firing the delete trigger, unless recursive triggers
  // are on.
  static const Text kInsert = Text("insert into mm_msg_cache_table (") + kMessageColumnNames +
                              ", atFlag) values (" + Placeholders(kMessageColumns.kSize + 1) + ");";
  if (!IsIndexableMessage(message) || GroupOrBuddy(message).IsEmpty()) return {};
  return Sql(kInsert, Fields(message, kCachedMessageColumns));
}

// The session table of a row, as MsgTableName gives it from the row's group, else its contact, compared as
// the database compares table names, whose case it does not tell apart for ASCII letters.
constexpr char kMsgTableOfRow[] =
    "('msg_t_' || replace(case when instr(s,'@')>1 then substr(s,1,instr(s,'@')-1) else s end, "
    "'-', '_minus_replace_')) collate nocase";

// The rows whose session table is the one bound last (`tables`: " = ?"), or one of those bound last
// (`tables`: " in (...)"); with `filter`, of the rows that it keeps, by what is bound before them.
static Text RowsOfMsgTable(const char* filter = "", const Text& tables = " = ?") {
  // The inner select names the group or contact s, and the outer one turns it into a table name.
  // For the group "ab-c@host" instr gives 5, so s is cut to "ab-c" and the name is
  // "msg_t_ab_minus_replace_c". An ID without "@", or with it as the first character, is kept
  // whole, and a null group falls to the contact like an empty one. Without a filter the name is
  // worked out for each cached row.
  return Text(
             "rowid in (select rowid from (select rowid, case when groupID<>'' then groupID else buddyID end "
             "as s from mm_msg_cache_table") +
         filter + ") where " + kMsgTableOfRow + tables + ")";
}

SQLExecParam MessageInfoCacheTable::MakeDeleteByMsgTableSQLParam(const Text& msgTableName) {
  static const Text kDelete = "delete from mm_msg_cache_table where " + RowsOfMsgTable() + ";";
  if (msgTableName.IsEmpty()) return {};
  return Sql(kDelete, msgTableName);
}

SQLExecParams MessageInfoCacheTable::MakeDeleteByMsgTablesSQLParams(const std::vector<Text>& msgTableNames) {
  SQLExecParams deletes;
  const std::vector<Text> tables = WithoutEmpty(msgTableNames);
  for (const auto& chunk : Chunks(tables, kIDsPerDelete)) {
    deletes.push_back(Sql("delete from mm_msg_cache_table where " +
                              RowsOfMsgTable("", " in (" + Placeholders(chunk.size()) + ")") + ";",
                          Each(chunk)));
  }
  return deletes;
}

SQLExecParams MessageInfoCacheTable::MakeDeleteFromMsgTableSQLParams(const Text& msgTableName,
                                                                     const std::vector<Text>& messageIDs) {
  SQLExecParams deletes;
  const std::vector<Text> ids = WithoutEmpty(messageIDs);
  if (msgTableName.IsEmpty()) return deletes;
  for (const auto& chunk : Chunks(ids, kIDsPerDelete)) {
    const Text filter = " where messageID in (" + Placeholders(chunk.size()) + ")";
    // The marks of the filter come first in the text, so the IDs are bound before the table name:
    // three IDs make four values.
    deletes.push_back(Sql("delete from mm_msg_cache_table where " + RowsOfMsgTable(filter.c_str()) + ";",
                          Each(chunk), msgTableName));
  }
  return deletes;
}

SQLExecParam MessageInfoCacheTable::MakeDeleteFromMsgTableSQLParam(const Text& msgTableName,
                                                                   const Text& messageID) {
  static const Text kDelete =
      "delete from mm_msg_cache_table where " + RowsOfMsgTable(" where messageID=?") + ";";
  if (msgTableName.IsEmpty() || messageID.IsEmpty()) return {};
  // Bound in the reverse order of the parameters. Both are Text, so a mix-up would compile
  // unnoticed.
  return Sql(kDelete, messageID, msgTableName);
}

SQLExecParam MessageInfoCacheTable::MakeDeleteThreadFromMsgTableSQLParam(const Text& msgTableName,
                                                                         const Text& threadID) {
  static const Text kDelete =
      "delete from mm_msg_cache_table where " + RowsOfMsgTable(" where thread_id=?") + ";";
  // An empty thread_id is the default of the column, so an empty threadID would otherwise match
  // the rows of the session that still have it.
  if (msgTableName.IsEmpty() || threadID.IsEmpty()) return {};
  return Sql(kDelete, threadID, msgTableName);
}

SQLExecParam MessageInfoCacheTable::MakeUpdateSQLParam(const Text& msgTableName,
                                                       const MMMessageItem_s& message) {
  static const Text kUpdate = [] {
    Text update = "update mm_msg_cache_table set ";
    // Turns the list of names into assignments: "a, b" becomes "a=?,b=?," and atFlag closes it.
    // Each part must hold a name, as a blank one makes find_first_not_of return npos, which is no
    // valid length to remove.
    for (const auto part : std::views::split(std::string_view(kMessageColumnNames), ',')) {
      std::string_view column(part.begin(), part.end());
      column.remove_prefix(column.find_first_not_of(' '));
      update += Text(column) + "=?,";
    }
    return update + "atFlag=? where " + RowsOfMsgTable(" where messageID=?") + ";";
  }();
  // A message that does not qualify leaves its row as it was; taking the row out needs one of the
  // deletes.
  if (msgTableName.IsEmpty() || !IsIndexableMessage(message) || GroupOrBuddy(message).IsEmpty()) return {};
  return Sql(kUpdate, Fields(message, kCachedMessageColumns), message.messageID, msgTableName);
}

void FileIndexCacheTable::Attach(DBHandles handles) {
  EnsureSchema(handles,
               {.create = "create table if not exists mm_file_index_cache_table (idx integer primary key, "
                          "fileID text unique, fileName text default '', fileChannel integer, "
                          "owner text default '');"});
}

SQLExecParam FileIndexCacheTable::MakeInsertSQLParam(const FileIndexItem_s& file) {
  if (file.fileID.IsEmpty() || file.fileName.IsEmpty()) return {};
  // fileID is unique and files have no update statement here, so a changed name needs the old row
  // deleted before this insert. The null for idx makes SQLite choose the row number.
  return Sql(
      "insert into mm_file_index_cache_table (idx,fileID,fileName,fileChannel,owner) values (null,?,?,?,?);",
      file.fileID, Sensitive(file.fileName), file.fileChannel, Sensitive(file.owner));
}

SQLExecParam FileIndexCacheTable::MakeDeleteSQLParam(const Text& fileID) {
  if (fileID.IsEmpty()) return {};
  return Sql("delete from mm_file_index_cache_table where fileID=?;", fileID);
}

void BuddyIndexCacheTable::Attach(DBHandles handles) {
  EnsureSchema(handles,
               {.create = "create table if not exists mm_buddy_index_cache_table (idx integer primary key, "
                          "jid text unique, firstNameAndLastName text, nickName text, email text, "
                          "number text);"});
}

SQLExecParam BuddyIndexCacheTable::MakeInsertSQLParam(const BuddyIndexItem_s& buddy) {
  if (buddy.jid.IsEmpty()) return {};
  return Sql(
      "insert into mm_buddy_index_cache_table (idx,jid,firstNameAndLastName,nickName,email,number) "
      "values (null,?,?,?,?,?);",
      Sensitive(buddy.jid), Sensitive(buddy.firstNameAndLastName), Sensitive(buddy.nickName),
      Sensitive(buddy.email), Sensitive(buddy.number));
}

SQLExecParam BuddyIndexCacheTable::MakeDeleteSQLParam(const Text& jid) {
  if (jid.IsEmpty()) return {};
  return Sql("delete from mm_buddy_index_cache_table where jid=?;", Sensitive(jid));
}

void ChannelIndexCacheTable::Attach(DBHandles handles) {
  EnsureSchema(handles,
               {.create = "create table if not exists mm_channel_idx_cache_table (idx integer primary key, "
                          "jid text unique, name text, member text, memberByNickName text, "
                          "memberIDs text);"});
}

SQLExecParam ChannelIndexCacheTable::MakeInsertSQLParam(const ChannelIndexItem_s& channel) {
  if (channel.jid.IsEmpty() || channel.name.IsEmpty()) return {};
  return Sql(
      "insert into mm_channel_idx_cache_table (idx,jid,name,member,memberByNickName,memberIDs) "
      "values (null,?,?,?,?,?);",
      channel.jid, Sensitive(channel.name), Sensitive(channel.member), Sensitive(channel.memberByNickName),
      Sensitive(channel.memberIDs));
}

SQLExecParam ChannelIndexCacheTable::MakeUpdateSQLParam(const ChannelIndexItem_s& channel) {
  if (channel.jid.IsEmpty()) return {};
  // An empty name is accepted here, unlike in the insert, and overwrites the stored one.
  return Sql(
      "update mm_channel_idx_cache_table set name=?,member=?,memberByNickName=?,memberIDs=? where jid=?;",
      Sensitive(channel.name), Sensitive(channel.member), Sensitive(channel.memberByNickName),
      Sensitive(channel.memberIDs), channel.jid);
}

void ChatIndexTables::Attach(DBHandles handles) {
  messageCache.Attach(handles);
  // Only body can be searched; the notindexed columns are there to be read with a hit. The names
  // must also exist in the content table, since fts4 reads them from there. The tokenizer mmicu is
  // not built into SQLite, so the statement fails on a connection where it is not registered.
  AttachFullText(
      messageIndex, messageCache,
      {.arguments = " messageID, groupID, buddyID, body, messageTimestamp,notindexed=messageID, "
                    "notindexed=groupID, notindexed=buddyID, notindexed=messageTimestamp,tokenize=mmicu",
       .columns = "docid, messageID, groupID, buddyID, body, messageTimestamp",
       .values = "new.rowid, new.messageID, new.groupID, new.buddyID, new.body, new.messageTimestamp"});
  fileCache.Attach(handles);
  // Of the file columns only fileName is searched.
  AttachFullText(
      fileIndex, fileCache,
      {.arguments = " fileID, fileName, fileChannel, owner,notindexed=fileID, notindexed=fileChannel, "
                    "notindexed=owner, tokenize=mmicu",
       .columns = "docid, fileID, fileName, fileChannel, owner",
       .values = "new.rowid, new.fileID, new.fileName, new.fileChannel, new.owner"});
  buddyCache.Attach(handles);
  AttachFullText(
      buddyIndex, buddyCache,
      {.arguments = "jid,firstNameAndLastName,nickName,email,number, notindexed=jid, tokenize=mmicu",
       .columns = "docid,jid,firstNameAndLastName,nickName,email,number",
       .values = "new.rowid, new.jid, new.firstNameAndLastName,new.nickName,new.email,new.number"});
  channelCache.Attach(handles);
  // As for buddies, only jid is left out of the search, so the member columns can find a channel
  // too.
  AttachFullText(channelIndex, channelCache,
                 {.arguments = "jid,name,member,memberByNickName,memberIDs,notindexed=jid, tokenize=mmicu",
                  .columns = "docid, jid,name,member,memberByNickName,memberIDs",
                  .values = "new.rowid, new.jid, new.name,new.member,new.memberByNickName,new.memberIDs"});
}

}  // namespace qoro_data
