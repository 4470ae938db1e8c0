#pragma once

#include <mutex>

#include "meeting/chat_data.h"
#include "meeting/invitee_list_data.h"
#include "meeting/per_meeting_data.h"
#include "qdata/meeting/meeting_data.h"

namespace qoro_data {

class CQoroMeetingData final : public IQoroMeetingData, public DataObject {
 public:
  // Ends in "/". While it is empty nothing is opened.
  void SetDataDir(const Text& dataDir);
  // Closes the meeting database and the open meeting's file.
  void Close();

  void ReservedOp0() override {}
  bool ClearAllMeetingData() override;
  IConfChatData* GetConfChatData() override { return OpenMeetingDB() ? &chat_ : nullptr; }
  IConfCCData* GetConfCCData() override { return OpenMeetingDB() ? &captions_ : nullptr; }
  IQoroPerMeetingData* GetPerMeetingData() override { return OpenMeetingDB() ? &perMeeting_ : nullptr; }
  IConfInviteeListData* GetConfInviteeListData() override { return OpenMeetingDB() ? &invitees_ : nullptr; }
  bool BeginTransaction() override;
  bool CommitTransaction() override;

 private:
  // The handle; null when the database cannot be opened.
  sqlite3* OpenMeetingDB();
  void AttachMembers(sqlite3* db);

  // Two threads may be the first to ask for a member.
  std::mutex mutex_;
  Text dataDir_;
  OwnedDB db_;

  CQoroMeetingChatData chat_;
  CQoroMeetingCCData captions_;
  CQoroPerMeetingData perMeeting_;
  CMeetingInviteeListData invitees_;
};

}  // namespace qoro_data
