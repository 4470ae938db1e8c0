#pragma once

#include <array>
#include <map>

#include "phone/tables/call_tables.h"
#include "phone/tables/client_state_tables.h"
#include "phone/tables/fax_tables.h"
#include "phone/tables/message_tables.h"
#include "phone/tables/recording_tables.h"
#include "phone/tables/voice_mail_table.h"

namespace qoro_data {

inline constexpr char kLocalMessageTable[] = "local_message_table";

// Every table of the main phone database.
class PhoneTables {
  ConnectionSlot db_;

 public:
  explicit PhoneTables(ConnectionSlot connection) : db_(connection) {}

  // Attaches all to the open connection, and creates those that the file lacks. A failure stops nothing.
  void CreateTables();
  void Detach();
  // False when a statement failed; the others have run all the same.
  bool ClearAll();

  // Creates the session's table when it is missing.
  CSipCallMessageTable& MessagesOfSession(const Text& sessionID);
  // Drops the message tables of all sessions, also of those that were never asked for.
  bool DropSessionMessages();
  // Appends every text message of the file on `connection`: those of each session's table, also of a
  // session that has no record, then the local ones where the file has their table. It uses no table object
  // of a store, so that it may run on another thread than the store's. False when a table could not be read.
  static bool QueryEveryMessage(const Ref<SQLConnection>& connection, RecordList<qSipMessageItemData>& out);

  CSipCallLogTable& CallLog(bool inTrash) { return inTrash ? callLogTrash : callLog; }
  CSipCallRecordingTranscriptTable& Transcripts(bool isNew) { return isNew ? transcriptsNew : transcripts; }
  CPBXCallSummaryTable& Summaries(bool isNew) { return isNew ? summariesNew : summaries; }

  // For statements that belong to no table object.
  MarksCorruption<Table> database{db_, {}};
  PhoneSettingsTable settings{db_, "sip_kv_table"};
  CSipCallPbxInfoTable pbxInfo{db_};

  CSipCallHistoryTable callHistory{db_, "call_history"};
  CSipCallHistoryTable callHistoryTrash{db_, "call_history_trash"};
  CSipCallLogTable callLog{db_, /*isTrash=*/false};
  CSipCallLogTable callLogTrash{db_, /*isTrash=*/true};
  CSipCallVoiceMailTable voiceMail{db_, "voice_mail"};
  CSipCallVoiceMailTable voiceMailTrash{db_, "voice_mail_trash"};
  CPBXCallSummaryTable summaries{db_, "pbx_call_summary_table"};
  CPBXCallSummaryTable summariesNew{db_, "pbx_call_summary_table_new"};
  CSipCallIntentTable intents{db_};
  CPBXTimeBlockTable timeBlocks{db_};

  CSipCallRecordingTable recordings{db_};
  CSipCallSharedRecordingTable sharedRecordings{db_};
  CSipCallRecordingSharedRelationTable sharedRelations{db_};
  CSipCallRecordingTranscriptTable transcripts{db_, "recording_transcript"};
  CSipCallRecordingTranscriptTable transcriptsNew{db_, "recording_transcript_new"};
  // By MediaOwnerType.
  std::array<CSipCallMediaFileTable, 3> mediaFiles{{{db_, "call_history_recordings"},
                                                    {db_, "voice_mail_attachments"},
                                                    {db_, "call_history_recordings_new"}}};

  CSipCallSessionTable sessions{db_};
  CSipCallMessageTable latestMessages{db_, "session_latest_message_table"};
  CSipCallMessageTable localMessages{db_, kLocalMessageTable};
  // By session id: those that have been asked for.
  std::map<Text, CSipCallMessageTable> sessionMessages;
  CSipCallMessageFileTable messageFiles{db_, "message_file_table"};
  CSipCallMessageFileTable latestMessageFiles{db_, "latest_message_file_table"};
  CSipCallFileDownloadInfoTable fileDownloads{db_};

  CPBXFaxDraftTable faxDrafts{db_};
  CPBXFaxHistoryTable faxHistory{db_};
  CPBXFaxFileDownloadInfoTable faxDownloads{db_};

  CSipCallFeedbackErrorTable feedbackErrors{db_};
  CPBXCameraEffectResourceTable cameraEffects{db_};

 private:
  struct Entry {
    PhoneTable& table;
    bool keptByClearAll = false;
  };

  std::vector<Entry> InCreationOrder();
  // Of every session's table in the file.
  bool SessionTableNames(std::vector<Text>& out);
  // Deletes the rows of `table` where the file has it.
  bool ClearIfInFile(const Text& table);
};

inline Text SessionTableName(const Text& sessionID) { return "session_id_" + sessionID; }

}  // namespace qoro_data
