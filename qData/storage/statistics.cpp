/*
 * Counts database operations and collects slow events in one recorder behind a mutex, and passes
 * them to the web service and the host's sink. Count and RecordDBEvent fill the recorder;
 * ReportHourlyStatistics empties it once the period is over. Events that are not slow go straight
 * from RecordDBEvent to SendDBReport, through which each report leaves. SendDBReport takes the
 * mutex itself, so its callers must have released it.
 */
#include "storage/statistics.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/handover.h"
#include "platform/registry.h"
#include "storage/sql/statement_cache.h"

namespace qoro_data {
namespace {

using namespace std::chrono_literals;

constexpr size_t kMaxSlowEntries = 10;
constexpr size_t kMaxStatementText = 50;
constexpr int64_t kReportedSlownessMs = 2000;
constexpr auto kSlowReportInterval = 60min;
constexpr auto kCountingPeriod = 61min;
constexpr int kSlowStatementKind = 5;

// Positions in DBReport::counters.
constexpr size_t kSyncCounters = 0;
// Failures of unknown access share this counter, whether synchronous or posted; such successes
// show only in the total.
constexpr size_t kUnknownKindCounter = 4;
// A group of four holds successful reads, failed reads, successful writes and failed writes. A
// failed posted write is counter 5 + 2 + 1 = 8, sent as field 135 + 8 = 143.
constexpr size_t kPostedCounters = 5;

struct DBSlowOpEntry {
  DBStatFields fields;
  int64_t durationMs;
};

struct SlowEvents {
  std::vector<DBSlowOpEntry> slowest;  // shortest first
  std::optional<Dvn::Time> lastReport;
};

struct DBStatsRecorder {
  // A number and not a flag, since several threads may be sending at once.
  int reportsUnderWay = 0;
  decltype(DBReport::counters) counters{};
  // Runs on across hourly reports; ResetDBStatistics clears it.
  int64_t total = 0;
  // Null until the first operation is counted; before that no hourly report goes out.
  Dvn::Time periodStart;
  SlowEvents statements;
  SlowEvents operations;

