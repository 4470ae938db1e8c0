#pragma once

#include <unordered_map>
#include <utility>
#include <vector>

#include "qdata/types.h"

namespace qoro_data {

// Of an avatar, and of an element.
struct Custom3DAvatarItemKey_s {
  int type = 0;
  int item_index = 0;

  auto operator<=>(const Custom3DAvatarItemKey_s&) const = default;
};

// What an avatar is composed of. A key of 0, and a part with a number below 1, are not read back.
struct Custom3DAvatarComponent_s {
  using Parts = std::unordered_map<int, std::pair<int, int>>;

  Parts parts;
  std::unordered_map<int, uint64_t> values;
  Parts extra_parts;  // those of the keys 20 and 21
  int is_auto_generated = 0;
  Text auto_generated_additional_data;

  bool operator==(const Custom3DAvatarComponent_s&) const = default;
};

struct Custom3DAvatarItem_s {
  // For UpdateAvatar.
  enum Field : uint32_t { kVersion = 1, kOrder = 2, kFileId = 4, kThumbnail = 8, kComponent = 16 };

  int type = 0;
  int item_index = 0;
  int version = 0;
  int item_order = 0;
  Text file_id;
  Text thumbnail;  // the file is deleted when it is replaced, and with the avatar
  Custom3DAvatarComponent_s component;
  int is_temp = 0;

  bool operator==(const Custom3DAvatarItem_s&) const = default;
};

// The avatars that one user has composed, listed by item_order. Nothing is stored before SetUserId. A failed
// write leaves the list as it was. A pointer is good until the list changes. One thread at a time.
class IQXMeetingCustom3DAvatarData {
 public:
  virtual ~IQXMeetingCustom3DAvatarData() = default;

  // `createNow` creates or upgrades the table of a new user id. The list stays until LoadAvatars.
  virtual void SetUserId(const Text& userId, bool createNow) = 0;
  // Always true.
  virtual bool LoadAvatars(bool clearReloadFlag) = 0;
  // A note that the host keeps for itself; it is set at first.
  virtual void SetNeedReload() = 0;
  virtual bool NeedReload() = 0;

  virtual bool AddAvatar(const Custom3DAvatarItem_s& item) = 0;
  // These make an avatar with the index after the highest listed one.
  virtual bool AddAvatarWithThumbnail(const Custom3DAvatarComponent_s& component, const Text& thumbnail,
                                      Custom3DAvatarItemKey_s* key) = 0;
  virtual bool AddTempAvatar(const Custom3DAvatarComponent_s& component, Custom3DAvatarItemKey_s* key) = 0;
  virtual bool RemoveAvatar(const Custom3DAvatarItemKey_s& key) = 0;
  // Of the listed avatars.
  virtual bool RemoveAvatarNotInList(const std::vector<Custom3DAvatarItemKey_s>& keep) = 0;
  // False when `fields` selects nothing.
  virtual bool UpdateAvatar(const Custom3DAvatarItemKey_s& key, const Custom3DAvatarItem_s& values,
                            uint32_t fields) = 0;
  // Also raises the version of a listed avatar.
  virtual bool UpdateAvatarComponent(const Custom3DAvatarItemKey_s& key,
                                     const Custom3DAvatarComponent_s& component, const Text& thumbnail) = 0;

  // Of these three, only FindAvatar sees temporary avatars.
  virtual int GetAvatarCount() = 0;
  virtual Custom3DAvatarItem_s* GetAvatarAt(int index) = 0;
  virtual Custom3DAvatarItem_s* FindAvatar(const Custom3DAvatarItemKey_s& key) = 0;

  virtual bool IsCustomAvatarType(int type) = 0;
  // The three maps as text, such as "1,1000,3|20,3000,1|;2,16777215|;". Parsing skips what is malformed.
  virtual Text SerializeComponent(const Custom3DAvatarComponent_s& component) = 0;
  virtual Custom3DAvatarComponent_s ParseComponent(const Text& text) = 0;
};

struct Custom3DAvatarElementItem_s {
  // For UpdateElementData.
  enum Field : uint32_t {
    kVersion = 0x001,
    kOrder = 0x002,
    kName = 0x004,
    kThumbnail = 0x008,
    kData = 0x010,
    kDataType = 0x020,
    kDataUrl = 0x040,
    kDataSha256 = 0x080,
    kDataVersion = 0x100,
    kBindTypes = 0x200,
  };

