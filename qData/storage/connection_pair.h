#pragma once

#include "storage/connection.h"

namespace qoro_data {

inline bool IsUsable(const Ref<SQLConnection>& connection) {
  return connection && connection->IsOpen() && !connection->IsCorrupted();
}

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
