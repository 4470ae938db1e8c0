// The phone store and its search index driven as a host may drive them: texts in sessions' tables with and
// without the session's record, records that go while their texts stay, and refills whenever the index asks
// and at other times, each checked against what the store holds. QDATA_HOST_CASES sets the number of cases,
// QDATA_HOST_SEED the seed; a failure prints its shrunk sequence and the "reproduce" value that runs it
// again.
//
// What it draws of the calls that write, remove, move or search, with IDs stored, missing and empty, texts of
// every script with zero bytes, and drawn times, each read back both ways against what the headers promise:
// - a session's message table: AddMessage, UpdateMessage, DeleteMessage and QueryMessage, and the writes of
//   the whole table, UpdateAllReadStatus, UpdateAllNeedSync, DeleteMessageBySessionId,
//   DeleteMessageByLocalSid and ClearAllMessage, through sessions that share a table, with and without the
//   session's record, with messages of either session id, of none but a local one, and states up to the
//   largest; and the same calls of the tables of local messages, which a refill reads, and of latest
//   messages, which it does not;
// - the message table's reads of more than one message, each checked for its order, its bounds and every
//   record both ways: QueryLatestMessages among ties, QueryMessageBySessionId by an id of the table, of the
//   other session that shares it, of none or of another table, QueryAllMessages behind a record that the
//   list held before, and QueryAllMessagesToMap into a map that held an entry of an ID that may be stored
//   and one that is not;
// - DropTable of each of those tables, after which its object gives false until the store opens again, the
//   other object of a shared table may give false until an object made afresh makes the table again, and a
//   refill reads what is left;
// - RemoveMessageTableOfSession and ClearMessageTableOfSession, after which the messages are read again;
// - the session records: AddMessageSession, UpdateMessageSession, DeleteMessageSession,
//   ClearAllMessageSessions and QueryAllMessageSessions;
// - the other tables of records: Add, Update, Delete, ClearAll, Query and QueryAll of the media files of each
//   owner type, voicemails and call history in and out of the trash, transcripts and call summaries of both
//   tables, shared recordings, their extensions (an add of a stored one refused), intents, the call log in
//   and out of the trash (QueryCallLogNew), and recordings, whose clears take what their headers say;
// - ClearAll, which keeps the call summaries;
// - settings: SetKeyValue, QueryWithKey, DeleteWithKey, their forms with a section, QuerySectionValues and
//   DeleteSection;
// - the index: AddMessageItem, AddMessageItems, MakeAddMessageSQL with ExecAddMessageSQLs, UpdateMessage,
//   DeleteMessageItem, DeleteMessageItems, UpdateAllReadStatus, DeleteMessagesOfSession,
//   DeleteMessagesOfLocalSid, SearchMessages by a text's marker with and without bounds of time, each hit
//   checked for its session and the record that comes with it,
//   MigrateMsgDataForLocalSearchIndex and HeartBeat, also beside another process that reads the index or
//   holds its write lock;
// - Initialize with the key that is to replace the current one, Release, and starts of the module;
// - at most one fault of the disk a case, at any point of any of these calls, a failed look (stat) among
//   them, and any of them on another thread but those that hear a posted answer;
// - two host threads at once, one in the store (AddMessage, DeleteMessage and QueryMessage of a session's or
//   the local table, ClearAll, Release and Initialize) and one in the index (AddMessageItem,
//   DeleteMessageItem and MigrateMsgDataForLocalSearchIndex), also under a fault: some order of their calls,
//   each thread's in its own, must explain every answer, and what the orders that do so leave is what may be
//   stored.
// What it leaves out, and why:
// - TakeSavedSessionDrafts: only an upgrade of an older schema has drafts to give, and a host makes no
//   older file;
// - SetDataProvider and the data events after it: each answers true and does nothing;
// - not drawn yet, and the store's own tests try them: the tables that the store hands out
//   for message files, downloads, feedback errors, faxes, time blocks and camera effects; the index's
//   CancelSearch, Reset and Term; the host's transactions; the older key generations and
//   InitializeWithFinalPhrase; and the ringtones, which the application database keeps.
#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>
#include <rapidcheck/state.h>

#include <bit>
#include <cctype>
#include <thread>

#include "phone/phone_fixture.h"
#include "platform/log.h"
#include "system/host/host_support.h"
#include "system/other_process.h"

namespace qoro_data::test {
namespace {

// The first two share a table, as IDs do that differ only in ASCII case.
const std::vector<Text> kPhoneSessions = {"s1", "S1", "s2", "x' or '1'='1"};
// Besides the sessions' tables, the tables of local and of latest messages, by names of the property's own,
// which are also the session ids of the messages that it stores there.
const Text kLocalTable = "(local)";
const Text kLatestTable = "(latest)";
const std::vector<Text> kMessageTables = {"s1", "S1", "s2", "x' or '1'='1", kLocalTable, kLatestTable};
const std::vector<Text> kPhoneMessageIDs = {"p0", "p1", "it's"};
const std::vector<Text> kPhoneSettingKeys = {"k0", "'; drop table x; --"};
// The times that records and messages are drawn with: none, two close together, and one far off.
const std::vector<int64_t> kPhoneTimes = {0, 1'000, 2'000, 1'700'000'000'000};
// The IDs of the records of the other tables: stored, missing and empty ones.
const std::vector<Text> kRecordIDs = {"r0", "r1", "it's", ""};
const std::vector<Text> kSections = {"sip_kv_section", "sec2", "'; drop table x; --"};

// What a store keeps of a drawn text and time, as one value of the promises.
Text Timed(int64_t time, const Text& text) { return Dvn::Int64ToString(time) + "|" + AsStored(text); }
int64_t TimeOf(const Text& value) { return std::stoll(value.str().substr(0, value.str().find('|'))); }

// The local session ids that messages are drawn with: none, and two that differ only in ASCII case.
const std::vector<Text> kLocalSids = {"", "l0", "L0"};
// The states that the calls which set them all draw: none, one, and the largest.
const std::vector<uint32_t> kStates = {0, 1, 0xFFFFFFFF};

// What a message table or the index keeps of a message, as one value of the promises: its time, its read
// and sync states, its session and local session ids and its text.
struct Kept {
  int64_t time = 0;
  uint32_t read = 0, sync = 0;
  Text session, localSid, text;

