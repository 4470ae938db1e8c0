#pragma once

#include <vector>

#include "qdata/types.h"

namespace qoro_data {

// Complete when no text is empty and the time stamp is not 0.
struct MeetingWaitingRoomVideoItem_s {
  Text videoUniqueName;  // the key
  Text localVideoPath;
  int64_t timeStamp = 0;

  bool operator==(const MeetingWaitingRoomVideoItem_s&) const = default;
};

// The downloaded waiting-room videos, which all users share. The look-ups see the list only. Add, delete and
// update need a complete record. No file is ever deleted. One thread at a time.
class IQXMeetingWaitingRoomVideoData {
 public:
  virtual ~IQXMeetingWaitingRoomVideoData() = default;

  virtual int GetWaitingRoomVideoCount() = 0;
  virtual std::vector<MeetingWaitingRoomVideoItem_s> GetWaitingRoomVideos() = 0;
  virtual bool AddWaitingRoomVideo(const MeetingWaitingRoomVideoItem_s& video) = 0;
  // Compares the time stamps as unsigned numbers. False when that video is not complete.
  virtual bool GetOldestWaitingRoomVideo(MeetingWaitingRoomVideoItem_s& out) = 0;
  // The oldest first.
  virtual bool LoadWaitingRoomVideos() = 0;
  // False for a video that is not listed.
  virtual bool DeleteWaitingRoomVideo(const MeetingWaitingRoomVideoItem_s& video) = 0;
  // This and the next change the list even when the row cannot be changed.
  virtual bool UpdateWaitingRoomVideo(const MeetingWaitingRoomVideoItem_s& video) = 0;
  // Takes only the time stamp. False for a video that is not listed.
  virtual bool TouchWaitingRoomVideo(const MeetingWaitingRoomVideoItem_s& video) = 0;
  virtual bool HasWaitingRoomVideoRecord(const MeetingWaitingRoomVideoItem_s& video) = 0;
  virtual bool HasWaitingRoomVideo(const Text& videoUniqueName) = 0;
  virtual bool GetWaitingRoomVideo(const Text& videoUniqueName, MeetingWaitingRoomVideoItem_s& out) = 0;
};

}  // namespace qoro_data
