#include <atomic>
#include <future>
#include <thread>
#include <tuple>

#include "platform/registry.h"
#include "storage/engine_fixture.h"
#include "storage/statistics.h"
#include "support/failing_read.h"

namespace qoro_data::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class RunnerTest : public EngineTest {
 protected:
  // Notes "ok" or "failed" when it hears of its write.
  WriteOptions Heard(Text* requestID = nullptr) {
    return {.sink = ulk::make_ref<WriteHandler>(
                [this](const Text&, bool failed) { heard.push_back(failed ? "failed" : "ok"); }),
            .requestIDOut = requestID};
  }
  bool PostCount(Table& table) {
    return table.PostRead<RowsHandler<std::vector<Note>>>(
        Sql("select * from note;"),
        [this](const auto& rows) { heard.push_back(std::to_string(rows.size()) + " rows"); });
  }
  Ref<SQLConnection> AddPartition(const Text& name) {
    const auto connection = TestStore::Open(name, folder.Path(name));
    Table(connection->Handle()).Run(Sql(kCreate));
    return store.partitions[name] = connection;
  }
  static SQLExecParam InsertOn(const Text& partition, int id) {
    SQLExecParam statement = Insert(id);
    statement.SetTableName(partition);
    return statement;
  }
  Text IdsIn(const Ref<SQLConnection>& connection) {
    store.runner.WaitForPosted();
    return *Table(connection->Handle())
                .QueryValue<Text>(Sql("select group_concat(id) from (select id from note order by rowid);"));
  }

  // 200 rows, whose last page is damaged: a read meets it only after many rows.
  Text DamagedAtTheEnd() {
    const DBFile file{folder.Path("damaged.db"), kKey};
    RawDB(file).Run(Text(kCreate) +
                    "with recursive n(i) as (select 1 union all select i + 1 from n where i < 200) "
                    "insert into note select i, zeroblob(100), 0 from n;");
    std::string bytes = ReadFile(file.path);
    WriteFile(file.path, bytes.replace(bytes.size() - 3000, 3000, 3000, 'x'));
    return file.path;
  }

  std::vector<std::string> heard;
};

TEST_F(RunnerTest, WritesWaitUntilThereAre128) {
  for (int i = 0; i < 127; ++i) ASSERT_TRUE(notes.Queue(Insert(i)));
  EXPECT_EQ(Stored(), 0);
  notes.Queue(Insert(127));
  notes.Queue(Insert(128));
  EXPECT_EQ(Stored(), 128);
}

TEST_F(RunnerTest, WritesWaitUntilAPostOrAHeartBeatFindsThemOld) {
  int id = 0;
  for (const bool partitionMode : {false, true}) {
    store.runner.SetPartitionMode(partitionMode);
    const auto limit = partitionMode ? 10s : 15s;
    const int before = Stored();

    notes.Queue(Insert(++id));
    clock.Advance(limit - 1ms);
    notes.Queue(Insert(++id));
    store.runner.HeartBeat(DBType::kChat);
    clock.Advance(4999ms);
    store.runner.HeartBeat(DBType::kChat);
    EXPECT_EQ(Stored(), before);
    clock.Advance(1ms);
    store.runner.HeartBeat(DBType::kChat);
    EXPECT_EQ(Stored(), id);

    for (const auto jump : {limit, -1s}) {
      notes.Queue(Insert(++id));
      clock.Advance(jump);
      notes.Queue(Insert(++id));
      EXPECT_EQ(Stored(), id);
    }
  }
}

TEST_F(RunnerTest, AnImmediateWriteOvertakesTheQueueAndAReadComesBehindIt) {
  notes.Queue(Insert(1));
  notes.PostNow(Insert(2));
  EXPECT_EQ(Stored(), 1);
  PostCount(notes);
  EXPECT_EQ(IdsIn(store.sync), "2,1");
  EXPECT_THAT(heard, IsEmpty());
  ulk::run_pending_messages();
  EXPECT_THAT(heard, ElementsAre("2 rows"));
}

