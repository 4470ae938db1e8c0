#pragma once

#include <vector>

#include "qdata/types.h"

namespace qoro_data {

// A question or an answer.
struct QAMessageItem_s {
  static constexpr int kQuestion = 1;

  Text id;
  uint32_t state = 0;
  int type = 0;
  Dvn::Time timeStamp;  // stored in whole seconds
  Text body;
  Text senderJID;
  Text senderName;
  Text destJID;
  int markAsAnswered = 0;
  int isReaded = 0;
  int anonymous = 0;
  int isPrivate = 0;
  int liveAnswer = 0;
  int isDismissed = 0;
  uint32_t arrivalOrder = 0;
  Text questionID;  // of an answer
  // LoadMessages fills these three for a question. They are stored through operations of their own.
  std::vector<Text> answerIDs;
  std::vector<Text> answeringPanelists;
  std::vector<Text> operationJIDs;
  int isDeleted = 0;

  bool operator==(const QAMessageItem_s&) const = default;
};

// The questions and answers of one meeting at a time, in an encrypted file of that meeting's own (but see
// OpenMeeting). One thread at a time. An empty id is refused everywhere.
class IQoroPerMeetingData {
 public:
  // Closes the previous meeting. Its file is named after the id with each '/' and '+' made '_', so meetings
  // whose ids differ only there share one file. False for an id whose file would be one of the module's own
  // databases, and for a file that cannot be read; Close(true) then removes that file, unless a failing
  // disk, a missing key or the system (out of file descriptors or memory) kept it closed.
  virtual bool OpenMeeting(const Text& meetingId) = 0;
  virtual void Close(bool removeFile) = 0;

  // Appends the messages that were stored for `myJID`, oldest first.
  virtual bool LoadMessages(const Text& myJID, std::vector<QAMessageItem_s>* out) = 0;
  virtual bool AddMessage(const Text& myJID, const QAMessageItem_s& message) = 0;
  virtual bool UpdateMessage(const Text& myJID, const QAMessageItem_s& message) = 0;

  // False when the pair is stored already.
  virtual bool AddOperation(const Text& questionID, const Text& jID) = 0;
  virtual bool RemoveOperation(const Text& questionID, const Text& jID) = 0;
  // These store a pair that is stored already once more, and the question's list then holds it once more;
  // RemoveAnswering takes every copy.
  virtual bool AddAnswer(const Text& questionID, const Text& answerID) = 0;
  virtual bool AddAnswering(const Text& questionID, const Text& panelistID) = 0;
  virtual bool RemoveAnswering(const Text& questionID, const Text& panelistID) = 0;

  // With its answers and its three lists.
  virtual bool DeleteQuestion(const Text& questionID) = 0;
  virtual bool DeleteAnswer(const Text& answerID, const Text& questionID) = 0;
  // True also when no meeting is open.
  virtual bool DeleteAll() = 0;

 protected:
  ~IQoroPerMeetingData() = default;
};

}  // namespace qoro_data