  int type = 0;
  int item_index = 0;
  int item_ver = 0;
  int item_order = 0;
  Text name;
  Text thumbnail;  // the file is deleted when it is replaced, and with the element
  Text data;       // likewise, but a replaced file stays until the next start
  int data_type = 0;
  std::vector<int> bind_types;
  Text data_url;
  Text data_sha256;
  int data_ver = 0;

  bool operator==(const Custom3DAvatarElementItem_s&) const = default;
};

struct Custom3DAvatarValueItem_s {
  int type = 0;
  int item_index = 0;
  int item_order = 0;
  Text name;
  uint64_t value = 0;

  bool operator==(const Custom3DAvatarValueItem_s&) const = default;
};

// It counts when `kind` is 1, `item_index` is positive, the type has a category and the text is a 32-bit
// number.
struct Custom3DAvatarValueSource_s {
  int type = 0;
  int item_index = 0;
  int item_order = 0;
  Text name;
  int kind = 0;
  Text value_text;
};

// The elements that avatars are composed of, which all users share, and the value items, which are not
// stored. Both are listed by category, and there by item_order. A failed write leaves the lists as they were.
// A pointer is good until its list changes. One thread at a time.
class IQXMeetingCustom3DAvatarElementData {
 public:
  virtual ~IQXMeetingCustom3DAvatarElementData() = default;

  // Has no effect.
  virtual void SetUserId(const Text& userId, bool createNow) = 0;
  // Leaves out the types without a category. Always true.
  virtual bool LoadElementData() = 0;
  // Notes that the host keeps for itself. They are set at first, and each load clears its own.
  virtual void SetNeedReloadElementData() = 0;
  virtual void SetNeedReloadValueItems() = 0;
  virtual bool NeedReloadElementData() = 0;
  virtual bool NeedReloadValueItems() = 0;

  virtual bool AddElementData(const Custom3DAvatarElementItem_s& item) = 0;
  virtual bool RemoveElementData(const Custom3DAvatarItemKey_s& key) = 0;
  // Of the listed elements.
  virtual bool RemoveElementDataNotInList(const std::vector<Custom3DAvatarItemKey_s>& keep) = 0;
  // False when `fields` selects nothing.
  virtual bool UpdateElementData(const Custom3DAvatarItemKey_s& key,
                                 const Custom3DAvatarElementItem_s& values, uint32_t fields) = 0;
  // Replaces the value items.
  virtual void LoadValueItems(const std::vector<Custom3DAvatarValueSource_s>& sources) = 0;

  virtual int GetElementDataCount(int category) = 0;
  virtual Custom3DAvatarElementItem_s* GetElementDataAt(int category, int index) = 0;
  virtual Custom3DAvatarElementItem_s* FindElementData(const Custom3DAvatarItemKey_s& key) = 0;
  // Whether any listed element's thumbnail is on the disk.
  virtual bool HasElementThumbnailFile() = 0;
  virtual int GetValueItemCount(int category) = 0;
  virtual Custom3DAvatarValueItem_s* GetValueItemAt(int category, int index) = 0;
  virtual Custom3DAvatarValueItem_s* FindValueItem(const Custom3DAvatarItemKey_s& key) = 0;
  // The extra elements are the elements of the categories 20 and 21.
  virtual int GetExtraElementDataCount(int category) = 0;
  virtual Custom3DAvatarElementItem_s* GetExtraElementDataAt(int category, int index) = 0;
  virtual Custom3DAvatarElementItem_s* FindExtraElementData(const Custom3DAvatarItemKey_s& key) = 0;

  // 0 where there is none.
  virtual int ElementTypeToCategory(int type) = 0;
  virtual int CategoryToElementType(int category) = 0;
  virtual int ValueTypeToCategory(int type) = 0;
  virtual int CategoryToValueType(int category) = 0;
  virtual int ExtraTypeToCategory(int type) = 0;
  virtual int CategoryToExtraType(int category) = 0;

  // "1/2/3/". Parsing skips what is no number.
  virtual Text SerializeBindTypes(const std::vector<int>& list) = 0;
  virtual std::vector<int> ParseBindTypes(const Text& text) = 0;
};

}  // namespace qoro_data