TEST_F(RunnerTest, EachOfSeveralThreadsGetsItsOwnResultsAndNothingIsLost) {
  constexpr int kThreads = 4, kWrites = 300;
  std::vector<std::jthread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      Table table("note");
      table.SetHandles(store.Handles());
      for (int i = 0; i < kWrites; ++i) {
        EXPECT_TRUE(table.Queue(Insert(Dvn::IntToString(t * kWrites + i), Dvn::IntToString(t))));
        if (i % 50 == 0) store.runner.HeartBeat(DBType::kChat);
      }
      Text posted;
      bool answered = false;
      table.PostRead<RowsHandler<std::vector<Note>>>(
          Sql("select * from note where body=?;", Dvn::IntToString(t)),
          [&, poster = std::this_thread::get_id()](const auto& rows, const ReadOutcome& outcome) {
            EXPECT_EQ(std::this_thread::get_id(), poster);
            EXPECT_EQ(outcome.requestID, posted);
            EXPECT_EQ(std::ssize(rows), +kWrites);
            answered = true;
          },
          {.requestIDOut = &posted});
      while (!answered) ulk::run_pending_messages(1s);
    });
  }
  threads.clear();
  EXPECT_EQ(ulk::run_pending_messages(), 0u);
}

TEST_F(RunnerTest, TermAndCloseLoseNothingEvenWhenTheWorkerIsLate) {
  std::promise<void> gate = BlockWorker();
  notes.Queue(Insert(1), Heard());
  store.runner.Term();
  EXPECT_TRUE(log.Contains("join_np return:16"));
  EXPECT_FALSE(notes.Queue(Insert(2)));
  EXPECT_FALSE(PostCount(notes));

  store.runner.Init();
  EXPECT_TRUE(notes.PostNow(Insert(3)));
  std::jthread closer([&] { store.worker->Close(); });
  gate.set_value();
  closer.join();
  EXPECT_EQ(IdsIn(store.sync), "1,3");
  ulk::run_pending_messages();
  EXPECT_THAT(heard, IsEmpty());
}

TEST_F(RunnerTest, ACancelSilencesOnlyTheResult) {
  Text queued, sent;
  notes.QueueAndFlush(Insert(1), Heard(&sent));
  notes.Queue(Insert(2), Heard(&queued));
  EXPECT_FALSE(store.runner.CancelPendingOperation(sent));
  EXPECT_TRUE(store.runner.CancelPendingOperation(queued));

  CancelScope scope;
  notes.SetCancelScope(&scope);
  PostCount(notes);
  scope.CancelAll();
  notes.Queue(Insert(3));
  PostCount(notes);
  WaitForWorkers();
  EXPECT_THAT(heard, ElementsAre("ok", "3 rows"));
  EXPECT_FALSE(store.errors->is_cancelled());
}

TEST_F(RunnerTest, AWriteIsReportedAsFailedUnlessOnlyAConstraintRefusedARow) {
  notes.Queue(SQLExecParams{Insert(1), Insert(1), Insert(2)}, Heard());
  notes.Queue(SQLExecParams{Sql("delete from missing;"), Insert(3)}, Heard());
  WaitForWorkers();
  EXPECT_THAT(heard, ElementsAre("ok", "failed"));
  EXPECT_EQ(Stored(), 3);
}

