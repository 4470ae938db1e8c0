#pragma once

#include <initializer_list>

#include "phone/phone_log.h"
#include "storage/sql/row.h"

namespace qoro_data {

// Whether the row has exactly these columns. Logs why not.
inline bool HasColumnTypes(const Row& row, std::initializer_list<int> types, const char* logTag) {
  if (row.ColumnCount() != static_cast<int>(types.size())) {
    QLOG(kError) << logTag << " query but not returned " << types.size() << " columns";
    return false;
  }
  if (row.HasTypes(types)) return true;
  PHONE_LOG(kError) << logTag << " the column type does not match";
  return false;
}

}  // namespace qoro_data
