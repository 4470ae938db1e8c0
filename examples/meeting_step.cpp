#include "host.h"
#include "qdata/meeting/history.h"
#include "qdata/meeting/meeting_data.h"

namespace example {
namespace {

using namespace qoro_data;

const Step kStep(50, "Meetings", [](Host& host) {
  const Text meetingId = "meeting-1";
  IQXMeetingHistoryData& history = *host.client().GetMeetingHistoryData();
  IQXMeetingHistory* record = history.CreateHistoryItem();
  record->SetMeetingId(meetingId);
  record->SetTopic("Planning");
  record->AddParticipant({.name = "Ada"});
  record->AddParticipant({.name = "Grace"});
  Check(history.SaveHistory(record) != IQXMeetingHistory::kNoId, "storing the meeting");
  history.ReleaseHistoryItem(record);
  Say("The history has the meeting \"", history.GetHistoryAt(0)->GetTopic(), "\" with ",
      history.GetHistoryAt(0)->GetParticipantCount(), " participants.");

  IConfChatData* chat = host.client().GetMeetingData()->GetConfChatData();
  IConfCCData* captions = host.client().GetMeetingData()->GetConfCCData();
  Check(chat && captions, "opening the meeting database");
  Check(chat->AddChatItems({{.confID = meetingId, .guid = "line-1", .content = "Can you hear me?"}}) &&
            captions->AddCCItem({.confID = meetingId, .guid = "caption-1", .content = "Loud and clear."}),
        "storing the chat line and the caption");

  std::vector<ConfChatItem_s> lines;
  std::vector<ConfCCItem_s> spoken;
  Check(chat->QueryChatItems(meetingId, &lines) && captions->QueryCCItems(meetingId, &spoken),
        "reading them");
  Say("Its chat says \"", lines.at(0).content, "\" and its captions \"", spoken.at(0).content, "\"");
});

}  // namespace
}  // namespace example