// Another process's lock that outlasts the worker's wait for it: a reader keeps the commit from taking the
// lock, or a writer keeps the statements from running. The batch and all behind it wait, unstored, in their
// order, and a read behind them answers once the next heart beat has stored them.
TEST_F(RunnerTest,
       WritesThatABusyFileRefusedRunAgainInTheirOrderAtTheNextHeartBeatAndTheReadBehindThemWaits) {
  TestStore locked(DBType::kMail, folder.Path("locked.db"), false);
  Table table("note", {.dbType = DBType::kMail});
  table.EnsureSchema(locked.Handles(), {.create = kCreate});
  WaitForWorkers();
  std::atomic<int> sleeps = 0;
  clock.OnSleep([&] { ++sleeps; });
  for (const auto& other :
       {SQLExecParams{Sql("begin;"), Sql("select * from note;")}, SQLExecParams{Sql("begin immediate;")}}) {
    SCOPED_TRACE(other.size());
    heard.clear();
    sleeps = 0;
    ASSERT_TRUE(table.RunAll(other));
    table.Queue(SQLExecParams{Insert(1), Insert(2)}, Heard());
    table.Queue(Insert(3), Heard());
    table.Flush();
    table.Queue(Sql("delete from note where id='1';"), Heard());
    table.PostRead<RowsHandler<std::vector<Note>>>(Sql("select * from note;"), [this](const auto& rows) {
      heard.push_back(std::to_string(rows.size()) + " rows");
    });
    WaitForWorkers();
    EXPECT_THAT(heard, IsEmpty());
    // As long as a thread of the host waits for its turn, and once for all that waits behind.
    EXPECT_GE(sleeps, 100);
    EXPECT_LT(sleeps, 200);

    locked.runner.HeartBeat(DBType::kMail);
    WaitForWorkers();
    EXPECT_THAT(heard, IsEmpty());
    table.Run(Sql("rollback;"));
    clock.Advance(kHeartBeatInterval);
    locked.runner.HeartBeat(DBType::kMail);
    WaitForWorkers();
    EXPECT_THAT(heard, ElementsAre("ok", "ok", "ok", "2 rows"));
    EXPECT_EQ(IdsIn(locked.sync), "2,3");
    table.Run(Sql("delete from note;"));
    clock.Advance(kHeartBeatInterval);
  }
}

// Writes that the lock still refuses at a close are given up, with their sinks silenced as for the queued
// ones, and a read behind them does not answer, as it would say that they are stored.
TEST_F(RunnerTest, WritesThatABusyFileStillRefusesAtACloseAreGivenUpAndNoReadBehindThemAnswers) {
  clock.OnSleep([] {});
  ASSERT_TRUE(notes.Run(Sql("begin immediate;")));
  notes.PostNow(Insert(1), Heard());
  PostCount(notes);
  WaitForWorkers();
  EXPECT_THAT(heard, IsEmpty());
  store.runner.Reset();
  WaitForWorkers();
  notes.Run(Sql("rollback;"));
  EXPECT_THAT(heard, IsEmpty());
  EXPECT_EQ(Stored(), 0);
  // The store goes on.
  notes.PostNow(Insert(2), Heard());
  PostCount(notes);
  WaitForWorkers();
  EXPECT_THAT(heard, ElementsAre("ok", "1 rows"));
}

// A full disk, an I/O error or a lack of memory makes SQLite end the transaction by itself. What would follow
// would be stored statement by statement.
TEST_F(RunnerTest, ABatchThatSQLiteRolledBackRunsNoFurtherAndIsReportedFailedWhole) {
  // A single row goes in with no statement journal, so that a full disk rolls back all.
  ASSERT_TRUE(notes.Run(Sql("create table line (body text);")));
  Table lines("line");
  lines.SetHandles(store.Handles());
  const Text small = "small", big = std::string(8000, 'x').c_str();
  ASSERT_TRUE(lines.Run(Sql("insert into line values (?);", small)));
  Table worker(store.worker->Handle());
  const int pages = *worker.QueryValue<int>(Sql("pragma page_count;"));
  ASSERT_TRUE(worker.Run(Sql("pragma max_page_count=" + Dvn::IntToString(pages) + ";")));

  for (const auto& batch :
       {SQLExecParams{Sql("insert into line values (?);", small)},
        SQLExecParams{Sql("insert into line values (?);", big), Sql("insert into line values (?);", small)},
        SQLExecParams{Sql("insert into line values (?);", small)}}) {
    lines.Queue(batch, Heard());
  }
  WaitForWorkers();
  EXPECT_THAT(heard, ElementsAre("failed", "failed", "failed"));
  EXPECT_EQ(lines.QueryValue<int>(Sql("select count(*) from line;")), 1);
  EXPECT_TRUE(lines.Queue(Sql("insert into line values (?);", small), Heard()));
  WaitForWorkers();
  EXPECT_THAT(heard, ElementsAre("failed", "failed", "failed", "ok"));
}

