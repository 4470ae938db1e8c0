// The calendar store driven as a host may drive it: its past meetings with their details, summaries and
// files, their search, the settings of the history, its calendar files and automatic calls.
// QDATA_HOST_CASES sets the number of cases, QDATA_HOST_SEED the seed; a failure prints its shrunk sequence
// and the "reproduce" value that runs it again.
//
// What it draws of the calls that write, remove, move or search, with faults, kills, restarts, another thread
// and another process's lock among them:
// - meetings: SaveHistoryMeetings, also as a long sync, with start and schedule times, numbers and
//   occurrences from the edges, has_detail set or not, and cloud and local recordings, chat items and a
//   summary that may name another meeting or none; DeleteHistoryMeeting and ClearAllHistoryMeetings;
//   read by id, as the latest with a drawn limit, in a drawn range, by number and occurrence (0 among the
//   numbers) and without a number, each read's details checked; SearchHistoryMeetings, bounded by drawn
//   starts or not, and for a long sync's own marker, whose meetings start at shuffled times, so that its
//   limit of 100 and its order are tried;
// - the details: SetHistoryMeetingHasDetail, SaveMeetingSummary, DeleteMeetingSummary, DeleteLocalRecording
//   and ClearHistoryMeetingDetails, with IDs stored, missing and empty, and users whose name holds a zero
//   byte;
// - SaveHistoryFiles and SaveThirdFiles, with no files too, read back with GetHistoryFiles, GetThirdFiles
//   and with their meeting;
// - SaveCalendarFile, SaveAutoCall and DeleteAutoCall, read one by one and all together;
// - SetUseTime, SetOfflineCacheEnabled, SetCacheTimeRange and SetOneUserCacheTimeRange; Init, Term, the
//   heart beat;
// - two threads of the host, each with its own calls of those that a fault may strike but a restart, which
//   take the store in a drawn order of turns, one thread at a time as the header asks, a fault striking one
//   of the turns at times, and another process reading the history file or holding its write lock beside
//   them at times; each hears the answers of its own searches.
// What it leaves out: none of the header's calls that write, remove, move or search.
#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>
#include <rapidcheck/state.h>

#include <array>
#include <condition_variable>
#include <mutex>

#include "calendar/calendar_fixture.h"
#include "platform/log.h"
#include "storage/runner/runner.h"
#include "system/host/host_support.h"
#include "system/other_process.h"

namespace qoro_data::test {
namespace {

using namespace std::string_literals;

const std::vector<Text> kMeetingIDs = {"c0", "c1", "it's", ""};
const std::vector<Text> kFileIDs = {"f0", "f1", "x' or '1'='1"};
// Of one file_id one is kept, whichever meeting it was saved for.
const std::vector<Text> kHistoryFileIDs = {"h0", "h1"};
const std::vector<Text> kEventIDs = {"e0", "e1", "\"; drop table x; --"};
// Meetings of a history sync that take the worker several parts of its time to store.
constexpr int kShortestSync = 400;
// Times of meetings and bounds of the reads, from the edges: a small set, so that equal ones come often.
const std::vector<int64_t> kTimes = {INT64_MIN, -1, 0, 1, 2, 7, INT64_MAX};

// The numbers and occurrences that the read by number picks meetings by: a zero byte ends an occurrence.
const std::vector<int64_t> kNumbers = {-1, 0, 1, 2};
const std::vector<Text> kOccurrences = {"", "o1", "o1\0tail"s};
const std::vector<int32_t> kDetailFlags = {0, 1, -1};
// The details' keys: of one location one local recording is kept, of one user and time one chat item, of one
// user's name and time one shared link, whichever meeting they were saved for. A zero byte ends a user.
const std::vector<Text> kLocations = {"l0", "l1", "it's"};
const std::vector<int64_t> kRecordIDs = {-1, 0, 1};
const std::vector<Text> kChatUsers = {"u0", "u1", "u0\0tail"s, ""};
const std::vector<int64_t> kItemTimes = {INT64_MIN, 0, 1};
const std::vector<Text> kShareUsers = {"s0", "s0\0tail"s, ""};
const std::vector<int64_t> kShareTimes = {0, 1, INT64_MAX};

// The times of a meeting that the reads order and bound it by.
struct MeetingTimes {
  int64_t start = -1;
  int64_t scheduled = -1;
  int64_t scheduledEnd = -1;
};

// What a save of meetings draws beside their topic: their fields and their details.
struct DrawnMeeting {
  MeetingTimes times;
  int64_t number = -1;
  int64_t origin = -1;
  Text occurrence;
  int32_t hasDetail = 0;
  int32_t hasSummary = 0;
  // Cloud recordings, each replacing the one before.
  int clouds = 0;
  // Local recordings by location and record id, and chat items by user and time.
  std::vector<std::pair<Text, int64_t>> locals;
  std::vector<std::pair<Text, int64_t>> items;
  // The meeting_id of its summary, when it has one: an empty one is not stored.
  std::optional<Text> summaryFor;
};

// Records as the promises hold them: their parts, each ended by kPartEnd.
constexpr char kPartEnd = '\x1f';
Text Joined(const std::vector<std::string>& parts) {
  std::string whole;
  for (const std::string& part : parts) whole += part + kPartEnd;
  return Text(whole);
}
// A meeting: its topic as the store keeps it, its times, numbers and flags.
enum MeetingPart {
  kTopic,
  kStart,
  kScheduled,
  kScheduledEnd,
  kNumber,
  kOrigin,
  kOccurrence,
  kHasDetail,
  kHasSummary
};
Text MeetingRecord(const CalendarHistoryMeeting_s& meeting) {
  return Joined({AsStored(meeting.topic).str(), std::to_string(meeting.start_time),
                 std::to_string(meeting.schedule_time), std::to_string(meeting.schedule_end_time),
                 std::to_string(meeting.meeting_no), std::to_string(meeting.origin_meeting_no),
                 AsStored(meeting.occurence_time).str(), std::to_string(meeting.has_detail),
                 std::to_string(meeting.has_meeting_summary)});
}
std::vector<std::string> Parts(const Text& record) {
  std::vector<std::string> parts;
  const std::string whole = record.str();
  for (size_t at = 0, end; (end = whole.find(kPartEnd, at)) != std::string::npos; at = end + 1)
    parts.push_back(whole.substr(at, end - at));
  return parts;
}
int64_t TimeOf(const Text& record, MeetingPart part) { return std::stoll(Parts(record)[part]); }
// The record with one part changed.
Text WithPart(const Text& record, size_t part, const std::string& value) {
  std::vector<std::string> parts = Parts(record);
  parts[part] = value;
  return Joined(parts);
}

// The summary's bytes keep all of theirs.
Text SummaryBytes(const Text& text) { return Text("\0"s + text.str()); }
Text SummaryRecord(const CalendarMeetingSummary_s& summary) {
  return Joined({AsStored(summary.overview).str(), summary.protobuf_serialize_smart_summary.str()});
}
// Keys of the details as the store keeps them.
Text UserKey(const Text& user, int64_t time) { return Joined({AsStored(user).str(), std::to_string(time)}); }
std::vector<Text> UserKeys(const std::vector<Text>& users, const std::vector<int64_t>& times) {
  std::set<Text> keys;
  for (const Text& user : users) {
    for (int64_t time : times) keys.insert(UserKey(user, time));
  }
  return {keys.begin(), keys.end()};
}
const std::vector<Text> kItemKeys = UserKeys(kChatUsers, kItemTimes);
const std::vector<Text> kShareKeys = UserKeys(kShareUsers, kShareTimes);

Meeting MakeMeeting(const Text& id, const Text& topic, const DrawnMeeting& drawn) {
  Meeting meeting{.meeting_id = id,
                  .topic = topic,
                  .meeting_no = drawn.number,
                  .origin_meeting_no = drawn.origin,
                  .occurence_time = drawn.occurrence,
                  .start_time = drawn.times.start,
                  .schedule_time = drawn.times.scheduled,
                  .schedule_end_time = drawn.times.scheduledEnd,
                  .has_detail = drawn.hasDetail,
                  .has_meeting_summary = drawn.hasSummary};
  // Each detail names another meeting: it is stored as that of the meeting that holds it.
  for (int n = 0; n < drawn.clouds; ++n)
    meeting.cloud_recordings.push_back(
        {.meeting_id = "elsewhere", .topic = topic, .share_link = Dvn::IntToString(n)});
  for (const auto& [location, record] : drawn.locals)
    meeting.local_recordings.push_back(
        {.meeting_id = "elsewhere", .topic = topic, .location = location, .record_id = record});
  for (const auto& [user, time] : drawn.items)
    meeting.chat_items.push_back({.user_id = user, .send_msg = topic, .send_timestamp = time});
  if (drawn.summaryFor) {
    meeting.summary = {.meeting_id = *drawn.summaryFor,
                       .last_update_time_mils = 1,
                       .protobuf_serialize_smart_summary = SummaryBytes(topic),
                       .overview = topic};
  }
  // Never stored.
  meeting.history_files = {.status = 9, .files = {{.file_id = "never"}}};
  meeting.third_files = {.status = 9, .files = {{.share_user_name = "never"}}};
  return meeting;
}

// A host of the calendar store, with what each answer promised.
class CalendarHost : public PropertyHost<CalendarTest> {
 public:
  CalendarHost() {
    logging::SetMinLogLevel(logging::kError);
    Stop();
    FaultInjector::Install();
    Start();
  }

  // The store, each call of it watched.
  BoundedCall<IQXCalendarDBData> calendar(
      const std::source_location& where = std::source_location::current()) {
    return Bounded(&CalendarTest::calendar(), where);
  }

  // Within two starts after a fault.
  void OpenAgain() {
    RC_ASSERT(calendar()->Init("user"));
    WaitForWorkers();
    if (IsOpen()) {
      if (!striking_) struck_ = false;
      return;
    }
    if (striking_) return;
    if (!struck_) RC_FAIL("the calendar did not open with no fault");
    RC_ASSERT(RestartModuleAsHost());
    RC_ASSERT(calendar()->Init("user"));
    WaitForWorkers();
    if (!IsOpen()) RC_FAIL("the calendar did not open at the second start after a fault");
    struck_ = false;
  }

  // Posted: in the file once a delete, a clear or a search has run behind it.
  // Of a meeting with has_detail, its recordings, chat items and a summary that has a meeting_id are added,
  // each stored as that of the meeting, in their order; its files never are.
  void SaveMeetings(const std::vector<Text>& ids, const Text& topic, const DrawnMeeting& drawn) {
    Meetings meetings;
    for (const Text& id : ids) meetings.push_back(MakeMeeting(id, topic, drawn));
    if (!calendar()->SaveHistoryMeetings(meetings)) {
      if (!MayRefuse()) RC_FAIL("SaveHistoryMeetings refused");
      return;
    }
    for (const Meeting& meeting : meetings) QueueMeeting(meeting);
    markers_.insert(MarkerOf(topic));
  }

  // A summary is stored under its own meeting_id, and leaves has_meeting_summary alone.
  void SaveSummary(const Text& id, const Text& text) {
    const CalendarMeetingSummary_s summary{.meeting_id = id,
                                           .last_update_time_mils = 1,
                                           .protobuf_serialize_smart_summary = SummaryBytes(text),
                                           .overview = text};
    if (!calendar()->SaveMeetingSummary(summary)) {
      if (!MayRefuse()) RC_FAIL("SaveMeetingSummary refused " + Quoted(id));
      return;
    }
    summaries_.Queued(AsStored(id), Write::kSet, SummaryRecord(summary));
    markers_.insert(MarkerOf(text));
  }

