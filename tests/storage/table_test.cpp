/*
 * Exercises tables on real SQLite connections: binding and reading records, cached statements,
 * busy retries, transactions, schema upgrades and quoting. Much of it is about one handle used by
 * several threads, where a thread has to hold the handle's turn while it works. Those tests use
 * promises to bring two threads to a chosen point, then check both the answer that a call gave and
 * the rows that were really stored. Waits that a correct turn would block are bounded, so that the
 * threads cannot hold each other up for good.
 */
#include <atomic>
#include <future>
#include <list>
#include <thread>

#include "platform/registry.h"
#include "storage/engine_fixture.h"
#include "storage/statistics.h"
#include "storage/text_util.h"
#include "storage/transaction.h"
#include "support/file_checks.h"

namespace qoro_data::test {
namespace {

using ::testing::ElementsAre;
using TableTest = EngineTest;

TEST_F(TableTest, ARecordComesBackAsItWasBound) {
  const Note note{"a'\"", "héllo", UINT32_MAX};
  ASSERT_TRUE(notes.Run(Sql("insert into note values (?,?,?);", note)));

  Note read;
  EXPECT_TRUE(notes.QueryOne(Sql("select * from note where id=?;", note.id), read));
  EXPECT_EQ(read, note);
  // UINT32_MAX is 4294967295, too large for a signed 32-bit integer, so a narrower read would
  // change it.
  EXPECT_EQ(notes.QueryValue<int64_t>(Sql("select size from note;")), UINT32_MAX);

  static constexpr auto kByName = kColumns<Note>.ByName();
  std::list<Note> reordered;
  // The columns come in another order and another case, and text is absent; matching by name still
  // fills id and size and leaves text empty.
  EXPECT_TRUE(notes.QueryAll(Sql("select size as SIZE, id from note;"), reordered, kByName));
  EXPECT_THAT(reordered, ElementsAre(Note{note.id, "", note.size}));

  // No row means false, and the record keeps what it held before.
  EXPECT_FALSE(notes.QueryOne(Sql("select * from note where id='other';"), read));
  EXPECT_EQ(read, note);

  // A row that an older writer left with a NULL replaces the reused record whole.
  ASSERT_TRUE(notes.Run(Sql("insert into note values ('old', null, 7);")));
  EXPECT_TRUE(notes.QueryOne(Sql("select * from note where id='old';"), read));
  EXPECT_EQ(read, (Note{"old", "", 7}));
}

TEST_F(TableTest, OnlyABlobKeepsWhatFollowsAZeroByte) {
  const std::string bytes("a\0b", 3);
  EXPECT_EQ(notes.QueryValue<std::string>(Sql("select ?;", bytes)), "a");
  EXPECT_EQ(notes.QueryValue<std::string>(Sql("select ?;", Blob{bytes})), bytes);
  // SQLite binds NULL when it is given a null data pointer, so empty values must still arrive as a
  // zero-length blob and an empty text.
  EXPECT_EQ(notes.QueryValue<Text>(Sql("select typeof(?) || typeof(?);", Blob{}, Text())), "blobtext");
}

TEST_F(TableTest, AListThatIsCutOffIsNotReportedAsComplete) {
  // Both lists break at their second row. In the first, the id is NULL, which a record does not
  // accept although SQLite itself reports no error. In the second, abs() gets the smallest 64-bit
  // integer, whose positive value does not fit, and SQLite fails while stepping. The row already
  // read stays in the output, so the caller has to look at the return value.
  const std::pair<const char*, int> cases[] = {
      {"select 'a', 'x' union all select null, 'x';", SQLITE_OK},
      {"select 'a', 'x' union all select 'b', abs(-9223372036854775807 - 1);", SQLITE_ERROR},
  };
  for (const auto& [sql, result] : cases) {
    std::vector<Note> read;
    EXPECT_FALSE(notes.QueryAll(Sql(sql), read)) << sql;
    EXPECT_THAT(read, ElementsAre(Note{"a", "x"}));
    EXPECT_EQ(notes.LastResult(), result);
  }
}

TEST_F(TableTest, AStatementThatIsNotValidIsRefused) {
  SQLExecParam repeated("select ?, ?;"), negative("select ?;");
  // Indexes count from zero: both placeholders get a value, but the second gets one twice.
  for (const int index : {1, 0, 1}) repeated.Bind(index, 1);
  negative.Bind(-1, 1);
  for (const SQLExecParam& statement : {repeated, negative, SQLExecParam()}) {
    EXPECT_FALSE(notes.Run(statement));
    EXPECT_FALSE(notes.Queue(statement));
    EXPECT_FALSE(notes.Queue(SQLExecParams{statement}));
  }

  const SQLExecParam original = Sql("select ? + coalesce(?, 0);", 1);
  SQLExecParam copy = original;
  // Index 1 is the second placeholder, so the copy gives 1 + 2 = 3. In the original it stays
  // unbound, which SQLite reads as NULL, and the sum is 1 + 0 = 1.
  copy.Bind(1, 2);
  EXPECT_EQ(notes.QueryValue<int>(copy), 3);
  EXPECT_EQ(notes.QueryValue<int>(original), 1);
}

TEST_F(TableTest, CachedStatementsSurviveNestingThreadsAndSchemaChanges) {
  ASSERT_TRUE(notes.RunAll({Insert(1), Insert(2)}));
  // Runs the same text inside itself, so the inner loop must not reset the statement that the
  // outer one is stepping. Two rows times two rows times three columns make 12 cells, and 12 / 4 =
  // 3.
  const auto countColumns = [&](Table& table) {
    int cells = 0;
    EXPECT_TRUE(table.ForEachRow(Sql("select * from note;"), [&](const Row&) {
      return table.ForEachRow(Sql("select * from note;"),
                              [&](const Row& row) { cells += row.ColumnCount(); });
    }));
    return cells / 4;
  };
  {
    // The threads share one handle but have a Table each. They join at the end of this block,
    // before the schema changes.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        Table table(store.sync->Handle());
        for (int i = 0; i < 600; ++i) {
          EXPECT_EQ(countColumns(table), 3);
          EXPECT_EQ(table.QueryValue<int>(Sql("select " + Dvn::IntToString(i))), i);
        }
      });
    }
  }
  // The column is added through the other connection, so statements cached on the first one have
  // to be prepared again to see four columns.
  ASSERT_TRUE(Table(store.worker->Handle()).Run(Sql("alter table note add column extra;")));
  EXPECT_EQ(countColumns(notes), 4);
}

