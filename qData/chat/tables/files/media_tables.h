#pragma once

#include "storage/table.h"

namespace qoro_data {

// PENDING
class CGiphyInfoTable : public Table {
 public:
  CGiphyInfoTable() : Table("qoro_giphy_info") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

// PENDING
class LinkMetaInfoTable : public Table {
 public:
  LinkMetaInfoTable() : Table("qoro_mm_link_meta_info") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

// PENDING
class qHuddleViewBgTable : public Table {
 public:
  qHuddleViewBgTable() : Table("qoro_mm_huddle_view_bg") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

// PENDING
class VURCustomEmojisTable : public Table {
 public:
  VURCustomEmojisTable() : Table("qoro_mm_custom_emojis") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

}  // namespace qoro_data
