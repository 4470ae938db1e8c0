#pragma once

#include <functional>
#include <mutex>

#include "phone/manager/phone_tables.h"
#include "phone/manager/upgrade_ladder.h"
#include "qdata/phone/sip_call_data_storage.h"
#include "storage/data_object.h"

namespace qoro_data {

// Its database follows the host's Initialize and Release, so it has no use for the data events.
class CSipCallDataManager final : public DataObjectWith<ISipCallDataManager> {
 public:
  bool IsDBValid() override;
  bool Initialize(const SipDBInitInfo& init, Text& keyOut) override;
  bool InitializeWithFinalPhrase(const Text& jid, const Text& phrase) override;
  bool Release() override;
  Text GetDBDir() override;
  Text GetJid() override;
  bool IsVoiceMailTableUpgraded() override;
  bool ClearAll() override;

  bool AddMediaFile(const qMediaFileItemData& file, int ownerType) override;
  bool AddVoiceMail(const qSipVoiceMailItemData& voiceMail) override;
  bool AddTrashVoiceMail(const qSipVoiceMailItemData& voiceMail) override;
  bool AddCallHistory(const qSipCallHistoryItemData& call) override;
  bool AddTrashCallHistory(const qSipCallHistoryItemData& call) override;
  bool AddMessageSession(const qSipMessageSessionItemData& session) override;
  bool AddRecordingTranscript(const qRecordingTranscriptItemData& transcript, bool isNew) override;
  bool AddSharedRecording(const qSipRecordingItemData& recording) override;
  bool AddRecordingSharedRelation(const qSipRecordingSharedRelationData& relation) override;
  bool AddIntent(const qSipIntentItemData& intent) override;
  bool AddCallSummary(const CallSummaryItem& summary, bool isNew) override;
  bool AddCallLogNew(const qSipCallHistoryItemDataNew& call, bool inTrash) override;
  bool AddRecording(const qSipRecordingItemDataNew& recording) override;

  bool UpdateMediaFile(const qMediaFileItemData& file, int ownerType) override;
  bool UpdateVoiceMail(const qSipVoiceMailItemData& voiceMail) override;
  bool UpdateTrashVoiceMail(const qSipVoiceMailItemData& voiceMail) override;
  bool UpdateCallHistory(const qSipCallHistoryItemData& call) override;
  bool UpdateTrashCallHistory(const qSipCallHistoryItemData& call) override;
  bool UpdateMessageSession(const qSipMessageSessionItemData& session) override;
  bool UpdateRecordingTranscript(const qRecordingTranscriptItemData& transcript, bool isNew) override;
  bool UpdateSharedRecording(const qSipRecordingItemData& recording) override;
  bool UpdateRecordingSharedRelation(const qSipRecordingSharedRelationData& relation) override;
  bool UpdateIntent(const qSipIntentItemData& intent) override;
  bool UpdateCallLogNew(const qSipCallHistoryItemDataNew& call, bool inTrash) override;
  bool UpdateRecording(const qSipRecordingItemDataNew& recording) override;

  bool DeleteMediaFile(const Text& id, int ownerType) override;
  bool DeleteVoiceMail(const Text& id) override;
  bool DeleteTrashVoiceMail(const Text& id) override;
  bool DeleteCallHistory(const Text& id) override;
  bool DeleteTrashCallHistory(const Text& id) override;
  bool DeleteMessageSession(const Text& sessionID) override;
  bool DeleteRecordingTranscript(const Text& id, bool isNew) override;
  bool DeleteSharedRecording(const Text& id) override;
  bool DeleteRecordingSharedRelation(const Text& extensionID) override;
  bool DeleteIntent(const Text& id) override;
  bool DeleteCallSummary(const Text& summaryID, bool isNew) override;
  bool DeleteCallLogNew(const Text& id, int inTrash) override;
  bool DeleteRecording(const Text& id) override;

  bool ClearAllMediaFiles(int ownerType) override;
  bool ClearAllVoiceMails() override;
  bool ClearAllCallHistory() override;
  bool ClearAllTrashVoiceMails() override;
  bool ClearAllTrashCallHistory() override;
  bool ClearAllMessageSessions() override;
  bool ClearAllRecordingTranscripts(bool isNew) override;
  bool ClearAllSharedRecordings() override;
  bool ClearAllRecordingSharedRelations() override;
  bool ClearAllIntents() override;
  bool ClearAllCallLogNew(bool inTrash) override;
  bool ClearAllRecordings() override;
  bool ClearAllCallSummaries(bool isNew) override;

  bool QueryMediaFile(const Text& id, qMediaFileItemData& out, int ownerType) override;
  bool QueryVoiceMail(const Text& id, qSipVoiceMailItemData& out) override;
  bool QueryCallHistory(const Text& id, qSipCallHistoryItemData& out) override;
  bool QueryTrashVoiceMail(const Text& id, qSipVoiceMailItemData& out) override;
  bool QueryTrashCallHistory(const Text& id, qSipCallHistoryItemData& out) override;
  bool QueryRecordingTranscript(const Text& id, qRecordingTranscriptItemData& out, bool isNew) override;
  bool QuerySharedRecording(const Text& id, qSipRecordingItemData& out) override;
  bool QueryRecordingSharedRelation(const Text& extensionID, qSipRecordingSharedRelationData& out) override;
  bool QueryIntent(const Text& id, qSipIntentItemData& out) override;

