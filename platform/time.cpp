#include "platform/time.h"

#include <atomic>
#include <ctime>
#include <thread>

namespace Dvn {
namespace {

Clock systemClock;
std::atomic<Clock*> currentClock = &systemClock;

std::tm CalendarFields(Time time, bool local) {
  const std::time_t seconds =
      std::chrono::floor<std::chrono::seconds>(std::chrono::microseconds(time.ToInternalValue())).count();
  std::tm fields{};
  (local ? localtime_r : gmtime_r)(&seconds, &fields);
  return fields;
}

}  // namespace

Time Time::Now() { return currentClock.load()->Now(); }

Time::Exploded Time::Explode(bool local) const {
  const std::tm fields = CalendarFields(*this, local);
  const int64_t withinSecond = (microseconds_ % 1'000'000 + 1'000'000) % 1'000'000;
  return {.year = fields.tm_year + 1900,
          .month = fields.tm_mon + 1,
          .day_of_week = fields.tm_wday,
          .day_of_month = fields.tm_mday,
          .hour = fields.tm_hour,
          .minute = fields.tm_min,
          .second = fields.tm_sec,
          .millisecond = static_cast<int>(withinSecond / 1'000)};
}

TimeDelta Time::LocalOffset() const { return std::chrono::seconds(CalendarFields(*this, true).tm_gmtoff); }

Time Clock::Now() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return Time() + std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch);
}

void Clock::Sleep(TimeDelta span) {
  std::this_thread::sleep_for(std::chrono::microseconds(span.InMicroseconds()));
}

void SetClock(Clock* clock) { currentClock = clock ? clock : &systemClock; }

void Sleep(TimeDelta span) { currentClock.load()->Sleep(span); }

}  // namespace Dvn
