/*
 * Keeps avatar elements in one table and, in memory, in groups by category, each sorted by order.
 * The constant tables below turn an element's type into its category and so choose its group. A
 * change goes to the table first, then to the files the row names, and last to the group.
 * Thumbnails are deleted directly, while a data file replaced by an update is handed to the list
 * of files to be deleted. Value items are a second set of groups, built from sources the caller
 * passes in and not written to the table here.
 */
#include "meeting/assets/avatar_element_data.h"

#include <span>

#include "meeting/assets/field_mask.h"
#include "meeting/file_to_be_deleted_data.h"
#include "platform/registry.h"
#include "storage/files/db_files.h"

namespace qoro_data {
namespace {

using Element = Custom3DAvatarElementItem_s;

constexpr int kValueSourceKind = 1;

// One pair of a lookup table. No table uses 0 as a type or category, which leaves 0 free to mean
// "not found".
struct TypeCategory {
  int type;
  int category;
};

// Of two types with one category, the first stands for it.
constexpr TypeCategory kElementTypes[] = {
    {998, 19},  {999, 16},  {1000, 1},  {1001, 2},  {1002, 3},  {1003, 4},  {1004, 5},  {1005, 6},
    {1006, 7},  {1007, 8},  {1008, 9},  {1009, 10}, {1012, 17}, {1014, 18}, {2000, 11}, {2001, 15},
    {2100, 12}, {2200, 13}, {2210, 13}, {2300, 14}, {3000, 20}, {3001, 21}};
// Each category here also occurs in kElementTypes under another type, so values and elements can
// be matched by category: 1011 and 1002 both give 3.
constexpr TypeCategory kValueTypes[] = {{1010, 10}, {1011, 3}, {1013, 17}, {1015, 2}, {1016, 8}, {2101, 12}};
// Repeats two pairs of kElementTypes. Both places must agree, or one type would get two
// categories.
constexpr TypeCategory kExtraTypes[] = {{3000, 20}, {3001, 21}};

// Unlisted types give 0: 1010 is 10 among the value types but 0 among the element types.
int CategoryOf(std::span<const TypeCategory> table, int type) {
  const TypeCategory* entry = FindBy(table, &TypeCategory::type, type);
  return entry ? entry->category : 0;
}

// Not a full inverse of CategoryOf: type 2210 gives category 13, and 13 gives back 2200, the first
// entry with it.
int TypeOf(std::span<const TypeCategory> table, int category) {
  const TypeCategory* entry = FindBy(table, &TypeCategory::category, category);
  return entry ? entry->type : 0;
}

// A table without the last column can still be read.
constexpr auto kElementColumns =
    Columns(&Element::type, &Element::item_index, &Element::item_ver, &Element::item_order, &Element::name,
            &Element::thumbnail, &Element::data, &Element::data_type, &Element::data_url,
            &Element::data_sha256, &Element::data_ver,
            Computed<Text>(
                [](const Element& element) { return SerializeAvatarBindTypes(element.bind_types); },
                [](Element& element, const Text& text) { element.bind_types = ParseAvatarBindTypes(text); }))
        .AtLeast(11);

// One bit for each column. The key has no entry, so an update leaves an element's type, and with
// it its group, unchanged.
const FieldMask<Element> kFields(kWhereItemKey,
                                 {
                                     {Element::kVersion, "item_ver", &Element::item_ver},
                                     {Element::kOrder, "item_order", &Element::item_order},
                                     {Element::kName, "name", &Element::name},
                                     {Element::kThumbnail, "thumbnail", &Element::thumbnail},
                                     {Element::kData, "data", &Element::data},
                                     {Element::kDataType, "data_type", &Element::data_type},
                                     {Element::kDataUrl, "data_url", &Element::data_url},
                                     {Element::kDataSha256, "data_sha256", &Element::data_sha256},
                                     {Element::kDataVersion, "data_ver", &Element::data_ver},
                                     {Element::kBindTypes, "bind_types", &Element::bind_types,
                                      SerializeAvatarBindTypes},
                                 });

// The old file goes at the next start. The new one may have been the old one of an earlier change.
void ReplaceDataFile(const Text& oldPath, const Text& newPath) {
  auto* files = static_cast<CMeetingFileToBeDeletedData*>(static_cast<IQXMeetingFileToBeDeletedData*>(
      Dvn::GetQoroAppPropDataApi(Dvn::kMeetingFileToBeDeletedData)));
  // An unchanged path must stop here, or the file still in use would be listed for deletion.
  if (!files || oldPath == newPath) return;
  // Takes the new file off the list if an earlier change put it there. When the data goes from A
  // to B and back to A, the second change keeps A and lists B.
  if (!newPath.IsEmpty()) files->KeepFile(newPath);
  if (!oldPath.IsEmpty()) files->AddFileToBeDeleted(oldPath);
}

}  // namespace

// The table name is fixed, not made per user. Its twelve columns must stand in the order of
// kElementColumns, because rows are inserted and read by position.
CMeetingCustom3DAvatarElementData::CMeetingCustom3DAvatarElementData()
    : TableDataObject(
          "qoro_custom_3d_avatar_element_v2",
          {.create =
               "create table '%s' ( type integer NOT NULL, item_index integer NOT NULL, item_ver integer, item_order integer, name text, thumbnail text, data text, data_type integer, data_url text, data_sha256 text, data_ver text, bind_types text, PRIMARY KEY (type, item_index) );"}) {
}

int CMeetingCustom3DAvatarElementData::ElementTypeToCategory(int type) {
  return CategoryOf(kElementTypes, type);
}
int CMeetingCustom3DAvatarElementData::CategoryToElementType(int category) {
  return TypeOf(kElementTypes, category);
}
int CMeetingCustom3DAvatarElementData::ValueTypeToCategory(int type) { return CategoryOf(kValueTypes, type); }
int CMeetingCustom3DAvatarElementData::CategoryToValueType(int category) {
  return TypeOf(kValueTypes, category);
}
int CMeetingCustom3DAvatarElementData::ExtraTypeToCategory(int type) { return CategoryOf(kExtraTypes, type); }
int CMeetingCustom3DAvatarElementData::CategoryToExtraType(int category) {
  return TypeOf(kExtraTypes, category);
}

// Rebuilds the groups from the table, so pointers to listed elements from before the call are no
// longer good.
bool CMeetingCustom3DAvatarElementData::LoadElementData() {
  std::vector<Element> rows;
  table_.ReadRows(table_.Statement("select * from '%s';"), &rows, kElementColumns);
  elements_.clear();
  for (Element& element : rows) {
    // A row whose type has no category is left out of memory but stays in the table.
    if (const int category = ElementTypeToCategory(element.type))
      elements_[category].push_back(std::move(element));
  }
  for (auto& [category, group] : elements_) SortByOrder(group);
  needElements_ = false;
  return true;
}

// Replaces the former values. The flag is cleared even if no source qualifies, so an empty result
// also counts as loaded.
void CMeetingCustom3DAvatarElementData::LoadValueItems(
    const std::vector<Custom3DAvatarValueSource_s>& sources) {
  values_.clear();
  for (const Custom3DAvatarValueSource_s& source : sources) {
    const int category = ValueTypeToCategory(source.type);
    unsigned value = 0;
    // A source needs the right kind, an index from 1, a known value type and a text that parses as
    // an unsigned number; others are skipped silently. Type 1011 with index 2 and text "128" lands
    // in group 3 with value 128, while type 1002 is skipped because it is an element type.
    if (source.kind == kValueSourceKind && source.item_index >= 1 && category != 0 &&
        Dvn::StringToUInt(source.value_text, value)) {
      values_[category].push_back({source.type, source.item_index, source.item_order, source.name, value});
    }
  }
  for (auto& [category, group] : values_) SortByOrder(group);
  needValues_ = false;
}

bool CMeetingCustom3DAvatarElementData::AddElementData(const Element& item) {
  if (!table_.Run(table_.Statement("insert into '%s' values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);",
                                   Fields(item, kElementColumns))))
    return false;
  // Nothing is replaced, but the new data file may still be listed for deletion from an earlier
  // change and has to be kept.
  ReplaceDataFile({}, item.data);
  // Only the element's own group is touched and sorted again.
  std::vector<Element>& group = GroupOf(item.type);
  group.push_back(item);
  SortByOrder(group);
  return true;
}

// Returns a copy, which stays good after the listed element is erased. The table is asked for
// elements that are not listed, such as those before the first load or of a type without a
// category.
std::optional<Element> CMeetingCustom3DAvatarElementData::StoredElement(const ItemKey& key) {
  if (const Element* listed = FindElementData(key)) return *listed;
  Element stored;
  if (!table_.ReadInto(
          table_.Statement("select * from '%s' where type=? and item_index=?", key.type, key.item_index),
          stored, kElementColumns))
    return std::nullopt;
  return stored;
}

bool CMeetingCustom3DAvatarElementData::RemoveElementData(const ItemKey& key) {
  QLOG(kInfo) << "RemoveElementData | id:" << key.type << " " << key.item_index << " ";
  // Without the files that its row names, they would outlast it.
  const std::optional<Element> stored = StoredElement(key);
  // If the row is not found or cannot be deleted, the files and the group stay as they are.
  if (!stored || !table_.Run(DeleteByKey(table_, key))) return false;
  RemoveFileSafely(stored->thumbnail);
  RemoveFileSafely(stored->data);
  // Looked up again, since StoredElement may have found the element in the table alone; then no
  // group holds it.
  if (const Element* listed = FindElementData(key)) EraseItem(GroupOf(key.type), listed);
  return true;
}

// The keys are copied first because RemoveElementData erases from the groups. Rows of a type
// without a category are not listed, so they survive even when `keep` does not name them.
bool CMeetingCustom3DAvatarElementData::RemoveElementDataNotInList(const std::vector<ItemKey>& keep) {
  const FunctionScopeLog scope("RemoveElementDataNotInList");
  std::vector<ItemKey> keys;
  for (const auto& [category, group] : elements_) {
    for (const Element& element : group) keys.push_back(KeyOf(element));
  }
  return RemoveAllBut(keys, keep, [this](const ItemKey& key) { return RemoveElementData(key); });
}

bool CMeetingCustom3DAvatarElementData::UpdateElementData(const ItemKey& key, const Element& values,
                                                          uint32_t fields) {
  const bool replacesFiles = fields & (Element::kThumbnail | Element::kData);
  // The old paths are needed only when a file changes. Then a missing row makes the update fail;
  // without a file change the row is not looked up beforehand.
  const std::optional<Element> stored = replacesFiles ? StoredElement(key) : std::nullopt;
  if ((replacesFiles && !stored) || !kFields.Update(table_, values, fields, key.type, key.item_index))
    return false;
  // The files follow the successful update, so a failure leaves the old ones with the row that
  // still names them. An equal path is kept, here by this comparison and for the data file inside
  // ReplaceDataFile.
  if (stored && (fields & Element::kThumbnail) && stored->thumbnail != values.thumbnail)
    RemoveFileSafely(stored->thumbnail);
  if (stored && (fields & Element::kData)) ReplaceDataFile(stored->data, values.data);
  Element* listed = FindElementData(key);
  // Still a success: the table holds the change, and the groups take it up at the next load.
  if (!listed) return true;
  kFields.Copy(listed, values, fields);
  // The order may have changed. Sorting moves elements, so `listed` may point to another one
  // afterwards.
  SortByOrder(GroupOf(key.type));
  return true;
}

// Stops at the first element whose thumbnail file holds data; false when no elements are loaded.
bool CMeetingCustom3DAvatarElementData::HasElementThumbnailFile() {
  return std::ranges::any_of(elements_, [](const auto& group) {
    return std::ranges::any_of(group.second, [](const Element& element) {
      return ExamineFile(element.thumbnail) == FileContent::kData;
    });
  });
}

}  // namespace qoro_data
