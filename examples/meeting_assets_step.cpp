/*
 * Adds one video background for the user and lists the user's backgrounds after the restart. Both
 * halves go through OpenBackgrounds, which sets the user before anything is added or loaded.
 */
#include "host.h"
#include "qdata/meeting/backgrounds.h"

namespace example {
namespace {

using namespace qoro_data;

IQXMeetingVideoBackgroundData& OpenBackgrounds(Host& host) {
  IQXMeetingVideoBackgroundData& backgrounds = *host.client().GetMeetingVideoBackgroundData();
  backgrounds.SetUserId(kUserID, /*createTable=*/true, /*migrateSharedTable=*/true);
  return backgrounds;
}

void Store(Host& host) {
  MeetingVideoBackgroundItem_s harbour{.name = "Harbour at dawn", .path = host.DataDir() + "harbour.jpg"};
  Check(OpenBackgrounds(host).AddVideoBackground(harbour), "adding a background");
  Say("A video background.");
}

void ReadBack(Host& host) {
  IQXMeetingVideoBackgroundData& backgrounds = OpenBackgrounds(host);

  // The list is loaded before the count and the items are read from it.
  backgrounds.LoadVideoBackgrounds(/*includeDeleted=*/false);
  // More than zero is enough, since a folder used before may hold further backgrounds.
  Check(backgrounds.GetVideoBackgroundCount() > 0, "reading the backgrounds");

  for (int i = 0; i < backgrounds.GetVideoBackgroundCount(); ++i) {
    const MeetingVideoBackgroundItem_s& item = *backgrounds.GetVideoBackgroundAt(i);
    // Store gives no id, so the guid printed here comes from the module.
    Say("The user's backgrounds have \"", item.name, "\" with the id ", item.guid, ".");
  }
}

const Step kStep(55, "Meeting backgrounds", Store, ReadBack);

}  // namespace
}  // namespace example
