/*
 * Keeps avatar elements and value items in memory, grouped by category in two maps, and answers
 * counts, index lookups and key lookups from those groups. A key carries a type, so a lookup by
 * key first turns the type into a category and then searches that one group, while access by index
 * names the category directly. Two flags tell a caller that elements or value items are due for a
 * reload; raising a flag reads nothing by itself.
 */
#pragma once

#include <map>
#include <optional>

#include "meeting/assets/avatar_text.h"
#include "meeting/assets/keyed_items.h"

namespace qoro_data {

class CMeetingCustom3DAvatarElementData final : public TableDataObject,
                                                public IQXMeetingCustom3DAvatarElementData {
 public:
  using Element = Custom3DAvatarElementItem_s;
  using Value = Custom3DAvatarValueItem_s;

  CMeetingCustom3DAvatarElementData();

  // Ignores the user: the call switches nothing and raises no reload flag.
  void SetUserId(const Text& /*userId*/, bool /*createNow*/) override {}
  bool LoadElementData() override;
  void SetNeedReloadElementData() override { needElements_ = true; }
  void SetNeedReloadValueItems() override { needValues_ = true; }
  bool NeedReloadElementData() override { return needElements_; }
  bool NeedReloadValueItems() override { return needValues_; }
  bool AddElementData(const Element& item) override;
  bool RemoveElementData(const ItemKey& key) override;
  bool RemoveElementDataNotInList(const std::vector<ItemKey>& keep) override;
  bool UpdateElementData(const ItemKey& key, const Element& values, uint32_t fields) override;
  void LoadValueItems(const std::vector<Custom3DAvatarValueSource_s>& sources) override;

  // The subscript inserts an empty group for a category that has none, so even a count can grow
  // the map.
  int GetElementDataCount(int category) override { return CountOf(elements_[category]); }
  // Points into the group's vector, so adding or removing elements of that category can invalidate
  // it.
  Element* GetElementDataAt(int category, int index) override { return ItemAt(elements_[category], index); }
  Element* FindElementData(const ItemKey& key) override { return FindByKey(GroupOf(key.type), key); }
  bool HasElementThumbnailFile() override;
  int GetValueItemCount(int category) override { return CountOf(values_[category]); }
  Value* GetValueItemAt(int category, int index) override { return ItemAt(values_[category], index); }
  Value* FindValueItem(const ItemKey& key) override {
    return FindByKey(values_[ValueTypeToCategory(key.type)], key);
  }
  // Extra elements live in the same groups as the others; only the numbering of their types
  // differs.
  int GetExtraElementDataCount(int category) override { return GetElementDataCount(category); }
  Element* GetExtraElementDataAt(int category, int index) override {
    return GetElementDataAt(category, index);
  }
  // Differs from FindElementData only in how the type selects the group.
  Element* FindExtraElementData(const ItemKey& key) override {
    return FindByKey(elements_[ExtraTypeToCategory(key.type)], key);
  }

  int ElementTypeToCategory(int type) override;
  int CategoryToElementType(int category) override;
  int ValueTypeToCategory(int type) override;
  int CategoryToValueType(int category) override;
  int ExtraTypeToCategory(int type) override;
  int CategoryToExtraType(int category) override;
  Text SerializeBindTypes(const std::vector<int>& list) override { return SerializeAvatarBindTypes(list); }
  std::vector<int> ParseBindTypes(const Text& text) override { return ParseAvatarBindTypes(text); }

 private:
  std::vector<Element>& GroupOf(int type) { return elements_[ElementTypeToCategory(type)]; }
  // Also of an element that is not listed, as before the first LoadElementData: nothing else would ever
  // remove its files. Nothing when the element is not stored either.
  std::optional<Element> StoredElement(const ItemKey& key);

  // By category. An empty group counts as none.
  std::map<int, std::vector<Element>> elements_;
  std::map<int, std::vector<Value>> values_;
  // Both flags start raised, so a caller that asks before the first load is told to load.
  bool needElements_ = true;
  bool needValues_ = true;
};

}  // namespace qoro_data
