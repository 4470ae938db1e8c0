#include "chat/tables/per_session/per_session_table.h"

#include <memory>
#include <optional>

namespace qoro_data {

PerSessionTable::PerSessionTable(Text name, DBHandles handles)
    : Table(std::move(name)), quotedName_(QuoteIdentifier(Name())) {
  SetHandles(handles);
}

SQLExecParam PerSessionTable::MakeQueryByIdSQLParam(const Text& messageID) const {
  if (messageID.IsEmpty()) return {};
  return Select(" where messageID=?;", messageID);
}

SQLExecParam PerSessionTable::MakeDeleteByIdSQLParam(const Text& messageID) const {
  if (messageID.IsEmpty()) return {};
  return Statement("delete from " + quotedName_ + " where messageID=?;", messageID);
}

bool PerSessionTable::EnsureTable() {
  if (*ensured_) return true;
  sqlite3* sync = Handles().sync;
  if (!sync) return false;
  if (IsRouted() && !RedirectToPartitionDB(Name(), sync, ConnectionType::kSync)) return false;
  // Set first, so that it cannot hide a failure that the worker has already met.
  ensured_ = std::make_shared<std::atomic<bool>>(true);
  Table stored(sync, Name());
  if (SetUp(stored)) return true;
  *ensured_ = false;
  return false;
}

bool PerSessionTable::HasPlace() { return PlaceHandle() != nullptr; }

sqlite3* PerSessionTable::PlaceHandle() {
  sqlite3* sync = Handles().sync;
  return sync && (!IsRouted() || RedirectToPartitionDB(Name(), sync, ConnectionType::kSync)) ? sync : nullptr;
}

bool PerSessionTable::SetUp(Table& /*stored*/) {
  return PostStep([schema = MakeSchema()](Table& table) { return table.ApplySchema(schema); });
}

bool PerSessionTable::PostStep(SQLTaskOperation::Task step) {
  // Another process's lock that refuses it holds it, with the writes that need it, until it runs again: a
  // run that then succeeds counts as the refused one would have.
  auto apply = [step = std::move(step), ensured = ensured_,
                beforeRefusal = std::make_shared<std::optional<bool>>()](Table& table) {
    if (step(table)) {
      if (*beforeRefusal) *ensured = **beforeRefusal;
      return true;
    }
    if ((table.LastResult() & 0xff) == SQLITE_BUSY && !*beforeRefusal) *beforeRefusal = ensured->load();
    *ensured = false;
    return false;
  };
  return IsRouted() ? PostTask(apply, /*mayRunAgain=*/true) : apply(*this);
}

Text PerSessionTable::CreateText(const Text& definitions) const {
  return "create table if not exists " + quotedName_ + " (" + definitions + ");";
}

SQLExecParam PerSessionTable::ForReading(SQLExecParam statement) const {
  if (!IsRouted()) statement.SetTableName({});
  return statement;
}

}  // namespace qoro_data
