#pragma once

#include <map>

#include "qdata/phone/counted_record.h"

namespace qoro_data {

struct qPBXFaxDraftItemData : simple_ref_count_t {
  Text fax_clientid;
  Text calling_number;
  Text calling_name;
  Text called_number;
  Text called_jid;
  Text called_name;
  Text fileid;
  Text web_fileid;
  Text coverid;
  Text groupid;
  Text uploadfile_path;
  Text origin_files_info;
  int64_t create_time = 0;
  int64_t update_time = 0;

  bool operator==(const qPBXFaxDraftItemData&) const = default;
};

struct qPBXFaxHistoryItemData : simple_ref_count_t {
  Text id;
  Text accountId;
  Text extensionId;
  Text client_faxId;
  int32_t direction = 0;
  Text coverId;
  Text from_accountId;
  Text from_extensionId;
  Text from_jid;
  Text from_name;
  Text from_phone_numberE164;
  Text from_phone_numberE123;
  Text from_fax_numberE164;
  Text from_fax_numberE123;
  Text to_accountId;
  Text to_extensionId;
  Text to_jid;
  Text to_name;
  Text to_phone_numberE164;
  Text to_phone_numberE123;
  Text to_fax_numberE164;
  Text to_fax_numberE123;
  Text web_fileid;
  int32_t filepage_count = 0;
  int32_t status = 0;
  int32_t readstatus = 0;
  int64_t create_time = 0;
  int64_t update_time = 0;
  Text client_fileId;

  bool operator==(const qPBXFaxHistoryItemData&) const = default;
};

struct qPBXFaxFileDownloadInfo : simple_ref_count_t {
  Text web_file_id;
  Text local_path;
  int32_t downloaded = 0;
  int32_t ft_stat = 0;
  uint32_t transferred_size = 0;

  bool operator==(const qPBXFaxFileDownloadInfo&) const = default;
};

// Faxes that are being composed. See ISipCallDataStorage for threads and lifetime.
class IPBXFaxDraftTable {
 public:
  virtual bool AddFaxDraft(const qPBXFaxDraftItemData& draft) = 0;
  virtual bool UpdateFaxDraft(const qPBXFaxDraftItemData& draft) = 0;
  virtual bool DeleteFaxDraft(const Text& faxClientID) = 0;
  virtual bool DeleteFaxDraftByGroupId(const Text& groupID) = 0;
  virtual bool ClearAllDraft() = 0;
  // By group id.
  virtual bool QueryAllFaxsDraftToMap(std::map<Text, RecordList<qPBXFaxDraftItemData>>& out) = 0;
  virtual bool QueryAllFaxsDraftToVec(RecordList<qPBXFaxDraftItemData>& out) = 0;
  // Afterwards every operation gives false, until the database is opened again.
  virtual bool DropTable() = 0;

 protected:
  ~IPBXFaxDraftTable() = default;
};

// Sent and received faxes. See ISipCallDataStorage for threads and lifetime.
class IPBXFaxHistoryTable {
 public:
  virtual bool AddFaxHistory(const qPBXFaxHistoryItemData& fax) = 0;
  virtual bool UpdateFaxHistory(const qPBXFaxHistoryItemData& fax) = 0;
  virtual bool DeleteFaxHistory(const Text& id) = 0;
  virtual bool ClearAllFaxHistory() = 0;
  virtual bool QueryFaxHistory(const Text& id, qPBXFaxHistoryItemData& out) = 0;
  // Newest first.
  virtual bool QueryAllFaxHistory(RecordList<qPBXFaxHistoryItemData>& out) = 0;
  // Afterwards every operation gives false, until the database is opened again.
  virtual bool DropTable() = 0;

 protected:
  ~IPBXFaxHistoryTable() = default;
};

// How far the files of faxes are downloaded. See ISipCallDataStorage for threads and lifetime.
class IPBXFaxFileDownloadInfoTable {
 public:
  virtual bool AddFileDownloadInfo(const qPBXFaxFileDownloadInfo& info) = 0;
  virtual bool DeleteFileDownloadInfo(const Text& webFileID) = 0;
  // Stores `downloaded` as 0 or 1.
  virtual bool UpdateFileDownloadInfo(const qPBXFaxFileDownloadInfo& info) = 0;
  virtual bool QueryAllFileDownloadInfo(RecordList<qPBXFaxFileDownloadInfo>& out) = 0;
  virtual bool QueryFileDownloadInfo(const Text& webFileID, qPBXFaxFileDownloadInfo& out) = 0;

 protected:
  ~IPBXFaxFileDownloadInfoTable() = default;
};

}  // namespace qoro_data
