/*
 * Records where waiting room videos lie on the disk, each under a unique name and with a time
 * stamp that serves to find the oldest. A list in memory mirrors the table, and the lookups use
 * only that list. Adding, deleting and updating refuse a video that lacks a name, a path or a
 * nonzero stamp.
 */
#include "meeting/assets/waiting_room_video_data.h"

namespace qoro_data {
namespace {

using Video = MeetingWaitingRoomVideoItem_s;

// Same order as in the table and in the insert below, since values are read and bound by position.
constexpr auto kVideoColumns =
    Columns(&Video::videoUniqueName, &Video::localVideoPath, &Video::timeStamp).AtLeast(3);

// A video with this time stamp or a later one is never the oldest.
constexpr uint64_t kLatestStamp = UINT64_MAX - 2;

// Read as unsigned, so a negative stamp becomes a huge one and counts as late: -1 turns into
// UINT64_MAX.
uint64_t StampOf(const Video& video) { return static_cast<uint64_t>(video.timeStamp); }

bool IsComplete(const Video& video) {
  return !video.videoUniqueName.IsEmpty() && !video.localVideoPath.IsEmpty() && video.timeStamp != 0;
}

}  // namespace

CMeetingWaitingRoomVideoData::CMeetingWaitingRoomVideoData()
    : TableDataObject(
          "qoro_conf_waiting_room_video_info",
          {.create =
               "create table qoro_conf_waiting_room_video_info (videoUniqueName text NOT NULL primary key, localVideoPath text NOT NULL, timeStamp integer64 NOT NULL);"}) {
}

bool CMeetingWaitingRoomVideoData::LoadWaitingRoomVideos() {
  videos_.clear();
  // SQLite ignores case in column names, so `timestamp` is the timeStamp column.
  return table_.ReadRows(Sql("select * from qoro_conf_waiting_room_video_info order by timestamp asc;"),
                         &videos_, kVideoColumns);
}

bool CMeetingWaitingRoomVideoData::AddWaitingRoomVideo(const Video& video) {
  if (!IsComplete(video) ||
      !table_.Run(Sql(
          "insert into qoro_conf_waiting_room_video_info     (videoUniqueName, localVideoPath, timeStamp) values (?, ?, ?);",
          Fields(video, kVideoColumns)))) {
    return false;
  }
  // Goes to the end whatever its stamp, so after this the list may no longer run from oldest to
  // newest.
  videos_.push_back(video);
  return true;
}

bool CMeetingWaitingRoomVideoData::DeleteWaitingRoomVideo(const Video& video) {
  // The name alone picks the row, yet the rest of the video has to be filled in as well.
  const Video* listed = IsComplete(video) ? Listed(video.videoUniqueName) : nullptr;
  if (!listed || !table_.Run(Sql("delete from qoro_conf_waiting_room_video_info where videoUniqueName=?;",
                                 video.videoUniqueName)))
    return false;
  EraseItem(videos_, listed);
  return true;
}

bool CMeetingWaitingRoomVideoData::UpdateWaitingRoomVideo(const Video& video) {
  if (!IsComplete(video)) return false;
  if (Video* listed = Listed(video.videoUniqueName)) *listed = video;
  return table_.Run(Sql(
      "update qoro_conf_waiting_room_video_info set     timeStamp=?, localVideoPath = ? where videoUniqueName=?;",
      video.timeStamp, video.localVideoPath, video.videoUniqueName));
}

bool CMeetingWaitingRoomVideoData::TouchWaitingRoomVideo(const Video& video) {
  // Only the name and the stamp of `video` are used. The path comes from the listed item, so
  // callers can leave it empty.
  Video* listed = Listed(video.videoUniqueName);
  if (!listed || video.timeStamp == 0) return false;
  listed->timeStamp = video.timeStamp;
  return UpdateWaitingRoomVideo(*listed);
}

bool CMeetingWaitingRoomVideoData::GetOldestWaitingRoomVideo(Video& out) {
  // Searches the whole list, since added and touched videos break the order of the load. Among
  // equal stamps the first one wins.
  const auto oldest = std::ranges::min_element(videos_, {}, StampOf);
  // When the oldest does not qualify, the next one is not tried.
  if (oldest == videos_.end() || StampOf(*oldest) >= kLatestStamp || !IsComplete(*oldest)) return false;
  out = *oldest;
  return true;
}

bool CMeetingWaitingRoomVideoData::GetWaitingRoomVideo(const Text& videoUniqueName, Video& out) {
  const Video* listed = Listed(videoUniqueName);
  // An unknown name leaves `out` as it was.
  if (listed) out = *listed;
  return listed != nullptr;
}

}  // namespace qoro_data
