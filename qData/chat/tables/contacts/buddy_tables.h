#pragma once

#include "storage/table.h"

namespace qoro_data {

// PENDING
class VURBuddyTable : public Table {
 public:
  VURBuddyTable() : Table("qoro_mm_buddy") {}
  void SetKeyMode(int /*idKind*/) {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

// PENDING
class VURBuddyAsyncTable : public Table {
 public:
  VURBuddyAsyncTable() : Table("qoro_mm_async_buddy") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

}  // namespace qoro_data
