#pragma once

#include "storage/table.h"

namespace qoro_data {

// PENDING
class MessageSendInfoTable : public Table {
 public:
  MessageSendInfoTable() : Table("mm_msg_send_table") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

// PENDING
class MessageTmpTable : public Table {
 public:
  MessageTmpTable() : Table("mm_msg_tmp_table") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

}  // namespace qoro_data
