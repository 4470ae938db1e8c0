#include "chat/handlers/search_handlers.h"

#include "chat/tables/index/index_tables.h"
#include "storage/sql/statement_lists.h"

namespace qoro_data {
namespace {

constexpr size_t kIDsPerLookup = 999;

}  // namespace

void AddCachedMessage(const Row& row, MessagesBySession& messages) {
  MMMessageItem_s message;
  kCachedMessageColumns.Read(row, message);
  if (message.messageID.IsEmpty() || GroupOrBuddy(message).IsEmpty()) return;
  MessagesByID& session = messages[GroupOrBuddy(message)];
  session.try_emplace(Text(message.messageID), std::move(message));
}

void SearchMSGIndexDataHandler::before_notify(SQLOperation* operation) {
  std::vector<Text> ids;
  for (SQLStatement& search : operation->Statements()) {
    search.ForEachRow([&](const Row& row) {
      MsgIndexHitItem_s hit{.sessionID = row.GetColumnText(1),
                            .messageID = row.GetColumnText(0),
                            .offsets = row.GetColumnText(3)};
      if (hit.messageID.IsEmpty()) return;
      if (hit.sessionID.IsEmpty()) hit.sessionID = row.GetColumnText(2);
      ids.push_back(hit.messageID);
      hits_.push_back(std::move(hit));
    });
  }
  if (ids.empty()) return;

  for (SQLExecParam& record :
       SqlForIDs(Sql("select * from mm_msg_cache_table where messageID in ("), ids, kIDsPerLookup)) {
    SQLStatement lookup(operation->GetConnection(), std::move(record));
    if (!lookup.Run()) return;
    lookup.ForEachRow([&](const Row& row) { AddCachedMessage(row, messages_); });
  }
}

void SearchMSGIndexDataHandler::notify(SQLOperation* operation) {
  owner_.OnSearchMSGIndexResult(operation->GetReqId(), hits_, messages_);
}

}  // namespace qoro_data
