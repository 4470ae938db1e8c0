#include "host.h"
#include "qdata/meeting/backgrounds.h"

namespace example {
namespace {

using namespace qoro_data;

const Step kStep(55, "Meeting backgrounds", [](Host& host) {
  IQXMeetingVideoBackgroundData& backgrounds = *host.client().GetMeetingVideoBackgroundData();
  backgrounds.SetUserId(kUserID, /*createTable=*/true, /*migrateSharedTable=*/true);
  MeetingVideoBackgroundItem_s harbour{.name = "Harbour at dawn", .path = host.DataDir() + "harbour.jpg"};
  Check(backgrounds.AddVideoBackground(harbour), "adding a background");

  backgrounds.LoadVideoBackgrounds(/*includeDeleted=*/false);
  for (int i = 0; i < backgrounds.GetVideoBackgroundCount(); ++i) {
    const MeetingVideoBackgroundItem_s& item = *backgrounds.GetVideoBackgroundAt(i);
    Say("The user's backgrounds have \"", item.name, "\" with the id ", item.guid, ".");
  }
});

}  // namespace
}  // namespace example