TEST_F(TableTest, AHandleClosesWithCachedStatementsAndWithOneOnLoan) {
  const Text path = folder.Path("other.db");
  const auto connection = TestStore::Open("other", path);
  ASSERT_TRUE(Table(connection->Handle()).RunAll({Sql(kCreate), Insert(1)}));
  PreparedStatement onLoan;
  ASSERT_EQ(onLoan.Prepare(connection->Handle(), "select * from note;"), SQLITE_OK);

  // SQLite removes the -wal file when the last connection to the database really closes. The
  // loaned statement keeps the connection alive past Close(), while the cached ones do not, as
  // finishing the loan is enough to make the file go.
  connection->Close();
  EXPECT_TRUE(FileExists(path + "-wal"));
  onLoan.Finish();
  EXPECT_FALSE(FileExists(path + "-wal"));
}

TEST_F(TableTest, ABusyDatabaseIsRetriedUntilItIsFreeOrTheLimit) {
  Table other(store.worker->Handle());
  ASSERT_TRUE(other.Run(Sql("begin immediate;")));
  int sleeps = 0;
  // The first insert gives up after 20 sleeps. The second sleeps five more times, and the commit
  // in sleep 25 frees the database for its next try.
  clock.OnSleep([&] {
    if (++sleeps == 25) other.Run(Sql("commit;"));
  });

  EXPECT_FALSE(notes.Run(Insert(1)));
  EXPECT_EQ(sleeps, 20);
  EXPECT_EQ(notes.LastResult(), SQLITE_BUSY);
  EXPECT_TRUE(notes.Run(Insert(1)));
  EXPECT_EQ(sleeps, 25);
}

TEST_F(TableTest, AnUnfinishedTransactionRollsBackOnlyItsOwnWork) {
  EXPECT_FALSE(notes.RunAtomically({Insert(1), Insert(1)}));
  EXPECT_EQ(Stored(), 0);

  Transaction outer(store.sync->Handle());
  EXPECT_TRUE(notes.RunAtomically({Insert(1)}));
  // The failed pair takes back its own first insert only; row 1, from the run before it in the
  // same outer transaction, survives until the commit.
  EXPECT_FALSE(notes.RunAtomically({Insert(2), Insert(2)}));
  EXPECT_TRUE(outer.Commit());
  EXPECT_EQ(Stored(), 1);
}

