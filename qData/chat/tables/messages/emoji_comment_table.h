#pragma once

#include "storage/table.h"

namespace qoro_data {

// PENDING
class EmojiCommentTable : public Table {
 public:
  EmojiCommentTable() : Table("emoji_comment_table") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

}  // namespace qoro_data
