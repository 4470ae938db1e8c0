/*
 * Runs the statements of one read or write on the worker and tells its sinks how it went. A
 * failure stays with its statement, while a corruption is also kept in result_, which decides
 * where the notice goes. FinishRows lets the result sink parse the rows and then ends the
 * statements. Deliver posts to the result sink or, at a corruption, has the failed connections
 * checked and posts to the error sink, which may pass the failure back to the result sink.
 */
#include "storage/runner/operation.h"

#include <algorithm>

#include "platform/guid.h"
#include "platform/log.h"
#include "storage/runner/messages.h"
#include "storage/sqlite_stmt.h"
#include "storage/statistics.h"

namespace qoro_data {

SQLOperation::SQLOperation(const char* name, OperationKind kind, Priority priority, SQLConnection* connection,
                           std::vector<SQLStatement> statements)
    : statements_(std::move(statements)),
      name_(name),
      kind_(kind),
      priority_(priority),
      connection_(connection),
      requestID_(Dvn::DvnGUID().GetStr()) {
  // The two forms of a write are told apart: of one statement, and of a list.
  const char* form = kind_ == OperationKind::kRead || statements_.empty() ? ""
                     : statements_.size() == 1                            ? "1 "
                                                                          : "2 ";
  QLOG(kVerbose) << "[" << name_ << "::" << name_ << "] " << form << "this:" << this
                 << ", conn:" << DescribeConnections();
}

SQLOperation::~SQLOperation() {
  QLOG(kVerbose) << "[" << name_ << "::~" << name_ << "] this:" << this << ", conn:" << DescribeConnections();
}

void SQLOperation::GetConnections(ConnectionSet& out) const {
  out.Add(connection_.get());
  for (const SQLStatement& statement : statements_) out.Add(statement.Connection());
}

Text SQLOperation::DescribeConnections() const {
  ConnectionSet connections;
  // Named in full, as the constructor and destructor log through here too, where a virtual call
  // cannot reach a subclass's override.
  SQLOperation::GetConnections(connections);
  return FormatConnections(connections);
}

// FailedIndex gives -1 when no statement met a corruption, and that ends in null here.
SQLConnection* SQLOperation::GetStatementConnection(int index) const {
  return index >= 0 && index < std::ssize(statements_) ? statements_[index].Connection() : nullptr;
}

void SQLOperation::GetFailedConnections(ConnectionSet& out) const {
  for (const int index : failedIndices_) out.Add(GetStatementConnection(index));
  // A corruption that NoteResult kept has no statement to blame, so the operation's own connection
  // answers for it.
  if (failedIndices_.empty() && IsCorruption(result_)) out.Add(connection_.get());
}

// True at a corruption even without a sink, as Deliver must still mark the connections. Notify is
// only for operations where this holds: otherwise FinishRows would use a null sink_.
bool SQLOperation::NeedNotify() const { return IsCorruption(result_) || HasSink(); }

void SQLOperation::Notify() {
  FinishRows();
  Deliver();
}

void SQLOperation::FinishRows() {
  if (!IsCorruption(result_)) {
    sink_->before_notify(this);
    // A read can meet the damage at any row.
    NoteStatementResults();
  }
  Complete();
}

void SQLOperation::Deliver() {
  if (!IsCorruption(result_)) {
    // The notice holds the connections until it is delivered, and a repair waits for them.
    if (!sink_->is_cancelled()) {
      sink_->after_rows();
      PostNotice(sink_.get(), sinkThread_.get(), Notified());
    }
  } else if (errorSink_) {
    // The check may read the whole file, and the host's thread must not wait for it.
    ConnectionSet failed;
    GetFailedConnections(failed);
    for (const auto& connection : failed) {
      connection->MarkCorrupted();
      found_.emplace_back(connection.get(), connection->SettleCorruption());
    }
    // Not Notified(), which is null for a plain write: the error sink needs the operation to ask
    // FoundDamage, whose answers were stored above before the notice goes out.
    PostNotice(errorSink_.get(), errorThread_.get(), this);
  } else {
    ConnectionSet failed;
    GetFailedConnections(failed);
    for (const auto& connection : failed) connection->MarkCorrupted();
  }
}

void SQLOperation::ParseForSink() {
  sink_->before_notify(this);
  Complete();
}

void SQLOperation::PostToSink() { PostNotice(sink_.get(), sinkThread_.get(), this); }

SQLConnection::Damage SQLOperation::FoundDamage(const SQLConnection* connection) const {
  const auto found = std::ranges::find(found_, connection, &decltype(found_)::value_type::first);
  return found == found_.end() ? SQLConnection::Damage::kNone : found->second;
}

void SQLOperation::NotifyFailureToSink() {
  if (HasSink()) NotifySink();
}

void SQLOperation::PostNotice(SQLOperationSink* sink, ulk::thread_wrapper_t* thread,
                              SQLOperation* operation) {
  // Taken from this operation even when `operation` is null, so that a write's notice holds its
  // connections too.
  ConnectionSet connections;
  GetConnections(connections);
  if (const int error =
          thread->post_msg(std::make_unique<sql_op_notify_msg_t>(connections, sink, operation))) {
    QLOG(kInfo) << "[" << name_ << "::Notify] post notify msg failed with errno: " << error;
  }
}

// The statements end before token_ goes, since its release means that the operation is done. This
// runs a second time when NotifyFailureToSink follows a corruption.
void SQLOperation::Complete() {
  for (SQLStatement& statement : statements_) statement.Finish();
  token_.reset();
}

void SQLOperation::Cancel() {
  if (sink_) sink_->cancel();
}

// Sink and thread are set together or not at all, so a set sink_ is enough for PostNotice to have
// its thread.
void SQLOperation::SetSink(SQLOperationSink* sink, ulk::thread_wrapper_t* thread) {
  if (!sink || !thread) return;
  sink_ = sink;
  sinkThread_ = thread;
}

void SQLOperation::SetErrorHandler(SQLOperationSink* sink, ulk::thread_wrapper_t* thread) {
  if (!sink || !thread) return;
  errorSink_ = sink;
  errorThread_ = thread;
}

bool SQLOperation::HasFailedStatement() const {
  return std::ranges::any_of(statements_, [](const SQLStatement& statement) {
    return statement.Failed() && statement.LastResult() != SQLITE_CONSTRAINT;
  });
}

void SQLOperation::RecordStats(bool succeeded, Dvn::TimeDelta runTime) const {
  if (!connection_ || !IsValid()) return;
  const bool read = kind_ == OperationKind::kRead;
  CountPostedOperation(succeeded, read ? Access::kRead : Access::kWrite);
  if (!succeeded || runTime.InMilliseconds() < 1) return;
  RecordDBEvent(DBEvent::kSlowOperation,
                {{kStatWaitTime, Dvn::Int64ToString((Dvn::Time::Now() - created_).InMilliseconds())},
                 {kStatRunTime, Dvn::Int64ToString(runTime.InMilliseconds())},
                 {kStatDBName, connection_->Name()},
                 {kStatAccess, read ? "read" : "write"}},
                runTime.InMilliseconds());
}

// A statement that met a corruption keeps that result. If the commit itself failed with
// SQLITE_CORRUPT, the other statements take it over and the operation goes the error sink's way;
// SQLITE_FULL stays with the statements alone.
void SQLOperation::OnCommitFailed(const SQLConnection* connection, int result) {
  for (SQLStatement& statement : statements_) {
    if ((!connection || statement.Connection() == connection) && !IsCorruption(statement.LastResult()))
      statement.SetLastResult(result);
  }
  NoteStatementResults();
}

bool SQLOperation::RunStatements() {
  QLOG(kVerbose) << "[" << name_ << "::Run] begin. op:" << this << ", conns:" << DescribeConnections();
  bool succeeded = true;
  bool busy = false;
  for (SQLStatement& statement : statements_) {
    if (kind_ == OperationKind::kRead) {
      // The rows of a read wait for its sink.
      succeeded = statement.Run() && succeeded;
    } else if (statement.Connection() && statement.Connection()->TransactionLost()) {
      // Outside its transaction this write would commit by itself, while those before it were
      // rolled back.
      statement.SetLastResult(SQLITE_ABORT);
    } else if (busy) {
      // The write runs again whole, or not at all, and each try would wait as long.
      statement.SetLastResult(SQLITE_BUSY);
    } else {
      succeeded = statement.RunToEnd() && succeeded;
      // The mask drops the extended part of the code: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff
      // is 5, SQLITE_BUSY.
      busy = (statement.LastResult() & 0xff) == SQLITE_BUSY;
    }
  }
  NoteStatementResults();
  QLOG(kVerbose) << "[" << name_ << "::Run] end. op:" << this << ", conns:" << DescribeConnections();
  return succeeded;
}

// all_of stops at the first false, so statements_ then ends with the one that failed. An empty
// list gives true.
bool SQLOperation::RunInOrder(const SQLExecParams& statements) {
  return std::ranges::all_of(statements, [this](const SQLExecParam& record) {
    const bool succeeded = statements_.emplace_back(connection_.get(), record).RunToEnd();
    NoteStatementResults();
    return succeeded;
  });
}

void SQLOperation::NoteResult(int result) {
  if (IsCorruption(result)) result_ = result;
}

// The last corruption wins: SQLITE_OK, SQLITE_CORRUPT, SQLITE_NOTADB give failedIndices_ {1, 2}
// and result_ SQLITE_NOTADB. With none, result_ stays, so what NoteResult kept survives.
void SQLOperation::NoteStatementResults() {
  failedIndices_.clear();
  for (int index = 0; index < std::ssize(statements_); ++index) {
    if (!IsCorruption(statements_[index].LastResult())) continue;
    result_ = statements_[index].LastResult();
    failedIndices_.push_back(index);
  }
}

SQLReadOperation::SQLReadOperation(SQLConnection* connection, std::vector<SQLStatement> statements,
                                   SQLOperationSink* sink)
    : SQLOperation("SQLReadOperation", OperationKind::kRead, Priority::kImmediate, connection,
                   std::move(statements)) {
  SetSink(sink);
}

SQLWriteOperation::SQLWriteOperation(SQLConnection* connection, std::vector<SQLStatement> statements,
                                     Priority priority, OperationKind kind)
    : SQLOperation("SQLWriteOperation", kind, priority, connection, std::move(statements)) {}

// The set-ups are looked at now and not at posting, as one may have failed while the write was
// queued. The result is still true then, because false stands for a corruption.
bool SQLWriteOperation::Run() {
  if (!std::ranges::all_of(setUps_, [](const auto& setUp) { return setUp->load(); })) {
    QLOG(kInfo) << "[SQLWriteOperation::Run] a set-up that the write needs failed, op:" << this;
    for (SQLStatement& statement : statements_) statement.SetLastResult(SQLITE_ABORT);
    return true;
  }
  RunStatements();
  return !IsCorruption(Result());
}

// One statement that names a table lets the list span connections. Otherwise all must share the
// first one's, so two that name none, on A and B, are refused. An empty list passes without
// reaching front().
bool SQLWriteOperation::IsValid() const {
  const auto namesTable = [](const SQLStatement& statement) {
    return !statement.Record().GetTableName().IsEmpty();
  };
  const bool mayBeSpread = std::ranges::any_of(statements_, namesTable);
  return std::ranges::all_of(statements_, [&](const SQLStatement& statement) {
    return statement.Connection() &&
           (mayBeSpread || statement.Connection() == statements_.front().Connection());
  });
}

}  // namespace qoro_data
