#include "storage/runner/statement.h"

#include "platform/log.h"
#include "storage/sql/run_support.h"
#include "storage/text_util.h"

namespace qoro_data {
namespace {

using namespace std::chrono_literals;

// Those of a statement of the host's own (CQoroSQLiteStmt).
constexpr int kBusyAttempts = 20;

Text SlownessTags(Dvn::TimeDelta runTime, Dvn::TimeDelta totalTime) {
  Text tags = runTime >= kSlowStatement ? " [log_slow_asyn]" : "";
  if (totalTime >= 10s) return tags + " [log_slow_asyn_all_10]";
  if (totalTime >= 5s) return tags + " [log_slow_asyn_all_5]";
  if (totalTime >= 1s) return tags + " [log_slow_asyn_all]";
  return tags;
}

}  // namespace

SQLStatement::SQLStatement(SQLConnection* connection, SQLExecParam record)
    : connection_(connection), record_(std::move(record)) {}

bool SQLStatement::Run() {
  lastResult_ = SQLITE_MISUSE;
  errorText_.Clear();
  if (!connection_ || !record_.IsValid()) return false;

  const Dvn::Time start = Dvn::Time::Now();
  sqlite3* handle = connection_->Handle();
  const auto heading = [&](const Text& tags = {}) {
    return "[SQLStatement::Run] SQL:" + tags + kMasked + ", sql_format:" + Text(LoggedSql(record_));
  };
  const auto onConnection = [&] { return ", conn:" + DescribeConnection(connection_.get()); };
  const auto giveUp = [&](const char* what) {
    errorText_ = ErrorMessage(handle, lastResult_, HasSecretText(record_));
    prepared_.Finish();
    QLOG(kVerbose) << heading() << what << lastResult_ << " MSG:" << errorText_ << onConnection();
    return false;
  };

  lastResult_ = RetryWhileBusy(
      kBusyAttempts, [&] { return prepared_.Prepare(handle, record_.GetSQL()); },
      [&](int attempt) {
        QLOG(kVerbose) << heading() << " sqlite3_prepare_v2 return SQLITE_BUSY, iTime=: " << attempt
                       << onConnection();
      });
  if (lastResult_ != SQLITE_OK) return giveUp(" sqlite3_prepare_v2 Failed, return code: ");
  lastResult_ = BindValues(prepared_.get(), record_);
  if (lastResult_ != SQLITE_OK) return giveUp(" SqliteBind Failed, return code: ");

  lastResult_ = RetryWhileBusy(
      kBusyAttempts, [&] { return sqlite3_step(prepared_.get()); },
      [&](int attempt) {
        QLOG(kVerbose) << heading() << " sqlite3_step return SQLITE_BUSY, iTime=: " << attempt
                       << onConnection();
      });
  if (Failed()) {
    errorText_ = ErrorMessage(handle, lastResult_, record_.HasSensitiveValues());
    prepared_.Finish();
    // Stores insert rows that may be there already; that is not worth a line.
    if (lastResult_ == SQLITE_CONSTRAINT) return false;
    QLOG(kVerbose) << heading() << " sqlite3_step return: " << lastResult_ << onConnection();
  }

  if (logging::GetMinLogLevel() <= logging::kVerbose) {
    const Dvn::Time now = Dvn::Time::Now();
    const Text tags = SlownessTags(now - start, now - created_);
    QLOG(kVerbose) << (HasMaskedValues(record_) ? "[SQLStatement::Run] PIISQL:" + tags + LoggedValues(record_)
                                                : heading(tags))
                   << " return: " << !Failed() << ", sql_ret:" << lastResult_
                   << ", run_time:" << (now - start).InMilliseconds()
                   << ", total_run_time:" << (now - created_).InMilliseconds() << onConnection();
  }
  if (connection_->Type() == ConnectionType::kSync) {
    QLOG(kError)
        << "[SQLStatement::Run] thread warning: using sync sqlite conn to do async operation, sql_format:"
        << LoggedSql(record_) << onConnection();
  }
  return !Failed();
}

bool SQLStatement::RunToEnd() {
  if (connection_ && connection_->IsCorrupted()) {
    lastResult_ = SQLITE_ABORT;
    return false;
  }
  Run();
  while (HasRow()) Step();
  Finish();
  return !Failed();
}

bool SQLStatement::Step() {
  if (!prepared_.get()) return false;
  lastResult_ = sqlite3_step(prepared_.get());
  return !Failed();
}

void SQLStatement::Finish() {
  if (!prepared_.get()) return;
  const int result = prepared_.Finish();
  if (!Failed()) lastResult_ = result;
}

}  // namespace qoro_data
