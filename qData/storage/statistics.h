#pragma once

#include <map>
#include <string_view>

#include "qdata/report_sink.h"

// Process-wide usage statistics. Any thread may come here. What runs while a report is being sent is not
// counted.
namespace qoro_data {

using DBStatFields = std::map<int, Text>;

enum DBStatField : int {
  kStatRunTime = 131,
  kStatOpenResult = 132,
  kStatDBName = 133,
  kStatAccess = 134,
  kStatFirstCounter = 135,
  kStatOperationTotal = 144,
  kStatWaitTime = 145,
  kStatStatement = 146,
  kStatCreatesTable = 147,
  kStatFileSize = 148,
};

enum class DBEvent {
  kOpened = 251,
  kCorrupted = 252,
  kSlowStatement = 253,
  kSlowOperation = 254,
  kCounters = 255
};

enum class Access { kUnknown = -1, kRead = 0, kWrite = 1 };

// A synchronous statement, and a posted operation.
void CountDBOperation(bool succeeded, Access access);
void CountPostedOperation(bool succeeded, Access access);

// Slow events wait for the hourly report, which has the ten slowest of each kind; others are sent at once.
void RecordDBEvent(DBEvent event, DBStatFields fields, int64_t durationMs = 0);
void RecordStatementStat(Access access, int64_t runTimeMs, sqlite3* handle, std::string_view sql);

// Gives the web service's result, or 0 when there is no web service.
int SendDBReport(DBEvent event, const DBStatFields& fields);

// Sends the counters and the slow events, at most once in 61 minutes.
void ReportHourlyStatistics();

// Not owned; may be null. Returns once no other thread is in the former sink.
void SetDBReportSink(IDBReportSink* sink);

// Back to the state at load time.
void ResetDBStatistics();

}  // namespace qoro_data
