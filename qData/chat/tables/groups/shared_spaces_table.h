#pragma once

#include "storage/table.h"

namespace qoro_data {

// PENDING
class VURSharedSpacesTable : public Table {
 public:
  VURSharedSpacesTable() : Table("qoro_mm_shared_spaces_index") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

}  // namespace qoro_data
