/*
 * Checks what the storage layer counts, times and reports about its statements. The fixture acts
 * as both web service and report sink, so whatever goes out lands in events and reports for the
 * tests to read. Time comes from a manual clock that the SQL function pause() moves, which makes
 * run times exact. EndTheHour() closes a period and sends the collected figures.
 */
#include "storage/statistics.h"

#include "platform/registry.h"
#include "storage/engine_fixture.h"

namespace qoro_data::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;

class StatisticsTest : public EngineTest, Dvn::IHVWebServiceAPI, IDBReportSink {
 protected:
  StatisticsTest() {
    ResetDBStatistics();
    Dvn::SetWebService(this);
    SetDBReportSink(this);
    // pause(n) takes n milliseconds of the clock.
    for (sqlite3* handle : {store.sync->Handle(), store.worker->Handle()}) {
      // A SQL function belongs to one connection, so both handles need it. SQLite takes a plain
      // function pointer, which is why the clock comes in as user data and not as a capture.
      sqlite3_create_function(
          handle, "pause", 1, SQLITE_UTF8, &clock,
          [](sqlite3_context* context, int, sqlite3_value** arguments) {
            static_cast<ManualClock*>(sqlite3_user_data(context))
                ->Advance(sqlite3_value_int(arguments[0]) * 1ms);
          },
          nullptr, nullptr);
    }
  }

  void EndTheHour() {
    // Queued statements have to finish first: moving the clock before them would add 61 minutes to
    // their wait.
    WaitForWorkers();
    clock.Advance(61min);
    ReportHourlyStatistics();
  }
  std::vector<Text> Sent(DBEvent event, DBStatField field) const {
    std::vector<Text> values;
    for (const auto& [id, fields] : events) {
      if (id == static_cast<int>(event)) values.push_back(fields.at(field));
    }
    return values;
  }

  std::vector<std::pair<int, DBStatFields>> events;
  std::vector<DBReport> reports;

 private:
  int ReportEvent(int, int, int, int event, const DBStatFields& fields) override {
    events.emplace_back(event, fields);
    // The host's own reporting is not counted.
    return notes.Run(Sql("select 1;"));
  }
  void OnDBReport(const DBReport& report) override { reports.push_back(report); }
};

TEST_F(StatisticsTest, OpensAndDamageAreReportedAtOnceButOnlyWithAWebService) {
  TestStore::Open("nowhere", folder.Path("no/folder.db"));
  store.worker->MarkCorrupted();
  Dvn::SetWebService(nullptr);
  // The sink is still set, yet this mark adds no report: the list below ends with the worker's
  // damage.
  store.sync->MarkCorrupted();

  ASSERT_THAT(reports, ElementsAre(Field(&DBReport::reportId, 164), Field(&DBReport::reportId, 165)));
  EXPECT_EQ(reports[0].errorCode, SQLITE_CANTOPEN);
  EXPECT_EQ(reports[1].dbName, "worker_db");
}

TEST_F(StatisticsTest, TheCountersGoOutAfter61MinutesAndStartAgain) {
  notes.Run(Sql("select 1;"));
  notes.RunAll({Insert(1), Insert(2), Insert(2)});
  notes.Run(Sql("nonsense"));
  notes.Queue(Insert(3));
  WaitForWorkers();
  // One second short of the period, so nothing may go out yet.
  clock.Advance(61min - 1s);
  ReportHourlyStatistics();
  EXPECT_THAT(reports, IsEmpty());

  EndTheHour();
  EndTheHour();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_THAT(reports[0].counters, ElementsAre(1, 0, 2, 1, 1, 0, 0, 1, 0));
  // The first report emptied the counters, and an hour without statements still sends one.
  EXPECT_THAT(reports[1].counters, testing::Each(0));
}

TEST_F(StatisticsTest, TheTenSlowestAreKeptAndTheSinkGetsOneThatTookTwoSeconds) {
  for (const int ms : {3000, 2, 3, 4, 5, 6, 7, 8, 1500, 2500, 1, 2, 9})
    notes.Run(Sql("select pause(?);", ms));
  notes.Queue(Sql("select pause(100);"));
  clock.Advance(6s);
  EndTheHour();

  // Of the thirteen direct runs, the 1 and both 2s drop out. The queued pause(100) is not in this
  // list, though it ran longer than 9 ms. Its wait of 6100 is the 6000 ms that the clock moved
  // after queueing plus its own 100 ms.
  EXPECT_THAT(Sent(DBEvent::kSlowStatement, kStatRunTime),
              ElementsAre("3", "4", "5", "6", "7", "8", "9", "1500", "2500", "3000"));
  ASSERT_THAT(reports, ElementsAre(Field(&DBReport::reportId, 166), Field(&DBReport::runTimeMs, 2500),
                                   Field(&DBReport::waitTimeMs, 6100)));
  EXPECT_EQ(reports[1].dbName, "sync_db");
  EXPECT_EQ(reports[1].statement, "select pause(?);");
  // These are 3000, 1500 and 2500; a run of 9 ms gets no such line.
  EXPECT_EQ(log.Count(" [log_slow_exec]"), 3u);
  EXPECT_EQ(log.Count(" [log_slow_asyn] [log_slow_asyn_all_5]"), 1u);
}

TEST_F(StatisticsTest, NoSecretReachesALogLineOrAReport) {
  // SQLite reads the second literal as a column alias and stops at the third with a syntax error
  // that quotes it, so error texts need masking as well as statements.
  SQLExecParam secretText("select pause(5), 'SECRET';"),
      brokenSecretText("select 'SECRET' 'SECRET' 'SECRET';");
  secretText.MarkSensitive();
  brokenSecretText.MarkSensitive();
  notes.Run(Sql("create virtual table words using fts4(text);"));
  const SQLExecParams statements = {
      secretText,
      brokenSecretText,
      Sql("select pause(200), ?;", "SECRET"),
      Sql("select pause(5), ?, ?, ?;", Sensitive("SECRET"), SecretText("SECRET"), "shown"),
      Sql("insert into note values (?,?,?);", Note{"id", "SECRET"}),
      Sql("select * from words where words match ?;", Sensitive("(SECRET")),
  };
  for (const SQLExecParam& statement : statements) notes.Run(statement);
  notes.Queue(statements);
  notes.ExecForSensitiveData(store.sync->Handle(), "select pause(5), 'SECRET';");
  notes.ExecForSensitiveData(store.sync->Handle(), "select 'SECRET' 'SECRET' 'SECRET';");
  EndTheHour();

  EXPECT_FALSE(log.Contains("SECRET"));
  EXPECT_FALSE(log.Contains(kKey));
  // One line comes from Run() and one from Queue().
  EXPECT_EQ(log.Count("PIISQL:, *****, *****, shown"), 2u);
  EXPECT_THAT(Sent(DBEvent::kSlowStatement, kStatStatement),
              ElementsAre("*****", "select pause(5), ?, ?, ?;", "select pause(200), ?;"));
}

}  // namespace
}  // namespace qoro_data::test
