#pragma once

#include "storage/table.h"

namespace qoro_data {

// PENDING
class VURSearchTable : public Table {
 public:
  VURSearchTable() : Table("qoro_mm_search") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

}  // namespace qoro_data
