#include "chat/handlers/message_handler.h"

#include "chat/handlers/search_handlers.h"
#include "chat/tables/per_session/companion_tables.h"
#include "chat/tables/per_session/table_names.h"

namespace qoro_data {
namespace {

Text SessionOfRow(const MMMessageItem_s& message, const Text& tableName) {
  if (!message.groupID.IsEmpty() || (message.msgType != 14 && message.msgType != 16))
    return GroupOrBuddy(message);
  // The contact of these types need not be the session. The table's name has all of that but its domain.
  const int64_t at = message.buddyID.Find("@");
  return at < 0 ? Text() : SessionPrefixOfMsgTable(tableName) + message.buddyID.Mid(at);
}

void LoadAppData(SQLConnection* connection, const Text& msgTableName, MMMessageItem_s& message) {
  SQLStatement select(connection,
                      CQappMessageInfoTable(msgTableName).MakeQueryByIdSQLParam(message.messageID));
  select.Run();
  select.ForEachRow([&](const Row& row) {
    QappMessageInfoItem_s item;
    kColumns<QappMessageInfoItem_s>.Read(row, item);
    if (!item.qappAppId.IsEmpty()) SetAppData(message, std::move(item));
  });
}

}  // namespace

void AsyncReadMsgDataHandler::Add(const VURMessageTable& table, SQLExecParam statement) {
  if (!statement.IsValid()) return;
  sqlite3* worker = table.Handles().worker;
  const Text appTable = MsgQappTableName(table.Name());
  SQLConnection* appConnection = FindWorkerConnection(DBType::kChat, worker, appTable);
  statements_.push_back(std::move(statement));
  sources_.push_back({Rows::kMessages, table.Name(), appConnection});
  // A connection is kept open for an operation only when one of its statements runs there.
  if (appConnection && appConnection->Handle() != worker &&
      appConnection != FindWorkerConnection(DBType::kChat, worker, table.Name())) {
    Add(Rows::kNone, SqlOn(appTable, "select 1;"));
  }
}

void AsyncReadMsgDataHandler::Add(Rows rows, SQLExecParam statement) {
  if (!statement.IsValid()) return;
  statements_.push_back(std::move(statement));
  sources_.push_back({rows});
}

bool AsyncReadMsgDataHandler::Post(sqlite3* handle, const ReadOptions& options) {
  return !IsEmpty() && SubmitRead({}, handle, std::move(statements_), this, options);
}

void AsyncReadMsgDataHandler::before_notify(SQLOperation* operation) {
  auto source = sources_.begin();
  for (SQLStatement& statement : operation->Statements()) {
    if (source->rows == Rows::kMessages) {
      ReadMessages(statement, *source);
    } else {
      statement.ForEachRow([&](const Row& row) { ReadOtherRow(row, source->rows); });
    }
    succeeded_ = succeeded_ && !statement.Failed();
    ++source;
  }
  sources_.clear();
  requestID_ = operation->GetReqId();
}

MMMessageItem_s AsyncReadMsgDataHandler::ReadMessageRow(const Row& row, const Source& source) const {
  MMMessageItem_s message;
  if (!kColumns<MMMessageItem_s>.Read(row, message)) return message;
  message.sessionID = SessionOfRow(message, source.tableName);
  if (message.msgType == MMMessageItem_s::kAppMessage && source.appConnection) {
    LoadAppData(source.appConnection.get(), source.tableName, message);
  }
  return message;
}

void AsyncReadMsgDataHandler::ReadMessages(SQLStatement& statement, const Source& source) {
  // All rows of a statement go under the first session that one of them names.
  MessagesByID* session = nullptr;
  statement.ForEachRow([&](const Row& row) {
    MMMessageItem_s message = ReadMessageRow(row, source);
    if (message.messageID.IsEmpty()) return;
    if (kind_ == Kind::kComments) {
      if (message.thread_id.IsEmpty()) return;
      MsgThreadCommentsItem_s& thread = comments_[message.thread_id];
      thread.thread_id = message.thread_id;
      thread.comments.push_back(std::move(message));
      return;
    }
    if (!session && !message.sessionID.IsEmpty()) session = &messages_[message.sessionID];
    if (session) session->try_emplace(Text(message.messageID), std::move(message));
  });
}

void AsyncReadMsgDataHandler::ReadOtherRow(const Row& row, Rows rows) {
  switch (rows) {
    case Rows::kCachedMessages:
      AddCachedMessage(row, messages_);
      break;
    case Rows::kExtensions: {
      MsgExtensionItem_s span;
      if (!kColumns<MsgExtensionItem_s>.Read(row, span)) break;
      // A message that was asked for twice is read twice.
      std::vector<MsgExtensionItem_s>& spans = parts_[span.messageID].extensions;
      if (std::ranges::find(spans, span) == spans.end()) spans.push_back(std::move(span));
      break;
    }
    case Rows::kE2EPart:
      kColumns<MsgE2EPartItem_s>.Read(row, parts_[row.GetColumnText(0)].e2ePart);
      break;
    case Rows::kPreview:
      kPreviewColumns<MsgE2EPartItem_s>.Read(row, parts_[row.GetColumnText(0)].e2ePart);
      break;
    case Rows::kNone:
    case Rows::kMessages:
      break;
  }
}

// A companion table that was never created is normal, so a read of parts always succeeds.
void AsyncReadMsgDataHandler::notify(SQLOperation* /*operation*/) {
  switch (kind_) {
    case Kind::kMessages:
      return owner_.OnMessagesResult(requestID_, succeeded_, messages_);
    case Kind::kThreads: {
      const auto& [sessionID, roots] =
          *(messages_.empty() ? messages_.try_emplace(text_).first : messages_.begin());
      return owner_.OnThreadsResult(requestID_, succeeded_, sessionID, roots, comments_);
    }
    case Kind::kComments:
      return owner_.OnThreadCommentsResult(requestID_, succeeded_, text_, comments_);
    case Kind::kParts:
      return owner_.OnMessagePartsResult(requestID_, true, parts_);
    case Kind::kPartsKind6:
      return owner_.OnMessagePartsKind6Result(requestID_, true, text_, parts_);
    case Kind::kPartsKind7:
      return owner_.OnMessagePartsKind7Result(requestID_, true, text_, parts_);
    case Kind::kSessionExpired:
      return owner_.OnSessionExpiredMessagesResult(requestID_, succeeded_, messages_);
  }
}

}  // namespace qoro_data
