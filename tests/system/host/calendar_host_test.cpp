// The calendar store driven as a host may drive it: its past meetings and their search, its calendar files
// and automatic calls, and a setting of the history. QDATA_HOST_CASES sets the number of cases,
// QDATA_HOST_SEED the seed; a failure prints its shrunk sequence and the "reproduce" value that runs it
// again.
//
// What it draws of the calls that write, remove, move or search, with faults, kills, restarts, another thread
// and another process's lock among them:
// - meetings: SaveHistoryMeetings, also as a long sync, with start and schedule times from the edges,
//   DeleteHistoryMeeting and ClearAllHistoryMeetings, read by id, as the latest with a drawn limit, in a
//   drawn range and without a number; SearchHistoryMeetings, bounded by drawn starts or not;
// - SaveHistoryFiles, with no files too, read back with GetHistoryFiles;
// - SaveCalendarFile, SaveAutoCall and DeleteAutoCall, read one by one and all together;
// - SetUseTime; Init, Term, the heart beat.
// What it leaves out:
// - the details and the summary: SaveHistoryMeetings of a meeting with has_detail and its recordings, chat
//   items and summary, SetHistoryMeetingHasDetail, SaveMeetingSummary, DeleteMeetingSummary,
//   DeleteLocalRecording and ClearHistoryMeetingDetails; not drawn yet;
// - GetHistoryMeetingByMeetingNumberAndOccurenceTime: every meeting drawn has no number; not drawn yet;
// - SaveThirdFiles, and the other settings of the history (SetOfflineCacheEnabled, SetCacheTimeRange,
//   SetOneUserCacheTimeRange): not drawn yet.
#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>
#include <rapidcheck/state.h>

#include "calendar/calendar_fixture.h"
#include "platform/log.h"
#include "storage/runner/runner.h"
#include "system/host/host_support.h"
#include "system/other_process.h"

namespace qoro_data::test {
namespace {

const std::vector<Text> kMeetingIDs = {"c0", "c1", "it's", ""};
const std::vector<Text> kFileIDs = {"f0", "f1", "x' or '1'='1"};
// Of one file_id one is kept, whichever meeting it was saved for.
const std::vector<Text> kHistoryFileIDs = {"h0", "h1"};
const std::vector<Text> kEventIDs = {"e0", "e1", "\"; drop table x; --"};
// Meetings of a history sync that take the worker several parts of its time to store.
constexpr int kShortestSync = 400;
// Times of meetings and bounds of the reads, from the edges: a small set, so that equal ones come often.
const std::vector<int64_t> kTimes = {INT64_MIN, -1, 0, 1, 2, 7, INT64_MAX};

// The times of a meeting that the reads order and bound it by.
struct MeetingTimes {
  int64_t start = -1;
  int64_t scheduled = -1;
  int64_t scheduledEnd = -1;
};

// A meeting as the promises hold it: its topic as the store keeps it, and its times.
constexpr char kPartEnd = '\x1f';
enum MeetingPart { kTopic, kStart, kScheduled, kScheduledEnd };
Text MeetingRecord(const Text& topic, const MeetingTimes& times) {
  return Text(AsStored(topic).str() + kPartEnd + std::to_string(times.start) + kPartEnd +
              std::to_string(times.scheduled) + kPartEnd + std::to_string(times.scheduledEnd) + kPartEnd);
}
Text MeetingRecord(const CalendarHistoryMeeting_s& meeting) {
  return MeetingRecord(meeting.topic, {meeting.start_time, meeting.schedule_time, meeting.schedule_end_time});
}
std::vector<std::string> Parts(const Text& record) {
  std::vector<std::string> parts;
  const std::string whole = record.str();
  for (size_t at = 0, end; (end = whole.find(kPartEnd, at)) != std::string::npos; at = end + 1)
    parts.push_back(whole.substr(at, end - at));
  return parts;
}
int64_t TimeOf(const Text& record, MeetingPart part) { return std::stoll(Parts(record)[part]); }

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
  void SaveMeetings(const std::vector<Text>& ids, const Text& topic, const MeetingTimes& times) {
    Meetings meetings;
    for (const Text& id : ids) {
      meetings.push_back({.meeting_id = id,
                          .topic = topic,
                          .start_time = times.start,
                          .schedule_time = times.scheduled,
                          .schedule_end_time = times.scheduledEnd});
    }
    if (!calendar()->SaveHistoryMeetings(meetings)) {
      if (!MayRefuse()) RC_FAIL("SaveHistoryMeetings refused");
      return;
    }
    for (const Text& id : ids) meetings_.Queued(id, Write::kSet, MeetingRecord(topic, times));
    markers_.insert(MarkerOf(topic));
  }

  void DeleteMeeting(const Text& id) {
    const bool deleted = calendar()->DeleteHistoryMeeting(id);
    // It waits for the saves before it.
    Settle();
    if (!deleted) {
      if (!MayFail()) RC_FAIL("DeleteHistoryMeeting refused " + Quoted(id));
      return;
    }
    meetings_.Stored(id, Write::kErase);
  }

