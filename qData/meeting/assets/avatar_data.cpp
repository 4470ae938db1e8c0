/*
 * Keeps the custom 3D avatars of one user in that user's own table and mirrors the rows in
 * avatars_. SetUserId selects the table and LoadAvatars then fills the list. A change goes to the
 * table first and reaches the list only if that succeeded; Arrange then sorts the list and
 * rebuilds lasting_, which serves the count and the access by index. Temporary avatars are left
 * out of lasting_ but can still be found by key. The thumbnail file belongs to its row: it is
 * deleted when the row goes or names another file.
 */
#include "meeting/assets/avatar_data.h"

#include "meeting/assets/field_mask.h"
#include "platform/process.h"
#include "storage/files/db_files.h"

namespace qoro_data {
namespace {

using Avatar = Custom3DAvatarItem_s;
using Component = Custom3DAvatarComponent_s;

// Reading the component's text replaces the whole component, so its two other columns must follow it.
constexpr auto kAvatarColumns =
    Columns(&Avatar::type, &Avatar::item_index, &Avatar::version, &Avatar::item_order, &Avatar::file_id,
            &Avatar::thumbnail,
            Computed<Text>(
                [](const Avatar& avatar) { return SerializeAvatarComponent(avatar.component); },
                [](Avatar& avatar, const Text& text) { avatar.component = ParseAvatarComponent(text); }),
            Computed<int>([](const Avatar& avatar) { return avatar.component.is_auto_generated; },
                          [](Avatar& avatar, int value) { avatar.component.is_auto_generated = value != 0; }),
            Nested(&Avatar::component, &Component::auto_generated_additional_data), Flag(&Avatar::is_temp))
        .AtLeast(10);

// Ties each bit of `fields` to the columns it writes. kComponent writes three columns, because two
// parts of the component are stored beside its text and must not fall behind it. The key and
// is_temp have no entry, so an update cannot move an avatar or make a temporary one lasting.
const FieldMask<Avatar> kFields(
    kWhereItemKey,
    {
        {Avatar::kVersion, "version", &Avatar::version},
        {Avatar::kOrder, "item_order", &Avatar::item_order},
        {Avatar::kFileId, "file_id", &Avatar::file_id},
        {Avatar::kThumbnail, "thumbnail", &Avatar::thumbnail},
        {Avatar::kComponent, "component", &Avatar::component, SerializeAvatarComponent},
        {Avatar::kComponent, "is_auto_generated", &Avatar::component, &Component::is_auto_generated},
        {Avatar::kComponent, "auto_generated_additional_data", &Avatar::component,
         &Component::auto_generated_additional_data},
    });

// Wraps around at the end of the range.
int Next(int number) { return static_cast<int>(int64_t{number} + 1); }

}  // namespace

// SetUserId supplies the table name. The insert and "select *" go by position, so the ten columns
// must stand in the order of kAvatarColumns. The added columns are the last three in that same
// order, so a table that gains them later ends up with the same layout.
CMeetingCustom3DAvatarData::CMeetingCustom3DAvatarData()
    : TableDataObject(
          {},
          {.create =
               "create table '%s' (type integer, item_index integer, version integer, item_order integer, file_id text,thumbnail text, component text, is_auto_generated integer, auto_generated_additional_data text, is_temp integer, primary key(type, item_index))",
           .addedColumns = {{"is_auto_generated", "integer"},
                            {"auto_generated_additional_data", "text"},
                            {"is_temp", "integer"}}}) {}

bool CMeetingCustom3DAvatarData::SetDataProvider(IQoroInternelDataProvider* /*provider*/, bool /*isOwner*/) {
  if (Dvn::GetProcessType() == kCleanUpProcessType) RemoveAllTempAvatars();
  return true;
}

// Switches the table and nothing else: avatars_ holds the former rows until LoadAvatars runs.
void CMeetingCustom3DAvatarData::SetUserId(const Text& userId, bool createNow) {
  table_.SwitchTo("qoro_custom_3d_avatar_" + userId, createNow);
}

// lasting_ points into avatars_, and sorting, adding or erasing moves the elements, so the
// pointers are rebuilt each time. Of three avatars with one temporary, lasting_ gets two.
void CMeetingCustom3DAvatarData::Arrange() {
  SortByOrder(avatars_);
  lasting_.clear();
  for (Avatar& avatar : avatars_) {
    if (!avatar.is_temp) lasting_.push_back(&avatar);
  }
}

// Null for an index outside the lasting avatars. The pointer is good until the list next changes.
Avatar* CMeetingCustom3DAvatarData::GetAvatarAt(int index) {
  Avatar** entry = ItemAt(lasting_, index);
  return entry ? *entry : nullptr;
}

// Pointers from GetAvatarAt and FindAvatar end here. With `clearReloadFlag` false the list is
// refreshed but NeedReload keeps its answer.
bool CMeetingCustom3DAvatarData::LoadAvatars(bool clearReloadFlag) {
  avatars_.clear();
  table_.ReadRows(table_.Statement("select * from '%s';"), &avatars_, kAvatarColumns);
  Arrange();
  if (clearReloadFlag) needReload_ = false;
  return true;
}

// The row goes first: if the insert fails, for instance because type and index are already taken,
// the list stays as it was.
bool CMeetingCustom3DAvatarData::AddAvatar(const Avatar& item) {
  if (!table_.Run(table_.Statement("insert into '%s' values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                   Fields(item, kAvatarColumns))))
    return false;
  avatars_.push_back(item);
  Arrange();
  return true;
}

// The new index is one above the highest of all listed avatars, whatever their type and temporary
// ones included: with indexes 1, 2 and 7 it is 8, and with an empty list 1. `key` is filled before
// the insert, so it means something only when the result is true.
bool CMeetingCustom3DAvatarData::AddNewAvatar(Avatar avatar, ItemKey* key) {
  const auto highest = std::ranges::max_element(avatars_, {}, &Avatar::item_index);
  avatar.type = kCustomType;
  avatar.item_index = highest == avatars_.end() ? 1 : Next(highest->item_index);
  avatar.item_order = avatar.item_index;
  if (key) *key = KeyOf(avatar);
  return AddAvatar(avatar);
}

bool CMeetingCustom3DAvatarData::AddAvatarWithThumbnail(const Component& component, const Text& thumbnail,
                                                        ItemKey* key) {
  // Versions start at 1 here, and UpdateAvatarComponent makes the next one 2.
  return AddNewAvatar({.version = 1, .thumbnail = thumbnail, .component = component}, key);
}

bool CMeetingCustom3DAvatarData::AddTempAvatar(const Component& component, ItemKey* key) {
  return AddNewAvatar({.component = component, .is_temp = 1}, key);
}

// An empty text means a stored avatar without a thumbnail; no value means no such avatar.
// RemoveAvatar goes on in the first case and fails in the second.
std::optional<Text> CMeetingCustom3DAvatarData::StoredThumbnail(const ItemKey& key) {
  if (const Avatar* listed = FindAvatar(key)) return listed->thumbnail;
  Avatar stored;
  if (!table_.ReadInto(
          table_.Statement("select * from '%s' where type=? and item_index=?", key.type, key.item_index),
          stored, kAvatarColumns))
    return std::nullopt;
  return stored.thumbnail;
}

bool CMeetingCustom3DAvatarData::RemoveAvatar(const ItemKey& key) {
  QLOG(kInfo) << "RemoveAvatar | id:" << key.type << " " << key.item_index << " ";
  // Read before the row is deleted, as the path would be lost with it. The file goes after the
  // row, so a failed delete leaves both in place.
  const std::optional<Text> thumbnail = StoredThumbnail(key);
  if (!thumbnail) return false;
  if (!table_.Run(DeleteByKey(table_, key))) return false;
  if (!thumbnail->IsEmpty()) RemoveFileSafely(*thumbnail);
  const Avatar* listed = FindAvatar(key);
  if (listed) {
    EraseItem(avatars_, listed);
    Arrange();
  }
  return true;
}

// The keys are copied first because RemoveAvatar changes avatars_ during the run. Temporary
// avatars count as well: one that `keep` does not name is removed.
bool CMeetingCustom3DAvatarData::RemoveAvatarNotInList(const std::vector<ItemKey>& keep) {
  const FunctionScopeLog scope("RemoveAvatarNotInList");
  std::vector<ItemKey> keys;
  for (const Avatar& avatar : avatars_) keys.push_back(KeyOf(avatar));
  return RemoveAllBut(keys, keep, [this](const ItemKey& key) { return RemoveAvatar(key); });
}

void CMeetingCustom3DAvatarData::RemoveAllTempAvatars() {
  const FunctionScopeLog scope("RemoveAllTempAvatars");
  // Collected first, since RemoveAvatar erases from the list this loop walks.
  std::vector<ItemKey> keys;
  for (const Avatar& avatar : avatars_) {
    if (avatar.is_temp) keys.push_back(KeyOf(avatar));
  }
  for (const ItemKey& key : keys) RemoveAvatar(key);
}

bool CMeetingCustom3DAvatarData::UpdateAvatar(const ItemKey& key, const Avatar& values, uint32_t fields) {
  // Without the thumbnail that its row names, the replaced file would outlast it.
  const std::optional<Text> replaced =
      fields & Avatar::kThumbnail ? StoredThumbnail(key) : std::optional<Text>();
  // A thumbnail change needs the stored row and fails without it; other changes skip that lookup.
  if ((fields & Avatar::kThumbnail && !replaced) ||
      !kFields.Update(table_, values, fields, key.type, key.item_index))
    return false;
  // Done after the update, so a failure keeps the old file. With an unchanged path the file stays,
  // because the row still names it.
  if (replaced && !replaced->IsEmpty() && *replaced != values.thumbnail) RemoveFileSafely(*replaced);
  kFields.Copy(FindAvatar(key), values, fields);
  Arrange();
  return true;
}

// A listed avatar of version 4 is stored as 5. For one that is not listed the version bit stays
// off, so its stored number is not overwritten by the default in `values`. The thumbnail is always
// replaced: an empty one clears the path and deletes the old file.
bool CMeetingCustom3DAvatarData::UpdateAvatarComponent(const ItemKey& key, const Component& component,
                                                       const Text& thumbnail) {
  Avatar values{.thumbnail = thumbnail, .component = component};
  uint32_t fields = Avatar::kThumbnail | Avatar::kComponent;
  if (const Avatar* listed = FindAvatar(key)) {
    values.version = Next(listed->version);
    fields |= Avatar::kVersion;
  }
  return UpdateAvatar(key, values, fields);
}

}  // namespace qoro_data
