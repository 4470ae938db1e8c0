#pragma once

#include <chrono>
#include <compare>
#include <cstdint>

namespace Dvn {

class TimeDelta {
 public:
  constexpr TimeDelta() = default;
  template <class Rep, class Period>
  constexpr TimeDelta(std::chrono::duration<Rep, Period> span) : span_(span) {}

  constexpr int64_t InMicroseconds() const { return span_.count(); }
  constexpr int64_t InMilliseconds() const { return span_.count() / 1'000; }
  constexpr int64_t InSeconds() const { return span_.count() / 1'000'000; }
  constexpr int64_t InMinutes() const { return InSeconds() / 60; }

  friend constexpr auto operator<=>(const TimeDelta&, const TimeDelta&) = default;

 private:
  std::chrono::microseconds span_{0};
};

// A point on the wall clock, in microseconds since 1970. The wall clock can be set back.
class Time {
 public:
  struct Exploded {
    int year = 0;
    int month = 0;        // 1 to 12
    int day_of_week = 0;  // 0 is Sunday
    int day_of_month = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
  };

  constexpr Time() = default;

  static Time Now();
  static Time MM_Now() { return Now(); }

  static constexpr Time FromInternalValue(int64_t microseconds) { return Time(microseconds); }
  // Values beyond the range of a Time give its nearest end.
  static constexpr Time FromTimeT(int64_t seconds) { return Scaled(seconds, 1'000'000); }
  static constexpr Time FromTimeTInMS(int64_t milliseconds) { return Scaled(milliseconds, 1'000); }

  constexpr bool IsNull() const { return microseconds_ == 0; }
  constexpr int64_t ToInternalValue() const { return microseconds_; }
  constexpr int64_t ToTimeT() const { return microseconds_ / 1'000'000; }
  constexpr int64_t ToTimeTInMS() const { return microseconds_ / 1'000; }

  // The calendar fields in the local time zone, or in UTC.
  Exploded Explode(bool local) const;
  // How far the local time zone is ahead of UTC at this time.
  TimeDelta LocalOffset() const;

  friend constexpr auto operator<=>(const Time&, const Time&) = default;
  friend constexpr TimeDelta operator-(Time a, Time b) {
    return std::chrono::microseconds(a.microseconds_ - b.microseconds_);
  }
  friend constexpr Time operator+(Time a, TimeDelta b) { return Time(a.microseconds_ + b.InMicroseconds()); }
  friend constexpr Time operator-(Time a, TimeDelta b) { return Time(a.microseconds_ - b.InMicroseconds()); }

 private:
  explicit constexpr Time(int64_t microseconds) : microseconds_(microseconds) {}

  static constexpr Time Scaled(int64_t value, int64_t unit) {
    if (value > INT64_MAX / unit) return Time(INT64_MAX);
    if (value < INT64_MIN / unit) return Time(INT64_MIN);
    return Time(value * unit);
  }

  int64_t microseconds_ = 0;
};

// Where the time comes from. This base is the system's clock; any thread may call it.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Time Now();
  virtual void Sleep(TimeDelta span);
};

// `clock` must outlive its use. Null brings the system's clock back.
void SetClock(Clock* clock);

void Sleep(TimeDelta span);

}  // namespace Dvn
