#pragma once

#include "storage/table.h"

namespace qoro_data {

// PENDING
class VURAtEventTable : public Table {
 public:
  VURAtEventTable() : Table("qoro_mm_atevent") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

}  // namespace qoro_data
