#pragma once

#include "qdata/types.h"

namespace qoro_data {

struct MeetingImageCacheItem_s {
  Text url;  // the key
  Text path;
  int64_t filesize = 0;
  int64_t timestamp = 0;
  Text descname;
  int itemtype = 0;
  Text fileid;
  int file_ver = 0;
  int saved = 0;  // 0 while the entry is only in memory
  Text sha256;

  bool operator==(const MeetingImageCacheItem_s&) const = default;
};

// Where downloaded images lie: five caches that all users share, each listed by url in byte order. The
// look-ups see the lists only. A pointer is good until its entry leaves the list. Any other kind is an empty
// cache that takes nothing. One thread at a time.
class IQXMeetingWebImageCacheData {
 public:
  enum Kind : uint32_t { kWeb = 0, kAvatar = 1, kWaitingRoom = 2, kFaceMakeup = 3, kPolling = 4 };
  // For ResetSizeAndTime.
  enum Reset : uint32_t { kResetSize = 1, kResetTime = 2 };

  virtual ~IQXMeetingWebImageCacheData() = default;

  virtual bool IsCacheLoaded(uint32_t kind) = 0;
  // Drops the entries that are only in memory. Always true.
  virtual bool LoadCache(uint32_t kind) = 0;
  // Deletes the entries that fail IsItemFileValid, but not their files, and gives their number.
  virtual int RemoveInvalidItems(uint32_t kind) = 0;
  virtual int GetItemCount(uint32_t kind) = 0;
  virtual const MeetingImageCacheItem_s* GetItemAt(int index, uint32_t kind) = 0;
  virtual const MeetingImageCacheItem_s* GetItemByUrl(const Text& url, uint32_t kind) = 0;
  // Whether the file has the entry's size, and that is not 0.
  virtual bool IsItemFileValid(const Text& url, uint32_t kind) = 0;

  // Leaves the file. This and ClearCache change the list even when the rows cannot be deleted.
  virtual bool RemoveItem(const Text& url, uint32_t kind) = 0;
  // False for a cache that is not loaded.
  virtual bool ClearCache(bool keepFiles, uint32_t kind) = 0;
  // Needs url, path and `saved`. False when the url is stored already.
  virtual bool AddItem(const MeetingImageCacheItem_s& item, uint32_t kind) = 0;
  // For kAvatar only: sets the selected fields of every row to 0, and loads.
  virtual bool ResetSizeAndTime(uint32_t mask, uint32_t kind) = 0;

  // Clears `item.saved`. An entry that has the url already stays.
  virtual bool AddMemoryItem(MeetingImageCacheItem_s& item, uint32_t kind) = 0;
  // Whether SaveMemoryItems is due for some kind.
  virtual bool HasMemoryItems() = 0;
  // What could not be stored stays in memory for the next call.
  virtual bool SaveMemoryItems(uint32_t kind) = 0;

  virtual const MeetingImageCacheItem_s* GetItemByTypeAndDescName(uint32_t kind, int itemtype,
                                                                  const Text& descname) = 0;
  virtual const MeetingImageCacheItem_s* GetItemByTypeAndFileId(uint32_t kind, int itemtype,
                                                                const Text& fileid) = 0;
};

}  // namespace qoro_data