  static Kept Of(const qSipMessageItemData& message) {
    return {message.create_time, message.read_status, message.need_sync,
            message.session_id,  message.local_sid,   AsStored(message.msg_text)};
  }
  static Kept Of(const Text& value) {
    std::vector<std::string> parts;
    std::string rest = value.str();
    for (int i = 0; i < 5; ++i) {
      parts.push_back(rest.substr(0, rest.find('|')));
      rest = rest.substr(rest.find('|') + 1);
    }
    return {std::stoll(parts[0]),
            static_cast<uint32_t>(std::stoul(parts[1])),
            static_cast<uint32_t>(std::stoul(parts[2])),
            Text(parts[3]),
            Text(parts[4]),
            Text(rest)};
  }
  Text Value() const {
    return Dvn::Int64ToString(time) + "|" + Dvn::Int64ToString(read) + "|" + Dvn::Int64ToString(sync) + "|" +
           session + "|" + localSid + "|" + text;
  }
  // The session that a search's hit names: the local one when the message has none.
  Text HitSession() const { return session.IsEmpty() ? localSid : session; }
};

// A record of one of the store's other tables as the property draws it: its key, one of its texts and one of
// its times, the rest left as they are.
struct Row {
  Text id;
  Text text;
  int64_t time = 0;
};

// One of the store's other tables, by the calls that the header gives it. A call that the table lacks is
// empty. `time` names the field by which its header orders the list, when it does.
struct RecordTable {
  const char* name;
  std::function<bool(ISipCallDataManager&, const Row&)> add, update;
  std::function<bool(ISipCallDataManager&, const Text&)> remove;
  std::function<bool(ISipCallDataManager&)> clear;
  std::function<bool(ISipCallDataManager&, const Text&, Row&)> query;
  std::function<bool(ISipCallDataManager&, std::vector<Row>&)> list;
  // Add and Update refuse an empty id.
  bool needsID = false;
  // Add refuses a stored key rather than replace its row.
  bool addsOnlyNew = false;
  // Update leaves the time as stored.
  bool updateKeepsTime = false;
  // The list comes latest time first.
  bool latestFirst = false;
  // ClearAll keeps its rows.
  bool keptByClearAll = false;
  // The time is a field of 32 bits.
  bool smallTime = false;
  // The time is a flag, which reads back as 0 or 1.
  bool flagTime = false;
};

// The tables of records that key their rows by text, with the fields of the record that hold its key, a text
// and a time.
template <class Record, auto kID, auto kText, auto kTime>
struct Fields {
  static Record Of(const Row& row) {
    Record record;
    record.*kID = row.id;
    record.*kText = row.text;
    record.*kTime = static_cast<std::remove_reference_t<decltype(record.*kTime)>>(row.time);
    return record;
  }
  static Row RowOf(const Record& record) {
    return {record.*kID, record.*kText, static_cast<int64_t>(record.*kTime)};
  }
  template <class List>
  static bool Rows(bool read, const List& records, std::vector<Row>& out) {
    for (const auto& record : records) out.push_back(RowOf(*record));
    return read;
  }
};

using VoiceMails = Fields<qSipVoiceMailItemData, &qSipVoiceMailItemData::id,
                          &qSipVoiceMailItemData::transcript, &qSipVoiceMailItemData::create_time>;
using CallHistory = Fields<qSipCallHistoryItemData, &qSipCallHistoryItemData::id,
                           &qSipCallHistoryItemData::from_user_name, &qSipCallHistoryItemData::create_time>;
using MediaFiles = Fields<qMediaFileItemData, &qMediaFileItemData::id, &qMediaFileItemData::remote_url,
                          &qMediaFileItemData::create_time>;
using Transcripts =
    Fields<qRecordingTranscriptItemData, &qRecordingTranscriptItemData::id,
           &qRecordingTranscriptItemData::timeline_infos, &qRecordingTranscriptItemData::recording_start>;
using SharedRecordings = Fields<qSipRecordingItemData, &qSipRecordingItemData::id,
                                &qSipRecordingItemData::from_name, &qSipRecordingItemData::create_time>;
using Recordings = Fields<qSipRecordingItemDataNew, &qSipRecordingItemDataNew::id,
                          &qSipRecordingItemDataNew::from_name, &qSipRecordingItemDataNew::create_time>;
using SharedRelations =
    Fields<qSipRecordingSharedRelationData, &qSipRecordingSharedRelationData::extension_id,
           &qSipRecordingSharedRelationData::extension_name,
           &qSipRecordingSharedRelationData::extension_level>;
using Intents = Fields<qSipIntentItemData, &qSipIntentItemData::id, &qSipIntentItemData::name,
                       &qSipIntentItemData::is_select>;
using CallLogs = Fields<qSipCallHistoryItemDataNew, &qSipCallHistoryItemDataNew::id,
                        &qSipCallHistoryItemDataNew::callSummary, &qSipCallHistoryItemDataNew::startTime>;
using TrashedCallLogs =
    Fields<qSipCallHistoryItemDataNew, &qSipCallHistoryItemDataNew::id,
           &qSipCallHistoryItemDataNew::callSummary, &qSipCallHistoryItemDataNew::delTime>;
using Sessions = Fields<qSipMessageSessionItemData, &qSipMessageSessionItemData::session_id,
                        &qSipMessageSessionItemData::draft_text, &qSipMessageSessionItemData::update_time>;

// A list of values that are no pointers, as the call summaries come.
struct Summaries {
  static CallSummaryItem Of(const Row& row) {
    return {.summary_id = row.id, .summary_text = row.text, .last_modify_time = row.time};
  }
  static bool Rows(bool read, const std::vector<CallSummaryItem>& items, std::vector<Row>& out) {
    for (const CallSummaryItem& item : items)
      out.push_back({item.summary_id, item.summary_text, item.last_modify_time});
    return read;
  }
};

template <class F, class Record>
bool ReadOne(bool read, const Record& record, Row& out) {
  if (read) out = F::RowOf(record);
  return read;
}

using Store = ISipCallDataManager;

// In the order of the header. The indices below name those whose clears reach others.
const std::vector<RecordTable>& RecordTables() {
  static const std::vector<RecordTable> tables = [] {
    std::vector<RecordTable> all;
    for (int owner : {kCallHistoryMedia, kVoiceMailMedia, kCallLogMedia}) {
      all.push_back({
          .name = owner == kCallHistoryMedia ? "media files of calls"
                  : owner == kVoiceMailMedia ? "media files of voicemails"
                                             : "media files of the call log",
          .add = [owner](Store& s, const Row& r) { return s.AddMediaFile(MediaFiles::Of(r), owner); },
          .update = [owner](Store& s, const Row& r) { return s.UpdateMediaFile(MediaFiles::Of(r), owner); },
          .remove = [owner](Store& s, const Text& id) { return s.DeleteMediaFile(id, owner); },
          .clear = [owner](Store& s) { return s.ClearAllMediaFiles(owner); },
          .query =
              [owner](Store& s, const Text& id, Row& out) {
                qMediaFileItemData record;
                return ReadOne<MediaFiles>(s.QueryMediaFile(id, record, owner), record, out);
              },
          .list =
              [owner](Store& s, std::vector<Row>& out) {
                RecordList<qMediaFileItemData> records;
                return MediaFiles::Rows(s.QueryAllMediaFiles(records, owner), records, out);
              },
          .needsID = true,
          .updateKeepsTime = true,
      });
    }
    for (bool trash : {false, true}) {
      all.push_back({
          .name = trash ? "voicemails in the trash" : "voicemails",
          .add =
              [trash](Store& s, const Row& r) {
                return trash ? s.AddTrashVoiceMail(VoiceMails::Of(r)) : s.AddVoiceMail(VoiceMails::Of(r));
              },
          .update =
              [trash](Store& s, const Row& r) {
                return trash ? s.UpdateTrashVoiceMail(VoiceMails::Of(r))
                             : s.UpdateVoiceMail(VoiceMails::Of(r));
              },
          .remove =
              [trash](Store& s, const Text& id) {
                return trash ? s.DeleteTrashVoiceMail(id) : s.DeleteVoiceMail(id);
              },
          .clear = [trash](Store& s) { return trash ? s.ClearAllTrashVoiceMails() : s.ClearAllVoiceMails(); },
          .query =
              [trash](Store& s, const Text& id, Row& out) {
                qSipVoiceMailItemData record;
                return ReadOne<VoiceMails>(
                    trash ? s.QueryTrashVoiceMail(id, record) : s.QueryVoiceMail(id, record), record, out);
              },
          .list =
              [trash](Store& s, std::vector<Row>& out) {
                RecordList<qSipVoiceMailItemData> records;
                return VoiceMails::Rows(
                    trash ? s.QueryAllTrashVoiceMails(records) : s.QueryAllVoiceMails(records), records, out);
              },
          .latestFirst = true,
      });
      all.push_back({
          .name = trash ? "call history in the trash" : "call history",
          .add =
              [trash](Store& s, const Row& r) {
                return trash ? s.AddTrashCallHistory(CallHistory::Of(r))
                             : s.AddCallHistory(CallHistory::Of(r));
              },
          .update =
              [trash](Store& s, const Row& r) {
                return trash ? s.UpdateTrashCallHistory(CallHistory::Of(r))
                             : s.UpdateCallHistory(CallHistory::Of(r));
              },
          .remove =
              [trash](Store& s, const Text& id) {
                return trash ? s.DeleteTrashCallHistory(id) : s.DeleteCallHistory(id);
              },
          .clear =
              [trash](Store& s) { return trash ? s.ClearAllTrashCallHistory() : s.ClearAllCallHistory(); },
          .query =
              [trash](Store& s, const Text& id, Row& out) {
                qSipCallHistoryItemData record;
                return ReadOne<CallHistory>(
                    trash ? s.QueryTrashCallHistory(id, record) : s.QueryCallHistory(id, record), record,
                    out);
              },
          .list =
              [trash](Store& s, std::vector<Row>& out) {
                RecordList<qSipCallHistoryItemData> records;
                return CallHistory::Rows(
                    trash ? s.QueryAllTrashCallHistory(records) : s.QueryAllCallHistory(records), records,
                    out);
              },
          .latestFirst = true,
      });
    }
    for (bool isNew : {false, true}) {
      all.push_back({
          .name = isNew ? "transcripts of the call log" : "transcripts",
          .add = [isNew](Store& s,
                         const Row& r) { return s.AddRecordingTranscript(Transcripts::Of(r), isNew); },
          .update = [isNew](Store& s,
                            const Row& r) { return s.UpdateRecordingTranscript(Transcripts::Of(r), isNew); },
          .remove = [isNew](Store& s, const Text& id) { return s.DeleteRecordingTranscript(id, isNew); },
          .clear = [isNew](Store& s) { return s.ClearAllRecordingTranscripts(isNew); },
          .query =
              [isNew](Store& s, const Text& id, Row& out) {
                qRecordingTranscriptItemData record;
                return ReadOne<Transcripts>(s.QueryRecordingTranscript(id, record, isNew), record, out);
              },
          .list =
              [isNew](Store& s, std::vector<Row>& out) {
                RecordList<qRecordingTranscriptItemData> records;
                return Transcripts::Rows(s.QueryAllRecordingTranscripts(records, isNew), records, out);
              },
          .needsID = true,
      });
      all.push_back({
          .name = isNew ? "summaries of the call log" : "call summaries",
          .add = [isNew](Store& s, const Row& r) { return s.AddCallSummary(Summaries::Of(r), isNew); },
          .remove = [isNew](Store& s, const Text& id) { return s.DeleteCallSummary(id, isNew); },
          .clear = [isNew](Store& s) { return s.ClearAllCallSummaries(isNew); },
          .list =
              [isNew](Store& s, std::vector<Row>& out) {
                std::vector<CallSummaryItem> items;
                return Summaries::Rows(s.QueryAllCallSummaries(items, isNew), items, out);
              },
          .keptByClearAll = true,
      });
    }
    all.push_back({
        .name = "shared recordings",
        .add = [](Store& s, const Row& r) { return s.AddSharedRecording(SharedRecordings::Of(r)); },
        .update = [](Store& s, const Row& r) { return s.UpdateSharedRecording(SharedRecordings::Of(r)); },
        .remove = [](Store& s, const Text& id) { return s.DeleteSharedRecording(id); },
        .clear = [](Store& s) { return s.ClearAllSharedRecordings(); },
        .query =
            [](Store& s, const Text& id, Row& out) {
              qSipRecordingItemData record;
              return ReadOne<SharedRecordings>(s.QuerySharedRecording(id, record), record, out);
            },
        .list =
            [](Store& s, std::vector<Row>& out) {
              RecordList<qSipRecordingItemData> records;
              return SharedRecordings::Rows(s.QueryAllSharedRecordings(records), records, out);
            },
        .latestFirst = true,
    });
    all.push_back({
        .name = "shared recordings' extensions",
        .add = [](Store& s, const Row& r) { return s.AddRecordingSharedRelation(SharedRelations::Of(r)); },
        .update = [](Store& s,
                     const Row& r) { return s.UpdateRecordingSharedRelation(SharedRelations::Of(r)); },
        .remove = [](Store& s, const Text& id) { return s.DeleteRecordingSharedRelation(id); },
        .clear = [](Store& s) { return s.ClearAllRecordingSharedRelations(); },
        .query =
            [](Store& s, const Text& id, Row& out) {
              qSipRecordingSharedRelationData record;
              return ReadOne<SharedRelations>(s.QueryRecordingSharedRelation(id, record), record, out);
            },
        .list =
            [](Store& s, std::vector<Row>& out) {
              RecordList<qSipRecordingSharedRelationData> records;
              return SharedRelations::Rows(s.QueryAllRecordingSharedRelations(records), records, out);
            },
        .addsOnlyNew = true,
        .updateKeepsTime = true,
        .latestFirst = true,
        .smallTime = true,
    });
    all.push_back({
        .name = "intents",
        .add = [](Store& s, const Row& r) { return s.AddIntent(Intents::Of(r)); },
        .update = [](Store& s, const Row& r) { return s.UpdateIntent(Intents::Of(r)); },
        .remove = [](Store& s, const Text& id) { return s.DeleteIntent(id); },
        .clear = [](Store& s) { return s.ClearAllIntents(); },
        .query =
            [](Store& s, const Text& id, Row& out) {
              qSipIntentItemData record;
              return ReadOne<Intents>(s.QueryIntent(id, record), record, out);
            },
        .list =
            [](Store& s, std::vector<Row>& out) {
              RecordList<qSipIntentItemData> records;
              return Intents::Rows(s.QueryAllIntents(records), records, out);
            },
        .needsID = true,
        .flagTime = true,
    });
    for (bool trash : {false, true}) {
      all.push_back({
          .name = trash ? "call log in the trash" : "call log",
          .add = [trash](Store& s, const Row& r) {
            return s.AddCallLogNew(trash ? TrashedCallLogs::Of(r) : CallLogs::Of(r), trash);
          },
          .update = [trash](Store& s, const Row& r) {
            return s.UpdateCallLogNew(trash ? TrashedCallLogs::Of(r) : CallLogs::Of(r), trash);
          },
          .remove = [trash](Store& s, const Text& id) { return s.DeleteCallLogNew(id, trash ? 1 : 0); },
          .clear = [trash](Store& s) { return s.ClearAllCallLogNew(trash); },
          .query = trash ? std::function<bool(Store&, const Text&, Row&)>()
                         : [](Store& s, const Text& id, Row& out) {
                             qSipCallHistoryItemDataNew record;
                             return ReadOne<CallLogs>(s.QueryCallLogNew(id, record), record, out);
                           },
          .list = [trash](Store& s, std::vector<Row>& out) {
            RecordList<qSipCallHistoryItemDataNew> records;
            const bool read = s.QueryAllCallLogNew(records, trash);
            return trash ? TrashedCallLogs::Rows(read, records, out) : CallLogs::Rows(read, records, out);
          },
          .latestFirst = true,
      });
    }
    all.push_back({
        .name = "recordings",
        .add = [](Store& s, const Row& r) { return s.AddRecording(Recordings::Of(r)); },
        .update = [](Store& s, const Row& r) { return s.UpdateRecording(Recordings::Of(r)); },
        .remove = [](Store& s, const Text& id) { return s.DeleteRecording(id); },
        .clear = [](Store& s) { return s.ClearAllRecordings(); },
        .list =
            [](Store& s, std::vector<Row>& out) {
              RecordList<qSipRecordingItemDataNew> records;
              return Recordings::Rows(s.QueryAllRecordings(records), records, out);
            },
    });
    all.push_back({
        .name = "message sessions",
        .add = [](Store& s, const Row& r) { return s.AddMessageSession(Sessions::Of(r)); },
        .update = [](Store& s, const Row& r) { return s.UpdateMessageSession(Sessions::Of(r)); },
        .remove = [](Store& s, const Text& id) { return s.DeleteMessageSession(id); },
        .clear = [](Store& s) { return s.ClearAllMessageSessions(); },
        .list =
            [](Store& s, std::vector<Row>& out) {
              RecordList<qSipMessageSessionItemData> records;
              return Sessions::Rows(s.QueryAllMessageSessions(records), records, out);
            },
        .latestFirst = true,
    });
    return all;
  }();
  return tables;
}

// The tables whose clears reach others, by their place above.
constexpr int kCallLogMediaTable = 2;
constexpr int kCallLogTranscripts = 9;
constexpr int kCallLogSummaries = 10;
constexpr int kCallLogTable = 14;
constexpr int kRecordingsTable = 16;
constexpr int kSessionsTable = 17;

// What each clear takes besides its own table: the call log its recordings and summaries, and the recordings
// (also those that the call log's clear takes) the call log's transcripts and media files.
std::vector<int> ClearedWith(int table) {
  if (table == kCallLogTable)
    return {kCallLogTable, kRecordingsTable, kCallLogTranscripts, kCallLogMediaTable, kCallLogSummaries};
  if (table == kRecordingsTable) return {kRecordingsTable, kCallLogTranscripts, kCallLogMediaTable};
  return {table};
}

Text TableKey(const Text& session) {
  std::string key = session.str();
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return Text(key);
}

// A host of the phone store and its index, with what each answer promised. The host indexes what its store
// kept, and fills the index again whenever it answers that it started empty.
class PhoneHost : public PropertyHost<PhoneTest>,
                  public ISipCallMsgSearchSink,
                  public ISQLOperationErrorCallBack {
 public:
  // A message by its table and ID. The ID that the store gets names its table too, as a server's IDs are
  // unique, so that the index, which goes by ID alone, has one message for each.
  using MessageKey = std::pair<Text, Text>;
  // A record by its table's place in RecordTables() and its ID.
  using RecordKey = std::pair<int, Text>;
  // A setting by its section and key.
  using SettingKey = std::pair<Text, Text>;
  enum class RecordWrite { kAdd, kUpdate, kDelete, kClear };

  PhoneHost() {
    logging::SetMinLogLevel(logging::kError);
    Stop();
    FaultInjector::Install();
    Start();
  }

  // The stores, each call of them watched.
  BoundedCall<ISipCallDataManager> Phone(
      const std::source_location& where = std::source_location::current()) {
    return Bounded(&PhoneTest::Phone(), where);
  }
  BoundedCall<IQoroPBXData> Index(const std::source_location& where = std::source_location::current()) {
    return Bounded(&PhoneTest::Index(), where);
  }

  // Within two starts after a fault.
  void OpenAll() {
    if (OpenMain() && OpenIndex()) {
      if (!striking_) struck_ = false;
      return;
    }
    // While the fault lasts, the calls after it may fail as well.
    if (striking_) return;
    if (!struck_) RC_FAIL("the store or its index did not open with no fault");
    RC_ASSERT(RestartModuleAsHost());
    RC_ASSERT(OpenMain() && OpenIndex());
    struck_ = false;
  }

  // Into the session's table, which a host may fill without recording the session. The index takes it alone,
  // or as a statement that a batched write runs. A message that the server does not know yet has only its
  // local session id.
  void AddMessage(const Text& session, const Text& id, const Text& text, bool recorded = true,
                  bool asStatement = false, int64_t time = 1'000, bool sessionless = false,
                  const Text& localSid = {}) {
    const auto message = Drawn(StoredID(session, id), session, text, time, sessionless, localSid);
    IPBXMessageTable* table = TableOf(session);
    qSipMessageSessionItemData row;
    row.session_id = session;
    recorded = recorded && session != kLocalTable && session != kLatestTable;
    const bool recordRefused = table && recorded && !Phone()->AddMessageSession(row);
    if (table && recorded && !recordRefused)
      records_.Stored({kSessionsTable, session}, Write::kSet, Timed(0, Text()));
    if (recordRefused) {
      if (!MayFail()) RC_FAIL("AddMessageSession refused " + Quoted(session));
      return;
    }
    if (!TableAnswered(session, table && Bounded(table)->AddMessage(message.get()),
                       "AddMessage of " + Quoted(id)))
      return;
    store_.Stored(Key(session, id), Write::kSet, Kept::Of(*message).Value());
    markers_.insert(MarkerOf(text));
    std::vector<SQLExecParam> statements;
    const bool queued = asStatement ? Index()->MakeAddMessageSQL(*message, statements) &&
                                          Index()->ExecAddMessageSQLs(statements)
                                    : Index()->AddMessageItem(message.get());
    if (!queued) {
      if (!MayFail()) RC_FAIL("the index refused " + Quoted(id));
      return;
    }
    index_.Queued(StoredID(session, id), Write::kSetIfAbsent, Kept::Of(*message).Value());
  }

  // Messages into their sessions' tables, with no record, then into the index as one batch, which takes
  // those with an ID and a text and leaves the others out. The host keeps none with an empty ID.
  struct Batched {
    Text session, id, text;
    int64_t time = 0;
  };
  void AddMessageItems(const std::vector<Batched>& batch) {
    RecordList<qSipMessageItemData> messages;
    std::vector<Text> indexed;
    for (const Batched& entry : batch) {
      const Text storedID = entry.id.IsEmpty() ? Text() : StoredID(entry.session, entry.id);
      const auto message = Message(storedID, entry.session, entry.text, entry.time);
      messages.push_back(message);
      if (entry.id.IsEmpty()) continue;
      IPBXMessageTable* table = TableOf(entry.session);
      if (!TableAnswered(entry.session, table && Bounded(table)->AddMessage(message.get()),
                         "AddMessage of " + Quoted(entry.id)))
        return;
      store_.Stored(Key(entry.session, entry.id), Write::kSet, Kept::Of(*message).Value());
      if (!entry.text.IsEmpty()) markers_.insert(MarkerOf(entry.text));
    }
    Text requestID;
    heard_.reset();
    const bool posted = Index()->AddMessageItems(messages, this, requestID);
    const bool indexable = std::ranges::any_of(
        batch, [](const Batched& entry) { return !entry.id.IsEmpty() && !AsStored(entry.text).IsEmpty(); });
    if (posted != indexable && !MayFail())
      RC_FAIL(std::string("AddMessageItems answered ") + (posted ? "true" : "false"));
    if (!posted) return;
    for (const auto& message : messages) {
      if (message->message_id.IsEmpty() || AsStored(message->msg_text).IsEmpty()) continue;
      index_.Queued(message->message_id, Write::kSetIfAbsent, Kept::Of(*message).Value());
    }
    WaitForWorkers();
    if (MayFail()) return;
    if (!heard_) RC_FAIL("AddMessageItems never answered");
    if (heard_->first != requestID || heard_->second) RC_FAIL("AddMessageItems answered that it failed");
  }

  // Every field of the message, its read and sync states among them.
  void UpdateMessage(const Text& session, const Text& id, const Text& text, int64_t time = 1'000,
                     bool sessionless = false, const Text& localSid = {}) {
    const auto message = Drawn(StoredID(session, id), session, text, time, sessionless, localSid);
    IPBXMessageTable* table = TableOf(session);
    if (!TableAnswered(session, table && Bounded(table)->UpdateMessage(message.get()),
                       "UpdateMessage of " + Quoted(id)))
      return;
    store_.Stored(Key(session, id), Write::kUpdate, Kept::Of(*message).Value());
    markers_.insert(MarkerOf(text));
    if (!Index()->UpdateMessage(message.get())) {
      if (!MayFail()) RC_FAIL("UpdateMessage of the index refused " + Quoted(id));
      return;
    }
    index_.Queued(StoredID(session, id), Write::kUpdate, Kept::Of(*message).Value());
  }

  void DeleteMessage(const Text& session, const Text& id) {
    IPBXMessageTable* table = TableOf(session);
    if (!TableAnswered(session, table && Bounded(table)->DeleteMessage(StoredID(session, id)),
                       "DeleteMessage of " + Quoted(id)))
      return;
    store_.Stored(Key(session, id), Write::kErase);
    if (!Index()->DeleteMessageItem(StoredID(session, id))) {
      if (!MayFail()) RC_FAIL("DeleteMessageItem refused " + Quoted(id));
      return;
    }
    index_.Queued(StoredID(session, id), Write::kErase);
  }

  void QueryMessage(const Text& session, const Text& id) {
    IPBXMessageTable* table = TableOf(session);
    qSipMessageItemData message;
    const bool read = table && Bounded(table)->QueryMessage(StoredID(session, id), &message);
    if (read && DroppedSurely(session))
      RC_FAIL("QueryMessage answered true after DropTable of " + Quoted(session));
    if (!read && MayRefuse(session)) return;
    const std::optional<Text> found = read ? std::optional(Kept::Of(message).Value()) : std::nullopt;
    if (!store_.Settle(Key(session, id), found)) {
      RC_FAIL("QueryMessage(" + Quoted(session) + ", " + Quoted(id) + ") found " + Shown(found) +
              ", promised " + Shown(store_, Key(session, id)));
    }
  }

  // A write of the whole message table of `session`, which the sessions that share it share too: its read or
  // sync states set, or the messages of one session id or local session id deleted, or all of them. Those
  // deletes match the ids as stored, case and all; an empty one gives false and deletes nothing.
  enum class TableWrite { kReadStatus, kNeedSync, kDeleteBySessionId, kDeleteByLocalSid, kClear };
  void WriteTable(const Text& session, TableWrite write, const Text& id, uint32_t state) {
    IPBXMessageTable* table = TableOf(session);
    const auto call = [&](IPBXMessageTable& t) {
      switch (write) {
        case TableWrite::kReadStatus:
          return t.UpdateAllReadStatus(state);
        case TableWrite::kNeedSync:
          return t.UpdateAllNeedSync(state);
        case TableWrite::kDeleteBySessionId:
          return t.DeleteMessageBySessionId(id);
        case TableWrite::kDeleteByLocalSid:
          return t.DeleteMessageByLocalSid(id);
        case TableWrite::kClear:
          return t.ClearAllMessage();
      }
      return false;
    };
    const bool byID = write == TableWrite::kDeleteBySessionId || write == TableWrite::kDeleteByLocalSid;
    const bool written = table && call(*Bounded(table).operator->());
    if (byID && id.IsEmpty()) {
      if (written) RC_FAIL("a delete of the messages of an empty id answered true in " + Quoted(session));
      return;
    }
    if (!TableAnswered(session, written, "a write of the whole table")) return;
    const Change change = [write, id, state](const std::optional<Text>& before) -> std::optional<Text> {
      if (!before) return before;
      Kept kept = Kept::Of(*before);
      switch (write) {
        case TableWrite::kReadStatus:
          kept.read = state;
          break;
        case TableWrite::kNeedSync:
          kept.sync = state;
          break;
        case TableWrite::kDeleteBySessionId:
          if (kept.session == id) return std::nullopt;
          break;
        case TableWrite::kDeleteByLocalSid:
          if (kept.localSid == id) return std::nullopt;
          break;
        case TableWrite::kClear:
          return std::nullopt;
      }
      return kept.Value();
    };
    for (const MessageKey& key : store_.Keys()) {
      if (key.first == TableKey(session)) store_.Stored(key, change);
    }
  }

  // The store forgets the table object of one session, or of all: the messages stay, and the next
  // GetMessageTableOfSession finds them.
  void ForgetTables(const std::optional<Text>& session) {
    if (session) {
      if (Phone()->RemoveMessageTableOfSession(*session)) {
        asked_.erase(*session);
        dropped_.erase(*session);
        stale_.erase(*session);
      } else if (!MayFail()) {
        RC_FAIL("RemoveMessageTableOfSession refused " + Quoted(*session));
      }
    } else {
      Phone()->ClearMessageTableOfSession();
      ForgotSessionTables(/*sure=*/true);
    }
    for (const Text& other : kPhoneSessions) {
      if (session && TableKey(other) != TableKey(*session)) continue;
      for (const Text& id : kPhoneMessageIDs) QueryMessage(other, id);
    }
  }

  // The object of the message table of `session` drops its table: the messages of the sessions that share
  // it go, and the object gives false to every call until the store opens again. Another object of the same
  // table may give false until an object made afresh makes the table again.
  void DropTable(const Text& session) {
    IPBXMessageTable* table = TableOf(session);
    const bool before = DroppedSurely(session);
    const bool dropped = TableAnswered(session, table && Bounded(table)->DropTable(), "DropTable");
    if (!table) return;
    for (const MessageKey& key : store_.Keys()) {
      if (key.first != TableKey(session)) continue;
      dropped ? store_.Stored(key, Write::kErase) : store_.MayBeGone(key);
    }
    dropped_[session] = before || dropped;
    if (before) return;
    for (const Text& other : asked_) {
      if (other != session && TableKey(other) == TableKey(session)) stale_.insert(other);
    }
  }

  // The reads of a message table of more than one message, each checked both ways: every stored message
  // that the read promises, and nothing else, in its order, the records that came before it in its output
  // kept as its header says.
  enum class TableRead { kLatest, kBySessionId, kAll, kAllToMap };
  void ReadTable(const Text& session, TableRead read, const Text& sessionID, const Text& filledID) {
    IPBXMessageTable* table = TableOf(session);
    std::vector<MessageKey> keys;
    for (const MessageKey& key : store_.Keys()) {
      if (key.first == TableKey(session)) keys.push_back(key);
    }
    const std::string in = " in " + Quoted(session);
    // A record that stands for what the host's output held before the read.
    const auto before = [](const Text& id) { return Message(id, "(before)", "(before)", 7); };
    const auto untouched = [&](const qSipMessageItemData& out, const Text& id) { return out == *before(id); };
    const auto settle = [&](const MessageKey& key, const std::optional<Text>& found,
                            const std::string& call) {
      if (!store_.Settle(key, found)) {
        RC_FAIL(call + in + " found " + Shown(found) + " under " + Quoted(key.second) + ", promised " +
                Shown(store_, key));
      }
    };
    switch (read) {
      case TableRead::kLatest:
      case TableRead::kBySessionId: {
        const bool latest = read == TableRead::kLatest;
        const std::string call = latest ? std::string("QueryLatestMessages")
                                        : "QueryMessageBySessionId(" + Quoted(sessionID) + ")";
        qSipMessageItemData out = *before("(out)");
        const bool called = table && (latest ? Bounded(table)->QueryLatestMessages(&out)
                                             : Bounded(table)->QueryMessageBySessionId(sessionID, &out));
        // False says that it found none, and the query of an empty id gives false.
        const bool byNoID = !latest && sessionID.IsEmpty();
        if (byNoID && called) RC_FAIL(call + in + " answered true");
        if (called && DroppedSurely(session))
          RC_FAIL(call + " answered true after DropTable of " + Quoted(session));
        const bool answered = called;
        if (!answered) {
          if (!untouched(out, "(out)")) RC_FAIL(call + in + " answered false and changed its output");
          if (MayRefuse(session) || byNoID) return;
          // No message, or none of the session id.
          for (const MessageKey& key : keys) {
            const bool promised = store_.SettleBy(key, false, [&](const std::optional<Text>& value) {
              return value && (latest || Kept::Of(*value).session == sessionID);
            });
            if (!promised)
              RC_FAIL(call + in + " found none, promised " + Shown(store_, key) + " under " +
                      Quoted(key.second));
          }
          return;
        }
        const std::optional<MessageKey> key = KeyOfStored(session, out.message_id);
        if (!key) RC_FAIL(call + in + " found " + Quoted(out.message_id) + ", which it never held");
        const Kept kept = Kept::Of(out);
        if (!latest && kept.session != sessionID)
          RC_FAIL(call + in + " found " + Quoted(out.message_id) + " of " + Quoted(kept.session));
        settle(*key, kept.Value(), call);
        if (!latest) return;
        // None is later.
        for (const MessageKey& other : keys) {
          if (other == *key) continue;
          const bool promised = store_.SettleBy(other, false, [&](const std::optional<Text>& value) {
            return value && Kept::Of(*value).time > kept.time;
          });
          if (!promised) {
            RC_FAIL(call + in + " found " + Quoted(out.message_id) + " at " + std::to_string(kept.time) +
                    ", promised " + Shown(store_, other) + " under " + Quoted(other.second));
          }
        }
        return;
      }
      case TableRead::kAll: {
        RecordList<qSipMessageItemData> out{before("(before)")};
        // Held here too, so that no record read takes its place in memory.
        const Ref<qSipMessageItemData> first = out.front();
        const bool answered =
            TableAnswered(session, table && Bounded(table)->QueryAllMessages(out), "QueryAllMessages");
        if (out.empty() || out.front().get() != first.get() || !untouched(*first, "(before)"))
          RC_FAIL("QueryAllMessages" + in + " changed what its list held");
        if (!answered) return;
        std::map<MessageKey, std::optional<Text>> found;
        for (size_t i = 1; i < out.size(); ++i) {
          const std::optional<MessageKey> key = KeyOfStored(session, out[i]->message_id);
          if (!key)
            RC_FAIL("QueryAllMessages" + in + " found " + Quoted(out[i]->message_id) + ", never held");
          if (!found.emplace(*key, Kept::Of(*out[i]).Value()).second)
            RC_FAIL("QueryAllMessages" + in + " found " + Quoted(out[i]->message_id) + " twice");
          if (i > 1 && out[i]->create_time > out[i - 1]->create_time)
            RC_FAIL("QueryAllMessages" + in + " is not newest first");
        }
        for (const MessageKey& key : keys) found.try_emplace(key, std::nullopt);
        for (const auto& [key, value] : found) settle(key, value, "QueryAllMessages");
        return;
      }
      case TableRead::kAllToMap: {
        // An entry under an ID that the table may hold, which a stored message replaces, and one under an ID
        // that no message has, which stays.
        const Text filled = StoredID(session, filledID);
        std::map<Text, Ref<qSipMessageItemData>> out{{filled, before(filled)},
                                                     {"(other)", before("(other)")}};
        // Held here too, so that no record read takes their place in memory.
        const Ref<qSipMessageItemData> filledBefore = out.at(filled);
        const Ref<qSipMessageItemData> other = out.at("(other)");
        const bool answered = TableAnswered(session, table && Bounded(table)->QueryAllMessagesToMap(out),
                                            "QueryAllMessagesToMap");
        if (!out.contains("(other)") || out.at("(other)").get() != other.get() ||
            !untouched(*other, "(other)"))
          RC_FAIL("QueryAllMessagesToMap" + in + " changed an entry of an ID that no message has");
        if (!answered) return;
        std::map<MessageKey, std::optional<Text>> found;
        for (const auto& [id, message] : out) {
          if (id == "(other)") continue;
          const std::optional<MessageKey> key = KeyOfStored(session, id);
          if (!key) RC_FAIL("QueryAllMessagesToMap" + in + " found " + Quoted(id) + ", never held");
          if (message->message_id != id)
            RC_FAIL("QueryAllMessagesToMap" + in + " put " + Quoted(message->message_id) + " under " +
                    Quoted(id));
          if (message.get() == filledBefore.get()) {
            if (!untouched(*message, filled))
              RC_FAIL("QueryAllMessagesToMap" + in + " changed an entry in place");
            found.emplace(*key, std::nullopt);
          } else {
            found.emplace(*key, Kept::Of(*message).Value());
          }
        }
        for (const MessageKey& key : keys) found.try_emplace(key, std::nullopt);
        for (const auto& [key, value] : found) settle(key, value, "QueryAllMessagesToMap");
        return;
      }
    }
  }

  // A queued write of the index by the ids of its messages, or by a session or local session id, of those
  // that have no session id. Each matches the id as stored; an empty one gives false, and so does a list of
  // no id that is not empty.
  enum class IndexWrite { kDeleteItems, kReadStatus, kDeleteOfSession, kDeleteOfLocalSid };
  void WriteIndex(IndexWrite write, const std::vector<Text>& ids, uint32_t state) {
    bool queued = false;
    switch (write) {
      case IndexWrite::kDeleteItems:
        queued = Index()->DeleteMessageItems(ids);
        break;
      case IndexWrite::kReadStatus:
        queued = Index()->UpdateAllReadStatus(ids.front(), state);
        break;
      case IndexWrite::kDeleteOfSession:
        queued = Index()->DeleteMessagesOfSession(ids.front());
        break;
      case IndexWrite::kDeleteOfLocalSid:
        queued = Index()->DeleteMessagesOfLocalSid(ids.front());
        break;
    }
    if (std::ranges::all_of(ids, [](const Text& id) { return id.IsEmpty(); })) {
      if (queued) RC_FAIL("a write of the index by no id answered true");
      return;
    }
    if (!queued) {
      if (!MayFail()) RC_FAIL("a write of the index by ids refused");
      return;
    }
    if (write == IndexWrite::kDeleteItems) {
      for (const Text& id : ids) {
        if (!id.IsEmpty()) index_.Queued(id, Write::kErase);
      }
      return;
    }
    const Text id = ids.front();
    const Change change = [write, id, state](const std::optional<Text>& before) -> std::optional<Text> {
      if (!before) return before;
      Kept kept = Kept::Of(*before);
      switch (write) {
        case IndexWrite::kReadStatus:
          if (kept.session == id) kept.read = state;
          break;
        case IndexWrite::kDeleteOfSession:
          if (kept.session == id) return std::nullopt;
          break;
        case IndexWrite::kDeleteOfLocalSid:
          if (kept.session.IsEmpty() && kept.localSid == id) return std::nullopt;
          break;
        case IndexWrite::kDeleteItems:
          break;
      }
      return kept.Value();
    };
    for (const Text& key : index_.Keys()) index_.Queued(key, change);
  }

  // The record goes, and the session's messages stay.
  void DeleteSession(const Text& session) { WriteRecord(kSessionsTable, RecordWrite::kDelete, {session}); }

  // What a host does when the index answers that it started empty, and may do at any time. One that the
  // index stored ends its need; one that it could not store leaves the index as it was and still asking.
  void Refill() {
    const bool posted = Index()->MigrateMsgDataForLocalSearchIndex();
    if (!posted && !MayFail()) RC_FAIL("MigrateMsgDataForLocalSearchIndex refused");
    WaitForWorkers();
    if (!posted) {
      index_.InDoubt();
      return;
    }
    const bool stored = !Index()->IsIndexDBNewlyCreated();
    if (!stored && !MayFail() && !besideAnotherProcess_)
      RC_FAIL("a refill with no fault left the index asking");
    if (!stored) {
      // A fault may have struck after the commit, and asked again.
      if (MayFail()) index_.InDoubt();
      return;
    }
    index_.Empty();
    for (const MessageKey& key : store_.Keys()) {
      // The refill does not read the latest messages, which the other tables hold too.
      if (key.first == kLatestTable) continue;
      // The table of the key is the lowered session: one of the sessions that share it.
      // A message without a text is not indexed.
      std::set<std::optional<Text>> values;
      for (const std::optional<Text>& value : store_.Possible(key))
        values.insert(value && !Kept::Of(*value).text.IsEmpty() ? value : std::nullopt);
      // A fault may keep the posted write from the disk.
      if (MayFail()) values.insert(std::nullopt);
      index_.Copy(StoredID(key.first, key.second), values);
    }
  }

  // The messages that the index holds with the marker of text number `serial`, within the times given, or at
  // any time when both are 0.
  void Search(int serial, int64_t start = 0, int64_t end = 0) {
    const Text marker = Marker(serial);
    Text requestID;
    answered_.reset();
    const bool posted = Index()->SearchMessages(
        {.keyword = marker, .startTime = static_cast<uint64_t>(start), .endTime = static_cast<uint64_t>(end)},
        requestID, this);
    WaitForWorkers();
    if (!posted || !answered_) {
      if (!MayFail()) RC_FAIL(posted ? "SearchMessages never answered" : "SearchMessages refused");
      index_.InDoubt();
      return;
    }
    if (MayFail()) {
      index_.InDoubt();
    } else {
      index_.Committed();
    }
    // A hit names the session of what the index holds, and the record that comes with it is that.
    std::map<Text, SipCallMsgSearchHit> hits;
    for (const SipCallMsgSearchHit& hit : *answered_) {
      if (!hits.emplace(hit.messageId, hit).second)
        RC_FAIL("SearchMessages found " + Quoted(hit.messageId) + " twice");
    }
    for (const Text& id : index_.Keys()) {
      const auto found = hits.find(id);
      const std::optional<SipCallMsgSearchHit> hit =
          found == hits.end() ? std::nullopt : std::optional(found->second);
      if (hit) hits.erase(found);
      std::optional<Text> record;
      if (hit) {
        const auto session = answeredMessages_.find(hit->sessionId);
        if (session != answeredMessages_.end() && session->second.contains(id))
          record = Kept::Of(*session->second.at(id)).Value();
      }
      const auto matches = [&](const auto& value) {
        if (!value) return false;
        const Kept kept = Kept::Of(*value);
        if (MarkerOf(kept.text) != marker) return false;
        if (hit && (kept.HitSession() != hit->sessionId || (record && *record != *value))) return false;
        return (start == 0 && end == 0) || (kept.time >= start && kept.time <= end);
      };
      if (!index_.SettleBy(id, hit.has_value(), matches)) {
        RC_FAIL("SearchMessages(" + marker.str() + ") " + (hit ? "found " : "missed ") + id.str() +
                (hit ? " in " + Quoted(hit->sessionId) + " as " + Shown(record) : std::string()) +
                ", promised " + Shown(index_, id));
      }
    }
    if (!hits.empty()) RC_FAIL("SearchMessages(" + marker.str() + ") found " + Quoted(hits.begin()->first));
  }

  void ClearAll() {
    if (!Phone()->ClearAll()) {
      if (!MayFail()) RC_FAIL("ClearAll refused");
      // A delete that fails does not stop the others: any may have gone. The index stays as it was, or has
      // let go of its copy and asks for a refill.
      for (const MessageKey& key : store_.Keys()) store_.MayBeGone(key);
      for (const SettingKey& key : settings_.Keys()) settings_.MayBeGone(key);
      ClearedAll(/*sure=*/false);
      ForgotSessionTables(/*sure=*/false);
      if (Index()->IsIndexDBReady() && Index()->IsIndexDBNewlyCreated()) Refill();
      return;
    }
    // Settings go too.
    for (const MessageKey& key : store_.Keys()) store_.Stored(key, Write::kErase);
    for (const SettingKey& key : settings_.Keys()) settings_.Stored(key, Write::kErase);
    ClearedAll(/*sure=*/true);
    ForgotSessionTables(/*sure=*/true);
    // The index lets go of its copy, and the host fills it again. One that a fault left closed counts as new
    // once it opens.
    if (!Index()->IsIndexDBReady() && MayFail()) {
      index_.Empty();
      return;
    }
    if (!Index()->IsIndexDBNewlyCreated()) RC_FAIL("the index kept its copy at ClearAll");
    Refill();
  }

  // Another process reads the index, or holds its write lock, for a moment: a second client, or the shell.
  // The module starts again beside it, as no process forks while the module's threads run, with `text`
  // queued for the index when it is given; then a ClearAll, which waits no longer than a lock's wait. A
  // refused one leaves the store as it was, and the index as it was or asking for its refill; once the other
  // process lets go, the index opens at the next heart beat, which also stores what the lock refused, and
  // finds what the store holds after the refills that it asks for.
  void ClearAllBesideAnotherProcess(bool writeLock, const std::optional<Text>& text, const Text& id) {
    Stop();
    if (MayFail()) {
      index_.InDoubt();
    } else {
      index_.Committed();
    }
    bool cleared = false;
    besideAnotherProcess_ = true;
    {
      // A reader reads the schema, which an index has also where a fault left out one of its tables.
      OtherProcess other({PhonePath("qoro.sip.index.enc3.db"), kEnc3Key},
                         writeLock ? "begin immediate;" : "begin; select count(*) from sqlite_master;");
      if (!other.Holds()) RC_FAIL("the other process could not hold the index");
      // The waits for it take no time.
      const BusyPauses pauses(clock, other, 0);
      if (!RestartModuleAsHost() && !MayFail()) RC_FAIL("the module did not start with no fault");
      OpenStore();
      // It may open late, once the other process lets go.
      if (!Index()->Init(Keys(kSipIndexDB))) RC_FAIL("the index refused its keys");
      if (Index()->IsIndexDBReady() && Index()->IsIndexDBNewlyCreated()) Refill();
      if (text) AddMessage("s2", id, *text);
      cleared = Phone()->ClearAll();
      if (cleared) {
        for (const MessageKey& key : store_.Keys()) store_.Stored(key, Write::kErase);
        for (const SettingKey& key : settings_.Keys()) settings_.Stored(key, Write::kErase);
        ClearedAll(/*sure=*/true);
        ForgotSessionTables(/*sure=*/true);
      } else if (MayFail()) {
        for (const MessageKey& key : store_.Keys()) store_.MayBeGone(key);
        for (const SettingKey& key : settings_.Keys()) settings_.MayBeGone(key);
        ClearedAll(/*sure=*/false);
        ForgotSessionTables(/*sure=*/false);
      }
      other.LetGo();
    }
    besideAnotherProcess_ = false;
    // What the lock refused waits for it, and what came behind it waits too.
    HeartBeat(5);
    if (!Index()->IsIndexDBReady()) {
      if (!OpenIndex() && !MayFail()) RC_FAIL("the index did not open once the other process let go");
    } else if (Index()->IsIndexDBNewlyCreated()) {
      Refill();
    } else if (cleared) {
      RC_FAIL("the index kept its copy at ClearAll");
    }
    CheckContents();
  }

  // The first section through the calls that name none, at times.
  void SetSetting(const Text& section, const Text& key, const Text& value, bool named) {
    const bool set = named || section != kSections[0] ? Phone()->SetKeyValueInSection(section, key, value)
                                                      : Phone()->SetKeyValue(key, value);
    if (!set) {
      if (!MayFail()) RC_FAIL("SetKeyValue refused " + Quoted(section) + ", " + Quoted(key));
      return;
    }
    settings_.Stored({section, key}, value.IsEmpty() ? Write::kEmpty : Write::kSet, AsStored(value));
    if (!value.IsEmpty()) markers_.insert(MarkerOf(value));
  }

  void DeleteSetting(const Text& section, const Text& key, bool named) {
    const bool deleted = named || section != kSections[0] ? Phone()->DeleteWithKeyInSection(section, key)
                                                          : Phone()->DeleteWithKey(key);
    if (!deleted) {
      if (!MayFail()) RC_FAIL("DeleteWithKey refused " + Quoted(section) + ", " + Quoted(key));
      return;
    }
    settings_.Stored({section, key}, Write::kErase);
  }

  void DeleteSection(const Text& section) {
    if (!Phone()->DeleteSection(section)) {
      if (!MayFail()) RC_FAIL("DeleteSection refused " + Quoted(section));
      return;
    }
    for (const SettingKey& key : settings_.Keys()) {
      if (key.first == section) settings_.Stored(key, Write::kErase);
    }
  }

  void GetSetting(const Text& section, const Text& key, bool named) {
    Text value;
    const bool read = named || section != kSections[0] ? Phone()->QueryWithKeyInSection(section, key, value)
                                                       : Phone()->QueryWithKey(key, value);
    if (!read && MayFail()) return;
    const std::optional<Text> found = read ? std::optional(value) : std::nullopt;
    if (!settings_.Settle({section, key}, found)) {
      RC_FAIL("QueryWithKey(" + Quoted(section) + ", " + Quoted(key) + ") found " + Shown(found) +
              ", promised " + Shown(settings_, SettingKey{section, key}));
    }
  }

  // Every value of the section, and nothing else but the store's own.
  void ListSection(const Text& section) {
    std::map<Text, Text> values;
    if (!Phone()->QuerySectionValues(values, section)) {
      if (!MayFail()) RC_FAIL("QuerySectionValues refused " + Quoted(section));
      return;
    }
    // The store keeps notes of its own in the first section, such as its schema's version, under keys that
    // the host does not use.
    std::set<SettingKey> keys;
    for (const auto& [key, value] : values) {
      if (section != kSections[0] || std::ranges::find(kPhoneSettingKeys, key) != kPhoneSettingKeys.end())
        keys.insert({section, key});
    }
    for (const SettingKey& key : settings_.Keys()) {
      if (key.first == section) keys.insert(key);
    }
    for (const SettingKey& key : keys) {
      const auto found = values.find(key.second);
      const std::optional<Text> value = found == values.end() ? std::nullopt : std::optional(found->second);
      if (!settings_.Settle(key, value)) {
        RC_FAIL("QuerySectionValues(" + Quoted(section) + ") found " + Shown(value) + " under " +
                Quoted(key.second) + ", promised " + Shown(settings_, key));
      }
    }
  }

  // A write of one of the other tables, with the answer that its header gives.
  void WriteRecord(int table, RecordWrite write, const Row& row) {
    const RecordTable& calls = RecordTables()[table];
    const RecordKey key{table, row.id};
    const std::string call = std::string(calls.name) + ": " + Quoted(row.id);
    Store& store = *Phone().operator->();
    switch (write) {
      case RecordWrite::kAdd: {
        const bool added = calls.add(store, row);
        if (calls.needsID && row.id.IsEmpty()) {
          if (added) RC_FAIL("an add of an empty id answered true, " + call);
          return;
        }
        if (calls.addsOnlyNew) {
          const auto stored = [](const auto& value) { return value.has_value(); };
          if (!added) {
            if (!MayFail() && !records_.SettleBy(key, true, stored))
              RC_FAIL("an add refused " + call + ", promised " + Shown(records_, key));
            return;
          }
          if (!records_.SettleBy(key, false, stored))
            RC_FAIL("an add replaced " + call + ", promised " + Shown(records_, key));
        } else if (!added) {
          if (!MayFail()) RC_FAIL("an add refused " + call);
          return;
        }
        records_.Stored(key, Write::kSet, Held(calls, row));
        break;
      }
      case RecordWrite::kUpdate: {
        // The call summaries have none.
        if (!calls.update) return;
        const bool updated = calls.update(store, row);
        if (calls.needsID && row.id.IsEmpty()) {
          if (updated) RC_FAIL("an update of an empty id answered true, " + call);
          return;
        }
        if (!updated) {
          if (!MayFail()) RC_FAIL("an update refused " + call);
          return;
        }
        if (calls.updateKeepsTime) {
          const Text text = AsStored(row.text);
          records_.Stored(key, [text](const std::optional<Text>& before) -> std::optional<Text> {
            if (!before) return std::nullopt;
            return Timed(TimeOf(*before), text);
          });
        } else {
          records_.Stored(key, Write::kUpdate, Held(calls, row));
        }
        break;
      }
      case RecordWrite::kDelete: {
        const bool deleted = calls.remove(store, row.id);
        if (row.id.IsEmpty()) {
          if (deleted) RC_FAIL("a delete of an empty id answered true, " + call);
          return;
        }
        if (!deleted) {
          if (!MayFail()) RC_FAIL("a delete refused " + call);
          return;
        }
        records_.Stored(key, Write::kErase);
        break;
      }
      case RecordWrite::kClear: {
        const bool cleared = calls.clear(store);
        if (!cleared && !MayFail()) RC_FAIL(std::string("a clear refused ") + calls.name);
        const std::vector<int> clearedTables = ClearedWith(table);
        for (const RecordKey& stored : records_.Keys()) {
          if (std::ranges::find(clearedTables, stored.first) == clearedTables.end()) continue;
          cleared ? records_.Stored(stored, Write::kErase) : records_.MayBeGone(stored);
        }
        break;
      }
    }
  }

  // A read of one record, where the table has one.
  void QueryRecord(int table, const Text& id) {
    const RecordTable& calls = RecordTables()[table];
    if (!calls.query) return;
    Row row;
    const bool read = calls.query(*Phone().operator->(), id, row);
    // A row stored under the empty id is the lists' and the clears' to reach.
    if (id.IsEmpty()) {
      if (read) RC_FAIL(std::string(calls.name) + ": a query of the empty id answered true");
      return;
    }
    if (!read && MayFail()) return;
    if (read && row.id != id)
      RC_FAIL(std::string(calls.name) + ": a query of " + Quoted(id) + " read " + Quoted(row.id));
    const std::optional<Text> found = read ? std::optional(Held(calls, row)) : std::nullopt;
    const RecordKey key{table, id};
    if (!records_.Settle(key, found)) {
      RC_FAIL(std::string(calls.name) + ": a query of " + Quoted(id) + " found " + Shown(found) +
              ", promised " + Shown(records_, key));
    }
  }

  // The whole table, in its header's order: every stored row, and nothing else.
  void ListRecords(int table) {
    const RecordTable& calls = RecordTables()[table];
    std::vector<Row> rows;
    if (!calls.list(*Phone().operator->(), rows)) {
      if (!MayFail()) RC_FAIL(std::string(calls.name) + ": the list refused");
      return;
    }
    std::map<Text, Text> found;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (!found.emplace(rows[i].id, Held(calls, rows[i])).second)
        RC_FAIL(std::string(calls.name) + ": the list has " + Quoted(rows[i].id) + " twice");
      if (calls.latestFirst && i > 0 && rows[i].time > rows[i - 1].time)
        RC_FAIL(std::string(calls.name) + ": the list is not latest first");
    }
    std::set<Text> ids;
    for (const auto& [id, value] : found) ids.insert(id);
    for (const RecordKey& key : records_.Keys()) {
      if (key.first == table) ids.insert(key.second);
    }
    for (const Text& id : ids) {
      const auto row = found.find(id);
      const std::optional<Text> value = row == found.end() ? std::nullopt : std::optional(row->second);
      if (!records_.Settle({table, id}, value)) {
        RC_FAIL(std::string(calls.name) + ": the list has " + Shown(value) + " under " + Quoted(id) +
                ", promised " + Shown(records_, RecordKey{table, id}));
      }
    }
  }

