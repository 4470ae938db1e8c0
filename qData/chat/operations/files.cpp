#include "chat/handlers/file_handlers.h"
#include "chat/mobile_message_data.h"
#include "chat/operations/statements.h"

namespace qoro_data {
namespace {

constexpr size_t kSessionsPerStatement = 200;

struct Page {
  int64_t beforeTime;
  uint32_t limit;
};

// `query` has a condition of its own exactly when it has a bound value.
bool QueryPage(Table& files, SQLExecParam query, const std::set<int32_t>& types, Page page,
               std::vector<MMFileItem_s>& out) {
  if (page.limit == 0) return false;
  const auto whereOrAnd = [&] { return Text(query.NextIndex() == 0 ? "where " : " and "); };
  if (page.beforeTime != 0) Append(query, whereOrAnd() + "timestamp <? ", page.beforeTime);
  if (!types.empty())
    Append(query, whereOrAnd() + "type in (" + Placeholders(types.size()) + ")", Each(types));
  Append(query, " order by timestamp desc limit ?;", page.limit);
  return files.QueryAll(std::move(query), out);
}

SQLExecParam DeleteByMessage(const Text& messageID) {
  if (messageID.IsEmpty()) return {};
  return Sql("delete from qoro_mm_file where messageID=?;", messageID);
}

SQLExecParam SelectOutdated(int64_t limit, const auto& sessionIDs) {
  return Sql(
      "select a.webFileID,a.type,a.localPath,a.picPrevPath,a.messageId,a.downloaded,a.downloadedPreview,"
      " b.counter from qoro_mm_file as a,"
      " (SELECT webFileID, count(webFileID) as counter from qoro_mm_file  GROUP by webFileID) as b"
      " where a.timeStamp < ? and a.sessionid in (" +
          Placeholders(sessionIDs.size()) + ") and a.webFileID=b.webFileID;",
      limit, Each(sessionIDs));
}

}  // namespace

SQLExecParam CQoroMobileMessageData::MakeAddFileSQLParam(const MMFileItem_s& file) {
  return IsOpen() ? VURFileTable::MakeInsertSQLParam(file) : SQLExecParam();
}

bool CQoroMobileMessageData::AddFile(const MMFileItem_s& file) {
  return Tables().files.Queue(MakeAddFileSQLParam(file));
}

bool CQoroMobileMessageData::UpdateFile(const MMFileItem_s& file) {
  if (file.messageID.IsEmpty() && file.webFileID.IsEmpty()) return false;
  return Tables().files.QueueAndFlush(Sql(
      "update qoro_mm_file set name=?, type=?, url=?, localPath=?, avLenInSeconds=?, fileSize=?,"
      " picPrevPath=?, downloaded=?, downloadedSize=?, sessionid=?, isPlayed=?, downloadedPreview=?,"
      " reserveInt=?, reserveText=?, timestamp=?, messageID=?, webFileID=?, sentByMe=?, owner=?,"
      " fileIntegrationInfo=?, subType=?, ftOption=? where messageID=? and fileIndex=? and messageID<>'';",
      file.name, file.type, file.url, file.localPath, file.avLenInSeconds, file.fileSize, file.picPrevPath,
      file.downloaded, file.downloadedSize, file.sessionid, file.isPlayed, file.downloadedPreview,
      file.reserveInt, file.reserveText, file.timestamp, file.messageID, file.webFileID, file.sentByMe,
      file.owner, file.fileIntegrationInfo, file.subType, file.ftOption, file.messageID, file.fileIndex));
}

bool CQoroMobileMessageData::DeleteFile(const Text& messageID, int64_t fileIndex) {
  if (messageID.IsEmpty()) return false;
  return Tables().files.QueueAndFlush(
      Sql("delete from qoro_mm_file where messageID=? and fileIndex=?;", messageID, fileIndex));
}

bool CQoroMobileMessageData::DeleteFilesByMessage(const Text& messageID) {
  return Tables().files.QueueAndFlush(DeleteByMessage(messageID));
}

bool CQoroMobileMessageData::DeleteFilesBySession(const Text& sessionID) {
  if (!Tables().files.DeleteBySessionId(sessionID)) return false;
  runner_.Flush();
  return true;
}

bool CQoroMobileMessageData::DeleteFilesByMessages(const std::vector<Text>& messageIDs) {
  return Tables().files.QueueAndFlush(ValidStatements(messageIDs, DeleteByMessage));
}

bool CQoroMobileMessageData::DeleteFilesByWebFileID(const Text& webFileID) {
  if (webFileID.IsEmpty()) return false;
  return Tables().files.QueueAndFlush(Sql("delete from qoro_mm_file where webFileID=?;", webFileID));
}

bool CQoroMobileMessageData::QueryFilesByMessageID(const Text& messageID, std::vector<MMFileItem_s>& out) {
  return Tables().files.QueryByMessageId(messageID, out);
}

bool CQoroMobileMessageData::QueryFilesBySession(std::vector<MMFileItem_s>& out, const Text& sessionID,
                                                 int64_t beforeTime, uint32_t limit) {
  return QueryPage(Tables().files, Sql("select * from qoro_mm_file where sessionid = ?", sessionID), {},
                   {beforeTime, limit}, out);
}

bool CQoroMobileMessageData::QueryFilesBySessionAndType(std::vector<MMFileItem_s>& out, const Text& sessionID,
                                                        const std::set<int32_t>& types, int64_t beforeTime,
                                                        uint32_t limit) {
  return QueryPage(Tables().files, Sql("select * from qoro_mm_file where sessionid =?  ", sessionID), types,
                   {beforeTime, limit}, out);
}

bool CQoroMobileMessageData::QueryFilesSentByMe(std::vector<MMFileItem_s>& out,
                                                const std::set<int32_t>& types, int32_t sentByMe,
                                                int64_t beforeTime, uint32_t limit) {
  return QueryPage(Tables().files, Sql("select * from qoro_mm_file where sentByMe =?  ", sentByMe), types,
                   {beforeTime, limit}, out);
}

bool CQoroMobileMessageData::QueryFilesByType(std::vector<MMFileItem_s>& out, const std::set<int32_t>& types,
                                              int64_t beforeTime, uint32_t limit) {
  return QueryPage(Tables().files, Sql("select * from qoro_mm_file "), types, {beforeTime, limit}, out);
}

bool CQoroMobileMessageData::QueryFilesBeforeTime(std::vector<MMFileItem_s>& out, int64_t beforeTime,
                                                  uint32_t limit) {
  return QueryFilesByType(out, {}, beforeTime, limit);
}

bool CQoroMobileMessageData::QueryFilesByWebFileID(std::vector<MMFileItem_s>& out, const Text& webFileID) {
  if (webFileID.IsEmpty()) return false;
  return Tables().files.QueryAll(Sql("select * from qoro_mm_file where webFileID=?;", webFileID), out);
}

bool CQoroMobileMessageData::QueryFileByWebFileIDAndSession(std::vector<MMFileItem_s>& out,
                                                            const Text& sessionID, const Text& webFileID) {
  if (sessionID.IsEmpty() || webFileID.IsEmpty()) return false;
  return Tables().files.QueryAll(
      Sql("select * from qoro_mm_file where webFileID=? and sessionid =?;", webFileID, sessionID), out);
}

bool CQoroMobileMessageData::QueryFilesByWebFileIDs(std::vector<MMFileItem_s>& out, const Text& sessionID,
                                                    const std::vector<Text>& webFileIDs) {
  if (sessionID.IsEmpty() || webFileIDs.empty()) return false;
  return Tables().files.QueryAll(Sql("select * from qoro_mm_file where webFileID in (" +
                                         Placeholders(webFileIDs.size()) + ") and sessionid =?;",
                                     Each(webFileIDs), sessionID),
                                 out);
}

bool CQoroMobileMessageData::AsynQuerySharedFilePaths(const Text& tag, const Text& folderPrefix,
                                                      IShareFileDataCallBack* callback) {
  if (!callback) return false;
  return Tables().files.PostReadTo(
      MakeShareFileHandler(tag, folderPrefix, callback),
      // Attachments without a web file carry none together.
      {Sql("select a.localPath, a.picPrevPath from qoro_mm_file as a, "
           "(SELECT webFileID, count(webFileID) as counter from qoro_mm_file where webFileID<>'' "
           "GROUP by webFileID) as b "
           "where b.counter > 1 and a.webFileID = b.webFileID;")});
}

bool CQoroMobileMessageData::AsynQueryOutdatedFiles(
    const std::map<int32_t, std::vector<Text>>& sessionsByKind, const OutdatedFileLimits& limits,
    IOutdatedFileDataCallBack* callback) {
  if (!callback) return false;
  // The rows of a session that is read twice would count twice, and a file still in use would look outdated.
  std::unordered_set<std::string_view> seen;
  SQLExecParams statements;
  for (const auto& [kind, sessionIDs] : sessionsByKind) {
    if (kind < 0 || kind >= std::ssize(limits) || limits[kind] < 1) continue;
    std::vector<std::string_view> unseen;
    for (const Text& sessionID : sessionIDs) {
      if (seen.insert(sessionID).second) unseen.push_back(sessionID);
    }
    for (const auto& chunk : Chunks(unseen, kSessionsPerStatement))
      statements.push_back(SelectOutdated(limits[kind], chunk));
  }
  if (statements.empty()) return false;
  return Tables().files.PostReadTo(MakeOutdatedFileHandler(callback), std::move(statements));
}

}  // namespace qoro_data
