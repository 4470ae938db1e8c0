/*
 * Brings a phone database from an older schema version up to the current one by walking a list of
 * steps, and can empty voicemail and call history when their columns do not match. Ladder() builds
 * the steps as data; their actions are closures made by Add and Run or the named functions before
 * them. UpgradeFromVersion runs the steps above the file's version in list order. The actions
 * share the PhoneTables they change and the UpgradeNotes they fill for the caller. Old values are
 * read before the rows or keys that hold them are removed, and that order has to stay.
 */
#include "phone/manager/upgrade_ladder.h"

#include <algorithm>
#include <functional>

#include "platform/log.h"
#include "platform/user_settings.h"
#include "storage/protector.h"

namespace qoro_data {
namespace {

// Absent and empty stay apart: nullopt when GetValue reports false, an empty Text when the key
// holds one. MoveSharedVoiceMailToSettings needs that to tell whether there is a value to move.
std::optional<Text> Setting(PhoneTables& tables, const Text& key) {
  Text value;
  if (!tables.settings.GetValue(key, value, kSipSection, /*useCache=*/false)) return std::nullopt;
  return value;
}

// 0 when it is missing or no number.
int64_t NumberSetting(PhoneTables& tables, const Text& key) {
  // Callers test bits or compare with 1, so a missing value reads as no option set and not as a
  // failure.
  int64_t number = 0;
  Dvn::StringToInt64(Setting(tables, key).value_or(""), number);
  return number;
}

void SetSetting(PhoneTables& tables, const Text& key, const Text& value) {
  tables.settings.SetValue(key, value, kSipSection);
}

void DeleteSetting(PhoneTables& tables, const Text& key) { tables.settings.DeleteValue(key, kSipSection); }

// The rows are lost. Nothing is returned, so a step that uses this cannot report a failure from
// it.
void Recreate(PhoneTable& table) {
  table.Drop();
  table.CheckDB();
}

// Pads each part to a fixed width: 0 gives "1970-01-01T00:00:00.000Z". The input is whole seconds,
// so the milliseconds are 000.
Text FormatIsoUtcTime(int64_t seconds) {
  const Dvn::Time::Exploded time = Dvn::Time::FromTimeT(seconds).Explode(/*local=*/false);
  Text text;
  text.Format("%d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3dZ", time.year, time.month, time.day_of_month, time.hour,
              time.minute, time.second, time.millisecond);
  return text;
}

// The steps that do more than add columns.

void ForgetSessionSync(PhoneTables& tables) {
  // Token and paging flag describe the session rows that both callers remove next. If they
  // outlived those rows, a sync would continue from a state that is gone.
  DeleteSetting(tables, "pbx_message_session_sync_token");
  DeleteSetting(tables, "pbx_message_session_has_more_old");
  tables.latestMessages.ClearAll();
}

// The sessions are read before they are cleared, because their rows hold the drafts and also the
// ids from which the names of the message tables are built.
bool SaveDraftsAndClearSessions(PhoneTables& tables, UpgradeNotes& notes) {
  ForgetSessionSync(tables);
  RecordList<qSipMessageSessionItemData> sessions;
  tables.sessions.QueryAllSessions(sessions);
  for (const auto& session : sessions) {
    // A table name cannot be bound as a parameter, so it is quoted into the text. "if exists" lets
    // a session without a message table pass.
    tables.database.Run(
        Sql("drop table if exists " + QuoteIdentifier(SessionTableName(session->session_id)) + ";"));
    // Emplace alone would keep an earlier entry with the same id; erasing first lets the last one
    // read win.
    notes.sessionDrafts.erase(session->session_id);
    notes.sessionDrafts.emplace(session->session_id,
                                std::pair(session->draft_text, session->last_viewed_message_id));
  }
  return tables.sessions.ClearAll();
}

bool EncodePbxInfo(PhoneTables& tables, UpgradeNotes& /*notes*/) {
  qSipCallPbxInfoData info;
  // Without a row the defaults are stored, but not over a row that could not be read.
  if (!tables.pbxInfo.QueryPbxInfo(info) && tables.pbxInfo.LastResult() != SQLITE_OK) return false;
  // Encodes into a separate Text, so a field whose encoding fails keeps its old value while the
  // others are still encoded.
  for (Text* value : {&info.sipPhoneIntegration, &info.sipLines, &info.sharedUsers}) {
    if (Text encoded; QoroEncode(*value, encoded)) *value = encoded;
  }
  return tables.pbxInfo.Store(info);
}

bool MoveSharedVoiceMailToSettings(PhoneTables& tables, UpgradeNotes& /*notes*/) {
  // No value fails the step, which is strict and so ends the climb. An empty schema only skips the
  // move, and the prompt below is still handled.
  const std::optional<Text> stored = tables.database.StoredSchema("voice_mail_shared");
  if (!stored) return false;
  if (!stored->IsEmpty()) {
    Text extensions;
    // The comma goes in front of each id but the first: rows 101 and 102 give "101,102".
    const auto append = [&extensions](const Row& row) {
      extensions += (extensions.IsEmpty() ? "" : ",") + row.GetColumnText(0);
    };
    if (!tables.database.ForEachRow(Sql("select extension_id from voice_mail_shared where is_checked=1;"),
                                    append)) {
      return false;
    }
    // Written before the drop, so the ids are handed over before their table goes. With no checked
    // row the stored list is empty.
    SetSetting(tables, "voice_mail_checked_relation_key", extensions);
    if (!tables.database.Run(Sql("drop table voice_mail_shared;"))) return false;
  }
  // Renames a key. If the old one is absent, a value already under the new key is left alone.
  if (const std::optional<Text> prompt = Setting(tables, "1.0")) {
    DeleteSetting(tables, "1.0");
    SetSetting(tables, "app_access_prompt_key", *prompt);
  }
  return true;
}

bool HandOptionToHost(PhoneTables& tables, UpgradeNotes& /*notes*/) {
  constexpr int kPolicyId = 447;
  // Only a set lowest bit is passed on: 5 has it, 4 does not. When it is clear, the host's setting
  // is left as it is and not switched off.
  if (NumberSetting(tables, "settings_option_value") & 0x1)
    Dvn::UpdateUserSettingAsBoolean(kPolicyId, true, 1);
  return true;
}

// Unlike step 8, this replaces the table itself and notes no drafts; for a file below 8 that step
// has already noted them.
bool RebuildSessions(PhoneTables& tables, UpgradeNotes& /*notes*/) {
  ForgetSessionSync(tables);
  Recreate(tables.sessions);
  return true;
}

// Gives the PhoneTables method the signature of an Action, so that steps 13 and 21 can list it.
bool DropSessionMessages(PhoneTables& tables, UpgradeNotes& /*notes*/) {
  return tables.DropSessionMessages();
}

bool NoteVoiceMailUpgrade(PhoneTables& /*tables*/, UpgradeNotes& notes) {
  notes.voiceMailUpgraded = true;
  return true;
}

bool CopyOptionBit(PhoneTables& tables, UpgradeNotes& /*notes*/) {
  const int64_t options = NumberSetting(tables, "settings_option_value");
  // The old bit stays set: "33" (0x21) becomes "1057" (0x421). Without 0x20 nothing is written,
  // and a second run gives the same value.
  if (options & 0x20) SetSetting(tables, "settings_option_value", Dvn::Int64ToString(options | 0x400));
  return true;
}

bool ConvertCallHistorySettings(PhoneTables& tables, UpgradeNotes& /*notes*/) {
  const Text showsDeleted = "call_history_checked_recently_deleted_key";
  // Case does not matter. Any other value, or none, sets no filter, and the old key is deleted
  // either way.
  if (Setting(tables, showsDeleted).value_or("").CompareNoCase("true") == 0) {
    SetSetting(tables, "call_history_filters", "128");
  }
  DeleteSetting(tables, showsDeleted);

  const Text noMorePast = "call_history_no_more_past_data";
  // The key keeps its name but changes its form: the number 1 becomes a text, and anything else is
  // deleted so that no value in the old form stays behind.
  if (NumberSetting(tables, noMorePast) == 1) {
    SetSetting(tables, noMorePast, "FB3A0A23-568B-49EC-9659-7B7C0C14E09A:All");
  } else {
    DeleteSetting(tables, noMorePast);
  }

  qSipCallHistoryItemData oldest;
  qSipCallHistoryItemData newest;
  // The range runs from newest to oldest, and with a single row both ends are equal. An empty
  // table leaves the setting untouched.
  if (tables.callHistory.QueryOldestAndNewest(oldest, newest) && !oldest.id.IsEmpty() &&
      !newest.id.IsEmpty()) {
    SetSetting(tables, "callhistory_time_range",
               FormatIsoUtcTime(newest.create_time) + "," + FormatIsoUtcTime(oldest.create_time));
  }
  return true;
}

using Action = std::function<bool(PhoneTables&, UpgradeNotes&)>;

// Adds each of `columns`, in order, to each table. A column that a table already has counts as added: a table
// that the file lacked has just been created with all of today's columns.
Action Add(std::vector<Text> tableNames, std::vector<Text> columns, Text definition) {
  // The lists are moved into the closure because it runs later, when the arguments of Add are
  // gone.
  return [tableNames = std::move(tableNames), columns = std::move(columns),
          definition = std::move(definition)](PhoneTables& tables, UpgradeNotes&) {
    bool added = true;
    for (const Text& column : columns) {
      for (const Text& table : tableNames) {
        // The call stands left of &&, so the remaining columns are still tried after a failure and
        // the action reports it once at the end.
        added = tables.database.AddColumnIfMissing({column, definition}, table) && added;
      }
    }
    return added;
  };
}

// Keeps the pointer and not a copy of the text, so `sql` must outlive the action, as a string
// literal does.
Action Run(const char* sql) {
  return [sql](PhoneTables& tables, UpgradeNotes&) { return tables.database.Run(Sql(sql)); };
}

// A false result from an action ends the climb in a strict step; in a lenient one the next action
// runs.
enum Strictness { kLenient, kStrict };

// The numbers may skip: no step reaches 6, so files at 5 and at 6 both start with step 7.
struct Step {
  int reaches;  // the version after this step; it runs for every file below that
  Strictness strictness;
  std::vector<Action> actions;
};

// The order of the added columns matters: see RecreateTablesWithOtherColumns.
std::vector<Step> Ladder() {
  // Steps stand in rising order because the climb runs from front to back, and the last one
  // reaches kPhoneSchemaVersion. Order counts inside a step too: step 11 deletes duplicates,
  // keeping the lowest rowid of each message_id and web_file_id pair, before it copies rows to
  // latest_message_file_table.
  const Text vm = "voice_mail";
  const Text vmTrash = "voice_mail_trash";
  const Text ch = "call_history";
  const Text chTrash = "call_history_trash";
  // The default in a definition is also what rows already stored get for the new column.
  const Text text = "text default ''";
  const Text zero = "integer default 0";
  const Text one = "integer default 1";
  const Text minusOne = "integer default -1";
  const Text time = "integer64 default 0";

  // clang-format off
  return {
      {2, kStrict, {Add({vm}, {"transcript_result"}, zero),
                    Add({vm}, {"transcript"}, text)}},
      {3, kStrict, {Add({ch}, {"line_id", "intercept_phone_number", "intercept_name", "intercept_location",
                               "owner_phone_number", "owner_name", "owner_location", "call_id"}, text),
                    Add({ch}, {"call_type"}, zero),
                    Add({ch}, {"to_extension_id", "from_extension_id", "intercept_extension_id",
                               "owner_extension_id"}, text)}},
      {4, kStrict, {Add({vm}, {"forward_extension_id", "to_name"}, text),
                    Add({vm}, {"forward_extension_level"}, minusOne)}},
      {5, kStrict, {Add({ch}, {"from_level", "to_level", "intercept_level", "owner_level"}, zero)}},
      {7, kStrict, {Add({ch}, {"recordingex_id", "emergency_info"}, text),
                    Add({"call_history_recordings", "voice_mail_attachments"}, {"play_uri"}, text),
                    Add({"call_history_recordings", "voice_mail_attachments"}, {"create_time"}, time)}},
      {8, kLenient, {SaveDraftsAndClearSessions}},
      {9, kLenient, {EncodePbxInfo}},
      {10, kStrict, {Add({ch, vm}, {"spam", "block"}, one),
                     MoveSharedVoiceMailToSettings}},
      {11, kLenient, {
          Run("delete from message_file_table where rowid not in (select min(rowid) from message_file_table group by message_id, web_file_id);"),
          Run("update message_file_table set ft_state=13 where downloaded=1;"),
          Run("update message_file_table set preview_ft_stat=16 where picture_preview_downloaded=1;"),
          Run("insert into latest_message_file_table select * from message_file_table where message_id in (select message_id from session_latest_message_table);"),
          Run("update file_downloadinfo_table set ft_stat=13 where downloaded=1;"),
          Run("update file_downloadinfo_table set preview_ft_stat=16 where preview_downloaded=1;")}},
      {12, kLenient, {HandOptionToHost}},
      {13, kLenient, {RebuildSessions,
                      DropSessionMessages,
                      Run("delete from latest_message_file_table;"),
                      Run("delete from message_file_table;")}},
      {14, kStrict, {Add({ch}, {"deleted_time"}, time),
                     Add({vm}, {"delete_time"}, time),
                     Add({ch, vm}, {"is_trashed"}, zero)}},
      {15, kStrict, {Add({ch, vm}, {"attest_level"}, minusOne)}},
      {16, kStrict, {Add({ch}, {"e2e_encrypted"}, zero)}},
      {17, kStrict, {Add({ch}, {"to_jid", "from_jid"}, text)}},
      {18, kStrict, {Add({vm}, {"mail_type"}, one),
                     Add({vm}, {"from_jid"}, text)}},
      {19, kStrict, {Add({vm, "recording_transcript"}, {"asr_engine_type"}, zero)}},
      {21, kLenient, {Run("update message_session_table set sync_token='';"),
                      DropSessionMessages,
                      Add({vm, vmTrash}, {"share_type"}, zero),
                      Add({vm, vmTrash}, {"shared_by_name"}, text),
                      Add({vm, vmTrash}, {"version"}, one),
                      Add({vm, vmTrash}, {"follow_up_type"}, zero),
                      NoteVoiceMailUpgrade}},
      {22, kLenient, {CopyOptionBit}},
      {23, kLenient, {ConvertCallHistorySettings,
                      Add({ch, chTrash}, {"owner_did_number", "to_did_number", "from_did_number"}, text),
                      Add({ch, chTrash}, {"has_did_number"}, zero)}},
      {24, kLenient, {Add({vm, ch, vmTrash, chTrash}, {"is_fxo_enabled"}, zero),
                      Add({vm, vmTrash}, {"advanced_encryption"}, zero),
                      Add({vm, vmTrash}, {"encryption_metadata"}, "blob")}},
      {25, kLenient, {Add({vm, vmTrash}, {"is_from_vip"}, zero),
                      NoteVoiceMailUpgrade}},
      {26, kLenient, {Add({vm, vmTrash}, {"trans_lang"}, "text default 'en'"),
                      Add({vm, vmTrash}, {"remote_trans_status"}, zero)}},
      {27, kLenient, {Add({vm, vmTrash}, {"trans_task"}, text),
                      Add({ch, chTrash, vm, vmTrash}, {"qcc_transfer_info"}, text)}},
      {28, kLenient, {Add({vm, vmTrash, "shared_recording"}, {"mask_pii_flag"}, zero)}},
      {29, kLenient, {Add({ch, chTrash}, {"call_summary_id"}, text),
                      Add({vm, vmTrash}, {"intents"}, text)}},
      {30, kLenient, {Add({vm, vmTrash}, {"from_partner_account_id"}, text),
                      Add({"pbx_call_summary_table", "pbx_call_summary_table_new"}, {"detailed_summary_text"}, text)}},
      {31, kLenient, {Add({"shared_recording", "recording_table"}, {"is_complete"}, one)}},
      {32, kLenient, {Add({"shared_recording", "recording_table"}, {"rec_trans_status"}, "integer default 6"),
                      Add({"shared_recording", "recording_table"}, {"trans_lang"}, "text default 'en'")}},
  };
  // clang-format on
}

template <class Record>
bool HasOtherColumns(RecordTable<Record>& table) {
  const std::optional<std::vector<Text>> stored = table.ColumnNames();
  // Names that could not be read count as no difference, so a failed read does not cost the rows.
  // Count and order matter, types do not: (a, b) differs from (b, a).
  return stored && !std::ranges::equal(*stored, kColumns<Record>.names, std::equal_to<Text>());
}

}  // namespace

bool UpgradeFromVersion(int version, PhoneTables& tables, UpgradeNotes& notes) {
  // Without this, version 0 would lie below every step and run the whole ladder.
  if (version < 1) return true;
  for (const Step& step : Ladder()) {
    // Compares with the starting version throughout: a file at 22 begins with step 23, one at 32
    // runs nothing.
    if (version >= step.reaches) continue;
    for (const Action& action : step.actions) {
      // The action comes first in the condition, so it runs whatever the strictness. Changes made
      // by earlier actions are not undone here.
      if (!action(tables, notes) && step.strictness == kStrict) return false;
    }
  }
  return true;
}

void RecreateTablesWithOtherColumns(PhoneTables& tables) {
  // The main table decides for the trash as well: both are rebuilt, and both tokens go.
  if (HasOtherColumns(tables.voiceMail)) {
    QLOG(kInfo) << "[CSipCallDataManager::CheckDBUpgrade] voicemail table column not normal.";
    // Tokens go first, so a stop halfway leaves old rows without a token and not an empty table
    // with a token that counts on its rows.
    DeleteSetting(tables, "voice_mail_sync_token");
    DeleteSetting(tables, "trash_voice_mail_sync_token");
    Recreate(tables.voiceMail);
    Recreate(tables.voiceMailTrash);
  }
  if (HasOtherColumns(tables.callHistory)) {
    QLOG(kInfo) << "[CSipCallDataManager::CheckDBUpgrade] call_history table column not normal.";
    DeleteSetting(tables, "call_history_sync_token");
    Recreate(tables.callHistory);
  }
}

}  // namespace qoro_data
