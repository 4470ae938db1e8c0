/*
 * Routes each call to the image cache of the given kind and keeps the count of entries that are
 * only in memory up to date. A kind is checked before it indexes the array, and an unknown one
 * leads to an empty or neutral result. Most operations that add, drop or save entries finish with
 * RecountMemoryItems, also when they failed, because a cache may have changed part of its entries
 * by then.
 */
#include "meeting/assets/image_cache_mgr.h"

namespace qoro_data {

bool CMeetingImageCacheMgr::AttachDB(sqlite3* mainDB, sqlite3* /*tempDB*/) {
  // All kinds share the main database, each with its own table.
  for (ImageCache& cache : caches_) cache.AttachDB(mainDB);
  return true;
}

bool CMeetingImageCacheMgr::IsCacheLoaded(uint32_t kind) { return IsKind(kind) && caches_[kind].IsLoaded(); }

// These drop entries that were only in memory, after which no save may be due.
bool CMeetingImageCacheMgr::LoadCache(uint32_t kind) {
  if (IsKind(kind)) caches_[kind].Load();
  RecountMemoryItems();
  return true;
}

int CMeetingImageCacheMgr::RemoveInvalidItems(uint32_t kind) {
  const int removed = IsKind(kind) ? caches_[kind].RemoveInvalid() : 0;
  RecountMemoryItems();
  return removed;
}

int CMeetingImageCacheMgr::GetItemCount(uint32_t kind) {
  return IsKind(kind) ? CountOf(caches_[kind].Items()) : 0;
}

const MeetingImageCacheItem_s* CMeetingImageCacheMgr::GetItemAt(int index, uint32_t kind) {
  return IsKind(kind) ? ItemAt(caches_[kind].Items(), index) : nullptr;
}

const MeetingImageCacheItem_s* CMeetingImageCacheMgr::GetItemByUrl(const Text& url, uint32_t kind) {
  // The cache owns the entry. Removing it or loading the cache again ends the pointer.
  return IsKind(kind) ? caches_[kind].Find(url) : nullptr;
}

bool CMeetingImageCacheMgr::IsItemFileValid(const Text& url, uint32_t kind) {
  const Item* item = GetItemByUrl(url, kind);
  // Looks at the file on each call, so the answer can change while the entry stays the same.
  return item && ImageCache::HasValidFile(*item);
}

bool CMeetingImageCacheMgr::RemoveItem(const Text& url, uint32_t kind) {
  const bool removed = IsKind(kind) && caches_[kind].Remove(url);
  // Needed even when the result is false: the cache drops a listed entry although its delete
  // failed.
  RecountMemoryItems();
  return removed;
}

bool CMeetingImageCacheMgr::ClearCache(bool keepFiles, uint32_t kind) {
  // A cache that was never loaded is left as it is, with its rows and files, since its list
  // doesn't show which files belong to it.
  if (!IsCacheLoaded(kind)) return false;
  const bool cleared = caches_[kind].Clear(keepFiles);
  RecountMemoryItems();
  return cleared;
}

// A stored entry takes the place of one of its url that was only in memory.
bool CMeetingImageCacheMgr::AddItem(const Item& item, uint32_t kind) {
  const bool added = IsKind(kind) && caches_[kind].Add(item);
  RecountMemoryItems();
  return added;
}

bool CMeetingImageCacheMgr::ResetSizeAndTime(uint32_t mask, uint32_t kind) {
  // Only the avatar cache supports this; other kinds give false with nothing run.
  return kind == kAvatar && caches_[kind].ResetSizeAndTime(mask);
}

bool CMeetingImageCacheMgr::AddMemoryItem(Item& item, uint32_t kind) {
  // Set before the kind is checked, so the caller's item is marked unsaved even when the call
  // fails.
  item.saved = 0;
  if (!IsKind(kind)) return false;
  // An entry of the url that is there already stays, and a stored one is not due.
  caches_[kind].Remember(item);
  RecountMemoryItems();
  return true;
}

bool CMeetingImageCacheMgr::SaveMemoryItems(uint32_t kind) {
  // An unknown kind has nothing to save and so counts as success.
  const bool saved = !IsKind(kind) || caches_[kind].SaveUnsaved();
  // A failed save may still have stored earlier batches, so the count is taken in either case.
  RecountMemoryItems();
  return saved;
}

const MeetingImageCacheItem_s* CMeetingImageCacheMgr::GetItemByTypeAndDescName(uint32_t kind, int itemtype,
                                                                               const Text& descname) {
  return FindByType(kind, itemtype, &Item::descname, descname);
}

const MeetingImageCacheItem_s* CMeetingImageCacheMgr::GetItemByTypeAndFileId(uint32_t kind, int itemtype,
                                                                             const Text& fileid) {
  return FindByType(kind, itemtype, &Item::fileid, fileid);
}

const MeetingImageCacheItem_s* CMeetingImageCacheMgr::FindByType(uint32_t kind, int itemtype,
                                                                 Text Item::*field, const Text& value) {
  if (!IsKind(kind)) return nullptr;
  // The list is sorted by url only, so this goes through the entries one by one. If several match,
  // the one with the lowest url is given.
  return FindFirst(caches_[kind].Items(),
                   [&](const Item& item) { return item.itemtype == itemtype && item.*field == value; });
}

}  // namespace qoro_data