  void ClearAll() {
    const bool cleared = calendar()->ClearAllHistoryMeetings();
    Settle();
    if (!cleared) {
      if (!MayFail()) RC_FAIL("ClearAllHistoryMeetings refused");
      // Each delete runs alone: any may have gone.
      for (const Text& id : meetings_.Keys()) meetings_.MayBeGone(id);
      for (Sync& sync : syncs_) sync.stored.reset();
      for (const Text& id : historyFiles_.Keys()) historyFiles_.MayBeGone(id);
      for (const Text& id : statuses_.Keys()) statuses_.MayBeGone(id);
      useTime_.MayBeGone(kUseTime);
      return;
    }
    for (const Text& id : meetings_.Keys()) meetings_.Stored(id, Write::kErase);
    for (Sync& sync : syncs_) sync.stored = 0;
    for (const Text& id : historyFiles_.Keys()) historyFiles_.Stored(id, Write::kErase);
    for (const Text& id : statuses_.Keys()) statuses_.Stored(id, Write::kErase);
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
      // As it was saved, but for the end of its schedule, which it does not report.
      const std::vector<std::string> shown = Parts(MeetingRecord(hit.meeting));
      const std::set<std::optional<Text>> possible = meetings_.Possible(hit.meeting.meeting_id);
      if (std::ranges::none_of(possible, [&](const std::optional<Text>& stored) {
            if (!stored) return false;
            const std::vector<std::string> parts = Parts(*stored);
            return std::equal(parts.begin(), parts.begin() + kScheduledEnd, shown.begin());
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
      if (!MayFail()) RC_FAIL("SaveHistoryFiles refused " + Quoted(meeting));
      statuses_.Queued(meeting, Write::kSet, Dvn::IntToString(status));
      statuses_.InDoubt();
      return;
    }
    if (MayFail()) {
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
    if (striking_) return;
    const std::optional<Text> status =
        files.status == -1 ? std::nullopt : std::optional(Dvn::IntToString(files.status));
    if (!statuses_.Settle(meeting, status)) {
      RC_FAIL("GetHistoryFiles(" + Quoted(meeting) + ") found the status " + Shown(status) + ", promised " +
              Shown(statuses_, meeting));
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
        RC_FAIL("GetHistoryFiles(" + Quoted(meeting) + ") " +
                (file != found.end() ? "found " + Shown(file->second) : "missed " + Quoted(id)) +
                ", promised " + Shown(historyFiles_, id));
      }
      if (file != found.end()) found.erase(file);
    }
    if (!found.empty()) RC_FAIL("GetHistoryFiles found " + Quoted(found.begin()->first));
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
      if (!MayFail()) RC_FAIL("SetUseTime refused");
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
    for (int number = 0; number < count; ++number)
      meetings.push_back({.meeting_id = SyncID(sync, number), .topic = topic, .schedule_time = number});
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
      for (int number = 0; number < count; ++number)
        meetings.push_back({.meeting_id = SyncID(sync, number), .topic = topic, .schedule_time = number});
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
    const bool ended = RunAndEnd(end, at, [&] {
      Start();
      calendar()->Init("user");
      calendar()->SaveCalendarFile({.file_id = kFileIDs[0], .local_path = text, .size = 1});
      calendar()->SaveHistoryMeetings({{.meeting_id = id, .topic = text}});
      Stop();
    });
    RC_ASSERT(ended);
    RC_ASSERT(StartModuleAsHost());
    files_.Queued(kFileIDs[0], Write::kSet, AsStored(text));
    files_.InDoubt();
    meetings_.Queued(id, Write::kSet, MeetingRecord(text, {}));
    meetings_.InDoubt();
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
        meetings_.InDoubt();
        historyFiles_.InDoubt();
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
    }
  }

  // A fault, or another process's write lock, may refuse a call.
  bool MayRefuse() const { return MayFail() || besideWriteLock_; }

  // The posted saves have run, or a fault may have kept them from the disk.
  void Settle() {
    if (MayFail()) {
      meetings_.InDoubt();
      historyFiles_.InDoubt();
    } else {
      meetings_.Committed();
      historyFiles_.Committed();
    }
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

struct SaveMeetings : CalendarCommand {
  std::vector<Text> ids;
  Text topic;
  MeetingTimes times;
  explicit SaveMeetings(const CalendarModel& model)
      : ids(*rc::gen::container<std::vector<Text>>(*rc::gen::inRange(1, 3), rc::gen::elementOf(kMeetingIDs))),
        topic(*GenText(model.serial)),
        times{*rc::gen::elementOf(kTimes), *rc::gen::elementOf(kTimes), *rc::gen::elementOf(kTimes)} {}
  SaveMeetings(std::vector<Text> i, Text t, MeetingTimes s = {})
      : ids(std::move(i)), topic(std::move(t)), times(s) {}
  void apply(CalendarModel& model) const override { ++model.serial; }
  void run(const CalendarModel& model, CalendarHost& host) const override {
    host.serials = model.serial + 1;
    host.SaveMeetings(ids, topic, times);
  }
  void show(std::ostream& out) const override {
    out << "SaveMeetings(";
    for (const Text& id : ids) out << Quoted(id) << " ";
    out << Quoted(topic) << " starting at " << times.start << ", scheduled " << times.scheduled << " to "
        << times.scheduledEnd << ")";
  }
};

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
                SetUseTime, GetUseTime, HeartBeat, AppInActive, RestartStore, RestartModule>;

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
                                SaveAutoCall, QueryAutoCalls, SetUseTime, GetUseTime>;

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

using CalendarCommands = Strikable::With<Struck, Killed, OnAnotherThread, SaveBesideAnotherProcess,
                                         SyncBesideCalls, KilledInASync>;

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
             Do<Search>(0), Do<ListMeetings>(-1, 2, 2)}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qoro_data::test
