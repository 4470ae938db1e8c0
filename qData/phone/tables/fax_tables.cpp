#include "phone/tables/fax_tables.h"

namespace qoro_data {

Schema CPBXFaxDraftTable::Layout() const {
  return {
      .create =
          "create table if not exists pbx_fax_draft (fax_clientid text primary key, calling_number text, calling_name text,             called_number text, called_jid text,called_name text,fileid text, web_fileid text,             coverid text, groupid text, uploadfile_path text, origin_files_info text, create_time integer64  default 0, update_time integer64 default 0);"};
}

bool CPBXFaxDraftTable::AddFaxDraft(const qPBXFaxDraftItemData& draft) { return Add(draft); }

bool CPBXFaxDraftTable::UpdateFaxDraft(const qPBXFaxDraftItemData& draft) { return Update(draft); }

bool CPBXFaxDraftTable::DeleteFaxDraft(const Text& faxClientID) { return Delete(faxClientID); }

bool CPBXFaxDraftTable::DeleteFaxDraftByGroupId(const Text& groupID) {
  return DeleteWhere("groupid", groupID);
}

bool CPBXFaxDraftTable::ClearAllDraft() { return ClearAll(); }

bool CPBXFaxDraftTable::QueryAllFaxsDraftToMap(std::map<Text, RecordList<qPBXFaxDraftItemData>>& out) {
  return ForEachRecord(
      [&out](const Ref<qPBXFaxDraftItemData>& draft) { out[draft->groupid].push_back(draft); });
}

bool CPBXFaxDraftTable::QueryAllFaxsDraftToVec(RecordList<qPBXFaxDraftItemData>& out) { return Select(out); }

bool CPBXFaxDraftTable::DropTable() { return Drop(); }

Schema CPBXFaxHistoryTable::Layout() const {
  return {
      .create =
          "create table if not exists pbx_fax_history (id text primary key, accountId text, extensionId text, client_faxId text, direction integer default 0 , coverId text,              from_accountId text, from_extensionId text, from_jid text,from_name text, from_phone_numberE164 text, from_phone_numberE123 text,               from_fax_numberE164 text, from_fax_numberE123 text,to_accountId text, to_extensionId text, to_jid text,to_name text,              to_phone_numberE164 text,to_phone_numberE123 text, to_fax_numberE164 text, to_fax_numberE123 text,web_fileid text,               filepage_count integer default 0,status integer default 0,readstatus integer default 0,              create_time integer64 default 0, update_time integer64 default 0,client_fileId text);"};
}

bool CPBXFaxHistoryTable::AddFaxHistory(const qPBXFaxHistoryItemData& fax) { return Add(fax); }

bool CPBXFaxHistoryTable::UpdateFaxHistory(const qPBXFaxHistoryItemData& fax) { return Update(fax); }

bool CPBXFaxHistoryTable::DeleteFaxHistory(const Text& id) { return Delete(id); }

bool CPBXFaxHistoryTable::ClearAllFaxHistory() { return ClearAll(); }

bool CPBXFaxHistoryTable::QueryFaxHistory(const Text& id, qPBXFaxHistoryItemData& out) {
  return Query(id, out);
}

bool CPBXFaxHistoryTable::QueryAllFaxHistory(RecordList<qPBXFaxHistoryItemData>& out) {
  return Select(out, " order by create_time desc");
}

bool CPBXFaxHistoryTable::DropTable() { return Drop(); }

Schema CPBXFaxFileDownloadInfoTable::Layout() const {
  return {
      .create =
          "create table if not exists faxfile_downloadinfo_table (web_file_id text primary key,local_path text ,                        downloaded integer default 0, ft_stat integer default 0, transferred_size integer default 0);"};
}

bool CPBXFaxFileDownloadInfoTable::AddFileDownloadInfo(const qPBXFaxFileDownloadInfo& info) {
  return Add(info);
}

bool CPBXFaxFileDownloadInfoTable::DeleteFileDownloadInfo(const Text& webFileID) { return Delete(webFileID); }

bool CPBXFaxFileDownloadInfoTable::UpdateFileDownloadInfo(const qPBXFaxFileDownloadInfo& info) {
  return Run(Sql(
      "update faxfile_downloadinfo_table set local_path=?, downloaded=?, ft_stat=?, transferred_size=? where web_file_id=?;",
      Sensitive(info.local_path), info.downloaded != 0, static_cast<uint32_t>(info.ft_stat),
      info.transferred_size, info.web_file_id));
}

bool CPBXFaxFileDownloadInfoTable::QueryAllFileDownloadInfo(RecordList<qPBXFaxFileDownloadInfo>& out) {
  return Select(out);
}

bool CPBXFaxFileDownloadInfoTable::QueryFileDownloadInfo(const Text& webFileID,
                                                         qPBXFaxFileDownloadInfo& out) {
  return Query(webFileID, out);
}

}  // namespace qoro_data