// Where a statement runs with a statement journal (one that may write many rows, or fires a trigger), a full
// disk rolls back only that statement, and the transaction goes on: the writes behind it would be stored
// ahead of it. The batch is cut there, as at a failed commit.
TEST_F(RunnerTest, AStatementThatAFullDiskRefusesInsideABatchCutsTheBatchThere) {
  const Text small = "small", big = std::string(8000, 'x').c_str();
  ASSERT_TRUE(notes.Run(Insert("before", small)));
  Table worker(store.worker->Handle());
  const int pages = *worker.QueryValue<int>(Sql("pragma page_count;"));
  ASSERT_TRUE(worker.Run(Sql("pragma max_page_count=" + Dvn::IntToString(pages) + ";")));

  notes.Queue(Insert("q0", small), Heard());
  notes.Queue(Sql("insert into note select 'q1', ?, 0;", big), Heard());
  notes.Queue(Insert("q2", small), Heard());
  // It needs no new page, and so would be stored without the refused one before it.
  notes.Queue(Sql("delete from note where id='before';"), Heard());
  WaitForWorkers();
  EXPECT_THAT(heard, ElementsAre("failed", "failed", "failed", "failed"));
  EXPECT_EQ(IdsIn(store.sync), "before");
  notes.Queue(Insert("q3", small), Heard());
  WaitForWorkers();
  EXPECT_EQ(IdsIn(store.sync), "before,q3");
}

// A failed read is damage to SQLite, which then ends the transaction by itself.
TEST_F(RunnerTest, NothingOfABatchThatMetAFailedReadIsStoredUnlessReportedStored) {
  constexpr int kOperations = 4;
  // Without a log, another connection's commit sends the worker back to the file for every page.
  TestStore store(DBType::kMail, folder.Path("journaled.db"), false);
  Table notes("note", {.dbType = DBType::kMail});
  notes.EnsureSchema(store.Handles(), {.create = kCreate});
  WaitForWorkers();
  // Enough pages that a read fails below the first one too.
  for (int row = 0; row < 300; ++row)
    notes.Run(Insert("old " + Dvn::IntToString(row), Text(std::string(200, 'x').c_str())));
  int round = 0;
  std::map<Text, bool> failed;
  const auto id = [&](int operation, int row) {
    return Dvn::IntToString(round) + "-" + Dvn::IntToString(operation) + "-" + Dvn::IntToString(row);
  };
  FailEachRead(
      [&] {
        ++round;
        failed.clear();
        Table(store.sync->Handle()).Run(Insert(id(-1, 0)));
        for (int operation = 0; operation < kOperations; ++operation) {
          notes.Queue(
              SQLExecParams{Insert(id(operation, 0)), Insert(id(operation, 1), "a longer body")},
              {.sink = ulk::make_ref<WriteHandler>(
                   [&failed, key = id(operation, 0)](const Text&, bool result) { failed[key] = result; })});
        }
        WaitForWorkers();
      },
      [&] {
        // Damage goes to the store, and the sink then hears nothing.
        for (int operation = 0; operation < kOperations; ++operation) {
          SCOPED_TRACE(operation);
          const auto heard = failed.find(id(operation, 0));
          const int rows = *notes.QueryValue<int>(
              Sql("select count(*) from note where id in (?,?);", id(operation, 0), id(operation, 1)));
          EXPECT_EQ(rows, heard != failed.end() && !heard->second ? 2 : 0);
        }
      });
}

// A read that a failure of the moment ended part way answers only where its callback can say so; one whose
// own text fails still answers.
TEST_F(RunnerTest, ARowsReadThatAFailureOfTheMomentCutShortPassesNoPartOffAsAll) {
  for (int id = 0; id < 300; ++id) notes.Run(Insert(id));
  // From the 100th row on, the rows end in the code that the statement's text names.
  sqlite3_create_function(
      store.worker->Handle(), "ends_in", 2, SQLITE_UTF8, nullptr,
      [](sqlite3_context* context, int, sqlite3_value** values) {
        if (sqlite3_value_int(values[0]) < 100) return sqlite3_result_int(context, 1);
        sqlite3_result_error(context, "ends here", -1);
        sqlite3_result_error_code(context, sqlite3_value_int(values[1]));
      },
      nullptr, nullptr);
  const auto read = [&](int code) {
    heard.clear();
    const SQLExecParam select = Sql("select * from note where ends_in(cast(id as integer), ?);", code);
    notes.PostRead<RowsHandler<std::vector<Note>>>(
        select, [this](const auto& rows) { heard.push_back(std::to_string(rows.size()) + " rows"); });
    notes.PostRead<RowsHandler<std::vector<Note>>>(
        select, [this](const auto& rows, const ReadOutcome& outcome) {
          heard.push_back(std::to_string(rows.size()) + (outcome.cutShort ? " cut short" : " failed"));
        });
    WaitForWorkers();
    ulk::run_pending_messages();
    return heard;
  };
  for (const int code :
       {SQLITE_IOERR_READ, SQLITE_IOERR_SHORT_READ, SQLITE_NOMEM, SQLITE_BUSY, SQLITE_FULL}) {
    SCOPED_TRACE(code);
    EXPECT_THAT(read(code), ElementsAre("100 cut short"));
  }
  EXPECT_THAT(read(SQLITE_ERROR), ElementsAre("100 rows", "100 failed"));
}

