#include "storage/sql/row.h"

namespace qoro_data {

int Row::IndexOf(const char* name) const {
  for (int column = 0; column < count_; ++column) {
    if (sqlite3_stricmp(sqlite3_column_name(statement_, column), name) == 0) return column;
  }
  return -1;
}

const std::vector<int>& Row::PositionsOf(const char* const* names, size_t count) const {
  if (names_ != names) {
    names_ = names;
    positions_.resize(count);
    for (size_t i = 0; i < count; ++i) positions_[i] = IndexOf(names[i]);
  }
  return positions_;
}

}  // namespace qoro_data
