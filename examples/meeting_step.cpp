/*
 * Stores a meeting with two participants, a chat line and a caption, then prints them after the
 * restart. The history record and the two kinds of text live in separate data objects, and the
 * meeting id ties them together.
 */
#include "host.h"
#include "qdata/meeting/history.h"
#include "qdata/meeting/meeting_data.h"

namespace example {
namespace {

using namespace qoro_data;

constexpr char kMeetingId[] = "meeting-1";

void Store(Host& host) {
  IQXMeetingHistoryData& history = *host.client().GetMeetingHistoryData();
  // The history object creates the record and takes it back in ReleaseHistoryItem, so it is not
  // deleted here. It has to be saved before it is released.
  IQXMeetingHistory* record = history.CreateHistoryItem();
  record->SetMeetingId(kMeetingId);
  record->SetTopic("Planning");
  record->AddParticipant({.name = "Ada"});
  record->AddParticipant({.name = "Grace"});
  // SaveHistory gives an id, and kNoId stands for a failure.
  Check(history.SaveHistory(record) != IQXMeetingHistory::kNoId, "storing the meeting");
  history.ReleaseHistoryItem(record);

  IConfChatData* chat = host.client().GetMeetingData()->GetConfChatData();
  IConfCCData* captions = host.client().GetMeetingData()->GetConfCCData();
  // Both pointers are checked before use, since either can be null.
  Check(chat && captions, "opening the meeting database");
  Check(chat->AddChatItems({{.confID = kMeetingId, .guid = "line-1", .content = "Can you hear me?"}}) &&
            captions->AddCCItem({.confID = kMeetingId, .guid = "caption-1", .content = "Loud and clear."}),
        "storing the chat line and the caption");
  Say("A meeting with a chat line and a caption.");
}

void ReadBack(Host& host) {
  IQXMeetingHistory* record = host.client().GetMeetingHistoryData()->GetHistoryAt(0);
  Check(record, "reading the history");
  Say("The history has the meeting \"", record->GetTopic(), "\" with ", record->GetParticipantCount(),
      " participants.");

  IQoroMeetingData& meetings = *host.client().GetMeetingData();

  std::vector<ConfChatItem_s> lines;
  std::vector<ConfCCItem_s> spoken;
  Check(meetings.GetConfChatData()->QueryChatItems(kMeetingId, &lines) &&
            meetings.GetConfCCData()->QueryCCItems(kMeetingId, &spoken),
        "reading them");
  // A query can succeed without finding a row; at(0) then throws instead of reading past the end.
  Say("Its chat says \"", lines.at(0).content, "\" and its captions \"", spoken.at(0).content, "\"");
}

const Step kStep(50, "Meetings", Store, ReadBack);

}  // namespace
}  // namespace example
