#pragma once

#include "qdata/types.h"

namespace qoro_data {

struct MeetingWallpaperItem_s {
  Text wallpaper_id;  // the key
  Text title;
  Text file_url;
  Text file_sha256;
  Text file_thumb_url;
  Text file_thumb_sha256;
  Text filename;
  Text filename_thumb;
  int64_t last_using_time = 0;  // milliseconds since 1970
  uint32_t file_scenes = 0;
  uint32_t file_type = 0;

  bool operator==(const MeetingWallpaperItem_s&) const = default;
};

// The meeting wallpapers, which all users share, or the personal wallpapers of one user. No file is ever
// deleted. A pointer is good until the list changes. One thread at a time.
class IQXMeetingWallpaperData {
 public:
  virtual ~IQXMeetingWallpaperData() = default;

  // The list stays until RefreshData.
  virtual void SetUserId(const Text& userId) = 0;
  virtual bool RefreshData() = 0;
  virtual uint32_t GetCount() = 0;
  // The most recently used first.
  virtual bool SortItems() = 0;
  virtual const MeetingWallpaperItem_s* GetItemAt(int index) = 0;
  virtual const MeetingWallpaperItem_s* FindItem(const Text& wallpaperId) = 0;

  // These three set last_using_time to now.
  virtual bool AddItem(const Text& wallpaperId, const Text& title) = 0;
  virtual bool UpdateFile(const Text& wallpaperId, const Text& fileUrl, const Text& fileSha256,
                          const Text& filename) = 0;
  virtual bool UpdateThumb(const Text& wallpaperId, const Text& thumbUrl, const Text& thumbSha256,
                           const Text& thumbFilename) = 0;
  // False for a wallpaper that is not listed.
  virtual bool UpdateFileInfo(const Text& wallpaperId, uint32_t fileScenes, uint32_t fileType,
                              int64_t lastUsingTime) = 0;

  // The item leaves the list even when the database refuses the delete.
  virtual bool RemoveItem(const Text& wallpaperId) = 0;
  virtual bool ClearItems() = 0;
};

// Valid when no text is empty and the type is not 0.
struct PSWallpaperItem_s {
  Text wallpaperID;  // the key
  Text wallpaperPath;
  Text wallpaperName;
  uint32_t type = 0;

  bool operator==(const PSWallpaperItem_s&) const = default;
};

// The PS wallpapers of one user, listed in stored order. Nothing is stored before SetUserId. A pointer is
// good while its item is listed. One thread at a time.
class IQXPSWallpaperData {
 public:
  virtual ~IQXPSWallpaperData() = default;

  // The list stays until RefreshData.
  virtual void SetUserId(const Text& userId) = 0;
  // Lists the valid items, and deletes those whose files are missing or empty. Always true.
  virtual bool RefreshData() = 0;
  virtual uint32_t GetCount() = 0;
  virtual PSWallpaperItem_s* GetItemAt(uint32_t index) = 0;
  virtual PSWallpaperItem_s* FindItemByPath(const Text& wallpaperPath) = 0;
  virtual PSWallpaperItem_s* FindItemById(const Text& wallpaperID) = 0;
  virtual bool AddItem(const PSWallpaperItem_s& item) = 0;
  // Deletes the file too. This and UpdateItem change the list even when the row cannot be changed.
  virtual bool RemoveItem(const Text& wallpaperID) = 0;
  virtual bool UpdateItem(const PSWallpaperItem_s& item) = 0;
  virtual Text GetTableName() = 0;
};

class IQoroPSData {
 public:
  virtual IQXPSWallpaperData* GetPSWallpaperData() = 0;

 protected:
  ~IQoroPSData() = default;
};

}  // namespace qoro_data
