#pragma once

#include "phone/tables/phone_table.h"
#include "qdata/phone/recordings.h"

namespace qoro_data {

template <>
inline constexpr auto kColumns<qSipRecordingItemDataNew> = [] {
  using R = qSipRecordingItemDataNew;
  return Columns(Col("id", "text primary key", &R::id), Col("owner_id", "text", &R::owner_id),
                 Col("trans_id", "text", &R::trans_id), Col("create_time", "integer64", &R::create_time),
                 Col("is_inbound", "integer", Flag(&R::is_inbound, Reduced::kOnWrite)),
                 Col("from_name", "text", &R::from_name),
                 Col("from_phone_number", "text", &R::from_phone_number), Col("to_name", "text", &R::to_name),
                 Col("to_phone_number", "text", &R::to_phone_number),
                 Col("attachment", "text", &R::attachment), Col("permission", "integer", &R::permission),
                 Col("extension_id", "text", &R::extension_id),
                 Col("extension_level", "integer default 0", &R::extension_level),
                 Col("from_type", "integer", &R::from_type), Col("to_type", "integer", &R::to_type),
                 Col("transcript_status", "integer", &R::transcript_status),
                 Col("recording_type", "integer", &R::recording_type),
                 Col("mask_pii_flag", "integer", &R::mask_pii_flag),
                 Col("call_log_v3_id", "text", &R::call_log_v3_id),
                 Col("is_complete", "integer default 1", Flag(&R::is_complete, Reduced::kOnWrite)),
                 Col("rec_trans_status", "integer default 6", &R::rec_trans_status),
                 Col("trans_lang", "text default 'en'", &R::trans_lang))
      .ByName();
}();

class CSipCallRecordingTable final : public RecordTable<qSipRecordingItemDataNew> {
 public:
  explicit CSipCallRecordingTable(ConnectionSlot connection) : RecordTable(connection, "recording_table") {}

 private:
  Schema Layout() const override;
};

template <>
inline constexpr auto kColumns<qSipRecordingItemData> = [] {
  using R = qSipRecordingItemData;
  return Columns(Col("id", &R::id), Col("create_time", &R::create_time),
                 Col("is_inbound", Flag(&R::is_inbound, Reduced::kBothWays)), Col("from_name", &R::from_name),
                 Col("from_phone_number", &R::from_phone_number), Col("to_name", &R::to_name),
                 Col("to_phone_number", &R::to_phone_number), Col("attachment", &R::attachment),
                 Col("permission", &R::permission), Col("extension_id", &R::extension_id),
                 Col("from_type", &R::from_type), Col("to_type", &R::to_type),
                 Col("transcript_status", &R::transcript_status), Col("recording_type", &R::recording_type),
                 Col("owner_id", &R::owner_id), Col("trans_id", &R::trans_id),
                 Col("mask_pii_flag", &R::mask_pii_flag),
                 Col("is_complete", Flag(&R::is_complete, Reduced::kOnWrite)),
                 Col("rec_trans_status", &R::rec_trans_status), Col("trans_lang", &R::trans_lang))
      .ByName();
}();

class CSipCallSharedRecordingTable final : public RecordTable<qSipRecordingItemData> {
 public:
  explicit CSipCallSharedRecordingTable(ConnectionSlot connection)
      : RecordTable(connection, "shared_recording") {}

  bool Update(const qSipRecordingItemData& recording);

 private:
  Schema Layout() const override;
};

template <>
inline constexpr auto kColumns<qSipRecordingSharedRelationData> = [] {
  using R = qSipRecordingSharedRelationData;
  return Columns(Col("extension_id", &R::extension_id), Col("extension_name", &R::extension_name),
                 Col("extension_level", &R::extension_level), Col("recording_type", &R::recording_type),
                 Col("permission", &R::permission),
                 Col("is_checked", Flag(&R::is_checked, Reduced::kOnWrite)))
      .ByName();
}();

class CSipCallRecordingSharedRelationTable final : public RecordTable<qSipRecordingSharedRelationData> {
 public:
  explicit CSipCallRecordingSharedRelationTable(ConnectionSlot connection)
      : RecordTable(connection, "recording_shared_relation") {}

  bool Add(const qSipRecordingSharedRelationData& relation);
  bool Update(const qSipRecordingSharedRelationData& relation);

 private:
  Schema Layout() const override;
};

template <>
inline constexpr auto kColumns<qRecordingTranscriptItemData> = [] {
  using R = qRecordingTranscriptItemData;
  return Columns(Col("id", &R::id), Col("recording_start", &R::recording_start),
                 Col("recording_end", &R::recording_end), Col("timeline_count", &R::timeline_count),
                 Col("timeline_infos", &R::timeline_infos), Col("owner_id", &R::owner_id),
                 Col("asr_engine_type", &R::asr_engine_type))
      .ByName();
}();

class CSipCallRecordingTranscriptTable final : public RecordTable<qRecordingTranscriptItemData> {
 public:
  using RecordTable::RecordTable;

 private:
  Schema Layout() const override;
};

template <>
inline constexpr auto kColumns<qMediaFileItemData> = [] {
  using R = qMediaFileItemData;
  return Columns(Col("id", &R::id), Col("owner_id", &R::owner_id), Col("format", &R::format),
                 Col("remote_url", &R::remote_url), Col("local_path", &R::local_path),
                 Col("duration", &R::duration), Col("play_uri", &R::play_uri),
                 Col("create_time", &R::create_time), Col("attachment_path", &R::attachment_path))
      .ByName();
}();

class CSipCallMediaFileTable final : public RecordTable<qMediaFileItemData> {
 public:
  using RecordTable::RecordTable;

  bool Update(const qMediaFileItemData& file);

 private:
  Schema Layout() const override;
};

}  // namespace qoro_data
