/*
 * Keeps the database handles under an empty table name and creates no schema.
 */
#pragma once

#include "storage/table.h"

namespace qoro_data {

// PENDING
class MessageTableRegistry : public Table {
 public:
  MessageTableRegistry() : Table("") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

}  // namespace qoro_data
