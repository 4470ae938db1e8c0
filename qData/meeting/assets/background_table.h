#pragma once

#include "meeting/item_list.h"
#include "meeting/meeting_table.h"
#include "qdata/meeting/backgrounds.h"
#include "storage/files/db_files.h"

namespace qoro_data {

// What scene and video backgrounds share: rows that are known by the path of a file. An empty path is
// refused.
class BackgroundTable : public MeetingTable {
 public:
  explicit BackgroundTable(TableLayout layout) : MeetingTable({}, std::move(layout)) {}

  bool DeleteByPath(const Text& path) { return Run(DeleteStatement(path)); }

  // Sets a column of the row, and then the field of the listed item if there is one.
  template <class Item, class T>
  bool Set(std::vector<Item>& items, const Text& path, const char* column, T Item::*field, const T& value) {
    if (path.IsEmpty() ||
        !Run(Statement("UPDATE '%s' SET " + Text(column) + " = ? WHERE path = ?;", value, path)))
      return false;
    if (Item* listed = FindBy(items, &Item::path, path)) listed->*field = value;
    return true;
  }

  // Takes the items whose files are missing or empty out of the list and the table, and gives their number.
  template <class Item>
  int RemoveMissing(std::vector<Item>& items) {
    SQLExecParams deletes;
    const size_t removed = std::erase_if(items, [&](const Item& item) {
      if (item.type == kUncheckedBackgroundType || RowOfFileStays(item.path)) return false;
      deletes.push_back(DeleteStatement(item.path));
      return true;
    });
    RunEach(std::move(deletes));
    return static_cast<int>(removed);
  }

 private:
  SQLExecParam DeleteStatement(const Text& path) const {
    return path.IsEmpty() ? SQLExecParam() : Statement("delete from '%s' where path=?;", path);
  }
};

}  // namespace qoro_data
