#pragma once

#include <initializer_list>

#include "storage/connection.h"

namespace qoro_data {

inline bool IsUsable(const Ref<SQLConnection>& connection) {
  return connection && connection->IsOpen() && !connection->IsCorrupted();
}

// Settles the mark of each connection that is not null (see SQLConnection::SettleCorruption). True when one
// of them must be opened again: its damage is confirmed, or its check cleared it.
bool NeedsReopen(std::initializer_list<SQLConnection*> connections);

// Closes and forgets a connection that may be missing.
void CloseConnection(Ref<SQLConnection>& connection);

// One file, open for the calling thread and for the worker.
struct ConnectionPair {
  ConnectionPair() = default;
  ConnectionPair(const Text& syncName, const Text& workerName, const Text& path, const EncParam& enc,
                 int cipherPageSize = 0);

  sqlite3* SyncHandle() const { return HandleOf(sync); }
  bool IsUsable() const { return qoro_data::IsUsable(sync) && qoro_data::IsUsable(worker); }
  bool IsCorrupted() const { return (sync && sync->IsCorrupted()) || (worker && worker->IsCorrupted()); }
  bool NeedsReopen() const { return qoro_data::NeedsReopen({sync.get(), worker.get()}); }
  // Whether a fresh connection confirms the damage that one of them met.
  bool IsDamaged() const { return (sync && sync->IsDamaged()) || (worker && worker->IsDamaged()); }
  // Whether an operation or an undelivered result still holds one of them.
  bool IsInUse() const { return (sync && sync->ref_count() != 1) || (worker && worker->ref_count() != 1); }
  SQLConnection* Find(sqlite3* handle) const;

  void Close();
  // Closes both and deletes the file. When that fails, the worker stays, closed and corrupted, so that the
  // next health check tries again.
  bool Kill();

  Ref<SQLConnection> sync;
  Ref<SQLConnection> worker;
};

}  // namespace qoro_data
