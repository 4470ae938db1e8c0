// The session list, read marks and thread time blocks.
#include "chat/mobile_message_data.h"

namespace qoro_data {
namespace {

// Part of the stored data: with another key, a sort type saved earlier would no longer be found.
constexpr char kThreadSortTypeKey[] = "mm_thr_sort_type";

}  // namespace

bool CQoroMobileMessageData::AddSession(const MMSessionItem_s& session) {
  return Tables().sessions.AddSession(session);
}

// Changes a stored session only. If no row has this id, the update matches nothing and no session
// is added.
bool CQoroMobileMessageData::UpdateSession(const MMSessionItem_s& session) {
  if (session.sessionID.IsEmpty()) return false;
  return Tables().sessions.Queue(Sql(
      "update qoro_mm_session set isGroup=?, lastUpdateTime=?, lastMsgID=?, unreadMsgCount=?, reserveStr=?, "
      "readedMsgTime=?, lastMsgFmt=?, lastMsgDraftTime=? where sessionID=?;",
      session.isGroup, session.lastUpdateTime, session.lastMsgID, session.unreadMsgCount, session.reserveStr,
      session.readedMsgTime, "", session.lastMsgDraftTime, session.sessionID));
}

void CQoroMobileMessageData::DeleteAllSessions() {
  // The statement clears the session list alone; it does not touch the message tables.
  Tables().sessions.QueueAndFlush(Sql("delete from qoro_mm_session;"));
}

// The vector holds bare pointers, so destroying it does not free the items.
bool CQoroMobileMessageData::QueryAllSessions(std::vector<MMSessionItem_s*>& sessions) {
  return Tables().sessions.QueryAll(Sql("select * from qoro_mm_session;"), sessions);
}

void CQoroMobileMessageData::DeleteSession(const Text& sessionID) {
  Tables().sessions.DeleteSession(sessionID);
  Tables().files.DeleteBySessionId(sessionID);
  // One flush at the end covers both the session and its files; placed earlier, it would miss what
  // the file table still has to queue.
  runner_.Flush();
}

bool CQoroMobileMessageData::MarkSessionAllRead(const Text& sessionID) {
  // A null table yields false. The session row is left as it is here, whereas
  // MarkSessionReadInRange also moves readedMsgTime.
  VURMessageTable* table = Tables().messages.GetEnsuredMessageTable(sessionID);
  // A table name cannot be a bound parameter in SQL, so it is joined into the text in its quoted
  // form.
  return table && table->Queue(table->Statement("update " + table->QuotedName() +
                                                " set readed = 1 where readed = 0;"));
}

// The range excludes its lower end and includes its upper one: with after 100 and upTo 200, a
// message at 100 stays unread and those from 101 to 200 are marked. With fromStart the lower end
// becomes 0, whatever after holds.
bool CQoroMobileMessageData::MarkSessionReadInRange(const Text& sessionID, int64_t after, int64_t upTo,
                                                    bool fromStart) {
  VURMessageTable* table = Tables().messages.GetOrCreateMessageTable(sessionID);
  // The text names the upper bound first, so upTo is bound before the lower one. The read time of
  // the session is queued only once the message update has been accepted.
  return table &&
         table->Queue(table->Statement(
             "update " + table->QuotedName() +
                 " set readed = 1 where readed = 0 and messageTimestamp <=? and messageTimestamp >?;",
             upTo, fromStart ? 0 : after)) &&
         Tables().sessions.Queue(
             Sql("update qoro_mm_session set readedMsgTime=? where sessionID=?;", upTo, sessionID));
}

bool CQoroMobileMessageData::QueryThreadTimeBlocksByCategory(const Text& category,
                                                             std::vector<ThreadTimeBlockItem_s>* blocks) {
  if (category.IsEmpty() || !blocks) return false;
  Table& table = Tables().messages.TimeBlocks();
  return table.QueryAll(Sql("select * from " + table.Name() + " where category=?;", category), *blocks);
}

// Only builds the statement; the caller runs it through ExecThreadTimeBlockSQLs. When the database
// is not open, the caller's statement stays untouched, while an empty category resets it to a
// default one.
bool CQoroMobileMessageData::MakeInsertThreadTimeBlockSQL(const ThreadTimeBlockItem_s& block,
                                                          SQLExecParam& statement) {
  if (!IsOpen()) return false;
  statement = block.category.IsEmpty()
                  ? SQLExecParam()
                  : Sql("insert into " + Tables().messages.TimeBlocks().Name() +
                            " (channel, category, type, option, start, end) values (?,?,?,?,?,?);",
                        block);
  return statement.IsValid();
}

// Category, start and end must all match exactly: asking for 10 to 15 does not shorten or remove a
// block from 10 to 20. Channel and type play no part in the match.
bool CQoroMobileMessageData::MakeDeleteThreadTimeBlockSQL(const ThreadTimeBlockItem_s& block,
                                                          SQLExecParam& statement) {
  if (!IsOpen()) return false;
  statement = block.category.IsEmpty() ? SQLExecParam()
                                       : Sql("delete from " + Tables().messages.TimeBlocks().Name() +
                                                 " where category=? and start =?  and end = ?;",
                                             block.category, block.start, block.end);
  return statement.IsValid();
}

bool CQoroMobileMessageData::QueryThreadTimeBlocks(const Text& channel, int64_t type,
                                                   std::vector<ThreadTimeBlockItem_s>* blocks) {
  if (channel.IsEmpty() || !blocks) return false;
  Table& table = Tables().messages.TimeBlocks();
  return table.QueryAll(Sql("select * from " + table.Name() + " where channel=? and type =?;", channel, type),
                        *blocks);
}

bool CQoroMobileMessageData::DeleteAllThreadTimeBlocks() {
  Table& table = Tables().messages.TimeBlocks();
  return table.Queue(Sql("delete from " + table.Name() + ";"));
}

bool CQoroMobileMessageData::DeleteThreadTimeBlocksByChannel(const Text& channel) {
  Table& table = Tables().messages.TimeBlocks();
  return table.Queue(Sql("delete from " + table.Name() + " where channel=?;", channel));
}

bool CQoroMobileMessageData::ExecThreadTimeBlockSQLs(const SQLExecParams& statements) {
  // The statements go to the queue in the order given, so a delete that makes room for an insert
  // has to come first in the list.
  return Tables().messages.Queue(statements);
}

// The blocks go first, so that a crash cannot leave the new order with the blocks of the old one.
bool CQoroMobileMessageData::SetThreadSortType(int64_t sortType) {
  // Both tables are named outright rather than through TimeBlocks(), so both are emptied in the
  // same batch. If that batch is refused, the sort type is not written.
  return Tables().messages.Queue(SQLExecParams{Sql("delete from thread_time_block_table;"),
                                               Sql("delete from thread_time_block_table_part;")}) &&
         Tables().settings.SetValue(kThreadSortTypeKey, Dvn::Int64ToString(sortType));
}

bool CQoroMobileMessageData::GetThreadSortType(int64_t& sortType) {
  if (!IsOpen()) return false;
  // The incoming value serves as the default: 2 stays 2 when nothing is stored, while 7 becomes 1.
  // A stored value then takes its place. The caller therefore has to initialise the variable, and
  // gets true even if nothing was stored.
  if (sortType != 1 && sortType != 2) sortType = 1;
  if (Text value; Tables().settings.GetValue(kThreadSortTypeKey, value) && !value.IsEmpty()) {
    Dvn::StringToInt64(value, sortType);
  }
  return true;
}

}  // namespace qoro_data
