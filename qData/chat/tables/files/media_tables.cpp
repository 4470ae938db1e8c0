#include "chat/tables/files/media_tables.h"

#include "platform/log.h"

namespace qoro_data {
namespace {

bool SetUpGiphyTable(Table& table) {
  const Schema schema{
      .create =
          "create table if not exists qoro_giphy_info (giphyID text primary key, url text, "
          "localPath text, pcUrl text default '', pcSize integer default 0, mobileUrl text default '', "
          "mobileSize integer default 0, bigPicUrl text default '', bigPicSize integer default 0, "
          "bigPicPath text default '',tags text default '',timestamp integer64 default 0);",
  };
  const auto columns = table.ApplySchema(schema) ? table.ColumnNames() : std::nullopt;
  if (!columns) {
    QLOG(kError) << "[CGiphyInfoTable::AttachDB] search table sql failed and create table.";
    return false;
  }
  if (std::ranges::count(*columns, Text("timestamp")) > 0) return true;

  QLOG(kInfo) << "[CGiphyInfoTable::UpgradeDBStruct] start.";
  const bool added = table.AddColumnIfMissing({"timestamp", "integer64 default 0"});
  if (!added)
    QLOG(kError) << "[CGiphyInfoTable::UpgradeDBStruct] Failed to upgrade table to add column timestamp.";
  QLOG(kInfo) << "[CGiphyInfoTable::UpgradeDBStruct] end.";
  return added;
}

}  // namespace

void CGiphyInfoTable::Attach(DBHandles handles) {
  SetHandles(handles);
  PostTask(SetUpGiphyTable);
}

void LinkMetaInfoTable::Attach(DBHandles handles) {
  const Schema schema{
      .create =
          "create table if not exists qoro_mm_link_meta_info (link_url text primary key, "
          "site_name text default '', title text default '', type text default '', "
          "desp text default '',img_url text default '', video_url text default '', "
          "favicon text default '', img_path text default '', video_path text default '', "
          "favicon_path text default '', timestamp integer64 default 0, version integer64 default 0);",
      .addedColumns = {{"timestamp", "integer64 default 0"}, {"version", "integer64 default 0"}},
  };
  EnsureSchema(handles, schema);
}

void qHuddleViewBgTable::Attach(DBHandles handles) {
  const Schema schema{
      .create =
          "create table if not exists qoro_mm_huddle_view_bg (fileId text default '',"
          "type integer64 default 0,json text default '',primary key (fileId));",
  };
  EnsureSchema(handles, schema);
}

void VURCustomEmojisTable::Attach(DBHandles handles) {
  const Schema schema{
      .create =
          "create table if not exists qoro_mm_custom_emojis (fileid text primary key,name text, "
          "ownerid text);",
  };
  EnsureSchema(handles, schema);
}

}  // namespace qoro_data