TEST_F(RunnerTest, ABatchWaitsForATransactionThatAnotherThreadHasOpenOnItsHandle) {
  Table worker(store.worker->Handle());
  ASSERT_TRUE(worker.Run(Sql("begin;")) && worker.Run(Insert(3)));
  notes.Queue(Insert(1), Heard());
  notes.Queue(Insert(2));
  notes.Flush();
  worker.Run(Sql("rollback;"));
  WaitForWorkers();
  EXPECT_THAT(heard, ElementsAre("ok"));
  EXPECT_EQ(Stored(), 2);
}

// Each commit costs syncs: a long batch that nobody waits for is one, and one that a write of the host's
// waits for gives the file back between parts of it, until that write is in, however late it tries again.
TEST_F(RunnerTest, ALongBatchCommitsInPartsOnlyWhileAWriteWaitsForItsFile) {
  sqlite3* const worker = store.worker->Handle();
  static std::atomic<int> slowRows = 0;
  sqlite3_create_function(
      worker, "slow", 1, SQLITE_UTF8, nullptr,
      [](sqlite3_context* context, int, sqlite3_value** values) {
        std::this_thread::sleep_for(3ms);
        ++slowRows;
        sqlite3_result_value(context, values[0]);
      },
      nullptr, nullptr);
  std::atomic<int> commits = 0;
  sqlite3_commit_hook(
      worker, [](void* count) { return ++*static_cast<std::atomic<int>*>(count), 0; }, &commits);
  const auto slowBatch = [&](int from) {
    // Fewer than a batch takes.
    for (int id = from; id < from + 120; ++id) {
      notes.Queue(Sql("insert into note values (slow(?),'',0);", Dvn::IntToString(id)));
    }
    notes.Flush();
  };

  slowBatch(0);
  EXPECT_EQ(Stored(), 120);
  EXPECT_EQ(commits, 1);

  commits = 0;
  slowRows = 0;
  slowBatch(120);
  // Into the batch, whose rest takes 300 ms or more.
  while (slowRows < 20) std::this_thread::yield();
  EXPECT_TRUE(notes.Run(Insert("host")));
  EXPECT_EQ(Stored(), 241);
  EXPECT_GT(commits, 1);
  EXPECT_LT(notes.QueryValue<int>(Sql("select rowid from note where id='host';")),
            notes.QueryValue<int>(Sql("select max(rowid) from note;")));
  sqlite3_commit_hook(worker, nullptr, nullptr);
}

TEST_F(RunnerTest, ConnectionsThatShareAWriteAreCommittedTogetherAndInOrder) {
  store.runner.SetPartitionMode(true);
  const auto a = AddPartition("a"), b = AddPartition("b"), c = AddPartition("c");
  notes.Queue(InsertOn("b", 1));
  notes.Queue(SQLExecParams{InsertOn("a", 2), InsertOn("b", 2)});
  notes.Queue(InsertOn("b", 3));
  clock.Advance(10s);
  notes.Queue(InsertOn("c", 4));
  notes.Queue(InsertOn("a", 5));
  EXPECT_EQ(IdsIn(a), "2,5");
  EXPECT_EQ(IdsIn(b), "1,2,3");
  EXPECT_EQ(IdsIn(c), "");

  notes.Queue(SQLExecParams{InsertOn("a", 6), InsertOn("c", 6)});
  store.runner.DropAllForConn(a.get());
  store.runner.Flush();
  EXPECT_EQ(IdsIn(c), "4");

  a->MarkCorrupted();
  EXPECT_FALSE(notes.Queue(InsertOn("a", 7)));
  EXPECT_FALSE(notes.Run(InsertOn("a", 7)));
  EXPECT_TRUE(notes.Run(InsertOn("b", 7)));
}

