#pragma once

#include <vector>

#include "storage/connection.h"

namespace qoro_data {

// Hears whether "mmicu" was registered, on the thread that asked for it.
class IInitIndexTokOperationCallBack {
 public:
  virtual ~IInitIndexTokOperationCallBack() = default;
  virtual void OnInitIndexTokOperationResult(const Text& requestID, bool registered) = 0;
};

// How the engine reaches the connections of a store. Look-ups come from the threads that submit statements,
// kills from the store's owner. The connections handed out are borrowed.
class SQLConnectionMgr {
 public:
  virtual ~SQLConnectionMgr() = default;

  // True when a corrupted connection was found and the connections were rebuilt. While one of them is still
  // in use, the repair waits for the next check.
  virtual bool DBHealthCheck();
  virtual bool IndexDBHealthCheck();

  // Null for a null or unknown handle.
  virtual SQLConnection* FindConnectionWithSQLitePtr(sqlite3* handle) = 0;
  // The same for a table that may live in a partition database. The A forms take names in the system code
  // page and the W forms in UTF-8, which is the same here.
  virtual SQLConnection* FindConnectionWithSQLitePtrA(sqlite3* handle, const Text& table,
                                                      ConnectionType type);
  virtual SQLConnection* FindConnectionWithSQLitePtrW(sqlite3* handle, const Text& table,
                                                      ConnectionType type);
  // These append to `out`. A store without partitions appends at most one connection.
  virtual void FindConnectionsWithSQLitePtrA(sqlite3* handle, const std::vector<Text>& tables,
                                             ConnectionType type, std::vector<SQLConnection*>& out);
  virtual void FindConnectionsWithSQLitePtrW(sqlite3* handle, const std::vector<Text>& tables,
                                             ConnectionType type, std::vector<SQLConnection*>& out);

  // True when nobody but the manager holds the connections.
  virtual bool SafeToKillAllConnections() = 0;
  virtual bool SafeToKillIndexConnection() = 0;
  // Closes the connections and deletes the files of corrupted ones. False when a file could not be deleted.
  virtual bool KillAllConnections() = 0;
  virtual bool KillIndexConnection() = 0;
  // Opens them again as the last initialisation did.
  virtual bool InitializeAllConnections() = 0;
  virtual bool CheckDBCorrupted() = 0;
  virtual bool InitializeIndexConnection() = 0;
  virtual bool IsIndexConnectionCorrupted() = 0;
  virtual SQLConnection* GetIndexConnection() = 0;

  virtual bool IsPartitionDBEnabled() { return false; }
  // With `enable` false, stops using partition databases.
  virtual void DisablePartitionDB(bool /*enable*/) {}
  // Gives a per-session table its partition database, unless it has one. False when the table has no
  // recorded place: nothing may then create or write it.
  virtual bool CheckPartitionMetaData(int /*dbType*/, const Text& /*table*/, int /*tableType*/) {
    return true;
  }
};

}  // namespace qoro_data
