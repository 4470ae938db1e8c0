// Saving, changing, reading and deleting messages.
#include <atomic>

#include "chat/mobile_message_data.h"
#include "storage/sql/statement_lists.h"

namespace qoro_data {
namespace {

bool SetName(Text& out, Text name) {
  if (name.IsEmpty()) return false;
  out = std::move(name);
  return true;
}

bool ReadWholeMessage(SessionMsgTables_s& tables, SQLExecParam select, MMMessageItem_s& message) {
  return tables.ReadAsOne([&] {
    if (!tables.Messages().ReadMessage(std::move(select), message)) return false;
    tables.LoadParts(message);
    if (message.msgType == MMMessageItem_s::kAppMessage) {
      QappMessageInfoItem_s item;
      tables.AppData().QueryByMessageId(message.messageID, item);
      SetAppData(message, std::move(item));
    }
    return true;
  });
}

// Hears whether a write of a message was not stored as it was asked: a statement of it failed, as the
// message's row does where it meets a row of the same ID, which stays. The row comes after the companion rows
// and the tables' set-ups, so any of them tells. The index runner writes the index apart from the row, and
// search would find what reading does not, or miss what it does.
// It notes the message on the worker, so that a close that comes before the notice still finds it, and lives
// in `live`, for the close to wait for the worker while a sink may still note one.
class MessageWriteSink final : public SQLOperationSink {
 public:
  MessageWriteSink(std::shared_ptr<std::atomic<int>> live, std::function<bool()> noteFailed,
                   std::function<void()> onFailed)
      : live_(std::move(live)), noteFailed_(std::move(noteFailed)), onFailed_(std::move(onFailed)) {
    live_->fetch_add(1, std::memory_order_acq_rel);
  }
  ~MessageWriteSink() override { live_->fetch_sub(1, std::memory_order_acq_rel); }

  void before_notify(SQLOperation* operation) override {
    SQLOperationSink::before_notify(operation);
    failed_ = std::ranges::any_of(operation->Statements(),
                                  [](const SQLStatement& statement) { return statement.Failed(); }) &&
              noteFailed_();
  }
  // A write that went through needs no notice, which would hold the connections until it came.
  bool is_cancelled() const override { return !failed_ || SQLOperationSink::is_cancelled(); }
  void notify(SQLOperation*) override { onFailed_(); }

