#pragma once

#include "storage/table.h"

namespace qoro_data {

// PENDING
class VURPersonalFolderTable : public Table {
 public:
  VURPersonalFolderTable() : Table("qoro_mm_personal_folder") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

// PENDING
class VURFrequentlyUsedSessionTable : public Table {
 public:
  VURFrequentlyUsedSessionTable() : Table("qoro_mm_frequently_used_session") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

// PENDING
class VURSessionTabsTable : public Table {
 public:
  VURSessionTabsTable() : Table("qoro_mm_session_tabs") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

}  // namespace qoro_data
