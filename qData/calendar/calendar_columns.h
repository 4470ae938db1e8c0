#pragma once

#include "qdata/calendar/records.h"
#include "storage/sql/columns.h"

// The columns of every calendar table, from which its statements are made. Tables are never altered: a change
// here needs a new schema version of its database. An Ignored column is no field of the record, and whoever
// inserts the row binds it.
namespace qoro_data {

// The spelling is part of the file format. SQLite goes by the "INT" in it.
inline constexpr char kTextKey[] = "TEXT primary key";
inline constexpr char kTextColumn[] = "TEXT";
inline constexpr char kIntOrMinus1[] = "INTERGER default -1";
inline constexpr char kIntOr0[] = "INTERGER default 0";
inline constexpr char kUntyped[] = "";

// clang-format off
template <>
inline constexpr auto kColumns<CalendarHistoryMeeting_s> = Columns(
    Col("meeting_id", kTextKey, &CalendarHistoryMeeting_s::meeting_id),
    Col("host_id", kTextColumn, &CalendarHistoryMeeting_s::host_id),
    Col("host_name", kTextColumn, &CalendarHistoryMeeting_s::host_name),
    Col("topic", kTextColumn, &CalendarHistoryMeeting_s::topic),
    Col("meeting_no", kIntOrMinus1, &CalendarHistoryMeeting_s::meeting_no),
    Col("origin_meeting_no", kIntOrMinus1, &CalendarHistoryMeeting_s::origin_meeting_no),
    Col("description", kTextColumn, &CalendarHistoryMeeting_s::description),
    Col("occurence_time", kTextColumn, &CalendarHistoryMeeting_s::occurence_time),
    Col("meeting_type", kIntOrMinus1, &CalendarHistoryMeeting_s::meeting_type),
    Col("start_time", kIntOrMinus1, &CalendarHistoryMeeting_s::start_time),
    Col("schedule_time", kIntOrMinus1, &CalendarHistoryMeeting_s::schedule_time),
    Col("schedule_end_time", kIntOrMinus1, &CalendarHistoryMeeting_s::schedule_end_time),
    Col("duration", kIntOrMinus1, &CalendarHistoryMeeting_s::duration),
    Col("cloud_recording_status", kIntOrMinus1, &CalendarHistoryMeeting_s::cloud_recording_status),
    Col("has_detail", kIntOrMinus1, &CalendarHistoryMeeting_s::has_detail),
    Col("is_one_user_meeting", kIntOrMinus1, &CalendarHistoryMeeting_s::is_one_user_meeting),
    Col("participants_size", kIntOrMinus1, &CalendarHistoryMeeting_s::participants_size),
    Col("protobuf_serialize_participants", kUntyped,
        &CalendarHistoryMeeting_s::protobuf_serialize_participants).AsBlob(),
    Col("end_time", kIntOrMinus1, &CalendarHistoryMeeting_s::end_time),
    Col("meeting_master_event_id", kTextColumn, &CalendarHistoryMeeting_s::meeting_master_event_id),
    Col("has_meeting_summary", kIntOrMinus1, &CalendarHistoryMeeting_s::has_meeting_summary));

inline constexpr auto kMeetingExtColumns = Columns(
    Col("meeting_id", kTextKey, Ignored()),
    Col("history_files_status", kIntOrMinus1, Ignored()),
    Col("third_files_status", kIntOrMinus1, Ignored()));

template <>
inline constexpr auto kColumns<CalendarCloudRecording_s> = Columns(
    Col("meeting_id", kTextKey, &CalendarCloudRecording_s::meeting_id),
    Col("meeting_no", kIntOrMinus1, &CalendarCloudRecording_s::meeting_no),
    Col("topic", kTextColumn, &CalendarCloudRecording_s::topic),
    Col("share_link", kTextColumn, &CalendarCloudRecording_s::share_link),
    Col("preview_url", kTextColumn, &CalendarCloudRecording_s::preview_url),
    Col("recording_url", kTextColumn, &CalendarCloudRecording_s::recording_url),
    Col("start_time", kIntOrMinus1, &CalendarCloudRecording_s::start_time),
    Col("duration", kIntOrMinus1, &CalendarCloudRecording_s::duration),
    Col("passcode", kTextColumn, &CalendarCloudRecording_s::passcode),
    Col("is_processing", kIntOrMinus1, &CalendarCloudRecording_s::is_processing),
    Col("clientIframe_url", kTextColumn, &CalendarCloudRecording_s::clientIframe_url));

template <>
inline constexpr auto kColumns<CalendarLocalRecording_s> = Columns(
    Col("meeting_id", kTextColumn, &CalendarLocalRecording_s::meeting_id),
    Col("machine_id", kTextColumn, &CalendarLocalRecording_s::machine_id),
    Col("machine_name", kTextColumn, &CalendarLocalRecording_s::machine_name),
    Col("meeting_no", kIntOrMinus1, &CalendarLocalRecording_s::meeting_no),
    Col("start_time", kIntOrMinus1, &CalendarLocalRecording_s::start_time),
    Col("topic", kTextColumn, &CalendarLocalRecording_s::topic),
    Col("location", kTextKey, &CalendarLocalRecording_s::location),
    Col("record_id", kIntOrMinus1, &CalendarLocalRecording_s::record_id));

template <>
inline constexpr auto kColumns<CalendarHistoryChatItem_s> = Columns(
    Col("user_id_with_timestamp", kTextKey, Ignored()),
    Col("meeting_id", kTextColumn, Ignored()),
    Col("user_id", kTextColumn, &CalendarHistoryChatItem_s::user_id),
    Col("user_name", kTextColumn, &CalendarHistoryChatItem_s::user_name),
    Col("send_msg", kTextColumn, &CalendarHistoryChatItem_s::send_msg),
    Col("send_timestamp", kIntOrMinus1, &CalendarHistoryChatItem_s::send_timestamp),
    Col("send_xmpp_msg", kTextColumn, &CalendarHistoryChatItem_s::send_xmpp_msg));

template <>
inline constexpr auto kColumns<CalendarHistoryFile_s> = Columns(
    Col("file_id", kTextKey, &CalendarHistoryFile_s::file_id),
    Col("meeting_id", kTextColumn, Ignored()),
    Col("owner_id", kTextColumn, &CalendarHistoryFile_s::owner_id),
    Col("owner_jid", kTextColumn, &CalendarHistoryFile_s::owner_jid),
    Col("file_name", kTextColumn, &CalendarHistoryFile_s::file_name),
    Col("ext_name", kTextColumn, &CalendarHistoryFile_s::ext_name),
    Col("file_size", kIntOr0, &CalendarHistoryFile_s::file_size),
    Col("file_serv_type", kIntOr0, &CalendarHistoryFile_s::file_serv_type),
    Col("file_link", kTextColumn, &CalendarHistoryFile_s::file_link),
    Col("file_src_type", kIntOr0, &CalendarHistoryFile_s::file_src_type));

template <>
inline constexpr auto kColumns<CalendarThirdFile_s> = Columns(
    Col("user_name_with_time_stamp", kTextKey, Ignored()),
    Col("meeting_id", kTextColumn, Ignored()),
    Col("share_link", kTextColumn, &CalendarThirdFile_s::share_link),
    Col("share_user_name", kTextColumn, &CalendarThirdFile_s::share_user_name),
    Col("share_time", kIntOr0, &CalendarThirdFile_s::share_time),
    Col("source_type", "TEXT default 0", &CalendarThirdFile_s::source_type));

template <>
inline constexpr auto kColumns<CalendarMeetingSummary_s> = Columns(
    Col("meeting_id", kTextKey, &CalendarMeetingSummary_s::meeting_id),
    Col("last_update_user_name", kTextColumn, &CalendarMeetingSummary_s::last_update_user_name),
    Col("last_update_user_id", kTextColumn, &CalendarMeetingSummary_s::last_update_user_id),
    Col("last_update_time_mils", kIntOrMinus1, &CalendarMeetingSummary_s::last_update_time_mils),
    Col("protobuf_serialize_smart_summary", kUntyped,
        &CalendarMeetingSummary_s::protobuf_serialize_smart_summary).AsBlob(),
    Col("protobuf_serialize_next_steps", kUntyped,
        &CalendarMeetingSummary_s::protobuf_serialize_next_steps).AsBlob(),
    Col("summary_id", kTextColumn, &CalendarMeetingSummary_s::summary_id),
    Col("file_id", kTextColumn, &CalendarMeetingSummary_s::file_id),
    Col("overview", kTextColumn, &CalendarMeetingSummary_s::overview));

inline constexpr auto kCalendarKeyValueColumns = Columns(
    Col("key", kTextKey, Ignored()),
    Col("value", "TEXT default -1", Ignored()));

template <>
inline constexpr auto kColumns<CalendarFile_s> = Columns(
    Col("file_id", kTextKey, &CalendarFile_s::file_id),
    Col("local_path", kTextColumn, &CalendarFile_s::local_path),
    Col("last_remote_modified_time", kIntOr0, &CalendarFile_s::last_remote_modified_time),
    Col("last_local_modified_time", kIntOr0, &CalendarFile_s::last_local_modified_time),
    Col("size", kIntOr0, &CalendarFile_s::size),
    Col("source_type", kIntOr0, &CalendarFile_s::source_type));

template <>
inline constexpr auto kColumns<AutoCall_s> = Columns(
    Col("event_id", kTextKey, &AutoCall_s::event_id),
    Col("start_time", kIntOrMinus1, &AutoCall_s::start_time),
    Col("end_time", kIntOrMinus1, &AutoCall_s::end_time),
    Col("action", kIntOr0, &AutoCall_s::action),
    Col("next_call_time", kIntOrMinus1, &AutoCall_s::next_call_time));
// clang-format on

}  // namespace qoro_data
