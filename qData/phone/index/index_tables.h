#pragma once

#include <functional>

#include "qdata/phone/pbx_data.h"
#include "storage/table.h"

// The two tables of the text-message index. All their statements run on the phone store's runner.
namespace qoro_data {

inline constexpr Route kPhoneIndexRoute{.dbType = DBType::kPhone, .onIndexRunner = true};

// A copy of every indexed message. Its triggers keep the full-text index in step.
class CSipCallMessageInfoCacheTable final : public Table {
 public:
  CSipCallMessageInfoCacheTable() : Table("sms_msg_cache_table", kPhoneIndexRoute) {}

  void CreateTable(sqlite3* handle, bool dropFirst);

  static SQLExecParam AddMessage(const qSipMessageItemData& message);
  // Leaves out the messages that cannot be indexed.
  static SQLExecParams AddMessages(const RecordList<qSipMessageItemData>& messages);
  // At once, behind the queued writes.
  bool PostInserts(SQLExecParams inserts, ISQLOperationErrorCallBack* callback, Text& requestID);
  // The same, as the whole copy, with `more` after the inserts: the rows that the table has go in the same
  // transaction, as a refill may meet rows that an emptying which failed left, or that the store has changed
  // since, and an insert keeps those. All or nothing; `onEnd` hears on the worker whether it was committed.
  bool PostReplacingAll(SQLExecParams inserts, SQLExecParams more, std::function<void(bool stored)> onEnd,
                        ISQLOperationErrorCallBack* callback, CancelScope& scope, Text& requestID);

  bool AddMessageItem(const qSipMessageItemData* message);
  bool UpdateMessage(const qSipMessageItemData* message);
  bool UpdateAllReadStatus(const Text& sessionID, uint32_t status);
  bool DeleteMessageItems(const std::vector<Text>& messageIDs);
  bool DeleteMessagesOfSession(const Text& sessionID);
  bool DeleteMessagesOfLocalSid(const Text& localSid);

  bool QueryMessagesByIds(std::vector<Text> messageIDs, const Ref<SQLOperationSink>& sink, Text& requestID);
  // At once, so without the queued writes. 0 when it fails.
  int64_t GetIndexCount();
};

// The full-text index, whose content lies in the cache table.
class CSipCallMessageIndexTable final : public Table {
 public:
  CSipCallMessageIndexTable() : Table("sms_msg_index_table", kPhoneIndexRoute) {}

  // After the tokenizer and the cache table.
  void CreateTable(sqlite3* handle, bool dropFirst);
  bool Search(const SipCallMsgSearchRequest& request, Text& requestID, ISipCallMsgSearchSink& sink);
  // As that of the cache table.
  int64_t GetIndexCount();
};

}  // namespace qoro_data
