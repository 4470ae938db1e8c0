/*
 * Stores one past meeting in the calendar databases, then finds it again by a keyword search whose
 * answer comes through a callback. Both functions open the databases themselves, so neither relies
 * on the other having done so.
 */
#include "host.h"
#include "qdata/calendar/calendar_data.h"

namespace example {
namespace {

using namespace qoro_data;

IQXCalendarDBData& OpenCalendar(Host& host) {
  IQXCalendarDBData& calendar = *host.client().GetCalendarDBData();
  Check(calendar.Init(kUserID), "opening the calendar databases");
  return calendar;
}

void Store(Host& host) {
  Check(OpenCalendar(host).SaveHistoryMeetings(
            {{.meeting_id = "meeting-1", .host_name = "Ada", .topic = "Weekly standup"}}),
        "storing the past meeting");
  Say("A past meeting of the calendar.");
}

void ReadBack(Host& host) {
  bool answered = false;
  const auto print = [&answered](const Text& /*requestID*/, const auto& hits) {
    Check(!hits.empty(), "finding the past meeting");
    Say("A search for \"stand\" finds: ", hits[0].meeting.topic, ", hosted by ", hits[0].meeting.host_name);
    answered = true;
  };
  Text requestID;
  Check(OpenCalendar(host).SearchHistoryMeetings(requestID, {.keyword = "stand", .callback = print}),
        "searching");
  // The callback writes to a local variable, so this function must not return before it has run.
  host.RunUntil([&answered] { return answered; });
}

const Step kStep(80, "Calendar", Store, ReadBack);

}  // namespace
}  // namespace example
