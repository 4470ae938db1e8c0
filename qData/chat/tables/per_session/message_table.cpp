/*
 * Creates, upgrades, writes and reads the message table that belongs to a session. SetUp looks at
 * the stored schema and then creates the table, adds what is missing or rebuilds the oldest
 * layout. The Make methods only build statements, while the Read methods run theirs and fill in
 * sessionID, which is not a column. SetUp also decides whether ReadPage works on seconds or
 * milliseconds, so it has to come before paging.
 */
#include "chat/tables/per_session/message_table.h"

#include "chat/tables/index/index_tables.h"
#include "chat/tables/per_session/table_names.h"
#include "storage/connection_mgr.h"

namespace qoro_data {
namespace {

// Smaller tables are scanned faster than their indexes are kept.
constexpr int64_t kIndexedFromRowId = 10000;

constexpr auto kRowColumns = kColumns<MMMessageItem_s>;
// All but body, msgState and extend.
constexpr auto kUnprotectedColumns =
    kMessageColumns.Slice<0, 5>() + kMessageColumns.Slice<6, 8>() + kMessageColumns.Slice<9>();

// The layout is recognised from the text of the schema. An empty text does not count as old, so
// SetUp sends it to the ordinary upgrade.
bool IsOldestLayout(const Text& schema) { return !schema.IsEmpty() && !schema.Contains("msgSubType"); }

void IndexIfLarge(Table& table) {
  const Text quoted = QuoteIdentifier(table.Name());
  // The highest row ID stands in for a count, so deleted rows can still be included. At 9999 no
  // index is made, at 10000 all four are. A query without a value compares as smaller and also
  // ends here.
  if (table.QueryValue<int64_t>(Sql("select max(RowId) from " + quoted + ";")) < kIndexedFromRowId) return;
  SQLExecParams indexes;
  for (const Text column : {"timeStampMS", "messageTimestamp", "local_last_comment_t", "readed"}) {
    // SQLite index names are shared by the whole database, so each starts with the table's name.
    // Repeated calls change nothing.
    indexes.push_back(Sql("create index if not exists " +
                          QuoteIdentifier(table.Name() + "_" + column + "Index") + " on " + quoted + "(" +
                          column + ");"));
  }
  table.RunAtomically(std::move(indexes));
}

// Of every session that shares the table.
void RemoveFromIndex(const Text& msgTableName) {
  SQLConnectionMgr* manager = GetChatIMTableMgr();
  // Without a manager or an index connection there is nowhere to send the delete, and the step is
  // skipped.
  const SQLConnection* index = manager ? manager->GetIndexConnection() : nullptr;
  if (!index) return;
  SubmitWrite({.onIndexRunner = true}, index->Handle(),
              MessageInfoCacheTable::MakeDeleteByMsgTableSQLParam(msgTableName),
              {.priority = Priority::kImmediate});
}

// Whether this is an end-to-end message as it arrives, which must not undo the stored, decrypted one.
bool IsProtectedUpdate(const MMMessageItem_s& message) {
  // An edited message has an editActionTime other than 0 and takes the full update, so its new
  // body replaces the stored one.
  return (message.messageOption & MMMessageItem_s::kHasE2EPart) && message.msgState == 3 &&
         message.editActionTime == 0 &&
         (message.msgType == 0 || message.msgType == 1 || message.msgType == 5);
}

}  // namespace

VURMessageTable::VURMessageTable(const Text& sessionID, DBHandles handles)
    : PerSessionTable(MsgTableName(sessionID), handles), sessionID_(sessionID) {}

// extend stays last, since that is where it lands in an older table and where the positional
// column list expects it.
Schema VURMessageTable::MakeSchema() const {
  return {.create = CreateText(Text("messageID text primary key, timeStamp integer64 default 0, ") +
                               kMessageDefinitions + ", extend text default ''"),
          .addedColumns = {{"extend", "text default ''"}}};
}

bool VURMessageTable::SetUp(Table& stored) {
  const std::optional<Text> schema = stored.StoredSchema();
  if (!schema) {
    // Whatever the table is like, this does it no harm, and a new session's first message has a place.
    PostStep([create = MakeSchema().create](Table& table) { return table.Run(Sql(create)); });
    return false;
  }
  if (!IsOldestLayout(*schema)) {
    return PostStep([layout = MakeSchema()](Table& table) {
      // Indexes are made only once the layout has been applied, because they name columns that
      // must exist.
      if (!table.ApplySchema(layout)) return false;
      IndexIfLarge(table);
      return true;
    });
  }
  // A file that is only being copied from keeps all of its rows.
  if (!IsRouted()) {
    // The oldest layout has no timeStampMS, so ReadPage has to compute its times from timeStamp.
    timeInSeconds_ = true;
    return true;
  }
  // A rebuild that was rolled back is tried again at the next use.
  return Rebuild(*schema) && PostStep([](Table& table) {
           // Rebuild returning true does not prove that its steps were kept, so the schema is read
           // again. One that cannot be read counts as a failure.
           const std::optional<Text> rebuilt = table.StoredSchema();
           return rebuilt && !IsOldestLayout(*rebuilt);
         });
}

// The steps take the old rows from the tmp_ copy, which must be complete before the first step
// drops the table. This method does not fill it itself.
bool VURMessageTable::Rebuild(const Text& storedSchema) {
  const Text copy = QuoteIdentifier("tmp_" + Name());
  const SQLExecParam create = Sql(MakeSchema().create);
  // The order matters: the old table makes way for the new one, the rows are copied, and only then
  // is the copy dropped. The 29 common columns are named, so extend gets its default.
  SQLExecParams steps = {Sql("drop table if exists " + QuotedName() + ";"), create,
                         Sql("insert into " + QuotedName() + " (" + kMessageColumnNames + ") select " +
                             kMessageColumnNames + " from " + copy + ";"),
                         Sql("drop table if exists " + copy + ";")};
  SQLConnection* connection = FindWorkerConnection(DBType::kChat, Handles().worker, Name());
  if (!connection || !SubmitOperation({}, ulk::make_ref<CommentsSchemaOperation>(
                                              connection, Name(), create, storedSchema, std::move(steps)))) {
    return false;
  }
  RemoveFromIndex(Name());
  return true;
}

SQLExecParam VURMessageTable::MakeWrite(const char* verb, const MMMessageItem_s& message) const {
  // Built once, since only the table name in front differs between sessions. The placeholders
  // number 30, the common columns and extend.
  static const Text kTail =
      Text(" (") + kMessageColumnNames + ", extend) values (" + Placeholders(kRowColumns.kSize) + ");";
  if (GroupOrBuddy(message).IsEmpty()) return {};
  return Statement(verb + QuotedName() + kTail, message);
}

SQLExecParam VURMessageTable::MakeInsertSQLParam(const MMMessageItem_s& message) const {
  return MakeWrite("insert into ", message);
}

SQLExecParam VURMessageTable::MakeReplaceSQLParam(const MMMessageItem_s& message) const {
  return MakeWrite("replace into ", message);
}

// The server's time decides, and timeStampMS only where messageTimestamp is 0. For a time of 5000,
// a row with 6000 and 4000 stays out, while one with 0 and 4000 is selected. A time of 0 gives no
// statement.
SQLExecParam VURMessageTable::MakeQueryExpiredSQLParam(int64_t time) const {
  if (time == 0) return {};
  return Select(" where rowid in  (select rowid from " + QuotedName() +
                    " where messageTimestamp > 0 and messageTimestamp < ?)  or rowid in (select rowid from " +
                    QuotedName() + " where messageTimestamp = 0 and timeStampMS < ? ); ",
                time, time);
}

// The ID is bound twice, as a new value and in the condition, so the row keeps its key. Without a
// row for that ID nothing is written.
SQLExecParams VURMessageTable::MakeUpdateSQLParams(const MMMessageItem_s& message) const {
  if (GroupOrBuddy(message).IsEmpty() || message.messageID.IsEmpty()) return {};
  const Text update = "update " + QuotedName();
  if (!IsProtectedUpdate(message)) {
    return {Statement(
        update +
            "  set messageID=?, timeStamp=?, senderName=?, groupID=?, buddyID=?, body=?, sentByMe=?, msgType=?,"
            "msgState=?, readed=?, messageTimestamp=?, messageAtList=?, messageOption=?, senderResource=?, "
            "prevTimeStamp=?,feature=?, editActionTime=?, giphyID=?, timeStampMS=?, msgSubType=?,"
            "local_last_comment_t=?,last_comment_t=?, thread_id=?,comments_count=?, last_emoji_t=?, followed=?, "
            "thread_owner=?, thread_t =?, expire_t =?, extend =? where messageID=?;",
        message, message.messageID)};
  }
  // The first statement leaves out body, msgState and extend. The second can therefore still test
  // the stored state: a row in state 7 keeps its body and state, a row in state 3 takes both from
  // the message.
  return {Statement(
              update +
                  "  set messageID=?, timeStamp=?, senderName=?, groupID=?, buddyID=?, sentByMe=?, msgType=?,"
                  "readed=?, messageTimestamp=?, messageAtList=?, messageOption=?, senderResource=?, "
                  "prevTimeStamp=?,feature=?, editActionTime=?, giphyID=?, timeStampMS=?, msgSubType=?,"
                  "local_last_comment_t=?,last_comment_t=?, thread_id=?,comments_count=?, last_emoji_t=?, "
                  "followed=?, thread_owner=?, thread_t =?, expire_t =? where messageID=?;",
              Fields(message, kUnprotectedColumns), message.messageID),
          Statement(update + "  set body=?, msgState=? where messageID=? and msgState<>7;",
                    Sensitive(message.body), message.msgState, message.messageID)};
}

bool VURMessageTable::ReadMessage(SQLExecParam select, MMMessageItem_s& out) {
  if (!QueryOne(ForReading(std::move(select)), out)) return false;
  out.sessionID = sessionID_;
  return true;
}

std::optional<bool> VURMessageTable::HoldsMessage(const Text& messageID) {
  const std::optional<int64_t> count = QueryValue<int64_t>(
      ForReading(Statement("select count(*) from " + QuotedName() + " where messageID=?;", messageID)));
  // No value means that the query failed, which is different from false, a message that is not
  // there.
  return count ? std::optional(*count > 0) : std::nullopt;
}

bool VURMessageTable::ReadMessages(SQLExecParam select, std::vector<MMMessageItem_s>& out) {
  return ForEachRow(ForReading(std::move(select)), [&](const Row& row) {
    if (!AppendRow(row, out)) return false;
    // back() is the row just appended, so this must come after the check that AppendRow succeeded.
    out.back().sessionID = sessionID_;
    return true;
  });
}

// Appends the newest messages before timeMs, or the newest of all for 0, with the oldest first.
// The page can exceed the limit so that equal times are not split: of 10, 20, 20 and 30 with limit
// 2, the first read gives 30 and 20, the second fetches both 20s, and the result is 20, 20, 30.
// The next page asks for times below 20 and would otherwise miss one.
bool VURMessageTable::ReadPage(int64_t timeMs, uint32_t limit, std::vector<MMMessageItem_s>& out) {
  // Both forms yield milliseconds, so a timeStamp of 5 compares as 5000 with timeMs.
  const Text column = timeInSeconds_ ? "timeStamp * 1000" : "timeStampMS";
  const Text newest = " order by " + column + " desc limit ?;";
  std::vector<MMMessageItem_s> newestFirst;
  bool succeeded = ReadMessages(
      timeMs == 0 ? Select(newest, limit) : Select(" where " + column + " <?" + newest, timeMs, limit),
      newestFirst);
  // back() needs at least one message. An empty page with true means there is nothing earlier.
  if (newestFirst.empty()) return succeeded;

  const Dvn::Time oldest = newestFirst.back().msgTime;
  // The read stands before the && so that it runs even if the first one failed after some rows.
  succeeded = ReadMessages(Select(" where " + column + " =?;", oldest.ToTimeTInMS()), out) && succeeded;
  for (auto message = newestFirst.rbegin(); message != newestFirst.rend(); ++message) {
    // Messages of the oldest time are already in out from the second read, and adding them here
    // would duplicate them.
    if (message->msgTime != oldest) out.push_back(std::move(*message));
  }
  return succeeded;
}

}  // namespace qoro_data
