/*
 * Keeps one list of video backgrounds made of rows from a table and of transient items, which are
 * added without a row. Loading replaces the former and leaves the latter, then sorts them
 * together. The setters each change a single column of the row with the given path. Transient
 * items go away through RemoveTransientVideoBackgrounds, which removes their files as well.
 */
#include "meeting/assets/video_background_data.h"

#include <tuple>

#include "platform/guid.h"
#include "storage/files/db_files.h"

namespace qoro_data {
namespace {

using Item = MeetingVideoBackgroundItem_s;

// Listed only while its file is there.
constexpr int kFileBoundType = 1;

bool IsTransient(const Item& item) { return (item.transientFlags & Item::kTransientBits) != 0; }

// Items of these types are by default only marked as deleted, so a load with includeDeleted can
// still list them.
bool KeepsRowWhenDeleted(const Item& item) { return item.type == 0 || item.type == 2; }

// Fills only what is missing, and does so in the caller's own item, so the caller learns the new
// guid and time.
void FillIdentity(Item& item) {
  if (item.guid.IsEmpty()) item.guid = Dvn::DvnGUID().GetStr();
  if (item.creationTime == 0) item.creationTime = Dvn::Time::Now().ToTimeT();
}

}  // namespace

bool CMeetingVideoBackgroundData::AttachDB(sqlite3* mainDB, sqlite3* /*tempDB*/) {
  table_.AttachDB(mainDB);
  return true;
}

void CMeetingVideoBackgroundData::Unload() {
  // Erases whatever is not transient. An item without a row could not be brought back by the next
  // load, so it has to stay.
  std::erase_if(items_, std::not_fn(IsTransient));
  loaded_ = false;
}

void CMeetingVideoBackgroundData::Sort() {
  // customIndex decides within a type, and addOrder within equal indexes: (1, 0, 5) comes before
  // (1, 2, 1).
  std::ranges::stable_sort(
      items_, {}, [](const Item& item) { return std::tuple(item.type, item.customIndex, item.addOrder); });
}

void CMeetingVideoBackgroundData::SetUserId(const Text& userId, bool createTable, bool migrateSharedTable) {
  table_.SetUserId(userId, createTable, migrateSharedTable);
  // The items with a row belong to the former user's table, so they must go before anything reads
  // the list.
  Unload();
}

bool CMeetingVideoBackgroundData::LoadVideoBackgrounds(bool includeDeleted) {
  Unload();
  for (Item& item : table_.LoadAll()) {
    if (!includeDeleted && item.status == Item::kStatusDeleted) continue;
    if (item.type != kFileBoundType || RowOfFileStays(item.path)) items_.push_back(std::move(item));
  }
  Sort();
  loaded_ = true;
  return true;
}

bool CMeetingVideoBackgroundData::AddVideoBackground(Item& item) {
  // A path already listed counts as success, and the given item is then neither stored nor filled
  // in.
  if (FindVideoBackground(item.path)) return true;
  FillIdentity(item);
  if (!table_.Insert(item)) return false;
  items_.push_back(item);
  Sort();
  return true;
}

bool CMeetingVideoBackgroundData::AddTransientVideoBackground(Item& item) {
  if (FindVideoBackground(item.path)) return true;
  FillIdentity(item);
  // Without a transient flag the item would vanish at the next Unload, as no row could bring it
  // back.
  if (!IsTransient(item)) return false;
  // The new item goes one past the highest addOrder: with 3, 7 and 5 listed it gets 8, in an empty
  // list 1.
  int64_t highest = 0;
  for (const Item& listed : items_) highest = std::max<int64_t>(highest, listed.addOrder);
  item.addOrder = static_cast<int>(highest + 1);
  items_.push_back(item);
  Sort();
  return true;
}

bool CMeetingVideoBackgroundData::DeleteVideoBackground(const Text& path, bool removeRow) {
  const Item* listed = FindVideoBackground(path);
  if (!listed) return false;
  // Type 2 is marked when removeRow is false and deleted when it is true; type 1 is deleted in
  // both cases.
  const bool keepRow = !removeRow && KeepsRowWhenDeleted(*listed);
  if (!(keepRow ? SetVideoBackgroundStatus(path, Item::kStatusDeleted) : table_.DeleteByPath(path)))
    return false;
  // The item leaves the list either way, even if its row stays.
  EraseItem(items_, listed);
  return true;
}

bool CMeetingVideoBackgroundData::UpdateVideoBackgroundThumbPath(const Text& path, const Text& thumbPath) {
  return table_.Set(items_, path, "thumbPath", &Item::thumbPath, thumbPath);
}

bool CMeetingVideoBackgroundData::SetVideoBackgroundStatus(const Text& path, int status) {
  return table_.Set(items_, path, "status", &Item::status, status);
}

bool CMeetingVideoBackgroundData::SetVideoBackgroundFeatureOption(const Text& path, int featureoption) {
  return table_.Set(items_, path, "featureoption", &Item::featureoption, featureoption);
}

bool CMeetingVideoBackgroundData::TouchVideoBackground(const Text& path) {
  // Writing the time is not enough: the path must also be listed for this to return true.
  return table_.Set(items_, path, "meetingLastSetTime", &Item::meetingLastSetTime,
                    Dvn::Time::Now().ToTimeT()) &&
         FindVideoBackground(path) != nullptr;
}

void CMeetingVideoBackgroundData::RemoveTransientVideoBackgrounds() {
  for (const Item& item : items_) {
    // An empty file too: nothing else would ever remove it.
    if (IsTransient(item)) RemoveFileSafely(item.path);
  }
  std::erase_if(items_, IsTransient);
}

}  // namespace qoro_data