  // One step of a thread of StoreBesideIndex: on the store's thread a write or a read of a message table, a
  // ClearAll, a Release or an Initialize; on the index's thread an add or a delete of a message, or a refill.
  enum class BesideCall {
    kStoreAdd,
    kStoreDelete,
    kStoreQuery,
    kClearAll,
    kRelease,
    kInitialize,
    kIndexAdd,
    kIndexDelete,
    kRefill
  };
  struct BesideStep {
    BesideCall call = BesideCall::kStoreAdd;
    Text session, id, text;
    int64_t time = 1'000;
  };

  // Two host threads at once: this one calls the index, the other the store, each its steps in its order, as
  // the headers allow, the store taking one thread and the index any. Some order of the two threads' steps,
  // each thread's in its own, must explain every answer, and what the orders that do so leave is what may be
  // stored. A refill reads the store at one point of that order. The host then refills where the index asks,
  // and reads everything back.
  void StoreBesideIndex(const std::vector<BesideStep>& store, const std::vector<BesideStep>& index) {
    std::vector<bool> storeAnswers(store.size()), indexAnswers(index.size());
    std::vector<std::optional<Text>> storeReads(store.size());
    // Whether the step's table object may refuse, or surely does, as the step began.
    std::vector<bool> mayRefuse(store.size()), dropped(store.size());
    for (const auto& steps : {store, index}) {
      for (const BesideStep& step : steps) {
        if (step.call == BesideCall::kStoreAdd || step.call == BesideCall::kIndexAdd)
          markers_.insert(MarkerOf(step.text));
      }
    }
    std::atomic<int> ready = 0;
    const auto together = [&] {
      ++ready;
      while (ready < 2) std::this_thread::yield();
    };
    Beside(
        [&] {
          together();
          for (size_t at = 0; at < store.size(); ++at) {
            const BesideStep& step = store[at];
            const auto message = Message(StoredID(step.session, step.id), step.session, step.text, step.time);
            IPBXMessageTable* table = nullptr;
            if (step.call == BesideCall::kStoreAdd || step.call == BesideCall::kStoreDelete ||
                step.call == BesideCall::kStoreQuery)
              table = TableOf(step.session);
            mayRefuse[at] = MayRefuse(step.session);
            dropped[at] = DroppedSurely(step.session);
            switch (step.call) {
              case BesideCall::kStoreAdd:
                storeAnswers[at] = table && Bounded(table)->AddMessage(message.get());
                break;
              case BesideCall::kStoreDelete:
                storeAnswers[at] = table && Bounded(table)->DeleteMessage(message->message_id);
                break;
              case BesideCall::kStoreQuery: {
                qSipMessageItemData read;
                storeAnswers[at] = table && Bounded(table)->QueryMessage(message->message_id, &read);
                if (storeAnswers[at]) storeReads[at] = Kept::Of(read).Value();
                break;
              }
              case BesideCall::kClearAll:
                storeAnswers[at] = Phone()->ClearAll();
                // The store forgets the objects of the sessions' tables, a dropped one too, before this
                // thread's next step, as OpenMain below makes them afresh.
                ForgotSessionTables(storeAnswers[at]);
                break;
              case BesideCall::kRelease:
                storeAnswers[at] = Phone()->Release();
                break;
              case BesideCall::kInitialize:
                storeAnswers[at] = OpenMain();
                break;
              default:
                break;
            }
          }
        },
        [&] {
          together();
          for (size_t at = 0; at < index.size(); ++at) {
            const BesideStep& step = index[at];
            const Text id = StoredID(step.session, step.id);
            switch (step.call) {
              case BesideCall::kIndexAdd:
                indexAnswers[at] =
                    Index()->AddMessageItem(Message(id, step.session, step.text, step.time).get());
                break;
              case BesideCall::kIndexDelete:
                indexAnswers[at] = Index()->DeleteMessageItem(id);
                break;
              case BesideCall::kRefill:
                indexAnswers[at] = Index()->MigrateMsgDataForLocalSearchIndex();
                break;
              default:
                break;
            }
          }
        });
    WaitForWorkers();

    // Every order of the steps, each thread's in its own, as the choices of whose step comes next.
    struct Ends {
      Promises<MessageKey> store;
      Promises<Text> index;
    };
    std::vector<Ends> explained;
    bool opened = true;
    // A refill gives false while the store starts, closes or clears on the other thread.
    const bool changes = std::ranges::any_of(store, [](const BesideStep& step) {
      return step.call == BesideCall::kClearAll || step.call == BesideCall::kRelease ||
             step.call == BesideCall::kInitialize;
    });
    const size_t total = store.size() + index.size();
    for (uint32_t order = 0; order < (1u << total); ++order) {
      if (std::popcount(order) != static_cast<int>(index.size())) continue;
      Promises<MessageKey> stored = store_;
      Promises<Text> indexed = index_;
      bool open = true;
      bool explains = true;
      size_t nextStore = 0, nextIndex = 0;
      for (size_t turn = 0; turn < total && explains; ++turn) {
        if (order & (1u << turn)) {
          const BesideStep& step = index[nextIndex];
          const bool answer = indexAnswers[nextIndex++];
          const Text id = StoredID(step.session, step.id);
          if (step.call == BesideCall::kRefill) {
            if (!answer) {
              explains = MayFail() || !open || changes;
              indexed.InDoubt();
              continue;
            }
            explains = open;
            indexed.Empty();
            for (const MessageKey& key : stored.Keys()) {
              if (key.first == kLatestTable) continue;
              std::set<std::optional<Text>> values;
              for (const std::optional<Text>& value : stored.Possible(key))
                values.insert(value && !Kept::Of(*value).text.IsEmpty() ? value : std::nullopt);
              if (MayFail()) values.insert(std::nullopt);
              indexed.Copy(StoredID(key.first, key.second), values);
            }
            continue;
          }
          if (!answer) {
            explains = MayFail();
            continue;
          }
          if (step.call == BesideCall::kIndexAdd) {
            const auto message = Message(id, step.session, step.text, step.time);
            indexed.Queued(id, Write::kSetIfAbsent, Kept::Of(*message).Value());
          } else {
            indexed.Queued(id, Write::kErase);
          }
          continue;
        }
        const size_t at = nextStore++;
        const BesideStep& step = store[at];
        const bool answer = storeAnswers[at];
        const MessageKey key = Key(step.session, step.id);
        switch (step.call) {
          case BesideCall::kStoreAdd:
            if (answer) {
              const auto message =
                  Message(StoredID(step.session, step.id), step.session, step.text, step.time);
              stored.Stored(key, Write::kSet, Kept::Of(*message).Value());
            }
            explains = answer ? !dropped[at] : mayRefuse[at] || !open;
            break;
          case BesideCall::kStoreDelete:
            if (answer) stored.Stored(key, Write::kErase);
            explains = answer ? !dropped[at] : mayRefuse[at] || !open;
            break;
          case BesideCall::kStoreQuery:
            explains = answer ? !dropped[at] && stored.Settle(key, storeReads[at])
                              : mayRefuse[at] || !open || stored.Settle(key, std::nullopt);
            break;
          case BesideCall::kClearAll:
            if (answer) {
              for (const MessageKey& each : stored.Keys()) stored.Stored(each, Write::kErase);
              indexed.Empty();
            } else {
              explains = MayFail() || !open;
              for (const MessageKey& each : stored.Keys()) stored.MayBeGone(each);
              indexed.InDoubt();
              for (const Text& each : indexed.Keys()) indexed.MayBeGone(each);
            }
            break;
          case BesideCall::kRelease:
            open = false;
            break;
          case BesideCall::kInitialize:
            explains = answer || MayFail();
            open = answer;
            break;
          default:
            break;
        }
      }
      if (!explains) continue;
      MayFail() ? indexed.InDoubt() : indexed.Committed();
      explained.push_back({std::move(stored), std::move(indexed)});
      opened = open;
    }
    if (explained.empty()) {
      std::string answers;
      for (size_t at = 0; at < store.size(); ++at) answers += storeAnswers[at] ? "T" : "F";
      answers += " beside ";
      for (size_t at = 0; at < index.size(); ++at) answers += indexAnswers[at] ? "T" : "F";
      RC_FAIL("no order of the two threads' calls explains their answers: " + answers);
    }
    // What the orders that explain the answers may leave.
    const auto merged = [&](auto member) {
      std::remove_reference_t<decltype(explained.front().*member)> all;
      std::set<std::remove_cvref_t<decltype(*(explained.front().*member).Keys().begin())>> keys;
      for (const Ends& ends : explained) {
        for (const auto& key : (ends.*member).Keys()) keys.insert(key);
      }
      for (const auto& key : keys) {
        std::set<std::optional<Text>> values;
        for (const Ends& ends : explained) {
          for (const std::optional<Text>& value : (ends.*member).Possible(key)) values.insert(value);
        }
        all.Copy(key, values);
      }
      return all;
    };
    store_ = merged(&Ends::store);
    index_ = merged(&Ends::index);
    // What the store's thread did besides, which the index's does not change.
    for (size_t at = 0; at < store.size(); ++at) {
      if (store[at].call != BesideCall::kClearAll) continue;
      if (storeAnswers[at]) {
        for (const SettingKey& key : settings_.Keys()) settings_.Stored(key, Write::kErase);
        ClearedAll(/*sure=*/true);
        ForgotSessionTables(/*sure=*/true);
      } else {
        for (const SettingKey& key : settings_.Keys()) settings_.MayBeGone(key);
        ClearedAll(/*sure=*/false);
        ForgotSessionTables(/*sure=*/false);
      }
    }
    if (!opened) OpenStore();
    if (Index()->IsIndexDBReady() && Index()->IsIndexDBNewlyCreated()) Refill();
    CheckContents();
  }

