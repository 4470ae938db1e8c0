#pragma once

#include "qdata/types.h"
#include "storage/db_type.h"

namespace qoro_data {

class CancelScope;

// What the engine needs of a store. Each may be null, and any thread may ask.
class SQLStore {
 public:
  virtual SQLConnectionMgr* StoreConnections() = 0;
  virtual SQLOperationRunner* StoreRunner() = 0;
  virtual SQLOperationRunner* StoreIndexRunner() = 0;
  // Receives the operations that ended in SQLITE_CORRUPT or SQLITE_NOTADB. Without one, the engine marks
  // their connections corrupted.
  virtual SQLOperationSink* StoreErrorSink() = 0;
  virtual SQLOperationRunner* StoreEncryptionRunner() { return nullptr; }
  // The sinks of posted work that have no scope of their own join it.
  virtual CancelScope* StoreCallbacks() { return nullptr; }

 protected:
  ~SQLStore() = default;
};

// Makes a store known to the engine while it lives: a data object holds one as its last member. Of several
// stores of one type the latest holds.
class StoreRegistration {
 public:
  StoreRegistration(DBType type, SQLStore* store);
  StoreRegistration(const StoreRegistration&) = delete;
  StoreRegistration& operator=(const StoreRegistration&) = delete;
  ~StoreRegistration();

 private:
  DBType type_;
  SQLStore* store_;
};

// These give null when the store, or what is asked of it, is missing.
SQLConnectionMgr* GetSQLConnectionMgrByDBType(DBType type);
// The phone store has only an index runner; its type gives the chat runner here.
SQLOperationRunner* GetSQLOperationRunnerByDBType(DBType type);
SQLOperationRunner* GetIndexSQLOperationRunnerByDBType(DBType type);
SQLOperationRunner* GetEncSQLOperationRunnerByDBType(DBType type);
SQLOperationSink* GetSQLiteErrorHandlerByDBType(DBType type);
CancelScope* GetStoreCallbacksByDBType(DBType type);
inline SQLConnectionMgr* GetChatIMTableMgr() { return GetSQLConnectionMgrByDBType(DBType::kChat); }

}  // namespace qoro_data
