#pragma once

#include <array>
#include <span>

#include "meeting/meeting_table.h"
#include "qdata/meeting/questions.h"
#include "storage/files/open_db.h"

namespace qoro_data {

using CQAQuestionOperationTable = MeetingTable;
using CQAAnsweringTable = MeetingTable;
using CQuestionAnswerRelationTable = MeetingTable;
using CQAMessageTable = MeetingTable;

class CQoroPerMeetingData final : public IQoroPerMeetingData {
 public:
  CQoroPerMeetingData();

  // Ends in "/".
  void SetFolder(const Text& folder) { folder_ = folder; }

  bool OpenMeeting(const Text& meetingId) override;
  void Close(bool removeFile) override;
  bool LoadMessages(const Text& myJID, std::vector<QAMessageItem_s>* out) override;
  bool AddMessage(const Text& myJID, const QAMessageItem_s& message) override;
  bool UpdateMessage(const Text& myJID, const QAMessageItem_s& message) override;
  bool AddOperation(const Text& questionID, const Text& jID) override;
  bool RemoveOperation(const Text& questionID, const Text& jID) override;
  bool AddAnswer(const Text& questionID, const Text& answerID) override;
  bool AddAnswering(const Text& questionID, const Text& panelistID) override;
  bool RemoveAnswering(const Text& questionID, const Text& panelistID) override;
  bool DeleteQuestion(const Text& questionID) override;
  bool DeleteAnswer(const Text& answerID, const Text& questionID) override;
  bool DeleteAll() override;

 private:
  std::array<MeetingTable*, 4> Tables() { return {&operations_, &answerings_, &answers_, &messages_}; }
  void CloseHandle();
  bool LoadQuestionLists(std::span<QAMessageItem_s> messages);

  Text folder_;
  // Outlasts an open that failed, so that Close can remove the file.
  Text path_;
  // The last OpenMeeting failed for the disk.
  bool diskFailed_ = false;
  Text meetingId_;
  OwnedDB db_;

  CQAQuestionOperationTable operations_;
  CQAAnsweringTable answerings_;
  CQuestionAnswerRelationTable answers_;
  CQAMessageTable messages_;
};

}  // namespace qoro_data
