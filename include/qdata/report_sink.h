#pragma once

#include <array>
#include <cstdint>

#include "qdata/types.h"

namespace qoro_data {

// One statistics report. What its event does not have stays empty or 0.
struct DBReport {
  enum Id : int {
    kSlowStatement = 162,
    kSlowOperation = 163,
    kOpened = 164,
    kCorrupted = 165,
    kCounters = 166
  };

  Text reserved;
  Text dbName;
  Text statement;  // its first 50 bytes, with placeholders and never with values
  int kind = 0;    // 5 for a slow statement
  // Synchronous statements: reads that succeeded, reads that failed, the same for writes, and those that
  // failed before their kind was known. Then posted operations: reads that succeeded and failed, writes
  // likewise.
  std::array<int64_t, 9> counters{};
  int64_t runTimeMs = 0;
  int64_t waitTimeMs = 0;
  int64_t fileSize = 0;
  int64_t errorCode = 0;
  int access = 0;  // 0 read, 1 write
  int reportId = 0;
};

// Called on whichever thread opens a database, finds one damaged or reports the hour, and only while the host
// has set a web service. It may be freed once SetReportSink has handed over another one or null.
class IDBReportSink {
 public:
  virtual void OnDBReport(const DBReport& report) = 0;

 protected:
  ~IDBReportSink() = default;
};

}  // namespace qoro_data
