#pragma once

#include "storage/table.h"

namespace qoro_data {

// PENDING
class qCallHistoryTable : public Table {
 public:
  qCallHistoryTable() : Table("qoro_mm_call_history") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

// PENDING
class VURMissedCallTable : public Table {
 public:
  VURMissedCallTable() : Table("qoro_mm_missed_call") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

}  // namespace qoro_data
