#pragma once

#include <map>
#include <vector>

#include "qdata/data_event_listener.h"
#include "qdata/phone/calls.h"
#include "qdata/phone/client_state.h"
#include "qdata/phone/fax.h"
#include "qdata/phone/keys.h"
#include "qdata/phone/messages.h"
#include "qdata/phone/recordings.h"

namespace qoro_data {

// The signed-in user's phone data, in an encrypted database of its own. Everything runs at once on the
// calling thread. Any thread may call the store and the tables that it hands out, one at a time. Those tables
// are never null and live as long as the module, except where noted.
//
// While the database is closed, operations give false. So do those that find it damaged, and then all of this
// interface until the next initialisation, which starts an empty file. A delete by an empty id, and a null
// record, give false too. Updating or deleting a row that is not stored succeeds. A query for one record is
// true only when it read a row, and otherwise leaves `out` alone.
class ISipCallDataStorage {
 public:
  virtual ~ISipCallDataStorage() = default;

  // False while closed, and once the file has been found damaged.
  virtual bool IsDBValid() = 0;
  // Opens the user's database: carries an older file over to the newest key, or creates one. A file that no
  // key opens is deleted and replaced by an empty one. `keyOut` gets the key in use. False, with every
  // row kept, when the disk fails while a file is tried or upgraded. It works on its own copy of the records:
  // the host may drop its own from inside onKeyApplied.
  virtual bool Initialize(const SipDBInitInfo& init, Text& keyOut) = 0;
  // Opens the user's oldest file with a key that the host has settled on, and replaces it with an empty one
  // when that key does not open it. False when the user has no file.
  virtual bool InitializeWithFinalPhrase(const Text& jid, const Text& phrase) = 0;
  // Closes the database, and deletes it when it is damaged. Always true. The module's Uninit only closes it.
  virtual bool Release() = 0;
  // The open user's phone folder, ending in "/". It is created when it is missing.
  virtual Text GetDBDir() = 0;
  virtual Text GetJid() = 0;
  // Whether an upgrade has added voicemail columns since the module was loaded.
  virtual bool IsVoiceMailTableUpgraded() = 0;
  // Deletes all but faxes, call summaries and time blocks. A delete that fails does not stop the others, but
  // makes the result false.
  virtual bool ClearAll() = 0;

  // Each replaces the row with the same key. Media files, transcripts and intents need an id. `isNew` picks
  // the table that belongs to the call log instead of the call history's.
  virtual bool AddMediaFile(const qMediaFileItemData& file, int ownerType) = 0;
  virtual bool AddVoiceMail(const qSipVoiceMailItemData& voiceMail) = 0;
  virtual bool AddTrashVoiceMail(const qSipVoiceMailItemData& voiceMail) = 0;
  virtual bool AddCallHistory(const qSipCallHistoryItemData& call) = 0;
  virtual bool AddTrashCallHistory(const qSipCallHistoryItemData& call) = 0;
  virtual bool AddMessageSession(const qSipMessageSessionItemData& session) = 0;
  virtual bool AddRecordingTranscript(const qRecordingTranscriptItemData& transcript, bool isNew) = 0;
  virtual bool AddSharedRecording(const qSipRecordingItemData& recording) = 0;
  // Does not replace: false when the extension is stored.
  virtual bool AddRecordingSharedRelation(const qSipRecordingSharedRelationData& relation) = 0;
  virtual bool AddIntent(const qSipIntentItemData& intent) = 0;
  virtual bool AddCallSummary(const CallSummaryItem& summary, bool isNew) = 0;
  virtual bool AddCallLogNew(const qSipCallHistoryItemDataNew& call, bool inTrash) = 0;
  virtual bool AddRecording(const qSipRecordingItemDataNew& recording) = 0;

  // Leaves `create_time` as stored.
  virtual bool UpdateMediaFile(const qMediaFileItemData& file, int ownerType) = 0;
  virtual bool UpdateVoiceMail(const qSipVoiceMailItemData& voiceMail) = 0;
  virtual bool UpdateTrashVoiceMail(const qSipVoiceMailItemData& voiceMail) = 0;
  virtual bool UpdateCallHistory(const qSipCallHistoryItemData& call) = 0;
  virtual bool UpdateTrashCallHistory(const qSipCallHistoryItemData& call) = 0;
  virtual bool UpdateMessageSession(const qSipMessageSessionItemData& session) = 0;
  virtual bool UpdateRecordingTranscript(const qRecordingTranscriptItemData& transcript, bool isNew) = 0;
  virtual bool UpdateSharedRecording(const qSipRecordingItemData& recording) = 0;
  // Leaves `extension_level` as stored.
  virtual bool UpdateRecordingSharedRelation(const qSipRecordingSharedRelationData& relation) = 0;
  virtual bool UpdateIntent(const qSipIntentItemData& intent) = 0;
  virtual bool UpdateCallLogNew(const qSipCallHistoryItemDataNew& call, bool inTrash) = 0;
  virtual bool UpdateRecording(const qSipRecordingItemDataNew& recording) = 0;

