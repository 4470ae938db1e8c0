#pragma once

#include <vector>

#include "qdata/meeting/history.h"

namespace qoro_data {

// The fields that a save stores and copies into the list.
struct HistoryRecord {
  int64_t id = IQXMeetingHistory::kNoId;
  int64_t meetNo = 0;
  Text topic;
  int64_t joinTime = -1;
  int duration = 0;
  Text recordPath;
  int callType = 0;
  int sync2Web = 0;
  Text recordFilePrefix;
  uint32_t recordOption = 0;
  Text meetingId;
  std::vector<MeetingHistoryParticipant_s> participants;
};

class CQoroMeetingHistoryItem final : public IQXMeetingHistory {
 public:
  using Participant = MeetingHistoryParticipant_s;

  explicit CQoroMeetingHistoryItem(HistoryRecord record = {}) : record_(std::move(record)) {}

  HistoryRecord& Record() { return record_; }

  int GetCallType() const override { return record_.callType; }
  void SetCallType(int callType) override { record_.callType = callType; }
  void SetMeetNo(int64_t meetNo) override { record_.meetNo = meetNo; }
  int64_t GetMeetNo() const override { return record_.meetNo; }
  void SetTopic(const Text& topic) override { record_.topic = topic; }
  const Text& GetTopic() const override { return record_.topic; }
  void SetJoinTime(const int64_t& joinTime) override { record_.joinTime = joinTime; }
  const int64_t& GetJoinTime() const override { return record_.joinTime; }
  void SetDuration(int duration) override { record_.duration = duration; }
  int GetDuration() const override { return record_.duration; }
  void AddParticipant(const Participant& participant) override {
    record_.participants.push_back(participant);
  }
  uint32_t GetParticipantCount() const override { return static_cast<uint32_t>(record_.participants.size()); }
  bool GetParticipantAt(uint32_t index, Participant& out) const override;
  int64_t GetID() const override { return record_.id; }
  bool IsRecordPathEmpty() const override { return record_.recordPath.IsEmpty(); }
  const Text& GetRecordPath() const override { return record_.recordPath; }
  void SetRecordPath(const Text& path) override { record_.recordPath = path; }
  const Text& GetExtraText1() const override { return extraText1_; }
  void SetExtraText1(const Text& text) override { extraText1_ = text; }
  const Text& GetExtraText2() const override { return extraText2_; }
  void SetExtraText2(const Text& text) override { extraText2_ = text; }
  const Text& GetExtraText3() const override { return extraText3_; }
  void SetExtraText3(const Text& text) override { extraText3_ = text; }
  void SetExtraInt1(int value) override { extraInt1_ = value; }
  int GetExtraInt1() const override { return extraInt1_; }
  const Text& GetRecordFilePrefix() const override { return record_.recordFilePrefix; }
  void SetRecordFilePrefix(const Text& prefix) override { record_.recordFilePrefix = prefix; }
  Text GetLastRecordPath() const override;
  void SetExtraInt2(int value) override { extraInt2_ = value; }
  int GetExtraInt2() const override { return extraInt2_; }
  const Text& GetExtraText5() const override { return extraText5_; }
  void SetExtraText5(const Text& text) override { extraText5_ = text; }
  const Text& GetExtraText4() const override { return extraText4_; }
  void SetExtraText4(const Text& text) override { extraText4_ = text; }
  int64_t GetExtraInt64() const override { return extraInt64_; }
  void SetExtraInt64(int64_t value) override { extraInt64_ = value; }
  void SetMeetingId(const Text& meetingId) override { record_.meetingId = meetingId; }
  const Text& GetMeetingId() const override { return record_.meetingId; }
  void SetSync2Web(int sync2Web) override { record_.sync2Web = sync2Web; }
  int GetSync2Web() const override { return record_.sync2Web; }
  void SetRequestId(const Text& requestId) override { requestId_ = requestId; }
  const Text& GetRequestId() const override { return requestId_; }
  Participant* GetFlaggedParticipant() override;
  void AddFlaggedParticipant(const Participant& participant) override;
  void SetRecordOption(uint32_t option) override { record_.recordOption = option; }
  uint32_t GetRecordOption() const override { return record_.recordOption; }
  bool IsRecordOptionBit0Clear() const override { return (record_.recordOption & 1) == 0; }
  bool IsRecordOptionBit1Clear() const override { return (record_.recordOption & 2) == 0; }

 private:
  HistoryRecord record_;
  Participant flagged_;
  Text requestId_;
  Text extraText1_;
  Text extraText2_;
  Text extraText3_;
  Text extraText4_;
  Text extraText5_;
  int extraInt1_ = 0;
  int extraInt2_ = 0;
  int64_t extraInt64_ = 0;
};

}  // namespace qoro_data
