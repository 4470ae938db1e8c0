#pragma once

#include <vector>

#include "qdata/types.h"

namespace qoro_data {

struct FaceMakeupItem_s {
  // For UpdateItem.
  enum Field : uint32_t {
    kThumb = 0x0001,
    kData = 0x0002,
    kDataUrl = 0x0004,
    kName = 0x0008,
    kVersion = 0x0010,
    kSortOrder = 0x0020,
    kDataVersion = 0x0040,
    kDataMd5 = 0x0080,
    kDataSha256 = 0x0100,
    kData2 = 0x0200,
    kData2Url = 0x0400,
    kData2Version = 0x0800,
    kData2Md5 = 0x1000,
    kBackground = 0x2000,
  };

  int type = 0;
  int item_index = 0;
  Text item_id;  // unique among the common items, and among a user's
  Text thumb;
  Text data;
  Text data_url;
  Text name;
  int item_ver = 0;
  int sort_order = 0;
  Text data_md5;
  Text data_sha256;
  Text background;
  int data_ver = 0;
  Text data2;
  Text data2_url;
  int data2_ver = 0;
  Text data2_md5;

  bool operator==(const FaceMakeupItem_s&) const = default;
};

// The face makeup that all users share, and the custom items, of type 3, of one user. Category 0 lists every
// item as it was read or added; a load and an add sort the categories 1 to 5 by sort_order, then item_index.
// No file is ever deleted. A failed write leaves the lists as they were. A pointer is good until its list
// changes. One thread at a time.
class IQXMeetingFaceMakeupData {
 public:
  virtual ~IQXMeetingFaceMakeupData() = default;

  // Whether it has a category.
  virtual bool IsFaceMakeupType(int type) = 0;
  // A new user id empties every list, and `createNow` creates or upgrades its table. With an empty one no
  // custom item can be stored.
  virtual void SetUserId(const Text& userId, bool createNow) = 0;
  // `includeAll` also lists the types without a category. Always true.
  virtual bool LoadItems(bool includeAll) = 0;
  virtual bool ReservedOp5() = 0;

  // On category 0.
  virtual int GetItemCount() = 0;
  virtual FaceMakeupItem_s* GetItemAt(int index) = 0;
  virtual bool RemoveItemAt(int index) = 0;
  virtual FaceMakeupItem_s* FindItem(int type, int itemIndex) = 0;
  virtual FaceMakeupItem_s* FindItemById(const Text& itemId) = 0;

  // A custom item with index 0 is stored with the next index from 1 to 1000000.
  virtual bool AddItem(const FaceMakeupItem_s& item) = 0;
  virtual bool RemoveItem(int type, int itemIndex) = 0;
  // False when `fields` selects nothing. It does not sort.
  virtual bool UpdateItem(int type, int itemIndex, const FaceMakeupItem_s& values, uint32_t fields) = 0;
  // Of the listed items that are not custom, by type and index.
  virtual void RemoveItemsNotInList(const std::vector<FaceMakeupItem_s>& keep) = 0;
  // False for an item that is not listed.
  virtual bool UpdateItemById(const Text& itemId, const FaceMakeupItem_s& values, uint32_t fields) = 0;

  virtual int GetItemCountByCategory(int category) = 0;
  virtual FaceMakeupItem_s* GetItemAtByCategory(int category, int index) = 0;
  // -1 where there is none. Category 1 has several types, and so gives -1.
  virtual int TypeToCategory(int type) = 0;
  virtual int CategoryToType(int category) = 0;
  virtual bool IsCustomType(int type) = 0;
  virtual bool IsCategory5Type(int type) = 0;

  // Gives `item` the custom type, the next index from 1000001 to 2000000, an id and a sort order.
  virtual bool AddCustomItem(FaceMakeupItem_s& item) = 0;
};

}  // namespace qoro_data
