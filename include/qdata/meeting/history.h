#pragma once

#include <vector>

#include "qdata/types.h"

namespace qoro_data {

struct MeetingHistoryParticipant_s {
  // A bit of roleType.
  static constexpr uint32_t kFlagged = 2;

  Text name;
  Text avatar;
  Text snsID;
  int snsType = 102;
  Text deviceID;
  uint32_t roleType = 0;

  bool operator==(const MeetingHistoryParticipant_s&) const = default;
};

// One meeting that the user took part in. Only IQXMeetingHistoryData makes these. The request id and the
// extra fields are the host's own and are not stored.
class IQXMeetingHistory {
 public:
  // The id of a record that is not stored.
  static constexpr int64_t kNoId = -1;

  virtual ~IQXMeetingHistory() = default;

  virtual int GetCallType() const = 0;
  virtual void SetCallType(int callType) = 0;
  virtual void SetMeetNo(int64_t meetNo) = 0;
  virtual int64_t GetMeetNo() const = 0;
  virtual void SetTopic(const Text& topic) = 0;
  virtual const Text& GetTopic() const = 0;
  virtual void SetJoinTime(const int64_t& joinTime) = 0;
  // -1 until it is set.
  virtual const int64_t& GetJoinTime() const = 0;
  virtual void SetDuration(int duration) = 0;
  virtual int GetDuration() const = 0;

  virtual void AddParticipant(const MeetingHistoryParticipant_s& participant) = 0;
  virtual uint32_t GetParticipantCount() const = 0;
  virtual bool GetParticipantAt(uint32_t index, MeetingHistoryParticipant_s& out) const = 0;

  virtual int64_t GetID() const = 0;

  // The record path may hold several paths, separated by ";".
  virtual bool IsRecordPathEmpty() const = 0;
  virtual const Text& GetRecordPath() const = 0;
  virtual void SetRecordPath(const Text& path) = 0;
  virtual const Text& GetExtraText1() const = 0;
  virtual void SetExtraText1(const Text& text) = 0;
  virtual const Text& GetExtraText2() const = 0;
  virtual void SetExtraText2(const Text& text) = 0;
  virtual const Text& GetExtraText3() const = 0;
  virtual void SetExtraText3(const Text& text) = 0;
  virtual void SetExtraInt1(int value) = 0;
  virtual int GetExtraInt1() const = 0;
  virtual const Text& GetRecordFilePrefix() const = 0;
  virtual void SetRecordFilePrefix(const Text& prefix) = 0;
  virtual Text GetLastRecordPath() const = 0;
  virtual void SetExtraInt2(int value) = 0;
  virtual int GetExtraInt2() const = 0;
  virtual const Text& GetExtraText5() const = 0;
  virtual void SetExtraText5(const Text& text) = 0;
  virtual const Text& GetExtraText4() const = 0;
  virtual void SetExtraText4(const Text& text) = 0;
  virtual int64_t GetExtraInt64() const = 0;
  virtual void SetExtraInt64(int64_t value) = 0;
  virtual void SetMeetingId(const Text& meetingId) = 0;
  virtual const Text& GetMeetingId() const = 0;
  virtual void SetSync2Web(int sync2Web) = 0;
  virtual int GetSync2Web() const = 0;
  virtual void SetRequestId(const Text& requestId) = 0;
  virtual const Text& GetRequestId() const = 0;

  // A copy, kept in this record, of a participant with kFlagged: the last one added as such, else the first.
  // An empty participant when there is none.
  virtual MeetingHistoryParticipant_s* GetFlaggedParticipant() = 0;
  virtual void AddFlaggedParticipant(const MeetingHistoryParticipant_s& participant) = 0;

  virtual void SetRecordOption(uint32_t option) = 0;
  virtual uint32_t GetRecordOption() const = 0;
  virtual bool IsRecordOptionBit0Clear() const = 0;
  virtual bool IsRecordOptionBit1Clear() const = 0;
};

// The meeting history. Its list holds the records of the active user, the last stored first: a login fills
// it, a logout empties it. Changes are stored at once. One thread at a time.
class IQXMeetingHistoryData {
 public:
  virtual ~IQXMeetingHistoryData() = default;

  // The caller owns what CreateHistoryItem, CloneHistoryItem and QueryHistoryByMeetNo give, and releases it.
  virtual IQXMeetingHistory* CreateHistoryItem() = 0;
  virtual bool ReleaseHistoryItem(IQXMeetingHistory* record) = 0;
  // Without id, call type, sync2Web, record file prefix, record option, request id and participants.
  virtual IQXMeetingHistory* CloneHistoryItem(const IQXMeetingHistory* record) = 0;

  virtual bool DeleteHistory(int64_t id) = 0;
  virtual bool DeleteHistoryByRequestId(const Text& requestId) = 0;
  virtual bool SetHistoryRequestId(const Text& requestId, int64_t id) = 0;
  virtual bool ClearHistoryRequestId(const Text& requestId) = 0;

  // Stores the record with its participants, gives it its id and lists a copy. Gives that id, or kNoId. A new
  // record needs an active user; if it then cannot be stored, it is listed all the same. A failed update
  // changes nothing.
  virtual int64_t SaveHistory(IQXMeetingHistory* record) = 0;
  // Takes the request id from the records that have it; result 0 also marks them as synced. Always true.
  virtual bool OnSync2WebResult(const Text& requestId, int result) = 0;
  // The listed records only.
  virtual bool DeleteAllHistory() = 0;

  // A listed record stays the list's.
  virtual uint32_t GetHistoryCount() = 0;
  virtual IQXMeetingHistory* GetHistoryAt(uint32_t index) = 0;
  virtual IQXMeetingHistory* GetHistoryByID(int64_t id) = 0;
  virtual IQXMeetingHistory* FindHistory(int64_t meetNo, int64_t joinTime) = 0;

  // Reads the active user's records of that number to the front of `out`, the last stored first.
  virtual bool QueryHistoryByMeetNo(int64_t meetNo, std::vector<IQXMeetingHistory*>* out) = 0;
  // The id of the user whose history has the record.
  virtual bool GetHistoryHostID(int64_t id, Text* out) = 0;
  // Changes the rows, not the list.
  virtual bool ReassignHistoryHost(const Text& newHostId, const std::vector<Text>& oldHostIds) = 0;
  virtual bool ReloadHistory(const Text& userId) = 0;
  // Of any user.
  virtual bool HasHistory() = 0;
};

}  // namespace qoro_data
