#pragma once

#include "qdata/types.h"

namespace qoro_data {

struct MeetingLayoutItem_s {
  // For UpdateLayout.
  enum Field : uint32_t {
    kSha256 = 0x001,
    kTitle = 0x002,
    kDescription = 0x004,
    kThumbnail = 0x008,
    kXml = 0x010,
    kLayout = 0x020,
    kType = 0x040,
    kVersion = 0x080,
    kUserId = 0x100,
    kTimestamp = 0x200,
  };

  Text layoutId;  // the key
  Text sha256;
  Text title;
  Text description;
  Text thumbnail;
  Text layout;
  Text xml;
  Text userid;
  int64_t version = 0;
  int64_t type = 0;
  int64_t timestamp = 0;  // microseconds since 1970; the store writes the current time, never the caller's

  bool operator==(const MeetingLayoutItem_s&) const = default;
};

// The custom video layouts of all users, listed in stored order. A failed write leaves the list as it was. A
// pointer is good until the list changes. One thread at a time.
class IQXMeetingLayoutData {
 public:
  virtual ~IQXMeetingLayoutData() = default;

  virtual void ReservedOp2() = 0;
  // Always true.
  virtual bool LoadLayouts() = 0;
  virtual bool ReservedOp4() = 0;
  virtual int GetLayoutCount() = 0;
  virtual MeetingLayoutItem_s* GetLayoutAt(int index) = 0;
  virtual bool DeleteLayoutAt(int index) = 0;
  // Loads first when the list is empty.
  virtual MeetingLayoutItem_s* FindLayout(const Text& layoutId) = 0;
  virtual bool AddLayout(const MeetingLayoutItem_s& item) = 0;
  virtual bool DeleteLayout(const Text& layoutId) = 0;
  // False when `fields` selects nothing.
  virtual bool UpdateLayout(const Text& layoutId, const MeetingLayoutItem_s& values, uint32_t fields) = 0;
};

}  // namespace qoro_data
