/*
 * Declares the store for waiting room videos, a table mirrored in a vector whose items are found
 * by their unique name.
 */
#pragma once

#include "meeting/item_list.h"
#include "meeting/meeting_table.h"
#include "qdata/meeting/waiting_room_videos.h"

namespace qoro_data {

class CMeetingWaitingRoomVideoData final : public TableDataObject, public IQXMeetingWaitingRoomVideoData {
 public:
  using Video = MeetingWaitingRoomVideoItem_s;

  CMeetingWaitingRoomVideoData();

  int GetWaitingRoomVideoCount() override { return CountOf(videos_); }
  // Returns a copy, so the caller may go on using it while videos are added or deleted here.
  std::vector<Video> GetWaitingRoomVideos() override { return videos_; }
  bool AddWaitingRoomVideo(const Video& video) override;
  bool GetOldestWaitingRoomVideo(Video& out) override;
  bool LoadWaitingRoomVideos() override;
  bool DeleteWaitingRoomVideo(const Video& video) override;
  bool UpdateWaitingRoomVideo(const Video& video) override;
  bool TouchWaitingRoomVideo(const Video& video) override;
  // Goes by the name alone: a video with another path or stamp still counts as recorded.
  bool HasWaitingRoomVideoRecord(const Video& video) override {
    return HasWaitingRoomVideo(video.videoUniqueName);
  }
  bool HasWaitingRoomVideo(const Text& videoUniqueName) override {
    return Listed(videoUniqueName) != nullptr;
  }
  bool GetWaitingRoomVideo(const Text& videoUniqueName, Video& out) override;

 private:
  // Points into the vector, so items can be changed in place, but adding, deleting or loading can
  // leave it dangling.
  Video* Listed(const Text& name) { return FindByText(videos_, &Video::videoUniqueName, name); }

  std::vector<Video> videos_;
};

}  // namespace qoro_data
