/*
 * Stores wallpapers in a table whose name is set later, and keeps a list of owned items beside it.
 * RefreshData rebuilds the list from the table, passes over incomplete rows and deletes those
 * whose file does not let them stay. Adding, updating and removing work on both the row and the
 * item, matched by wallpaperID.
 */
#include "meeting/assets/ps_data.h"

#include "storage/files/db_files.h"

namespace qoro_data {
namespace {

using Item = PSWallpaperItem_s;

// Same order as in the create statement, since `select *` is read by position; the insert names
// its columns in this order too.
constexpr auto kItemColumns =
    Columns(&Item::wallpaperID, &Item::wallpaperName, &Item::wallpaperPath, &Item::type).AtLeast(4);

bool IsValidItem(const Item& item) {
  return item.type != 0 && !item.wallpaperID.IsEmpty() && !item.wallpaperPath.IsEmpty() &&
         !item.wallpaperName.IsEmpty();
}

}  // namespace

// The table has no name until SetUserId gives it one, which is why the statements carry a '%s' in
// its place.
CPSWallpaperData::CPSWallpaperData()
    : TableStore(
          {},
          {.create =
               "create table '%s' (wallpaperID text NOT NULL primary key, wallpaperName text NOT NULL, wallpaperPath text NOT NULL, type integer);"}) {
}

SQLExecParam CPSWallpaperData::DeleteRow(const Item& item) const {
  return table_.Statement("delete from '%s' where wallpaperID=?;", item.wallpaperID);
}

bool CPSWallpaperData::RefreshData() {
  std::vector<Item> rows;
  table_.QueryAll(table_.Statement("select * from '%s';"), rows, kItemColumns);
  items_.clear();
  SQLExecParams deletes;
  for (Item& item : rows) {
    // Skipped but not deleted: an incomplete row stays in the table, unlisted.
    if (!IsValidItem(item)) continue;
    if (RowOfFileStays(item.wallpaperPath)) {
      items_.push_back(std::make_unique<Item>(std::move(item)));
    } else {
      // The item is moved from only in the other branch, so its id is still there for the delete.
      deletes.push_back(DeleteRow(item));
    }
  }
  table_.RunEach(std::move(deletes));
  return true;
}

bool CPSWallpaperData::AddItem(const Item& item) {
  if (!IsValidItem(item) ||
      !table_.Run(table_.Statement(
          "insert into '%s'     (wallpaperID, wallpaperName, wallpaperPath, type) values (?, ?, ?, ?);",
          Fields(item, kItemColumns)))) {
    return false;
  }
  items_.push_back(std::make_unique<Item>(item));
  return true;
}

bool CPSWallpaperData::UpdateItem(const Item& item) {
  if (!IsValidItem(item)) return false;
  if (Item* listed = FindItemById(item.wallpaperID)) *listed = item;
  return table_.Run(table_.Statement(
      "update '%s' set     wallpaperName=?, wallpaperPath = ?, type = ? where wallpaperID=?;",
      item.wallpaperName, item.wallpaperPath, item.type, item.wallpaperID));
}

bool CPSWallpaperData::RemoveItem(const Text& wallpaperID) {
  const Item* listed = FindItemById(wallpaperID);
  if (!listed) return false;
  // An empty file too, which a reload leaves on the disk: nothing else would ever remove it.
  RemoveFileSafely(listed->wallpaperPath);
  // The statement takes its id from the listed item, so it has to be built before the erase
  // destroys that item.
  const bool deleted = table_.RunIfAttached(DeleteRow(*listed));
  EraseItem(items_, listed);
  // Speaks of the row alone: the item has left the list even when this is false.
  return deleted;
}

}  // namespace qoro_data
