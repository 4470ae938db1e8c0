#include "storage/runner/messages.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <span>
#include <utility>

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

// After a wait for a turn that reached its bound, the work runs nothing.
bool AllHeld(const std::deque<HandleTurn>& turns) { return std::ranges::all_of(turns, &HandleTurn::IsHeld); }

// It fails as at a busy database.
void FailAsBusy(std::span<const Ref<SQLOperation>> operations) {
  for (const auto& operation : operations) operation->OnCommitFailed(nullptr, SQLITE_BUSY);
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

// A full disk, a failing one or a lack of memory that refused a statement. SQLite may have rolled back that
// statement only, and what ran after it would be stored ahead of what it cost.
bool MetRefusalOfTheMoment(SQLOperation& operation) {
  return std::ranges::any_of(operation.Statements(), [](const SQLStatement& statement) {
    return IsRefusalOfTheDisk(statement.LastResult()) || (statement.LastResult() & 0xff) == SQLITE_NOMEM;
  });
}

// A write in place is stored whole or not at all: its caller runs it again when it answers false, and what
// came after a failed statement, such as the note that ends a copy, would be stored without what it cost.
bool MetFailureOfAWriteInPlace(SQLOperation& operation) {
  return operation.Kind() == OperationKind::kWriteInPlace && operation.HasFailedStatement();
}

// Another process holds the file's lock.
bool IsBusy(int result) { return (result & 0xff) == SQLITE_BUSY; }

bool MetBusyFile(SQLOperation& operation) {
  return operation.RefusedAsBusy() ||
         std::ranges::any_of(operation.Statements(),
                             [](const SQLStatement& statement) { return IsBusy(statement.LastResult()); });
}

bool RunAndRecord(SQLOperation& operation) {
  const Dvn::Time start = Dvn::Time::Now();
  const bool succeeded = operation.Run();
  operation.RecordStats(succeeded, Dvn::Time::Now() - start);
  return succeeded;
}

}  // namespace

