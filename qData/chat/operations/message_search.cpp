// The search for messages and files, the upkeep of their indexes, and the search history.
#include "chat/handlers/search_handlers.h"
#include "chat/mobile_message_data.h"
#include "chat/operations/statements.h"

namespace qoro_data {
namespace {

using AsyncReadSearchDataHandler = RowsHandler<std::list<MMSearchItem_s>>;
using SearchFileIndexDataHandler = RowsHandler<std::vector<FileIndexHitItem_s>>;

constexpr int64_t kMaxMessageHits = 1000;
constexpr size_t kIDsPerDelete = 200;

SQLExecParam DeleteCachedMessage(const Text& messageID) {
  return Sql("delete from mm_msg_cache_table where messageID=?;", messageID);
}

SQLExecParam MessageSearch(const MsgIndexSearchParam_s& search) {
  SQLExecParam statement =
      search.rankExactFirst
          ? Sql("SELECT messageID,groupID,buddyID,offsets(mm_msg_index_table),"
                "case when body like ? escape '\\' then 1 else 0 end as matchType",
                Sensitive("%" + EscapeLike(search.keyword) + "%"))
          : Sql("select messageID,groupID,buddyID,offsets(mm_msg_index_table),0 as matchType");
  Append(statement, " from mm_msg_index_table where body match ?", Sensitive(search.keyword));
  if (!search.sessionID.IsEmpty()) {
    Append(statement, IsGroupSession(search.sessionID) ? " and groupID=?" : " and buddyID=? and groupID=''",
           Sensitive(search.sessionID));
  }
  if (search.startTime > 0 && search.startTime < search.endTime) {
    Append(statement, " and  messageTimestamp>=? and messageTimestamp<=?", search.startTime, search.endTime);
  }
  Append(statement,
         search.rankExactFirst ? " order by matchType desc, messageTimestamp desc limit ?;"
                               : " order by messageTimestamp desc limit ?;",
         kMaxMessageHits);
  return statement;
}

SQLExecParam FileSearch(const FileIndexSearchParam_s& search) {
  SQLExecParam statement =
      Sql("select fileID,fileName,offsets(mm_file_idx_table) from mm_file_idx_table where fileName match ? ",
          Sensitive(search.keyword));
  if (search.channelBitOnly) Append(statement, " and fileChannel&2");
  if (!search.owner.IsEmpty()) Append(statement, " and owner=?", Sensitive(search.owner));
  Append(statement, ";");
  return statement;
}

}  // namespace

bool CQoroMobileMessageData::AsynSearchMessageIndex(const MsgIndexSearchParam_s& search, Text& requestID,
                                                    ISearchMSGIndexDataCallBack* callback) {
  if (!callback || search.keyword.IsEmpty()) return false;
  return Tables().index.messageIndex.PostReadTo(ulk::make_ref<SearchMSGIndexDataHandler>(*callback),
                                                {MessageSearch(search)}, {.requestIDOut = &requestID});
}

bool CQoroMobileMessageData::CancelOperation(const Text& requestID) {
  return indexRunner_.CancelPendingOperation(requestID);
}

bool CQoroMobileMessageData::AddMessageIndexCache(const MMMessageItem_s& message) {
  return Tables().index.messageCache.Queue(MessageInfoCacheTable::MakeInsertSQLParam(message));
}

bool CQoroMobileMessageData::AddMessageIndexCaches(const std::vector<MMMessageItem_s>& messages) {
  return Tables().index.messageCache.Queue(
      ValidStatements(messages, MessageInfoCacheTable::MakeInsertSQLParam));
}

bool CQoroMobileMessageData::DeleteMessageIndex(const Text& messageID) {
  if (messageID.IsEmpty()) return false;
  return Tables().index.messageCache.Queue(DeleteCachedMessage(messageID));
}

bool CQoroMobileMessageData::DeleteMessageIndexBefore(int64_t time) {
  if (time == 0) return false;
  return Tables().index.messageCache.Queue(
      Sql("delete from mm_msg_cache_table where messageTimestamp<?;", time));
}

bool CQoroMobileMessageData::DeleteExpiredMessageIndex(int64_t before, int64_t buddyBefore,
                                                       const Text& buddyID) {
  if ((before == 0 && buddyBefore == 0) || buddyID.IsEmpty()) return false;
  return Tables().index.messageCache.Queue(
      Sql("delete from mm_msg_cache_table where (messageTimestamp<? and (groupID<>'' or (groupID='' and "
          "buddyID<>?))) or (messageTimestamp<? and groupID='' and buddyID=?);",
          before, Sensitive(buddyID), buddyBefore, Sensitive(buddyID)));
}

bool CQoroMobileMessageData::DeleteMessageIndexes(const std::vector<Text>& messageIDs) {
  if (messageIDs.empty()) return false;
  return Tables().index.messageCache.Queue(
      SqlForIDs(Sql("delete from mm_msg_cache_table where messageID in ("), messageIDs, kIDsPerDelete));
}

// One write, so that no commit comes between the two and a failure leaves the former row.
SQLExecParams CQoroMobileMessageData::MessageIndexUpdate(const MMMessageItem_s& message) {
  SQLExecParams statements;
  if (!message.messageID.IsEmpty() &&
      (!(message.messageOption & MMMessageItem_s::kHasE2EPart) || message.msgType == 0)) {
    statements.push_back(DeleteCachedMessage(message.messageID));
  }
  statements.push_back(MessageInfoCacheTable::MakeInsertSQLParam(message));
  return statements;
}

bool CQoroMobileMessageData::UpdateMessageIndex(const MMMessageItem_s& message) {
  Tables().index.messageCache.Queue(MessageIndexUpdate(message));
  return IsOpen();
}

bool CQoroMobileMessageData::MakeMessageIndexCacheSQL(const MMMessageItem_s& message,
                                                      SQLExecParams& statements) {
  SQLExecParam insert = MessageInfoCacheTable::MakeInsertSQLParam(message);
  if (!Tables().index.messageCache.IsAttached() || !insert.IsValid()) return false;
  statements.push_back(std::move(insert));
  return true;
}

bool CQoroMobileMessageData::ExecMessageIndexCacheSQLs(const SQLExecParams& statements) {
  Table& cache = Tables().index.messageCache;
  return statements.empty() ? cache.IsAttached() : cache.Queue(statements);
}

bool CQoroMobileMessageData::AsynSearchFileIndex(const FileIndexSearchParam_s& search, Text& requestID,
                                                 ISearchFileIndexDataCallBack* callback) {
  if (!callback || search.keyword.IsEmpty()) return false;
  return Tables().index.fileIndex.PostRead<SearchFileIndexDataHandler>(
      FileSearch(search),
      [](std::vector<FileIndexHitItem_s>& hits, const Row& row) {
        FileIndexHitItem_s hit{row.GetColumnText(0), row.GetColumnText(1), row.GetColumnText(2)};
        if (!hit.fileID.IsEmpty()) hits.push_back(std::move(hit));
      },
      [callback](const auto& hits, const ReadOutcome& outcome) {
        callback->OnSearchFileIndexResult(outcome.requestID, hits);
      },
      {.requestIDOut = &requestID});
}

bool CQoroMobileMessageData::AddFileIndexCache(const MMWebFileInfoItem_s& file) {
  return Tables().index.fileCache.AddFileIndex({file.webFileID, file.name, file.channel, file.owner});
}

bool CQoroMobileMessageData::AddFileIndexCacheByName(const MMFileItem_s& file) {
  return Tables().index.fileCache.AddFileIndex({file.webFileID, file.name});
}

bool CQoroMobileMessageData::AddFileIndexCaches(const std::vector<MMWebFileInfoItem_s>& files) {
  return Tables().index.fileCache.Queue(ValidStatements(files, [](const MMWebFileInfoItem_s& file) {
    return FileIndexCacheTable::MakeInsertSQLParam({file.webFileID, file.name});
  }));
}

bool CQoroMobileMessageData::DeleteFileIndexCache(const Text& fileID) {
  return Tables().index.fileCache.Queue(FileIndexCacheTable::MakeDeleteSQLParam(fileID));
}

bool CQoroMobileMessageData::DeleteFileIndexCaches(const std::vector<Text>& fileIDs) {
  return Tables().index.fileCache.Queue(ValidStatements(fileIDs, FileIndexCacheTable::MakeDeleteSQLParam));
}

bool CQoroMobileMessageData::AsynQuerySearchHistory(ISearchHistoryDataCallBack* callback) {
  if (!callback) return false;
  return Tables().searchHistory.PostRead<AsyncReadSearchDataHandler>(
      Sql("select * from qoro_mm_search;"),
      [callback](const auto& searches) { callback->OnSearchHistoryResult(searches); });
}

bool CQoroMobileMessageData::AddSearchHistory(const MMSearchItem_s& search) {
  if (search.searchKey.IsEmpty()) return false;
  return Tables().searchHistory.Queue(
      Sql("insert into qoro_mm_search (insertTime,searchKey,searchType) values (?,?,?);", search.insertTime,
          Sensitive(search.searchKey), static_cast<uint32_t>(search.searchType)));
}

bool CQoroMobileMessageData::DeleteSearchHistory(const int64_t& insertTime) {
  return Tables().searchHistory.QueueAndFlush(
      Sql("delete from qoro_mm_search where insertTime=?;", insertTime));
}

bool CQoroMobileMessageData::DeleteAllSearchHistory() {
  return Tables().searchHistory.QueueAndFlush(Sql("delete from qoro_mm_search;"));
}

}  // namespace qoro_data
