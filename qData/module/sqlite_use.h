#pragma once

namespace qoro_data {

// SQLite is shut down when the last of these in the process goes.
class SQLiteUse {
 public:
  SQLiteUse();
  SQLiteUse(const SQLiteUse&) = delete;
  SQLiteUse& operator=(const SQLiteUse&) = delete;
  ~SQLiteUse();
};

}  // namespace qoro_data
