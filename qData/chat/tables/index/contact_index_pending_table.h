#pragma once

#include "storage/table.h"

namespace qoro_data {

// PENDING
class VURContactIndexPendingTable : public Table {
 public:
  VURContactIndexPendingTable() : Table("qoro_mm_contact_idx_Pending") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

}  // namespace qoro_data