  virtual bool DeleteMediaFile(const Text& id, int ownerType) = 0;
  virtual bool DeleteVoiceMail(const Text& id) = 0;
  virtual bool DeleteTrashVoiceMail(const Text& id) = 0;
  virtual bool DeleteCallHistory(const Text& id) = 0;
  virtual bool DeleteTrashCallHistory(const Text& id) = 0;
  // Leaves the session's messages.
  virtual bool DeleteMessageSession(const Text& sessionID) = 0;
  virtual bool DeleteRecordingTranscript(const Text& id, bool isNew) = 0;
  virtual bool DeleteSharedRecording(const Text& id) = 0;
  virtual bool DeleteRecordingSharedRelation(const Text& extensionID) = 0;
  virtual bool DeleteIntent(const Text& id) = 0;
  virtual bool DeleteCallSummary(const Text& summaryID, bool isNew) = 0;
  // From the trash only when `inTrash` is exactly 1.
  virtual bool DeleteCallLogNew(const Text& id, int inTrash) = 0;
  virtual bool DeleteRecording(const Text& id) = 0;

  virtual bool ClearAllMediaFiles(int ownerType) = 0;
  virtual bool ClearAllVoiceMails() = 0;
  virtual bool ClearAllCallHistory() = 0;
  virtual bool ClearAllTrashVoiceMails() = 0;
  virtual bool ClearAllTrashCallHistory() = 0;
  virtual bool ClearAllMessageSessions() = 0;
  virtual bool ClearAllRecordingTranscripts(bool isNew) = 0;
  virtual bool ClearAllSharedRecordings() = 0;
  virtual bool ClearAllRecordingSharedRelations() = 0;
  virtual bool ClearAllIntents() = 0;
  // Outside the trash, also clears the recordings and the call log's summaries. It stops at the first failure
  // and keeps what it has done.
  virtual bool ClearAllCallLogNew(bool inTrash) = 0;
  // Also clears the call log's transcripts and media files, in the same way.
  virtual bool ClearAllRecordings() = 0;
  virtual bool ClearAllCallSummaries(bool isNew) = 0;

  // False for an empty id, as the deletes by id are, though an add stores a row under it; the lists and the
  // clears reach that row. Without a row, those of media files, transcripts and intents empty the id of
  // `out`.
  virtual bool QueryMediaFile(const Text& id, qMediaFileItemData& out, int ownerType) = 0;
  virtual bool QueryVoiceMail(const Text& id, qSipVoiceMailItemData& out) = 0;
  virtual bool QueryCallHistory(const Text& id, qSipCallHistoryItemData& out) = 0;
  virtual bool QueryTrashVoiceMail(const Text& id, qSipVoiceMailItemData& out) = 0;
  virtual bool QueryTrashCallHistory(const Text& id, qSipCallHistoryItemData& out) = 0;
  virtual bool QueryRecordingTranscript(const Text& id, qRecordingTranscriptItemData& out, bool isNew) = 0;
  virtual bool QuerySharedRecording(const Text& id, qSipRecordingItemData& out) = 0;
  virtual bool QueryRecordingSharedRelation(const Text& extensionID,
                                            qSipRecordingSharedRelationData& out) = 0;
  virtual bool QueryIntent(const Text& id, qSipIntentItemData& out) = 0;

  // Voicemails, calls, sessions and shared recordings come newest first.
  virtual bool QueryAllMediaFiles(RecordList<qMediaFileItemData>& out, int ownerType) = 0;
  virtual bool QueryAllVoiceMails(RecordList<qSipVoiceMailItemData>& out) = 0;
  virtual bool QueryAllCallHistory(RecordList<qSipCallHistoryItemData>& out) = 0;
  virtual bool QueryAllTrashVoiceMails(RecordList<qSipVoiceMailItemData>& out) = 0;
  virtual bool QueryAllTrashCallHistory(RecordList<qSipCallHistoryItemData>& out) = 0;
  virtual bool QueryAllMessageSessions(RecordList<qSipMessageSessionItemData>& out) = 0;
  virtual bool QueryAllRecordingTranscripts(RecordList<qRecordingTranscriptItemData>& out, bool isNew) = 0;
  virtual bool QueryAllSharedRecordings(RecordList<qSipRecordingItemData>& out) = 0;
  // Highest `extension_level` first.
  virtual bool QueryAllRecordingSharedRelations(RecordList<qSipRecordingSharedRelationData>& out) = 0;
  // Replaces `out` with the drafts of this user's sessions that an upgrade had to delete. False when there
  // are none, and so on a second call.
  virtual bool TakeSavedSessionDrafts(SavedSessionDrafts& out) = 0;
  virtual bool QueryAllIntents(RecordList<qSipIntentItemData>& out) = 0;
  virtual bool QueryAllCallSummaries(std::vector<CallSummaryItem>& out, bool isNew) = 0;
  // The trash comes latest deletion first.
  virtual bool QueryAllCallLogNew(RecordList<qSipCallHistoryItemDataNew>& out, bool inTrash) = 0;
  virtual bool QueryAllRecordings(RecordList<qSipRecordingItemDataNew>& out) = 0;

