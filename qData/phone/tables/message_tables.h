#pragma once

#include "phone/tables/phone_table.h"
#include "qdata/phone/messages.h"

namespace qoro_data {

template <>
inline constexpr auto kColumns<qSipMessageSessionItemData> = [] {
  using R = qSipMessageSessionItemData;
  return Columns(Col("session_id", &R::session_id), Col("me", &R::me), Col("others", &R::others),
                 Col("update_time", &R::update_time), Col("unread_count", &R::unread_count),
                 Col("draft_text", &R::draft_text), Col("last_viewed_message_id", &R::last_viewed_message_id),
                 Col("sync_token", &R::sync_token), Col("latest_message", &R::latest_message),
                 Col("more_old_messages", &R::more_old_messages), Col("draft_filelist", &R::draft_filelist),
                 Col("push_notification_mute_status", &R::push_notification_mute_status),
                 Col("engaged", &R::engaged), Col("forward", &R::forward),
                 Col("opt_connect_status", &R::opt_connect_status), Col("transfer", &R::transfer))
      .ByName();
}();

class CSipCallSessionTable final : public RecordTable<qSipMessageSessionItemData> {
 public:
  explicit CSipCallSessionTable(ConnectionSlot connection)
      : RecordTable(connection, "message_session_table") {}

  bool QueryAllSessions(RecordList<qSipMessageSessionItemData>& out);

 private:
  Schema Layout() const override;
};

template <>
inline constexpr auto kColumns<qSipMessageItemData> = [] {
  using R = qSipMessageItemData;
  return Columns(Col("message_id", &R::message_id), Col("session_id", &R::session_id),
                 Col("local_sid", &R::local_sid), Col("previous_msg_id", &R::previous_msg_id),
                 Col("from_contact", &R::from_contact), Col("to_contact", &R::to_contact),
                 Col("owner_contact", &R::owner_contact), Col("direction", &R::direction),
                 Col("msg_type", &R::msg_type), Col("msg_text", &R::msg_text),
                 Col("msg_segment_count", &R::msg_segment_count), Col("media_urls", &R::media_urls),
                 Col("create_time", &R::create_time), Col("update_time", &R::update_time),
                 Col("send_status", &R::send_status), Col("read_status", &R::read_status),
                 Col("send_error_code", &R::send_error_code), Col("need_sync", &R::need_sync),
                 Col("forward", &R::forward), Col("version", &R::version),
                 Col("need_upgrade", &R::need_upgrade), Col("opt_auto_message", &R::opt_auto_message),
                 Col("message_flag", &R::message_flag))
      .ByName();
}();

// The name may hold a session id, and so any character.
class CSipCallMessageTable final : public RecordTable<qSipMessageItemData>, public IPBXMessageTable {
 public:
  CSipCallMessageTable(ConnectionSlot connection, const Text& name)
      : RecordTable(connection, name, QuoteIdentifier(name)) {}

  bool AddMessage(const qSipMessageItemData* message) override;
  bool UpdateMessage(const qSipMessageItemData* message) override;
  bool UpdateAllReadStatus(uint32_t status) override;
  bool UpdateAllNeedSync(uint32_t needSync) override;
  bool DeleteMessage(const Text& messageID) override;
  bool DeleteMessageByLocalSid(const Text& localSid) override;
  bool DeleteMessageBySessionId(const Text& sessionID) override;
  bool ClearAllMessage() override;
  bool QueryMessage(const Text& messageID, qSipMessageItemData* out) override;
  bool QueryLatestMessages(qSipMessageItemData* out) override;
  bool QueryMessageBySessionId(const Text& sessionID, qSipMessageItemData* out) override;
  bool QueryAllMessages(RecordList<qSipMessageItemData>& out) override;
  bool QueryAllMessagesToMap(std::map<Text, Ref<qSipMessageItemData>>& out) override;
  bool DropTable() override;

 private:
  Schema Layout() const override;
};

template <>
inline constexpr auto kColumns<qSipCallMMFileData> = [] {
  using R = qSipCallMMFileData;
  return Columns(Col("file_id", &R::file_id), Col("file_name", &R::file_name),
                 Col("file_type", &R::file_type), Col("local_path", &R::local_path),
                 Col("file_size", &R::file_size), Col("picture_preview_path", &R::picture_preview_path),
                 Col("picture_preview_downloaded", &R::picture_preview_downloaded),
                 Col("downloaded", &R::downloaded), Col("session_id", &R::session_id),
                 Col("av_len_seconds", &R::av_len_seconds), Col("is_played", &R::is_played),
                 Col("ft_state", &R::ft_state), Col("transferred_size", &R::transferred_size),
                 Col("timestamp", &R::timestamp), Col("message_id", &R::message_id),
                 Col("is_from_db", &R::is_from_db), Col("web_file_id", &R::web_file_id),
                 Col("local_sid", &R::local_sid), Col("preview_ft_stat", &R::preview_ft_stat))
      .ByName();
}();

template <>
inline constexpr auto kHostFields<qSipCallMMFileData> = std::tuple(&qSipCallMMFileData::host_text);

class CSipCallMessageFileTable final : public RecordTable<qSipCallMMFileData>, public IPBXMessageFileTable {
 public:
  using RecordTable::RecordTable;

  bool AddFile(const qSipCallMMFileData* file) override;
  bool DeleteFileBySessionId(const Text& sessionID) override;
  bool DeleteFileByMessageId(const Text& messageID) override;
  bool DeleteFileByLocalSid(const Text& localSid) override;
  bool DeleteFileByLocalSidAndMessageId(const Text& localSid, const Text& messageID) override;
  bool ClearAllFiles() override;
  bool UpdateFile(const qSipCallMMFileData* file) override;
  bool QueryFile(const Text& webFileID, qSipCallMMFileData* out) override;
  bool QueryFilesOfSession(const Text& sessionID, RecordList<qSipCallMMFileData>& out) override;
  bool QueryFilesOfMessage(const Text& messageID, RecordList<qSipCallMMFileData>& out) override;
  bool QueryAllFiles(RecordList<qSipCallMMFileData>& out) override;

 private:
  Schema Layout() const override;
};

template <>
inline constexpr auto kColumns<qSipcallFileDownloadInfo> = [] {
  using R = qSipcallFileDownloadInfo;
  return Columns(Col("web_file_id", &R::web_file_id), Col("local_path", &R::local_path),
                 Col("preview_path", &R::preview_path), Col("downloaded", &R::downloaded),
                 Col("preview_downloaded", &R::preview_downloaded), Col("ft_stat", &R::ft_stat),
                 Col("transferred_size", &R::transferred_size), Col("preview_ft_stat", &R::preview_ft_stat))
      .ByName();
}();

class CSipCallFileDownloadInfoTable final : public RecordTable<qSipcallFileDownloadInfo>,
                                            public IPBXFileDownloadInfoTable {
 public:
  explicit CSipCallFileDownloadInfoTable(ConnectionSlot connection)
      : RecordTable(connection, "file_downloadinfo_table") {}

  bool AddFileDownloadInfo(const qSipcallFileDownloadInfo* info) override;
  bool DeleteFileDownloadInfo(const Text& webFileID) override;
  bool UpdateFileDownloadInfo(const qSipcallFileDownloadInfo* info) override;
  bool QueryAllFileDownloadInfo(RecordList<qSipcallFileDownloadInfo>* out) override;
  bool QueryFileDownloadInfo(const Text& webFileID, qSipcallFileDownloadInfo* out) override;

 private:
  Schema Layout() const override;
};

}  // namespace qoro_data
