#include "storage/runner/submit.h"

#include <algorithm>

#include "storage/connection_mgr.h"
#include "storage/runner/runner.h"

namespace qoro_data {
namespace {

// How the meta database files a per-session table.
constexpr int kPartitionDBType = 3;
constexpr int kSessionTableType = 1;

// A statement that names its table runs on that table's connection, where the store knows one.
std::vector<SQLStatement> CreateSQLStatements(DBType type, SQLConnection* connection, SQLExecParams records) {
  SQLConnectionMgr* manager = GetSQLConnectionMgrByDBType(type);
  std::vector<SQLStatement> statements;
  statements.reserve(records.size());
  for (SQLExecParam& record : records) {
    if (!record.IsValid()) continue;
    SQLConnection* routed = nullptr;
    if (manager && !record.GetTableName().IsEmpty()) {
      routed = manager->FindConnectionWithSQLitePtrW(connection->Handle(), record.GetTableName(),
                                                     ConnectionType::kWorker);
    }
    statements.emplace_back(routed ? routed : connection, std::move(record));
  }
  return statements;
}

void JoinStoreCallbacks(Route route, SQLOperationSink& sink) {
  if (CancelScope* scope = GetStoreCallbacksByDBType(route.dbType)) sink.Join(*scope);
}

bool PostWrite(Route route, SQLConnection* connection, std::vector<SQLStatement> statements,
               const WriteOptions& options) {
  if (statements.empty()) return false;
  const auto operation =
      ulk::make_ref<SQLWriteOperation>(connection, std::move(statements), options.priority);
  if (options.sink) {
    JoinStoreCallbacks(route, *options.sink);
    operation->SetSink(options.sink.get());
  }
  operation->KeepUntilDone(options.keepUntilDone);
  operation->NeedSetUps(options.setUps);
  if (options.requestIDOut) *options.requestIDOut = operation->GetReqId();
  return SubmitOperation(route, operation);
}

}  // namespace

SQLOperationRunner* Route::Runner() const {
  return onIndexRunner ? GetIndexSQLOperationRunnerByDBType(dbType) : GetSQLOperationRunnerByDBType(dbType);
}

void FinishQueuedWrites(Route route) {
  if (SQLOperationRunner* runner = route.Runner()) {
    runner->Flush();
    runner->WaitForPosted();
  }
}

SQLConnection* FindWorkerConnection(DBType type, sqlite3* handle, const Text& table) {
  SQLConnectionMgr* manager = GetSQLConnectionMgrByDBType(type);
  if (!manager || !handle) return nullptr;
  SQLConnection* connection = manager->FindConnectionWithSQLitePtrW(handle, table, ConnectionType::kWorker);
  return connection && !connection->IsCorrupted() ? connection : nullptr;
}

bool SubmitOperation(Route route, const Ref<SQLOperation>& operation) {
  SQLOperationRunner* runner = route.Runner();
  if (!runner) return false;
  operation->SetErrorHandler(GetSQLiteErrorHandlerByDBType(route.dbType));
  return runner->Post(operation.get());
}

bool SubmitWrite(Route route, sqlite3* handle, SQLExecParam statement, const WriteOptions& options) {
  if (!statement.IsValid()) return false;
  SQLConnection* connection = FindWorkerConnection(route.dbType, handle, statement.GetTableName());
  if (!connection) return false;
  std::vector<SQLStatement> statements;
  statements.emplace_back(connection, std::move(statement));
  return PostWrite(route, connection, std::move(statements), options);
}

bool SubmitWrite(Route route, sqlite3* handle, SQLExecParams statements, const WriteOptions& options) {
  SQLConnection* connection = FindWorkerConnection(route.dbType, handle);
  if (!connection || !CheckPartitionConnections(handle, statements, route.dbType)) return false;
  return PostWrite(route, connection, CreateSQLStatements(route.dbType, connection, std::move(statements)),
                   options);
}

bool SubmitRead(Route route, sqlite3* handle, SQLExecParams statements, const Ref<SQLOperationSink>& sink,
                const ReadOptions& options) {
  SQLConnection* connection = FindWorkerConnection(route.dbType, handle);
  if (!connection || !CheckPartitionConnections(handle, statements, route.dbType)) return false;
  if (sink) JoinStoreCallbacks(route, *sink);
  const auto operation = ulk::make_ref<SQLReadOperation>(
      connection, CreateSQLStatements(route.dbType, connection, std::move(statements)), sink.get());
  // Without a statement no result would ever come.
  if (!operation->IsValid()) return false;
  if (options.requestID) operation->SetReqId(*options.requestID);
  if (options.requestIDOut) *options.requestIDOut = operation->GetReqId();
  return SubmitOperation(route, operation);
}

bool RunWriteSQLParamsNow(SQLConnection* connection, SQLExecParams statements) {
  if (!connection) return false;
  const auto operation = ulk::make_ref<SQLWriteOperation>(
      connection, CreateSQLStatements(DBType::kChat, connection, std::move(statements)), Priority::kImmediate,
      OperationKind::kWriteInPlace);
  return !operation->Statements().empty() && SubmitOperation({}, operation) &&
         !operation->HasFailedStatement();
}

bool PostEncDBOperation(int mode, SQLConnection* connection, const Text& plainPath, const Text& encryptedPath,
                        const Text& key, const Ref<SQLOperationSink>& sink, Text& requestIDOut) {
  SQLOperationRunner* runner = GetEncSQLOperationRunnerByDBType(DBType::kChat);
  if (!runner || !connection) return false;
  const auto operation =
      ulk::make_ref<EncDBOpeartion>(mode, connection, plainPath, encryptedPath, key, sink.get());
  requestIDOut = operation->GetReqId();
  return runner->Post(operation.get());
}

bool PostInitIndexTokOperation(sqlite3* handle, const Ref<SQLOperationSink>& sink, Text& requestIDOut,
                               DBType type) {
  SQLConnection* connection = FindWorkerConnection(type, handle);
  if (!connection) return false;
  const auto operation = ulk::make_ref<InitIndexTokOperation>(connection, sink.get());
  requestIDOut = operation->GetReqId();
  return SubmitOperation({.dbType = type, .onIndexRunner = true}, operation);
}

bool PostTermIndexTokOperation(sqlite3* handle) {
  SQLConnection* connection = FindWorkerConnection(DBType::kChat, handle);
  return connection &&
         SubmitOperation({.onIndexRunner = true}, ulk::make_ref<TermIndexTokOperation>(connection));
}

bool CheckPartitionConnections(sqlite3* handle, const SQLExecParams& statements, DBType type) {
  SQLConnectionMgr* manager = GetChatIMTableMgr();
  if (type != DBType::kChat || !manager) return true;
  std::vector<Text> tables;
  for (const SQLExecParam& statement : statements) {
    const Text& table = statement.GetTableName();
    if (!table.IsEmpty() && (tables.empty() || tables.back() != table)) tables.push_back(table);
  }
  if (tables.empty()) return true;
  std::vector<SQLConnection*> connections;
  manager->FindConnectionsWithSQLitePtrW(handle, tables, ConnectionType::kWorker, connections);
  // A table without a connection has no known place, and its statement none to run on.
  return std::ranges::all_of(connections,
                             [](SQLConnection* found) { return found && !found->IsCorrupted(); });
}

bool RedirectToPartitionDB(const Text& table, sqlite3*& handle, ConnectionType type) {
  SQLConnectionMgr* manager = GetChatIMTableMgr();
  if (!manager || !handle || table.IsEmpty()) return true;
  if (!manager->CheckPartitionMetaData(kPartitionDBType, table, kSessionTableType)) return false;
  const SQLConnection* connection = manager->FindConnectionWithSQLitePtrA(handle, table, type);
  if (!connection || !connection->IsOpen()) return false;
  handle = connection->Handle();
  return true;
}

}  // namespace qoro_data