TEST_F(RunnerTest, DamageGoesToTheErrorSinkOfItsOwnStoreInsteadOfTheCallback) {
  const Text file = DamagedAtTheEnd();

  TestStore mail(DBType::kMail, file, false);
  Table table("note", {.dbType = DBType::kMail});
  table.SetHandles(mail.Handles());
  // The read sends the write ahead of it, and each meets the damage.
  table.Queue(Sql("update note set size=1;"), Heard());
  PostCount(table);
  WaitForWorkers();
  EXPECT_THAT(heard, IsEmpty());
  EXPECT_THAT(mail.errors->results, ElementsAre(SQLITE_CORRUPT, SQLITE_CORRUPT));
  EXPECT_THAT(store.errors->results, IsEmpty());

  mail.errors = nullptr;
  PostCount(table);
  WaitForWorkers();
  EXPECT_TRUE(mail.worker->IsCorrupted());
  EXPECT_FALSE(PostCount(table));
}

// A failure of the moment ends a read in SQLITE_CORRUPT as damage does. The check that tells them apart may
// read the whole file, so the worker has run it when the error sink hears of the damage on the host's thread.
TEST_F(RunnerTest, TheWorkerChecksAFileBeforeItsErrorSinkHearsOfTheDamage) {
  struct Sink final : TestStore::ErrorSink {
    explicit Sink(const CapturedLog& log) : log(log) {}
    void notify(SQLOperation* operation) override {
      ErrorSink::notify(operation);
      found.push_back(operation->FoundDamage(operation->GetConnection()));
      checked.push_back(log.Contains("[SQLConnection::SettleCorruption]"));
    }
    const CapturedLog& log;
    std::vector<SQLConnection::Damage> found;
    std::vector<bool> checked;
  };
  const Text damagedFile = DamagedAtTheEnd();
  const Text soundFile = folder.Path("sound.db");
  RawDB({soundFile, kKey}).Run(Text(kCreate) + "insert into note values (1, 'a', 0);");
  static std::atomic<int> cipherCalls;
  for (const auto& [file, strike, found] : {std::tuple{damagedFile, false, SQLConnection::Damage::kConfirmed},
                                            std::tuple{soundFile, true, SQLConnection::Damage::kCleared}}) {
    SCOPED_TRACE(strike);
    log.Clear();
    TestStore other(DBType::kMail, file, false);
    const auto sink = ulk::make_ref<Sink>(log);
    other.errors = sink;
    Table table("note", {.dbType = DBType::kMail});
    table.SetHandles(other.Handles());
    cipherCalls = 0;
    if (strike) SetCipherAllocationFailsHook([] { return cipherCalls++ == 0; });
    PostCount(table);
    WaitForWorkers();
    SetCipherAllocationFailsHook(nullptr);
    EXPECT_THAT(sink->results, ElementsAre(SQLITE_CORRUPT));
    EXPECT_THAT(sink->found, ElementsAre(found));
    EXPECT_THAT(sink->checked, ElementsAre(true));
  }
}

// A mark that no check on the worker has settled: one of a statement on the host's thread, of writes that
// the worker kept, or one that a check could not tell. The check may read the whole file, so the heart beat
// leaves it to the worker, and a later beat repairs once the answer is in.
TEST_F(RunnerTest, AHeartBeatChecksNoFileOnTheHostsThreadAndRepairsOnceTheWorkerHasTold) {
  TestStore mail(DBType::kMail, DamagedAtTheEnd(), false);
  mail.settlesMarks = true;
  mail.sync->MarkCorrupted();

  static std::thread::id host;
  static std::atomic<int> readsOnTheHostsThread;
  host = std::this_thread::get_id();
  readsOnTheHostsThread = 0;
  SetReadFailsHook([] {
    if (std::this_thread::get_id() == host) ++readsOnTheHostsThread;
    return false;
  });
  mail.runner.HeartBeat(DBType::kMail);
  EXPECT_EQ(mail.healthChecks, 0);
  mail.runner.WaitForPosted();
  EXPECT_EQ(log.Count("[SQLConnection::SettleCorruption]"), 1u);
  clock.Advance(5s);
  mail.runner.HeartBeat(DBType::kMail);
  SetReadFailsHook(nullptr);

  EXPECT_EQ(readsOnTheHostsThread, 0);
  EXPECT_EQ(mail.healthChecks, 1);
  EXPECT_EQ(mail.sync->SettleCorruption(), SQLConnection::Damage::kConfirmed);
}

