#pragma once

#include "storage/table.h"

namespace qoro_data {

// PENDING
class VURChatSessionTable : public Table {
 public:
  VURChatSessionTable() : Table("qoro_mm_session") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

}  // namespace qoro_data
