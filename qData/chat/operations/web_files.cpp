#include <numeric>

#include "chat/mobile_message_data.h"
#include "chat/operations/statements.h"

namespace qoro_data {
namespace {

constexpr int64_t kUnlisted = MMWebFileInfoItem_s::kUnlistedState;

// What is 0 or empty leaves nothing out.
struct WebFileFilter {
  int64_t beforeTime = 0;
  std::set<Text> exts = {};
  std::vector<int64_t> channels = {};
  bool onlyListed = false;
};

bool QueryWebFilePage(Table& files, SQLExecParam query, const WebFileFilter& filter, uint32_t limit,
                      std::vector<MMWebFileInfoItem_s>& out) {
  if (limit == 0) return false;
  if (filter.beforeTime != 0) Append(query, " and create_time <? ", filter.beforeTime);
  if (!filter.exts.empty())
    Append(query, " and ext in (" + Placeholders(filter.exts.size()) + ")", Each(filter.exts));
  if (!filter.channels.empty()) {
    Append(query, " and channel & ?",
           std::accumulate(filter.channels.begin(), filter.channels.end(), int64_t{0}, std::bit_or()));
  }
  if (filter.onlyListed) Append(query, " and infoState !=?", kUnlisted);
  Append(query, " order by create_time desc limit ?;", limit);
  return files.QueryAll(std::move(query), out);
}

bool QuerySharePage(Table& shares, SQLExecParam query, const std::set<Text>& exts, int64_t beforeTime,
                    uint32_t limit, std::vector<MMFileShareInfoItem_s>& out) {
  if (limit == 0) return false;
  if (beforeTime != 0) Append(query, " and share_time <? ", beforeTime);
  if (!exts.empty()) Append(query, " and file_ext in(" + Placeholders(exts.size()) + ") ", Each(exts));
  Append(query, " order by share_time desc limit ?;", limit);
  return shares.QueryAll(std::move(query), out);
}

}  // namespace

bool CQoroMobileMessageData::AddWebFileInfo(const MMWebFileInfoItem_s& file, bool addToIndex) {
  if (file.webFileID.IsEmpty()) return false;
  const bool queued = Tables().webFiles.Queue(
      Sql("insert into qoro_mm_web_file_info (webFileID,name,ext,fileSize,create_time,modified_time,owner,"
          "infoState,channel,fileIntegrationInfo) values (?,?,?,?,?,?,?,?,?,?);",
          file));
  if (queued && addToIndex) AddFileIndexCache(file);
  return queued;
}

bool CQoroMobileMessageData::UpdateWebFileInfo(const MMWebFileInfoItem_s& file) {
  if (file.webFileID.IsEmpty()) return false;
  return Tables().webFiles.Queue(
      Sql("update qoro_mm_web_file_info set name=?, ext=?, webFileID=?, fileSize=?, create_time=?,"
          " modified_time=?, owner=?, infoState=?, channel=?, fileIntegrationInfo=? where webFileID=?;",
          file.name, file.ext, file.webFileID, Fields(file, kColumns<MMWebFileInfoItem_s>.Slice<3>()),
          file.webFileID));
}

bool CQoroMobileMessageData::DeleteWebFileInfo(const Text& webFileID) {
  if (webFileID.IsEmpty()) return false;
  const bool queued =
      Tables().webFiles.QueueAndFlush(Sql("delete from qoro_mm_web_file_info where webFileID=?;", webFileID));
  if (queued) DeleteFileIndexCache(webFileID);
  return queued;
}

bool CQoroMobileMessageData::QueryWebFileInfo(const Text& webFileID, MMWebFileInfoItem_s& out) {
  if (webFileID.IsEmpty()) return false;
  return Tables().webFiles.QueryOne(Sql("select * from qoro_mm_web_file_info where webFileID=?;", webFileID),
                                    out);
}

bool CQoroMobileMessageData::QueryWebFilesByState(std::vector<MMWebFileInfoItem_s>& out,
                                                  const std::set<Text>& exts,
                                                  const std::vector<int64_t>& channels, int64_t beforeTime,
                                                  uint32_t limit) {
  return QueryWebFilePage(Tables().webFiles,
                          Sql("select * from qoro_mm_web_file_info where infoState !=? ", kUnlisted),
                          {.beforeTime = beforeTime, .exts = exts, .channels = channels}, limit, out);
}

bool CQoroMobileMessageData::QueryWebFilesByOwner(std::vector<MMWebFileInfoItem_s>& out, const Text& owner,
                                                  const std::set<Text>& exts,
                                                  const std::vector<int64_t>& channels, int64_t beforeTime,
                                                  uint32_t limit) {
  return QueryWebFilePage(Tables().webFiles, Sql("select * from qoro_mm_web_file_info where owner =?", owner),
                          {.beforeTime = beforeTime, .exts = exts, .channels = channels, .onlyListed = true},
                          limit, out);
}

bool CQoroMobileMessageData::QueryWebFilesNotOwnedBy(std::vector<MMWebFileInfoItem_s>& out, const Text& owner,
                                                     const std::set<Text>& exts, int64_t beforeTime,
                                                     uint32_t limit) {
  return QueryWebFilePage(Tables().webFiles,
                          Sql("select * from qoro_mm_web_file_info where owner !=?", owner),
                          {.beforeTime = beforeTime, .exts = exts, .onlyListed = true}, limit, out);
}

bool CQoroMobileMessageData::QueryWebFilesByWebFileID(std::vector<MMWebFileInfoItem_s>& out,
                                                      const Text& webFileID, int64_t beforeTime,
                                                      uint32_t limit) {
  return QueryWebFilePage(Tables().webFiles,
                          Sql("select * from qoro_mm_web_file_info where webFileID = ?", webFileID),
                          {.beforeTime = beforeTime}, limit, out);
}

bool CQoroMobileMessageData::DeleteAllWebFileInfos() {
  const SQLExecParam deleteAll = Sql("delete from qoro_mm_web_file_info;");
  if (!Tables().webFiles.Run(deleteAll)) return false;
  // Once more behind the inserts that are still queued.
  Tables().webFiles.QueueAndFlush(deleteAll);
  Tables().index.fileCache.Queue(Sql("delete from mm_file_index_cache_table;"));
  return true;
}

bool CQoroMobileMessageData::AddFileShareInfo(const MMFileShareInfoItem_s& share) {
  if (share.web_file_id.IsEmpty()) return false;
  return Tables().fileShares.Queue(
      Sql("insert into qoro_mm_file_share_info (web_file_id,share_time,share_to,file_ext) values (?,?,?,?);",
          share));
}

bool CQoroMobileMessageData::QueryFileShareInfo(const MMFileShareInfoItem_s& share) {
  if (share.web_file_id.IsEmpty()) return false;
  return Tables().fileShares.Run(
      Sql("select * from qoro_mm_file_share_info"
          " where web_file_id=? and share_time=? and share_to=? and file_ext=?;",
          share));
}

bool CQoroMobileMessageData::UpdateFileShareInfo(const MMFileShareInfoItem_s& share) {
  if (share.web_file_id.IsEmpty()) return false;
  return Tables().fileShares.Queue(
      Sql("update qoro_mm_file_share_info set web_file_id=?, share_time=?, share_to=?, file_ext=?"
          " where web_file_id=? and ((share_time=? and share_to=?)"
          " or (select count(*) from qoro_mm_file_share_info where web_file_id=?)=1);",
          share, share.web_file_id, share.share_time, share.share_to, share.web_file_id));
}

bool CQoroMobileMessageData::DeleteFileShareInfo(const MMFileShareInfoItem_s& share) {
  if (share.web_file_id.IsEmpty()) return false;
  return Tables().fileShares.QueueAndFlush(
      Sql("delete from qoro_mm_file_share_info where web_file_id=? and share_time =? and share_to = ?;",
          share.web_file_id, share.share_time, share.share_to));
}

bool CQoroMobileMessageData::DeleteFileShareInfosByWebFileID(const Text& webFileID) {
  if (webFileID.IsEmpty()) return false;
  return Tables().fileShares.QueueAndFlush(
      Sql("delete from qoro_mm_file_share_info where web_file_id=?;", webFileID));
}

bool CQoroMobileMessageData::QueryFileShareInfosByWebFileID(std::vector<MMFileShareInfoItem_s>& out,
                                                            const Text& webFileID, int64_t beforeTime,
                                                            uint32_t limit) {
  return QuerySharePage(Tables().fileShares,
                        Sql("select * from qoro_mm_file_share_info where web_file_id = ?", webFileID), {},
                        beforeTime, limit, out);
}

bool CQoroMobileMessageData::QueryFileShareInfosBySharedTo(std::vector<MMFileShareInfoItem_s>& out,
                                                           const Text& shareTo, const std::set<Text>& exts,
                                                           int64_t beforeTime, uint32_t limit) {
  return QuerySharePage(Tables().fileShares,
                        Sql("select * from qoro_mm_file_share_info where share_to = ?", shareTo), exts,
                        beforeTime, limit, out);
}

bool CQoroMobileMessageData::AddFileDownloadInfo(const MMFileDownloadInfoItem_s& download) {
  if (download.web_file_id.IsEmpty()) return false;
  return Tables().fileDownloads.QueueAndFlush(
      Sql("insert into qoro_mm_file_download_table (web_file_id,local_path,preview_path,downloaded,"
          "preview_downloaded,ft_state,transferred_size,local_file_modified_time) values (?,?,?,?,?,?,?,?);",
          download));
}

bool CQoroMobileMessageData::UpdateFileDownloadInfo(const MMFileDownloadInfoItem_s& download) {
  if (download.web_file_id.IsEmpty()) return false;
  return Tables().fileDownloads.Queue(
      Sql("update qoro_mm_file_download_table set local_path=?,preview_path=?, downloaded=?,"
          " preview_downloaded=?, ft_state=?, transferred_size=?, local_file_modified_time=?"
          " where web_file_id=?;",
          Fields(download, kColumns<MMFileDownloadInfoItem_s>.Slice<1>()), download.web_file_id));
}

bool CQoroMobileMessageData::DeleteFileDownloadInfo(const Text& webFileID) {
  if (webFileID.IsEmpty()) return false;
  return Tables().fileDownloads.Queue(
      Sql("delete from qoro_mm_file_download_table where web_file_id=?;", webFileID));
}

bool CQoroMobileMessageData::QueryFileDownloadInfo(const Text& webFileID, MMFileDownloadInfoItem_s& out) {
  if (webFileID.IsEmpty()) return false;
  return QueryIfPresent(Tables().fileDownloads,
                        Sql("select * from qoro_mm_file_download_table where web_file_id=?;", webFileID),
                        out);
}

bool CQoroMobileMessageData::QueryFileSyncHistoryBlocks(const Text& jid,
                                                        std::vector<FileSyncHistoryBlock_s>& out) {
  if (jid.IsEmpty()) return false;
  return Tables().fileSyncHistory.QueryAll(
      Sql("select * from mm_file_info_sync_history_block where jid=?;", jid), out);
}

bool CQoroMobileMessageData::AddFileSyncHistoryBlock(const Text& jid, const FileSyncHistoryBlock_s& block) {
  if (jid.IsEmpty() || !block.IsValid()) return false;
  return Tables().fileSyncHistory.Queue(
      Sql("insert into mm_file_info_sync_history_block (id,jid,begin,end) values (?,?,?,?);", block.id, jid,
          block.begin, block.end));
}

bool CQoroMobileMessageData::DeleteFileSyncHistoryBlocks(const Text& /*jid*/,
                                                         const std::vector<FileSyncHistoryBlock_s>& blocks) {
  return Tables().fileSyncHistory.QueueAndFlush(ValidStatements(blocks, [](const auto& block) {
    if (block.id == FileSyncHistoryBlock_s::kNoID) return SQLExecParam();
    return Sql("delete from mm_file_info_sync_history_block where id=?;", block.id);
  }));
}

bool CQoroMobileMessageData::UpdateFileSyncHistoryBlock(const Text& /*jid*/,
                                                        const FileSyncHistoryBlock_s& block) {
  if (!block.IsValid()) return false;
  return Tables().fileSyncHistory.Queue(
      Sql("update mm_file_info_sync_history_block set begin=?,end=? where id=?;", block.begin, block.end,
          block.id));
}

}  // namespace qoro_data