// Long enough for a statement that does not wait for the handle's turn.
constexpr std::chrono::milliseconds kJoinWindow{200};

// `hold(open, done)` runs on another thread with a transaction on the handle: it calls open() once the
// transaction is open, then waits a little for done, then ends it.
template <class Hold, class Write>
bool WriteBeside(Hold hold, Write write) {
  std::promise<void> open, written;
  std::jthread holder([&] {
    // The wait for done is bounded because a write that properly waits for the turn cannot finish
    // until this transaction ends; without the bound, both threads would wait for each other.
    hold([&] { open.set_value(); }, [done = written.get_future()] { done.wait_for(kJoinWindow); });
  });
  // hold has to call open() exactly once: this wait has no limit, and a promise accepts one value
  // only.
  open.get_future().wait();
  const bool stored = write();
  written.set_value();
  return stored;
}

TEST_F(TableTest, AWriteThatIsAnsweredTrueIsNotRolledBackWithAnotherThreadsTransaction) {
  Table shared(store.worker->Handle(), "note");
  // A transaction of another object, and a batch of the worker on the handle that it shares.
  EXPECT_TRUE(WriteBeside(
      [this](auto open, auto wait) {
        // Neither transaction in this test is committed, so a write that slipped into one would be
        // answered true and then lost.
        Transaction transaction(store.sync->Handle());
        ASSERT_TRUE(transaction.IsOpen());
        open();
        wait();
      },
      [this] { return notes.Run(Insert(1)); }));
  EXPECT_TRUE(WriteBeside(
      [this](auto open, auto wait) {
        notes.PostTask([&](Table& table) {
          Transaction transaction(table.Handles().sync);
          open();
          wait();
          return true;
        });
        // The task refers to open and wait, which live in this call, so the call must not return
        // before the task has run.
        WaitForWorkers();
      },
      [&] { return shared.RunEach({Insert(2)}); }));
  EXPECT_EQ(Stored(), 2);
}

// Lets the other thread commit after its first statement.
class CommitInBetween : public Table {
 public:
  using Table::Table;
  // The promise is dropped after its first use, as setting it again at the end of a later
  // statement would throw.
  void OnEndHandle(int /*actionId*/) override {
    if (first_) first_->set_value();
    first_.reset();
    committed_.wait_for(kJoinWindow);
  }
  std::optional<std::promise<void>> first_ = std::promise<void>();
  // Has to be assigned before the table runs a statement, because waiting on a shared_future
  // without a state is undefined.
  std::shared_future<void> committed_;
};

TEST_F(TableTest, AnotherThreadsPlainBeginAndCommitDoNotSplitAnAtomicRun) {
  CommitInBetween table(store.sync->Handle(), "note");
  std::promise<void> committed;
  table.committed_ = committed.get_future().share();
  std::future<void> firstStatement = table.first_->get_future();
  EXPECT_FALSE(WriteBeside(
      [&](auto open, auto /*wait*/) {
        // If the atomic run joined this transaction, the commit below would fall between its two
        // inserts and keep the first. It has to wait and open its own, so that the duplicate
        // undoes both.
        ASSERT_TRUE(SQLExecuter::ProcessTransaction(store.sync->Handle(), TransactionAction::kBegin));
        open();
        firstStatement.wait_for(kJoinWindow);
        EXPECT_TRUE(SQLExecuter::ProcessTransaction(store.sync->Handle(), TransactionAction::kCommit));
        committed.set_value();
      },
      [&] {
        return table.RunAtomically({Insert(1), Insert(1)});
      }));
  EXPECT_EQ(Stored(), 0);
}

