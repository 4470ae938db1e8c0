#include "phone/tables/recording_tables.h"

namespace qoro_data {

Schema CSipCallRecordingTable::Layout() const { return {.create = CreateFromColumns()}; }

Schema CSipCallSharedRecordingTable::Layout() const {
  return {
      .create =
          "create table shared_recording (id text primary key, create_time integer64, is_inbound integer, from_name text, from_phone_number text, to_name text, to_phone_number text, attachment text, permission integer,                      extension_id text, from_type integer, to_type integer, transcript_status integer, recording_type integer, owner_id text, trans_id text, mask_pii_flag integer, is_complete integer default 1, rec_trans_status integer default 6, trans_lang text default 'en');"};
}

// Unlike an insert, this stores is_complete as it is.
bool CSipCallSharedRecordingTable::Update(const qSipRecordingItemData& recording) {
  static constexpr auto kUpToMaskPiiFlag = kColumns<qSipRecordingItemData>.Slice<1, 17>();
  return Run(Sql(
      "update shared_recording set create_time=?, is_inbound=?, from_name=?, from_phone_number=?, to_name=?, to_phone_number=?, attachment=?, permission=?, extension_id=?, from_type=?, to_type=?, transcript_status=?, recording_type=?, owner_id=?, trans_id=?, mask_pii_flag=?, is_complete=?, rec_trans_status=?, trans_lang=? where id=?;",
      Sensitive(Fields(recording, kUpToMaskPiiFlag)), recording.is_complete, recording.rec_trans_status,
      recording.trans_lang, recording.id));
}

Schema CSipCallRecordingSharedRelationTable::Layout() const {
  return {
      .create =
          "create table recording_shared_relation (extension_id text primary key, extension_name text, extension_level integer, recording_type integer, permission integer, is_checked integer);"};
}

bool CSipCallRecordingSharedRelationTable::Add(const qSipRecordingSharedRelationData& relation) {
  return Run(Sql(
      "insert into recording_shared_relation (extension_id, extension_name, extension_level, recording_type, permission, is_checked) values (?,?,?,?,?,?);",
      Sensitive(relation)));
}

bool CSipCallRecordingSharedRelationTable::Update(const qSipRecordingSharedRelationData& relation) {
  return Run(Sql(
      "update recording_shared_relation set is_checked=?, permission=?, recording_type=?, extension_name=? where extension_id=?;",
      relation.is_checked != 0, relation.permission, relation.recording_type,
      Sensitive(relation.extension_name), relation.extension_id));
}

Schema CSipCallRecordingTranscriptTable::Layout() const {
  return {
      .create = WithName(
          "create table %1 (id text primary key, recording_start integer64, recording_end integer64, timeline_count integer, timeline_infos text, owner_id text, asr_engine_type integer default 0);")};
}

Schema CSipCallMediaFileTable::Layout() const {
  return {
      .create = WithName(
          "create table %1 (id text primary key, owner_id text, format integer, remote_url text, local_path text, duration integer default 0, play_uri text, create_time integer64 default 0, attachment_path text);"),
      .addedColumns = {{"attachment_path", "text"}}};
}

bool CSipCallMediaFileTable::Update(const qMediaFileItemData& file) {
  static constexpr auto kUpToPlayUri = kColumns<qMediaFileItemData>.Slice<1, 7>();
  return Run(Named(
      "update %1 set owner_id=?, format=?, remote_url=?, local_path=?, duration=?, play_uri=?, attachment_path=?  where id=?;",
      Sensitive(Fields(file, kUpToPlayUri)), Sensitive(file.attachment_path), file.id));
}

}  // namespace qoro_data
