#pragma once

#include <algorithm>
#include <ctime>
#include <initializer_list>

#include "phone/phone_log.h"
#include "storage/sql/row.h"

// What the ringtone tables and the camera-effect table share.
namespace qoro_data {

// The time that their rows carry: now, with the UTC calendar fields taken as local time. Stored rows and the
// host count on that shift.
inline int64_t ShiftedNow() {
  const std::time_t now = Dvn::Time::Now().ToTimeT();
  std::tm fields{};
  gmtime_r(&now, &fields);
  return std::mktime(&fields);
}

// Whether the row has exactly these columns. Logs why not.
inline bool HasColumnTypes(const Row& row, std::initializer_list<int> types, const char* logTag) {
  if (row.ColumnCount() != static_cast<int>(types.size())) {
    QLOG(kError) << logTag << " query but not returned " << types.size() << " columns";
    return false;
  }
  int column = 0;
  if (std::ranges::all_of(types, [&](int type) { return row.TypeOf(column++) == type; })) return true;
  PHONE_LOG(kError) << logTag << " the column type does not match";
  return false;
}

}  // namespace qoro_data
