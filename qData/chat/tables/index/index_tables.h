#pragma once

#include "storage/table.h"

namespace qoro_data {

// PENDING
// The eight tables of the index database.
struct ChatIndexTables {
  // Both handles are the index connection's. The tokenizer's registration has been posted. Null handles
  // detach.
  void Attach(DBHandles /*handles*/) {}
};

}  // namespace qoro_data
