#include "storage/sql/statement_cache.h"

#include <algorithm>
#include <string>
#include <vector>

#include "storage/sql/run_support.h"

namespace qoro_data {

struct CachedStatement {
  ~CachedStatement() { sqlite3_finalize(statement); }

  sqlite3_stmt* statement = nullptr;
  std::string sql;  // empty when the statement is not to be kept
};

namespace {

// A chat partition has hundreds of tables, each with statements of its own.
constexpr size_t kMaxCachedStatements = 512;
constexpr size_t kMaxCachedSqlLength = 16 * 1024;
constexpr char kStateKey[] = "qdata";

// Hangs on the handle and is guarded by the handle's mutex. sqlite3_close_v2 destroys it before it looks for
// statements that keep the handle alive.
struct HandleState {
  Text name = "unknown";
  // Those that are not on loan, the most recently used last. Texts differ early, so a search is cheap.
  std::vector<std::unique_ptr<CachedStatement>> statements;
};

HandleState* FindState(sqlite3* handle) {
  return static_cast<HandleState*>(sqlite3_get_clientdata(handle, kStateKey));
}

// Null when memory is short.
HandleState* StateOf(sqlite3* handle) {
  if (HandleState* state = FindState(handle)) return state;
  sqlite3_set_clientdata(handle, kStateKey, std::make_unique<HandleState>().release(), [](void* state) {
    std::default_delete<HandleState>()(static_cast<HandleState*>(state));
  });
  return FindState(handle);
}

// Only queries and changes of rows: a pragma may do its work while it is prepared, an attach holds a key, and
// a change of the schema is not repeated.
bool IsWorthKeeping(std::string_view sql) {
  if (sql.size() > kMaxCachedSqlLength) return false;
  sql.remove_prefix(std::min(sql.find_first_not_of(' '), sql.size()));
  return std::ranges::any_of(
      std::initializer_list<std::string_view>{"select", "insert", "update", "delete", "replace"},
      [sql](std::string_view verb) {
        return sql.size() > verb.size() &&
               sqlite3_strnicmp(sql.data(), verb.data(), static_cast<int>(verb.size())) == 0;
      });
}

}  // namespace

PreparedStatement::PreparedStatement() = default;

PreparedStatement::PreparedStatement(PreparedStatement&& other) noexcept
    : entry_(std::move(other.entry_)), statement_(std::exchange(other.statement_, nullptr)) {}

PreparedStatement::~PreparedStatement() { Finish(); }

int PreparedStatement::Prepare(sqlite3* handle, std::string_view sql) {
  Finish();
  if (!handle) return SQLITE_MISUSE;

  const HandleLock lock(handle);
  if (HandleState* state = StateOf(handle)) {
    auto& cached = state->statements;
    const auto found =
        std::find_if(cached.rbegin(), cached.rend(), [sql](const auto& entry) { return entry->sql == sql; });
    if (found != cached.rend()) {
      entry_ = std::move(*found);
      cached.erase(std::prev(found.base()));
      statement_ = entry_->statement;
      return SQLITE_OK;
    }
  }

  const int result =
      sqlite3_prepare_v2(handle, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
  if (statement_) {
    entry_ = std::make_unique<CachedStatement>();
    entry_->statement = statement_;
    if (IsWorthKeeping(sql)) entry_->sql = sql;
  }
  return result;
}

int PreparedStatement::Finish() {
  if (!statement_) return SQLITE_OK;
  sqlite3* handle = sqlite3_db_handle(statement_);
  // Finalized after the lock is gone: the last statement of a closed handle takes the handle and its mutex
  // along.
  std::unique_ptr<CachedStatement> entry = std::move(entry_);
  statement_ = nullptr;

  const HandleLock lock(handle);
  const int result = sqlite3_reset(entry->statement);
  HandleState* state = FindState(handle);
  // Its values were bound without a copy, so they point into a record that may go now. The next user binds
  // every parameter, or clears them first.
  if (state && result == SQLITE_OK && !entry->sql.empty()) {
    if (state->statements.size() == kMaxCachedStatements) state->statements.erase(state->statements.begin());
    state->statements.push_back(std::move(entry));
  }
  return result;
}

void SetDatabaseName(sqlite3* handle, const Text& name) {
  const HandleLock lock(handle);
  if (HandleState* state = StateOf(handle)) state->name = name;
}

Text GetDatabaseName(sqlite3* handle) {
  const HandleLock lock(handle);
  const HandleState* state = StateOf(handle);
  return state ? state->name : Text();
}

}  // namespace qoro_data
