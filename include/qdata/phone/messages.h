#pragma once

#include <map>
#include <utility>

#include "qdata/phone/counted_record.h"

namespace qoro_data {

// A text-message conversation.
struct qSipMessageSessionItemData : simple_ref_count_t {
  Text session_id;
  Text me;
  Text others;
  int64_t update_time = 0;
  uint32_t unread_count = 0;
  Text draft_text;
  Text draft_filelist;
  Text last_viewed_message_id;
  Text sync_token;
  Text latest_message;
  uint32_t more_old_messages = 0;
  uint32_t push_notification_mute_status = 0;
  Text engaged;
  Text forward;
  uint32_t opt_connect_status = 0;
  Text transfer;

  bool operator==(const qSipMessageSessionItemData&) const = default;
};

// By session id: the draft text and the id of the last viewed message.
using SavedSessionDrafts = std::multimap<Text, std::pair<Text, Text>>;

// A text message.
struct qSipMessageItemData : simple_ref_count_t {
  Text message_id;
  Text session_id;
  Text local_sid;
  Text previous_msg_id;
  Text from_contact;
  Text to_contact;
  Text owner_contact;
  uint32_t direction = 0;
  uint32_t msg_type = 0;
  Text msg_text;
  uint32_t msg_segment_count = 0;
  Text media_urls;
  int64_t create_time = 0;
  int64_t update_time = 0;
  uint32_t send_status = 0;
  uint32_t read_status = 0;
  uint32_t send_error_code = 0;
  uint32_t need_sync = 0;
  Text forward;
  uint32_t version = 0;
  uint32_t need_upgrade = 0;
  uint32_t opt_auto_message = 0;  // not kept in the search index
  uint32_t message_flag = 0;      // not kept in the search index

  bool operator==(const qSipMessageItemData&) const = default;
};

// A file of a text message.
struct qSipCallMMFileData : simple_ref_count_t {
  Text file_id;
  Text file_name;
  int32_t file_type = 100;
  Text local_path;
  uint32_t file_size = 0;
  Text picture_preview_path;
  int32_t picture_preview_downloaded = 0;
  int32_t downloaded = 0;
  Text session_id;
  uint32_t av_len_seconds = 0;
  int32_t is_played = 0;
  int32_t ft_state = 0;
  int32_t preview_ft_stat = 0;
  uint32_t transferred_size = 0;
  int64_t timestamp = 0;
  Text message_id;
  Text web_file_id;
  int32_t is_from_db = 0;
  Text local_sid;
  Text host_text;  // the host's own, never stored

  bool operator==(const qSipCallMMFileData&) const = default;
};

struct qSipcallFileDownloadInfo : simple_ref_count_t {
  Text web_file_id;
  Text local_path;
  Text preview_path;
  int32_t downloaded = 0;
  int32_t preview_downloaded = 0;
  int32_t ft_stat = 0;
  int32_t preview_ft_stat = 0;
  uint32_t transferred_size = 0;

  bool operator==(const qSipcallFileDownloadInfo&) const = default;
};

// One table of text messages. See ISipCallDataStorage for threads and lifetime.
class IPBXMessageTable {
 public:
  virtual bool AddMessage(const qSipMessageItemData* message) = 0;
  virtual bool UpdateMessage(const qSipMessageItemData* message) = 0;
  virtual bool UpdateAllReadStatus(uint32_t status) = 0;
  virtual bool UpdateAllNeedSync(uint32_t needSync) = 0;
  virtual bool DeleteMessage(const Text& messageID) = 0;
  virtual bool DeleteMessageByLocalSid(const Text& localSid) = 0;
  virtual bool DeleteMessageBySessionId(const Text& sessionID) = 0;
  virtual bool ClearAllMessage() = 0;
  virtual bool QueryMessage(const Text& messageID, qSipMessageItemData* out) = 0;
  // The one message with the latest create_time.
  virtual bool QueryLatestMessages(qSipMessageItemData* out) = 0;
  // Of several, the last one read. False for an empty id.
  virtual bool QueryMessageBySessionId(const Text& sessionID, qSipMessageItemData* out) = 0;
  // Newest first.
  virtual bool QueryAllMessages(RecordList<qSipMessageItemData>& out) = 0;
  // By message id. A stored message replaces the entry that `out` has for it.
  virtual bool QueryAllMessagesToMap(std::map<Text, Ref<qSipMessageItemData>>& out) = 0;
  // Afterwards every operation of this object gives false, until the database is opened again.
  virtual bool DropTable() = 0;

 protected:
  ~IPBXMessageTable() = default;
};

// One table of the files of text messages. See ISipCallDataStorage for threads and lifetime.
class IPBXMessageFileTable {
 public:
  virtual bool AddFile(const qSipCallMMFileData* file) = 0;
  virtual bool DeleteFileBySessionId(const Text& sessionID) = 0;
  virtual bool DeleteFileByMessageId(const Text& messageID) = 0;
  virtual bool DeleteFileByLocalSid(const Text& localSid) = 0;
  // An empty `messageID` matches the files that have none.
  virtual bool DeleteFileByLocalSidAndMessageId(const Text& localSid, const Text& messageID) = 0;
  virtual bool ClearAllFiles() = 0;
  virtual bool UpdateFile(const qSipCallMMFileData* file) = 0;
  virtual bool QueryFile(const Text& webFileID, qSipCallMMFileData* out) = 0;
  // Newest first.
  virtual bool QueryFilesOfSession(const Text& sessionID, RecordList<qSipCallMMFileData>& out) = 0;
  virtual bool QueryFilesOfMessage(const Text& messageID, RecordList<qSipCallMMFileData>& out) = 0;
  // Newest first.
  virtual bool QueryAllFiles(RecordList<qSipCallMMFileData>& out) = 0;

 protected:
  ~IPBXMessageFileTable() = default;
};

// How far the files of text messages are downloaded. See ISipCallDataStorage for threads and lifetime.
class IPBXFileDownloadInfoTable {
 public:
  virtual bool AddFileDownloadInfo(const qSipcallFileDownloadInfo* info) = 0;
  virtual bool DeleteFileDownloadInfo(const Text& webFileID) = 0;
  // Stores `downloaded` and `preview_downloaded` as 0 or 1.
  virtual bool UpdateFileDownloadInfo(const qSipcallFileDownloadInfo* info) = 0;
  virtual bool QueryAllFileDownloadInfo(RecordList<qSipcallFileDownloadInfo>* out) = 0;
  virtual bool QueryFileDownloadInfo(const Text& webFileID, qSipcallFileDownloadInfo* out) = 0;

 protected:
  ~IPBXFileDownloadInfoTable() = default;
};

}  // namespace qoro_data
