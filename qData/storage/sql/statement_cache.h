#pragma once

#include <sqlite3.h>

#include <memory>
#include <string_view>

#include "qdata/types.h"

namespace qoro_data {

struct CachedStatement;

// A prepared statement, on loan from its handle's cache until it goes. Nobody else gets the same statement
// meanwhile, so threads and nested runs can share a handle. It may outlive the closing of the handle.
class PreparedStatement {
 public:
  PreparedStatement();
  PreparedStatement(PreparedStatement&&) noexcept;
  PreparedStatement& operator=(PreparedStatement&&) = delete;
  ~PreparedStatement();

  // Gives SQLite's result. A text without a statement in it succeeds and leaves get() null.
  int Prepare(sqlite3* handle, std::string_view sql);
  // Ends the run and gives its error, or SQLITE_OK.
  int Finish();

  sqlite3_stmt* get() const { return statement_; }

 private:
  std::unique_ptr<CachedStatement> entry_;
  sqlite3_stmt* statement_ = nullptr;
};

// The name under which the statistics know a handle. It goes when the handle closes.
void SetDatabaseName(sqlite3* handle, const Text& name);
// "unknown" for a handle without one.
Text GetDatabaseName(sqlite3* handle);

}  // namespace qoro_data
