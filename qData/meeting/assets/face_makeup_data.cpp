/*
 * Stores face makeup items in a common table and a custom one, and mirrors them in lists by
 * category. LoadItems fills the lists from both tables; after that the methods that change data
 * run their statement and bring the lists in line. An item with a category is held twice, in the
 * list of all and in that of its category, so changes go through every list. Indexes for new
 * custom items are worked out from the loaded lists, which is why loading has to come before
 * adding.
 */
#include "meeting/assets/face_makeup_data.h"

#include "meeting/assets/field_mask.h"

namespace qoro_data {
namespace {

using Item = FaceMakeupItem_s;

// Splits the custom indexes in two: AddItem numbers from 1 to 1,000,000, AddCustomItem from
// 1,000,001 to 2,000,000.
constexpr int kIndexRange = 1'000'000;
constexpr int kCustomSortOrder = 50;

// The insert in AddItem names no columns, so this order has to match the create statement in
// MakeupLayout. A new column goes at the end of both, and of the placeholders in the insert.
constexpr auto kItemColumns =
    Columns(&Item::item_id, &Item::type, &Item::item_index, &Item::thumb, &Item::data, &Item::data_url,
            &Item::name, &Item::item_ver, &Item::sort_order, &Item::data_md5, &Item::data_ver, &Item::data2,
            &Item::data2_url, &Item::data2_ver, &Item::data2_md5, &Item::data_sha256, &Item::background)
        .AtLeast(17);

// Leaves out item_id, type and item_index: an update can't change what identifies an item, and so
// can't move it to another table or category.
const FieldMask<Item> kFields(kWhereItemKey, {
                                                 {Item::kThumb, "thumb", &Item::thumb},
                                                 {Item::kData, "data", &Item::data},
                                                 {Item::kDataUrl, "data_url", &Item::data_url},
                                                 {Item::kName, "name", &Item::name},
                                                 {Item::kVersion, "item_ver", &Item::item_ver},
                                                 {Item::kSortOrder, "sort_order", &Item::sort_order},
                                                 {Item::kDataVersion, "data_ver", &Item::data_ver},
                                                 {Item::kDataMd5, "data_md5", &Item::data_md5},
                                                 {Item::kData2, "data2", &Item::data2},
                                                 {Item::kData2Url, "data2_url", &Item::data2_url},
                                                 {Item::kData2Version, "data2_ver", &Item::data2_ver},
                                                 {Item::kData2Md5, "data2_md5", &Item::data2_md5},
                                                 {Item::kDataSha256, "data_sha256", &Item::data_sha256},
                                                 {Item::kBackground, "background", &Item::background},
                                             });

// Only item_id is unique in the table. Type and item_index, by which items are updated and
// removed, carry no constraint.
TableLayout MakeupLayout() {
  return {
      .create =
          "create table '%s' (item_id primary key, type integer, item_index integer, thumb text, data text, data_url text, name text, item_ver integer, sort_order integer, data_md5 text, data_ver integer, data2 text, data2_url text, data2_ver integer, data2_md5 text, data_sha256 text, background text)",
      .addedColumns = {{"data_md5", "text"},
                       {"data_ver", "integer"},
                       {"data2", "text"},
                       {"data2_url", "text"},
                       {"data2_ver", "integer"},
                       {"data2_md5", "text"},
                       {"data_sha256", "text"},
                       {"background", "text"}}};
}

// Orders by sort_order first and by item_index within it: (49, 900) comes before (50, 3), and that
// before (50, 7). Equal pairs keep the order they had.
void Sort(std::vector<Item>& list) {
  std::ranges::stable_sort(list, {},
                           [](const Item& item) { return std::pair(item.sort_order, item.item_index); });
}

}  // namespace

CMeetingFaceMakeupData::CMeetingFaceMakeupData()
    : common_("qoro_conf_face_makeup", MakeupLayout()), custom_({}, MakeupLayout()) {}

bool CMeetingFaceMakeupData::AttachDB(sqlite3* mainDB, sqlite3* /*tempDB*/) {
  common_.AttachDB(mainDB);
  // The name until SetUserId switches to a user's table. DetachDB comes through here too, so after
  // a new attach the user has to be set again.
  custom_.SetName("qoro_conf_custom_face_makeup_vdi_");
  custom_.AttachDB(mainDB);
  return true;
}

void CMeetingFaceMakeupData::SetUserId(const Text& userId, bool createNow) {
  // Empties the lists of common items as well, so LoadItems has to follow a switch.
  if (custom_.SwitchTo(userId.IsEmpty() ? Text() : "qoro_conf_custom_face_makeup_" + userId, createNow))
    lists_ = {};
}

int CMeetingFaceMakeupData::CategoryToType(int category) {
  // The position is the category, so 2 gives 70001 and 5 gives 10. Categories 0 and 1 stand for no
  // single type and give kNone, as does a category out of range.
  constexpr std::array kTypes = {kNone, kNone, 70001, 8, 6, 10};
  const int* type = ItemAt(kTypes, category);
  return type ? *type : kNone;
}

int CMeetingFaceMakeupData::TypeToCategory(int type) {
  // Four types share the custom category, which is why CategoryToType can't name one for it.
  if (type == 1 || type == kCustomType || type == 4 || type == 20000) return kCustomCategory;
  // Starts after the custom category because the first two give kNone, which would otherwise match
  // a type of -1.
  for (int category = kCustomCategory + 1; category < CountOf(lists_); ++category) {
    if (type == CategoryToType(category)) return category;
  }
  return kNone;
}

int CMeetingFaceMakeupData::GetItemCountByCategory(int category) {
  const std::vector<Item>* list = ItemAt(lists_, category);
  // A category out of range counts as empty. Category 0 is valid and counts the list of all items.
  return list ? CountOf(*list) : 0;
}

Item* CMeetingFaceMakeupData::GetItemAtByCategory(int category, int index) {
  std::vector<Item>* list = ItemAt(lists_, category);
  return list ? ItemAt(*list, index) : nullptr;
}

bool CMeetingFaceMakeupData::LoadItems(bool includeAll) {
  lists_ = {};
  // The common table comes first, so its rows precede the custom ones in the list of all.
  for (MeetingTable* table : {&common_, &custom_}) {
    std::vector<Item> rows;
    table->ReadRows(table->Statement("select * from '%s';"), &rows, kItemColumns);
    for (Item& item : rows) {
      // With includeAll, items whose type has no category are loaded too, but they appear only in
      // the list of all.
      if (!includeAll && !IsFaceMakeupType(item.type)) continue;
      // A row of the custom table goes to the custom category whatever its type says. The copy has
      // to be made before the next line moves the item away.
      if (auto* list = CategoryListOf(table == &custom_ ? kCustomType : item.type)) list->push_back(item);
      lists_[kAll].push_back(std::move(item));
    }
  }
  // Skips the list of all, which stays in the order the rows were read.
  std::for_each(lists_.begin() + 1, lists_.end(), Sort);
  return true;
}

int CMeetingFaceMakeupData::NextCustomIndex(int first, int last) const {
  int next = first;
  for (const Item& item : lists_[kCustomCategory]) {
    // Indexes above the range are ignored, so the two ranges don't disturb each other. With 1, 5
    // and 1,000,001 in use, the low range gives 6 and the high one 1,000,002.
    if (item.type == kCustomType && item.item_index <= last) next = std::max(next, item.item_index + 1);
  }
  return next > last ? first : next;
}

bool CMeetingFaceMakeupData::AddItem(const Item& item) {
  Item added = item;
  // For a custom item, index 0 asks for a number to be chosen. Another index is stored as given.
  if (IsCustomType(added.type) && added.item_index == 0) added.item_index = NextCustomIndex(1, kIndexRange);
  MeetingTable& table = TableOf(added.type);
  if (!table.Run(table.Statement("insert into '%s' values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                 Fields(added, kItemColumns))))
    return false;
  if (std::vector<Item>* list = CategoryListOf(added.type)) {
    list->push_back(added);
    Sort(*list);
  }
  // Moved last, because the steps above still need the item.
  lists_[kAll].push_back(std::move(added));
  return true;
}

bool CMeetingFaceMakeupData::AddCustomItem(Item& item) {
  Item added = item;
  added.type = kCustomType;
  added.item_index = NextCustomIndex(kIndexRange + 1, 2 * kIndexRange);
  // The id follows from the key: type 3 with index 1,000,001 becomes "3-1000001".
  added.item_id = Dvn::IntToString(added.type) + "-" + Dvn::IntToString(added.item_index);
  added.sort_order = kCustomSortOrder;
  // An item of the lists is a pattern only: it is another item's record, and the add moves it.
  const bool isListed = std::ranges::any_of(lists_, [&](auto& list) {
    // Compares addresses, not contents: a caller's own copy of a listed item is not listed and
    // does receive the new values.
    return FindFirst(list, [&](const Item& listed) { return &listed == &item; }) != nullptr;
  });
  if (!AddItem(added)) return false;
  // The caller's item changes only once the add has succeeded.
  if (!isListed) item = std::move(added);
  return true;
}

bool CMeetingFaceMakeupData::RemoveItem(int type, int itemIndex) {
  const ItemKey key{type, itemIndex};
  // Runs before the lists are touched, so they still show the item when the delete fails.
  if (!TableOf(type).Run(DeleteByKey(TableOf(type), key))) return false;
  // The key is not unique, and every row that has it is gone.
  for (std::vector<Item>& list : lists_)
    std::erase_if(list, [key](const Item& item) { return KeyOf(item) == key; });
  return true;
}

bool CMeetingFaceMakeupData::RemoveItemAt(int index) {
  const Item* item = GetItemAt(index);
  // Both numbers are passed by value, so the call doesn't depend on the item it erases.
  return item && RemoveItem(item->type, item->item_index);
}

bool CMeetingFaceMakeupData::UpdateItem(int type, int itemIndex, const Item& values, uint32_t fields) {
  if (!kFields.Update(TableOf(type), values, fields, type, itemIndex)) return false;
  // Each list has its own copy of the record, so each one is looked up and changed.
  for (std::vector<Item>& list : lists_) kFields.Copy(FindByKey(list, {type, itemIndex}), values, fields);
  return true;
}

bool CMeetingFaceMakeupData::UpdateItemById(const Text& itemId, const Item& values, uint32_t fields) {
  const Item* item = FindItemById(itemId);
  return item && UpdateItem(item->type, item->item_index, values, fields);
}

void CMeetingFaceMakeupData::RemoveItemsNotInList(const std::vector<Item>& keep) {
  std::set<ItemKey> kept;
  for (const Item& item : keep) kept.insert(KeyOf(item));
  // Custom items stay even if the caller doesn't name them. An empty keep list therefore clears
  // out the items of other types.
  const auto goes = [&](const Item& item) { return !IsCustomType(item.type) && !kept.contains(KeyOf(item)); };

  SQLExecParams deletes;
  // The deletes are built from the list of all, so this has to run before the erase below.
  for (const Item& item : lists_[kAll]) {
    if (goes(item)) deletes.push_back(DeleteByKey(common_, KeyOf(item)));
  }
  common_.RunEach(std::move(deletes));
  for (std::vector<Item>& list : lists_) std::erase_if(list, goes);
}

}  // namespace qoro_data
