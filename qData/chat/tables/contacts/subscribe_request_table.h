#pragma once

#include "storage/table.h"

namespace qoro_data {

// PENDING
class VURSubscribeReqTable : public Table {
 public:
  VURSubscribeReqTable() : Table("qoro_mm_subscribe_request") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

}  // namespace qoro_data
