#pragma once

#include "storage/table.h"

namespace qoro_data {

// PENDING
class PrivateStoreTable : public Table {
 public:
  PrivateStoreTable() : Table("qoro_mm_private_store") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

}  // namespace qoro_data