  // The changes of the details run behind the saves that are posted.
  void DeleteSummary(const Text& id) {
    const bool deleted = calendar()->DeleteMeetingSummary(id);
    SettleBehind(deleted);
    const auto cleared = [](const std::optional<Text>& meeting) -> std::optional<Text> {
      return meeting ? std::optional(WithPart(*meeting, kHasSummary, "0")) : std::nullopt;
    };
    if (!deleted) {
      if (!MayRefuse()) RC_FAIL("DeleteMeetingSummary refused " + Quoted(id));
      summaries_.MayBeGone(id);
      MayChange(meetings_, id, cleared);
      return;
    }
    // True: the summary went and the flag is cleared.
    summaries_.Stored(id, Write::kErase);
    meetings_.Stored(id, cleared);
  }

  void SetHasDetail(const Text& id, int32_t value) {
    const bool set = calendar()->SetHistoryMeetingHasDetail(id, value);
    SettleBehind(set);
    const auto change = [value](const std::optional<Text>& meeting) -> std::optional<Text> {
      return meeting ? std::optional(WithPart(*meeting, kHasDetail, std::to_string(value))) : std::nullopt;
    };
    if (!set) {
      if (!MayRefuse()) RC_FAIL("SetHistoryMeetingHasDetail refused " + Quoted(id));
      MayChange(meetings_, id, change);
      return;
    }
    meetings_.Stored(id, change);
  }

  // Every local recording with that record id, whichever its meeting.
  void DeleteLocalRecording(int64_t record) {
    const bool deleted = calendar()->DeleteLocalRecording(record);
    SettleBehind(deleted);
    if (!deleted && !MayRefuse()) RC_FAIL("DeleteLocalRecording refused " + std::to_string(record));
    const auto change = [record](const std::optional<Text>& recording) -> std::optional<Text> {
      if (recording && Parts(*recording)[1] == std::to_string(record)) return std::nullopt;
      return recording;
    };
    for (const Text& location : localRecordings_.Keys()) {
      if (deleted) {
        localRecordings_.Stored(location, change);
      } else {
        MayChange(localRecordings_, location, change);
      }
    }
  }

  // Every has_detail goes to 0, and the cloud recordings, summaries and chat items go; the local recordings
  // stay. True also while the history is closed.
  void ClearDetails() {
    const bool cleared = calendar()->ClearHistoryMeetingDetails();
    SettleBehind(cleared);
    const auto noDetail = [](const std::optional<Text>& meeting) -> std::optional<Text> {
      return meeting ? std::optional(WithPart(*meeting, kHasDetail, "0")) : std::nullopt;
    };
    if (!cleared || MayFail()) {
      if (!cleared && !MayRefuse()) RC_FAIL("ClearHistoryMeetingDetails refused");
      for (const Text& id : meetings_.Keys()) MayChange(meetings_, id, noDetail);
      for (Promises<Text>* details : {&cloud_, &summaries_, &chatItems_}) {
        for (const Text& key : details->Keys()) details->MayBeGone(key);
      }
      return;
    }
    for (const Text& id : meetings_.Keys()) meetings_.Stored(id, noDetail);
    for (Promises<Text>* details : {&cloud_, &summaries_, &chatItems_}) {
      for (const Text& key : details->Keys()) details->Stored(key, Write::kErase);
    }
  }

  void DeleteMeeting(const Text& id) {
    const bool deleted = calendar()->DeleteHistoryMeeting(id);
    // It waits for the saves before it.
    SettleBehind(deleted);
    if (!deleted) {
      if (!MayRefuse()) RC_FAIL("DeleteHistoryMeeting refused " + Quoted(id));
      return;
    }
    meetings_.Stored(id, Write::kErase);
  }

  void ClearAll() {
    const bool cleared = calendar()->ClearAllHistoryMeetings();
    SettleBehind(cleared);
    if (!cleared) {
      if (!MayRefuse()) RC_FAIL("ClearAllHistoryMeetings refused");
      // Each delete runs alone: any may have gone.
      for (const Text& id : meetings_.Keys()) meetings_.MayBeGone(id);
      for (Sync& sync : syncs_) sync.stored.reset();
      for (Promises<Text>* cleared : ClearedWithAll()) {
        for (const Text& key : cleared->Keys()) cleared->MayBeGone(key);
      }
      useTime_.MayBeGone(kUseTime);
      return;
    }
    for (const Text& id : meetings_.Keys()) meetings_.Stored(id, Write::kErase);
    for (Sync& sync : syncs_) sync.stored = 0;
    // The shared links stay, without their status.
    for (Promises<Text>* cleared : ClearedWithAll()) {
      for (const Text& key : cleared->Keys()) cleared->Stored(key, Write::kErase);
    }
    useTime_.Stored(kUseTime, Write::kErase);
  }

  void QueryMeeting(const Text& id) {
    Meetings found;
    if (!calendar()->GetHistoryMeetingById(id, found)) {
      if (!MayRefuse()) RC_FAIL("GetHistoryMeetingById refused " + Quoted(id));
      return;
    }
    if (found.size() > 1) RC_FAIL("GetHistoryMeetingById found " + std::to_string(found.size()));
    const std::optional<Text> topic = found.empty() ? std::nullopt : std::optional(MeetingRecord(found[0]));
    if (striking_) return;
    if (!meetings_.Settle(id, topic)) {
      RC_FAIL("GetHistoryMeetingById(" + Quoted(id) + ") found " + Shown(topic) + ", promised " +
              Shown(meetings_, id));
    }
    if (!found.empty()) CheckDetails(found[0], "GetHistoryMeetingById");
  }

  // Those whose meeting_no or origin_meeting_no is `number` and whose occurrence is `occurrence`, each with
  // its details; false for a number of 0 or less.
  void QueryByNumber(int64_t number, const Text& occurrence) {
    Meetings found;
    const bool read = calendar()->GetHistoryMeetingByMeetingNumberAndOccurenceTime(number, occurrence, found);
    const std::string call = "GetHistoryMeetingByMeetingNumberAndOccurenceTime(" + std::to_string(number) +
                             ", " + Quoted(occurrence) + ")";
    if (number <= 0) {
      if (read || !found.empty()) RC_FAIL(call + " answered");
      return;
    }
    if (!read) {
      if (!MayRefuse()) RC_FAIL(call + " refused");
      return;
    }
    if (striking_) return;
    const auto matches = [&](const std::optional<Text>& meeting) {
      if (!meeting) return false;
      const std::vector<std::string> parts = Parts(*meeting);
      return (parts[kNumber] == std::to_string(number) || parts[kOrigin] == std::to_string(number)) &&
             parts[kOccurrence] == AsStored(occurrence).str();
    };
    std::map<Text, Text> hits;
    for (const Meeting& meeting : found) {
      if (!hits.emplace(meeting.meeting_id, MeetingRecord(meeting)).second) RC_FAIL(call + " gave one twice");
      if (!matches(MeetingRecord(meeting))) RC_FAIL(call + " gave " + Shown(MeetingRecord(meeting)));
      if (std::ranges::find(kMeetingIDs, meeting.meeting_id) == kMeetingIDs.end())
        RC_FAIL(call + " gave " + Quoted(meeting.meeting_id));
      CheckDetails(meeting, call);
    }
    for (const Text& id : kMeetingIDs) {
      const auto hit = hits.find(id);
      const bool settled =
          hit != hits.end() ? meetings_.Settle(id, hit->second) : meetings_.SettleBy(id, false, matches);
      if (!settled)
        RC_FAIL(call + (hit != hits.end() ? " found " : " missed ") + Quoted(id) + ", promised " +
                Shown(meetings_, id));
    }
  }

  // Those whose meeting_no is 0 or less, without any details.
  void QueryWithoutNumber() {
    Meetings found;
    if (!calendar()->GetHistoryMeetingsWithoutNumber(found)) {
      if (!MayRefuse()) RC_FAIL("GetHistoryMeetingsWithoutNumber refused");
      return;
    }
    if (striking_) return;
    const auto matches = [](const std::optional<Text>& meeting) {
      return meeting && std::stoll(Parts(*meeting)[kNumber]) <= 0;
    };
    std::map<Text, Text> hits;
    for (const Meeting& meeting : found) {
      if (std::ranges::find(kMeetingIDs, meeting.meeting_id) == kMeetingIDs.end()) continue;
      if (!hits.emplace(meeting.meeting_id, MeetingRecord(meeting)).second)
        RC_FAIL("GetHistoryMeetingsWithoutNumber gave one twice");
      if (!matches(MeetingRecord(meeting)))
        RC_FAIL("GetHistoryMeetingsWithoutNumber gave " + Shown(MeetingRecord(meeting)));
      if (!meeting.cloud_recordings.empty() || !meeting.local_recordings.empty() ||
          !meeting.chat_items.empty() || meeting.history_files != CalendarHistoryFiles_s{} ||
          meeting.third_files != CalendarThirdFiles_s{} || meeting.summary != CalendarMeetingSummary_s{})
        RC_FAIL("GetHistoryMeetingsWithoutNumber gave the details of " + Quoted(meeting.meeting_id));
    }
    for (const Text& id : kMeetingIDs) {
      const auto hit = hits.find(id);
      const bool settled =
          hit != hits.end() ? meetings_.Settle(id, hit->second) : meetings_.SettleBy(id, false, matches);
      if (!settled)
        RC_FAIL(std::string("GetHistoryMeetingsWithoutNumber ") + (hit != hits.end() ? "found " : "missed ") +
                Quoted(id) + ", promised " + Shown(meetings_, id));
    }
  }

  // The details that a read gives with `meeting`: of one without has_detail no cloud recording nor summary;
  // every one that the meeting holds, and none that another holds.
  void CheckDetails(const Meeting& meeting, const std::string& call) {
    const Text& id = meeting.meeting_id;
    if (striking_ || std::ranges::find(kMeetingIDs, id) == kMeetingIDs.end()) return;
    const std::string of = call + " of " + Quoted(id);
    if (meeting.has_detail) {
      if (meeting.cloud_recordings.size() > 1) RC_FAIL(of + " gave two cloud recordings");
      std::optional<Text> cloud;
      if (!meeting.cloud_recordings.empty()) {
        const CalendarCloudRecording_s& recording = meeting.cloud_recordings[0];
        if (recording.meeting_id != id)
          RC_FAIL(of + " gave a cloud recording of " + Quoted(recording.meeting_id));
        cloud = Joined({recording.topic.str(), recording.share_link.str()});
      }
      if (!cloud_.Settle(id, cloud))
        RC_FAIL(of + " gave the cloud recording " + Shown(cloud) + ", promised " + Shown(cloud_, id));
      std::optional<Text> summary;
      if (meeting.summary != CalendarMeetingSummary_s{}) {
        if (meeting.summary.meeting_id != id)
          RC_FAIL(of + " gave the summary of " + Quoted(meeting.summary.meeting_id));
        summary = SummaryRecord(meeting.summary);
      }
      if (!summaries_.Settle(id, summary))
        RC_FAIL(of + " gave the summary " + Shown(summary) + ", promised " + Shown(summaries_, id));
    } else if (!meeting.cloud_recordings.empty() || meeting.summary != CalendarMeetingSummary_s{}) {
      RC_FAIL(of + ", which has no has_detail, gave its cloud recording or summary");
    }
    std::map<Text, Text> locals;
    for (const CalendarLocalRecording_s& recording : meeting.local_recordings) {
      if (!locals
               .emplace(recording.location,
                        Joined({recording.meeting_id.str(), std::to_string(recording.record_id),
                                recording.topic.str()}))
               .second)
        RC_FAIL(of + " gave the local recording " + Quoted(recording.location) + " twice");
    }
    SettleOfMeeting(localRecordings_, kLocations, locals, id, of + ": the local recording ");
    std::map<Text, Text> items;
    for (const CalendarHistoryChatItem_s& item : meeting.chat_items) {
      if (!items.emplace(UserKey(item.user_id, item.send_timestamp), Joined({id.str(), item.send_msg.str()}))
               .second)
        RC_FAIL(of + " gave the chat item of " + Quoted(item.user_id) + " twice");
    }
    SettleOfMeeting(chatItems_, kItemKeys, items, id, of + ": the chat item ");
    CheckHistoryFiles(id, meeting.history_files, of);
    CheckThirdFiles(id, meeting.third_files, of);
  }

