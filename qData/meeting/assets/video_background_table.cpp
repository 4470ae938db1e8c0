/*
 * Names, creates and upgrades the table behind the video backgrounds, and reads and inserts its
 * rows. One table is shared, and each user id has its own, which can begin by taking over the rows
 * of the shared one. A table from before the guid column is upgraded and its rows are then given
 * guids. Each of these changes runs inside one transaction.
 */
#include "meeting/assets/video_background_table.h"

#include "platform/guid.h"
#include "storage/transaction.h"

namespace qoro_data {
namespace {

using Item = MeetingVideoBackgroundItem_s;

constexpr char kSharedTable[] = "qoro_conf_video_background_a";

// This list, the create statement and the added columns share one order: SQLite appends an added
// column at the end, and `select *` is read by position.
constexpr auto kItemColumns =
    Columns(&Item::path, &Item::name, &Item::type, &Item::customIndex, &Item::thumbPath, &Item::status,
            &Item::md5, &Item::fileId, &Item::featureoption, &Item::sha256, &Item::guid, &Item::creationTime,
            &Item::meetingLastSetTime)
        .AtLeast(13);

}  // namespace

CMeetingVideoBackgroundTable::CMeetingVideoBackgroundTable()
    : BackgroundTable(
          {.create =
               "create table '%s' (path text primary key, name text,         type integer, customIndex integer, thumbPath text, status integer,          md5 text, fileId text, featureoption integer, sha256 text, guid text,         creationTime integer, meetingLastSetTime integer);",
           .addedColumns = {{"thumbPath", "text"},
                            {"status", "integer"},
                            {"md5", "text"},
                            {"fileId", "text"},
                            {"featureoption", "integer"},
                            {"sha256", "text"},
                            {"guid", "text"},
                            {"creationTime", "integer DEFAULT 0"},
                            {"meetingLastSetTime", "integer DEFAULT 0"}}}) {}

void CMeetingVideoBackgroundTable::AttachDB(sqlite3* db) {
  SetHandles({.sync = db});
  SetName(kSharedTable);
  // No move here, as the table just named is the shared one itself.
  CreateOrUpgrade(false);
}

void CMeetingVideoBackgroundTable::SetUserId(const Text& userId, bool createTable, bool migrateSharedTable) {
  // Nothing is created or moved when Rename returns false or when createTable is not set.
  if (Rename(userId.IsEmpty() ? kSharedTable : "qoro_conf_video_background_new_" + userId) && createTable) {
    CreateOrUpgrade(migrateSharedTable && !userId.IsEmpty());
  }
}

void CMeetingVideoBackgroundTable::CreateOrUpgrade(bool migrateSharedTable) {
  // No columns stands for no table. This has to be read before the upgrade, which adds guid and
  // would hide that the old rows still lack one.
  const std::vector<Text> columns = ColumnNames().value_or(std::vector<Text>());
  // Neither the move nor the filling is ever taken up again, so a crash must not leave half of one.
  Transaction transaction(Handles().sync);
  // The shared rows are deleted only after the copy has succeeded. If it fails, as it does without
  // a shared table, the user gets a new table by the other branch.
  if (columns.empty() && migrateSharedTable &&
      Run(Statement("create table '%s' as select * from qoro_conf_video_background_a;"))) {
    Run(Sql("delete from 'qoro_conf_video_background_a';"));
  } else {
    MeetingTable::CreateOrUpgrade();
    // A table made just now has no rows to fill, and one that already had the column is left
    // alone.
    if (!columns.empty() && std::ranges::count(columns, Text("guid")) == 0) FillGuids();
  }
  transaction.Commit();
}

void CMeetingVideoBackgroundTable::FillGuids() {
  SQLExecParams updates;
  for (const Item& item : LoadAll()) {
    // The update finds its row by path, so a row without one is passed over. Where a path repeats,
    // each update reaches all its rows, and they end up with the same guid.
    if (item.guid.IsEmpty() && !item.path.IsEmpty()) {
      updates.push_back(
          Statement("UPDATE '%s' SET guid = ? WHERE path = ?;", Dvn::DvnGUID().GetStr(), item.path));
    }
  }
  RunEach(std::move(updates));
}

std::vector<Item> CMeetingVideoBackgroundTable::LoadAll() {
  std::vector<Item> items;
  ReadRows(Statement("select * from '%s';"), &items, kItemColumns);
  return items;
}

bool CMeetingVideoBackgroundTable::Insert(const Item& item) {
  return !item.path.IsEmpty() &&
         Run(Statement(
             "insert into '%s'(    path, name, type, customIndex, thumbPath, status, md5, fileId, featureoption, sha256,     guid, creationTime, meetingLastSetTime     ) values (    ?,?,?,?,?,?,?,?,?,?,    ?,?,?);",
             Fields(item, kItemColumns)));
}

}  // namespace qoro_data
