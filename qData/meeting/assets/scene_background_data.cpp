/*
 * Keeps scene backgrounds in a shared table or in a user's own, with a list in memory sorted by
 * type. Changing the user empties the list, and LoadSceneBackgrounds has to be called to fill it
 * again. Adding and deleting change the table first, and the list follows only on success.
 */
#include "meeting/assets/scene_background_data.h"

namespace qoro_data {
namespace {

using Item = MeetingSceneBackgroundItem_s;

constexpr char kSharedTable[] = "qoro_conf_scene_background_a";

// Same order as the columns of the table, since rows are read with `select *`.
constexpr auto kItemColumns =
    Columns(&Item::path, &Item::name, &Item::type, &Item::thumbPath, &Item::md5, &Item::fileId).AtLeast(6);

}  // namespace

CMeetingSceneBackgroundData::CMeetingSceneBackgroundData()
    : table_(
          {.create =
               "create table '%s' (path text primary key, name text, type integer, thumbPath text, md5 text, fileId text);"}) {
}

bool CMeetingSceneBackgroundData::AttachDB(sqlite3* mainDB, sqlite3* /*tempDB*/) {
  // A newly attached database starts from the shared table, whichever user was set before.
  table_.SetName(kSharedTable);
  table_.AttachDB(mainDB);
  return true;
}

void CMeetingSceneBackgroundData::SetUserId(const Text& userId, bool createTable) {
  table_.SwitchTo(userId.IsEmpty() ? kSharedTable : "qoro_conf_scene_background_user_" + userId, createTable);
  // These items came from the table just left.
  items_.clear();
}

bool CMeetingSceneBackgroundData::LoadSceneBackgrounds() {
  items_.clear();
  table_.ReadRows(table_.Statement("select * from '%s';"), &items_, kItemColumns);
  Sort();
  return true;
}

bool CMeetingSceneBackgroundData::AddSceneBackground(const Item& item) {
  if (item.path.IsEmpty() ||
      !table_.Run(table_.Statement(
          "insert into '%s' (path, name, type, thumbPath, md5, fileId) values (?,?,?,?,?,?);",
          Fields(item, kItemColumns)))) {
    return false;
  }
  items_.push_back(item);
  // The sort is stable, so a new item comes last among those of its type.
  Sort();
  return true;
}

bool CMeetingSceneBackgroundData::DeleteSceneBackground(const Text& path) {
  // Only a listed path can be deleted, so the list has to be loaded first.
  const Item* listed = FindSceneBackground(path);
  if (!listed || !table_.DeleteByPath(path)) return false;
  EraseItem(items_, listed);
  return true;
}

bool CMeetingSceneBackgroundData::UpdateSceneBackgroundThumbPath(const Text& path, const Text& thumbPath) {
  return table_.Set(items_, path, "thumbPath", &Item::thumbPath, thumbPath);
}

}  // namespace qoro_data
