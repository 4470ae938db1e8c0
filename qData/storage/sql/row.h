#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "qdata/types.h"

namespace qoro_data {

// The current row of a running statement. A column that is NULL or that the row does not have reads as 0 or
// empty. One Row serves all rows of one run.
class Row {
 public:
  explicit Row(sqlite3_stmt* statement) : statement_(statement), count_(sqlite3_column_count(statement)) {}

  int ColumnCount() const { return count_; }
  bool Has(int column) const { return column >= 0 && column < count_; }
  // SQLITE_INTEGER, SQLITE_TEXT and so on.
  int TypeOf(int column) const { return Has(column) ? sqlite3_column_type(statement_, column) : SQLITE_NULL; }
  // Whether its first columns are of these types.
  bool HasTypes(std::initializer_list<int> types) const {
    int column = 0;
    return std::ranges::all_of(types, [&](int type) { return TypeOf(column++) == type; });
  }
  bool IsNull(int column) const { return TypeOf(column) == SQLITE_NULL; }
  // Ignores case; -1 when there is no such column.
  int IndexOf(const char* name) const;

  // A NULL text, and a column that the row does not have, leave `field` as it is.
  template <class T>
  void Read(int column, T& field) const {
    if (!Has(column)) return;
    if constexpr (std::derived_from<T, Text>) {
      if (const std::string_view bytes = Bytes(column); bytes.data()) field.Assign(bytes);
    } else if constexpr (std::same_as<T, std::string>) {
      if (const std::string_view bytes = Bytes(column); bytes.data()) field.assign(bytes);
    } else if constexpr (std::floating_point<T>) {
      field = static_cast<T>(sqlite3_column_double(statement_, column));
    } else {
      field = static_cast<T>(sqlite3_column_int64(statement_, column));
    }
  }

  template <class T>
  T Get(int column) const {
    T value{};
    Read(column, value);
    return value;
  }

  int GetColumnInt(int column) const { return Get<int>(column); }
  int64_t GetColumnInt64(int column) const { return Get<int64_t>(column); }
  // A text or a blob, with its full length.
  Text GetColumnText(int column) const { return Get<Text>(column); }

  // The positions of the columns `names`, looked up once per run. `names` must have static storage.
  const std::vector<int>& PositionsOf(const char* const* names, size_t count) const;

 private:
  // No data for NULL.
  std::string_view Bytes(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return {text, text ? static_cast<size_t>(sqlite3_column_bytes(statement_, column)) : 0};
  }

  sqlite3_stmt* statement_;
  int count_;
  mutable const char* const* names_ = nullptr;
  mutable std::vector<int> positions_;
};

}  // namespace qoro_data
