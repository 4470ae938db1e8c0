#pragma once

#include "storage/table.h"

namespace qoro_data {

// PENDING
class VURMentionGroupTable : public Table {
 public:
  VURMentionGroupTable() : Table("qoro_mm_mention_group_table") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

}  // namespace qoro_data
