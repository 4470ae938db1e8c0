#pragma once

#include "storage/table.h"

namespace qoro_data {

// PENDING
class VURFileTable : public Table {
 public:
  VURFileTable() : Table("qoro_mm_file") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

}  // namespace qoro_data
