#pragma once

#include "qdata/phone/counted_record.h"

namespace qoro_data {

struct RecordingFields : simple_ref_count_t {
  Text id;
  Text owner_id;
  Text trans_id;
  int64_t create_time = 0;
  int32_t is_inbound = 0;
  Text from_name;
  Text from_phone_number;
  Text to_name;
  Text to_phone_number;
  Text attachment;
  uint32_t permission = 0;
  Text extension_id;
  int32_t extension_level = 0;  // not stored for a shared recording
  int32_t from_type = 0;
  int32_t to_type = 0;
  int32_t transcript_status = 0;
  int32_t recording_type = 0;
  int32_t mask_pii_flag = 0;
  Text call_log_v3_id;  // not stored for a shared recording
  int32_t is_complete = 0;
  int32_t rec_trans_status = 0;
  Text trans_lang;

  bool operator==(const RecordingFields&) const = default;
};

// One of the user's own call recordings.
struct qSipRecordingItemDataNew : RecordingFields {};

// A recording that was shared with the user.
struct qSipRecordingItemData : RecordingFields {};

// An extension whose recordings are shared with the user.
struct qSipRecordingSharedRelationData : simple_ref_count_t {
  Text extension_id;
  Text extension_name;
  int32_t extension_level = 0;
  int32_t recording_type = 0;
  uint32_t permission = 0;
  int32_t is_checked = 0;

  bool operator==(const qSipRecordingSharedRelationData&) const = default;
};

struct qRecordingTranscriptItemData : simple_ref_count_t {
  Text id;
  Text owner_id;
  int64_t recording_start = 0;
  int64_t recording_end = 0;
  uint32_t timeline_count = 0;
  Text timeline_infos;
  uint32_t asr_engine_type = 0;

  bool operator==(const qRecordingTranscriptItemData&) const = default;
};

// The values of `ownerType`: each has its own table of media files.
enum MediaOwnerType : int { kCallHistoryMedia = 0, kVoiceMailMedia = 1, kCallLogMedia = 2 };

// The audio of a call or a voicemail.
struct qMediaFileItemData : simple_ref_count_t {
  Text id;
  Text owner_id;
  uint32_t format = 0;
  Text remote_url;
  Text local_path;
  uint32_t duration = 0;
  Text play_uri;
  int64_t create_time = 0;
  Text attachment_path;

  bool operator==(const qMediaFileItemData&) const = default;
};

}  // namespace qoro_data
