#pragma once

#include <set>
#include <vector>

#include "meeting/item_list.h"
#include "meeting/meeting_table.h"
#include "platform/log.h"
#include "qdata/meeting/avatars.h"

// What the stores share whose items are known by a type and an index: avatars, their elements and face
// makeup.
namespace qoro_data {

using ItemKey = Custom3DAvatarItemKey_s;

inline constexpr char kWhereItemKey[] = " where type = ? and item_index = ? ";

template <class Item>
ItemKey KeyOf(const Item& item) {
  return {item.type, item.item_index};
}

template <class Item>
Item* FindByKey(std::vector<Item>& items, ItemKey key) {
  return FindBy(items, KeyOf<Item>, key);
}

template <class Item>
void SortByOrder(std::vector<Item>& items) {
  std::ranges::stable_sort(items, {}, &Item::item_order);
}

inline SQLExecParam DeleteByKey(const MeetingTable& table, ItemKey key) {
  return table.Statement("delete from '%s' where type=? and item_index=?", key.type, key.item_index);
}

// Calls remove(key) for each of `keys` that is not in `keep`. True when every call was.
template <class Remove>
bool RemoveAllBut(const std::vector<ItemKey>& keys, const std::vector<ItemKey>& keep, Remove remove) {
  const std::set<ItemKey> kept(keep.begin(), keep.end());
  bool complete = true;
  for (const ItemKey& key : keys) complete = (kept.contains(key) || remove(key)) && complete;
  return complete;
}

// Marks the beginning and the end of a bulk removal in the log.
class FunctionScopeLog {
 public:
  explicit FunctionScopeLog(const char* name) : name_(name) {
    QLOG(kInfo) << "Function " << name_ << " started ================>>> ";
  }
  FunctionScopeLog(const FunctionScopeLog&) = delete;
  FunctionScopeLog& operator=(const FunctionScopeLog&) = delete;
  ~FunctionScopeLog() { QLOG(kInfo) << "<<<==================Function " << name_ << " Ended. "; }

 private:
  const char* name_;
};

}  // namespace qoro_data
