#pragma once

#include "storage/table.h"

namespace qoro_data {

// PENDING
class MeetCardEditInfoTable : public Table {
 public:
  MeetCardEditInfoTable() : Table("qoro_mm_meet_card_edit_table") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

}  // namespace qoro_data
