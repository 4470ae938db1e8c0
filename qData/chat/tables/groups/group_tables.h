#pragma once

#include "storage/table.h"

namespace qoro_data {

// PENDING
class VURGroupTable : public Table {
 public:
  VURGroupTable() : Table("qoro_mm_group") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

// PENDING
class VURGroupMemberTable : public Table {
 public:
  VURGroupMemberTable() : Table("qoro_mm_groupmember") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

}  // namespace qoro_data
