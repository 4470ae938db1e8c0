#include "storage/connection_pair.h"

namespace qoro_data {

bool NeedsReopen(std::initializer_list<SQLConnection*> connections) {
  bool reopen = false;
  for (SQLConnection* connection : connections) {
    if (!connection) continue;
    const SQLConnection::Damage damage = connection->SettleCorruption();
    reopen =
        reopen || damage == SQLConnection::Damage::kConfirmed || damage == SQLConnection::Damage::kCleared;
  }
  return reopen;
}

void CloseConnection(Ref<SQLConnection>& connection) {
  if (connection) connection->Close();
  connection = nullptr;
}

ConnectionPair::ConnectionPair(const Text& syncName, const Text& workerName, const Text& path,
                               const EncParam& enc, int cipherPageSize) {
  const auto open = [&](const Text& name, ConnectionType type) {
    return ulk::make_ref<SQLConnection>(
        name, path, SQLConnection::Options{SyncType::kNormal, true, enc, type, cipherPageSize});
  };
  sync = open(syncName, ConnectionType::kSync);
  worker = open(workerName, ConnectionType::kWorker);
}

SQLConnection* ConnectionPair::Find(sqlite3* handle) const {
  if (handle == HandleOf(worker)) return worker.get();
  return handle == HandleOf(sync) ? sync.get() : nullptr;
}

void ConnectionPair::Close() {
  CloseConnection(worker);
  CloseConnection(sync);
}

bool ConnectionPair::Kill() {
  CloseConnection(sync);
  if (worker && !worker->KillDatabase()) return false;
  worker = nullptr;
  return true;
}

}  // namespace qoro_data
