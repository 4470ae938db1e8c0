#pragma once

#include "storage/table.h"

namespace qoro_data {

// PENDING
class ReplyDraftTable : public Table {
 public:
  ReplyDraftTable() : Table("qx_reply_draft") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

// PENDING
class DraftItemTable : public Table {
 public:
  DraftItemTable() : Table("qx_draft_item") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

}  // namespace qoro_data
