#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "qdata/types.h"

// The lists that the meeting stores keep of their rows: vectors of records, or OwnedItems where a record must
// keep its address while it is listed. The functions here take both.
namespace qoro_data {

template <class Item>
using OwnedItems = std::vector<std::unique_ptr<Item>>;

template <class Item>
Item* AddressOf(Item& item) {
  return &item;
}
template <class Item>
Item* AddressOf(std::unique_ptr<Item>& item) {
  return item.get();
}

template <class Item>
OwnedItems<Item> Own(std::vector<Item> items) {
  OwnedItems<Item> owned;
  owned.reserve(items.size());
  for (Item& item : items) owned.push_back(std::make_unique<Item>(std::move(item)));
  return owned;
}

template <class List>
int CountOf(const List& list) {
  return static_cast<int>(list.size());
}

// Null for an index outside the list.
template <class List>
auto* ItemAt(List& list, int64_t index) {
  return index >= 0 && std::cmp_less(index, list.size()) ? AddressOf(list[index]) : nullptr;
}

// The first item that `matches`, or null.
template <class List, class Matches>
auto* FindFirst(List& list, Matches matches) {
  const auto found = std::ranges::find_if(list, [&](auto& item) { return matches(*AddressOf(item)); });
  return found == list.end() ? nullptr : AddressOf(*found);
}

// The first item whose `key`, a member or a function, equals `value`.
template <class List, class Key, class Value>
auto* FindBy(List& list, Key key, const Value& value) {
  return FindFirst(list, [&](const auto& item) { return std::invoke(key, item) == value; });
}

// The same, but an empty text finds nothing.
template <class List, class Key>
auto* FindByText(List& list, Key key, const Text& value) {
  return value.IsEmpty() ? nullptr : FindBy(list, key, value);
}

// Takes an item that a look-up has given out of its list. Null does nothing.
template <class List, class Item>
void EraseItem(List& list, const Item* item) {
  const auto found = std::ranges::find_if(list, [item](auto& entry) { return AddressOf(entry) == item; });
  if (found != list.end()) list.erase(found);
}

}  // namespace qoro_data
