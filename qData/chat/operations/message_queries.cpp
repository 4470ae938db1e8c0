// The posted reads of messages, threads and message parts.
#include "chat/handlers/message_handler.h"
#include "chat/mobile_message_data.h"
#include "chat/operations/statements.h"

namespace qoro_data {
namespace {

using Handler = AsyncReadMsgDataHandler;
using Kind = Handler::Kind;
using Rows = Handler::Rows;

bool IsDirection(int32_t direction) { return direction == kOlderMessages || direction == kNewerMessages; }

const char* SortOrder(int32_t direction) { return direction == kNewerMessages ? " asc" : " desc"; }

// A page of the rows that `filter` selects, in the order of `column`. An anchor of 0 is none.
SQLExecParam PageOf(SQLExecParam filter, const Text& column, int32_t direction, int64_t anchor,
                    bool withAnchor, uint64_t limit) {
  if (anchor != 0) {
    Append(filter, " and " + column + (direction == kNewerMessages ? " >" : " <") + (withAnchor ? "=?" : "?"),
           anchor);
  }
  Append(filter, " order by " + column + SortOrder(direction) + " limit ?;", limit);
  return filter;
}

SQLExecParam ThreadsPage(const VURMessageTable& table, const MsgThreadQueryParam_s& page) {
  if (page.orderByTimeStamp) {
    return PageOf(table.Select(" where (msgSubType = 1)"), "timeStampMS", page.direction, page.time, false,
                  page.limit);
  }
  // Roots without comments all have the comment time 0, so their own time orders them.
  const Text order = SortOrder(page.direction);
  const Text byBothTimes = " order by local_last_comment_t" + order + ", timeStampMS" + order + " limit ?";
  if (page.time == 0) return table.Select(" where msgSubType = 1 " + byBothTimes + ";", page.limit);

  const bool newer = page.direction == kNewerMessages;
  const Text roots = "(select rowid from " + table.QuotedName() + " where msgSubType = 1  and ";
  const Text commented =
      roots + (newer ? "local_last_comment_t >?" : "local_last_comment_t <? and local_last_comment_t > 0") +
      " order by local_last_comment_t" + order + " limit ?)";
  const Text uncommented =
      roots + "local_last_comment_t = 0 and timeStampMS " + (newer ? ">?" : "<?") + byBothTimes + ")";
  return table.Select(" where rowid in " + commented + " or rowid in " + uncommented + byBothTimes + ";",
                      page.time, page.limit, page.time, page.limit, page.limit);
}

SQLExecParam CommentsPage(const VURMessageTable& table, const Text& threadID, int32_t direction,
                          int64_t anchor, uint64_t limit) {
  return PageOf(table.Select(" where msgSubType = 2 and thread_id =? ", threadID), "timeStampMS", direction,
                anchor, true, limit);
}

bool PostOne(IMsgDataCallBack& callback, Kind kind, const Text& sessionID, const VURMessageTable& table,
             SQLExecParam select, Text* requestID) {
  const auto handler = ulk::make_ref<Handler>(callback, kind, sessionID);
  handler->Add(table, std::move(select));
  return handler->Post(table.Handles().worker, {.requestIDOut = requestID});
}

bool PostPartsRead(MessageTableRegistry& registry, const std::vector<MsgPartsQueryItem_s>& items,
                   IMsgDataCallBack* callback, Kind kind, const Text& tag, const Text& requestID) {
  if (!callback) return false;
  const auto handler = ulk::make_ref<Handler>(*callback, kind, tag);
  for (const MsgPartsQueryItem_s& item : items) {
    SessionMsgTables_s* tables = registry.GetOrCreateSessionTables(item.sessionId);
    if (!tables) continue;
    tables->Messages().EnsureMessageTable();
    if (item.partFlags & MMMessageItem_s::kHasExtensions) {
      handler->Add(Rows::kExtensions, tables->Extensions().MakeQueryByIdSQLParam(item.messageId));
    }
    if (item.partFlags & MMMessageItem_s::kHasE2EPart) {
      handler->Add(Rows::kE2EPart, tables->E2EParts().MakeQueryByIdSQLParam(item.messageId));
      handler->Add(Rows::kPreview, tables->Previews().MakeQueryByIdSQLParam(item.messageId));
    }
  }
  return handler->Post(registry.Handles().worker, {.requestID = &requestID});
}

}  // namespace

bool CQoroMobileMessageData::AsynQueryExpiredMessages(const std::map<int, std::vector<Text>>& sessionsByGroup,
                                                      const std::array<int64_t, 4>& cutOffs,
                                                      IMsgDataCallBack* callback) {
  if (!callback || !IsOpen() || sessionsByGroup.empty()) return false;
  const auto handler = ulk::make_ref<Handler>(*callback, Kind::kMessages);
  for (const auto& [group, sessionIDs] : sessionsByGroup) {
    if (group < 0 || group >= std::ssize(cutOffs)) continue;
    for (const Text& sessionID : sessionIDs) {
      const VURMessageTable* table = Tables().messages.GetOrCreateMessageTable(sessionID);
      if (table) handler->Add(*table, table->MakeQueryExpiredSQLParam(cutOffs[group]));
    }
  }
  return handler->IsEmpty() || handler->Post(Tables().messages.Handles().worker);
}

bool CQoroMobileMessageData::AsynQueryMessagesByIDs(const std::vector<std::pair<Text, Text>>& ids,
                                                    IMsgDataCallBack* callback, Text& requestID,
                                                    bool ensureTables) {
  if (!callback) return false;
  const auto handler = ulk::make_ref<Handler>(*callback, Kind::kMessages);
  for (const auto& [sessionID, messageID] : ids) {
    VURMessageTable* table = Tables().messages.GetOrCreateMessageTable(sessionID);
    if (!table) continue;
    if (ensureTables) table->EnsureMessageTable();
    handler->Add(*table, table->MakeQueryByIdSQLParam(messageID));
  }
  return handler->Post(Tables().messages.Handles().worker, {.requestIDOut = &requestID});
}

bool CQoroMobileMessageData::AsynQueryLatestMessages(const std::vector<Text>& sessionIDs,
                                                     IMsgDataCallBack* callback, uint32_t limit,
                                                     Text& requestID) {
  if (!callback || !IsOpen() || sessionIDs.empty()) return false;
  const auto handler = ulk::make_ref<Handler>(*callback, Kind::kMessages);
  for (const Text& sessionID : sessionIDs) {
    const VURMessageTable* table = Tables().messages.GetOrCreateMessageTable(sessionID);
    if (table && limit != 0)
      handler->Add(*table, table->Select(" order by messageTimestamp desc limit ?;", limit));
  }
  return handler->IsEmpty() ||
         handler->Post(Tables().messages.Handles().worker, {.requestIDOut = &requestID});
}

bool CQoroMobileMessageData::AsynQuerySessionMessagesByIDs(
    const std::map<Text, std::vector<Text>>& idsBySession, IMsgDataCallBack* callback, Text& requestID) {
  if (!callback || !IsOpen() || idsBySession.empty()) return false;
  const auto handler = ulk::make_ref<Handler>(*callback, Kind::kMessages);
  for (const auto& [sessionID, ids] : idsBySession) {
    const VURMessageTable* table = Tables().messages.GetOrCreateMessageTable(sessionID);
    if (!table || ids.empty()) continue;
    for (SQLExecParam& select : SqlForIDs(table->Select(" where messageID in ("), WithoutEmpty(ids))) {
      handler->Add(*table, std::move(select));
    }
  }
  return handler->IsEmpty() ||
         handler->Post(Tables().messages.Handles().worker, {.requestIDOut = &requestID});
}

bool CQoroMobileMessageData::AsynQueryThreads(const MsgThreadQueryParam_s& page, IMsgDataCallBack* callback,
                                              Text& requestID) {
  if (!callback || !IsDirection(page.direction) || page.limit == 0) return false;
  const VURMessageTable* table = Tables().messages.GetEnsuredMessageTable(page.sessionId);
  return table &&
         PostOne(*callback, Kind::kThreads, page.sessionId, *table, ThreadsPage(*table, page), &requestID);
}

bool CQoroMobileMessageData::AsynQueryThreadComments(const MsgCommentQueryParam_s& page,
                                                     IMsgDataCallBack* callback, Text& requestID) {
  if (!callback || !IsDirection(page.direction) || page.limit == 0 || page.threadId.IsEmpty()) return false;
  const VURMessageTable* table = Tables().messages.GetEnsuredMessageTable(page.sessionId);
  return table &&
         PostOne(*callback, Kind::kComments, page.sessionId, *table,
                 CommentsPage(*table, page.threadId, page.direction, page.time, page.limit), &requestID);
}

bool CQoroMobileMessageData::AsynQueryMessagesAroundTime(const Text& sessionID, int64_t time, uint64_t count,
                                                         IMsgDataCallBack* callback, Text& requestID) {
  if (!callback || count == 0 || time == 0) return false;
  const VURMessageTable* table = Tables().messages.GetOrCreateMessageTable(sessionID);
  if (!table) return false;
  const Text rowIds = "rowid in ( select rowid from " + table->QuotedName();
  SQLExecParam select = table->Select(
      " where " + rowIds + " where messageTimestamp >? order by messageTimestamp limit ? ) or " + rowIds +
          " where messageTimestamp <=? order by messageTimestamp desc limit ?); ",
      time, count, time, count);
  return PostOne(*callback, Kind::kMessages, sessionID, *table, std::move(select), &requestID);
}

bool CQoroMobileMessageData::AsynQueryMessagesOfTypes(const Text& sessionID, int64_t time, uint64_t limit,
                                                      int32_t direction, bool orderByTimeStamp,
                                                      IMsgDataCallBack* callback, Text& requestID) {
  if (!callback || limit == 0 || (direction == kNewerMessages && time == 0)) return false;
  const VURMessageTable* table = Tables().messages.GetOrCreateMessageTable(sessionID);
  if (!table) return false;
  SQLExecParam select = table->Select(" where msgType in (1, 5, 6, 12, 14, 17)");
  if (IsDirection(direction)) {
    select = PageOf(std::move(select), orderByTimeStamp ? "timeStampMS" : "local_last_comment_t", direction,
                    time, true, limit);
  }
  return PostOne(*callback, Kind::kMessages, sessionID, *table, std::move(select), &requestID);
}

bool CQoroMobileMessageData::AsynQueryMessagesByIDsInTable(const std::vector<Text>& messageIDs,
                                                           IMsgDataCallBack* callback, Text& requestID) {
  if (!callback || messageIDs.empty()) return false;
  const auto handler = ulk::make_ref<Handler>(*callback, Kind::kMessages);
  for (SQLExecParam& select :
       SqlForIDs(Sql("select * from mm_msg_cache_table where messageID in ("), WithoutEmpty(messageIDs))) {
    handler->Add(Rows::kCachedMessages, std::move(select));
  }
  return handler->Post(Tables().index.messageCache.Handles().worker, {.requestIDOut = &requestID});
}

bool CQoroMobileMessageData::AsynQueryMessagesWithParts(const std::vector<MsgPartsQueryItem_s>& items,
                                                        IMsgDataCallBack* callback, const Text& requestID) {
  return PostPartsRead(Tables().messages, items, callback, Kind::kParts, {}, requestID);
}

bool CQoroMobileMessageData::AsynQueryLatestThreadComments(const MsgLatestCommentsQueryParam_s& threads,
                                                           IMsgDataCallBack* callback,
                                                           const Text& requestID) {
  if (!callback || threads.limit == 0 || threads.threadIds.empty() || requestID.IsEmpty()) return false;
  const VURMessageTable* table = Tables().messages.GetEnsuredMessageTable(threads.sessionId);
  if (!table) return false;
  const auto handler = ulk::make_ref<Handler>(*callback, Kind::kComments, threads.sessionId);
  for (const Text& threadID : threads.threadIds) {
    handler->Add(*table, CommentsPage(*table, threadID, kOlderMessages, 0, threads.limit));
  }
  return handler->Post(table->Handles().worker, {.requestID = &requestID});
}

bool CQoroMobileMessageData::AsynQueryMessagesWithPartsKind6(const Text& tag,
                                                             const std::vector<MsgPartsQueryItem_s>& items,
                                                             IMsgDataCallBack* callback,
                                                             const Text& requestID) {
  return !tag.IsEmpty() &&
         PostPartsRead(Tables().messages, items, callback, Kind::kPartsKind6, tag, requestID);
}

bool CQoroMobileMessageData::AsynQueryMessagesWithPartsKind7(const Text& tag,
                                                             const std::vector<MsgPartsQueryItem_s>& items,
                                                             IMsgDataCallBack* callback,
                                                             const Text& requestID) {
  return !tag.IsEmpty() &&
         PostPartsRead(Tables().messages, items, callback, Kind::kPartsKind7, tag, requestID);
}

bool CQoroMobileMessageData::AsynQuerySessionExpiredMessages(const Text& sessionID, int64_t cutOff,
                                                             IMsgDataCallBack* callback) {
  if (!callback) return false;
  const VURMessageTable* table = Tables().messages.GetOrCreateMessageTable(sessionID);
  return table && (cutOff == 0 || PostOne(*callback, Kind::kSessionExpired, sessionID, *table,
                                          table->MakeQueryExpiredSQLParam(cutOff), nullptr));
}

}  // namespace qoro_data
