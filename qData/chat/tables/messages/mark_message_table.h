#pragma once

#include "storage/table.h"

namespace qoro_data {

// PENDING
class MarkMessageTable : public Table {
 public:
  MarkMessageTable() : Table("qoro_mm_mark_msg_table") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

}  // namespace qoro_data
