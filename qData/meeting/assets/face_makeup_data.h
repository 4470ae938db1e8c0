/*
 * Declares the face makeup store: two tables of one layout and six lists over their items. List 0
 * has the items of all categories, and lists 1 to 5 hold copies of those in one category. The
 * item's type decides both the table and the category, and these two choices are independent.
 */
#pragma once

#include <array>

#include "meeting/assets/keyed_items.h"
#include "qdata/meeting/face_makeup.h"

namespace qoro_data {

using CMeetingFaceMakeupTable = MeetingTable;

class CMeetingFaceMakeupData final : public DataObject, public IQXMeetingFaceMakeupData {
 public:
  using Item = FaceMakeupItem_s;

  CMeetingFaceMakeupData();

  bool AttachDB(sqlite3* mainDB, sqlite3* tempDB) override;
  // Attaching null is the detach. It also resets the name of the custom table.
  void DetachDB() override { AttachDB(nullptr, nullptr); }

  bool IsFaceMakeupType(int type) override { return TypeToCategory(type) != kNone; }
  void SetUserId(const Text& userId, bool createNow) override;
  bool LoadItems(bool includeAll) override;
  bool ReservedOp5() override { return false; }
  int GetItemCount() override { return CountOf(lists_[kAll]); }
  // Points into a list, so a load, an add or a removal can invalidate it.
  Item* GetItemAt(int index) override { return ItemAt(lists_[kAll], index); }
  bool RemoveItemAt(int index) override;
  Item* FindItem(int type, int itemIndex) override { return FindByKey(lists_[kAll], {type, itemIndex}); }
  Item* FindItemById(const Text& itemId) override { return FindBy(lists_[kAll], &Item::item_id, itemId); }
  bool AddItem(const Item& item) override;
  bool RemoveItem(int type, int itemIndex) override;
  bool UpdateItem(int type, int itemIndex, const Item& values, uint32_t fields) override;
  void RemoveItemsNotInList(const std::vector<Item>& keep) override;
  bool UpdateItemById(const Text& itemId, const Item& values, uint32_t fields) override;
  int GetItemCountByCategory(int category) override;
  Item* GetItemAtByCategory(int category, int index) override;
  int TypeToCategory(int type) override;
  int CategoryToType(int category) override;
  // Narrower than the custom category, which also takes types 1, 4 and 20000.
  bool IsCustomType(int type) override { return type == kCustomType; }
  bool IsCategory5Type(int type) override { return type == CategoryToType(5); }
  bool AddCustomItem(Item& item) override;

 private:
  static constexpr int kCustomType = 3;
  static constexpr int kNone = -1;
  // An index into lists_ that TypeToCategory doesn't return: an item gets into this list besides
  // its category, not by its type.
  static constexpr int kAll = 0;
  static constexpr int kCustomCategory = 1;

  // Types 1, 4 and 20000 go to the common table although they are listed in the custom category.
  CMeetingFaceMakeupTable& TableOf(int type) { return IsCustomType(type) ? custom_ : common_; }
  // Null for a type without a category.
  std::vector<Item>* CategoryListOf(int type) { return ItemAt(lists_, TypeToCategory(type)); }
  // The index after the highest custom one in this range, or its first when that has none left.
  int NextCustomIndex(int first, int last) const;

  CMeetingFaceMakeupTable common_;
  CMeetingFaceMakeupTable custom_;
  // By category.
  std::array<std::vector<Item>, 6> lists_;
};

}  // namespace qoro_data
