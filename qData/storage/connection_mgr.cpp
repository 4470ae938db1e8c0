#include "storage/connection_mgr.h"

#include "platform/log.h"
#include "storage/connection_pair.h"

namespace qoro_data {

bool SQLConnectionMgr::DBHealthCheck() {
  return CheckDBCorrupted() && SafeToKillAllConnections() && KillAllConnections() &&
         InitializeAllConnections();
}

bool SQLConnectionMgr::IndexDBHealthCheck() {
  if (!NeedsReopen({GetIndexConnection()})) return false;
  QLOG(kInfo) << "[SQLConnectionMgr::IndexDBHealthCheck] the index database is corrupted";
  return SafeToKillIndexConnection() && KillIndexConnection() && InitializeIndexConnection();
}

SQLConnection* SQLConnectionMgr::FindConnectionWithSQLitePtrA(sqlite3* handle, const Text& table,
                                                              ConnectionType type) {
  return FindConnectionWithSQLitePtrW(handle, table, type);
}

SQLConnection* SQLConnectionMgr::FindConnectionWithSQLitePtrW(sqlite3* handle, const Text& /*table*/,
                                                              ConnectionType /*type*/) {
  return FindConnectionWithSQLitePtr(handle);
}

void SQLConnectionMgr::FindConnectionsWithSQLitePtrA(sqlite3* handle, const std::vector<Text>& tables,
                                                     ConnectionType type, std::vector<SQLConnection*>& out) {
  FindConnectionsWithSQLitePtrW(handle, tables, type, out);
}

void SQLConnectionMgr::FindConnectionsWithSQLitePtrW(sqlite3* handle, const std::vector<Text>& tables,
                                                     ConnectionType type, std::vector<SQLConnection*>& out) {
  SQLConnection* connection =
      FindConnectionWithSQLitePtrW(handle, tables.empty() ? Text() : tables.front(), type);
  if (connection) out.push_back(connection);
}

}  // namespace qoro_data