 private:
  const std::shared_ptr<std::atomic<int>> live_;
  std::function<bool()> noteFailed_;
  std::function<void()> onFailed_;
  std::atomic<bool> failed_ = false;
};

// The index entries of what DeleteSessionMessages removes: of each message by its ID, in its session's table.
SQLExecParams IndexDeletesOf(const MessagesBySession& messages) {
  SQLExecParams deletes;
  for (const auto& [sessionID, records] : messages) {
    std::vector<Text> ids;
    for (const auto& [key, message] : records) ids.push_back(message.messageID);
    std::ranges::move(MessageInfoCacheTable::MakeDeleteFromMsgTableSQLParams(MsgTableName(sessionID), ids),
                      std::back_inserter(deletes));
  }
  return deletes;
}

}  // namespace

// The sinks join the store's callbacks, which Uninit silences before this goes; the runners end before it.
Ref<SQLOperationSink> CQoroMobileMessageData::IndexFollowsRow(const MMMessageItem_s& message) {
  const Text& session = GetSessionIdOfMessage(message);
  return ulk::make_ref<MessageWriteSink>(
      liveMessageWrites_, [this, session, id = message.messageID] { return NoteReindex(session, id); },
      [this, session, id = message.messageID] { PostReindexRead(session, id); });
}

bool CQoroMobileMessageData::QueueMessageIndex(const MMMessageItem_s& message, SQLExecParams statements) {
  return Tables().index.messageCache.Queue(std::move(statements), {.sink = IndexFollowsRow(message)});
}

void CQoroMobileMessageData::NoteMessageWritten(const Text& messageID) {
  if (reindexing_.load(std::memory_order_acquire) == 0) return;
  const std::lock_guard lock(reindexMutex_);
  if (const auto found = reindexes_.find(messageID); found != reindexes_.end())
    found->second.writtenSince = true;
}

void CQoroMobileMessageData::NoteMessagesWritten(const MessagesBySession& messages) {
  for (const auto& [sessionID, records] : messages) {
    for (const auto& [key, message] : records) NoteMessageWritten(message.messageID);
  }
}

// As the database tells table names apart.
void CQoroMobileMessageData::NoteMessageTableWritten(const Text& msgTableName) {
  if (reindexing_.load(std::memory_order_acquire) == 0) return;
  const std::lock_guard lock(reindexMutex_);
  for (auto& [id, reindex] : reindexes_) {
    if (reindex.table.CompareNoCase(msgTableName.c_str()) == 0) reindex.writtenSince = true;
  }
}

// Behind every write of the message that was queued before: a read through the same runner comes after them.
// A write that the host makes meanwhile brings its own index write and sinks, which this must not undo.
void CQoroMobileMessageData::IndexAsStored(const Text& sessionID, const Text& messageID) {
  if (NoteReindex(sessionID, messageID)) PostReindexRead(sessionID, messageID);
}

bool CQoroMobileMessageData::NoteReindex(const Text& sessionID, const Text& messageID) {
  const Text table = MsgTableName(sessionID);
  if (table.IsEmpty() || messageID.IsEmpty()) return false;
  const std::lock_guard lock(reindexMutex_);
  Reindex& reindex = reindexes_[messageID];
  ++reindex.requests;
  reindex.writtenSince = false;
  reindex.session = sessionID;
  reindex.table = table;
  reindexing_.store(reindexes_.size(), std::memory_order_release);
  return true;
}

void CQoroMobileMessageData::PostReindexRead(const Text& sessionID, const Text& messageID) {
  SessionMsgTables_s* tables = Tables().messages.FindSessionTables(sessionID);
  if (!tables) {
    TakeReindex(messageID);
    return;
  }
  VURMessageTable& messages = tables->Messages();
  const bool posted = messages.PostRead<ReadHandler<std::vector<int>>>(
      messages.Statement("select count(*) from " + messages.QuotedName() + " where messageID=?;", messageID),
      [](std::vector<int>& counts, const Row& row) { counts.push_back(row.GetColumnInt(0)); },
      [this, sessionID, messageID](const std::vector<int>& counts, const ReadOutcome& outcome) {
        const std::optional<bool> current = TakeReindex(messageID);
        // What it read may be undone already: a read behind the later writes tells.
        if (current && !*current) return IndexAsStored(sessionID, messageID);
        if (current && outcome.succeeded && counts.size() == 1)
          SetIndexToStored(sessionID, messageID, counts.front() > 0);
      });
  if (!posted) TakeReindex(messageID);
}

std::optional<bool> CQoroMobileMessageData::TakeReindex(const Text& messageID) {
  const std::lock_guard lock(reindexMutex_);
  const auto found = reindexes_.find(messageID);
  // Asked before the account was closed.
  if (found == reindexes_.end()) return std::nullopt;
  const bool writtenSince = found->second.writtenSince;
  if (--found->second.requests == 0) reindexes_.erase(found);
  reindexing_.store(reindexes_.size(), std::memory_order_release);
  return !writtenSince;
}

void CQoroMobileMessageData::SetIndexesToStoredNow() {
  std::map<Text, Reindex> waiting;
  {
    const std::lock_guard lock(reindexMutex_);
    waiting = std::exchange(reindexes_, {});
    reindexing_.store(0, std::memory_order_release);
  }
  for (const auto& [messageID, reindex] : waiting) {
    SessionMsgTables_s* tables = Tables().messages.FindSessionTables(reindex.session);
    if (!tables) continue;
    if (const std::optional<bool> stored = tables->Messages().HoldsMessage(messageID))
      SetIndexToStored(reindex.session, messageID, *stored);
  }
}

void CQoroMobileMessageData::ForgetReindexes() {
  const std::lock_guard lock(reindexMutex_);
  reindexes_.clear();
  reindexing_.store(0, std::memory_order_release);
}

void CQoroMobileMessageData::SetIndexToStored(const Text& sessionID, const Text& messageID, bool stored) {
  SessionMsgTables_s* tables = Tables().messages.FindSessionTables(sessionID);
  if (!tables) return;
  if (!stored) {
    Tables().index.messageCache.Queue(
        MessageInfoCacheTable::MakeDeleteFromMsgTableSQLParam(tables->Messages().Name(), messageID));
    return;
  }
  MMMessageItem_s message;
  // A failed read leaves the index as it is. What is stored replaces the entry, whatever its kind.
  if (!ReadWholeMessage(*tables, tables->Messages().MakeQueryByIdSQLParam(messageID), message)) return;
  SQLExecParams statements = {
      MessageInfoCacheTable::MakeDeleteFromMsgTableSQLParam(tables->Messages().Name(), messageID)};
  statements.push_back(MessageInfoCacheTable::MakeInsertSQLParam(message));
  Tables().index.messageCache.Queue(std::move(statements));
}

bool CQoroMobileMessageData::GetMsgTableName(const Text& sessionID, Text& name) {
  return SetName(name, MsgTableName(sessionID));
}

bool CQoroMobileMessageData::GetMsgExtTableName(const Text& msgTableName, Text& name) {
  return SetName(name, MsgExtTableName(msgTableName));
}

bool CQoroMobileMessageData::GetMsgE2ETableName(const Text& msgTableName, Text& name) {
  return SetName(name, MsgE2ETableName(msgTableName));
}

bool CQoroMobileMessageData::GetMsgPreviewTableName(const Text& msgTableName, Text& name) {
  return SetName(name, MsgPreviewTableName(msgTableName));
}

bool CQoroMobileMessageData::GetMsgQappTableName(const Text& msgTableName, Text& name) {
  return SetName(name, MsgQappTableName(msgTableName));
}

bool CQoroMobileMessageData::MakeInsertMessageSQL(const MMMessageItem_s& message, SQLExecParams& statements) {
  return Tables().messages.SaveSessionMessage(message, statements);
}

bool CQoroMobileMessageData::MakeReplaceMessageSQL(const MMMessageItem_s& message,
                                                   SQLExecParams& statements) {
  return Tables().messages.SaveSessionMessage(message, statements, OnConflict::kReplace);
}

bool CQoroMobileMessageData::InsertMessage(const MMMessageItem_s& message) {
  SQLExecParams statements;
  SetUps setUps;
  if (!Tables().messages.SaveSessionMessage(message, statements, OnConflict::kFail, &setUps) ||
      !Tables().messages.Queue(std::move(statements),
                               {.sink = IndexFollowsRow(message), .setUps = std::move(setUps)}))
    return false;
  NoteMessageWritten(message.messageID);
  if (SQLExecParam insert = MessageInfoCacheTable::MakeInsertSQLParam(message); insert.IsValid()) {
    SQLExecParams index;
    index.push_back(std::move(insert));
    QueueMessageIndex(message, std::move(index));
  }
  Tables().tmpMessages.Insert(message);
  return true;
}

bool CQoroMobileMessageData::UpdateMessage(const MMMessageItem_s& message, bool dropEmptyE2EPart,
                                           const bool* replaceExtensions) {
  SessionMsgTables_s* tables = Tables().messages.GetOrCreateSessionTables(GetSessionIdOfMessage(message));
  const bool replace = replaceExtensions && *replaceExtensions;
  SetUps setUps;
  // One write, so that no commit comes between the body and its spans.
  if (!tables) return false;
  SQLExecParams updates = tables->MakeUpdates(message, dropEmptyE2EPart, replace, setUps);
  if (!Tables().messages.Queue(std::move(updates),
                               {.sink = IndexFollowsRow(message), .setUps = std::move(setUps)}))
    return false;
  NoteMessageWritten(message.messageID);
  // At once for the entry that the message has, so that a search after it finds the new text. The table may
  // keep its row, or a part of it, or have none, and a message may become one that the index takes: the
  // index then takes what is stored.
  SQLExecParam index = MessageInfoCacheTable::MakeUpdateSQLParam(tables->Messages().Name(), message);
  Tables().index.messageCache.Queue(index.IsValid() ? std::move(index)
                                                    : MessageInfoCacheTable::MakeDeleteFromMsgTableSQLParam(
                                                          tables->Messages().Name(), message.messageID));
  IndexAsStored(GetSessionIdOfMessage(message), message.messageID);
  Tables().tmpMessages.Replace(message);
  return true;
}

bool CQoroMobileMessageData::DeleteMessageImagePreview(const MMMessageItem_s& message) {
  SessionMsgTables_s* tables = Tables().messages.GetOrCreateSessionTables(GetSessionIdOfMessage(message));
  return tables && tables->Previews().Queue(tables->Previews().MakeDeleteByIdSQLParam(message.messageID));
}

bool CQoroMobileMessageData::UpdateMessageLastEmojiTime(const Text& sessionID, const Text& messageID,
                                                        int64_t time) {
  VURMessageTable* table = Tables().messages.GetEnsuredMessageTable(sessionID);
  if (!table || messageID.IsEmpty() ||
      !table->Queue(table->Statement(
          "update " + table->QuotedName() + " set last_emoji_t =? where messageID=?;", time, messageID))) {
    return false;
  }
  Tables().tmpMessages.Queue(
      Sql("update mm_msg_tmp_table set last_emoji_t =? where messageID=?;", time, messageID));
  return true;
}

bool CQoroMobileMessageData::SaveMessageE2EPart(const Text& sessionID, const Text& messageID,
                                                const MsgE2EPartItem_s& part) {
  SessionMsgTables_s* tables = Tables().messages.FindSessionTables(sessionID);
  if (!tables || messageID.IsEmpty()) return false;
  CMSGMessageE2EPart& table = tables->E2EParts();
  SQLExecParam write = table.MakeInsertSQLParam(messageID, part, OnConflict::kReplace);
  return !write.IsValid() || (table.EnsureTable() && table.Queue(std::move(write)));
}

// The rule is in the statement, because a read here would not see the queued writes.
bool CQoroMobileMessageData::UpdateMessageState(const Text& sessionID, const Text& messageID, int32_t state) {
  if (messageID.IsEmpty()) return false;
  VURMessageTable* table = Tables().messages.GetEnsuredMessageTable(sessionID);
  return table && table->Queue(table->Statement("update " + table->QuotedName() +
                                                    " set msgState=? where messageID=? and msgState<>7 and "
                                                    "(msgState<>8 or ? in (7,9)) and (msgState<>9 or ?=7);",
                                                state, messageID, state, state));
}

bool CQoroMobileMessageData::QueryMessage(const Text& sessionID, const Text& messageID,
                                          MMMessageItem_s& message, bool ensureTable) {
  SessionMsgTables_s* tables = Tables().messages.GetOrCreateSessionTables(sessionID);
  if (!tables) return false;
  if (ensureTable) tables->Messages().EnsureMessageTable();
  return ReadWholeMessage(*tables, tables->Messages().MakeQueryByIdSQLParam(messageID), message);
}

bool CQoroMobileMessageData::QueryMessageByTimestamp(const Text& sessionID, int64_t messageTimestamp,
                                                     MMMessageItem_s& message) {
  SessionMsgTables_s* tables = Tables().messages.GetOrCreateSessionTables(sessionID);
  if (!tables) return false;
  tables->Messages().EnsureMessageTable();
  return messageTimestamp != 0 &&
         ReadWholeMessage(*tables, tables->Messages().Select(" where messageTimestamp =?;", messageTimestamp),
                          message);
}

bool CQoroMobileMessageData::QueryMessagesBeforeTime(const Text& sessionID,
                                                     std::vector<MMMessageItem_s*>& page, int64_t timeMs,
                                                     uint32_t limit) {
  SessionMsgTables_s* tables = Tables().messages.GetOrCreateSessionTables(sessionID);
  if (!tables) return false;
  tables->Messages().EnsureMessageTable();
  if (limit == 0) return false;

  std::vector<MMMessageItem_s> messages;
  const bool succeeded = tables->ReadAsOne([&] {
    if (!tables->Messages().ReadPage(timeMs, limit, messages)) return false;
    for (MMMessageItem_s& message : messages) tables->LoadParts(message);
    return true;
  });
  page.reserve(page.size() + messages.size());
  for (MMMessageItem_s& message : messages) page.push_back(new MMMessageItem_s(std::move(message)));
  return succeeded;
}

bool CQoroMobileMessageData::DeleteMessage(const Text& sessionID, const Text& messageID) {
  SessionMsgTables_s* tables = Tables().messages.GetOrCreateSessionTables(sessionID);
  if (!tables) return false;
  tables->Messages().EnsureMessageTable();
  if (messageID.IsEmpty() ||
      !Tables().messages.Queue(tables->MakeDeletes(" where messageID=?;", messageID))) {
    return false;
  }
  Tables().tmpMessages.Queue(MessageTmpTable::MakeDeleteSQLParam(messageID));
  runner_.Flush();
  NoteMessageWritten(messageID);
  // A message of the same ID in another session's table keeps its entry.
  Tables().index.messageCache.Queue(
      MessageInfoCacheTable::MakeDeleteFromMsgTableSQLParam(tables->Messages().Name(), messageID));
  return true;
}

bool CQoroMobileMessageData::DeleteMessages(const MessagesBySession& messages) {
  if (!IsOpen() || !Tables().messages.DeleteSessionMessages(messages)) return false;
  if (messages.empty()) return true;
  std::vector<Text> ids;
  for (const auto& [sessionID, records] : messages) {
    for (const auto& [id, record] : records) ids.push_back(id);
  }
  if (Tables().tmpMessages.IsAttached()) {
    Tables().tmpMessages.Queue(ValidStatements(ids, MessageTmpTable::MakeDeleteSQLParam));
  }
  runner_.Flush();
  NoteMessagesWritten(messages);
  // A message of the same ID in another session's table keeps its entry.
  Tables().index.messageCache.Queue(IndexDeletesOf(messages));
  return true;
}

bool CQoroMobileMessageData::DeleteExpiredMessages(const MessagesBySession& messages, int64_t before,
                                                   int64_t /*buddyBefore*/, const Text& /*buddyID*/) {
  if (!IsOpen() || messages.empty() || !Tables().messages.DeleteSessionMessages(messages)) return false;
  if (before != 0)
    Tables().tmpMessages.Queue(Sql("delete from mm_msg_tmp_table where messageTimestamp<?;", before));
  runner_.Flush();
  NoteMessagesWritten(messages);
  // Only what the tables let go: an older message that they keep is still found.
  Tables().index.messageCache.Queue(IndexDeletesOf(messages));
  return true;
}

bool CQoroMobileMessageData::DeleteSessionMessages(const Text& sessionID) {
  SessionMsgTables_s* tables = Tables().messages.GetOrCreateSessionTables(sessionID);
  if (!tables) return false;
  const bool queued = Tables().messages.QueueAndFlush(tables->MakeDeletes(";"));
  // The table is the one of every session whose ID agrees up to its first "@", and their texts go with it.
  NoteMessageTableWritten(tables->Messages().Name());
  Tables().index.messageCache.QueueAndFlush(
      MessageInfoCacheTable::MakeDeleteByMsgTableSQLParam(tables->Messages().Name()));
  return queued;
}

bool CQoroMobileMessageData::DeleteThreadMessages(const Text& sessionID, const Text& threadID) {
  if (threadID.IsEmpty()) return false;
  VURMessageTable* table = Tables().messages.GetEnsuredMessageTable(sessionID);
  if (!table || !table->Queue(table->Statement("delete from " + table->QuotedName() + " where thread_id=?;",
                                               threadID))) {
    return false;
  }
  // Their texts go from the search with them. A message that is still to be set to what is stored is read
  // again behind this.
  NoteMessageTableWritten(table->Name());
  Tables().index.messageCache.Queue(
      MessageInfoCacheTable::MakeDeleteThreadFromMsgTableSQLParam(table->Name(), threadID));
  return true;
}

}  // namespace qoro_data
