#pragma once

#include "phone/tables/phone_table.h"
#include "qdata/phone/fax.h"

namespace qoro_data {

template <>
inline constexpr auto kColumns<qPBXFaxDraftItemData> = [] {
  using R = qPBXFaxDraftItemData;
  return Columns(Col("fax_clientid", &R::fax_clientid), Col("calling_number", &R::calling_number),
                 Col("calling_name", &R::calling_name), Col("called_number", &R::called_number),
                 Col("called_jid", &R::called_jid), Col("called_name", &R::called_name),
                 Col("fileid", &R::fileid), Col("web_fileid", &R::web_fileid), Col("coverid", &R::coverid),
                 Col("groupid", &R::groupid), Col("uploadfile_path", &R::uploadfile_path),
                 Col("origin_files_info", &R::origin_files_info), Col("create_time", &R::create_time),
                 Col("update_time", &R::update_time))
      .ByName();
}();

class CPBXFaxDraftTable final : public RecordTable<qPBXFaxDraftItemData>, public IPBXFaxDraftTable {
 public:
  explicit CPBXFaxDraftTable(ConnectionSlot connection) : RecordTable(connection, "pbx_fax_draft") {}

  bool AddFaxDraft(const qPBXFaxDraftItemData& draft) override;
  bool UpdateFaxDraft(const qPBXFaxDraftItemData& draft) override;
  bool DeleteFaxDraft(const Text& faxClientID) override;
  bool DeleteFaxDraftByGroupId(const Text& groupID) override;
  bool ClearAllDraft() override;
  bool QueryAllFaxsDraftToMap(std::map<Text, RecordList<qPBXFaxDraftItemData>>& out) override;
  bool QueryAllFaxsDraftToVec(RecordList<qPBXFaxDraftItemData>& out) override;
  bool DropTable() override;

 private:
  Schema Layout() const override;
};

template <>
inline constexpr auto kColumns<qPBXFaxHistoryItemData> = [] {
  using R = qPBXFaxHistoryItemData;
  return Columns(Col("id", &R::id), Col("accountId", &R::accountId), Col("extensionId", &R::extensionId),
                 Col("client_faxId", &R::client_faxId), Col("direction", &R::direction),
                 Col("coverId", &R::coverId), Col("from_accountId", &R::from_accountId),
                 Col("from_extensionId", &R::from_extensionId), Col("from_jid", &R::from_jid),
                 Col("from_name", &R::from_name), Col("from_phone_numberE164", &R::from_phone_numberE164),
                 Col("from_phone_numberE123", &R::from_phone_numberE123),
                 Col("from_fax_numberE164", &R::from_fax_numberE164),
                 Col("from_fax_numberE123", &R::from_fax_numberE123), Col("to_accountId", &R::to_accountId),
                 Col("to_extensionId", &R::to_extensionId), Col("to_jid", &R::to_jid),
                 Col("to_name", &R::to_name), Col("to_phone_numberE164", &R::to_phone_numberE164),
                 Col("to_phone_numberE123", &R::to_phone_numberE123),
                 Col("to_fax_numberE164", &R::to_fax_numberE164),
                 Col("to_fax_numberE123", &R::to_fax_numberE123), Col("web_fileid", &R::web_fileid),
                 Col("filepage_count", &R::filepage_count), Col("status", &R::status),
                 Col("readstatus", &R::readstatus), Col("create_time", &R::create_time),
                 Col("update_time", &R::update_time), Col("client_fileId", &R::client_fileId))
      .ByName();
}();

class CPBXFaxHistoryTable final : public RecordTable<qPBXFaxHistoryItemData>, public IPBXFaxHistoryTable {
 public:
  explicit CPBXFaxHistoryTable(ConnectionSlot connection) : RecordTable(connection, "pbx_fax_history") {}

  bool AddFaxHistory(const qPBXFaxHistoryItemData& fax) override;
  bool UpdateFaxHistory(const qPBXFaxHistoryItemData& fax) override;
  bool DeleteFaxHistory(const Text& id) override;
  bool ClearAllFaxHistory() override;
  bool QueryFaxHistory(const Text& id, qPBXFaxHistoryItemData& out) override;
  bool QueryAllFaxHistory(RecordList<qPBXFaxHistoryItemData>& out) override;
  bool DropTable() override;

 private:
  Schema Layout() const override;
};

template <>
inline constexpr auto kColumns<qPBXFaxFileDownloadInfo> = [] {
  using R = qPBXFaxFileDownloadInfo;
  return Columns(Col("web_file_id", &R::web_file_id), Col("local_path", &R::local_path),
                 Col("downloaded", &R::downloaded), Col("ft_stat", &R::ft_stat),
                 Col("transferred_size", &R::transferred_size))
      .ByName();
}();

class CPBXFaxFileDownloadInfoTable final : public RecordTable<qPBXFaxFileDownloadInfo>,
                                           public IPBXFaxFileDownloadInfoTable {
 public:
  explicit CPBXFaxFileDownloadInfoTable(ConnectionSlot connection)
      : RecordTable(connection, "faxfile_downloadinfo_table") {}

  bool AddFileDownloadInfo(const qPBXFaxFileDownloadInfo& info) override;
  bool DeleteFileDownloadInfo(const Text& webFileID) override;
  bool UpdateFileDownloadInfo(const qPBXFaxFileDownloadInfo& info) override;
  bool QueryAllFileDownloadInfo(RecordList<qPBXFaxFileDownloadInfo>& out) override;
  bool QueryFileDownloadInfo(const Text& webFileID, qPBXFaxFileDownloadInfo& out) override;

 private:
  Schema Layout() const override;
};

}  // namespace qoro_data
