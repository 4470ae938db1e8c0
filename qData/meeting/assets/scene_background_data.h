/*
 * Declares the scene background store, which pairs a table switched by user with a sorted list and
 * hands out pointers into that list.
 */
#pragma once

#include "meeting/assets/background_table.h"

namespace qoro_data {

using CMeetingSceneBackgroundTable = BackgroundTable;

class CMeetingSceneBackgroundData final : public IQXMeetingSceneBackgroundData, public DataObject {
 public:
  using Item = MeetingSceneBackgroundItem_s;

  CMeetingSceneBackgroundData();

  bool AttachDB(sqlite3* mainDB, sqlite3* tempDB) override;
  // Goes through AttachDB with null, which also sets the name back to the shared table; DetachDB
  // below leaves that step out.
  bool OnBeforeTerm() override { return AttachDB(nullptr, nullptr); }
  void DetachDB() override { table_.Detach(); }

  void SetUserId(const Text& userId, bool createTable) override;
  bool LoadSceneBackgrounds() override;
  int RemoveMissingSceneBackgrounds() override { return table_.RemoveMissing(items_); }
  int GetSceneBackgroundCount() override { return CountOf(items_); }
  // Adding, deleting or loading can leave this pointer dangling or, through the sort, on another
  // item.
  Item* GetSceneBackgroundAt(int index) override { return ItemAt(items_, index); }
  Item* FindSceneBackground(const Text& path) override { return FindBy(items_, &Item::path, path); }
  bool AddSceneBackground(const Item& item) override;
  bool DeleteSceneBackground(const Text& path) override;
  bool UpdateSceneBackgroundThumbPath(const Text& path, const Text& thumbPath) override;

 private:
  // Stable, so items of one type keep the order they were listed in.
  void Sort() { std::ranges::stable_sort(items_, {}, &Item::type); }

  CMeetingSceneBackgroundTable table_;
  std::vector<Item> items_;
};

}  // namespace qoro_data
