/*
 * Gives the calendar tests a folder opened on construction and helpers that turn work done by the
 * module's workers into plain return values. Open, All and Search wait for the workers, so a test
 * can read right after it has posted saves. Reopen restarts the module first and then opens the
 * default folder, whichever folder was open before.
 */
#pragma once

#include "qdata/calendar/calendar_data.h"
#include "support/module_fixture.h"

namespace qoro_data::test {

using Meeting = CalendarHistoryMeeting_s;
using Meetings = std::vector<Meeting>;

inline constexpr char kHistory[] = "calendar-history-meeting";
inline constexpr char kFiles[] = "calendar-file";
inline constexpr char kAutoCalls[] = "auto-call";

// A module with the calendar of the folder "user" open.
class CalendarTest : public ModuleTest {
 public:
  CalendarTest() { Open(); }

  IQXCalendarDBData& calendar() { return *client().GetCalendarDBData(); }

  void Open(const Text& folderName = "user") {
    EXPECT_TRUE(calendar().Init(folderName));
    WaitForWorkers();
  }
  void Reopen() {
    Restart();
    Open();
  }
  DBFile File(const Text& stem) const { return KeyedFile("user/calendar/" + stem + ".enc.db"); }

  // Once the saves have run.
  Meetings All() {
    WaitForWorkers();
    Meetings meetings;
    EXPECT_TRUE(calendar().GetRecentHistoryMeetings(-1, meetings));
    return meetings;
  }

  std::vector<SearchHistoryMeetingResult_s> Search(const Text& keyword, int64_t start = 0, int64_t end = 0) {
    std::vector<SearchHistoryMeetingResult_s> hits;
    Text requestID;
    // Not a value a request gets, so a callback that never runs fails the id comparison below.
    Text answeredID = "none";
    const auto keep = [&](const Text& id, const auto& results) {
      answeredID = id;
      hits = results;
    };
    // The callback holds references to locals of this call, so the wait has to come before the
    // return.
    EXPECT_TRUE(calendar().SearchHistoryMeetings(requestID, {keyword, start, end, keep}));
    WaitForWorkers();
    EXPECT_EQ(answeredID, requestID);
    return hits;
  }

  // The ids of the hits.
  std::vector<Text> Find(const Text& keyword, int64_t start = 0, int64_t end = 0) {
    std::vector<Text> ids;
    for (const auto& hit : Search(keyword, start, end)) ids.push_back(hit.meeting.meeting_id);
    return ids;
  }
};

}  // namespace qoro_data::test
