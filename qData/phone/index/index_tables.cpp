/*
 * Keeps a searchable copy of text messages in SQLite: a plain table holds the messages and an FTS4
 * table indexes their texts. The message writes go to the plain table, whose triggers carry them
 * into the index, so that table has to exist before the index and its triggers are created. Single
 * changes are queued, while batches and refills flush that queue first and then go at once, which
 * keeps the writes in order. A search asks the index for ids and offsets, then loads the full
 * messages from the plain table before its sink hears of them.
 */
#include "phone/index/index_tables.h"

#include <atomic>
#include <iterator>
#include <memory>

#include "phone/tables/message_tables.h"
#include "platform/log.h"
#include "storage/runner/special_operations.h"
#include "storage/transaction.h"

namespace qoro_data {

namespace {

// The cache table has all columns of a message table but the last two.
constexpr auto kCachedColumns = kColumns<qSipMessageItemData>.Slice<0, 21>().AtLeast(18);

constexpr int kMaxSearchHits = 1000;
// Each id takes one bound parameter in SelectMessages, so a full result of 1000 hits is looked up
// as 999 ids and then 1.
constexpr size_t kMaxIdsPerLookup = 999;

bool IsIndexable(const qSipMessageItemData* message) {
  return message && !message->message_id.IsEmpty() && !message->msg_text.IsEmpty();
}

// A bound beyond the stored, signed times must not wrap around.
int64_t AsStoredTime(uint64_t time) { return static_cast<int64_t>(std::min<uint64_t>(time, INT64_MAX)); }

// A message that the server does not know yet has only a local session id.
const Text& SessionOf(const Text& sessionID, const Text& localSid) {
  // The result refers to one of the two arguments and lives no longer than they do.
  return sessionID.IsEmpty() ? localSid : sessionID;
}

template <class Ids>
SQLExecParam SelectMessages(const Ids& ids) {
  // The star returns the columns in the order of the create statement, which kCachedColumns relies
  // on when it reads a row.
  return Sql("select * from sms_msg_cache_table where message_id in (" + Placeholders(ids.size()) + ");",
             Each(ids));
}

int64_t CountRows(Table& table, const char* logTag) {
  const auto count = table.QueryValue<int64_t>(Sql("select count(*) from " + table.Name()));
  if (!count) QLOG(kError) << logTag << " query failed";
  // An empty table and a failed query both give 0; only the log tells them apart.
  return count.value_or(0);
}

// How a refill ended, for its callback.
class RefillResultHandler final : public SQLOperationSink {
 public:
  // The flag is shared with the refill task, which sets it, so it stays valid whichever of the two
  // goes first.
  RefillResultHandler(ISQLOperationErrorCallBack* owner, std::shared_ptr<const std::atomic<bool>> stored)
      : owner_(owner), stored_(std::move(stored)) {}

  void before_notify(SQLOperation* operation) override {
    requestID_ = operation->GetReqId();
    // The flag starts as false and turns true only after a commit, so a refill that never got to
    // run counts as failed.
    failed_ = !*stored_;
  }
  void notify(SQLOperation* /*operation*/) override {
    if (owner_) owner_->OnSQLOperationResult(requestID_, failed_);
  }

 private:
  ISQLOperationErrorCallBack* const owner_;
  const std::shared_ptr<const std::atomic<bool>> stored_;
  Text requestID_;
  bool failed_ = true;
};

// Collects hits and messages in before_notify, while the operation's connection is at hand, and
// passes them on in notify. The sink is held by reference and must outlive the pending search.
class SearchSipCallMsgIndexDataHandler final : public SQLOperationSink {
 public:
  explicit SearchSipCallMsgIndexDataHandler(ISipCallMsgSearchSink& sink) : sink_(sink) {}

  void before_notify(SQLOperation* operation) override {
    for (SQLStatement& search : operation->Statements()) {
      search.ForEachRow([this](const Row& row) { AddHit(row); });
    }
    std::vector<Text> messageIDs;
    messageIDs.reserve(hits_.size());
    for (const SipCallMsgSearchHit& hit : hits_) messageIDs.push_back(hit.messageId);

    for (const auto& group : Chunks(messageIDs, kMaxIdsPerLookup)) {
      SQLStatement lookup(operation->GetConnection(), SelectMessages(group));
      // A lookup that fails ends the loading but not the result: all hits stay, along with the
      // messages of earlier groups. If the second group of 1000 hits fails, 999 messages have been
      // looked up for 1000 hits.
      if (!lookup.Run()) return;
      lookup.ForEachRow([this](const Row& row) { AddMessage(row); });
    }
  }