  void HeartBeat(int seconds) {
    clock.Advance(std::chrono::seconds(seconds));
    Index()->HeartBeat();
  }

  void ReopenStore() {
    Phone()->Release();
    OpenStore();
    if (!MayFail() && (next_ || keyInUse != current_.second))
      RC_FAIL("the file was not carried over to the new key");
    CheckContents();
  }

  // A change of the main file's key, as a host makes it: the new key beside the current one until the store
  // says that the file has been carried over to it.
  void ChangeKey() {
    const Text serial = Dvn::IntToString(++keys_);
    next_ = {"tag" + serial, "key " + serial};
    Phone()->Release();
    OpenStore();
    if (!MayFail() && (next_ || keyInUse != current_.second))
      RC_FAIL("the file was not carried over to the new key");
    CheckContents();
  }

  void RestartModule() {
    if (!RestartModuleAsHost() && !MayFail()) RC_FAIL("the module did not start with no fault");
    if (MayFail()) {
      index_.InDoubt();
    } else {
      index_.Committed();
    }
    OpenAll();
    CheckContents();
  }

  void CheckContents() {
    for (const Text& session : kMessageTables) {
      for (const Text& id : kPhoneMessageIDs) QueryMessage(session, id);
      ReadTable(session, TableRead::kAll, {}, {});
    }
    for (const Text& section : kSections) ListSection(section);
    for (int table = 0; table < std::ssize(RecordTables()); ++table) ListRecords(table);
    for (int serial = 0; serial < serials; ++serial) Search(serial);
    const std::vector<std::string> inTheClear = FilesHoldingMarkers(PhoneRoot(), markers_);
    if (!inTheClear.empty()) RC_FAIL("in the clear: " + ::testing::PrintToString(inTheClear));
  }