TEST_F(TableTest, ATransactionThatAnotherThreadFailedToCommitStaysWithTheThreadThatBeganIt) {
  sqlite3* handle = store.sync->Handle();
  // The foreign key is checked at commit, not at the insert. A child without its parent therefore
  // makes a commit fail, until the owner adds the parent.
  ASSERT_TRUE(notes.RunAll({Sql("create table parent (id integer primary key);"),
                            Sql("create table child (parent integer references parent deferrable initially "
                                "deferred);"),
                            Sql("pragma foreign_keys = on;")}));
  std::promise<void> begun, tried;
  std::future<bool> owner = std::async(std::launch::async, [&, commitTried = tried.get_future()] {
    EXPECT_TRUE(SQLExecuter::ProcessTransaction(handle, TransactionAction::kBegin) &&
                notes.Run(Sql("insert into child values (1);")));
    begun.set_value();
    commitTried.wait();
    return notes.Run(Insert(1)) && notes.Run(Sql("insert into parent values (1);")) &&
           SQLExecuter::ProcessTransaction(handle, TransactionAction::kCommit);
  });
  begun.get_future().wait();
  // The commit fails, with the transaction still open and no rollback.
  EXPECT_FALSE(SQLExecuter::ProcessTransaction(handle, TransactionAction::kCommit));
  tried.set_value();
  EXPECT_TRUE(WithinBound(owner, "the transaction's own thread"));
  EXPECT_EQ(Stored(), 1);
  EXPECT_FALSE(log.Contains("[HandleTurn]"));
}

// A thread that waits for the module's own work waits past the bound on a wait for a host's turn; one whose
// turn that work waits for gives up at once, rather than after the bound.
TEST_F(TableTest, AWaitForTheWorkersTurnHasNoBoundUnlessTheWorkerWaitsForTheWaitingThread) {
  sqlite3* const first = store.sync->Handle();
  sqlite3* const second = store.worker->Handle();
  for (const bool cycle : {false, true}) {
    SCOPED_TRACE(cycle);
    std::optional<HandleTurn> held;
    // In the cycle, this thread holds the second handle while the worker holds the first and asks
    // for the second.
    if (cycle) held.emplace(second);
    std::promise<void> taken, release;
    std::future<bool> worker = std::async(std::launch::async, [&, released = release.get_future()] {
      const HandleTurn work(first, HandleTurn::Purpose::kWork);
      taken.set_value();
      if (cycle) return HandleTurn(second).IsHeld();
      // Without a cycle, the worker keeps its turn 500 ms past the bound. The release comes only
      // after this thread has got the turn, so it cannot shorten that time.
      released.wait_for(kTurnWait + std::chrono::milliseconds(500));
      return true;
    });
    taken.get_future().wait();
    EXPECT_EQ(HandleTurn(first).IsHeld(), !cycle);
    // Lets the worker get the second handle, so its own request succeeds in the end.
    held.reset();
    release.set_value();
    EXPECT_TRUE(WithinBound(worker, "the worker's turn"));
  }
  EXPECT_EQ(log.Count("[HandleTurn] the db's worker waits for this thread's transaction"), 1);
  EXPECT_EQ(log.Count("[HandleTurn] another thread kept its turn"), 0);
}

// A host's call takes a turn for each of its statements. Between two parts of the module's long work, it gets
// all of them, not one per part.
TEST_F(TableTest, ACallOfManyStatementsRunsWholeBetweenTwoPartsOfTheWorkersLongWork) {
  sqlite3* const handle = store.worker->Handle();
  constexpr int kParts = 20;
  // With one statement per part, 60 statements would need 60 parts and all 20 would be done before
  // the loop ends. Some parts still being left shows that the statements went through together.
  constexpr int kStatements = 3 * kParts;
  std::atomic<int> partsDone = 0;
  std::promise<void> begun;
  std::future<void> work = std::async(std::launch::async, [&] {
    for (int part = 0; part < kParts; ++part) {
      const HandleTurn turn(handle, HandleTurn::Purpose::kWork);
      if (part == 0) begun.set_value();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++partsDone;
    }
  });
  begun.get_future().wait();
  for (int statement = 0; statement < kStatements; ++statement) {
    EXPECT_TRUE(Table(handle).QueryValue<int64_t>(Sql("select 1;")).has_value());
  }
  EXPECT_LT(partsDone, kParts);
  work.wait();
}

