#include "storage/runner/messages.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <span>

#include "platform/log.h"
#include "storage/sql/run_support.h"
#include "storage/sqlite_stmt.h"

namespace qoro_data {
namespace {

ConnectionSet ConnectionsOf(const std::vector<Ref<SQLOperation>>& operations) {
  ConnectionSet connections;
  for (const auto& operation : operations) operation->GetConnections(connections);
  return connections;
}

// Statements of other threads on these handles wait until the work is done, so that none joins its
// transaction and none of its own joins another's.
std::deque<HandleTurn> TakeTurns(const ConnectionSet& connections) {
  std::deque<HandleTurn> turns;
  for (const auto& connection : connections)
    turns.emplace_back(connection->Handle(), HandleTurn::Purpose::kWork);
  return turns;
}

// After a wait for a turn that reached its bound, the work fails as at a busy database, and runs nothing.
bool AllHeld(const std::deque<HandleTurn>& turns, std::span<const Ref<SQLOperation>> operations) {
  if (std::ranges::all_of(turns, &HandleTurn::IsHeld)) return true;
  for (const auto& operation : operations) operation->OnCommitFailed(nullptr, SQLITE_BUSY);
  return false;
}

// A part of a batch that ran this long gives the handles back before the next operation, when a thread waits
// for a database. Each commit costs syncs, which a batch that nobody waits for does not pay again and again.
constexpr std::chrono::milliseconds kPartOfABatch{50};

// Where a batch keeps its writes after damage: a batch on one connection that keeps them.
KeptWrites* KeptBy(const ConnectionSet& connections) {
  return connections.size() == 1 ? connections.begin()->get()->Kept() : nullptr;
}

// What looks like damage, or a cipher that could not get memory for a page, both failures of the moment
// as often as not, which the heart beat's check tells apart.
bool MetDamage(SQLOperation& operation) {
  return IsCorruption(operation.Result()) ||
         std::ranges::any_of(operation.Statements(), [](const SQLStatement& statement) {
           return statement.LastResult() == SQLITE_NOMEM;
         });
}

bool MetDamage(std::span<const Ref<SQLOperation>> operations) {
  return std::ranges::any_of(operations, [](const auto& operation) { return MetDamage(*operation); });
}

// Only a disk that fails or is full refuses writes for good.
bool IsRefusalOfTheDisk(int result) {
  return (result & 0xff) == SQLITE_IOERR || (result & 0xff) == SQLITE_FULL;
}

bool MetDiskError(std::span<const Ref<SQLOperation>> operations) {
  return std::ranges::any_of(operations, [](const auto& operation) {
    return std::ranges::any_of(operation->Statements(), [](const SQLStatement& statement) {
      return IsRefusalOfTheDisk(statement.LastResult());
    });
  });
}

bool IsBusy(int result) { return (result & 0xff) == SQLITE_BUSY || (result & 0xff) == SQLITE_LOCKED; }

bool MetBusyFile(std::span<const Ref<SQLOperation>> operations) {
  return std::ranges::any_of(operations, [](const auto& operation) {
    return std::ranges::any_of(operation->Statements(),
                               [](const SQLStatement& statement) { return IsBusy(statement.LastResult()); });
  });
}

bool RunAndRecord(SQLOperation& operation) {
  const Dvn::Time start = Dvn::Time::Now();
  const bool succeeded = operation.Run();
  operation.RecordStats(succeeded, Dvn::Time::Now() - start);
  return succeeded;
}

}  // namespace

read_op_msg_t::read_op_msg_t(SQLOperation* operation, ConnectionSet connections)
    : work_(std::move(connections)), operation_(operation) {
  QLOG(kVerbose) << "[read_op_msg_t::read_op_msg_t] run on conn:" << FormatConnections(work_.Connections())
                 << ", this:" << this;
}

read_op_msg_t::~read_op_msg_t() {
  QLOG(kVerbose) << "[read_op_msg_t::~read_op_msg_t] run on conn:" << FormatConnections(work_.Connections())
                 << ", this:" << this;
}

void read_op_msg_t::on_message() {
  const auto trace = [this](const char* step) {
    QLOG(kVerbose) << step << FormatConnections(work_.Connections()) << ", op:" << operation_.get()
                   << ", this:" << this;
  };
  trace("[read_op_msg_t::on_message] sql run on conn:");
  // Its answer would say that writes were stored that wait to run again. It gets none, as after damage.
  if (KeptWrites* kept = KeptBy(work_.Connections()); kept && kept->IsHolding())
    return operation_->Complete();
  // The same behind a write that the file's being busy refused, where the connection tells that.
  bool refused = false;
  for (const auto& connection : work_.Connections())
    refused = connection->TakeWriteRefusedAsBusy() || refused;
  if (refused) {
    QLOG(kWarning)
        << "[read_op_msg_t::on_message] a write before it was refused as the db was busy, no answer, "
           "conn:"
        << FormatConnections(work_.Connections());
    return operation_->Complete();
  }
  // The rows are stepped through in FinishRows.
  std::deque<HandleTurn> turns = TakeTurns(work_.Connections());
  if (AllHeld(turns, {&operation_, 1})) RunAndRecord(*operation_);
  trace("[read_op_msg_t::on_message] sql run finish on conn:");
  if (operation_->NeedNotify()) {
    trace("[read_op_msg_t::on_message] sql begin Notify on conn:");
    operation_->FinishRows();
    turns.clear();
    operation_->Deliver();
    trace("[read_op_msg_t::on_message] sql finish Notify on conn:");
  } else {
    operation_->Complete();
    trace("[read_op_msg_t::on_message] sql no NeedNotify on conn:");
  }
}

sql_op_msg_t::sql_op_msg_t(std::vector<Ref<SQLOperation>> operations, bool useTransaction)
    : work_(ConnectionsOf(operations)), operations_(std::move(operations)), useTransaction_(useTransaction) {
  QLOG(kVerbose) << "[sql_op_msg_t::sql_op_msg_t] run on conn:" << FormatConnections(work_.Connections())
                 << ", this:" << this;
}

sql_op_msg_t::~sql_op_msg_t() {
  QLOG(kVerbose) << "[sql_op_msg_t::~sql_op_msg_t] run on conn:" << FormatConnections(work_.Connections())
                 << ", this:" << this;
}

void sql_op_msg_t::on_message() {
  const ConnectionSet& connections = work_.Connections();
  QLOG(kVerbose) << "[sql_op_msg_t::on_message] run on conn:" << FormatConnections(connections);

  // A long batch is stored a part at a time, each in transactions of its own, and the handles are given back
  // in between, so that the host's calls on them wait for one part at most.
  size_t failures = 0;
  for (size_t first = 0; first < operations_.size();) {
    std::deque<HandleTurn> turns = TakeTurns(connections);
    const std::span rest = std::span(operations_).subspan(first);
    if (!AllHeld(turns, rest)) {
      failures += rest.size();
      busy_ = true;
      break;
    }
    first += RunPart(first, failures);
  }
  // Out of the turns, as it may tell the host's report sink. The heart beat then repairs the file, also when
  // the error notice is never delivered.
  if (kept_) connections.begin()->get()->MarkCorrupted();
  if (busy_ || MetBusyFile(operations_)) {
    for (const auto& connection : connections) connection->NoteWriteRefusedAsBusy();
  }

  for (const auto& operation : operations_) {
    if (operation->NeedNotify()) {
      operation->Notify();
    } else {
      operation->Complete();
    }
  }
  QLOG(kVerbose) << "[sql_op_msg_t::on_message] run finish on conn:" << FormatConnections(connections)
                 << ", fail_sqlop_index_list size:" << failures;
}

size_t sql_op_msg_t::RunPart(size_t first, size_t& failures) {
  const ConnectionSet& connections = work_.Connections();
  auto locks = work_.LockForBatch();
  const std::span<const Ref<SQLOperation>> rest = std::span(operations_).subspan(first);
  KeptWrites* const kept = KeptBy(connections);
  if (kept && kept->IsHolding()) return Keep(*kept, rest, failures);
  std::vector<SQLConnection*> inTransaction;
  // Even for one statement, so that a failure of the cipher as the pages are written shows at the commit.
  if (useTransaction_ || kept) {
    for (const auto& connection : connections) {
      if (connection->TransactionBegin()) inTransaction.push_back(connection.get());
    }
    if (inTransaction.empty()) {
      QLOG(kError) << "[sql_op_msg_t::on_message] run finish(begin trans failed) on conn:"
                   << FormatConnections(connections);
    }
  }
  const auto start = std::chrono::steady_clock::now();
  size_t end = first;
  size_t partFailures = 0;
  while (end < operations_.size() && !std::ranges::any_of(inTransaction, &SQLConnection::TransactionLost)) {
    SQLOperation& operation = *operations_[end++];
    if (!RunAndRecord(operation)) ++partFailures;
    if (kept && MetDamage(operation)) break;
    if (std::chrono::steady_clock::now() - start >= kPartOfABatch && WaitForADatabase::Anyone()) break;
  }
  const std::span<const Ref<SQLOperation>> part = rest.first(end - first);
  if (kept && MetDamage(part)) {
    // None of the part is stored, and it runs again with the rest of the batch, in its order.
    for (SQLConnection* connection : inTransaction) connection->TransactionRoback();
    return Keep(*kept, rest, failures);
  }
  if (std::ranges::any_of(inTransaction, &SQLConnection::TransactionLost)) {
    // All or nothing, also across connections; nothing of the batch runs after it.
    for (SQLConnection* connection : inTransaction) connection->TransactionRoback();
    if (kept && !MetDiskError(part)) return Keep(*kept, rest, failures);
    for (const auto& operation : rest) operation->OnCommitFailed(nullptr, SQLITE_ABORT);
    failures += rest.size();
    return rest.size();
  }
  int failed = SQLITE_OK;
  for (SQLConnection* connection : inTransaction) {
    if (const int result = Commit(connection, part); result != SQLITE_OK) failed = result;
  }
  busy_ = busy_ || IsBusy(failed);
  if (failed == SQLITE_OK) {
    failures += partFailures;
    return part.size();
  }
  if (kept && !IsRefusalOfTheDisk(failed)) return Keep(*kept, rest, failures);
  // The rest would be stored ahead of the writes that the failure cost.
  for (const auto& operation : rest.subspan(part.size())) operation->OnCommitFailed(nullptr, SQLITE_ABORT);
  failures += rest.size();
  return rest.size();
}

size_t sql_op_msg_t::Keep(KeptWrites& kept, std::span<const Ref<SQLOperation>> operations, size_t& failures) {
  kept_ = true;
  for (const auto& operation : operations) {
    SQLExecParams statements;
    for (SQLStatement& statement : operation->Statements()) {
      statements.push_back(statement.Record());
      if (!IsCorruption(statement.LastResult())) statement.SetLastResult(SQLITE_ABORT);
    }
    kept.Add(std::move(statements));
  }
  QLOG(kInfo) << "[sql_op_msg_t::Keep] writes kept to run again: " << operations.size();
  failures += operations.size();
  return operations.size();
}

int sql_op_msg_t::Commit(SQLConnection* connection, std::span<const Ref<SQLOperation>> part) {
  int result = SQLITE_OK;
  if (connection->TransactionCommit(&result)) return SQLITE_OK;
  for (const auto& operation : part) operation->OnCommitFailed(connection, result);
  return result == SQLITE_OK ? SQLITE_ERROR : result;
}

sql_op_notify_msg_t::sql_op_notify_msg_t(ConnectionSet connections, SQLOperationSink* sink,
                                         SQLOperation* operation)
    : sink_(sink), connections_(std::move(connections)), operation_(operation) {}

void sql_op_notify_msg_t::on_message() {
  const auto trace = [this](const char* step) {
    QLOG(kVerbose) << step << sink_.get() << ", conns:" << FormatConnections(connections_)
                   << ", op:" << operation_.get() << ", this:" << this;
  };
  const SQLOperationSink::Delivery delivery = sink_->BeginDelivery();
  if (sink_->is_cancelled()) return trace("[sql_op_notify_msg_t::on_message] notify sink cancel:");
  trace("[sql_op_notify_msg_t::on_message] begin notify, cb:");
  sink_->notify(operation_.get());
  trace("[sql_op_notify_msg_t::on_message] end notify, cb:");
}

}  // namespace qoro_data