  // The texts drawn so far.
  int serials = 0;

  static Text StoredID(const Text& session, const Text& id) { return id + "." + TableKey(session); }

 private:
  using Change = Promises<MessageKey>::Change;
  // The table of a session, or the table of local or of latest messages.
  IPBXMessageTable* TableOf(const Text& session) {
    if (session == kLocalTable) return Phone()->GetLocalMessageTable();
    if (session == kLatestTable) return Phone()->GetLatestMessageTable();
    IPBXMessageTable* table = Phone()->GetMessageTableOfSession(session);
    // An object made afresh makes its table where that is missing.
    if (table && asked_.insert(session).second) {
      std::erase_if(stale_, [&](const Text& other) { return TableKey(other) == TableKey(session); });
    }
    return table;
  }
  // The answer of a call of the message table of `session`, which gives false where a fault may have struck
  // or its table was dropped, and only false once its own DropTable answered true.
  bool TableAnswered(const Text& session, bool answer, const std::string& call) {
    if (answer && DroppedSurely(session))
      RC_FAIL(call + " answered true after DropTable of " + Quoted(session));
    if (!answer && !MayRefuse(session)) RC_FAIL(call + " refused " + Quoted(session));
    return answer;
  }
  bool DroppedSurely(const Text& session) const {
    const auto found = dropped_.find(session);
    return found != dropped_.end() && found->second;
  }
  bool MayRefuse(const Text& session) const {
    return MayFail() || dropped_.contains(session) || stale_.contains(session);
  }
  // The store forgot the objects of the sessions' tables, or may have.
  void ForgotSessionTables(bool sure) {
    const auto ofASession = [](const Text& session) {
      return session != kLocalTable && session != kLatestTable;
    };
    if (!sure) {
      for (auto& [session, surely] : dropped_) surely = surely && !ofASession(session);
      return;
    }
    std::erase_if(dropped_, [&](const auto& entry) { return ofASession(entry.first); });
    asked_.clear();
    stale_.clear();
  }
  // The message of `storedID` that the table of `session` may hold.
  static std::optional<MessageKey> KeyOfStored(const Text& session, const Text& storedID) {
    const std::string tail = "." + TableKey(session).str();
    const std::string& whole = storedID.str();
    if (whole.size() <= tail.size() || !whole.ends_with(tail)) return std::nullopt;
    return Key(session, Text(whole.substr(0, whole.size() - tail.size())));
  }
  static Ref<qSipMessageItemData> Drawn(const Text& storedID, const Text& session, const Text& text,
                                        int64_t time, bool sessionless, const Text& localSid) {
    auto message = Message(storedID, sessionless ? Text() : session, text, time);
    message->local_sid = localSid;
    return message;
  }
  static MessageKey Key(const Text& session, const Text& id) { return {TableKey(session), id}; }