read_op_msg_t::read_op_msg_t(SQLOperation* operation, ConnectionSet connections,
                             std::shared_ptr<HeldWork> held)
    : work_(std::move(connections)), operation_(operation), held_(std::move(held)) {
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
  const WorkersBusyWait busyWait;
  // Its answer would say that writes were stored that wait to run again. It gets none, as after damage.
  if (KeptWrites* kept = KeptBy(work_.Connections()); kept && kept->IsHolding())
    return operation_->Complete();
  // It answers once the writes before it that another process's lock refused are stored.
  if (held_ && held_->Holds(work_.Connections())) {
    QLOG(kInfo) << "[read_op_msg_t::on_message] waits behind writes that the db refused as busy, conn:"
                << FormatConnections(work_.Connections());
    return held_->Hold({.connections = work_.Connections(), .operations = {operation_}, .read = true});
  }
  // The rows are stepped through in FinishRows.
  std::deque<HandleTurn> turns = TakeTurns(work_.Connections());
  if (AllHeld(turns)) {
    RunAndRecord(*operation_);
  } else {
    FailAsBusy({&operation_, 1});
  }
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

sql_op_msg_t::sql_op_msg_t(std::vector<Ref<SQLOperation>> operations, bool useTransaction,
                           std::shared_ptr<HeldWork> held)
    : work_(ConnectionsOf(operations)),
      operations_(std::move(operations)),
      useTransaction_(useTransaction),
      held_(std::move(held)),
      heldFrom_(operations_.size()) {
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
  // A write in place runs on the host's thread, which waits no longer than for a statement of its own.
  std::optional<WorkersBusyWait> busyWait;
  if (held_) busyWait.emplace();

  // A long batch is stored a part at a time, each in transactions of its own, and the handles are given back
  // in between, so that the host's calls on them wait for one part at most.
  size_t failures = 0;
  // None of it overtakes writes that wait to run again. Other work, such as a task, runs as ever.
  if (held_ && held_->Holds(connections) &&
      std::ranges::all_of(operations_, [](const auto& operation) { return operation->MayRunAgain(); }))
    heldFrom_ = 0;
  for (size_t first = 0; first < heldFrom_;) {
    {
      std::deque<HandleTurn> turns = TakeTurns(connections);
      if (!AllHeld(turns)) {
        HoldOrFail(first, failures);
        break;
      }
      first += RunPart(first, failures);
    }
    // Out of the turns and the files' locks, until the host's thread has had them.
    if (std::exchange(gaveWay_, false) && first < heldFrom_) WaitForADatabase::GiveWayToTheHost(kTurnWait);
  }
  // Out of the turns, as it may tell the host's report sink. The heart beat then repairs the file, also when
  // the error notice is never delivered.
  if (kept_) connections.begin()->get()->MarkCorrupted();

  for (const auto& operation : std::span(operations_).first(heldFrom_)) {
    if (operation->NeedNotify()) {
      operation->Notify();
    } else {
      operation->Complete();
    }
  }
  if (heldFrom_ < operations_.size()) {
    QLOG(kWarning) << "[sql_op_msg_t::on_message] writes wait to run again as the db was busy: "
                   << operations_.size() - heldFrom_ << ", conn:" << FormatConnections(connections);
    std::vector<Ref<SQLOperation>> waiting(operations_.begin() + static_cast<std::ptrdiff_t>(heldFrom_),
                                           operations_.end());
    for (const auto& operation : waiting) {
      for (SQLStatement& statement : operation->Statements()) statement.Finish();
    }
    held_->Hold({.connections = connections,
                 .operations = std::move(waiting),
                 .useTransaction = useTransaction_ || heldFrom_ + 1 < operations_.size()});
  }
  QLOG(kVerbose) << "[sql_op_msg_t::on_message] run finish on conn:" << FormatConnections(connections)
                 << ", fail_sqlop_index_list size:" << failures;
}

size_t sql_op_msg_t::HoldOrFail(size_t first, size_t& failures) {
  const std::span rest = std::span(operations_).subspan(first);
  if (held_ && std::ranges::all_of(rest, [](const auto& operation) { return operation->MayRunAgain(); })) {
    heldFrom_ = first;
  } else {
    FailAsBusy(rest);
    failures += rest.size();
  }
  return rest.size();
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
  bool busy = false;
  bool cut = false;
  while (end < operations_.size() && !std::ranges::any_of(inTransaction, &SQLConnection::TransactionLost)) {
    SQLOperation& operation = *operations_[end++];
    if (!RunAndRecord(operation)) ++partFailures;
    if (kept && MetDamage(operation)) break;
    if ((busy = MetBusyFile(operation))) break;
    if ((cut = MetRefusalOfTheMoment(operation) || MetFailureOfAWriteInPlace(operation))) break;
    if (std::chrono::steady_clock::now() - start >= kPartOfABatch && WaitForADatabase::Anyone()) {
      gaveWay_ = end < operations_.size();
      break;
    }
  }
  const std::span<const Ref<SQLOperation>> part = rest.first(end - first);
  if (kept && MetDamage(part)) {
    // None of the part is stored, and it runs again with the rest of the batch, in its order.
    for (SQLConnection* connection : inTransaction) connection->TransactionRoback();
    return Keep(*kept, rest, failures);
  }
  if (busy) {
    // Nothing of the part is stored but, outside a transaction, what ran before the refused write.
    for (SQLConnection* connection : inTransaction) connection->TransactionRoback();
    const size_t from = inTransaction.empty() ? end - 1 : first;
    return from - first + HoldOrFail(from, failures);
  }
  if (cut || std::ranges::any_of(inTransaction, &SQLConnection::TransactionLost)) {
    // All or nothing, also across connections; nothing of the batch runs after it.
    for (SQLConnection* connection : inTransaction) connection->TransactionRoback();
    if (kept && !MetDiskError(part)) return Keep(*kept, rest, failures);
    for (const auto& operation : rest) operation->OnCommitFailed(nullptr, SQLITE_ABORT);
    failures += rest.size();
    return rest.size();
  }
  int failed = SQLITE_OK;
  size_t committed = 0;
  for (SQLConnection* connection : inTransaction) {
    if (const int result = Commit(connection, part); result != SQLITE_OK) {
      failed = result;
    } else {
      ++committed;
    }
  }
  if (failed == SQLITE_OK) {
    failures += partFailures;
    return part.size();
  }
  // Where the first commit was refused, nothing of the part is stored.
  if (IsBusy(failed) && committed == 0) return HoldOrFail(first, failures);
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

void RunHeldWorkAgain(const std::shared_ptr<HeldWork>& held, bool lastTry) {
  const auto isOpen = [](const HeldWork::Work& work) {
    return std::ranges::all_of(work.connections, &SQLConnection::IsOpen);
  };
  for (HeldWork::Work& work : held->Take()) {
    if (!isOpen(work)) {
      held->Hold(std::move(work));
    } else if (work.read) {
      read_op_msg_t(work.operations.front().get(), work.connections, held).on_message();
    } else {
      sql_op_msg_t(std::move(work.operations), work.useTransaction, held).on_message();
    }
  }
  // What waits for a file that was closed meanwhile would never run.
  std::vector<HeldWork::Work> lost;
  for (HeldWork::Work& work : held->Take()) {
    if (lastTry || !isOpen(work)) {
      lost.push_back(std::move(work));
    } else {
      held->Hold(std::move(work));
    }
  }
  for (HeldWork::Work& work : lost) {
    QLOG(kError) << "[RunHeldWorkAgain] writes that the db refused as busy are given up, ops:"
                 << work.operations.size() << ", read:" << work.read
                 << ", conn:" << FormatConnections(work.connections);
    for (const auto& operation : work.operations) {
      if (work.read) {
        // As after damage: its answer would say that the writes before it were stored.
        operation->Complete();
        continue;
      }
      operation->OnCommitFailed(nullptr, SQLITE_BUSY);
      if (operation->NeedNotify()) {
        operation->Notify();
      } else {
        operation->Complete();
      }
    }
  }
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
