#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "qdata/types.h"

// The records of the calendar store. What the coded numbers mean and in which unit times are is the host's
// business. The "protobuf_serialize_" fields are bytes and keep their full length; every other text is stored
// up to its first zero byte.
namespace qoro_data {

// Of one meeting, one is kept.
struct CalendarCloudRecording_s {
  Text meeting_id;  // stored as that of the meeting that holds it
  int64_t meeting_no = -1;
  Text topic;
  Text share_link;
  Text preview_url;
  Text recording_url;
  int64_t start_time = -1;
  int64_t duration = -1;
  Text passcode;
  int64_t is_processing = -1;
  Text clientIframe_url;

  bool operator==(const CalendarCloudRecording_s&) const = default;
};

// Of one location, one is kept.
struct CalendarLocalRecording_s {
  Text meeting_id;  // stored as that of the meeting that holds it
  Text machine_id;
  Text machine_name;
  int64_t meeting_no = -1;
  int64_t start_time = -1;
  Text topic;
  Text location;
  int64_t record_id = -1;

  bool operator==(const CalendarLocalRecording_s&) const = default;
};

// Of one user_id and send_timestamp, one is kept.
struct CalendarHistoryChatItem_s {
  Text user_id;
  Text user_name;
  Text send_msg;
  int64_t send_timestamp = -1;
  Text send_xmpp_msg;

  bool operator==(const CalendarHistoryChatItem_s&) const = default;
};

// Of one file_id, one is kept.
struct CalendarHistoryFile_s {
  Text file_id;
  Text owner_id;
  Text owner_jid;
  Text file_name;
  Text file_link;
  Text ext_name;
  int64_t file_size = 0;
  int64_t file_serv_type = 0;
  int64_t file_src_type = 0;

  bool operator==(const CalendarHistoryFile_s&) const = default;
};

struct CalendarHistoryFiles_s {
  int32_t status = -1;
  std::vector<CalendarHistoryFile_s> files;

  bool operator==(const CalendarHistoryFiles_s&) const = default;
};

// A shared link. Of one share_user_name and share_time, one is kept.
struct CalendarThirdFile_s {
  Text share_link;
  Text share_user_name;
  int64_t share_time = 0;
  int32_t source_type = 0;

  bool operator==(const CalendarThirdFile_s&) const = default;
};

struct CalendarThirdFiles_s {
  int32_t status = -1;
  std::vector<CalendarThirdFile_s> files;

  bool operator==(const CalendarThirdFiles_s&) const = default;
};

struct CalendarMeetingSummary_s {
  Text meeting_id;
  Text last_update_user_name;
  Text last_update_user_id;
  int64_t last_update_time_mils = -1;
  Text protobuf_serialize_smart_summary;
  Text protobuf_serialize_next_steps;
  Text summary_id;
  Text file_id;
  Text overview;

  bool operator==(const CalendarMeetingSummary_s&) const = default;
};

struct CalendarHistoryMeeting_s {
  Text meeting_id;
  Text host_id;
  Text host_name;
  Text topic;
  int64_t meeting_no = -1;
  int64_t origin_meeting_no = -1;
  Text meeting_master_event_id;
  Text description;
  Text occurence_time;
  int32_t meeting_type = -1;
  int64_t start_time = -1;
  int64_t end_time = -1;
  int64_t schedule_time = -1;
  int64_t schedule_end_time = -1;
  int64_t duration = -1;
  int32_t cloud_recording_status = -1;
  int32_t has_detail = 0;
  int32_t is_one_user_meeting = 0;
  int32_t has_meeting_summary = 0;
  int32_t participants_size = -1;
  Text protobuf_serialize_participants;

  // The details.
  std::vector<CalendarCloudRecording_s> cloud_recordings;
  std::vector<CalendarLocalRecording_s> local_recordings;
  std::vector<CalendarHistoryChatItem_s> chat_items;
  CalendarHistoryFiles_s history_files;
  CalendarThirdFiles_s third_files;
  CalendarMeetingSummary_s summary;

  bool operator==(const CalendarHistoryMeeting_s&) const = default;
};

struct SearchHistoryMeetingResult_s {
  // As it was last saved, and without its details, participants, end_time, meeting_master_event_id and
  // has_meeting_summary.
  CalendarHistoryMeeting_s meeting;
  Text offsets;  // of the matches, as SQLite's offsets() gives them
};

struct SearchHistoryMeetingParam_s {
  // Full-text syntax; its last word is a prefix. Only ASCII letters match in either case.
  Text keyword;
  // Bounds of start_time, both included. They apply, also one that is 0, unless both are 0.
  int64_t startTime = 0;
  int64_t endTime = 0;
  std::function<void(const Text& requestID, const std::vector<SearchHistoryMeetingResult_s>& results)>
      callback;
};

// Where the local copy of a calendar file lies.
struct CalendarFile_s {
  Text file_id;
  Text local_path;
  int64_t last_remote_modified_time = 0;
  int64_t last_local_modified_time = 0;
  int64_t size = 0;
  int32_t source_type = 0;

  bool operator==(const CalendarFile_s&) const = default;
};

// The automatic call of a calendar event.
struct AutoCall_s {
  Text event_id;
  int64_t start_time = -1;
  int64_t end_time = -1;
  int32_t action = 0;
  int64_t next_call_time = -1;

  bool operator==(const AutoCall_s&) const = default;
};

}  // namespace qoro_data