  void OpenStore() {
    if (OpenMain() || striking_) return;
    if (!struck_) RC_FAIL("Initialize failed with no fault");
    RC_ASSERT(OpenMain());
  }
  // With the keys that the host holds now.
  bool OpenMain() {
    SipDBInitInfo keys = Keys();
    const auto heard = [this](const Text& tag) {
      applied_ = tag;
      return true;
    };
    keys.enc3KeyInfo = std::make_shared<SipDBKeyInfoEx>(
        SipDBKeyInfoEx{{kJid, kSipMainDB, current_.second}, current_.first, heard, /*canApply=*/true});
    if (next_) {
      keys.enc3NextKeyInfo = std::make_shared<SipDBKeyInfoEx>(
          SipDBKeyInfoEx{{kJid, kSipMainDB, next_->second}, next_->first, heard, /*canApply=*/true});
    }
    applied_ = Text();
    // Every table object is made again, and a dropped table too.
    dropped_.clear();
    stale_.clear();
    asked_.clear();
    const bool opened = Phone()->Initialize(keys, keyInUse);
    if (opened && next_ && applied_ == next_->first) {
      current_ = *next_;
      next_.reset();
    }
    return opened;
  }
  bool OpenIndex() {
    if (!Index()->Init(Keys(kSipIndexDB))) RC_FAIL("the index refused its keys");
    if (!Index()->IsIndexDBReady()) return false;
    if (Index()->IsIndexDBNewlyCreated()) Refill();
    return true;
  }

  void OnSQLOperationResult(const Text& requestID, bool failed) override { heard_ = {requestID, failed}; }

  // What a record holds as the promises keep it: a time of 32 bits as the field keeps it.
  static Text Held(const RecordTable& calls, const Row& row) {
    if (calls.flagTime) return Timed(row.time != 0 ? 1 : 0, row.text);
    return Timed(calls.smallTime ? static_cast<int32_t>(row.time) : row.time, row.text);
  }

  // ClearAll took every table but those that it keeps, or may have taken any where it answered false.
  void ClearedAll(bool sure) {
    for (const RecordKey& key : records_.Keys()) {
      if (RecordTables()[key.first].keptByClearAll) continue;
      sure ? records_.Stored(key, Write::kErase) : records_.MayBeGone(key);
    }
  }

  void OnSearchResult(const Text& /*requestID*/, const std::vector<SipCallMsgSearchHit>& hits,
                      const SipCallMsgSearchMessages& messages) override {
    answered_ = hits;
    answeredMessages_ = messages;
  }