  void notify(SQLOperation* operation) override {
    sink_.OnSearchResult(operation->GetReqId(), hits_, messages_);
  }

 private:
  // The column numbers follow the select list in Search. The offsets count msg_text as column 3:
  // for the text "call me" and the keyword "me", split at the space, they read "3 0 5 2", which is
  // column, term, byte offset and length.
  void AddHit(const Row& row) {
    SipCallMsgSearchHit hit{.sessionId = SessionOf(row.GetColumnText(1), row.GetColumnText(2)),
                            .messageId = row.GetColumnText(0),
                            .offsets = row.GetColumnText(3)};
    if (!hit.messageId.IsEmpty()) hits_.push_back(std::move(hit));
  }

  void AddMessage(const Row& row) {
    const auto message = ulk::make_ref<qSipMessageItemData>();
    if (!kCachedColumns.Read(row, *message)) return;
    const Text& session = SessionOf(message->session_id, message->local_sid);
    // Grouped by session, then by message id. A message with neither session id is left out here,
    // though its hit remains.
    if (!session.IsEmpty()) messages_[session].emplace(message->message_id, message);
  }

  ISipCallMsgSearchSink& sink_;
  std::vector<SipCallMsgSearchHit> hits_;
  SipCallMsgSearchMessages messages_;
};

}  // namespace

void CSipCallMessageInfoCacheTable::CreateTable(sqlite3* handle, bool dropFirst) {
  SetHandles({.worker = handle, .sync = handle});
  // Its triggers go with it.
  if (dropFirst) PostNow(Sql("drop table if exists sms_msg_cache_table;"));
  // The 21 columns stand in the order of the 21 that kCachedColumns takes, so a change to one
  // needs the same change to the other. The table also keeps SQLite's implicit rowid, which the
  // triggers use as the docid in the index.
  PostNow(Sql(
      "create table if not exists sms_msg_cache_table (message_id text primary key, session_id text, local_sid text, previous_msg_id text,             from_contact text, to_contact text, owner_contact text,             direction integer  default 0, msg_type integer default 0, msg_text text, msg_segment_count integer default 0,             media_urls text, create_time integer64  default 0, update_time integer64 default 0,             send_status integer default 0, read_status integer default 0, send_error_code integer default 0,             need_sync integer default 0, forward text,version integer default 0,need_upgrade integer default 0);"));
}

SQLExecParam CSipCallMessageInfoCacheTable::AddMessage(const qSipMessageItemData& message) {
  static const Text kInsert = "insert into sms_msg_cache_table (" + kCachedColumns.Names() + ") values (" +
                              Placeholders(kCachedColumns.kSize) + ");";
  // A plain insert: an id that the table already has violates the primary key, and the old row
  // stays.
  return Sql(kInsert, Sensitive(Fields(message, kCachedColumns)));
}

bool CSipCallMessageInfoCacheTable::AddMessageItem(const qSipMessageItemData* message) {
  return IsIndexable(message) && Queue(AddMessage(*message));
}

SQLExecParams CSipCallMessageInfoCacheTable::AddMessages(const RecordList<qSipMessageItemData>& messages) {
  SQLExecParams inserts;
  inserts.reserve(messages.size());
  for (const auto& message : messages) {
    if (IsIndexable(message.get())) inserts.push_back(AddMessage(*message));
  }
  return inserts;
}

bool CSipCallMessageInfoCacheTable::PostInserts(SQLExecParams inserts, ISQLOperationErrorCallBack* callback,
                                                Text& requestID) {
  // Or they would overtake a queued delete, which would then take the new messages with it.
  Flush();
  return PostNow(std::move(inserts),
                 {.sink = ulk::make_ref<SQLOpreationErrorHandler>(callback), .requestIDOut = &requestID});
}

// Runs one list of statements in one transaction on the worker. Without a connection for the
// table's handle it returns false before anything is posted, and onEnd is not called.
bool CSipCallMessageInfoCacheTable::PostReplacingAll(SQLExecParams inserts, SQLExecParams more,
                                                     std::function<void(bool stored)> onEnd,
                                                     ISQLOperationErrorCallBack* callback, CancelScope& scope,
                                                     Text& requestID) {
  SQLConnection* const connection = FindWorkerConnection(DBType::kPhone, Handles().worker);
  if (!connection) return false;
  // Its triggers take the rows of the full-text index with them.
  inserts.insert(inserts.begin(), Sql("delete from sms_msg_cache_table;"));
  // Two inserts and one further statement run as delete, insert, insert, further statement. The
  // delete has to lead, or old rows would clash with new ones of the same id.
  std::ranges::move(more, std::back_inserter(inserts));
  const auto stored = std::make_shared<std::atomic<bool>>(false);
  // The task may run more than once, so it leaves its list of statements intact, and onEnd has to
  // bear a call for each run.
  const auto refill = ulk::make_ref<SQLTaskOperation>(
      connection, Name(),
      [inserts = std::move(inserts), onEnd = std::move(onEnd), stored](Table& table) {
        // A statement that fails leaves the index as it was: the texts that it would have kept out, or an
        // old copy beside the new, are for no search to find.
        *stored = RunAllOrNothing(table.Handles().sync, [&] { return table.RunAll(inserts); });
        onEnd(*stored);
        return stored->load();
      },
      // Nobody waits for it: behind writes that another process's lock refused, it waits with them.
      /*mayRunAgain=*/true);
  const auto sink = ulk::make_ref<RefillResultHandler>(callback, stored);
  sink->Join(scope);
  refill->SetSink(sink.get());
  // Set before the submit, so that a callback that compares ids, as OnSQLOperationResult does,
  // finds the id in place however soon the refill ends.
  requestID = refill->GetReqId();
  // Or it would overtake a queued delete, which would then take the new messages with it.
  Flush();
  return SubmitOperation(kPhoneIndexRoute, refill);
}

bool CSipCallMessageInfoCacheTable::UpdateMessage(const qSipMessageItemData* message) {
  // Leaves out the first column, message_id, which is bound last, for the where clause. An id that
  // the table lacks changes no row.
  static constexpr auto kValues = kCachedColumns.Slice<1>();
  static const Text kUpdate =
      "update sms_msg_cache_table set " + kValues.Names(", ", "=?") + " where message_id=?;";
  return IsIndexable(message) &&
         Queue(Sql(kUpdate, Sensitive(Fields(*message, kValues)), message->message_id));
}

// Rows that have only a local session id are not matched. Each matched row is also taken out of
// the index and put back, as the update triggers fire for a change of any column.
bool CSipCallMessageInfoCacheTable::UpdateAllReadStatus(const Text& sessionID, uint32_t status) {
  return !sessionID.IsEmpty() &&
         Queue(Sql("update sms_msg_cache_table set read_status=? where session_id=?;", status, sessionID));
}

bool CSipCallMessageInfoCacheTable::DeleteMessageItems(const std::vector<Text>& messageIDs) {
  SQLExecParams deletes;
  for (const Text& id : messageIDs) {
    if (!id.IsEmpty()) deletes.push_back(Sql("delete from sms_msg_cache_table where message_id=?;", id));
  }
  return Queue(std::move(deletes));
}

bool CSipCallMessageInfoCacheTable::DeleteMessagesOfSession(const Text& sessionID) {
  // An empty id is refused, as it would match the messages that are stored with an empty session
  // id.
  return !sessionID.IsEmpty() &&
         Queue(Sql("delete from sms_msg_cache_table where session_id =?;", sessionID));
}

// Takes only messages without a server session: with local id "L1", a row whose session_id is
// empty or blank goes, while one that has session "S1" stays.
bool CSipCallMessageInfoCacheTable::DeleteMessagesOfLocalSid(const Text& localSid) {
  return !localSid.IsEmpty() &&
         Queue(
             Sql("delete from sms_msg_cache_table where trim(session_id) = '' AND local_sid =?;", localSid));
}

bool CSipCallMessageInfoCacheTable::QueryMessagesByIds(std::vector<Text> messageIDs,
                                                       const Ref<SQLOperationSink>& sink, Text& requestID) {
  if (messageIDs.empty()) return false;
  // If only empty ids were given, the query still runs with an empty list, which SQLite accepts
  // and which matches nothing.
  std::erase(messageIDs, Text());
  return PostReadTo(sink, {SelectMessages(messageIDs)}, {.requestIDOut = &requestID});
}

int64_t CSipCallMessageInfoCacheTable::GetIndexCount() {
  return CountRows(*this, "[CSipCallMessageInfoCacheTable::GetIndexCount]");
}

int64_t CSipCallMessageIndexTable::GetIndexCount() {
  return CountRows(*this, "[CSipCallMessageIndexTable::GetIndexCount]");
}

void CSipCallMessageIndexTable::CreateTable(sqlite3* handle, bool dropFirst) {
  SetHandles({.worker = handle, .sync = handle});
  // Drops the index alone. The cache table keeps its rows and triggers, and the new index starts
  // without entries for those rows.
  if (dropFirst) PostNow(Sql("drop table if exists sms_msg_index_table;"));
  // The index stores no texts and reads them from the cache row whose rowid equals the docid. An
  // old entry must therefore go while that row still holds the old text, hence the "before"
  // triggers. When "hello" becomes "bye", the first trigger removes the entry for "hello" and the
  // "after" trigger adds "bye"; deleting afterwards would look for "bye" and leave "hello"
  // findable.
  PostNow(SQLExecParams{
      Sql("create virtual table if not exists sms_msg_index_table using fts4(content='sms_msg_cache_table',message_id, session_id,local_sid, msg_text,create_time,notindexed=message_id, notindexed=session_id, notindexed=local_sid,  notindexed=create_time,tokenize=mmicu);"),
      Sql("CREATE TRIGGER IF NOT EXISTS sms_msg_cache_table_ai AFTER INSERT ON sms_msg_cache_table BEGIN  INSERT INTO sms_msg_index_table(docid, message_id, session_id,local_sid, msg_text, create_time) VALUES(new.rowid, new.message_id, new.session_id, new.local_sid,new.msg_text, new.create_time);END;"),
      Sql("CREATE TRIGGER IF NOT EXISTS sms_msg_cache_table_bu BEFORE UPDATE ON sms_msg_cache_table BEGIN DELETE FROM sms_msg_index_table WHERE docid=old.rowid;END;"),
      Sql("CREATE TRIGGER IF NOT EXISTS sms_msg_cache_table_au AFTER UPDATE ON sms_msg_cache_table BEGIN INSERT INTO sms_msg_index_table(docid, message_id, session_id, local_sid,msg_text, create_time) VALUES(new.rowid, new.message_id, new.session_id, new.local_sid, new.msg_text, new.create_time);END;"),
      Sql("CREATE TRIGGER IF NOT EXISTS sms_msg_cache_table_bd BEFORE DELETE ON sms_msg_cache_table BEGIN DELETE FROM sms_msg_index_table WHERE docid=old.rowid;END;"),
  });
}

bool CSipCallMessageIndexTable::Search(const SipCallMsgSearchRequest& request, Text& requestID,
                                       ISipCallMsgSearchSink& sink) {
  if (request.keyword.IsEmpty()) return false;
  const Text select =
      "select message_id,session_id, local_sid, offsets(sms_msg_index_table) from sms_msg_index_table";
  // Two zeros mean no time limit; otherwise both bounds apply. A start of 1000 with an end of 0
  // matches nothing, so a search with only a lower bound needs a large end, which AsStoredTime
  // caps at INT64_MAX. Beyond the limit the oldest hits are dropped.
  const SQLExecParam search =
      request.startTime == 0 && request.endTime == 0
          ? Sql(select + " where msg_text match ? order by create_time desc limit ?;",
                Sensitive(request.keyword), kMaxSearchHits)
          : Sql(select +
                    " where msg_text match ? and create_time >= ? and create_time <= ? order by create_time desc limit ?;",
                Sensitive(request.keyword), AsStoredTime(request.startTime), AsStoredTime(request.endTime),
                kMaxSearchHits);
  return PostReadTo(ulk::make_ref<SearchSipCallMsgIndexDataHandler>(sink), {search},
                    {.requestIDOut = &requestID});
}

}  // namespace qoro_data
