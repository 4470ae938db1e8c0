#pragma once

#include "storage/table.h"

namespace qoro_data {

// PENDING
class VURFileInfoCacheTable : public Table {
 public:
  VURFileInfoCacheTable() : Table("qoro_mm_web_file_info") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

// PENDING
class VURFileShareInfoTable : public Table {
 public:
  VURFileShareInfoTable() : Table("qoro_mm_file_share_info") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

// PENDING
class VURFileDownloadTable : public Table {
 public:
  VURFileDownloadTable() : Table("qoro_mm_file_download_table") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

// PENDING
class CFileInfoSyncHistoryTable : public Table {
 public:
  CFileInfoSyncHistoryTable() : Table("mm_file_info_sync_history_block") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

}  // namespace qoro_data