  // The tag and key that the main file has, and the one that is to replace it.
  std::pair<Text, Text> current_{"current", kEnc3Key};
  std::optional<std::pair<Text, Text>> next_;
  Text applied_;
  int keys_ = 0;
  Promises<MessageKey> store_;
  Promises<Text> index_;
  Promises<SettingKey> settings_;
  Promises<RecordKey> records_;
  std::optional<std::pair<Text, bool>> heard_;
  std::set<Text> markers_;
  std::optional<std::vector<SipCallMsgSearchHit>> answered_;
  SipCallMsgSearchMessages answeredMessages_;
  // Another process may hold the index's write lock.
  bool besideAnotherProcess_ = false;
  // Since the store opened: the objects of message tables whose DropTable answered true (true) or false
  // (false), the objects whose table another object of it dropped, and the sessions whose objects the store
  // holds.
  std::map<Text, bool> dropped_;
  std::set<Text> stale_;
  std::set<Text> asked_;
};

struct PhoneModel {
  int serial = 0;
  bool faultDrawn = false;
};

using PhoneCommand = rc::state::Command<PhoneModel, PhoneHost>;

struct AddMessage : PhoneCommand {
  Text session, id, text;
  bool recorded = *rc::gen::weightedOneOf<bool>({{3, rc::gen::just(true)}, {1, rc::gen::just(false)}});
  bool asStatement = *rc::gen::arbitrary<bool>();
  int64_t time = *rc::gen::elementOf(kPhoneTimes);
  bool sessionless = *rc::gen::weightedOneOf<bool>({{3, rc::gen::just(false)}, {1, rc::gen::just(true)}});
  Text localSid = *rc::gen::elementOf(kLocalSids);
  explicit AddMessage(const PhoneModel& model)
      : session(*rc::gen::elementOf(kMessageTables)),
        id(*rc::gen::elementOf(kPhoneMessageIDs)),
        text(*GenText(model.serial)) {}
  AddMessage(Text s, Text i, Text t, bool r = true, bool statement = false, int64_t at = 1'000,
             bool noSession = false, Text local = {})
      : session(std::move(s)),
        id(std::move(i)),
        text(std::move(t)),
        recorded(r),
        asStatement(statement),
        time(at),
        sessionless(noSession),
        localSid(std::move(local)) {}
  void apply(PhoneModel& model) const override { ++model.serial; }
  void run(const PhoneModel& model, PhoneHost& host) const override {
    host.serials = model.serial + 1;
    host.AddMessage(session, id, text, recorded, asStatement, time, sessionless, localSid);
  }
  void show(std::ostream& out) const override {
    out << "AddMessage(" << Quoted(session) << ", " << Quoted(id) << ", " << Quoted(text) << ", at " << time
        << (recorded ? "" : ", without its session's record") << (asStatement ? ", as a statement" : "")
        << (sessionless ? ", with no session id" : "")
        << (localSid.IsEmpty() ? "" : ", local session " + Quoted(localSid)) << ")";
  }
};

struct DeleteSession : PhoneCommand {
  Text session = *rc::gen::elementOf(kPhoneSessions);
  explicit DeleteSession(const PhoneModel&) {}
  explicit DeleteSession(Text s) : session(std::move(s)) {}
  void run(const PhoneModel&, PhoneHost& host) const override { host.DeleteSession(session); }
  void show(std::ostream& out) const override { out << "DeleteSession(" << Quoted(session) << ")"; }
};

struct UpdateMessage : PhoneCommand {
  Text session, id, text;
  int64_t time = *rc::gen::elementOf(kPhoneTimes);
  bool sessionless = *rc::gen::weightedOneOf<bool>({{3, rc::gen::just(false)}, {1, rc::gen::just(true)}});
  Text localSid = *rc::gen::elementOf(kLocalSids);
  explicit UpdateMessage(const PhoneModel& model)
      : session(*rc::gen::elementOf(kMessageTables)),
        id(*rc::gen::elementOf(kPhoneMessageIDs)),
        text(*GenText(model.serial)) {}
  UpdateMessage(Text s, Text i, Text t, int64_t at = 1'000)
      : session(std::move(s)), id(std::move(i)), text(std::move(t)), time(at), sessionless(false) {}
  void apply(PhoneModel& model) const override { ++model.serial; }
  void run(const PhoneModel& model, PhoneHost& host) const override {
    host.serials = model.serial + 1;
    host.UpdateMessage(session, id, text, time, sessionless, localSid);
  }
  void show(std::ostream& out) const override {
    out << "UpdateMessage(" << Quoted(session) << ", " << Quoted(id) << ", " << Quoted(text) << ", at "
        << time << (sessionless ? ", with no session id" : "")
        << (localSid.IsEmpty() ? "" : ", local session " + Quoted(localSid)) << ")";
  }
};

// A write of a whole message table, by the ids and states from the edges: a session id of the table, of
// the other session that shares it or of none, and a local one that is stored, differs in case or is empty.
struct WriteTable : PhoneCommand {
  Text session = *rc::gen::elementOf(kMessageTables);
  PhoneHost::TableWrite write =
      *rc::gen::element(PhoneHost::TableWrite::kReadStatus, PhoneHost::TableWrite::kNeedSync,
                        PhoneHost::TableWrite::kDeleteBySessionId, PhoneHost::TableWrite::kDeleteByLocalSid,
                        PhoneHost::TableWrite::kClear);
  Text id;
  uint32_t state = *rc::gen::elementOf(kStates);
  explicit WriteTable(const PhoneModel&)
      : id(write == PhoneHost::TableWrite::kDeleteByLocalSid
               ? *rc::gen::elementOf(kLocalSids)
               : *rc::gen::weightedOneOf<Text>(
                     {{4, rc::gen::elementOf(kMessageTables)}, {1, rc::gen::just(Text())}})) {}
  WriteTable(Text s, PhoneHost::TableWrite w, Text i, uint32_t st = 0)
      : session(std::move(s)), write(w), id(std::move(i)), state(st) {}
  void run(const PhoneModel&, PhoneHost& host) const override { host.WriteTable(session, write, id, state); }
  void show(std::ostream& out) const override {
    static constexpr const char* kWrites[] = {"UpdateAllReadStatus", "UpdateAllNeedSync",
                                              "DeleteMessageBySessionId", "DeleteMessageByLocalSid",
                                              "ClearAllMessage"};
    out << kWrites[static_cast<int>(write)] << "(" << Quoted(session) << ", ";
    if (write == PhoneHost::TableWrite::kReadStatus || write == PhoneHost::TableWrite::kNeedSync) {
      out << state;
    } else if (write != PhoneHost::TableWrite::kClear) {
      out << Quoted(id);
    }
    out << ")";
  }
};

// RemoveMessageTableOfSession, or ClearMessageTableOfSession.
struct ForgetTables : PhoneCommand {
  std::optional<Text> session;
  explicit ForgetTables(const PhoneModel&) {
    if (*rc::gen::arbitrary<bool>()) session = *rc::gen::elementOf(kPhoneSessions);
  }
  explicit ForgetTables(std::optional<Text> s) : session(std::move(s)) {}
  void run(const PhoneModel&, PhoneHost& host) const override { host.ForgetTables(session); }
  void show(std::ostream& out) const override {
    if (session) {
      out << "RemoveMessageTableOfSession(" << Quoted(*session) << ")";
    } else {
      out << "ClearMessageTableOfSession()";
    }
  }
};

// DropTable of a session's table, or of the local or latest messages.
struct DropTable : PhoneCommand {
  Text session = *rc::gen::elementOf(kMessageTables);
  explicit DropTable(const PhoneModel&) {}
  explicit DropTable(Text s) : session(std::move(s)) {}
  void run(const PhoneModel&, PhoneHost& host) const override { host.DropTable(session); }
  void show(std::ostream& out) const override { out << "DropTable(" << Quoted(session) << ")"; }
};

// A read of a message table of more than one message: by a session id of the table, of the other session
// that shares it, of none or of another table, and into a map that holds an entry of an ID before.
struct ReadTable : PhoneCommand {
  Text session = *rc::gen::elementOf(kMessageTables);
  PhoneHost::TableRead read =
      *rc::gen::element(PhoneHost::TableRead::kLatest, PhoneHost::TableRead::kBySessionId,
                        PhoneHost::TableRead::kAll, PhoneHost::TableRead::kAllToMap);
  Text sessionID =
      *rc::gen::weightedOneOf<Text>({{4, rc::gen::elementOf(kMessageTables)}, {1, rc::gen::just(Text())}});
  Text filledID = *rc::gen::elementOf(kPhoneMessageIDs);
  explicit ReadTable(const PhoneModel&) {}
  ReadTable(Text s, PhoneHost::TableRead r, Text id = {}, Text filled = "p0")
      : session(std::move(s)), read(r), sessionID(std::move(id)), filledID(std::move(filled)) {}
  void run(const PhoneModel&, PhoneHost& host) const override {
    host.ReadTable(session, read, sessionID, filledID);
  }
  void show(std::ostream& out) const override {
    static constexpr const char* kReads[] = {"QueryLatestMessages", "QueryMessageBySessionId",
                                             "QueryAllMessages", "QueryAllMessagesToMap"};
    out << kReads[static_cast<int>(read)] << "(" << Quoted(session);
    if (read == PhoneHost::TableRead::kBySessionId) out << ", " << Quoted(sessionID);
    if (read == PhoneHost::TableRead::kAllToMap) out << ", holding " << Quoted(filledID);
    out << ")";
  }
};

// A write of the index by the ids of messages that are stored, missing or empty, or by a session id or local
// session id from the edges.
struct WriteIndex : PhoneCommand {
  PhoneHost::IndexWrite write =
      *rc::gen::element(PhoneHost::IndexWrite::kDeleteItems, PhoneHost::IndexWrite::kReadStatus,
                        PhoneHost::IndexWrite::kDeleteOfSession, PhoneHost::IndexWrite::kDeleteOfLocalSid);
  std::vector<Text> ids;
  uint32_t state = *rc::gen::elementOf(kStates);
  explicit WriteIndex(const PhoneModel&) {
    if (write == PhoneHost::IndexWrite::kDeleteOfLocalSid) {
      ids = {*rc::gen::elementOf(kLocalSids)};
    } else if (write != PhoneHost::IndexWrite::kDeleteItems) {
      ids = {*rc::gen::weightedOneOf<Text>(
          {{4, rc::gen::elementOf(kMessageTables)}, {1, rc::gen::just(Text())}})};
    } else {
      const int size = *rc::gen::inRange(0, 4);
      for (int i = 0; i < size; ++i) {
        ids.push_back(*rc::gen::weightedOneOf<Text>(
            {{4, rc::gen::map(
                     rc::gen::pair(rc::gen::elementOf(kMessageTables), rc::gen::elementOf(kPhoneMessageIDs)),
                     [](const auto& pair) { return PhoneHost::StoredID(pair.first, pair.second); })},
             {1, rc::gen::just(Text())}}));
      }
    }
  }
  WriteIndex(PhoneHost::IndexWrite w, std::vector<Text> i, uint32_t st = 0)
      : write(w), ids(std::move(i)), state(st) {}
  void run(const PhoneModel&, PhoneHost& host) const override { host.WriteIndex(write, ids, state); }
  void show(std::ostream& out) const override {
    static constexpr const char* kWrites[] = {"DeleteMessageItems", "UpdateAllReadStatus of the index",
                                              "DeleteMessagesOfSession", "DeleteMessagesOfLocalSid"};
    out << kWrites[static_cast<int>(write)] << "(";
    for (const Text& id : ids) out << (&id == &ids.front() ? "" : ", ") << Quoted(id);
    if (write == PhoneHost::IndexWrite::kReadStatus) out << ", " << state;
    out << ")";
  }
};

// One to three messages, with IDs, texts and times from the edges: an ID that is empty, stored or shared
// with another message of the batch, and an empty text, which the index leaves out.
struct AddMessageItems : PhoneCommand {
  std::vector<PhoneHost::Batched> batch;
  explicit AddMessageItems(const PhoneModel& model) {
    const int size = *rc::gen::inRange(1, 4);
    for (int i = 0; i < size; ++i) {
      const Text id = *rc::gen::weightedOneOf<Text>(
          {{4, rc::gen::elementOf(kPhoneMessageIDs)}, {1, rc::gen::just(Text())}});
      const Text text =
          *rc::gen::weightedOneOf<Text>({{4, GenText(model.serial + i)}, {1, rc::gen::just(Text())}});
      batch.push_back({*rc::gen::elementOf(kPhoneSessions), id, text, *rc::gen::elementOf(kPhoneTimes)});
    }
  }
  explicit AddMessageItems(std::vector<PhoneHost::Batched> b) : batch(std::move(b)) {}
  void apply(PhoneModel& model) const override { model.serial += static_cast<int>(batch.size()); }
  void run(const PhoneModel& model, PhoneHost& host) const override {
    host.serials = model.serial + static_cast<int>(batch.size());
    host.AddMessageItems(batch);
  }
  void show(std::ostream& out) const override {
    out << "AddMessageItems(";
    for (const auto& entry : batch) {
      out << (&entry == &batch.front() ? "" : "; ") << Quoted(entry.session) << ", " << Quoted(entry.id)
          << ", " << Quoted(entry.text) << ", at " << entry.time;
    }
    out << ")";
  }
};

// A write of one of the store's other tables, by an ID from the edges.
struct WriteRecord : PhoneCommand {
  int table = *rc::gen::inRange(0, static_cast<int>(RecordTables().size()));
  PhoneHost::RecordWrite write =
      *rc::gen::weightedElement<PhoneHost::RecordWrite>({{4, PhoneHost::RecordWrite::kAdd},
                                                         {2, PhoneHost::RecordWrite::kUpdate},
                                                         {2, PhoneHost::RecordWrite::kDelete},
                                                         {1, PhoneHost::RecordWrite::kClear}});
  Row row;
  explicit WriteRecord(const PhoneModel& model)
      : row{*rc::gen::elementOf(table == kSessionsTable ? kPhoneSessions : kRecordIDs),
            *GenText(model.serial), *rc::gen::elementOf(kPhoneTimes)} {}
  WriteRecord(int t, PhoneHost::RecordWrite w, Row r) : table(t), write(w), row(std::move(r)) {}
  void apply(PhoneModel& model) const override { ++model.serial; }
  void run(const PhoneModel& model, PhoneHost& host) const override {
    host.serials = model.serial + 1;
    host.WriteRecord(table, write, row);
  }
  void show(std::ostream& out) const override {
    static constexpr const char* kWrites[] = {"Add", "Update", "Delete", "ClearAll"};
    out << kWrites[static_cast<int>(write)] << "(" << RecordTables()[table].name;
    if (write != PhoneHost::RecordWrite::kClear) out << ", " << Quoted(row.id);
    if (write == PhoneHost::RecordWrite::kAdd || write == PhoneHost::RecordWrite::kUpdate)
      out << ", " << Quoted(row.text) << ", at " << row.time;
    out << ")";
  }
};

// A read of one record of one of the other tables, or of the whole table.
struct ReadRecords : PhoneCommand {
  int table = *rc::gen::inRange(0, static_cast<int>(RecordTables().size()));
  std::optional<Text> id;
  explicit ReadRecords(const PhoneModel&) {
    if (*rc::gen::arbitrary<bool>())
      id = *rc::gen::elementOf(table == kSessionsTable ? kPhoneSessions : kRecordIDs);
  }
  ReadRecords(int t, std::optional<Text> i) : table(t), id(std::move(i)) {}
  void run(const PhoneModel&, PhoneHost& host) const override {
    id ? host.QueryRecord(table, *id) : host.ListRecords(table);
  }
  void show(std::ostream& out) const override {
    out << (id ? "Query(" : "QueryAll(") << RecordTables()[table].name;
    if (id) out << ", " << Quoted(*id);
    out << ")";
  }
};

struct DeleteMessage : PhoneCommand {
  Text session = *rc::gen::elementOf(kMessageTables);
  Text id = *rc::gen::elementOf(kPhoneMessageIDs);
  explicit DeleteMessage(const PhoneModel&) {}
  DeleteMessage(Text s, Text i) : session(std::move(s)), id(std::move(i)) {}
  void run(const PhoneModel&, PhoneHost& host) const override { host.DeleteMessage(session, id); }
  void show(std::ostream& out) const override {
    out << "DeleteMessage(" << Quoted(session) << ", " << Quoted(id) << ")";
  }
};

struct QueryMessage : PhoneCommand {
  Text session = *rc::gen::elementOf(kMessageTables);
  Text id = *rc::gen::elementOf(kPhoneMessageIDs);
  explicit QueryMessage(const PhoneModel&) {}
  QueryMessage(Text s, Text i) : session(std::move(s)), id(std::move(i)) {}
  void run(const PhoneModel&, PhoneHost& host) const override { host.QueryMessage(session, id); }
  void show(std::ostream& out) const override {
    out << "QueryMessage(" << Quoted(session) << ", " << Quoted(id) << ")";
  }
};

// At any time, or between two drawn times.
struct Search : PhoneCommand {
  int serial;
  int64_t start = 0, end = 0;
  explicit Search(const PhoneModel& model) : serial(*rc::gen::inRange(0, std::max(model.serial, 1))) {
    if (*rc::gen::arbitrary<bool>()) {
      start = *rc::gen::elementOf(kPhoneTimes);
      end = *rc::gen::elementOf(kPhoneTimes);
    }
  }
  explicit Search(int s, int64_t from = 0, int64_t to = 0) : serial(s), start(from), end(to) {}
  void run(const PhoneModel&, PhoneHost& host) const override { host.Search(serial, start, end); }
  void show(std::ostream& out) const override {
    out << "Search(hm" << serial;
    if (start != 0 || end != 0) out << ", from " << start << " to " << end;
    out << ")";
  }
};

// The store on a second thread while this one calls the index, each a few drawn steps.
struct StoreBesideIndex : PhoneCommand {
  using Call = PhoneHost::BesideCall;
  std::vector<PhoneHost::BesideStep> store, index;
  explicit StoreBesideIndex(const PhoneModel& model) {
    int serial = model.serial;
    const auto message = [&](Call call) {
      const Text session = *rc::gen::element<Text>("s1", "s2", kLocalTable);
      return PhoneHost::BesideStep{call, session, *rc::gen::elementOf(kPhoneMessageIDs), *GenText(serial++),
                                   *rc::gen::elementOf(kPhoneTimes)};
    };
    for (int steps = *rc::gen::inRange(1, 4); std::ssize(store) < steps;) {
      const Call call = *rc::gen::weightedElement<Call>({{4, Call::kStoreAdd},
                                                         {2, Call::kStoreDelete},
                                                         {2, Call::kStoreQuery},
                                                         {1, Call::kClearAll},
                                                         {1, Call::kRelease}});
      store.push_back(message(call));
      if (call == Call::kRelease) store.push_back({Call::kInitialize});
    }
    for (int steps = *rc::gen::inRange(1, 4); std::ssize(index) < steps;) {
      index.push_back(message(*rc::gen::weightedElement<Call>(
          {{3, Call::kIndexAdd}, {1, Call::kIndexDelete}, {2, Call::kRefill}})));
    }
    texts = serial - model.serial;
  }
  StoreBesideIndex(std::vector<PhoneHost::BesideStep> s, std::vector<PhoneHost::BesideStep> i)
      : store(std::move(s)), index(std::move(i)), texts(static_cast<int>(store.size() + index.size())) {}
  void apply(PhoneModel& model) const override { model.serial += texts; }
  void run(const PhoneModel& model, PhoneHost& host) const override {
    host.serials = std::max(host.serials, model.serial + texts);
    host.StoreBesideIndex(store, index);
  }
  void show(std::ostream& out) const override {
    static constexpr const char* kCalls[] = {"AddMessage",     "DeleteMessage",     "QueryMessage",
                                             "ClearAll",       "Release",           "Initialize",
                                             "AddMessageItem", "DeleteMessageItem", "Refill"};
    const auto steps = [&](const std::vector<PhoneHost::BesideStep>& list) {
      for (const auto& step : list) {
        out << (&step == &list.front() ? "" : "; ") << kCalls[static_cast<int>(step.call)];
        if (step.call == Call::kStoreAdd || step.call == Call::kStoreDelete ||
            step.call == Call::kStoreQuery || step.call == Call::kIndexAdd || step.call == Call::kIndexDelete)
          out << "(" << Quoted(step.session) << ", " << Quoted(step.id);
        if (step.call == Call::kStoreAdd || step.call == Call::kIndexAdd)
          out << ", " << Quoted(step.text) << ", at " << step.time;
        if (step.call == Call::kStoreAdd || step.call == Call::kStoreDelete ||
            step.call == Call::kStoreQuery || step.call == Call::kIndexAdd || step.call == Call::kIndexDelete)
          out << ")";
      }
    };
    out << "on the store's thread ";
    steps(store);
    out << ", beside on the index's thread ";
    steps(index);
  }

