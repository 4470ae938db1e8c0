#include "chat/tables/files/web_file_tables.h"

namespace qoro_data {

void VURFileInfoCacheTable::Attach(DBHandles handles) {
  const Schema schema{
      .create =
          "create table if not exists qoro_mm_web_file_info (webFileID text primary key, name text , "
          "ext text default '', fileSize integer, create_time integer64 default 0, "
          "modified_time integer64, owner text default '', infoState integer64 default 1, "
          "channel integer64 default 0, fileIntegrationInfo text default '');",
      .addedColumns = {{"channel", "integer64 default 0"}, {"fileIntegrationInfo", "text default ''"}},
  };
  EnsureSchema(handles, schema);
}

void VURFileShareInfoTable::Attach(DBHandles handles) {
  const Schema schema{
      .create =
          "create table if not exists qoro_mm_file_share_info (web_file_id text default '', "
          "share_time integer64 default 0, share_to text default '', file_ext text, "
          "primary key (web_file_id, share_time, share_to));",
  };
  EnsureSchema(handles, schema);
}

void VURFileDownloadTable::Attach(DBHandles handles) {
  const Schema schema{
      .create =
          "create table if not exists qoro_mm_file_download_table (web_file_id text primary key, "
          "local_path text default '', preview_path text default '', downloaded integer default 0, "
          "preview_downloaded integer default 0, ft_state integer default 0, "
          "transferred_size integer default 0, local_file_modified_time integer64 default 0);",
      .addedColumns = {{"local_file_modified_time", "integer64 default 0"}},
  };
  EnsureSchema(handles, schema);
}

void CFileInfoSyncHistoryTable::Attach(DBHandles handles) {
  const Schema schema{
      .create =
          "create table if not exists mm_file_info_sync_history_block (id integer primary key, "
          "jid text, begin integer64, end integer64);",
  };
  EnsureSchema(handles, schema);
}

}  // namespace qoro_data
