#include "meeting/history/history_item.h"

#include "meeting/item_list.h"

namespace qoro_data {

bool CQoroMeetingHistoryItem::GetParticipantAt(uint32_t index, Participant& out) const {
  const Participant* participant = ItemAt(record_.participants, index);
  if (participant) out = *participant;
  return participant != nullptr;
}

Text CQoroMeetingHistoryItem::GetLastRecordPath() const {
  const size_t separator = record_.recordPath.view().rfind(';');
  return separator == std::string_view::npos ? record_.recordPath : record_.recordPath.Mid(separator + 1);
}

MeetingHistoryParticipant_s* CQoroMeetingHistoryItem::GetFlaggedParticipant() {
  const auto isFlagged = [](const Participant& participant) {
    return (participant.roleType & Participant::kFlagged) != 0;
  };
  if (!isFlagged(flagged_)) {
    const Participant* first = FindFirst(record_.participants, isFlagged);
    flagged_ = first ? *first : Participant();
  }
  return &flagged_;
}

void CQoroMeetingHistoryItem::AddFlaggedParticipant(const Participant& participant) {
  flagged_ = participant;
  AddParticipant(flagged_);
}

}  // namespace qoro_data