  // A read of a meeting's rows of one kind, by key: each one that it gave is the meeting's, each other key of
  // the pool holds none of the meeting's.
  static void SettleOfMeeting(Promises<Text>& promises, const std::vector<Text>& pool,
                              std::map<Text, Text> found, const Text& meeting, const std::string& what) {
    const std::string prefix = meeting.str() + kPartEnd;
    for (const Text& key : pool) {
      const auto row = found.find(key);
      const bool settled = row != found.end()
                               ? promises.Settle(key, row->second)
                               : promises.SettleBy(key, false, [&](const std::optional<Text>& value) {
                                   return value && value->str().starts_with(prefix);
                                 });
      if (!settled)
        RC_FAIL(what + Shown(key) + (row != found.end() ? " was " + Shown(row->second) : " was missing") +
                ", promised " + Shown(promises, key));
      if (row != found.end()) found.erase(row);
    }
    if (!found.empty()) RC_FAIL(what + Shown(found.begin()->first) + " is none that was saved");
  }

  // The latest `limit` by schedule_time, all for a negative limit, and those whose schedule overlaps
  // (from, to): each as it was saved, in their order, and every one that the promises hold for sure.
  void ListMeetings(int64_t limit, int64_t from, int64_t to) {
    Meetings recent;
    if (!calendar()->GetRecentHistoryMeetings(limit, recent)) {
      if (!MayRefuse()) RC_FAIL("GetRecentHistoryMeetings refused");
      return;
    }
    Meetings inRange;
    if (!calendar()->GetHistoryMeetingsInRange(from, to, inRange)) {
      if (!MayRefuse()) RC_FAIL("GetHistoryMeetingsInRange refused");
      return;
    }
    if (striking_) return;
    const std::string call = "GetRecentHistoryMeetings(" + std::to_string(limit) + ")";
    if (limit >= 0 && recent.size() > static_cast<size_t>(limit)) RC_FAIL(call + " gave more");
    for (size_t at = 1; at < recent.size(); ++at) {
      if (recent[at].schedule_time > recent[at - 1].schedule_time) RC_FAIL(call + " gave them out of order");
    }
    const auto inTheRange = [&](int64_t scheduled, int64_t end) { return scheduled < to && end > from; };
    for (const Meeting& meeting : inRange) {
      if (!inTheRange(meeting.schedule_time, meeting.schedule_end_time))
        RC_FAIL("GetHistoryMeetingsInRange gave " + Quoted(meeting.meeting_id) + " outside it");
    }
    // The pool's meetings, where each one's record is known.
    std::map<Text, Text> known;
    bool allKnown = syncs_.empty();
    for (const Text& id : kMeetingIDs) {
      // One record, or none, for sure: not one that a fault may have kept from the file.
      const std::set<std::optional<Text>> possible = meetings_.Possible(id);
      if (possible.size() != 1) {
        allKnown = false;
      } else if (*possible.begin()) {
        known[id] = **possible.begin();
      }
    }
    const auto check = [&](const Meetings& found, const char* name) {
      std::set<Text> seen;
      for (const Meeting& meeting : found) {
        if (!seen.insert(meeting.meeting_id).second) RC_FAIL(std::string(name) + " gave one twice");
        if (std::ranges::find(kMeetingIDs, meeting.meeting_id) == kMeetingIDs.end()) continue;
        if (!meetings_.Allows(meeting.meeting_id, MeetingRecord(meeting)))
          RC_FAIL(std::string(name) + " gave " + Quoted(meeting.meeting_id) + " as " +
                  Shown(MeetingRecord(meeting)) + ", promised " + Shown(meetings_, meeting.meeting_id));
        CheckDetails(meeting, name);
      }
      return seen;
    };
    const std::set<Text> seenRecent = check(recent, "GetRecentHistoryMeetings");
    const std::set<Text> seenInRange = check(inRange, "GetHistoryMeetingsInRange");
    for (const auto& [id, record] : known) {
      if (inTheRange(TimeOf(record, kScheduled), TimeOf(record, kScheduledEnd)) &&
          !seenInRange.contains(id) && syncs_.empty())
        RC_FAIL("GetHistoryMeetingsInRange missed " + Quoted(id));
    }
    if (!allKnown) return;
    const size_t expected = limit < 0 ? known.size() : std::min(known.size(), static_cast<size_t>(limit));
    if (recent.size() != expected)
      RC_FAIL(call + " gave " + std::to_string(recent.size()) + " of " + std::to_string(known.size()));
    if (recent.empty()) return;
    for (const auto& [id, record] : known) {
      if (TimeOf(record, kScheduled) > recent.back().schedule_time && !seenRecent.contains(id))
        RC_FAIL(call + " missed " + Quoted(id) + ", which is later than one that it gave");
    }
  }

  // The meetings whose topic starts with the marker of text number `serial`: the last word is a prefix.
  // Within [from, to] of start_time, unless both are 0.
  void Search(int serial, int64_t from = 0, int64_t to = 0) {
    const Text marker = Marker(serial);
    // A late answer must find it.
    const auto answered = std::make_shared<std::optional<std::vector<SearchHistoryMeetingResult_s>>>();
    Text requestID;
    const bool posted = calendar()->SearchHistoryMeetings(
        requestID, {.keyword = marker,
                    .startTime = from,
                    .endTime = to,
                    .callback = [answered](const Text&, const auto& results) { *answered = results; }});
    WaitForWorkers();
    if (!posted || !*answered) {
      if (!MayRefuse())
        RC_FAIL(posted ? "SearchHistoryMeetings never answered" : "SearchHistoryMeetings refused");
      // Behind saves that another process's lock refused, they still wait to be stored, also after a fault,
      // and may land after a read at once.
      if (!besideWriteLock_) meetings_.InDoubt();
      return;
    }
    Settle();
    std::set<Text> hits;
    int64_t before = INT64_MAX;
    for (const SearchHistoryMeetingResult_s& hit : **answered) {
      if (!hits.insert(hit.meeting.meeting_id).second)
        RC_FAIL("SearchHistoryMeetings found one meeting twice");
      if (hit.meeting.start_time > before)
        RC_FAIL("SearchHistoryMeetings gave a later start after an earlier");
      before = hit.meeting.start_time;
      if (striking_) continue;
      // As it was last saved: its topic, start, schedule and numbers. The flags may have changed since.
      const std::vector<std::string> shown = Parts(MeetingRecord(hit.meeting));
      const std::set<std::optional<Text>> possible = meetings_.Possible(hit.meeting.meeting_id);
      if (std::ranges::none_of(possible, [&](const std::optional<Text>& stored) {
            if (!stored) return false;
            const std::vector<std::string> parts = Parts(*stored);
            return std::ranges::all_of(
                std::initializer_list<MeetingPart>{kTopic, kStart, kScheduled, kNumber, kOrigin, kOccurrence},
                [&](MeetingPart part) { return parts[part] == shown[part]; });
          }))
        RC_FAIL("SearchHistoryMeetings gave " + Quoted(hit.meeting.meeting_id) +
                " otherwise than it was saved");
    }
    if (hits.size() > 100) RC_FAIL("SearchHistoryMeetings gave more than 100");
    if (striking_) return;
    const bool bounded = from != 0 || to != 0;
    const auto matches = [&](const std::optional<Text>& stored) {
      if (!stored || !MarkerOf(Text(Parts(*stored)[kTopic])).str().starts_with(marker.str())) return false;
      const int64_t start = TimeOf(*stored, kStart);
      return !bounded || (start >= from && start <= to);
    };
    for (const Text& id : meetings_.Keys()) {
      const bool hit = hits.erase(id) > 0;
      if (!meetings_.SettleBy(id, hit, matches)) {
        RC_FAIL("SearchHistoryMeetings(" + marker.str() + ") " + (hit ? "found " : "missed ") + Quoted(id) +
                ", promised " + Shown(meetings_, id));
      }
    }
    if (!hits.empty())
      RC_FAIL("SearchHistoryMeetings(" + marker.str() + ") found " + ::testing::PrintToString(hits));
  }

  // The status at once, the files posted; without files it is false, with the status stored.
  void SaveHistoryFiles(const Text& meeting, int32_t status, const std::vector<Text>& ids, const Text& name) {
    CalendarHistoryFiles_s files{.status = status};
    for (const Text& id : ids) files.files.push_back({.file_id = id, .file_name = name});
    const bool saved = calendar()->SaveHistoryFiles(meeting, files);
    if (saved && ids.empty()) RC_FAIL("SaveHistoryFiles took no files");
    if (!saved && !ids.empty()) {
      if (!MayRefuse()) RC_FAIL("SaveHistoryFiles refused " + Quoted(meeting));
      statuses_.Queued(meeting, Write::kSet, Dvn::IntToString(status));
      statuses_.InDoubt();
      return;
    }
    // Without files it is false also where the lock refused the status.
    if (MayFail() || (!saved && besideWriteLock_)) {
      statuses_.Queued(meeting, Write::kSet, Dvn::IntToString(status));
      statuses_.InDoubt();
    } else {
      statuses_.Stored(meeting, Write::kSet, Dvn::IntToString(status));
    }
    for (const Text& id : ids) historyFiles_.Queued(id, Write::kSet, meeting + "|" + AsStored(name));
    if (!ids.empty()) markers_.insert(MarkerOf(name));
  }

  void QueryHistoryFiles(const Text& meeting) {
    CalendarHistoryFiles_s files;
    if (!calendar()->GetHistoryFiles(meeting, &files)) {
      if (!MayFail()) RC_FAIL("GetHistoryFiles refused " + Quoted(meeting));
      return;
    }
    CheckHistoryFiles(meeting, files, "GetHistoryFiles(" + Quoted(meeting) + ")");
  }

  void CheckHistoryFiles(const Text& meeting, const CalendarHistoryFiles_s& files, const std::string& call) {
    if (striking_) return;
    const std::optional<Text> status =
        files.status == -1 ? std::nullopt : std::optional(Dvn::IntToString(files.status));
    if (!statuses_.Settle(meeting, status)) {
      RC_FAIL(call + " found the status " + Shown(status) + ", promised " + Shown(statuses_, meeting));
    }
    std::map<Text, Text> found;
    for (const CalendarHistoryFile_s& file : files.files) {
      if (!found.emplace(file.file_id, meeting + "|" + file.file_name).second)
        RC_FAIL("GetHistoryFiles gave " + Quoted(file.file_id) + " twice");
    }
    for (const Text& id : kHistoryFileIDs) {
      const auto file = found.find(id);
      const bool settled = file != found.end()
                               ? historyFiles_.Settle(id, file->second)
                               : historyFiles_.SettleBy(id, false, [&](const std::optional<Text>& value) {
                                   return value && value->str().starts_with(meeting.str() + "|");
                                 });
      if (!settled) {
        RC_FAIL(call + " " + (file != found.end() ? "found " + Shown(file->second) : "missed " + Quoted(id)) +
                ", promised " + Shown(historyFiles_, id));
      }
      if (file != found.end()) found.erase(file);
    }
    if (!found.empty()) RC_FAIL(call + " found " + Quoted(found.begin()->first));
  }

