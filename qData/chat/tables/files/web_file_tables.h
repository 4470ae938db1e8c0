#pragma once

#include "qdata/chat/files.h"
#include "storage/table.h"

namespace qoro_data {

template <>
inline constexpr auto kColumns<MMWebFileInfoItem_s> =
    Columns(&MMWebFileInfoItem_s::webFileID, &MMWebFileInfoItem_s::name, &MMWebFileInfoItem_s::ext,
            &MMWebFileInfoItem_s::fileSize, &MMWebFileInfoItem_s::create_time,
            &MMWebFileInfoItem_s::modified_time, &MMWebFileInfoItem_s::owner, &MMWebFileInfoItem_s::infoState,
            &MMWebFileInfoItem_s::channel, &MMWebFileInfoItem_s::fileIntegrationInfo)
        .AtLeast(10);

class VURFileInfoCacheTable : public Table {
 public:
  VURFileInfoCacheTable() : Table("qoro_mm_web_file_info") {}
  void Attach(DBHandles handles);
};

template <>
inline constexpr auto kColumns<MMFileShareInfoItem_s> = Columns(&MMFileShareInfoItem_s::web_file_id,
                                                                &MMFileShareInfoItem_s::share_time,
                                                                &MMFileShareInfoItem_s::share_to,
                                                                &MMFileShareInfoItem_s::file_ext)
                                                            .AtLeast(3);

class VURFileShareInfoTable : public Table {
 public:
  VURFileShareInfoTable() : Table("qoro_mm_file_share_info") {}
  void Attach(DBHandles handles);
};

template <>
inline constexpr auto kColumns<MMFileDownloadInfoItem_s> =
    Columns(&MMFileDownloadInfoItem_s::web_file_id, &MMFileDownloadInfoItem_s::local_path,
            &MMFileDownloadInfoItem_s::preview_path, &MMFileDownloadInfoItem_s::downloaded,
            &MMFileDownloadInfoItem_s::preview_downloaded, &MMFileDownloadInfoItem_s::ft_state,
            &MMFileDownloadInfoItem_s::transferred_size, &MMFileDownloadInfoItem_s::local_file_modified_time)
        .AtLeast(8);

class VURFileDownloadTable : public Table {
 public:
  VURFileDownloadTable() : Table("qoro_mm_file_download_table") {}
  void Attach(DBHandles handles);
};

// The second column is the conversation.
template <>
inline constexpr auto kColumns<FileSyncHistoryBlock_s> = Columns(&FileSyncHistoryBlock_s::id, Ignored(),
                                                                 &FileSyncHistoryBlock_s::begin,
                                                                 &FileSyncHistoryBlock_s::end)
                                                             .AtLeast(4);

class CFileInfoSyncHistoryTable : public Table {
 public:
  CFileInfoSyncHistoryTable() : Table("mm_file_info_sync_history_block") {}
  void Attach(DBHandles handles);
};

}  // namespace qoro_data
