#include "phone/manager/sip_call_data_manager.h"
#include "phone/phone_log.h"
#include "storage/text_util.h"
#include "storage/transaction.h"

namespace qoro_data {
namespace {

bool IsSyncTokenKey(const Text& key) {
  return key == "call_history_sync_token" || key == "voice_mail_sync_token" ||
         key == "trash_call_history_sync_token" || key == "trash_voice_mail_sync_token";
}

// The host keeps further tokens here, under keys that only it knows.
Text ValueForLog(const Text& key, const Text& value) {
  if (value.IsEmpty()) return {};
  return IsSyncTokenKey(key) ? MaskHalfForLog(value) : kMasked;
}

}  // namespace

bool CSipCallDataManager::SetKeyValue(const Text& key, const Text& value) {
  QLOG(kInfo) << "CSipCallDataManager::SetKeyValue ,key: " << key << " ,value: " << ValueForLog(key, value);
  return SetKeyValueInSection(kSipSection, key, value);
}

bool CSipCallDataManager::QueryWithKey(const Text& key, Text& out) {
  const bool found = QueryWithKeyInSection(kSipSection, key, out);
  QLOG(kInfo) << "CSipCallDataManager::QueryWithKey ,key: " << key << " ,value: " << ValueForLog(key, out);
  return found;
}

bool CSipCallDataManager::DeleteWithKey(const Text& key) {
  QLOG(kInfo) << "CSipCallDataManager::DeleteWithKey, key: " << key;
  return DeleteWithKeyInSection(kSipSection, key);
}

bool CSipCallDataManager::SetKeyValueInSection(const Text& section, const Text& key, const Text& value) {
  return IsDBValid() && tables_.settings.SetValue(key, value, section);
}

bool CSipCallDataManager::QueryWithKeyInSection(const Text& section, const Text& key, Text& out) {
  return IsDBValid() && tables_.settings.GetValue(key, out, section, /*useCache=*/true);
}

bool CSipCallDataManager::DeleteWithKeyInSection(const Text& section, const Text& key) {
  return IsDBValid() && tables_.settings.DeleteValue(key, section);
}

bool CSipCallDataManager::QuerySectionValues(std::map<Text, Text>& out, const Text& section) {
  return IsDBValid() && tables_.settings.GetSectionValues(out, section);
}

bool CSipCallDataManager::DeleteSection(const Text& section) {
  return IsDBValid() && tables_.settings.DeleteSection(section);
}

bool CSipCallDataManager::QueryPbxInfo(qSipCallPbxInfoData& out) {
  return IsDBValid() && tables_.pbxInfo.QueryPbxInfo(out);
}

bool CSipCallDataManager::TakeSavedSessionDrafts(SavedSessionDrafts& out) {
  if (!IsDBValid() || !draftsByJid_.contains(jid_)) return false;
  out = std::move(draftsByJid_.extract(jid_).mapped());
  return true;
}

IPBXMessageTable* CSipCallDataManager::GetMessageTableOfSession(const Text& sessionID) {
  PHONE_LOG(kInfo) << "CSipCallDataManager::GetMessageTableOfSession,session: " << sessionID;
  return connection_ ? &tables_.MessagesOfSession(sessionID) : nullptr;
}

bool CSipCallDataManager::RemoveMessageTableOfSession(const Text& sessionID) {
  PHONE_LOG(kInfo) << "CSipCallDataManager::RemoveMessageTableOfSession, session: " << sessionID;
  if (!IsDBValid()) return false;
  tables_.sessionMessages.erase(sessionID);
  return true;
}

void CSipCallDataManager::ClearMessageTableOfSession() {
  PHONE_LOG(kInfo) << "CSipCallDataManager::ClearMessageTableOfSession";
  tables_.sessionMessages.clear();
}

bool CSipCallDataManager::PostEveryMessage(const std::function<void(RecordList<qSipMessageItemData>)>& post) {
  // Rather than wait for a change that may take long, as an upgrade of the file does.
  const std::unique_lock hold(changing_, std::try_to_lock);
  if (!hold.owns_lock() || !IsDBValid()) return false;
  RecordList<qSipMessageItemData> messages;
  {
    // One read: a table that the store's thread drops meanwhile is read whole or not at all.
    Transaction read(connection_->Handle());
    if (!read.IsOpen() || !PhoneTables::QueryEveryMessage(connection_, messages) || !read.Commit())
      return false;
  }
  post(std::move(messages));
  return true;
}

IPBXMessageTable* CSipCallDataManager::GetLocalMessageTable() { return &tables_.localMessages; }

IPBXMessageTable* CSipCallDataManager::GetLatestMessageTable() { return &tables_.latestMessages; }

IPBXMessageFileTable* CSipCallDataManager::GetMessageFileTable() { return &tables_.messageFiles; }

IPBXMessageFileTable* CSipCallDataManager::GetLatestMessageFileTable() { return &tables_.latestMessageFiles; }

IPBXFileDownloadInfoTable* CSipCallDataManager::GetFileDownloadInfoTable() { return &tables_.fileDownloads; }

IPBXFeedbackErrorInfoTable* CSipCallDataManager::GetFeedbackErrorTable() { return &tables_.feedbackErrors; }

IPBXFaxDraftTable* CSipCallDataManager::GetFaxDraftTable() { return &tables_.faxDrafts; }

IPBXFaxHistoryTable* CSipCallDataManager::GetFaxHistoryTable() { return &tables_.faxHistory; }

IPBXFaxFileDownloadInfoTable* CSipCallDataManager::GetFaxFileDownloadInfoTable() {
  return &tables_.faxDownloads;
}

IPBXTimeBlockTable* CSipCallDataManager::GetTimeBlockTable() { return &tables_.timeBlocks; }

bool CSipCallDataManager::GetCameraEffectResourceTable(IPBXCameraEffectResourceTableInterface** out) {
  if (out) *out = tables_.cameraEffects.NewHandle();
  return true;
}

}  // namespace qoro_data