  // The same for shared links, by their user's name and time.
  void SaveThirdFiles(const Text& meeting, int32_t status, const std::vector<std::pair<Text, int64_t>>& links,
                      const Text& link) {
    CalendarThirdFiles_s files{.status = status};
    for (const auto& [user, time] : links)
      files.files.push_back({.share_link = link, .share_user_name = user, .share_time = time});
    const bool saved = calendar()->SaveThirdFiles(meeting, files);
    if (saved && links.empty()) RC_FAIL("SaveThirdFiles took no files");
    if (!saved && !links.empty()) {
      if (!MayRefuse()) RC_FAIL("SaveThirdFiles refused " + Quoted(meeting));
      thirdStatuses_.Queued(meeting, Write::kSet, Dvn::IntToString(status));
      thirdStatuses_.InDoubt();
      return;
    }
    if (MayFail() || (!saved && besideWriteLock_)) {
      thirdStatuses_.Queued(meeting, Write::kSet, Dvn::IntToString(status));
      thirdStatuses_.InDoubt();
    } else {
      thirdStatuses_.Stored(meeting, Write::kSet, Dvn::IntToString(status));
    }
    for (const auto& [user, time] : links)
      thirdFiles_.Queued(UserKey(user, time), Write::kSet, Joined({meeting.str(), AsStored(link).str()}));
    if (!links.empty()) markers_.insert(MarkerOf(link));
  }

  void QueryThirdFiles(const Text& meeting) {
    CalendarThirdFiles_s files;
    if (!calendar()->GetThirdFiles(meeting, &files)) {
      if (!MayFail()) RC_FAIL("GetThirdFiles refused " + Quoted(meeting));
      return;
    }
    CheckThirdFiles(meeting, files, "GetThirdFiles(" + Quoted(meeting) + ")");
  }

  void CheckThirdFiles(const Text& meeting, const CalendarThirdFiles_s& files, const std::string& call) {
    if (striking_) return;
    const std::optional<Text> status =
        files.status == -1 ? std::nullopt : std::optional(Dvn::IntToString(files.status));
    if (!thirdStatuses_.Settle(meeting, status))
      RC_FAIL(call + " found the status " + Shown(status) + ", promised " + Shown(thirdStatuses_, meeting));
    std::map<Text, Text> found;
    for (const CalendarThirdFile_s& file : files.files) {
      if (!found
               .emplace(UserKey(file.share_user_name, file.share_time),
                        Joined({meeting.str(), file.share_link.str()}))
               .second)
        RC_FAIL(call + " gave the link of " + Quoted(file.share_user_name) + " twice");
    }
    SettleOfMeeting(thirdFiles_, kShareKeys, found, meeting, call + ": the link ");
  }

  // The settings of the history cache: a range is two values, each stored on its own. A getter gives false or
  // -1 for what is not stored, and a setter is true while the history is closed.
  enum Setting { kOfflineCache, kCacheRange, kOneUserCacheRange };
  void SetSetting(Setting setting, int64_t start, int64_t end) {
    bool set = false;
    std::vector<std::pair<const char*, std::optional<Text>>> values;
    const auto number = [](int64_t value) {
      return value == -1 ? std::nullopt : std::optional(Dvn::Int64ToString(value));
    };
    switch (setting) {
      case kOfflineCache:
        set = calendar()->SetOfflineCacheEnabled(start != 0);
        values = {{kOffline, start != 0 ? std::optional<Text>("true") : std::nullopt}};
        break;
      case kCacheRange:
        set = calendar()->SetCacheTimeRange(start, end);
        values = {{kCacheStart, number(start)}, {kCacheEnd, number(end)}};
        break;
      case kOneUserCacheRange:
        set = calendar()->SetOneUserCacheTimeRange(start, end);
        values = {{kOneUserStart, number(start)}, {kOneUserEnd, number(end)}};
        break;
    }
    if (!set && !MayRefuse()) RC_FAIL("a setting of the history was refused");
    for (const auto& [key, value] : values) {
      settings_.Queued(key, Write::kSet, value);
      if (MayFail() || !set) {
        settings_.InDoubt();
      } else {
        settings_.Committed();
      }
    }
  }

  void GetSettings() {
    bool enabled = true;
    int64_t times[4] = {0, 0, 0, 0};
    if (!calendar()->GetOfflineCacheEnabled(&enabled) ||
        !calendar()->GetCacheTimeRange(&times[0], &times[1]) ||
        !calendar()->GetOneUserCacheTimeRange(&times[2], &times[3]))
      RC_FAIL("a getter of the history's settings answered false");
    // They give false or -1 for what they cannot read too.
    if (MayFail()) return;
    const std::pair<const char*, std::optional<Text>> found[] = {
        {kOffline, enabled ? std::optional<Text>("true") : std::nullopt},
        {kCacheStart, times[0] == -1 ? std::nullopt : std::optional(Dvn::Int64ToString(times[0]))},
        {kCacheEnd, times[1] == -1 ? std::nullopt : std::optional(Dvn::Int64ToString(times[1]))},
        {kOneUserStart, times[2] == -1 ? std::nullopt : std::optional(Dvn::Int64ToString(times[2]))},
        {kOneUserEnd, times[3] == -1 ? std::nullopt : std::optional(Dvn::Int64ToString(times[3]))}};
    for (const auto& [key, value] : found) {
      if (!settings_.Settle(key, value))
        RC_FAIL(std::string("the setting ") + key + " was " + Shown(value) + ", promised " +
                Shown(settings_, Text(key)));
    }
  }

  void SaveFile(const Text& id, const Text& path) {
    if (!calendar()->SaveCalendarFile({.file_id = id, .local_path = path, .size = 1})) {
      if (!MayFail()) RC_FAIL("SaveCalendarFile refused " + Quoted(id));
      return;
    }
    files_.Stored(id, Write::kSet, AsStored(path));
    markers_.insert(MarkerOf(path));
  }

  void QueryFile(const Text& id) {
    CalendarFile_s file;
    if (!calendar()->GetCalendarFile(id, &file)) {
      if (!MayFail()) RC_FAIL("GetCalendarFile refused " + Quoted(id));
      return;
    }
    if (striking_) return;
    // A file that is not stored leaves the record alone.
    const std::optional<Text> found = file.size == 0 ? std::nullopt : std::optional(file.local_path);
    if (!files_.Settle(id, found)) {
      RC_FAIL("GetCalendarFile(" + Quoted(id) + ") found " + Shown(found) + ", promised " +
              Shown(files_, id));
    }
  }

  void SaveAutoCall(const Text& id, int64_t next) {
    if (!calendar()->SaveAutoCall({.event_id = id, .start_time = 1, .next_call_time = next})) {
      if (!MayFail()) RC_FAIL("SaveAutoCall refused " + Quoted(id));
      return;
    }
    calls_.Stored(id, Write::kSet, Dvn::Int64ToString(next));
  }

  void DeleteAutoCall(const Text& id) {
    if (!calendar()->DeleteAutoCall(id)) {
      if (!MayFail()) RC_FAIL("DeleteAutoCall refused " + Quoted(id));
      return;
    }
    calls_.Stored(id, Write::kErase);
  }

  void QueryAutoCall(const Text& id) {
    AutoCall_s entry;
    if (!calendar()->GetAutoCall(id, &entry)) {
      if (!MayFail()) RC_FAIL("GetAutoCall refused " + Quoted(id));
      return;
    }
    if (striking_) return;
    const std::optional<Text> found =
        entry.start_time == -1 ? std::nullopt : std::optional(Dvn::Int64ToString(entry.next_call_time));
    if (!calls_.Settle(id, found)) {
      RC_FAIL("GetAutoCall(" + Quoted(id) + ") found " + Shown(found) + ", promised " + Shown(calls_, id));
    }
  }

  // All of them: none that was deleted or refused, each as it was saved.
  void QueryAllAutoCalls() {
    std::vector<AutoCall_s> entries;
    if (!calendar()->GetAllAutoCalls(&entries)) {
      if (!MayFail()) RC_FAIL("GetAllAutoCalls refused");
      return;
    }
    if (striking_) return;
    std::map<Text, Text> found;
    for (const AutoCall_s& entry : entries) {
      if (!found.emplace(entry.event_id, Dvn::Int64ToString(entry.next_call_time)).second)
        RC_FAIL("GetAllAutoCalls gave " + Quoted(entry.event_id) + " twice");
    }
    for (const Text& id : kEventIDs) {
      const auto entry = found.find(id);
      const std::optional<Text> value = entry == found.end() ? std::nullopt : std::optional(entry->second);
      if (!calls_.Settle(id, value)) {
        RC_FAIL("GetAllAutoCalls found " + Shown(value) + " for " + Quoted(id) + ", promised " +
                Shown(calls_, id));
      }
      if (entry != found.end()) found.erase(entry);
    }
    if (!found.empty()) RC_FAIL("GetAllAutoCalls found " + Quoted(found.begin()->first));
  }

  void SetUseTime(int64_t value) {
    if (!calendar()->SetUseTime(value)) {
      if (!MayRefuse()) RC_FAIL("SetUseTime refused");
      return;
    }
    useTime_.Stored(kUseTime, Write::kSet, Dvn::Int64ToString(value));
  }

  void GetUseTime() {
    int64_t value = 0;
    if (!calendar()->GetUseTime(&value)) RC_FAIL("GetUseTime refused");
    // It gives -1 for what it cannot read too.
    if (MayFail()) return;
    const std::optional<Text> found = value == -1 ? std::nullopt : std::optional(Dvn::Int64ToString(value));
    if (!useTime_.Settle(kUseTime, found)) {
      RC_FAIL("GetUseTime found " + Shown(found) + ", promised " + Shown(useTime_, Text(kUseTime)));
    }
  }

  void HeartBeat(int seconds) {
    clock.Advance(std::chrono::seconds(seconds));
    calendar()->HeartBeat();
  }

  void AppInActive() { calendar()->NotifyAppInActive(); }

  // Term stores what is posted.
  void RestartStore() {
    calendar()->Term();
    Settle();
    OpenAgain();
    CheckContents();
  }

  void RestartModule() {
    if (!RestartModuleAsHost() && !MayFail()) RC_FAIL("the module did not start with no fault");
    Settle();
    OpenAgain();
    CheckContents();
  }

  // A history sync of `count` meetings of its own, posted in one call and long enough for several parts. The
  // host's thread meanwhile makes the `beside` calls, then reads the sync's first meeting for as long as the
  // sync runs: each waits for the worker to give the file back between parts, and none fails for it. `fault`,
  // when there is one, strikes once the first of them has run, in the sync's middle. A part that could not be
  // committed costs the sync its meetings from there on: it stores its first meetings, in its order, and no
  // later one. A search posted behind it answers.
  void SyncBesideCalls(int serial, int count, const Text& topic,
                       const std::vector<std::function<void()>>& beside,
                       const std::optional<DrawnFault>& fault) {
    const auto began = std::chrono::steady_clock::now();
    Sync sync{.serial = serial, .count = count, .topic = topic};
    Meetings meetings;
    for (int number = 0; number < count; ++number) meetings.push_back(SyncMeeting(sync, number));
    if (!calendar()->SaveHistoryMeetings(meetings)) {
      if (!MayRefuse()) RC_FAIL("SaveHistoryMeetings refused a sync of " + std::to_string(count));
      return;
    }
    markers_.insert(MarkerOf(topic));
    syncs_.push_back(sync);
    const auto synced = std::make_shared<std::atomic<bool>>(false);
    CalendarTest::calendar().GetSQLOperationRunner()->PostToThread([synced] { *synced = true; });
    size_t next = 0;
    if (!beside.empty()) beside[next++]();
    const auto rest = [&] {
      while (next < beside.size()) beside[next++]();
      while (!*synced) {
        Meetings found;
        if (!calendar()->GetHistoryMeetingById(SyncID(sync, 0), found) && !MayFail())
          RC_FAIL("GetHistoryMeetingById refused beside a sync");
        if (std::chrono::steady_clock::now() - began > std::chrono::seconds(20))
          RC_FAIL("a sync of " + std::to_string(count) + " ran for 20 s");
      }
      Search(serial);
    };
    if (fault) {
      Strike(*fault, rest);
    } else {
      rest();
    }
    if (!MayFail()) syncs_.back().stored = count;
    CheckSyncs();
  }