TEST_F(TableTest, TheHostHearsOfADamagedFileOutsideTheHandlesTurn) {
  // The host's web service reads from the same handle on another thread before it answers.
  struct Service final : Dvn::IHVWebServiceAPI {
    int ReportEvent(int, int, int, int, const DBStatFields&) override {
      std::future<bool> read =
          std::async(std::launch::async, [this] { return notes->Run(Sql("select 1;")); });
      // If the reporting thread still held the turn, this read could not finish while the report
      // waits for it, and the bound would run out.
      readBeside = WithinBound(read, "a read beside the report");
      return 0;
    }
    Table* notes = nullptr;
    std::optional<bool> readBeside;
  } service;
  // A local class cannot use the fixture's members, so the table is handed over by pointer.
  service.notes = &notes;
  // A statement that meets damage marks its connection, which reports it.
  class Marking : public Table {
   public:
    Marking(SQLConnection* connection) : Table(connection->Handle(), "note"), connection_(connection) {}
    void OnCorruption(sqlite3* /*handle*/) override { connection_->MarkCorrupted(); }

   private:
    SQLConnection* connection_;
  } marking(store.sync.get());
  // Returns the error code of a damaged file while the file itself stays intact.
  sqlite3_create_function(
      store.sync->Handle(), "damaged", 0, SQLITE_UTF8, nullptr,
      [](sqlite3_context* context, int, sqlite3_value**) {
        sqlite3_result_error_code(context, SQLITE_CORRUPT);
      },
      nullptr, nullptr);
  Dvn::SetWebService(&service);
  EXPECT_FALSE(marking.Run(Sql("select damaged();")));
  // The service is a local object and must not stay registered after the test.
  Dvn::SetWebService(nullptr);
  EXPECT_EQ(marking.LastResult(), SQLITE_CORRUPT);
  EXPECT_EQ(service.readBeside, true);
}

TEST_F(TableTest, AnOlderTableGetsEachColumnThatItLacks) {
  Table odd("extend\"ed; --");
  const Text name = QuoteIdentifier(odd.Name());
  ASSERT_TRUE(notes.RunAll(
      {Sql("create table " + name + " (id, SECOND);"), Sql("insert into " + name + " values (1, 2);")}));

  // The first pass adds only extend, since SECOND already matches second without regard to case.
  // The next pass must find nothing to add. The create text is not valid SQL and would fail if it
  // were run on the existing table.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_TRUE(odd.EnsureSchema(store.Handles(),
                                 {.create = "not run",
                                  .addedColumns = {{"extend", "text default 'x'"}, {"second", "text"}},
                                  .indexes = {"create index if not exists i on " + name + "(extend);"}}));
  }
  WaitForWorkers();
  AlterTableToAddIntColumn(odd, store.sync->Handle(), odd.Name(), "order");
  // The old row shows the defaults of the new columns: x for extend and 0 for order. With "indexed
  // by", SQLite refuses the query if it cannot use index i.
  EXPECT_EQ(
      RawDB({store.sync->Path(), kKey}).Value("select * from " + name + " indexed by i where extend='x'"),
      "1|2|x|0");
  EXPECT_FALSE(log.Contains("Failed to upgrade"));
}

TEST_F(TableTest, HostileNamesAndPatternsStayData) {
  // Cut at its zero byte, the name would become that of the real table note and the statement
  // would succeed.
  EXPECT_FALSE(notes.Run(Sql("delete from " + QuoteIdentifier(std::string("note\0", 5)) + " where 0;")));
  EXPECT_EQ(notes.QueryValue<Text>(Sql("select " + QuoteLiteral("a'; --"))), "a'; --");
  const Text like = "select ? like ? escape '\\';";
  EXPECT_EQ(notes.QueryValue<bool>(Sql(like, "5%_\\", EscapeLike("5%_\\"))), true);
  // This text has x and y where the pattern has % and _, which must match only themselves once
  // escaped.
  EXPECT_EQ(notes.QueryValue<bool>(Sql(like, "5xy\\", EscapeLike("5%_\\"))), false);
}

TEST(Lists, AreCutIntoChunksAndTokens) {
  const std::list<int> values{1, 2, 3, 4, 5};
  std::vector<Text> rows;
  // Five values in chunks of three give 3 and 2 rows. The first value of each chunk, 1 and then 4,
  // serves as the number of columns.
  for (const auto& chunk : Chunks(values, 3)) rows.push_back(PlaceholderRows(chunk.size(), *chunk.begin()));
  EXPECT_THAT(rows, ElementsAre("(?),(?),(?)", "(?,?,?,?),(?,?,?,?)"));
  EXPECT_THAT(Split(";a;;b c;", ";"), ElementsAre("a", "b c"));
  EXPECT_EQ(MaskHalfForLog("abcde"), "ab...");
}

}  // namespace
}  // namespace qoro_data::test
