/*
 * Keeps five image caches behind one interface and picks one by the `kind` number that most calls
 * take. The kind is the index into the array, so the order of its entries is part of what callers
 * rely on. One flag stands for all the caches and tells whether there are unsaved items.
 */
#pragma once

#include <array>

#include "meeting/assets/image_cache.h"

namespace qoro_data {

class CMeetingImageCacheMgr final : public IQXMeetingWebImageCacheData, public DataObject {
 public:
  using Item = MeetingImageCacheItem_s;

  bool AttachDB(sqlite3* mainDB, sqlite3* tempDB) override;
  // Detaching is attaching with null handles, so both go through the same code.
  void DetachDB() override { AttachDB(nullptr, nullptr); }

  bool IsCacheLoaded(uint32_t kind) override;
  bool LoadCache(uint32_t kind) override;
  int RemoveInvalidItems(uint32_t kind) override;
  int GetItemCount(uint32_t kind) override;
  const Item* GetItemAt(int index, uint32_t kind) override;
  const Item* GetItemByUrl(const Text& url, uint32_t kind) override;
  bool IsItemFileValid(const Text& url, uint32_t kind) override;
  bool RemoveItem(const Text& url, uint32_t kind) override;
  bool ClearCache(bool keepFiles, uint32_t kind) override;
  bool AddItem(const Item& item, uint32_t kind) override;
  bool ResetSizeAndTime(uint32_t mask, uint32_t kind) override;
  bool AddMemoryItem(Item& item, uint32_t kind) override;
  bool HasMemoryItems() override { return hasMemoryItems_; }
  bool SaveMemoryItems(uint32_t kind) override;
  const Item* GetItemByTypeAndDescName(uint32_t kind, int itemtype, const Text& descname) override;
  const Item* GetItemByTypeAndFileId(uint32_t kind, int itemtype, const Text& fileid) override;

 private:
  // Kinds 0 to 4 pass; 5 would already index past the end of caches_.
  bool IsKind(uint32_t kind) const { return kind < caches_.size(); }
  const Item* FindByType(uint32_t kind, int itemtype, Text Item::*field, const Text& value);
  // Asks the caches afresh, since one that has nothing unsaved says nothing about the others.
  void RecountMemoryItems() { hasMemoryItems_ = std::ranges::any_of(caches_, &ImageCache::HasUnsaved); }

  // By kind.
  std::array<ImageCache, 5> caches_ = {
      ImageCache("qoro_conf_web_image_cache"),     ImageCache("qoro_conf_avatar_image_cache"),
      ImageCache("qoro_conf_waitingroom_cache"),   ImageCache("qoro_conf_face_makeup_cache"),
      ImageCache("qoro_conf_polling_image_cache"),
  };
  // HasMemoryItems returns this without asking the caches, so it has to be set again whenever
  // their unsaved items change.
  bool hasMemoryItems_ = false;
};

}  // namespace qoro_data
