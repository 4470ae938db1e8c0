/*
 * Pins the place of the phone store's operations in its table of virtual functions. Hosts reach an
 * operation by its position, so one that moves would make them run another operation without any
 * error from the compiler. The test lists the operations in the expected order, makes sure that
 * the list is complete by its length, and has ExpectInOrder compare it with the class.
 */
#include "phone/manager/sip_call_data_manager.h"
#include "support/table_slots.h"

namespace qoro_data::test {
namespace {

// Hosts call the phone store by position. The destructor pair comes first.
#define ENTRY(name) QDATA_TABLE_ENTRY(CSipCallDataManager, ISipCallDataManager, name)

// The list follows the positions, not the alphabet or the subject, so it must not be sorted or
// grouped anew. An operation put in after Initialize would move InitializeWithFinalPhrase from
// position 4 to 5 and shift what follows it. One added at the end leaves the earlier positions
// alone; it then needs an entry here and a higher count below.
TEST(PhoneDataManager, KeepsEveryOperationWhereHostsCallIt) {
  // clang-format off
  const TableEntry table[] = {
      ENTRY(IsDBValid), ENTRY(Initialize), ENTRY(InitializeWithFinalPhrase), ENTRY(Release), ENTRY(GetDBDir),
      ENTRY(GetJid), ENTRY(IsVoiceMailTableUpgraded), ENTRY(ClearAll), ENTRY(AddMediaFile),
      ENTRY(AddVoiceMail), ENTRY(AddTrashVoiceMail), ENTRY(AddCallHistory), ENTRY(AddTrashCallHistory),
      ENTRY(AddMessageSession), ENTRY(AddRecordingTranscript), ENTRY(AddSharedRecording),
      ENTRY(AddRecordingSharedRelation), ENTRY(AddIntent), ENTRY(AddCallSummary), ENTRY(AddCallLogNew),
      ENTRY(AddRecording), ENTRY(UpdateMediaFile), ENTRY(UpdateVoiceMail), ENTRY(UpdateTrashVoiceMail),
      ENTRY(UpdateCallHistory), ENTRY(UpdateTrashCallHistory), ENTRY(UpdateMessageSession),
      ENTRY(UpdateRecordingTranscript), ENTRY(UpdateSharedRecording), ENTRY(UpdateRecordingSharedRelation),
      ENTRY(UpdateIntent), ENTRY(UpdateCallLogNew), ENTRY(UpdateRecording), ENTRY(DeleteMediaFile),
      ENTRY(DeleteVoiceMail), ENTRY(DeleteTrashVoiceMail), ENTRY(DeleteCallHistory),
      ENTRY(DeleteTrashCallHistory), ENTRY(DeleteMessageSession), ENTRY(DeleteRecordingTranscript),
      ENTRY(DeleteSharedRecording), ENTRY(DeleteRecordingSharedRelation), ENTRY(DeleteIntent),
      ENTRY(DeleteCallSummary), ENTRY(DeleteCallLogNew), ENTRY(DeleteRecording), ENTRY(ClearAllMediaFiles),
      ENTRY(ClearAllVoiceMails), ENTRY(ClearAllCallHistory), ENTRY(ClearAllTrashVoiceMails),
      ENTRY(ClearAllTrashCallHistory), ENTRY(ClearAllMessageSessions), ENTRY(ClearAllRecordingTranscripts),
      ENTRY(ClearAllSharedRecordings), ENTRY(ClearAllRecordingSharedRelations), ENTRY(ClearAllIntents),
      ENTRY(ClearAllCallLogNew), ENTRY(ClearAllRecordings), ENTRY(ClearAllCallSummaries),
      ENTRY(QueryMediaFile), ENTRY(QueryVoiceMail), ENTRY(QueryCallHistory), ENTRY(QueryTrashVoiceMail),
      ENTRY(QueryTrashCallHistory), ENTRY(QueryRecordingTranscript), ENTRY(QuerySharedRecording),
      ENTRY(QueryRecordingSharedRelation), ENTRY(QueryIntent), ENTRY(QueryAllMediaFiles),
      ENTRY(QueryAllVoiceMails), ENTRY(QueryAllCallHistory), ENTRY(QueryAllTrashVoiceMails),
      ENTRY(QueryAllTrashCallHistory), ENTRY(QueryAllMessageSessions), ENTRY(QueryAllRecordingTranscripts),
      ENTRY(QueryAllSharedRecordings), ENTRY(QueryAllRecordingSharedRelations), ENTRY(TakeSavedSessionDrafts),
      ENTRY(QueryAllIntents), ENTRY(QueryAllCallSummaries), ENTRY(QueryAllCallLogNew),
      ENTRY(QueryAllRecordings), ENTRY(SetKeyValue), ENTRY(QueryWithKey), ENTRY(DeleteWithKey),
      ENTRY(SetKeyValueInSection), ENTRY(QueryWithKeyInSection), ENTRY(DeleteWithKeyInSection),
      ENTRY(QuerySectionValues), ENTRY(DeleteSection), ENTRY(QueryPbxInfo), ENTRY(GetLocalMessageTable),
      ENTRY(GetLatestMessageTable), ENTRY(GetMessageTableOfSession), ENTRY(RemoveMessageTableOfSession),
      ENTRY(GetMessageFileTable), ENTRY(GetLatestMessageFileTable), ENTRY(GetFileDownloadInfoTable),
      ENTRY(GetFeedbackErrorTable), ENTRY(GetFaxDraftTable), ENTRY(GetFaxHistoryTable),
      ENTRY(GetFaxFileDownloadInfoTable), ENTRY(GetTimeBlockTable), ENTRY(GetCameraEffectResourceTable),
      ENTRY(ClearMessageTableOfSession), ENTRY(BeginTransaction), ENTRY(CommitTransaction),
      ENTRY(RollbackTransaction), ENTRY(SetDataProvider), ENTRY(OnBeforeTerm), ENTRY(OnUserLogout),
      ENTRY(OnUserLogin), ENTRY(UpgradeDB), ENTRY(ReplacePathPrefix), ENTRY(AttachDB), ENTRY(CreateTables),
      ENTRY(QueryCallLogNew)
  };
  // clang-format on
  ASSERT_EQ(std::size(table), 117u);
  // Counting starts at 2 because the destructor pair takes positions 0 and 1. IsDBValid is
  // therefore at 2, Initialize at 3, and QueryCallLogNew, the last of the 117 entries, at 2 + 116
  // = 118.
  ExpectInOrder(table, 2);
}

}  // namespace
}  // namespace qoro_data::test
