/*
 * Declares the video background store: a table chosen by user, a list that mixes its rows with
 * transient items, and a flag for whether the rows were loaded.
 */
#pragma once

#include "meeting/assets/video_background_table.h"

namespace qoro_data {

class CMeetingVideoBackgroundData final : public IQXMeetingVideoBackgroundData, public DataObject {
 public:
  using Item = MeetingVideoBackgroundItem_s;

  bool AttachDB(sqlite3* mainDB, sqlite3* tempDB) override;
  void DetachDB() override { table_.Detach(); }

  void SetUserId(const Text& userId, bool createTable, bool migrateSharedTable) override;
  bool LoadVideoBackgrounds(bool includeDeleted) override;
  bool IsLoaded() override { return loaded_; }
  // Clears only the flag; the items stay listed until the next load or change of user.
  void ResetLoaded() override { loaded_ = false; }
  int RemoveMissingVideoBackgrounds() override { return table_.RemoveMissing(items_); }
  int GetVideoBackgroundCount() override { return CountOf(items_); }
  // Points into the vector, so adding, deleting or loading can leave it dangling or, after a sort,
  // on another item.
  Item* GetVideoBackgroundAt(int index) override { return ItemAt(items_, index); }
  Item* FindVideoBackground(const Text& path) override { return FindBy(items_, &Item::path, path); }
  Item* FindVideoBackgroundByGuid(const Text& guid) override { return FindByText(items_, &Item::guid, guid); }
  // Not const, because a missing guid or creationTime is written back into the caller's item.
  bool AddVideoBackground(Item& item) override;
  bool AddTransientVideoBackground(Item& item) override;
  bool DeleteVideoBackground(const Text& path, bool removeRow) override;
  bool UpdateVideoBackgroundThumbPath(const Text& path, const Text& thumbPath) override;
  bool SetVideoBackgroundStatus(const Text& path, int status) override;
  bool SetVideoBackgroundFeatureOption(const Text& path, int featureoption) override;
  bool TouchVideoBackground(const Text& path) override;
  void RemoveTransientVideoBackgrounds() override;

 private:
  // Keeps the transient items, so it serves both a reload and a change of user.
  void Unload();
  void Sort();

  CMeetingVideoBackgroundTable table_;
  std::vector<Item> items_;
  // Set by LoadVideoBackgrounds alone, so items added to a list that was never loaded leave it
  // false.
  bool loaded_ = false;
};

}  // namespace qoro_data