// A store that keeps its writes after damage: nothing behind the write that met it runs before it runs again.
TEST_F(RunnerTest, WritesBehindOneThatMetDamageWaitWithItAndNoReadSaysTheyAreStored) {
  TestStore mail(DBType::kMail, DamagedAtTheEnd(), false);
  const auto kept = std::make_shared<KeptWrites>();
  mail.worker->KeepWritesIn(kept);
  Table table("note", {.dbType = DBType::kMail});
  table.SetHandles(mail.Handles());
  // The worker waits for it, so that all is sent before the damage is met.
  Table host(mail.worker->Handle());
  ASSERT_TRUE(host.Run(Sql("begin;")));
  ASSERT_TRUE(table.Queue(SQLExecParams{Insert(1001), Sql("update note set size=1;")}));
  table.Flush();
  ASSERT_TRUE(table.Queue(Sql("delete from note where id=1001;")));
  table.Flush();
  // Its own pages are sound.
  ASSERT_TRUE(table.PostRead<RowsHandler<std::vector<Note>>>(
      Sql("select * from note where id='1';"), [this](const auto&) { heard.push_back("answered"); }));
  host.Run(Sql("rollback;"));
  WaitForWorkers();

  EXPECT_THAT(heard, IsEmpty());
  EXPECT_TRUE(mail.worker->IsCorrupted());
  const std::vector<SQLExecParams> waiting = kept->Take();
  ASSERT_EQ(waiting.size(), 2u);
  EXPECT_EQ(waiting[0].size(), 2u);
  EXPECT_EQ(waiting[1].front().GetSQL(), "delete from note where id=1001;");
  EXPECT_EQ(*Table(mail.sync->Handle()).QueryValue<int>(Sql("select count(*) from note where id=1001;")), 0);
}

// The host's web service reads from the worker's handle on another thread before it answers.
TEST_F(RunnerTest, DamageThatAReadWithoutAnErrorSinkMeetsIsReportedOutsideTheWorkersTurn) {
  const Text file = DamagedAtTheEnd();
  TestStore damaged(DBType::kMail, file, false);
  damaged.errors = nullptr;
  struct Service final : Dvn::IHVWebServiceAPI {
    int ReportEvent(int, int, int, int, const DBStatFields&) override {
      std::future<bool> read = std::async(std::launch::async, [this] {
        return Table(worker).QueryValue<int64_t>(Sql("select 1;")).has_value();
      });
      readBeside = WithinBound(read, "a read beside the report");
      return 0;
    }
    sqlite3* worker = nullptr;
    std::optional<bool> readBeside;
  } service;
  service.worker = damaged.worker->Handle();
  Table table("note", {.dbType = DBType::kMail});
  table.SetHandles(damaged.Handles());

  Dvn::SetWebService(&service);
  PostCount(table);
  WaitForWorkers();
  Dvn::SetWebService(nullptr);
  EXPECT_TRUE(damaged.worker->IsCorrupted());
  EXPECT_EQ(service.readBeside, true);
}

TEST_F(RunnerTest, ARepairDropsOnlyTheWritesToTheDamagedFile) {
  store.index = AddPartition("index");
  const auto damaged = AddPartition("damaged");
  notes.Queue(InsertOn("index", 1));
  notes.Queue(InsertOn("damaged", 1));
  notes.Queue(Insert(1));
  store.index->MarkCorrupted();
  store.runner.HeartBeat(DBType::kChat);
  // The worker checks its file, which is sound: the connection serves again, with its writes.
  store.runner.WaitForPosted();
  EXPECT_FALSE(store.index->IsCorrupted());

  damaged->MarkCorrupted();
  store.corrupted = true;
  clock.Advance(5s);
  store.runner.HeartBeat(DBType::kChat);
  EXPECT_EQ(store.healthChecks, 1);
  EXPECT_EQ(Stored(), 1);
  EXPECT_EQ(IdsIn(damaged), "");
  EXPECT_EQ(IdsIn(store.index), "1");
}