  // The module stopped, then a child process that starts it, posts a history sync, reads beside it as long
  // as it runs, and is killed or loses its power at its file operation `at`. The next start holds the
  // sync's first meetings, the parts that were committed, and no later one.
  void KilledInASync(Fault end, int64_t at, int serial, int count, const Text& topic) {
    Stop();
    Settle();
    Sync sync{.serial = serial, .count = count, .topic = topic};
    const bool ended = RunAndEnd(end, at, [&] {
      Start();
      calendar()->Init("user");
      WaitForWorkers();
      Meetings meetings;
      for (int number = 0; number < count; ++number) meetings.push_back(SyncMeeting(sync, number));
      if (calendar()->SaveHistoryMeetings(meetings)) {
        const auto synced = std::make_shared<std::atomic<bool>>(false);
        CalendarTest::calendar().GetSQLOperationRunner()->PostToThread([synced] { *synced = true; });
        const auto posted = std::chrono::steady_clock::now();
        while (!*synced && std::chrono::steady_clock::now() - posted < std::chrono::seconds(20)) {
          Meetings found;
          calendar()->GetHistoryMeetingById(SyncID(sync, 0), found);
        }
      }
      Stop();
    });
    RC_ASSERT(ended);
    RC_ASSERT(StartModuleAsHost());
    markers_.insert(MarkerOf(topic));
    syncs_.push_back(sync);
    struck_ = true;
    OpenAgain();
    CheckContents();
  }

  // The module stopped, then a child process that starts it, saves a meeting and a file and is killed or
  // loses its power at its file operation `at`.
  void KilledWhileWriting(Fault end, int64_t at, const Text& id, const Text& text) {
    Stop();
    Settle();
    const Meeting killed =
        MakeMeeting(id, text, {.hasDetail = 1, .clouds = 1, .items = {{kChatUsers[0], 0}}, .summaryFor = id});
    const bool ended = RunAndEnd(end, at, [&] {
      Start();
      calendar()->Init("user");
      calendar()->SaveCalendarFile({.file_id = kFileIDs[0], .local_path = text, .size = 1});
      calendar()->SaveHistoryMeetings({killed});
      Stop();
    });
    RC_ASSERT(ended);
    RC_ASSERT(StartModuleAsHost());
    files_.Queued(kFileIDs[0], Write::kSet, AsStored(text));
    files_.InDoubt();
    QueueMeeting(killed);
    for (Promises<Text>* posted : Posted()) posted->InDoubt();
    markers_.insert(MarkerOf(text));
    struck_ = true;
    OpenAgain();
    CheckContents();
  }

  // Another process reads the history file, or holds its write lock, for a moment: a second client, or the
  // shell. The module starts again beside it, as no process forks while the module's threads run; the host
  // saves meetings, searches behind them for their topic, number `serial`, reads one, beats and searches
  // again. Beside a reader all goes as ever. A write lock is let go at the module's pause number `letGoAt`
  // between the tries of the file (0: at none), or by the host before its heart beat (`letGoBeforeBeat`). The
  // worker waits for it as long as a host's thread waits for a transaction, and saves still refused then
  // wait, with the searches behind them, until a heart beat or the close stores them: no search answers
  // before. Only a lock that the close does not outlast may leave them out, and once the other process lets
  // go, the module starts again and the store holds what was promised.
  void SaveBesideAnotherProcess(bool writeLock, int letGoAt, bool letGoBeforeBeat,
                                const std::vector<Text>& ids, const Text& topic, int serial) {
    Stop();
    Settle();
    {
      OtherProcess other(File(kHistory),
                         writeLock ? "begin immediate;" : "begin; select count(*) from sqlite_master;");
      if (!other.Holds()) RC_FAIL("the other process could not hold the history file");
      besideWriteLock_ = writeLock;
      // A repair of the file that an earlier fault damaged gives up what waits for it.
      bool letGone = (!writeLock || letGoBeforeBeat) && !MayFail();
      {
        const BusyPauses pauses(clock, other, letGoAt);
        if (!RestartModuleAsHost() && !MayFail()) RC_FAIL("the module did not start beside another process");
        RC_ASSERT(calendar()->Init("user"));
        WaitForWorkers();
        SaveMeetings(ids, topic, {});
        Search(serial);
        QueryMeeting(ids.front());
        if (letGoBeforeBeat) other.LetGo();
        HeartBeat(5);
        WaitForWorkers();
        Search(serial);
        // Where it lets go only as the store closes, the saves may be given up just before.
        letGone = letGone || (letGoAt > 0 && pauses.Pauses() >= letGoAt && !MayFail());
        Stop();
      }
      besideWriteLock_ = false;
      other.LetGo();
      if (letGone) {
        Settle();
      } else {
        for (Promises<Text>* posted : Posted()) posted->InDoubt();
      }
    }
    if (!RestartModuleAsHost() && !MayFail())
      RC_FAIL("the module did not start once the other process let go");
    Settle();
    OpenAgain();
    CheckContents();
  }

  // What runs beside two threads of the host: nothing, or another process that reads the history file, or
  // holds its write lock until the module's pause number `letGoAt` (0: at none) or the host's heart beat.
  using enum Neighbour;
  static constexpr const char* kBesideFile = "the history file";

  // Two threads of the host, each making its own calls. The store takes one thread at a time, so each call
  // waits for its thread's turn, and `order` says whose turn follows whose: 0 for the first thread, 1 for the
  // second. A call and what it promised are one step, so the promises follow the order that the calls ran
  // in. Each thread hears the answers of its own searches. After a failure the other thread stops. Beside
  // another process the module starts again as in SaveBesideAnotherProcess, the threads take their turns,
  // the host beats, and once the other process has let go the module starts again and the store holds what
  // was promised.
  void OnTwoThreads(const std::array<std::vector<std::function<void()>>, 2>& runs,
                    const std::vector<int>& order, Neighbour beside, int letGoAt, bool letGoBeforeBeat) {
    if (beside == kAlone) {
      TakeTurnsCounting(runs, order);
      return;
    }
    Stop();
    Settle();
    {
      const bool writeLock = beside == kWriteLock;
      OtherProcess other(File(kHistory),
                         writeLock ? "begin immediate;" : "begin; select count(*) from sqlite_master;");
      if (!other.Holds()) RC_FAIL("the other process could not hold the history file");
      besideWriteLock_ = writeLock;
      bool letGone = false;
      {
        const BusyPauses pauses(clock, other, letGoAt);
        if (!RestartModuleAsHost() && !MayFail()) RC_FAIL("the module did not start beside another process");
        RC_ASSERT(calendar()->Init("user"));
        WaitForWorkers();
        TakeTurnsCounting(runs, order);
        if (letGoBeforeBeat) other.LetGo();
        HeartBeat(5);
        WaitForWorkers();
        // A repair of the file that a fault damaged gives up what waits for it.
        letGone =
            (!writeLock || letGoBeforeBeat || (letGoAt > 0 && pauses.Pauses() >= letGoAt)) && !MayFail();
        Stop();
      }
      besideWriteLock_ = false;
      other.LetGo();
      if (letGone) {
        Settle();
      } else {
        for (Promises<Text>* posted : Posted()) posted->InDoubt();
      }
    }
    if (!RestartModuleAsHost() && !MayFail())
      RC_FAIL("the module did not start once the other process let go");
    Settle();
    OpenAgain();
    CheckContents();
  }

  // Every key holds what was promised, a search finds what the topics hold, and no marker is in the clear.
  void CheckContents() {
    for (const Text& id : kMeetingIDs) QueryMeeting(id);
    ListMeetings(-1, INT64_MIN, INT64_MAX);
    for (const Text& id : kFileIDs) QueryFile(id);
    for (const Text& id : kMeetingIDs) QueryHistoryFiles(id);
    for (const Text& id : kMeetingIDs) QueryThirdFiles(id);
    QueryWithoutNumber();
    for (int64_t number : {1, 2}) {
      for (const Text& occurrence : kOccurrences) QueryByNumber(number, occurrence);
    }
    GetSettings();
    for (const Text& id : kEventIDs) QueryAutoCall(id);
    QueryAllAutoCalls();
    GetUseTime();
    for (int serial = 0; serial < serials; ++serial) Search(serial);
    CheckSyncs();
    const std::vector<std::string> inTheClear = FilesHoldingMarkers(DataPath("user/calendar"), markers_);
    if (!inTheClear.empty()) RC_FAIL("in the clear: " + ::testing::PrintToString(inTheClear));
  }

  // The texts drawn so far.
  int serials = 0;

 private:
  static constexpr char kUseTime[] = "use_time";
  static constexpr char kOffline[] = "offline_cache";
  static constexpr char kCacheStart[] = "cache_start";
  static constexpr char kCacheEnd[] = "cache_end";
  static constexpr char kOneUserStart[] = "one_user_cache_start";
  static constexpr char kOneUserEnd[] = "one_user_cache_end";

