#pragma once

#include "meeting/item_list.h"
#include "meeting/meeting_table.h"
#include "qdata/meeting/image_cache.h"
#include "storage/files/db_files.h"

namespace qoro_data {

// One kind of image: its table, and its entries by url.
class ImageCache : public TableStore {
 public:
  using Item = MeetingImageCacheItem_s;

  explicit ImageCache(const Text& tableName);

  static bool HasValidFile(const Item& item);
  static bool HasValidFile(const Item& item, const FileLook& look);

  bool IsLoaded() const { return loaded_; }
  void Load();
  OwnedItems<Item>& Items() { return items_; }
  Item* Find(const Text& url);

  bool Add(const Item& item);
  bool Remove(const Text& url);
  int RemoveInvalid();
  bool Clear(bool keepFiles);
  bool ResetSizeAndTime(uint32_t mask);

  // Gives the entry of the item's url: a copy of the item, unless there was one before.
  Item& Remember(const Item& item);
  bool HasUnsaved() const;
  bool SaveUnsaved();

 private:
  OwnedItems<Item>::iterator PlaceOf(const Text& url);
  SQLExecParam DeleteByUrl(const Text& url) const;

  // Sorted, so that both an index and a url find their entry at once.
  OwnedItems<Item> items_;
  bool loaded_ = false;
};

}  // namespace qoro_data
