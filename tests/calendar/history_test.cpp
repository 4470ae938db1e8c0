#include <pthread.h>

#include <atomic>
#include <thread>

#include "calendar_fixture.h"
#include "storage/sql/run_support.h"

namespace qoro_data::test {
namespace {

using namespace std::string_literals;
using namespace ::testing;

Meeting FullMeeting() {
  return {"m1",
          "host",
          "host name",
          "Weekly Standup",
          5'000'000'000,
          2,
          "master",
          "private description",
          "occurrence",
          3,
          4,
          5,
          6,
          7,
          8,
          9,
          1,
          10,
          11,
          12,
          "\0peo\0ple"s,
          {{"m1", 1, "topic", "share", "preview", "url", 2, 3, "private passcode", 4, "frame"}},
          {{"m1", "machine", "machine name", 1, 2, "topic", "/first", 31},
           {"m1", "", "", 1, 2, "", "/second", 32}},
          {{"ada", "Ada", "private hello", 1, "<hello/>"}, {"ada", "Ada", "bye", 2, "<bye/>"}},
          {1, {{"file", "owner", "jid", "name", "link", "ext", 1, 2, 3}}},
          {2, {{"link", "Ada", 1, 7}}},
          {"m1", "Ada", "ada", 1, "sum\0mary"s, "", "summary", "file", "private overview"}};
}

Meeting WithoutDetails(Meeting meeting) {
  meeting.cloud_recordings.clear();
  meeting.local_recordings.clear();
  meeting.chat_items.clear();
  meeting.history_files = {};
  meeting.third_files = {};
  meeting.summary = {};
  return meeting;
}

Meetings Numbered(int count) {
  Meetings meetings;
  for (int n = 0; n < count; ++n)
    meetings.push_back({.meeting_id = Dvn::IntToString(n), .topic = "Review", .start_time = n});
  return meetings;
}

class HistoryTest : public CalendarTest {
 public:
  void SaveWhole(const Meeting& meeting) {
    ASSERT_TRUE(calendar().SaveHistoryMeetings({meeting}) &&
                calendar().SaveHistoryFiles(meeting.meeting_id, meeting.history_files) &&
                calendar().SaveThirdFiles(meeting.meeting_id, meeting.third_files));
  }
};

TEST_F(HistoryTest, AMeetingOutlastsARestartWithAllItsDetails) {
  const Meeting meeting = FullMeeting();
  SaveWhole(meeting);
  Reopen();

  Meetings read;
  EXPECT_TRUE(
      calendar().GetRecentHistoryMeetings(1, read) && calendar().GetHistoryMeetingById("m1", read) &&
      calendar().GetHistoryMeetingByMeetingNumberAndOccurenceTime(5'000'000'000, "occurrence", read) &&
      calendar().GetHistoryMeetingByMeetingNumberAndOccurenceTime(2, "occurrence", read) &&
      calendar().GetHistoryMeetingsInRange(6, 7, read));
  EXPECT_EQ(read, Meetings(5, meeting));
  CalendarHistoryFiles_s files;
  CalendarThirdFiles_s links;
  EXPECT_TRUE(calendar().GetHistoryFiles("m1", &files) && files == meeting.history_files);
  EXPECT_TRUE(calendar().GetThirdFiles("m1", &links) && links == meeting.third_files);

  RawDB file(File(kHistory));
  EXPECT_THAT(file.Rows("select user_id_with_timestamp from qoro_calendar_history_chat_item"),
              ElementsAre("ada_1", "ada_2"));
  EXPECT_EQ(file.Value("select * from qoro_calendar_history_third_files"), "Ada_1|m1|link|Ada|1|7");
  EXPECT_EQ(
      file.Value("select typeof(protobuf_serialize_next_steps) from qoro_calendar_meeting_vexo_summary"),
      "blob");
  EXPECT_FALSE(log.Contains("private") || log.Contains("Standup"));

  file.Run("update qoro_calendar_history_meeting_base set protobuf_serialize_participants='old text';");
  EXPECT_EQ(All().at(0).protobuf_serialize_participants, "old text");
}

TEST_F(HistoryTest, ReadsPickTheirMeetings) {
  const Meeting early{.meeting_id = "early",
                      .meeting_no = 7,
                      .occurence_time = "a",
                      .schedule_time = 10,
                      .schedule_end_time = 20};
  const Meeting late{.meeting_id = "late", .meeting_no = 0, .schedule_time = 30, .schedule_end_time = 40};
  calendar().SaveHistoryMeetings({{.meeting_id = "early"}, early, late});
  EXPECT_THAT(All(), ElementsAre(late, early));

  Meetings read;
  EXPECT_TRUE(calendar().GetRecentHistoryMeetings(0, read) &&
              calendar().GetHistoryMeetingsInRange(20, 30, read) &&
              calendar().GetHistoryMeetingByMeetingNumberAndOccurenceTime(7, "b", read));
  EXPECT_FALSE(calendar().GetHistoryMeetingByMeetingNumberAndOccurenceTime(0, "", read));
  EXPECT_THAT(read, IsEmpty());
  EXPECT_TRUE(calendar().GetHistoryMeetingsInRange(19, 30, read) &&
              calendar().GetHistoryMeetingsWithoutNumber(read));
  EXPECT_THAT(read, ElementsAre(early, late));
}

TEST_F(HistoryTest, ASaveStoresDetailsOnlyWithTheFlagAndNeverTheFiles) {
  Meeting meeting = FullMeeting();
  meeting.has_detail = 0;
  calendar().SaveHistoryMeetings({meeting});
  calendar().SetHistoryMeetingHasDetail("m1", meeting.has_detail = 1);
  EXPECT_THAT(All(), ElementsAre(WithoutDetails(meeting)));

  meeting.cloud_recordings.insert(meeting.cloud_recordings.begin(),
                                  {.meeting_id = "another", .topic = "replaced"});
  calendar().SaveHistoryMeetings({meeting});
  EXPECT_FALSE(calendar().SaveHistoryMeetings({}) || calendar().SaveHistoryFiles("m1", {.status = 5}));
  meeting.cloud_recordings = FullMeeting().cloud_recordings;
  meeting.history_files = {.status = 5};
  meeting.third_files = {};
  EXPECT_THAT(All(), ElementsAre(meeting));
}

TEST_F(HistoryTest, AChangeRightAfterASaveWins) {
  using Change = std::function<bool(Meeting&)>;
  const Change changes[] = {[&](Meeting& m) {
                              m.local_recordings.pop_back();
                              return calendar().DeleteLocalRecording(32);
                            },
                            [&](Meeting& m) {
                              m.summary = {};
                              m.has_meeting_summary = 0;
                              return calendar().DeleteMeetingSummary("m1");
                            },
                            [&](Meeting& m) {
                              m.summary = {};
                              m.cloud_recordings.clear();
                              return calendar().SetHistoryMeetingHasDetail("m1", m.has_detail = 0);
                            },
                            [&](Meeting& m) {
                              m.summary = {};
                              m.cloud_recordings.clear();
                              m.chat_items.clear();
                              return calendar().ClearHistoryMeetingDetails() &&
                                     calendar().SetHistoryMeetingHasDetail("m1", 1);
                            },
                            [&](Meeting& m) {
                              m.summary.overview = "edited";
                              return calendar().SaveMeetingSummary(m.summary);
                            }};
  for (const Change& change : changes) {
    Meeting meeting = FullMeeting();
    // These keep the worker busy.
    calendar().SaveHistoryMeetings(Numbered(50));
    SaveWhole(meeting);
    EXPECT_TRUE(change(meeting));
    EXPECT_EQ(All().at(0), meeting) << &change - changes;
  }

  calendar().SaveHistoryMeetings(Numbered(50));
  calendar().SaveHistoryMeetings({FullMeeting()});
  EXPECT_TRUE(calendar().DeleteHistoryMeeting("m1"));
  EXPECT_EQ(All().size(), 50u);
  EXPECT_THAT(Find("standup"), IsEmpty());
}

TEST_F(HistoryTest, ClearingLeavesOnlyTheVersionAndTheThirdFiles) {
  calendar().SetUseTime(5);
  calendar().SaveHistoryMeetings(Numbered(50));
  SaveWhole(FullMeeting());
  EXPECT_TRUE(calendar().ClearAllHistoryMeetings());
  EXPECT_THAT(All(), IsEmpty());
  EXPECT_THAT(Find("review"), IsEmpty());
  EXPECT_EQ(RawDB(File(kHistory)).Value("select * from qoro_calendar_history_key_value"), "version|1.1.6");
  CalendarThirdFiles_s links;
  EXPECT_TRUE(calendar().GetThirdFiles("m1", &links) && links.files == FullMeeting().third_files.files);

  const Meeting bare = WithoutDetails(FullMeeting());
  calendar().SaveHistoryMeetings({bare});
  Meeting withLinks = bare;
  withLinks.third_files.files = links.files;
  EXPECT_THAT(All(), ElementsAre(withLinks));
  EXPECT_THAT(Find("standup"), ElementsAre("m1"));
}

// A user's name or id is stored up to its first zero byte, and so is a key made of it: items of one user at
// two times are two, and one at one time is kept once, however its name goes on.
TEST_F(HistoryTest, ChatItemsAndLinksOfANameWithAZeroByteAreKeptByTheirTimes) {
  Meeting meeting = WithoutDetails(FullMeeting());
  meeting.chat_items = {{.user_id = "ada\0one"s, .send_timestamp = 1},
                        {.user_id = "ada\0two"s, .send_timestamp = 2},
                        {.user_id = "ada\0three"s, .send_msg = "replaced", .send_timestamp = 2}};
  calendar().SaveHistoryMeetings({meeting});
  ASSERT_TRUE(calendar().SaveThirdFiles(
      "m1", {.status = 1,
             .files = {{.share_user_name = "Ada\0one"s, .share_time = 1},
                       {.share_user_name = "Ada\0two"s, .share_time = 2},
                       {.share_link = "replaced", .share_user_name = "Ada\0three"s, .share_time = 2}}}));

  const Meetings read = All();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_THAT(read[0].chat_items,
              UnorderedElementsAre(
                  CalendarHistoryChatItem_s{.user_id = "ada", .send_timestamp = 1},
                  CalendarHistoryChatItem_s{.user_id = "ada", .send_msg = "replaced", .send_timestamp = 2}));
  EXPECT_THAT(read[0].third_files.files,
              UnorderedElementsAre(
                  CalendarThirdFile_s{.share_user_name = "Ada", .share_time = 1},
                  CalendarThirdFile_s{.share_link = "replaced", .share_user_name = "Ada", .share_time = 2}));
}

TEST_F(HistoryTest, AClearReportsAFailedStepAndStillRunsTheOthers) {
  SaveWhole(FullMeeting());
  WaitForWorkers();
  RawDB(File(kHistory))
      .Run(
          "create trigger refuse before delete on qoro_calendar_cloud_recording begin select raise(abort, 'no'); end;");
  EXPECT_FALSE(calendar().ClearHistoryMeetingDetails());
  EXPECT_THAT(All().at(0).chat_items, IsEmpty());
  EXPECT_FALSE(calendar().ClearAllHistoryMeetings());
  EXPECT_THAT(All(), IsEmpty());
}

TEST_F(HistoryTest, ADeleteOfASummaryWhoseFlagStaysIsFalse) {
  SaveWhole(FullMeeting());
  WaitForWorkers();
  RawDB(File(kHistory))
      .Run(
          "create trigger refuse before update on qoro_calendar_history_meeting_base begin select "
          "raise(abort, 'no'); end;");
  EXPECT_FALSE(calendar().DeleteMeetingSummary("m1"));
  EXPECT_EQ(All().at(0).has_meeting_summary, FullMeeting().has_meeting_summary);
}

TEST_F(HistoryTest, AStatusThatIsNotStoredMakesTheSaveOfFilesFalse) {
  for (const char* refused : {"insert", "update"}) {
    SCOPED_TRACE(refused);
    RawDB(File(kHistory))
        .Run("create trigger refuse before " + std::string(refused) +
             " on qoro_calendar_history_meeting_ext begin select raise(abort, 'no'); end;");
    EXPECT_FALSE(calendar().SaveHistoryFiles("m1", FullMeeting().history_files));
    EXPECT_FALSE(calendar().SaveThirdFiles("m1", FullMeeting().third_files));
    RawDB(File(kHistory)).Run("drop trigger refuse;");
  }
}

TEST_F(HistoryTest, TwoThreadsMayReadTheSettingsAtOnce) {
  ASSERT_TRUE(calendar().SetUseTime(7));
  const auto read = [this] {
    for (int n = 0; n < 500; ++n) {
      int64_t time = 0;
      EXPECT_TRUE(calendar().GetUseTime(&time));
      EXPECT_EQ(time, 7);
    }
  };
  std::jthread other(read);
  read();
}

TEST_F(HistoryTest, AReadDuringASaveGivesEachMeetingOnce) {
  const Meetings meetings = Numbered(100);
  calendar().SaveHistoryMeetings(meetings);
  WaitForWorkers();
  for (int round = 0; round < 200; ++round) {
    if (round % 20 == 0) calendar().SaveHistoryMeetings(meetings);
    Meetings read;
    ASSERT_TRUE(calendar().GetHistoryMeetingsWithoutNumber(read));
    ASSERT_EQ(read.size(), meetings.size());
  }
}

// The worker's reads are slow for a while, as on a loaded disk, so that its batch holds the file past the
// bound on a wait for a host's transaction, one statement at a time.
std::atomic<bool> slowWorkerReads = false;
std::atomic<bool> workerSlowed = false;
std::chrono::steady_clock::time_point slowUntil;

bool SlowWorkerRead() {
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  if (!std::string_view(name).starts_with("qoro.calendar") || !slowWorkerReads) return false;
  const auto now = std::chrono::steady_clock::now();
  if (!workerSlowed) {
    slowUntil = now + kTurnWait + std::chrono::milliseconds(500);
    workerSlowed = true;
    workerSlowed.notify_all();
  }
  if (now < slowUntil) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return false;
}

TEST_F(HistoryTest, CallsBesideALongHistorySyncRunBetweenItsPartsAndTheirWritesOutlastARestart) {
  ASSERT_TRUE(calendar().SaveHistoryMeetings(Numbered(3000)));
  Reopen();
  const Meeting meeting = FullMeeting();
  slowWorkerReads = true;
  SetReadCutShortHook(&SlowWorkerRead);
  Meetings sync;
  for (int n = 3000; n < 4000; ++n) sync.push_back({.meeting_id = Dvn::IntToString(n), .topic = "Sync"});
  ASSERT_TRUE(calendar().SaveHistoryMeetings(sync));
  workerSlowed.wait(false);

  // The worker gives the file back between parts of the sync, so that the calls run in between.
  Meetings stored;
  EXPECT_TRUE(calendar().GetRecentHistoryMeetings(-1, stored));
  EXPECT_LT(stored.size(), 4000u);
  Meetings found;
  EXPECT_TRUE(calendar().GetHistoryMeetingById("7", found));
  EXPECT_THAT(found, ElementsAre(Field(&Meeting::meeting_id, "7")));
  EXPECT_TRUE(calendar().SetOfflineCacheEnabled(true));
  EXPECT_TRUE(calendar().SaveHistoryFiles("7", meeting.history_files));
  slowWorkerReads = false;
  SetReadCutShortHook(nullptr);

  Reopen();
  EXPECT_EQ(All().size(), 4000u);
  bool enabled = false;
  EXPECT_TRUE(calendar().GetOfflineCacheEnabled(&enabled) && enabled);
  CalendarHistoryFiles_s files;
  EXPECT_TRUE(calendar().GetHistoryFiles("7", &files));
  EXPECT_EQ(files.status, meeting.history_files.status);
  EXPECT_EQ(files.files.size(), meeting.history_files.files.size());
}

TEST_F(HistoryTest, SearchFindsTopicsByPrefixAndTimeNewestFirst) {
  calendar().SaveHistoryMeetings(Numbered(105));
  calendar().SaveHistoryMeetings(
      {FullMeeting(), {.meeting_id = "3", .topic = "Renamed", .description = "standup"}});
  calendar().SetHistoryMeetingHasDetail("m1", 0);

  const auto hits = Search("weekly stand");
  ASSERT_EQ(hits.size(), 1u);
  Meeting reported = WithoutDetails(FullMeeting());
  reported.participants_size = -1;
  reported.end_time = -1;
  reported.has_meeting_summary = 0;
  reported.protobuf_serialize_participants = reported.meeting_master_event_id = "";
  EXPECT_EQ(hits[0].meeting, reported);
  EXPECT_EQ(hits[0].offsets, "3 0 0 6 3 1 7 7");

  EXPECT_THAT(Find("stand"), ElementsAre("m1"));
  EXPECT_THAT(Find("rev"), AllOf(SizeIs(100), Contains("104"), Not(Contains("4"))));
  EXPECT_THAT(Find("rev", 2, 5), ElementsAre("5", "4", "2"));
  EXPECT_THAT(Find("rev", 0, 1), ElementsAre("1", "0"));
  EXPECT_THAT(Find("rev", 1, 0), IsEmpty());
  EXPECT_THAT(Find("\"rev"), IsEmpty());
  Text requestID;
  EXPECT_FALSE(calendar().SearchHistoryMeetings(requestID, {"rev"}) ||
               calendar().SearchHistoryMeetings(requestID, {"", 0, 0, [](auto&&...) {}}));
  EXPECT_EQ(requestID, "");
}

TEST_F(HistoryTest, SettingsOutlastARestart) {
  bool enabled = true;
  std::array<int64_t, 5> times{};
  const auto read = [&] {
    return calendar().GetOfflineCacheEnabled(&enabled) &&
           calendar().GetCacheTimeRange(&times[0], &times[1]) &&
           calendar().GetOneUserCacheTimeRange(&times[2], &times[3]) && calendar().GetUseTime(&times[4]);
  };
  EXPECT_TRUE(read() && !enabled);
  EXPECT_THAT(times, Each(-1));

  EXPECT_TRUE(calendar().SetOfflineCacheEnabled(true) && calendar().SetCacheTimeRange(1, 2) &&
              calendar().SetOneUserCacheTimeRange(3, -4) && calendar().SetUseTime(INT64_MAX));
  Reopen();
  EXPECT_TRUE(read() && enabled);
  EXPECT_THAT(times, ElementsAre(1, 2, 3, -4, INT64_MAX));
}

}  // namespace
}  // namespace qoro_data::test
