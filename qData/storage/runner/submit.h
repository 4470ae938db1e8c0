#pragma once

#include <memory>

#include "storage/runner/special_operations.h"
#include "storage/store_registry.h"

// From a handle to a posted operation: these find the store's runner and the worker connection, and build the
// operation. Any thread may call them; sinks are notified on that thread. They give true when the runner took
// the operation, and false for an unknown handle, a corrupted connection or a runner without a thread.
// Statements that are not valid are left out, and a write needs at least one that is.
//
// Tables post through the operations of Table, which come here.
namespace qoro_data {

// Which store's connections, and which of its runners.
struct Route {
  DBType dbType = DBType::kChat;
  bool onIndexRunner = false;

  SQLOperationRunner* Runner() const;
};

struct WriteOptions {
  Priority priority = Priority::kBatched;
  Ref<SQLOperationSink> sink = {};
  Text* requestIDOut = nullptr;
  std::shared_ptr<void> keepUntilDone = {};  // released when the write has been committed or dropped
  // The outcomes of set-ups that were posted apart, such as the creation of the tables that the write fills.
  // Where one of them failed on the worker, none of the statements runs, so that no part of the write is
  // stored without the rest.
  SetUps setUps = {};
};

struct ReadOptions {
  Text* requestIDOut = nullptr;
  const Text* requestID = nullptr;  // used instead of a new one
};

bool SubmitWrite(Route route, sqlite3* handle, SQLExecParam statement, const WriteOptions& options = {});
// One operation, and one transaction per connection. A statement that fails does not stop the others.
bool SubmitWrite(Route route, sqlite3* handle, SQLExecParams statements, const WriteOptions& options = {});
bool SubmitRead(Route route, sqlite3* handle, SQLExecParams statements, const Ref<SQLOperationSink>& sink,
                const ReadOptions& options = {});

// Flushes a runner and waits until its thread has run everything.
void FinishQueuedWrites(Route route = {});

// The worker connection of `handle`, or of the partition that holds `table`. Null when it is unknown or
// corrupted.
SQLConnection* FindWorkerConnection(DBType type, sqlite3* handle, const Text& table = {});
// Gives an operation its store's error sink and posts it.
bool SubmitOperation(Route route, const Ref<SQLOperation>& operation);

// Runs the statements on the calling thread, in one transaction. The connection need not be known to the chat
// manager. Where one of them fails, other than by a constraint, none is stored and it answers false.
bool RunWriteSQLParamsNow(SQLConnection* connection, SQLExecParams statements);

bool PostEncDBOperation(int mode, SQLConnection* connection, const Text& plainPath, const Text& encryptedPath,
                        const Text& key, const Ref<SQLOperationSink>& sink, Text& requestIDOut);
bool PostInitIndexTokOperation(sqlite3* handle, const Ref<SQLOperationSink>& sink, Text& requestIDOut,
                               DBType type);
bool PostTermIndexTokOperation(sqlite3* handle);

// False when a table that the statements name lies in a corrupted chat partition, or has no known place.
bool CheckPartitionConnections(sqlite3* handle, const SQLExecParams& statements, DBType type);
// Gives a per-session table its partition, unless it has one, and replaces `handle` with that partition's.
// False when the table has no recorded place.
bool RedirectToPartitionDB(const Text& table, sqlite3*& handle, ConnectionType type);

}  // namespace qoro_data
