#pragma once

#include <ctime>
#include <mutex>

#include "platform/time.h"

namespace qoro_data {

// The time that the rows of some tables carry: now in seconds, with the UTC calendar fields taken as local
// time. Stored rows and the host count on that shift.
inline int64_t ShiftedNow() {
  const std::time_t now = Dvn::Time::Now().ToTimeT();
  std::tm fields{};
  gmtime_r(&now, &fields);
  // mktime reloads the time zone, under a lock that ThreadSanitizer cannot see.
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  return std::mktime(&fields);
}

}  // namespace qoro_data
