/*
 * Declares a wallpaper store with one table per user, and the data object that owns it and hands
 * it the main database. The store needs a database from AttachDB and a table name from SetUserId
 * before it can load or save.
 */
#pragma once

#include "meeting/item_list.h"
#include "meeting/meeting_table.h"
#include "qdata/meeting/wallpapers.h"

namespace qoro_data {

class CPSWallpaperData final : public IQXPSWallpaperData, public TableStore {
 public:
  using Item = PSWallpaperItem_s;

  CPSWallpaperData();

  // The id becomes part of the name: "u1" gives qoro_ps_wall_paper_u1. Items of the former user
  // stay listed until RefreshData.
  void SetUserId(const Text& userId) override { table_.SwitchTo("qoro_ps_wall_paper_" + userId, true); }
  bool RefreshData() override;
  uint32_t GetCount() override { return CountOf(items_); }
  Item* GetItemAt(uint32_t index) override { return ItemAt(items_, index); }
  Item* FindItemByPath(const Text& wallpaperPath) override {
    return FindByText(items_, &Item::wallpaperPath, wallpaperPath);
  }
  Item* FindItemById(const Text& wallpaperID) override {
    return FindByText(items_, &Item::wallpaperID, wallpaperID);
  }
  bool AddItem(const Item& item) override;
  bool RemoveItem(const Text& wallpaperID) override;
  bool UpdateItem(const Item& item) override;
  Text GetTableName() override { return table_.Name(); }

 private:
  SQLExecParam DeleteRow(const Item& item) const;

  // Each item has its own allocation, so a pointer handed out survives growth of the list, but not
  // a refresh or the item's removal.
  OwnedItems<Item> items_;
};

class CQoroPSData final : public IQoroPSData, public DataObject {
 public:
  IQXPSWallpaperData* GetPSWallpaperData() override { return &wallpapers_; }

  // Null is refused and leaves the store attached as it was; DetachDB is the way to take the
  // database away.
  bool AttachDB(sqlite3* mainDB, sqlite3* /*tempDB*/) override {
    if (mainDB) wallpapers_.AttachDB(mainDB);
    return mainDB != nullptr;
  }
  bool OnBeforeTerm() override {
    DetachDB();
    return true;
  }
  void DetachDB() override { wallpapers_.AttachDB(nullptr); }

 private:
  CPSWallpaperData wallpapers_;
};

}  // namespace qoro_data