  // A history sync: its meetings, numbered from 0, and how many of them, from the first, are stored, once a
  // read has told that since a fault.
  struct Sync {
    int serial = 0;
    int count = 0;
    Text topic;
    std::optional<int> stored;
  };
  static Text SyncPrefix(const Sync& sync) { return "s" + Dvn::IntToString(sync.serial) + "."; }
  static Text SyncID(const Sync& sync, int number) { return SyncPrefix(sync) + Dvn::IntToString(number); }
  // Its start times are those of its numbers shuffled, so that the latest are spread over the sync.
  static int64_t SyncStart(const Sync& sync, int number) { return int64_t{number} * 7'919 % sync.count; }
  static Meeting SyncMeeting(const Sync& sync, int number) {
    return {.meeting_id = SyncID(sync, number),
            .topic = sync.topic,
            .start_time = SyncStart(sync, number),
            .schedule_time = number};
  }

  // A search for the sync's own marker, which its topic begins with: of its `stored` first meetings, the
  // 100 with the latest start, latest first.
  void SearchSync(const Sync& sync, int stored) {
    const Text marker = MarkerOf(sync.topic);
    const auto answered = std::make_shared<std::optional<std::vector<SearchHistoryMeetingResult_s>>>();
    Text requestID;
    const bool posted = calendar()->SearchHistoryMeetings(
        requestID, {.keyword = marker,
                    .callback = [answered](const Text&, const auto& results) { *answered = results; }});
    WaitForWorkers();
    if (!posted || !*answered) {
      if (!MayRefuse())
        RC_FAIL(posted ? "SearchHistoryMeetings never answered" : "SearchHistoryMeetings refused");
      return;
    }
    if (striking_) return;
    std::vector<int64_t> latest;
    for (int number = 0; number < stored; ++number) latest.push_back(SyncStart(sync, number));
    std::ranges::sort(latest, std::greater<>());
    if (latest.size() > 100) latest.resize(100);
    std::vector<int64_t> found;
    for (const SearchHistoryMeetingResult_s& hit : **answered) {
      if (!hit.meeting.meeting_id.str().starts_with(SyncPrefix(sync).str()))
        RC_FAIL("SearchHistoryMeetings(" + marker.str() + ") found " + Quoted(hit.meeting.meeting_id));
      found.push_back(hit.meeting.start_time);
    }
    if (found != latest)
      RC_FAIL("SearchHistoryMeetings(" + marker.str() + ") gave the starts " +
              ::testing::PrintToString(found) + " of a sync that holds " + std::to_string(stored) + ", not " +
              ::testing::PrintToString(latest));
  }

  // Each sync stored its first meetings, as it was given them, and none after one that it lost.
  void CheckSyncs() {
    if (syncs_.empty()) return;
    Meetings all;
    // Without their details: those of a sync have none, and the meetings' numbers are 0.
    if (!calendar()->GetHistoryMeetingsWithoutNumber(all)) {
      if (!MayFail()) RC_FAIL("GetHistoryMeetingsWithoutNumber refused");
      return;
    }
    if (striking_) return;
    std::map<Text, Text> found;
    for (const Meeting& meeting : all) found.emplace(meeting.meeting_id, meeting.topic);
    for (Sync& sync : syncs_) {
      int stored = 0;
      for (; stored < sync.count && found.contains(SyncID(sync, stored)); ++stored) {
        if (found[SyncID(sync, stored)] != AsStored(sync.topic))
          RC_FAIL("the sync's " + Quoted(SyncID(sync, stored)) + " has the topic " +
                  Shown(found[SyncID(sync, stored)]));
      }
      for (int later = stored + 1; later < sync.count; ++later) {
        if (found.contains(SyncID(sync, later)))
          RC_FAIL("a sync of " + std::to_string(sync.count) + " stored " + Quoted(SyncID(sync, later)) +
                  " but not " + Quoted(SyncID(sync, stored)) + ", which came before it");
      }
      if (sync.stored && *sync.stored != stored)
        RC_FAIL("a sync of " + std::to_string(sync.count) + " holds " + std::to_string(stored) +
                " meetings, promised " + std::to_string(*sync.stored));
      sync.stored = stored;
      SearchSync(sync, stored);
    }
  }

  // Each call counts the texts drawn up to its own; the last drawn may run first.
  void TakeTurnsCounting(const std::array<std::vector<std::function<void()>>, 2>& runs,
                         const std::vector<int>& order) {
    const int drawn = serials;
    TakeTurns(runs, order);
    serials = std::max(serials, drawn);
  }

  // A fault, or another process's write lock, may refuse a call.
  bool MayRefuse() const { return MayFail() || besideWriteLock_; }

  // The posted saves have run, or a fault may have kept them from the disk.
  void Settle() {
    for (Promises<Text>* posted : Posted()) {
      if (MayFail()) {
        posted->InDoubt();
      } else {
        posted->Committed();
      }
    }
  }

  // A call that waits for the posted saves, and answered `answered`: true says that they ran. Refused beside
  // another process's write lock, it may have given up before them, which still wait for the lock.
  void SettleBehind(bool answered) {
    if (answered || !besideWriteLock_) Settle();
  }

  // Those whose writes are posted.
  std::vector<Promises<Text>*> Posted() {
    return {&meetings_, &historyFiles_, &cloud_, &localRecordings_, &chatItems_, &summaries_, &thirdFiles_};
  }
  // Those that ClearAllHistoryMeetings empties beside the meetings: all but the shared links.
  std::vector<Promises<Text>*> ClearedWithAll() {
    return {&historyFiles_,    &statuses_,  &thirdStatuses_, &cloud_,
            &localRecordings_, &chatItems_, &summaries_,     &settings_};
  }

  // A saved meeting and, with has_detail, its details, in the order in which they are stored.
  void QueueMeeting(const Meeting& meeting) {
    const Text& id = meeting.meeting_id;
    meetings_.Queued(id, Write::kSet, MeetingRecord(meeting));
    if (!meeting.has_detail) return;
    for (const CalendarCloudRecording_s& recording : meeting.cloud_recordings)
      cloud_.Queued(id, Write::kSet, Joined({AsStored(recording.topic).str(), recording.share_link.str()}));
    for (const CalendarLocalRecording_s& recording : meeting.local_recordings)
      localRecordings_.Queued(
          AsStored(recording.location), Write::kSet,
          Joined({id.str(), std::to_string(recording.record_id), AsStored(recording.topic).str()}));
    for (const CalendarHistoryChatItem_s& item : meeting.chat_items)
      chatItems_.Queued(UserKey(item.user_id, item.send_timestamp), Write::kSet,
                        Joined({id.str(), AsStored(item.send_msg).str()}));
    if (!meeting.summary.meeting_id.IsEmpty())
      summaries_.Queued(AsStored(meeting.summary.meeting_id), Write::kSet, SummaryRecord(meeting.summary));
  }

  // A change that may have run, as when a call that answered false made it. Nothing may be queued.
  static void MayChange(Promises<Text>& promises, const Text& key, const Promises<Text>::Change& change) {
    std::set<std::optional<Text>> values = promises.Possible(key);
    for (const std::optional<Text>& value : std::set(values)) values.insert(change(value));
    promises.Copy(key, values);
  }

  // Init is always true: a file that did not open answers false to a read.
  bool IsOpen() {
    Meetings meetings;
    std::vector<AutoCall_s> calls;
    CalendarFile_s file;
    return calendar()->GetRecentHistoryMeetings(0, meetings) && calendar()->GetAllAutoCalls(&calls) &&
           calendar()->GetCalendarFile("none", &file);
  }

  Promises<Text> meetings_;
  Promises<Text> files_;
  // By file id: the meeting, "|" and the name.
  Promises<Text> historyFiles_;
  Promises<Text> statuses_;
  Promises<Text> calls_;
  Promises<Text> useTime_;
  // By meeting id, the cloud recording; by location, the local recording's meeting, record id and topic; by
  // user and time, the chat item's meeting and text; by meeting id, the summary; by user's name and time, the
  // shared link's meeting and link; by meeting id, the links' status.
  Promises<Text> cloud_;
  Promises<Text> localRecordings_;
  Promises<Text> chatItems_;
  Promises<Text> summaries_;
  Promises<Text> thirdFiles_;
  Promises<Text> thirdStatuses_;
  Promises<Text> settings_;
  std::set<Text> markers_;
  bool besideWriteLock_ = false;
  std::vector<Sync> syncs_;
};

struct CalendarModel {
  int serial = 0;
  bool faultDrawn = false;
  // A history sync takes a while: a case has one at most.
  bool synced = false;
};

using CalendarCommand = rc::state::Command<CalendarModel, CalendarHost>;

// Pairs of a key's pool and a time's.
rc::Gen<std::vector<std::pair<Text, int64_t>>> GenKeys(const std::vector<Text>& keys,
                                                       const std::vector<int64_t>& times) {
  return rc::gen::container<std::vector<std::pair<Text, int64_t>>>(
      *rc::gen::inRange(0, 3), rc::gen::pair(rc::gen::elementOf(keys), rc::gen::elementOf(times)));
}
void ShowKeys(std::ostream& out, const char* what, const std::vector<std::pair<Text, int64_t>>& keys) {
  if (keys.empty()) return;
  out << ", " << what;
  for (const auto& [key, time] : keys) out << " " << Quoted(key) << "@" << time;
}

struct SaveMeetings : CalendarCommand {
  std::vector<Text> ids;
  Text topic;
  DrawnMeeting drawn;
  explicit SaveMeetings(const CalendarModel& model)
      : ids(*rc::gen::container<std::vector<Text>>(*rc::gen::inRange(1, 3), rc::gen::elementOf(kMeetingIDs))),
        topic(*GenText(model.serial)) {
    drawn.times = {*rc::gen::elementOf(kTimes), *rc::gen::elementOf(kTimes), *rc::gen::elementOf(kTimes)};
    drawn.number = *rc::gen::elementOf(kNumbers);
    drawn.origin = *rc::gen::elementOf(kNumbers);
    drawn.occurrence = *rc::gen::elementOf(kOccurrences);
    drawn.hasDetail = *rc::gen::elementOf(kDetailFlags);
    drawn.hasSummary = *rc::gen::inRange(0, 2);
    drawn.clouds = *rc::gen::inRange(0, 3);
    drawn.locals = *GenKeys(kLocations, kRecordIDs);
    drawn.items = *GenKeys(kChatUsers, kItemTimes);
    if (*rc::gen::arbitrary<bool>()) drawn.summaryFor = *rc::gen::elementOf(kMeetingIDs);
  }
  SaveMeetings(std::vector<Text> i, Text t, MeetingTimes s = {})
      : ids(std::move(i)), topic(std::move(t)), drawn{.times = s} {}
  SaveMeetings(std::vector<Text> i, Text t, DrawnMeeting d)
      : ids(std::move(i)), topic(std::move(t)), drawn(std::move(d)) {}
  void apply(CalendarModel& model) const override { ++model.serial; }
  void run(const CalendarModel& model, CalendarHost& host) const override {
    host.serials = model.serial + 1;
    host.SaveMeetings(ids, topic, drawn);
  }
  void show(std::ostream& out) const override {
    out << "SaveMeetings(";
    for (const Text& id : ids) out << Quoted(id) << " ";
    out << Quoted(topic) << " starting at " << drawn.times.start << ", scheduled " << drawn.times.scheduled
        << " to " << drawn.times.scheduledEnd << ", numbers " << drawn.number << " and " << drawn.origin
        << ", at " << Quoted(drawn.occurrence) << ", has_detail " << drawn.hasDetail
        << ", has_meeting_summary " << drawn.hasSummary;
    if (drawn.clouds > 0) out << ", " << drawn.clouds << " cloud recordings";
    ShowKeys(out, "local recordings", drawn.locals);
    ShowKeys(out, "chat items", drawn.items);
    if (drawn.summaryFor) out << ", a summary of " << Quoted(*drawn.summaryFor);
    out << ")";
  }
};

struct SaveSummary : CalendarCommand {
  Text id = *rc::gen::elementOf(kMeetingIDs);
  Text text;
  explicit SaveSummary(const CalendarModel& model) : text(*GenText(model.serial)) {}
  SaveSummary(Text i, Text t) : id(std::move(i)), text(std::move(t)) {}
  void apply(CalendarModel& model) const override { ++model.serial; }
  void run(const CalendarModel& model, CalendarHost& host) const override {
    host.serials = model.serial + 1;
    host.SaveSummary(id, text);
  }
  void show(std::ostream& out) const override {
    out << "SaveMeetingSummary(" << Quoted(id) << ", " << Quoted(text) << ")";
  }
};

struct DeleteSummary : CalendarCommand {
  Text id = *rc::gen::elementOf(kMeetingIDs);
  explicit DeleteSummary(const CalendarModel&) {}
  explicit DeleteSummary(Text i) : id(std::move(i)) {}
  void run(const CalendarModel&, CalendarHost& host) const override { host.DeleteSummary(id); }
  void show(std::ostream& out) const override { out << "DeleteMeetingSummary(" << Quoted(id) << ")"; }
};

struct SetHasDetail : CalendarCommand {
  Text id = *rc::gen::elementOf(kMeetingIDs);
  int32_t value = *rc::gen::elementOf(kDetailFlags);
  explicit SetHasDetail(const CalendarModel&) {}
  SetHasDetail(Text i, int32_t v) : id(std::move(i)), value(v) {}
  void run(const CalendarModel&, CalendarHost& host) const override { host.SetHasDetail(id, value); }
  void show(std::ostream& out) const override {
    out << "SetHistoryMeetingHasDetail(" << Quoted(id) << ", " << value << ")";
  }
};

struct DeleteLocalRecording : CalendarCommand {
  int64_t record = *rc::gen::elementOf(kRecordIDs);
  explicit DeleteLocalRecording(const CalendarModel&) {}
  explicit DeleteLocalRecording(int64_t r) : record(r) {}
  void run(const CalendarModel&, CalendarHost& host) const override { host.DeleteLocalRecording(record); }
  void show(std::ostream& out) const override { out << "DeleteLocalRecording(" << record << ")"; }
};

using ClearDetails = CallCommand<CalendarModel, &CalendarHost::ClearDetails, "ClearHistoryMeetingDetails">;

// A number of 0 among them, which is refused.
struct QueryByNumber : CalendarCommand {
  int64_t number = *rc::gen::inRange<int64_t>(0, 3);
  Text occurrence = *rc::gen::elementOf(kOccurrences);
  explicit QueryByNumber(const CalendarModel&) {}
  QueryByNumber(int64_t n, Text o) : number(n), occurrence(std::move(o)) {}
  void run(const CalendarModel&, CalendarHost& host) const override {
    host.QueryByNumber(number, occurrence);
  }
  void show(std::ostream& out) const override {
    out << "GetHistoryMeetingByMeetingNumberAndOccurenceTime(" << number << ", " << Quoted(occurrence) << ")";
  }
};

using QueryWithoutNumber =
    CallCommand<CalendarModel, &CalendarHost::QueryWithoutNumber, "GetHistoryMeetingsWithoutNumber">;

struct SaveThirdFiles : CalendarCommand {
  Text meeting = *rc::gen::elementOf(kMeetingIDs);
  int32_t status = *rc::gen::inRange(0, 4);
  std::vector<std::pair<Text, int64_t>> links = *GenKeys(kShareUsers, kShareTimes);
  Text link;
  explicit SaveThirdFiles(const CalendarModel& model) : link(*GenText(model.serial)) {}
  SaveThirdFiles(Text m, int32_t s, std::vector<std::pair<Text, int64_t>> l, Text k)
      : meeting(std::move(m)), status(s), links(std::move(l)), link(std::move(k)) {}
  void apply(CalendarModel& model) const override { ++model.serial; }
  void run(const CalendarModel& model, CalendarHost& host) const override {
    host.serials = model.serial + 1;
    host.SaveThirdFiles(meeting, status, links, link);
  }
  void show(std::ostream& out) const override {
    out << "SaveThirdFiles(" << Quoted(meeting) << ", " << status << ", " << Quoted(link);
    ShowKeys(out, "shared by", links);
    out << ")";
  }
};

struct QueryThirdFiles : CalendarCommand {
  Text meeting = *rc::gen::elementOf(kMeetingIDs);
  explicit QueryThirdFiles(const CalendarModel&) {}
  explicit QueryThirdFiles(Text m) : meeting(std::move(m)) {}
  void run(const CalendarModel&, CalendarHost& host) const override { host.QueryThirdFiles(meeting); }
  void show(std::ostream& out) const override { out << "QueryThirdFiles(" << Quoted(meeting) << ")"; }
};

// The offline cache on (start not 0) or off, or one of the two ranges.
struct SetSetting : CalendarCommand {
  CalendarHost::Setting setting = *rc::gen::element(CalendarHost::kOfflineCache, CalendarHost::kCacheRange,
                                                    CalendarHost::kOneUserCacheRange);
  int64_t start = *rc::gen::elementOf(kTimes);
  int64_t end = *rc::gen::elementOf(kTimes);
  explicit SetSetting(const CalendarModel&) {}
  SetSetting(CalendarHost::Setting s, int64_t a, int64_t b) : setting(s), start(a), end(b) {}
  void run(const CalendarModel&, CalendarHost& host) const override { host.SetSetting(setting, start, end); }
  void show(std::ostream& out) const override {
    if (setting == CalendarHost::kOfflineCache) {
      out << "SetOfflineCacheEnabled(" << (start != 0) << ")";
    } else {
      out << (setting == CalendarHost::kCacheRange ? "SetCacheTimeRange(" : "SetOneUserCacheTimeRange(")
          << start << ", " << end << ")";
    }
  }
};

using GetSettings = CallCommand<CalendarModel, &CalendarHost::GetSettings, "GetSettings">;

struct ListMeetings : CalendarCommand {
  int64_t limit = *rc::gen::inRange<int64_t>(-1, 4);
  int64_t from = *rc::gen::elementOf(kTimes);
  int64_t to = *rc::gen::elementOf(kTimes);
  explicit ListMeetings(const CalendarModel&) {}
  ListMeetings(int64_t l, int64_t f, int64_t t) : limit(l), from(f), to(t) {}
  void run(const CalendarModel&, CalendarHost& host) const override { host.ListMeetings(limit, from, to); }
  void show(std::ostream& out) const override {
    out << "GetRecentHistoryMeetings(" << limit << ") and GetHistoryMeetingsInRange(" << from << ", " << to
        << ")";
  }
};

struct DeleteMeeting : CalendarCommand {
  Text id = *rc::gen::elementOf(kMeetingIDs);
  explicit DeleteMeeting(const CalendarModel&) {}
  explicit DeleteMeeting(Text i) : id(std::move(i)) {}
  void run(const CalendarModel&, CalendarHost& host) const override { host.DeleteMeeting(id); }
  void show(std::ostream& out) const override { out << "DeleteMeeting(" << Quoted(id) << ")"; }
};

struct QueryMeeting : CalendarCommand {
  Text id = *rc::gen::elementOf(kMeetingIDs);
  explicit QueryMeeting(const CalendarModel&) {}
  explicit QueryMeeting(Text i) : id(std::move(i)) {}
  void run(const CalendarModel&, CalendarHost& host) const override { host.QueryMeeting(id); }
  void show(std::ostream& out) const override { out << "QueryMeeting(" << Quoted(id) << ")"; }
};

// Unbounded, or within drawn bounds of the start.
struct Search : CalendarCommand {
  int serial;
  int64_t from = 0, to = 0;
  explicit Search(const CalendarModel& model) : serial(*rc::gen::inRange(0, std::max(model.serial, 1))) {
    if (*rc::gen::arbitrary<bool>()) {
      from = *rc::gen::elementOf(kTimes);
      to = *rc::gen::elementOf(kTimes);
    }
  }
  explicit Search(int s) : serial(s) {}
  void run(const CalendarModel&, CalendarHost& host) const override { host.Search(serial, from, to); }
  void show(std::ostream& out) const override {
    out << "Search(hm" << serial;
    if (from != 0 || to != 0) out << ", " << from << ".." << to;
    out << ")";
  }
};

using ClearAll = CallCommand<CalendarModel, &CalendarHost::ClearAll, "ClearAll">;

struct SaveHistoryFiles : CalendarCommand {
  Text meeting;
  int32_t status;
  std::vector<Text> ids;
  Text name;
  explicit SaveHistoryFiles(const CalendarModel& model)
      : meeting(*rc::gen::elementOf(kMeetingIDs)),
        status(*rc::gen::inRange(0, 4)),
        ids(*rc::gen::container<std::vector<Text>>(*rc::gen::inRange(0, 3),
                                                   rc::gen::elementOf(kHistoryFileIDs))),
        name(*GenText(model.serial)) {}
  void apply(CalendarModel& model) const override { ++model.serial; }
  void run(const CalendarModel& model, CalendarHost& host) const override {
    host.serials = model.serial + 1;
    host.SaveHistoryFiles(meeting, status, ids, name);
  }
  void show(std::ostream& out) const override {
    out << "SaveHistoryFiles(" << Quoted(meeting) << ", " << status << ", ";
    for (const Text& id : ids) out << Quoted(id) << " ";
    out << Quoted(name) << ")";
  }
};

struct QueryHistoryFiles : CalendarCommand {
  Text meeting = *rc::gen::elementOf(kMeetingIDs);
  explicit QueryHistoryFiles(const CalendarModel&) {}
  void run(const CalendarModel&, CalendarHost& host) const override { host.QueryHistoryFiles(meeting); }
  void show(std::ostream& out) const override { out << "QueryHistoryFiles(" << Quoted(meeting) << ")"; }
};

struct SaveFile : CalendarCommand {
  Text id, path;
  explicit SaveFile(const CalendarModel& model)
      : id(*rc::gen::elementOf(kFileIDs)), path(*GenText(model.serial)) {}
  SaveFile(Text i, Text p) : id(std::move(i)), path(std::move(p)) {}
  void apply(CalendarModel& model) const override { ++model.serial; }
  void run(const CalendarModel& model, CalendarHost& host) const override {
    host.serials = model.serial + 1;
    host.SaveFile(id, path);
  }
  void show(std::ostream& out) const override {
    out << "SaveFile(" << Quoted(id) << ", " << Quoted(path) << ")";
  }
};

struct QueryFile : CalendarCommand {
  Text id = *rc::gen::elementOf(kFileIDs);
  explicit QueryFile(const CalendarModel&) {}
  explicit QueryFile(Text i) : id(std::move(i)) {}
  void run(const CalendarModel&, CalendarHost& host) const override { host.QueryFile(id); }
  void show(std::ostream& out) const override { out << "QueryFile(" << Quoted(id) << ")"; }
};

struct SaveAutoCall : CalendarCommand {
  Text id = *rc::gen::elementOf(kEventIDs);
  int64_t next = *rc::gen::inRange<int64_t>(0, 1'000'000);
  explicit SaveAutoCall(const CalendarModel&) {}
  SaveAutoCall(Text i, int64_t n) : id(std::move(i)), next(n) {}
  void run(const CalendarModel&, CalendarHost& host) const override { host.SaveAutoCall(id, next); }
  void show(std::ostream& out) const override { out << "SaveAutoCall(" << Quoted(id) << ", " << next << ")"; }
};

struct DeleteAutoCall : CalendarCommand {
  Text id = *rc::gen::elementOf(kEventIDs);
  explicit DeleteAutoCall(const CalendarModel&) {}
  explicit DeleteAutoCall(Text i) : id(std::move(i)) {}
  void run(const CalendarModel&, CalendarHost& host) const override { host.DeleteAutoCall(id); }
  void show(std::ostream& out) const override { out << "DeleteAutoCall(" << Quoted(id) << ")"; }
};

using QueryAutoCalls = CallCommand<CalendarModel, &CalendarHost::QueryAllAutoCalls, "QueryAutoCalls">;

struct SetUseTime : CalendarCommand {
  int64_t value = *rc::gen::inRange<int64_t>(0, 1'000'000);
  explicit SetUseTime(const CalendarModel&) {}
  explicit SetUseTime(int64_t v) : value(v) {}
  void run(const CalendarModel&, CalendarHost& host) const override { host.SetUseTime(value); }
  void show(std::ostream& out) const override { out << "SetUseTime(" << value << ")"; }
};

using GetUseTime = CallCommand<CalendarModel, &CalendarHost::GetUseTime, "GetUseTime">;
using HeartBeat = HeartBeatCommand<CalendarModel, &CalendarHost::HeartBeat, 1, 5, 16>;
using AppInActive = CallCommand<CalendarModel, &CalendarHost::AppInActive, "AppInActive">;
using RestartStore = CallCommand<CalendarModel, &CalendarHost::RestartStore, "RestartStore">;
using RestartModule = CallCommand<CalendarModel, &CalendarHost::RestartModule, "RestartModule">;

using Strikable =
    CommandList<SaveMeetings, DeleteMeeting, QueryMeeting, ListMeetings, Search, ClearAll, SaveHistoryFiles,
                QueryHistoryFiles, SaveFile, QueryFile, SaveAutoCall, DeleteAutoCall, QueryAutoCalls,
                SetUseTime, GetUseTime, HeartBeat, AppInActive, RestartStore, RestartModule, SaveSummary,
                DeleteSummary, SetHasDetail, DeleteLocalRecording, ClearDetails, QueryByNumber,
                QueryWithoutNumber, SaveThirdFiles, QueryThirdFiles, SetSetting, GetSettings>;

using Struck = StruckCommand<CalendarModel, CalendarHost, Strikable>;

// Those that hear no posted answer.
using OnAnyThread = Strikable::Without<Search, RestartStore, RestartModule>;

using OnAnotherThread = OnAnotherThreadCommand<CalendarModel, CalendarHost, OnAnyThread>;

struct Killed : CalendarCommand {
  Fault end = *rc::gen::element(Fault::kKill, Fault::kPowerCut);
  int64_t at = *rc::gen::inRange<int64_t>(0, 60);
  Text id = *rc::gen::elementOf(kMeetingIDs);
  Text text;
  explicit Killed(const CalendarModel& model) : text(*GenText(model.serial)) {}
  Killed(Fault e, int64_t a, Text i, Text t) : end(e), at(a), id(std::move(i)), text(std::move(t)) {}
  void checkPreconditions(const CalendarModel& model) const override { RC_PRE(!model.faultDrawn); }
  void apply(CalendarModel& model) const override {
    ++model.serial;
    model.faultDrawn = true;
  }
  void run(const CalendarModel& model, CalendarHost& host) const override {
    host.serials = model.serial + 1;
    host.KilledWhileWriting(end, at, id, text);
  }
  void show(std::ostream& out) const override {
    out << (end == Fault::kKill ? "Killed" : "PowerCut") << " at " << at << " while writing " << Quoted(id)
        << ", " << Quoted(text);
  }
};

struct SaveBesideAnotherProcess : CalendarCommand {
  bool writeLock = *rc::gen::arbitrary<bool>();
  // From under the worker's wait, through the heart beat's, to past the close's.
  int letGoAt = *rc::gen::inRange(0, 3 * kTurnWaitPauses + 10);
  bool letGoBeforeBeat = *rc::gen::arbitrary<bool>();
  std::vector<Text> ids =
      *rc::gen::container<std::vector<Text>>(*rc::gen::inRange(1, 3), rc::gen::elementOf(kMeetingIDs));
  Text topic;
  int serial;
  explicit SaveBesideAnotherProcess(const CalendarModel& model)
      : topic(*GenText(model.serial)), serial(model.serial) {}
  SaveBesideAnotherProcess(bool lock, int at, bool beforeBeat, std::vector<Text> i, Text t, int s)
      : writeLock(lock),
        letGoAt(at),
        letGoBeforeBeat(beforeBeat),
        ids(std::move(i)),
        topic(std::move(t)),
        serial(s) {}
  void apply(CalendarModel& model) const override { ++model.serial; }
  void run(const CalendarModel& model, CalendarHost& host) const override {
    host.serials = model.serial + 1;
    host.SaveBesideAnotherProcess(writeLock, letGoAt, letGoBeforeBeat, ids, topic, serial);
  }
  void show(std::ostream& out) const override {
    out << "SaveMeetings(";
    for (const Text& id : ids) out << Quoted(id) << " ";
    out << Quoted(topic) << ") beside another process that "
        << (writeLock ? "holds the history file's write lock" : "reads it");
    if (letGoAt > 0) out << " until the module's pause " << letGoAt;
    if (letGoBeforeBeat) out << ", or the host's next heart beat";
  }
};

// The ordinary calls that a host makes beside a history sync.
using BesideASync = CommandList<QueryMeeting, SaveHistoryFiles, QueryHistoryFiles, SaveFile, QueryFile,
                                SaveAutoCall, QueryAutoCalls, SetUseTime, GetUseTime, SaveThirdFiles,
                                QueryThirdFiles, SetSetting, GetSettings, QueryByNumber>;

// A sync's topic has a marker of its own, which no search for a text's marker finds: it would fill the
// answer.
Text SyncTopic(const Text& text) { return "hsync" + text.str().substr(std::string_view("hmark").size()); }

struct SyncBesideCalls : CalendarCommand {
  int count = *rc::gen::inRange(kShortestSync, kShortestSync * 2);
  Text topic;
  std::vector<std::shared_ptr<const CalendarCommand>> beside;
  std::optional<DrawnFault> fault;
  SyncBesideCalls(int c, Text t, std::vector<std::shared_ptr<const CalendarCommand>> calls,
                  std::optional<DrawnFault> f)
      : count(c), topic(std::move(t)), beside(std::move(calls)), fault(f) {}
  explicit SyncBesideCalls(const CalendarModel& model) : topic(SyncTopic(*GenText(model.serial))) {
    CalendarModel next = model;
    ++next.serial;
    // The first waits for the history file, and so for the sync's first part.
    beside.push_back(std::make_shared<QueryMeeting>(*rc::gen::elementOf(kMeetingIDs)));
    for (int calls = *rc::gen::inRange(0, 5); calls > 0; --calls) {
      beside.push_back(*BesideASync::Draw(next));
      beside.back()->apply(next);
    }
    if (!model.faultDrawn && *rc::gen::arbitrary<bool>()) fault = *GenFaultInABatch();
  }
  void checkPreconditions(const CalendarModel& model) const override {
    RC_PRE(!model.synced && (!fault || !model.faultDrawn));
  }
  void apply(CalendarModel& model) const override {
    ++model.serial;
    model.synced = true;
    for (const auto& call : beside) call->apply(model);
    model.faultDrawn = model.faultDrawn || fault;
  }
  void run(const CalendarModel& model, CalendarHost& host) const override {
    host.serials = model.serial + 1;
    CalendarModel next = model;
    ++next.serial;
    std::vector<std::function<void()>> calls;
    for (const auto& call : beside) {
      calls.push_back([&host, call, before = next] { call->run(before, host); });
      call->apply(next);
    }
    host.SyncBesideCalls(model.serial, count, topic, calls, fault);
  }
  void show(std::ostream& out) const override {
    out << "SyncOf(" << count << ", " << Quoted(topic) << ") beside";
    for (const auto& call : beside) {
      out << " ";
      call->show(out);
    }
    if (fault) out << ", with " << *fault << " after the first";
  }
};

struct KilledInASync : CalendarCommand {
  Fault end = *rc::gen::element(Fault::kKill, Fault::kPowerCut);
  // Its start takes some 40 operations, and the sync some hundreds.
  int64_t at = *rc::gen::inRange<int64_t>(0, 800);
  int count = *rc::gen::inRange(kShortestSync, kShortestSync * 2);
  Text topic;
  explicit KilledInASync(const CalendarModel& model) : topic(SyncTopic(*GenText(model.serial))) {}
  KilledInASync(Fault e, int64_t a, int c, Text t) : end(e), at(a), count(c), topic(std::move(t)) {}
  void checkPreconditions(const CalendarModel& model) const override {
    RC_PRE(!model.synced && !model.faultDrawn);
  }
  void apply(CalendarModel& model) const override {
    ++model.serial;
    model.synced = true;
    model.faultDrawn = true;
  }
  void run(const CalendarModel& model, CalendarHost& host) const override {
    host.serials = model.serial + 1;
    host.KilledInASync(end, at, model.serial, count, topic);
  }
  void show(std::ostream& out) const override {
    out << (end == Fault::kKill ? "Killed" : "PowerCut") << " at " << at << " in a sync of " << count << ", "
        << Quoted(topic);
  }
};

// The calls that either of two host threads makes: all but a restart, whose Init the host makes as it starts.
using OnEitherThread = Strikable::Without<RestartStore, RestartModule>;

// Its calls count the texts from those that both threads drew.
struct OnTwoThreads : OnTwoThreadsCommand<CalendarModel, CalendarHost, OnEitherThread, Struck> {
  using OnTwoThreadsCommand::OnTwoThreadsCommand;
  void run(const CalendarModel& model, CalendarHost& host) const override {
    CalendarModel after = model;
    apply(after);
    host.serials = after.serial + 1;
    OnTwoThreadsCommand::run(model, host);
  }
};

using CalendarCommands = Strikable::With<Struck, Killed, OnAnotherThread, SaveBesideAnotherProcess,
                                         SyncBesideCalls, KilledInASync, OnTwoThreads>;

RC_GTEST_FIXTURE_PROP(CalendarHost, KeepsWhatItsAnswersPromised, ()) {
  OpenAgain();
  rc::state::check(CalendarModel{}, *this, CalendarCommands::Generator());
  RestartModule();
}

// The sequences that the property found, shrunk, run again as they were.
using CalendarRegression = Regression<CalendarCommand>;
using CalendarHostRegression = HostRegression<CalendarHost, CalendarModel>;

TEST_P(CalendarHostRegression, KeepsWhatItsAnswersPromised) {
  serials = 8;
  RunRow([&] { OpenAgain(); }, [&] { RestartModule(); });
}

INSTANTIATE_TEST_SUITE_P(
    Found, CalendarHostRegression,
    ::testing::Values(
        CalendarRegression{"SaveSearchDeleteRestart",
                           {Do<SaveMeetings>(std::vector<Text>{"c0", ""}, "hmark0 lunch"),
                            Do<SaveFile>("f0", "hmark1 Straße"), Do<Search>(0), Do<DeleteMeeting>(""),
                            Do<SaveAutoCall>("e0", 5), Do<RestartStore>(), Do<QueryAutoCalls>()}},
        // Seeds 1, 2 and 3, 40 cases: falsifiable after 4, 11 and 10. Another process's write
        // lock refused the saves, and the search posted behind them answered without them, as
        // if they were stored. It now answers once they are stored.
        CalendarRegression{
            "ASearchBehindSavesThatAnotherProcesssLockRefused",
            {Do<SaveBesideAnotherProcess>(true, 0, false, std::vector<Text>{"c0"}, "hmark0", 0)}},
        // The worker dropped saves that another process's lock refused past its wait, and only the first
        // search behind them went unanswered: the next one, after the lock was let go, said they were stored.
        CalendarRegression{
            "SavesThatALockRefusedUntilTheHeartBeat",
            {Do<SaveBesideAnotherProcess>(true, 0, true, std::vector<Text>{"c0"}, "hmark0", 0)}},
        // Seeds 1, 2 and 3, 100 cases: falsifiable after 35, 8 and 10. The commit of the sync's first
        // part failed, and its later parts were stored all the same, after a gap. Run again, a shrunk
        // case shows it only where its sync took more than one part.
        CalendarRegression{
            "ASyncsPartsAfterOneThatCouldNotBeCommitted",
            {Do<SyncBesideCalls>(kShortestSync * 3 / 2, "hsync0",
                                 std::vector<std::shared_ptr<const CalendarCommand>>{Do<QueryMeeting>("")},
                                 DrawnFault{.fault = Fault::kOneIOError, .at = 0})}},
        // Seed 2, 100 cases: falsifiable after 71. After a fault a save that answered true may not have
        // reached the file, and the model counted a meeting in doubt as one surely not stored: the latest
        // meetings gave one more than it expected. The store was right; the model now counts only
        // meetings whose record it knows for sure.
        CalendarRegression{
            "TheLatestMeetingsWithASaveInDoubt",
            {Do<Struck>(Do<GetUseTime>(), DrawnFault{.fault = Fault::kOneCipherFailure, .at = 0}),
             Do<SaveMeetings>(std::vector<Text>{"it's"}, "hmark1", MeetingTimes{2, 0, INT64_MIN}),
             Do<Search>(0), Do<ListMeetings>(-1, 2, 2)}},
        // Seeds 1 and 2, 100 cases: falsifiable after 83 and 59. The key of a shared link, its user's name
        // and time, was cut at a zero byte of the name with the time, so that one row stood for all of that
        // user's links: the later took the earlier's place, also in another meeting. Chat items had the same
        // key.
        CalendarRegression{
            "LinksOfAUserWhoseNameHoldsAZeroByte",
            {Do<SaveThirdFiles>("c1", 0, std::vector<std::pair<Text, int64_t>>{{"s0\0tail"s, 1}}, "hmark1"),
             Do<SaveThirdFiles>("c0", 0, std::vector<std::pair<Text, int64_t>>{{"s0\0tail"s, INT64_MAX}},
                                "hmark5")}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qoro_data::test
