/*
 * Stores, changes, deletes and reads the phone records of the main database, from call logs to
 * text-message sessions. Each operation picks its table in tables_, by a trash flag, a new-or-old
 * flag or a media owner type where there are several, and hands the work to it. IsDBValid stands
 * before the table call in the same condition, so a database that is not valid gives false and no
 * statement runs. Most operations touch a single table; clearing the live call log or the
 * recordings also clears the tables that hang on them, in one commit.
 */
#include "phone/manager/sip_call_data_manager.h"
#include "phone/phone_log.h"

namespace qoro_data {
namespace {

// For the queries that empty the id of their record first, which `id` may refer to.
template <class Record>
bool QueryAfresh(RecordTable<Record>& table, const Text& id, Record& out) {
  // The copy must come before the Clear. With QueryIntent(item.id, item), `id` is the very field
  // that is emptied next, and the table would otherwise be asked for an empty key.
  const Text key = id;  // NOLINT(performance-unnecessary-copy-initialization)
  // The id from an earlier use of the record is gone before the query starts, so it cannot pass
  // for a result of this one.
  out.id.Clear();
  return table.Query(key, out);
}

// The leading space lets the clause follow the text of a select directly.
constexpr char kNewestFirst[] = " order by create_time desc";

}  // namespace

// The call log.

bool CSipCallDataManager::AddCallLogNew(const qSipCallHistoryItemDataNew& call, bool inTrash) {
  // CallLog gives callLogTrash for true and callLog for false. The two are separate tables, so a
  // call added to one does not appear in the other.
  return IsDBValid() && tables_.CallLog(inTrash).Add(call);
}

bool CSipCallDataManager::UpdateCallLogNew(const qSipCallHistoryItemDataNew& call, bool inTrash) {
  return IsDBValid() && tables_.CallLog(inTrash).Update(call);
}

// The flag is an int here, and just the value 1 means the trash: 0, but also 2 or -1, deletes from
// the live log.
bool CSipCallDataManager::DeleteCallLogNew(const Text& id, int inTrash) {
  return IsDBValid() && tables_.CallLog(inTrash == 1).Delete(id);
}

// The trash is cleared alone. Clearing the live log takes the recordings, their transcripts and
// media files, and the new summaries along; the old summaries table stays as it is. The chain
// stops at the first table that fails, and RunInOneCommit receives that false. ClearAllRecordings
// calls RunInOneCommit again from inside this one, so that function has to allow nesting.
bool CSipCallDataManager::ClearAllCallLogNew(bool inTrash) {
  if (inTrash) return IsDBValid() && tables_.callLogTrash.ClearAll();
  return RunInOneCommit(
      [this] { return tables_.callLog.ClearAll() && ClearAllRecordings() && ClearAllCallSummaries(true); });
}

// Looks in the live log alone: a call that is only in the trash is not found.
bool CSipCallDataManager::QueryCallLogNew(const Text& id, qSipCallHistoryItemDataNew& out) {
  PHONE_LOG(kInfo) << "QueryCallLogNew, call histroy: " << id;
  return IsDBValid() && tables_.callLog.Query(id, out);
}

// The log has its own query for all rows, so kNewestFirst is not applied here, unlike for the call
// history.
bool CSipCallDataManager::QueryAllCallLogNew(RecordList<qSipCallHistoryItemDataNew>& out, bool inTrash) {
  return IsDBValid() && tables_.CallLog(inTrash).QueryAllCallLogs(out);
}

// The call history.

bool CSipCallDataManager::AddCallHistory(const qSipCallHistoryItemData& call) {
  return IsDBValid() && tables_.callHistory.Add(call);
}

bool CSipCallDataManager::UpdateCallHistory(const qSipCallHistoryItemData& call) {
  return IsDBValid() && tables_.callHistory.Update(call);
}

// Deletes the call's row alone; a media file under kCallHistoryMedia needs its own
// DeleteMediaFile.
bool CSipCallDataManager::DeleteCallHistory(const Text& id) {
  MODULE_LOG(kInfo) << "CSipCallDataManager::DeleteCallHistory, call history: " << id;
  return IsDBValid() && tables_.callHistory.Delete(id);
}

// Unlike ClearAllCallLogNew, this calls on no other table, so the media files of the history are
// left to ClearAllMediaFiles.
bool CSipCallDataManager::ClearAllCallHistory() { return IsDBValid() && tables_.callHistory.ClearAll(); }

bool CSipCallDataManager::QueryCallHistory(const Text& id, qSipCallHistoryItemData& out) {
  PHONE_LOG(kInfo) << "CSipCallDataManager::QueryCallHistory, call histroy: " << id;
  return IsDBValid() && tables_.callHistory.Query(id, out);
}

// A larger create_time comes first: calls made at 100, 300 and 200 are read as 300, 200, 100.
bool CSipCallDataManager::QueryAllCallHistory(RecordList<qSipCallHistoryItemData>& out) {
  return IsDBValid() && tables_.callHistory.Select(out, kNewestFirst);
}

// The trash is a second table of the same class. No method here moves a call between them: that
// takes an add to one and a delete from the other, which are two separate statements.
bool CSipCallDataManager::AddTrashCallHistory(const qSipCallHistoryItemData& call) {
  return IsDBValid() && tables_.callHistoryTrash.Add(call);
}

bool CSipCallDataManager::UpdateTrashCallHistory(const qSipCallHistoryItemData& call) {
  return IsDBValid() && tables_.callHistoryTrash.Update(call);
}

// A row with the same id in the live history is not affected.
bool CSipCallDataManager::DeleteTrashCallHistory(const Text& id) {
  MODULE_LOG(kInfo) << "CSipCallDataManager::DeleteTrashCallHistory, call history: " << id;
  return IsDBValid() && tables_.callHistoryTrash.Delete(id);
}

bool CSipCallDataManager::ClearAllTrashCallHistory() {
  return IsDBValid() && tables_.callHistoryTrash.ClearAll();
}

bool CSipCallDataManager::QueryTrashCallHistory(const Text& id, qSipCallHistoryItemData& out) {
  MODULE_LOG(kInfo) << "CSipCallDataManager::QueryTrashCallHistory, call histroy: " << id;
  return IsDBValid() && tables_.callHistoryTrash.Query(id, out);
}

bool CSipCallDataManager::QueryAllTrashCallHistory(RecordList<qSipCallHistoryItemData>& out) {
  return IsDBValid() && tables_.callHistoryTrash.Select(out, kNewestFirst);
}

// Voicemail.

bool CSipCallDataManager::AddVoiceMail(const qSipVoiceMailItemData& voiceMail) {
  return IsDBValid() && tables_.voiceMail.Add(voiceMail);
}

bool CSipCallDataManager::UpdateVoiceMail(const qSipVoiceMailItemData& voiceMail) {
  return IsDBValid() && tables_.voiceMail.Update(voiceMail);
}

// The attachments are in the media table of kVoiceMailMedia and are not deleted with the
// voicemail.
bool CSipCallDataManager::DeleteVoiceMail(const Text& id) {
  MODULE_LOG(kInfo) << "CSipCallDataManager::DeleteVoiceMail, voice mail: " << id;
  return IsDBValid() && tables_.voiceMail.Delete(id);
}

// Empties the live table; the voicemail trash has its own ClearAllTrashVoiceMails.
bool CSipCallDataManager::ClearAllVoiceMails() { return IsDBValid() && tables_.voiceMail.ClearAll(); }

bool CSipCallDataManager::QueryVoiceMail(const Text& id, qSipVoiceMailItemData& out) {
  PHONE_LOG(kInfo) << "CSipCallDataManager::QueryVoiceMail, voice mail: " << id;
  return IsDBValid() && tables_.voiceMail.Query(id, out);
}

bool CSipCallDataManager::QueryAllVoiceMails(RecordList<qSipVoiceMailItemData>& out) {
  return IsDBValid() && tables_.voiceMail.Select(out, kNewestFirst);
}

// As with the call history, the trash is filled by its own calls, and a voicemail may be in both
// tables at once.
bool CSipCallDataManager::AddTrashVoiceMail(const qSipVoiceMailItemData& voiceMail) {
  return IsDBValid() && tables_.voiceMailTrash.Add(voiceMail);
}

bool CSipCallDataManager::UpdateTrashVoiceMail(const qSipVoiceMailItemData& voiceMail) {
  return IsDBValid() && tables_.voiceMailTrash.Update(voiceMail);
}

bool CSipCallDataManager::DeleteTrashVoiceMail(const Text& id) {
  MODULE_LOG(kInfo) << "CSipCallDataManager::DeleteTrashVoiceMail, voice mail: " << id;
  return IsDBValid() && tables_.voiceMailTrash.Delete(id);
}

bool CSipCallDataManager::ClearAllTrashVoiceMails() {
  return IsDBValid() && tables_.voiceMailTrash.ClearAll();
}

bool CSipCallDataManager::QueryTrashVoiceMail(const Text& id, qSipVoiceMailItemData& out) {
  MODULE_LOG(kInfo) << "CSipCallDataManager::QueryTrashVoiceMail, voice mail: " << id;
  return IsDBValid() && tables_.voiceMailTrash.Query(id, out);
}

// Sorted by create_time like the live voicemails, not by when they came into the trash.
bool CSipCallDataManager::QueryAllTrashVoiceMails(RecordList<qSipVoiceMailItemData>& out) {
  return IsDBValid() && tables_.voiceMailTrash.Select(out, kNewestFirst);
}

// Media files.

CSipCallMediaFileTable* CSipCallDataManager::MediaFiles(int ownerType) {
  // std::ssize is signed, so that a negative type compares correctly. With three tables, 0 to 2
  // are known, while -1 and 3 give null.
  const bool known = ownerType >= 0 && ownerType < std::ssize(tables_.mediaFiles);
  // The pointer leads into tables_ and is not owned by the caller. Null stands for an unknown type
  // as well as for a database that is not valid, so callers test it before use and give false for
  // both.
  return known && IsDBValid() ? &tables_.mediaFiles[ownerType] : nullptr;
}

bool CSipCallDataManager::AddMediaFile(const qMediaFileItemData& file, int ownerType) {
  PHONE_LOG(kInfo) << "CSipCallDataManager::AddMediaFile,own type: " << ownerType;
  CSipCallMediaFileTable* const table = MediaFiles(ownerType);
  // A file without an id is refused before the table sees it, since the id is what later deletes
  // and queries go by.
  return table && !file.id.IsEmpty() && table->Add(file);
}

bool CSipCallDataManager::UpdateMediaFile(const qMediaFileItemData& file, int ownerType) {
  PHONE_LOG(kInfo) << "CSipCallDataManager::UpdateMediaFileowne type: " << ownerType;
  CSipCallMediaFileTable* const table = MediaFiles(ownerType);
  return table && !file.id.IsEmpty() && table->Update(file);
}

bool CSipCallDataManager::DeleteMediaFile(const Text& id, int ownerType) {
  PHONE_LOG(kInfo) << "CSipCallDataManager::DeleteMediaFile,file: " << id << " ,owne type: " << ownerType;
  CSipCallMediaFileTable* const table = MediaFiles(ownerType);
  // There is no check for an empty id here, as there is for adding and updating.
  return table && table->Delete(id);
}

// Empties the table of one owner type. ClearAllRecordings uses it with kCallLogMedia, inside its
// own commit.
bool CSipCallDataManager::ClearAllMediaFiles(int ownerType) {
  PHONE_LOG(kInfo) << "CSipCallDataManager::ClearAllMediaFiles, owne type: " << ownerType;
  CSipCallMediaFileTable* const table = MediaFiles(ownerType);
  return table && table->ClearAll();
}

bool CSipCallDataManager::QueryMediaFile(const Text& id, qMediaFileItemData& out, int ownerType) {
  CSipCallMediaFileTable* const table = MediaFiles(ownerType);
  // When the table is null, QueryAfresh does not run, so `out` keeps its old id; the result has to
  // be checked, not the id.
  return table && QueryAfresh(*table, id, out);
}

bool CSipCallDataManager::QueryAllMediaFiles(RecordList<qMediaFileItemData>& out, int ownerType) {
  PHONE_LOG(kInfo) << "CSipCallDataManager::QueryAllMediaFiles ,owne type: " << ownerType;
  CSipCallMediaFileTable* const table = MediaFiles(ownerType);
  // No order is asked for, so callers must not rely on one.
  return table && table->Select(out);
}

// Recordings.

bool CSipCallDataManager::AddRecording(const qSipRecordingItemDataNew& recording) {
  return IsDBValid() && tables_.recordings.Add(recording);
}

bool CSipCallDataManager::UpdateRecording(const qSipRecordingItemDataNew& recording) {
  return IsDBValid() && tables_.recordings.Update(recording);
}

bool CSipCallDataManager::DeleteRecording(const Text& id) {
  return IsDBValid() && tables_.recordings.Delete(id);
}

// Clears what belongs to the recordings too: the new transcripts, not the old ones, and the media
// files of kCallLogMedia. This also runs as a step of ClearAllCallLogNew, and a false from here
// ends that chain before the summaries.
bool CSipCallDataManager::ClearAllRecordings() {
  return RunInOneCommit([this] {
    return tables_.recordings.ClearAll() && ClearAllRecordingTranscripts(true) &&
           ClearAllMediaFiles(kCallLogMedia);
  });
}

bool CSipCallDataManager::QueryAllRecordings(RecordList<qSipRecordingItemDataNew>& out) {
  return IsDBValid() && tables_.recordings.Select(out);
}

bool CSipCallDataManager::AddSharedRecording(const qSipRecordingItemData& recording) {
  // InsertText is not given the recording, so the log shows the statement and not the values.
  QLOG(kInfo) << "AddSharedRecording: " << tables_.sharedRecordings.InsertText();
  return IsDBValid() && tables_.sharedRecordings.Add(recording);
}

bool CSipCallDataManager::UpdateSharedRecording(const qSipRecordingItemData& recording) {
  return IsDBValid() && tables_.sharedRecordings.Update(recording);
}

bool CSipCallDataManager::DeleteSharedRecording(const Text& id) {
  PHONE_LOG(kInfo) << "CSipCallDataManager::DeleteSharedRecording, recording: " << id;
  return IsDBValid() && tables_.sharedRecordings.Delete(id);
}

// The shared relations are in a table of their own and stay until
// ClearAllRecordingSharedRelations.
bool CSipCallDataManager::ClearAllSharedRecordings() {
  return IsDBValid() && tables_.sharedRecordings.ClearAll();
}

bool CSipCallDataManager::QuerySharedRecording(const Text& id, qSipRecordingItemData& out) {
  return IsDBValid() && tables_.sharedRecordings.Query(id, out);
}

bool CSipCallDataManager::QueryAllSharedRecordings(RecordList<qSipRecordingItemData>& out) {
  return IsDBValid() && tables_.sharedRecordings.Select(out, kNewestFirst);
}

bool CSipCallDataManager::AddRecordingSharedRelation(const qSipRecordingSharedRelationData& relation) {
  return IsDBValid() && tables_.sharedRelations.Add(relation);
}

bool CSipCallDataManager::UpdateRecordingSharedRelation(const qSipRecordingSharedRelationData& relation) {
  return IsDBValid() && tables_.sharedRelations.Update(relation);
}

// Relations are found by the id of the extension, here and in the query below, not by that of a
// recording.
bool CSipCallDataManager::DeleteRecordingSharedRelation(const Text& extensionID) {
  PHONE_LOG(kInfo) << "CSipCallDataManager::DeleteRecordingSharedRelation, shared relation: " << extensionID;
  return IsDBValid() && tables_.sharedRelations.Delete(extensionID);
}

bool CSipCallDataManager::ClearAllRecordingSharedRelations() {
  return IsDBValid() && tables_.sharedRelations.ClearAll();
}

bool CSipCallDataManager::QueryRecordingSharedRelation(const Text& extensionID,
                                                       qSipRecordingSharedRelationData& out) {
  PHONE_LOG(kInfo) << "CSipCallDataManager::QueryRecordingSharedRelation , extension: " << extensionID;
  return IsDBValid() && tables_.sharedRelations.Query(extensionID, out);
}

bool CSipCallDataManager::QueryAllRecordingSharedRelations(RecordList<qSipRecordingSharedRelationData>& out) {
  // The largest extension_level comes first.
  return IsDBValid() && tables_.sharedRelations.Select(out, " order by extension_level desc");
}

// Transcripts.

bool CSipCallDataManager::AddRecordingTranscript(const qRecordingTranscriptItemData& transcript, bool isNew) {
  // The empty id is refused before a table is chosen, so the rule is the same for old and new
  // transcripts.
  return IsDBValid() && !transcript.id.IsEmpty() && tables_.Transcripts(isNew).Add(transcript);
}

bool CSipCallDataManager::UpdateRecordingTranscript(const qRecordingTranscriptItemData& transcript,
                                                    bool isNew) {
  return IsDBValid() && !transcript.id.IsEmpty() && tables_.Transcripts(isNew).Update(transcript);
}

bool CSipCallDataManager::DeleteRecordingTranscript(const Text& id, bool isNew) {
  PHONE_LOG(kInfo) << "CSipCallDataManager::DeleteRecordingTranscript, id: " << id;
  return IsDBValid() && tables_.Transcripts(isNew).Delete(id);
}

// ClearAllRecordings passes true, which leaves the old table alone; that one is cleared just by a
// call with false.
bool CSipCallDataManager::ClearAllRecordingTranscripts(bool isNew) {
  return IsDBValid() && tables_.Transcripts(isNew).ClearAll();
}

bool CSipCallDataManager::QueryRecordingTranscript(const Text& id, qRecordingTranscriptItemData& out,
                                                   bool isNew) {
  PHONE_LOG(kInfo) << "CSipCallDataManager::QueryRecordingTranscript, id: " << id;
  // A database that is not valid ends this before QueryAfresh, and `out` then keeps its id.
  return IsDBValid() && QueryAfresh(tables_.Transcripts(isNew), id, out);
}

bool CSipCallDataManager::QueryAllRecordingTranscripts(RecordList<qRecordingTranscriptItemData>& out,
                                                       bool isNew) {
  return IsDBValid() && tables_.Transcripts(isNew).Select(out);
}

// Call summaries.

bool CSipCallDataManager::AddCallSummary(const CallSummaryItem& summary, bool isNew) {
  return IsDBValid() && tables_.Summaries(isNew).Add(summary);
}

bool CSipCallDataManager::DeleteCallSummary(const Text& summaryID, bool isNew) {
  return IsDBValid() && tables_.Summaries(isNew).Delete(summaryID);
}

// ClearAllCallLogNew clears the new summaries through this, whereas PhoneTables::ClearAll keeps
// both tables of summaries.
bool CSipCallDataManager::ClearAllCallSummaries(bool isNew) {
  return IsDBValid() && tables_.Summaries(isNew).ClearAll();
}

bool CSipCallDataManager::QueryAllCallSummaries(std::vector<CallSummaryItem>& out, bool isNew) {
  return IsDBValid() && tables_.Summaries(isNew).Select(out);
}

// Intents.

bool CSipCallDataManager::AddIntent(const qSipIntentItemData& intent) {
  // Intents follow the rule of media files and transcripts: no row is added or updated without an
  // id.
  return IsDBValid() && !intent.id.IsEmpty() && tables_.intents.Add(intent);
}

bool CSipCallDataManager::UpdateIntent(const qSipIntentItemData& intent) {
  return IsDBValid() && !intent.id.IsEmpty() && tables_.intents.Update(intent);
}

bool CSipCallDataManager::DeleteIntent(const Text& id) { return IsDBValid() && tables_.intents.Delete(id); }

bool CSipCallDataManager::ClearAllIntents() { return IsDBValid() && tables_.intents.ClearAll(); }

bool CSipCallDataManager::QueryIntent(const Text& id, qSipIntentItemData& out) {
  // The caller may pass the id of `out` itself, as QueryAfresh copies it first.
  return IsDBValid() && QueryAfresh(tables_.intents, id, out);
}

bool CSipCallDataManager::QueryAllIntents(RecordList<qSipIntentItemData>& out) {
  return IsDBValid() && tables_.intents.Select(out);
}

// Text-message sessions.

bool CSipCallDataManager::AddMessageSession(const qSipMessageSessionItemData& session) {
  // Stores the session's record alone. The table for its messages is created when
  // PhoneTables::MessagesOfSession is first asked for it.
  return IsDBValid() && tables_.sessions.Add(session);
}

bool CSipCallDataManager::UpdateMessageSession(const qSipMessageSessionItemData& session) {
  return IsDBValid() && tables_.sessions.Update(session);
}

// The session's message table is not dropped with the record, and PhoneTables::QueryEveryMessage
// still reads it, as it goes by table names and not by these records.
bool CSipCallDataManager::DeleteMessageSession(const Text& sessionID) {
  PHONE_LOG(kInfo) << "CSipCallDataManager::DeleteMessageSession, session: " << sessionID;
  return IsDBValid() && tables_.sessions.Delete(sessionID);
}

// Likewise for all sessions: their message tables go with PhoneTables::DropSessionMessages, not
// with this.
bool CSipCallDataManager::ClearAllMessageSessions() { return IsDBValid() && tables_.sessions.ClearAll(); }

bool CSipCallDataManager::QueryAllMessageSessions(RecordList<qSipMessageSessionItemData>& out) {
  return IsDBValid() && tables_.sessions.QueryAllSessions(out);
}

}  // namespace qoro_data
