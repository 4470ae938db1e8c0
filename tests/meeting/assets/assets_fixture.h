#pragma once

#include "../meeting_fixture.h"
#include "qdata/meeting/avatars.h"
#include "qdata/meeting/backgrounds.h"
#include "qdata/meeting/face_makeup.h"
#include "qdata/meeting/image_cache.h"
#include "qdata/meeting/waiting_room_videos.h"

namespace qoro_data::test {

// Would end a quoted name, and act as a format, if it were pasted into a statement.
inline constexpr char kAwkwardUser[] = "o'brien\"; --'%s'%1";

class AssetsTest : public MeetingTest {
 public:
  IQXMeetingCustom3DAvatarData& avatars() { return *client().GetMeetingCustom3DAvatarData(); }
  IQXMeetingCustom3DAvatarElementData& elements() { return *client().GetMeetingCustom3DAvatarElementData(); }
  IQXMeetingFaceMakeupData& makeup() { return *client().GetMeetingFaceMakeupData(); }
  IQXMeetingLayoutData& layouts() { return *records().GetMeetingLayoutData(); }
  IQXMeetingSceneBackgroundData& scenes() { return *client().GetMeetingSceneBackgroundData(); }
  IQXMeetingVideoBackgroundData& backgrounds() { return *client().GetMeetingVideoBackgroundData(); }
  IQXMeetingWaitingRoomVideoData& videos() { return *client().GetMeetingWaitingRoomVideoData(); }
  IQXMeetingWallpaperData& wallpapers() { return *records().GetMeetingWallpaperData(); }
  IQXMeetingWallpaperData& personal() { return *records().GetPersonalWallpaperData(); }
  IQXPSWallpaperData& ps() { return *client().GetPSData()->GetPSWallpaperData(); }
  IQXMeetingWebImageCacheData& images() { return *client().GetMeetingWebImageCacheData(); }
};

// `field` of at(0), at(1) and so on, up to the first null.
template <class At, class Item, class T>
std::vector<T> Walk(At at, T Item::*field) {
  std::vector<T> values;
  while (const Item* item = at(static_cast<int>(values.size()))) values.push_back(item->*field);
  return values;
}

}  // namespace qoro_data::test