  SlowEvents& Of(DBEvent event) { return event == DBEvent::kSlowStatement ? statements : operations; }
};

// Never held while the host is called.
std::mutex recorderMutex;
DBStatsRecorder recorder;
// Outside the recorder: a hand-over waits for the reports that are in it, which take no lock.
Dvn::HandedOver<IDBReportSink> reportSink;

bool IsSlowEvent(DBEvent event) {
  return event == DBEvent::kSlowStatement || event == DBEvent::kSlowOperation;
}

void Count(size_t firstCounter, bool succeeded, Access access) {
  const std::lock_guard lock(recorderMutex);
  if (recorder.reportsUnderWay > 0) return;
  if (recorder.periodStart.IsNull()) recorder.periodStart = Dvn::Time::Now();
  ++recorder.total;
  if (access != Access::kUnknown) {
    ++recorder.counters[firstCounter + (access == Access::kWrite ? 2 : 0) + (succeeded ? 0 : 1)];
  } else if (!succeeded) {
    ++recorder.counters[kUnknownKindCounter];
  }
}

DBReport MakeReport(DBEvent event, const DBStatFields& fields) {
  const auto text = [&](int id) { return fields.contains(id) ? fields.at(id) : Text(); };
  const auto number = [&](int id) {
    int64_t value = 0;
    Dvn::StringToInt64(text(id), value);
    return value;
  };
  // In the order of DBEvent, which starts at 251: kSlowStatement gives 253 - 251 = 2, the third
  // entry. A new event needs its entry at the matching position.
  constexpr int kReportIds[] = {DBReport::kOpened, DBReport::kCorrupted, DBReport::kSlowStatement,
                                DBReport::kSlowOperation, DBReport::kCounters};

  DBReport report{.dbName = text(kStatDBName),
                  .statement = text(kStatStatement),
                  .kind = fields.contains(kStatCreatesTable) ? kSlowStatementKind : 0,
                  .runTimeMs = number(kStatRunTime),
                  .waitTimeMs = number(kStatWaitTime),
                  .fileSize = number(kStatFileSize),
                  .errorCode = number(kStatOpenResult),
                  .access = text(kStatAccess) == "write",
                  .reportId = kReportIds[static_cast<int>(event) - static_cast<int>(DBEvent::kOpened)]};
  int id = kStatFirstCounter;
  for (int64_t& counter : report.counters) counter = number(id++);
  return report;
}

// Whether this report is one for the sink. Of each slow kind it gets one an hour.
bool IsForSink(DBEvent event, const DBReport& report) {
  if (!IsSlowEvent(event)) return true;
  const std::lock_guard lock(recorderMutex);
  const Dvn::Time now = Dvn::Time::Now();
  std::optional<Dvn::Time>& last = recorder.Of(event).lastReport;
  // Either time may qualify: a run of 10 ms that waited 2000 ms passes, 1999 ms for both does not.
  // A report turned down here leaves `last` alone and so does not use up the hour.
  if (std::max(report.runTimeMs, report.waitTimeMs) < kReportedSlownessMs) return false;
  if (last && now - *last < kSlowReportInterval) return false;
  last = now;
  return true;
}

void AddReportsUnderWay(int change) {
  const std::lock_guard lock(recorderMutex);
  recorder.reportsUnderWay += change;
}

}  // namespace

void CountDBOperation(bool succeeded, Access access) { Count(kSyncCounters, succeeded, access); }

void CountPostedOperation(bool succeeded, Access access) { Count(kPostedCounters, succeeded, access); }

void RecordDBEvent(DBEvent event, DBStatFields fields, int64_t durationMs) {
  std::unique_lock lock(recorderMutex);
  if (recorder.reportsUnderWay > 0) return;
  if (!IsSlowEvent(event)) {
    // SendDBReport locks the same mutex through AddReportsUnderWay, and std::mutex is not
    // recursive.
    lock.unlock();
    SendDBReport(event, fields);
    return;
  }

  std::vector<DBSlowOpEntry>& slowest = recorder.Of(event).slowest;
  if (durationMs < 1) return;
  // The front is the shortest. With ten entries from 3 to 12 ms, a new one of 3 ms is dropped, and
  // one of 7 ms pushes out the 3.
  if (slowest.size() == kMaxSlowEntries) {
    if (slowest.front().durationMs >= durationMs) return;
    slowest.erase(slowest.begin());
  }
  fields[kStatOperationTotal] = Dvn::Int64ToString(recorder.total);
  slowest.insert(std::ranges::upper_bound(slowest, durationMs, {}, &DBSlowOpEntry::durationMs),
                 {std::move(fields), durationMs});
}

// Runs under 1 ms leave before the database name is looked up and the fields are built.
void RecordStatementStat(Access access, int64_t runTimeMs, sqlite3* handle, std::string_view sql) {
  if (runTimeMs < 1) return;
  RecordDBEvent(DBEvent::kSlowStatement,
                {{kStatDBName, GetDatabaseName(handle)},
                 {kStatStatement, Text(sql.substr(0, kMaxStatementText))},
                 {kStatAccess, access == Access::kRead ? "read" : "write"},
                 {kStatRunTime, Dvn::Int64ToString(runTimeMs)}},
                runTimeMs);
}

int SendDBReport(DBEvent event, const DBStatFields& fields) {
  const auto service = Dvn::UseWebService();
  if (!service) return 0;

  // Raised around both calls, so that statements run by the service or the sink add no counts or
  // events. Each way out from here has to lower it again, or counting stays off.
  AddReportsUnderWay(1);
  // The three numbers are the web service's address for database statistics.
  const int result = service->ReportEvent(1, 59, 229, static_cast<int>(event), fields);
  const DBReport report = MakeReport(event, fields);
  if (IsForSink(event, report)) {
    if (const auto sink = reportSink.Enter()) sink->OnDBReport(report);
  }
  AddReportsUnderWay(-1);
  return result;
}

void ReportHourlyStatistics() {
  std::unique_lock lock(recorderMutex);
  if (recorder.reportsUnderWay > 0 || recorder.periodStart.IsNull()) return;
  const Dvn::Time now = Dvn::Time::Now();
  // After the clock was set back the period starts afresh; otherwise the next report would also
  // wait for the clock to catch up.
  if (now < recorder.periodStart) recorder.periodStart = now;
  if (now - recorder.periodStart < kCountingPeriod) return;

  recorder.periodStart = now;
  // Taken out and cleared under one lock, so that no count is lost or sent twice.
  const auto counters = std::exchange(recorder.counters, {});
  auto statements = std::exchange(recorder.statements.slowest, {});
  const auto operations = std::exchange(recorder.operations.slowest, {});
  lock.unlock();

  DBStatFields fields;
  int id = kStatFirstCounter;
  for (const int64_t counter : counters) fields[id++] = Dvn::Int64ToString(counter);
  SendDBReport(DBEvent::kCounters, fields);

  for (DBSlowOpEntry& entry : statements) {
    if (const auto statement = entry.fields.find(kStatStatement); statement != entry.fields.end()) {
      Text lowered = statement->second;
      lowered.MakeLower();
      entry.fields[kStatCreatesTable] = Dvn::BoolToString(lowered.Contains("create table"));
    }
    SendDBReport(DBEvent::kSlowStatement, entry.fields);
  }
  for (const DBSlowOpEntry& entry : operations) SendDBReport(DBEvent::kSlowOperation, entry.fields);
}

void SetDBReportSink(IDBReportSink* sink) { reportSink.Exchange(sink); }

void ResetDBStatistics() {
  reportSink.Exchange(nullptr);
  const std::lock_guard lock(recorderMutex);
  recorder = {};
}

}  // namespace qoro_data
