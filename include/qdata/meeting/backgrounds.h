#pragma once

#include "qdata/types.h"

namespace qoro_data {

// A background of this type stays listed whether its file is there or not.
inline constexpr int kUncheckedBackgroundType = 3;

struct MeetingSceneBackgroundItem_s {
  int type = 0;
  Text name;
  Text path;  // the key
  Text thumbPath;
  Text fileId;
  Text md5;

  bool operator==(const MeetingSceneBackgroundItem_s&) const = default;
};

// The scene backgrounds of one user, or the shared ones while there is none, listed by type. No file is ever
// deleted. A failed write leaves the list as it was. A pointer is good until the list changes. One thread at
// a time.
class IQXMeetingSceneBackgroundData {
 public:
  virtual ~IQXMeetingSceneBackgroundData() = default;

  // Always empties the list. `createTable` creates the table of a new user id.
  virtual void SetUserId(const Text& userId, bool createTable) = 0;
  // Always true.
  virtual bool LoadSceneBackgrounds() = 0;
  // Deletes the listed backgrounds whose files are missing or empty, and gives their number.
  virtual int RemoveMissingSceneBackgrounds() = 0;
  virtual int GetSceneBackgroundCount() = 0;
  virtual MeetingSceneBackgroundItem_s* GetSceneBackgroundAt(int index) = 0;
  virtual MeetingSceneBackgroundItem_s* FindSceneBackground(const Text& path) = 0;
  virtual bool AddSceneBackground(const MeetingSceneBackgroundItem_s& item) = 0;
  // False for a background that is not listed.
  virtual bool DeleteSceneBackground(const Text& path) = 0;
  virtual bool UpdateSceneBackgroundThumbPath(const Text& path, const Text& thumbPath) = 0;
};

struct MeetingVideoBackgroundItem_s {
  static constexpr int kStatusDeleted = 1;
  static constexpr uint8_t kTransientBits = 0b11;

  Text name;
  Text path;  // the key
  Text guid;
  Text thumbPath;
  Text fileId;
  int type = 0;
  int status = 0;
  Text md5;
  Text sha256;
  int64_t creationTime = 0;        // seconds since 1970
  int64_t meetingLastSetTime = 0;  // likewise
  int customIndex = 0;
  int addOrder = 0;  // of a transient background; not stored
  int featureoption = 0;
  uint8_t transientFlags = 0;  // not stored

  bool operator==(const MeetingVideoBackgroundItem_s&) const = default;
};

// The video backgrounds of one user, or the shared ones while there is none, listed by type, customIndex and
// addOrder. Transient backgrounds are only listed, never stored, and outlast loads and changes of user. A
// failed write leaves the list as it was. A pointer is good until the list changes. One thread at a time.
class IQXMeetingVideoBackgroundData {
 public:
  virtual ~IQXMeetingVideoBackgroundData() = default;

  // Always unloads. `createTable` creates or upgrades the table of a new user id; with `migrateSharedTable`,
  // a user who has no table yet takes over the shared backgrounds.
  virtual void SetUserId(const Text& userId, bool createTable, bool migrateSharedTable) = 0;
  // Leaves out a background of type 1 whose file is missing or empty. Always true.
  virtual bool LoadVideoBackgrounds(bool includeDeleted) = 0;
  virtual bool IsLoaded() = 0;
  virtual void ResetLoaded() = 0;
  // Deletes the listed backgrounds whose files are missing or empty, and gives their number.
  virtual int RemoveMissingVideoBackgrounds() = 0;

  virtual int GetVideoBackgroundCount() = 0;
  virtual MeetingVideoBackgroundItem_s* GetVideoBackgroundAt(int index) = 0;
  virtual MeetingVideoBackgroundItem_s* FindVideoBackground(const Text& path) = 0;
  virtual MeetingVideoBackgroundItem_s* FindVideoBackgroundByGuid(const Text& guid) = 0;

  // For a listed path these are true and do nothing. Otherwise they give `item` a guid and a creation time
  // where it has none.
  virtual bool AddVideoBackground(MeetingVideoBackgroundItem_s& item) = 0;
  // `item` needs one of kTransientBits, and gets its addOrder.
  virtual bool AddTransientVideoBackground(MeetingVideoBackgroundItem_s& item) = 0;
  // False for a background that is not listed. The types 0 and 2 are only marked as deleted, unless
  // `removeRow` is set.
  virtual bool DeleteVideoBackground(const Text& path, bool removeRow) = 0;
  virtual bool UpdateVideoBackgroundThumbPath(const Text& path, const Text& thumbPath) = 0;
  virtual bool SetVideoBackgroundStatus(const Text& path, int status) = 0;
  virtual bool SetVideoBackgroundFeatureOption(const Text& path, int featureoption) = 0;
  // Sets meetingLastSetTime to now. False for a background that is not listed, though its row changes.
  virtual bool TouchVideoBackground(const Text& path) = 0;
  // With their files. No other operation deletes a file.
  virtual void RemoveTransientVideoBackgrounds() = 0;
};

}  // namespace qoro_data