 private:
  int texts = 0;
};

using ClearAll = CallCommand<PhoneModel, &PhoneHost::ClearAll, "ClearAll">;

using Refill = CallCommand<PhoneModel, &PhoneHost::Refill, "Refill">;

struct ClearAllBesideAnotherProcess : PhoneCommand {
  bool writeLock = *rc::gen::arbitrary<bool>();
  std::optional<Text> text;
  // One that the index may have already, with another text.
  Text id = *rc::gen::elementOf(kPhoneMessageIDs);
  explicit ClearAllBesideAnotherProcess(const PhoneModel& model)
      : text(*rc::gen::arbitrary<bool>() ? std::optional(*GenText(model.serial)) : std::nullopt) {}
  ClearAllBesideAnotherProcess(bool lock, std::optional<Text> queued, Text i)
      : writeLock(lock), text(std::move(queued)), id(std::move(i)) {}
  void apply(PhoneModel& model) const override { ++model.serial; }
  void run(const PhoneModel& model, PhoneHost& host) const override {
    host.serials = std::max(host.serials, model.serial + 1);
    host.ClearAllBesideAnotherProcess(writeLock, text, id);
  }
  void show(std::ostream& out) const override {
    out << "ClearAll beside another process that "
        << (writeLock ? "holds the index's write lock" : "reads the index");
    if (text) out << ", with " << Quoted(id) << ", " << Quoted(*text) << " queued";
  }
};

// A setting of the section that the calls without one use, through those or the calls that name it, or of
// another section.
struct SetSetting : PhoneCommand {
  Text section = *rc::gen::elementOf(kSections);
  Text key, value;
  bool named = *rc::gen::arbitrary<bool>();
  explicit SetSetting(const PhoneModel& model)
      : key(*rc::gen::elementOf(kPhoneSettingKeys)),
        value(*rc::gen::weightedOneOf<Text>({{3, GenText(model.serial)}, {1, rc::gen::just(Text())}})) {}
  SetSetting(Text k, Text v) : section(kSections[0]), key(std::move(k)), value(std::move(v)), named(false) {}
  void apply(PhoneModel& model) const override { ++model.serial; }
  void run(const PhoneModel& model, PhoneHost& host) const override {
    host.serials = model.serial + 1;
    host.SetSetting(section, key, value, named);
  }
  void show(std::ostream& out) const override {
    out << "SetSetting(" << Quoted(section) << (named ? " named" : "") << ", " << Quoted(key) << ", "
        << Quoted(value) << ")";
  }
};

struct GetSetting : PhoneCommand {
  Text section = *rc::gen::elementOf(kSections);
  Text key = *rc::gen::elementOf(kPhoneSettingKeys);
  bool named = *rc::gen::arbitrary<bool>();
  explicit GetSetting(const PhoneModel&) {}
  explicit GetSetting(Text k) : section(kSections[0]), key(std::move(k)), named(false) {}
  void run(const PhoneModel&, PhoneHost& host) const override { host.GetSetting(section, key, named); }
  void show(std::ostream& out) const override {
    out << "GetSetting(" << Quoted(section) << (named ? " named" : "") << ", " << Quoted(key) << ")";
  }
};

// One key, or the whole section.
struct DeleteSetting : PhoneCommand {
  Text section = *rc::gen::elementOf(kSections);
  std::optional<Text> key;
  bool named = *rc::gen::arbitrary<bool>();
  explicit DeleteSetting(const PhoneModel&) {
    if (*rc::gen::inRange(0, 4) > 0) key = *rc::gen::elementOf(kPhoneSettingKeys);
  }
  void run(const PhoneModel&, PhoneHost& host) const override {
    key ? host.DeleteSetting(section, *key, named) : host.DeleteSection(section);
  }
  void show(std::ostream& out) const override {
    if (!key) {
      out << "DeleteSection(" << Quoted(section) << ")";
      return;
    }
    out << "DeleteSetting(" << Quoted(section) << (named ? " named" : "") << ", " << Quoted(*key) << ")";
  }
};

using HeartBeat = HeartBeatCommand<PhoneModel, &PhoneHost::HeartBeat, 1, 5, 16>;

using ReopenStore = CallCommand<PhoneModel, &PhoneHost::ReopenStore, "ReopenStore">;

using ChangeKey = CallCommand<PhoneModel, &PhoneHost::ChangeKey, "ChangeKey">;

using RestartModule = CallCommand<PhoneModel, &PhoneHost::RestartModule, "RestartModule">;

using Strikable =
    CommandList<AddMessage, UpdateMessage, DeleteMessage, DeleteSession, QueryMessage, Search, ClearAll,
                Refill, SetSetting, GetSetting, HeartBeat, ReopenStore, ChangeKey, RestartModule,
                AddMessageItems, WriteRecord, WriteRecord, ReadRecords, DeleteSetting, WriteTable,
                ForgetTables, WriteIndex, DropTable, ReadTable, ReadTable, StoreBesideIndex>;

using Struck = StruckCommand<PhoneModel, PhoneHost, Strikable>;

// Those that hear no posted answer, which comes on the thread that asked.
using OnAnyThread = Strikable::Without<Search, ClearAll, Refill, ReopenStore, ChangeKey, RestartModule,
                                       AddMessageItems, StoreBesideIndex>;

using OnAnotherThread = OnAnotherThreadCommand<PhoneModel, PhoneHost, OnAnyThread>;

using PhoneCommands = Strikable::With<Struck, OnAnotherThread, ClearAllBesideAnotherProcess>;

RC_GTEST_FIXTURE_PROP(PhoneHost, KeepsWhatItsAnswersPromised, ()) {
  OpenAll();
  rc::state::check(PhoneModel{}, *this, PhoneCommands::Generator());
  RestartModule();
}

// The sequences that the property found, shrunk, run again as they were.
using PhoneRegression = Regression<PhoneCommand>;
using PhoneHostRegression = HostRegression<PhoneHost, PhoneModel>;

TEST_P(PhoneHostRegression, KeepsWhatItsAnswersPromised) {
  serials = 8;
  RunRow([&] { OpenAll(); }, [&] { RestartModule(); });
}

INSTANTIATE_TEST_SUITE_P(
    Found, PhoneHostRegression,
    ::testing::Values(
        // A row that an add stored under the empty id, which the query of that id refuses as its header says
        // (found at 30 cases, seed 3).
        PhoneRegression{
            "ARowOfTheEmptyIdIsTheListsToReach",
            {Do<WriteRecord>(3, PhoneHost::RecordWrite::kAdd, Row{"", "hmark5", 1700000000000}),
             Do<ReadRecords>(3, std::optional<Text>(Text(""))), Do<ReadRecords>(3, std::nullopt)}},
        PhoneRegression{"WriteSearchRestart",
                        {Do<AddMessage>("s1", "p0", "hmark0 lunch"), Do<QueryMessage>("S1", "p0"),
                         Do<Search>(0), Do<ClearAll>(), Do<RestartModule>()}},
        // A refill takes the local messages and leaves out the latest ones; the deletes by a local session id
        // match it as stored.
        PhoneRegression{
            "ARefillOfTheLocalAndTheLatestMessages",
            {Do<AddMessage>(kLocalTable, "p0", "hmark0", true, false, 1'000, true, Text("l0")),
             Do<AddMessage>(kLatestTable, "p1", "hmark1"), Do<Refill>(), Do<Search>(0), Do<Search>(1),
             Do<WriteIndex>(PhoneHost::IndexWrite::kDeleteOfLocalSid, std::vector<Text>{"L0"}), Do<Search>(0),
             Do<WriteIndex>(PhoneHost::IndexWrite::kDeleteOfLocalSid, std::vector<Text>{"l0"}), Do<Search>(0),
             Do<WriteTable>(kLocalTable, PhoneHost::TableWrite::kDeleteByLocalSid, Text("L0")), Do<Refill>(),
             Do<Search>(0)}},
        // What is queued for the index stays queued through a ClearAll that the other process's
        // write lock refuses.
        PhoneRegression{"AQueuedTextThroughAClearAllBesideAWriteLock",
                        {Do<ClearAllBesideAnotherProcess>(true, Text("hmark0"), "q0")}},
        // Seed 8019432123041357868, 300 cases: falsifiable after 82. A
        // ClearAll refused under a fault may have let go of the index.
        PhoneRegression{"AClearAllUnderAShortReadThenAChangeOfKey",
                        {Do<AddMessage>("S1", "it's", "hmark0"), Do<RestartModule>(),
                         Do<Struck>(Do<ClearAll>(), DrawnFault{Fault::kOneShortRead, 3}), Do<ChangeKey>()}},
        // Seed 3979596736531559276, 300 cases: falsifiable after 169. The
        // index that a fault at the start left closed counts as new once it
        // opens.
        PhoneRegression{"AClearAllBesideAnIndexThatAFaultLeftClosed",
                        {Do<Struck>(Do<RestartModule>(), DrawnFault{Fault::kReadErrors, 0}),
                         Do<ReopenStore>(), Do<ClearAll>()}},
        // Seed 8365351716993739158, 40 cases: falsifiable after 27. The index
        // asks for its refill while another process keeps it from letting go of
        // its rows, and the refill replaces them.
        PhoneRegression{"ASecondRefillBesideAStaleIndexRow",
                        {Do<ClearAllBesideAnotherProcess>(false, Text("hmark0"), "p1"),
                         Do<ClearAllBesideAnotherProcess>(true, Text("hmark14"), "p1")}},
        // Seed 3843919711171903082, 100 cases: falsifiable after 46. A ClearAll that a
        // cipher failure cut short left the index without its cache table, to be made anew.
        // A refill reads the tables of sessions that were never recorded or whose record went, and the
        // index asks for none once one is stored.
        PhoneRegression{"ARefillOfSessionsWithoutTheirRecord",
                        {Do<AddMessage>("s2", "p0", "hmark0", false), Do<AddMessage>("s1", "p1", "hmark1"),
                         Do<DeleteSession>("s1"), Do<Refill>(), Do<Search>(0), Do<Search>(1), Do<Refill>()}},
        // Seed 6183619397643037902, 10 cases: falsifiable after 5. A refill that a fault kept from the disk,
        // posted where the index asked for none, left the index as it was and said that it was stored.
        PhoneRegression{"ARefillThatAFaultKeptFromTheDiskAsksAgain",
                        {Do<OnAnotherThread>(Do<AddMessage>("s2", "p1", "hmark0")),
                         Do<OnAnotherThread>(Do<AddMessage>("s2", "p1", "hmark1")),
                         Do<Struck>(Do<Refill>(), DrawnFault{Fault::kOneCipherFailure, 6}), Do<Search>(0)}},
        // Seed 3, 100 cases: falsifiable after 77. The model's refill took a message without a text into its
        // index, where the index leaves it out. A fault of the model.
        PhoneRegression{
            "ARefillLeavesOutAMessageWithoutAText",
            {Do<AddMessageItems>(std::vector<PhoneHost::Batched>{{"s2", "it's", "", 2'000}}), Do<Refill>(),
             Do<AddMessage>("s2", "it's", "hmark7", false, false, 2'000), Do<Search>(7)}},
        // Seed 1, 100 cases: falsifiable after 39. A refill refused once the host had dropped the table of
        // local messages, until the store opened again.
        PhoneRegression{"ARefillAfterTheLocalMessagesWereDropped",
                        {Do<AddMessage>(kLocalTable, "p0", "hmark0"), Do<AddMessage>("s1", "p1", "hmark1"),
                         Do<DropTable>(kLocalTable), Do<Refill>(), Do<Search>(0), Do<Search>(1),
                         Do<ReadTable>(kLocalTable, PhoneHost::TableRead::kAll)}},
        // The store on one thread clears and starts again while the index on this one takes a text and
        // refills.
        PhoneRegression{
            "AStoreThatClearsAndStartsAgainBesideARefill",
            {Do<AddMessage>(kLocalTable, "p0", "hmark0"),
             Do<StoreBesideIndex>(
                 std::vector<PhoneHost::BesideStep>{{PhoneHost::BesideCall::kStoreAdd, "s1", "p1", "hmark1"},
                                                    {PhoneHost::BesideCall::kClearAll},
                                                    {PhoneHost::BesideCall::kRelease},
                                                    {PhoneHost::BesideCall::kInitialize}},
                 std::vector<PhoneHost::BesideStep>{{PhoneHost::BesideCall::kRefill},
                                                    {PhoneHost::BesideCall::kIndexAdd, "s2", "p2", "hmark2"},
                                                    {PhoneHost::BesideCall::kRefill}}),
             Do<Search>(0), Do<Search>(2)}},
        // Found by the long run (100 cases, a drawn seed): falsifiable after 95. The model took a delete on
        // the store's thread after its own ClearAll for one through the object of a dropped table, where the
        // clear had made the store forget that object. A fault of the model.
        PhoneRegression{
            "ADeleteAfterAClearAllBesideARefillReachesATableThatWasDropped",
            {Do<DropTable>("s1"),
             Do<StoreBesideIndex>(std::vector<PhoneHost::BesideStep>{{PhoneHost::BesideCall::kClearAll},
                                                                     {PhoneHost::BesideCall::kStoreDelete,
                                                                      "s1", "p1"}},
                                  std::vector<PhoneHost::BesideStep>{{PhoneHost::BesideCall::kRefill}})}},
        PhoneRegression{"AReaderBesideAnIndexThatAClearAllLeftWithoutItsCache",
                        {Do<Struck>(Do<ClearAll>(), DrawnFault{Fault::kOneCipherFailure, 13}),
                         Do<ClearAllBesideAnotherProcess>(false, std::nullopt, "p1")}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qoro_data::test
