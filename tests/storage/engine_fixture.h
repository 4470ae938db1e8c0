/*
 * Gives storage tests a small store that they control by hand, a fixture around it and a row type
 * with its column map. TestStore acts as its own connection manager and registers itself under a
 * database type; tests steer its health answers through public fields. The fixture creates the
 * note table, and waits for the workers before the test body starts and again before the store is
 * destroyed.
 */
#pragma once

#include <gmock/gmock.h>

#include <future>
#include <map>

#include "storage/connection_mgr.h"
#include "storage/connection_pair.h"
#include "storage/runner/runner.h"
#include "storage/table.h"
#include "support/sandbox.h"

namespace qoro_data::test {

// The quotes make any statement fail that embeds the key without escaping it.
inline constexpr char kKey[] = "the key's 'text'";

struct Note {
  Text id;
  Text body;
  uint32_t size = 0;

  bool operator==(const Note&) const = default;
};

// The least that a store is: one file with two connections, a runner and an error sink.
class TestStore final : public SQLConnectionMgr, public SQLStore {
 public:
  class ErrorSink : public SQLOperationSink {
   public:
    void notify(SQLOperation* operation) override { results.push_back(operation->Result()); }

    std::vector<int> results;
  };

  TestStore(DBType type, const Text& path, bool wal = true)
      : sync(Open("sync_db", path, wal)), worker(Open("worker_db", path, wal)), registration_(type, this) {
    runner.Init();
  }

  static Ref<SQLConnection> Open(const Text& name, const Text& path, bool wal = true) {
    return ulk::make_ref<SQLConnection>(name, path,
                                        SQLConnection::Options{SyncType::kOff, wal, {true, kKey}});
  }

  DBHandles Handles() const { return {.worker = worker->Handle(), .sync = sync->Handle()}; }

  // Knows just the two main connections: the handle of an index or a partition gives null.
  SQLConnection* FindConnectionWithSQLitePtr(sqlite3* handle) override {
    if (handle == sync->Handle()) return sync.get();
    return handle == worker->Handle() ? worker.get() : nullptr;
  }
  SQLConnection* FindConnectionWithSQLitePtrW(sqlite3* handle, const Text& table, ConnectionType) override {
    // A partition registered for the table wins over the handle.
    return partitions.contains(table) ? partitions.at(table).get() : FindConnectionWithSQLitePtr(handle);
  }
  bool CheckDBCorrupted() override {
    // With corrupted set, the marks are not looked at and so stay unsettled.
    return corrupted || (settlesMarks && NeedsReopen({sync.get(), worker.get()}));
  }
  // Counts the call and reports health: the count is at least 1 here, which converts to true.
  bool DBHealthCheck() override { return ++healthChecks; }
  bool IsIndexConnectionCorrupted() override { return index && index->IsCorrupted(); }
  SQLConnection* GetIndexConnection() override { return index.get(); }
  // Refusing every kill and reopening keeps the connections that a test holds in place after an
  // error.
  bool SafeToKillAllConnections() override { return false; }
  bool SafeToKillIndexConnection() override { return false; }
  bool KillAllConnections() override { return false; }
  bool KillIndexConnection() override { return false; }
  bool InitializeAllConnections() override { return false; }
  bool InitializeIndexConnection() override { return false; }

  SQLConnectionMgr* StoreConnections() override { return this; }
  SQLOperationRunner* StoreRunner() override { return &runner; }
  SQLOperationRunner* StoreIndexRunner() override { return &runner; }
  SQLOperationRunner* StoreEncryptionRunner() override { return &runner; }
  SQLOperationSink* StoreErrorSink() override { return errors.get(); }

  Ref<SQLConnection> sync;
  Ref<SQLConnection> worker;
  Ref<SQLConnection> index;
  std::map<Text, Ref<SQLConnection>> partitions;
  Ref<ErrorSink> errors = ulk::make_ref<ErrorSink>();
  bool corrupted = false;
  // Whether the health check settles the marks of its two connections, as a store's does.
  bool settlesMarks = false;
  int healthChecks = 0;
  SQLOperationRunnerImp runner{RunnerKind::kChat};

 private:
  // Declared last, so it is built after the connections, sink and runner, and destroyed before
  // them.
  StoreRegistration registration_;
};

// A chat-type store with one table of notes.
class EngineTest : public ::testing::Test, protected Sandbox {
 protected:
  static constexpr char kCreate[] = "create table note (id text primary key, body text, size integer);";

  EngineTest() {
    notes.EnsureSchema(store.Handles(), {.create = kCreate});
    WaitForWorkers();
  }
  // Queued tasks may still use the table or the store, which are destroyed right after this body.
  ~EngineTest() override { WaitForWorkers(); }

  // Only builds the statement. The id is the primary key, so running it twice with one id fails
  // the second time.
  static SQLExecParam Insert(const Text& id, const Text& body = "") {
    return Sql("insert into note values (?,?,0);", id, body);
  }
  static SQLExecParam Insert(int id) { return Insert(Dvn::IntToString(id)); }

  // Of what has been sent to the worker; it does not flush.
  int Stored() {
    store.runner.WaitForPosted();
    // A failed query gives -1, which no count can be.
    return notes.QueryValue<int>(Sql("select count(*) from note;")).value_or(-1);
  }

  // Keeps the worker busy until the result is set or goes.
  std::promise<void> BlockWorker() {
    std::promise<void> gate;
    // A shared future can be copied along with the task. Its wait also returns when the promise is
    // destroyed unset, so a caller must keep the returned promise for as long as the worker should
    // stay blocked.
    notes.PostTask([open = gate.get_future().share()](Table&) { return open.wait(), true; });
    return gate;
  }

  TestStore store{DBType::kChat, folder.Path("store.db")};
  Table notes{"note"};
};

}  // namespace qoro_data::test

// Must be visible wherever a Note is read or written, as the primary template would be chosen
// otherwise. The names have to match the columns in kCreate.
template <>
inline constexpr auto qoro_data::kColumns<qoro_data::test::Note> =
    Columns(Col("id", &test::Note::id).Required(), Col("body", &test::Note::body).Sensitive(),
            Col("size", &test::Note::size))
        .AtLeast(2);