  bool QueryAllMediaFiles(RecordList<qMediaFileItemData>& out, int ownerType) override;
  bool QueryAllVoiceMails(RecordList<qSipVoiceMailItemData>& out) override;
  bool QueryAllCallHistory(RecordList<qSipCallHistoryItemData>& out) override;
  bool QueryAllTrashVoiceMails(RecordList<qSipVoiceMailItemData>& out) override;
  bool QueryAllTrashCallHistory(RecordList<qSipCallHistoryItemData>& out) override;
  bool QueryAllMessageSessions(RecordList<qSipMessageSessionItemData>& out) override;
  bool QueryAllRecordingTranscripts(RecordList<qRecordingTranscriptItemData>& out, bool isNew) override;
  bool QueryAllSharedRecordings(RecordList<qSipRecordingItemData>& out) override;
  bool QueryAllRecordingSharedRelations(RecordList<qSipRecordingSharedRelationData>& out) override;
  bool TakeSavedSessionDrafts(SavedSessionDrafts& out) override;
  bool QueryAllIntents(RecordList<qSipIntentItemData>& out) override;
  bool QueryAllCallSummaries(std::vector<CallSummaryItem>& out, bool isNew) override;
  bool QueryAllCallLogNew(RecordList<qSipCallHistoryItemDataNew>& out, bool inTrash) override;
  bool QueryAllRecordings(RecordList<qSipRecordingItemDataNew>& out) override;

  bool SetKeyValue(const Text& key, const Text& value) override;
  bool QueryWithKey(const Text& key, Text& out) override;
  bool DeleteWithKey(const Text& key) override;
  bool SetKeyValueInSection(const Text& section, const Text& key, const Text& value) override;
  bool QueryWithKeyInSection(const Text& section, const Text& key, Text& out) override;
  bool DeleteWithKeyInSection(const Text& section, const Text& key) override;
  bool QuerySectionValues(std::map<Text, Text>& out, const Text& section) override;
  bool DeleteSection(const Text& section) override;

  bool QueryPbxInfo(qSipCallPbxInfoData& out) override;

  IPBXMessageTable* GetLocalMessageTable() override;
  IPBXMessageTable* GetLatestMessageTable() override;
  IPBXMessageTable* GetMessageTableOfSession(const Text& sessionID) override;
  bool RemoveMessageTableOfSession(const Text& sessionID) override;
  IPBXMessageFileTable* GetMessageFileTable() override;
  IPBXMessageFileTable* GetLatestMessageFileTable() override;
  IPBXFileDownloadInfoTable* GetFileDownloadInfoTable() override;
  IPBXFeedbackErrorInfoTable* GetFeedbackErrorTable() override;
  IPBXFaxDraftTable* GetFaxDraftTable() override;
  IPBXFaxHistoryTable* GetFaxHistoryTable() override;
  IPBXFaxFileDownloadInfoTable* GetFaxFileDownloadInfoTable() override;
  IPBXTimeBlockTable* GetTimeBlockTable() override;
  bool GetCameraEffectResourceTable(IPBXCameraEffectResourceTableInterface** out) override;
  void ClearMessageTableOfSession() override;

  bool BeginTransaction() override;
  bool CommitTransaction() override;
  void RollbackTransaction() override;

  bool QueryCallLogNew(const Text& id, qSipCallHistoryItemDataNew& out) override;

  // As Release, but it never deletes the file.
  void Close();
  // For the search index, on whichever thread calls it, also beside the store's own: every text message that
  // the file holds (see PhoneTables::QueryEveryMessage), read at one time and handed to `post` before the
  // store can start afresh, lose its messages or close. False, without calling `post`, when they cannot all
  // be read, as while the store is closed or while another thread starts, closes or clears it.
  bool PostEveryMessage(const std::function<void(RecordList<qSipMessageItemData>)>& post);

 private:
  bool Open(const Text& jid, const Text& path, const Text& key, bool mayReplace = true);
  // Closes, and first removes the file when a check has confirmed its damage.
  void CloseRemovingIf(bool damaged);
  bool BringUpToDate();
  void CheckDBUpgrade(UpgradeNotes& notes);
  // Runs `steps` in a transaction, unless one is open, and commits also when they fail.
  bool RunInOneCommit(const std::function<bool()>& steps);
  void OnRolledBack();

  // Null unless the database is valid and the owner type is known.
  CSipCallMediaFileTable* MediaFiles(int ownerType);

  // Held wherever the connection changes or the index is told to forget the messages, up to the change of
  // the file that follows, and by PostEveryMessage: a refill on the index's thread reads the file and posts
  // what it read wholly before such a change or wholly after it.
  std::recursive_mutex changing_;
  Ref<SQLConnection> connection_;
  PhoneTables tables_{connection_};
  Text jid_;
  bool voiceMailUpgraded_ = false;
  std::map<Text, SavedSessionDrafts> draftsByJid_;
};

}  // namespace qoro_data