TEST_F(RunnerTest, AWriteInPlaceHasRunWhenItReturns) {
  const auto unknown = TestStore::Open("unknown", folder.Path("unknown.db"));
  const std::promise<void> gate = BlockWorker();
  EXPECT_TRUE(RunWriteSQLParamsNow(unknown.get(), {Sql(kCreate), Insert(1), Insert(1)}));
  EXPECT_EQ(Table(unknown->Handle()).QueryValue<int>(Sql("select count(*) from note;")), 1);
  EXPECT_FALSE(RunWriteSQLParamsNow(unknown.get(), {Sql("delete from missing;")}));
  // Whole or not at all: neither what ran before the failed statement nor what ran after it is stored.
  EXPECT_FALSE(RunWriteSQLParamsNow(unknown.get(), {Insert(3), Sql("delete from missing;"), Insert(4)}));
  EXPECT_EQ(Table(unknown->Handle()).QueryValue<int>(Sql("select count(*) from note;")), 1);
  EXPECT_FALSE(SubmitWrite({}, unknown->Handle(), Insert(2)));
}

TEST_F(RunnerTest, ARebuildThatFailsLeavesTheOldMessageTable) {
  const Text name = "msg_t_a\"; --";
  const Text table = QuoteIdentifier(name);
  RawDB db({store.sync->Path(), kKey});
  db.Run(
      "create table " + table +
      " (messageID, timeStamp, senderName, groupID, buddyID, body, sentByMe, msgType, msgState, readed, messageTimestamp, "
      "messageAtList, messageOption, senderResource, prevTimeStamp, feature, editActionTime, giphyID);"
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 100) "
      "insert into " +
      table + " (messageID, timeStamp) select i, i from n;");
  const auto rebuild = [&](SQLExecParams steps) {
    SubmitOperation({}, ulk::make_ref<CommentsSchemaOperation>(store.worker.get(), name, Sql("unused"),
                                                               "old layout", steps));
    WaitForWorkers();
  };

  rebuild({Sql("drop table " + table), Sql("fails")});
  EXPECT_EQ(db.Value("select count(*) from " + table), "100");
  rebuild({});
  EXPECT_EQ(db.Value("select count(*), min(timeStampMS) from " + QuoteIdentifier("tmp_" + name)), "80|21000");
}

TEST_F(RunnerTest, BothKindsOfBackupGiveACopyAndKeepTheKeyOutOfTheLog) {
  class Outcome : public SQLOperationSink {
   public:
    void notify(SQLOperation* operation) override {
      succeeded = static_cast<ReportingOperation*>(operation)->Succeeded();
    }
    bool succeeded = false;
  };
  const auto backUp = [&](const Text& on, const BackupDBOpeartion::Plan& plan) {
    const auto outcome = ulk::make_ref<Outcome>();
    SubmitOperation({}, ulk::make_ref<BackupDBOpeartion>(TestStore::Open("backup", on, false).get(), plan,
                                                         outcome.get()));
    WaitForWorkers();
    return outcome->succeeded;
  };
  notes.Run(Insert(1));
  const Text online = folder.Path("online.db"), exported = folder.Path("it's.db");
  const BackupDBOpeartion::Plan plan{BackupDBOpeartion::Method::kExport, nullptr, store.sync->Path(),
                                     exported, kKey};

  EXPECT_TRUE(backUp(online, {.source = store.worker}));
  EXPECT_TRUE(backUp(folder.Path("helper.db"), plan));
  EXPECT_FALSE(backUp(folder.Path("helper.db"), plan));
  for (const Text& path : {online, exported})
    EXPECT_EQ(RawDB({path, kKey}).Value("select id from note"), "1");
  EXPECT_FALSE(log.Contains("the key'"));
}

}  // namespace
}  // namespace qoro_data::test