  // Settings. An empty value deletes a stored key. The first three use the section "sip_kv_section".
  virtual bool SetKeyValue(const Text& key, const Text& value) = 0;
  virtual bool QueryWithKey(const Text& key, Text& out) = 0;
  virtual bool DeleteWithKey(const Text& key) = 0;
  virtual bool SetKeyValueInSection(const Text& section, const Text& key, const Text& value) = 0;
  virtual bool QueryWithKeyInSection(const Text& section, const Text& key, Text& out) = 0;
  virtual bool DeleteWithKeyInSection(const Text& section, const Text& key) = 0;
  virtual bool QuerySectionValues(std::map<Text, Text>& out, const Text& section) = 0;
  virtual bool DeleteSection(const Text& section) = 0;

  virtual bool QueryPbxInfo(qSipCallPbxInfoData& out) = 0;

  virtual IPBXMessageTable* GetLocalMessageTable() = 0;
  virtual IPBXMessageTable* GetLatestMessageTable() = 0;
  // Creates the session's table when it is missing; null while closed. Ids that differ only in ASCII case
  // share a table. The pointer is borrowed: it ends with RemoveMessageTableOfSession,
  // ClearMessageTableOfSession, ClearAll, Release or the next initialisation.
  virtual IPBXMessageTable* GetMessageTableOfSession(const Text& sessionID) = 0;
  // Forgets the table object. The messages stay.
  virtual bool RemoveMessageTableOfSession(const Text& sessionID) = 0;
  virtual IPBXMessageFileTable* GetMessageFileTable() = 0;
  virtual IPBXMessageFileTable* GetLatestMessageFileTable() = 0;
  virtual IPBXFileDownloadInfoTable* GetFileDownloadInfoTable() = 0;
  virtual IPBXFeedbackErrorInfoTable* GetFeedbackErrorTable() = 0;
  virtual IPBXFaxDraftTable* GetFaxDraftTable() = 0;
  virtual IPBXFaxHistoryTable* GetFaxHistoryTable() = 0;
  virtual IPBXFaxFileDownloadInfoTable* GetFaxFileDownloadInfoTable() = 0;
  virtual IPBXTimeBlockTable* GetTimeBlockTable() = 0;
  // Stores a new handle in `out`, unless that is null. The caller releases it.
  virtual bool GetCameraEffectResourceTable(IPBXCameraEffectResourceTableInterface** out) = 0;
  // Forgets the table objects of all sessions. The messages stay.
  virtual void ClearMessageTableOfSession() = 0;

  // Covers every operation of the store and its tables. False while one is open. Other threads' calls on the
  // store wait for its end, so none of theirs is rolled back with it; after two seconds they fail, as at a
  // busy database, and the transaction goes on.
  virtual bool BeginTransaction() = 0;
  virtual bool CommitTransaction() = 0;
  virtual void RollbackTransaction() = 0;
};

// The phone store whole, as GetSipCallDataStorage hands it out: the store above, then the data events that
// the module client sends, then a read of its own. The same rules hold.
//
// The order of the operations is part of the contract.
class ISipCallDataManager : public ISipCallDataStorage {
 public:
  // All true, and none acts: the database follows Initialize and Release, not the application database or
  // the sign-in.
  virtual bool SetDataProvider(IQoroInternelDataProvider* provider, bool isOwner) = 0;
  virtual bool OnBeforeTerm() = 0;
  virtual bool OnUserLogout(const Text& userID) = 0;
  virtual bool OnUserLogin(const Text& userID) = 0;
  virtual bool UpgradeDB(int oldVersion) = 0;
  virtual bool ReplacePathPrefix(const Text& oldPrefix, const Text& newPrefix, sqlite3* legacyDB) = 0;
  virtual bool AttachDB(sqlite3* mainDB, sqlite3* tempDB) = 0;
  virtual bool CreateTables(bool inMainDB) = 0;

  // Looks in the call log, not in its trash.
  virtual bool QueryCallLogNew(const Text& id, qSipCallHistoryItemDataNew& out) = 0;
};

}  // namespace qoro_data
