#include "phone/tables/message_tables.h"

#include "phone/phone_log.h"

namespace qoro_data {

Schema CSipCallSessionTable::Layout() const {
  return {
      .create =
          "create table if not exists message_session_table (session_id text primary key, me text, others text,                      update_time integer64 default 0, unread_count integer default 0, draft_text text, last_viewed_message_id text, sync_token text,                      latest_message text, more_old_messages integer default 0, draft_filelist text, push_notification_mute_status integer default 0, engaged text, forward text,opt_connect_status, transfer text);",
      .addedColumns = {{"draft_filelist", "text default ''"},
                       {"push_notification_mute_status", "integer default 0"},
                       {"engaged", "text default ''"},
                       {"forward", "text default ''"},
                       {"opt_connect_status", "integer default 0"},
                       {"transfer", "text default ''"}}};
}

bool CSipCallSessionTable::QueryAllSessions(RecordList<qSipMessageSessionItemData>& out) {
  return Select(out, " order by update_time desc");
}

Schema CSipCallMessageTable::Layout() const {
  return {
      .create = WithName(
          "create table if not exists %1 (message_id text primary key, session_id text, local_sid text, previous_msg_id text,             from_contact text, to_contact text, owner_contact text,             direction integer  default 0, msg_type integer default 0, msg_text text, msg_segment_count integer default 0,             media_urls text, create_time integer64  default 0, update_time integer64 default 0,             send_status integer default 0, read_status integer default 0, send_error_code integer default 0,             need_sync integer default 0, forward text,version integer default 0,need_upgrade integer default 0,opt_auto_message integer default 0,message_flag integer default 0);"),
      .addedColumns = {{"forward", "text"},
                       {"version", "integer default 0"},
                       {"need_upgrade", "integer default 0"},
                       {"opt_auto_message", "integer default 0"},
                       {"message_flag", "integer default 0"}}};
}

bool CSipCallMessageTable::AddMessage(const qSipMessageItemData* message) { return message && Add(*message); }

bool CSipCallMessageTable::UpdateMessage(const qSipMessageItemData* message) {
  return message && Update(*message);
}

bool CSipCallMessageTable::UpdateAllReadStatus(uint32_t status) {
  return Run(Named("update %1 set read_status=?;", status));
}

bool CSipCallMessageTable::UpdateAllNeedSync(uint32_t needSync) {
  return Run(Named("update %1 set need_sync=?;", needSync));
}

bool CSipCallMessageTable::DeleteMessage(const Text& messageID) { return Delete(messageID); }

bool CSipCallMessageTable::DeleteMessageByLocalSid(const Text& localSid) {
  return DeleteWhere("local_sid", localSid);
}

bool CSipCallMessageTable::DeleteMessageBySessionId(const Text& sessionID) {
  return DeleteWhere("session_id", sessionID);
}

bool CSipCallMessageTable::ClearAllMessage() { return ClearAll(); }

bool CSipCallMessageTable::QueryMessage(const Text& messageID, qSipMessageItemData* out) {
  return out && Query(messageID, *out);
}

bool CSipCallMessageTable::QueryLatestMessages(qSipMessageItemData* out) {
  return out && QueryOne(Named("select * from %1 order by create_time desc limit 1;"), *out) &&
         !out->message_id.IsEmpty();
}

bool CSipCallMessageTable::QueryMessageBySessionId(const Text& sessionID, qSipMessageItemData* out) {
  return out && QueryWhere("session_id", sessionID, *out) && !out->message_id.IsEmpty();
}

bool CSipCallMessageTable::QueryAllMessages(RecordList<qSipMessageItemData>& out) {
  return Select(out, " order by create_time desc");
}

bool CSipCallMessageTable::QueryAllMessagesToMap(std::map<Text, Ref<qSipMessageItemData>>& out) {
  return ForEachRecord(
      [&out](const Ref<qSipMessageItemData>& message) { out[message->message_id] = message; });
}

bool CSipCallMessageTable::DropTable() { return Drop(); }

Schema CSipCallMessageFileTable::Layout() const {
  return {
      .create = WithName(
          "create table if not exists %1 (file_id text primary key, file_name text , file_type integer default 0, local_path text, file_size integer default 0,     picture_preview_path text, picture_preview_downloaded integer default 0, downloaded integer default 0, session_id text,     av_len_seconds integer default 0, is_played integer default 0, ft_state integer default 0, transferred_size integer default 0,     timestamp integer64 default 0, message_id text, is_from_db integer default 0, web_file_id text, local_sid text, preview_ft_stat integer default 0);"),
      .addedColumns = {{"preview_ft_stat", "integer default 0"}}};
}

bool CSipCallMessageFileTable::AddFile(const qSipCallMMFileData* file) { return file && Add(*file); }

bool CSipCallMessageFileTable::DeleteFileBySessionId(const Text& sessionID) {
  return DeleteWhere("session_id", sessionID);
}

bool CSipCallMessageFileTable::DeleteFileByMessageId(const Text& messageID) {
  return DeleteWhere("message_id", messageID);
}

bool CSipCallMessageFileTable::DeleteFileByLocalSid(const Text& localSid) {
  return DeleteWhere("local_sid", localSid);
}

bool CSipCallMessageFileTable::DeleteFileByLocalSidAndMessageId(const Text& localSid, const Text& messageID) {
  return !localSid.IsEmpty() &&
         Run(Named("delete from %1 where local_sid=? and message_id=?;", localSid, messageID));
}

bool CSipCallMessageFileTable::ClearAllFiles() { return ClearAll(); }

bool CSipCallMessageFileTable::UpdateFile(const qSipCallMMFileData* file) { return file && Update(*file); }

bool CSipCallMessageFileTable::QueryFile(const Text& webFileID, qSipCallMMFileData* out) {
  return out && QueryWhere("web_file_id", webFileID, *out);
}

bool CSipCallMessageFileTable::QueryFilesOfSession(const Text& sessionID,
                                                   RecordList<qSipCallMMFileData>& out) {
  return Select(out, " where session_id=? order by timestamp desc", sessionID);
}

bool CSipCallMessageFileTable::QueryFilesOfMessage(const Text& messageID,
                                                   RecordList<qSipCallMMFileData>& out) {
  return Select(out, " where message_id=?", messageID);
}

bool CSipCallMessageFileTable::QueryAllFiles(RecordList<qSipCallMMFileData>& out) {
  return Select(out, " order by timestamp desc");
}

Schema CSipCallFileDownloadInfoTable::Layout() const {
  return {
      .create =
          "create table if not exists file_downloadinfo_table (web_file_id text primary key, local_path text , preview_path text,                         downloaded integer default 0, preview_downloaded integer default 0, ft_stat integer default 0, transferred_size integer default 0, preview_ft_stat integer default 0);",
      .addedColumns = {{"preview_ft_stat", "integer default 0"}}};
}

bool CSipCallFileDownloadInfoTable::AddFileDownloadInfo(const qSipcallFileDownloadInfo* info) {
  return info && Add(*info);
}

bool CSipCallFileDownloadInfoTable::DeleteFileDownloadInfo(const Text& webFileID) {
  PHONE_LOG(kInfo) << "CSipCallFileDownloadInfoTable::DeleteFileDownloadInfo, web file id: " << webFileID;
  return Delete(webFileID);
}

bool CSipCallFileDownloadInfoTable::UpdateFileDownloadInfo(const qSipcallFileDownloadInfo* info) {
  return info &&
         Run(Sql(
             "update file_downloadinfo_table set local_path=?, preview_path=?, downloaded=?, preview_downloaded=?, ft_stat=?, transferred_size=?, preview_ft_stat=? where web_file_id=?;",
             Sensitive(info->local_path), Sensitive(info->preview_path), info->downloaded != 0,
             info->preview_downloaded != 0, static_cast<uint32_t>(info->ft_stat), info->transferred_size,
             info->preview_ft_stat, info->web_file_id));
}

bool CSipCallFileDownloadInfoTable::QueryAllFileDownloadInfo(RecordList<qSipcallFileDownloadInfo>* out) {
  return out && Select(*out);
}

bool CSipCallFileDownloadInfoTable::QueryFileDownloadInfo(const Text& webFileID,
                                                          qSipcallFileDownloadInfo* out) {
  PHONE_LOG(kInfo) << "CSipCallFileDownloadInfoTable::QueryFileDownloadInfo,file id: " << webFileID;
  return out && Query(webFileID, *out);
}

}  // namespace qoro_data
