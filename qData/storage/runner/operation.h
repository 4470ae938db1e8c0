#pragma once

#include <atomic>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/threads.h"
#include "storage/runner/sink.h"
#include "storage/runner/statement.h"

namespace qoro_data {

// The outcomes of set-ups that were posted apart: each true until the worker's set-up failed.
using SetUps = std::vector<std::shared_ptr<const std::atomic<bool>>>;

enum class OperationKind {
  kRead = 1,
  kWrite = 2,
  kWriteInPlace = 3,  // the runner runs it on the posting thread
};

// One unit of work for a runner. It keeps its connections and sinks alive, and is touched by one thread at a
// time: the one that builds it, the worker, then the first again. Only Cancel may come from any thread.
class SQLOperation : public ulk::ref_count_t<> {
 public:
  ~SQLOperation() override;

  virtual bool Run() = 0;
  virtual bool IsValid() const { return true; }
  SQLConnection* GetConnection() const { return connection_.get(); }
  virtual void GetConnections(ConnectionSet& out) const;
  // Null for an index out of range.
  SQLConnection* GetStatementConnection(int index) const;
  // Those on which it met SQLITE_CORRUPT or SQLITE_NOTADB.
  void GetFailedConnections(ConnectionSet& out) const;
  virtual bool NeedTransaction() const { return false; }
  // Whether it may run again after what it did was rolled back, or did not run: those of plain statements.
  virtual bool MayRunAgain() const { return false; }
  // Whether another process's lock refused it, beside the statements that show so.
  virtual bool RefusedAsBusy() const { return false; }
  virtual bool NeedNotify() const;
  // On the worker, after Run. A corruption goes to the error sink, and the result sink then hears nothing.
  void Notify();
  // Notify in two steps: the sink parses the rows and the statements end, while the worker holds its turns;
  // then, in no turn, the notice goes out. Marking damage without an error sink tells the host's report sink.
  virtual void FinishRows();
  virtual void Deliver();
  // Silences the result sink. The operation still runs.
  void Cancel();
  // For the error sink, once a check has found the file sound: the result sink hears of the failed
  // statements after all, as of any other failure.
  void NotifyFailureToSink();
  // For the error sink: what the check of `connection`, which the worker ran before it posted the notice,
  // found. kNone for a connection that it did not check.
  SQLConnection::Damage FoundDamage(const SQLConnection* connection) const;

  const Text& GetReqId() const { return requestID_; }
  void SetReqId(Text requestID) { requestID_ = std::move(requestID); }

  // These ignore null. The sink is notified on `thread`.
  void SetSink(SQLOperationSink* sink, ulk::thread_wrapper_t* thread = ulk::thread_wrapper_t::self());
  void SetErrorHandler(SQLOperationSink* sink, ulk::thread_wrapper_t* thread = ulk::thread_wrapper_t::self());
  // Holds `token` until the operation has been committed or dropped.
  void KeepUntilDone(std::shared_ptr<void> token) { token_ = std::move(token); }

  OperationKind Kind() const { return kind_; }
  Priority GetPriority() const { return priority_; }
  // SQLITE_OK, SQLITE_CORRUPT or SQLITE_NOTADB.
  int Result() const { return result_; }
  // The last statement that met one of these two, or -1.
  int FailedIndex() const { return failedIndices_.empty() ? -1 : failedIndices_.back(); }
  std::span<SQLStatement> Statements() { return statements_; }
  // Whether a statement failed for another reason than a constraint.
  bool HasFailedStatement() const;

  void RecordStats(bool succeeded, Dvn::TimeDelta runTime) const;
  // What its statements did on `connection`, or on all when it is null, was rolled back or never ran.
  void OnCommitFailed(const SQLConnection* connection, int result);
  // The last step on the worker, unless that is Notify.
  void Complete();

 protected:
  // `name` is the class's, for log lines.
  SQLOperation(const char* name, OperationKind kind, Priority priority, SQLConnection* connection,
               std::vector<SQLStatement> statements = {});

  // Runs all, whatever fails. True when none did.
  bool RunStatements();
  // Runs these on its own connection, up to the first that fails.
  bool RunInOrder(const SQLExecParams& statements);
  // Keeps `result` when it is a corruption.
  void NoteResult(int result);
  void NoteStatementResults();
  bool HasSink() const { return static_cast<bool>(sink_); }
  // before_notify, then the notice to the sink's thread.
  void NotifySink() {
    ParseForSink();
    PostToSink();
  }
  void ParseForSink();
  void PostToSink();
  // What the sink's notify gets.
  virtual SQLOperation* Notified() { return this; }

  std::vector<SQLStatement> statements_;

 private:
  friend class SQLOperationRunnerImp;

  Text DescribeConnections() const;
  void PostNotice(SQLOperationSink* sink, ulk::thread_wrapper_t* thread, SQLOperation* operation);

  const char* const name_;
  const OperationKind kind_;
  const Priority priority_;
  const Ref<SQLConnection> connection_;
  const Dvn::Time created_ = Dvn::Time::Now();
  Text requestID_;
  int result_ = SQLITE_OK;
  std::vector<int> failedIndices_;
  Ref<SQLOperationSink> sink_;
  Ref<ulk::thread_wrapper_t> sinkThread_;
  Ref<SQLOperationSink> errorSink_;
  Ref<ulk::thread_wrapper_t> errorThread_;
  std::shared_ptr<void> token_;
  uint64_t postSequence_ = 0;
  std::vector<std::pair<const SQLConnection*, SQLConnection::Damage>> found_;
};

class SQLReadOperation : public SQLOperation {
 public:
  SQLReadOperation(SQLConnection* connection, std::vector<SQLStatement> statements, SQLOperationSink* sink);

  bool Run() override { return RunStatements(); }
  bool IsValid() const override { return !statements_.empty(); }
  bool MayRunAgain() const override { return true; }
  bool NeedNotify() const override { return IsValid() && SQLOperation::NeedNotify(); }
};

class SQLWriteOperation : public SQLOperation {
 public:
  SQLWriteOperation(SQLConnection* connection, std::vector<SQLStatement> statements, Priority priority,
                    OperationKind kind = OperationKind::kWrite);

  // False only at a corruption. Other failures stay with their statements.
  bool Run() override;
  // Where one of these is false when the write is due, none of its statements runs (see WriteOptions).
  void NeedSetUps(SetUps setUps) { setUps_ = std::move(setUps); }
  bool IsValid() const override;
  bool NeedTransaction() const override { return !statements_.empty(); }
  bool MayRunAgain() const override { return true; }

 protected:
  SQLOperation* Notified() override { return nullptr; }

 private:
  SetUps setUps_;
};

}  // namespace qoro_data
