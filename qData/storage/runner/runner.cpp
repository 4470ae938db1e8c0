/*
 * Gathers writes in a list per connection and sends them in batches to one worker thread. Post
 * queues a batched write until its list is long or old enough, and Commit then makes one message
 * of it. A read first sends all lists, so that it sees the writes posted before it. Post and Flush
 * hold mutex_ while they send, so their messages reach the worker in the order of these calls.
 * Work that another process's lock refused waits in held_, and HeartBeat, Reset and Term have the
 * worker try it again.
 */
#include "storage/runner/runner.h"

#include <algorithm>
#include <future>

#include "platform/log.h"
#include "storage/connection_mgr.h"
#include "storage/connection_pair.h"
#include "storage/runner/messages.h"
#include "storage/store_registry.h"

namespace qoro_data {
namespace {

constexpr unsigned kTermJoinMs = 2000;

struct ThreadIdentity {
  RunnerKind kind;
  const char* name;
  unsigned id;
};

// A RunnerKind without a row here gets no thread: DoSpawnThread gives null, Init logs it, and Post
// then refuses all work.
constexpr ThreadIdentity kThreads[] = {
    {RunnerKind::kChat, "qoro.db", 1027},
    {RunnerKind::kChatIndex, "qoro.im.index", 1028},
    {RunnerKind::kMail, "qoro.mail.db", 1029},
    {RunnerKind::kChatEncryption, "qoro.db.enc", 1030},
    {RunnerKind::kApps, "qoro.qapp.db", 1031},
    {RunnerKind::kPhoneIndex, "qoro.sip.index.enc2.db", 1033},
    {RunnerKind::kCalendar, "qoro.calendar.db", 1034},
};

Ref<ulk::thread_wrapper_t> DoSpawnThread(RunnerKind kind) {
  for (const ThreadIdentity& thread : kThreads) {
    if (thread.kind == kind) return ulk::thread_mgr_t::instance()->spawn(thread.id, thread.name);
  }
  QLOG(kInfo) << "[SQLOperationRunnerImp::DoSpawnThread] unsupported type: " << static_cast<int>(kind);
  return nullptr;
}

ConnectionSet Only(SQLConnection* connection) {
  ConnectionSet connections;
  connections.Add(connection);
  return connections;
}

}  // namespace

SQLOperationRunnerImp::~SQLOperationRunnerImp() {
  if (HasThread()) Term();
  // Term waits for a limited time, so a thread that outlasted it is joined here, before the
  // members go.
  for (const auto& thread : lateThreads_) thread->join();
}

void SQLOperationRunnerImp::Init() {
  // Held to the end, so that no Post can put work ahead of the joins posted below.
  const std::lock_guard lock(mutex_);
  if (thread_) {
    QLOG(kError) << "[SQLOperationRunnerImp::Init()] already inited.";
    return;
  }
  thread_ = DoSpawnThread(kind_);
  if (!thread_) {
    QLOG(kError) << "[SQLOperationRunnerImp::Init()] cannot spawn thread.";
    return;
  }
  // New work must not overtake what a former thread is still finishing.
  for (const auto& late : lateThreads_) thread_->post([late] { late->join(); });
}

bool SQLOperationRunnerImp::HasThread() {
  const std::lock_guard lock(mutex_);
  return static_cast<bool>(thread_);
}

// False means that the operation was not taken: it is null or has no connection, there is no
// thread, or its message could not be posted. A queued write gives true before it has run.
bool SQLOperationRunnerImp::Post(SQLOperation* operation) {
  if (!operation || !operation->GetConnection()) return false;
  std::unique_lock lock(mutex_);
  if (!thread_) return false;
  // Given under the lock, so the numbers rise in posting order, by which MergePendingLists sorts.
  operation->postSequence_ = ++postSequence_;

  const bool read = operation->Kind() == OperationKind::kRead;
  const bool batched = !read && operation->GetPriority() == Priority::kBatched;
  ConnectionSet connections = Only(operation->GetConnection());
  // Without partitions a batched write is listed under its own connection alone; with them, under
  // every one that it uses.
  if (partitionMode_ || !batched) operation->GetConnections(connections);
  if (batched) {
    Queue(operation, connections);
    return true;
  }

  QLOG(kInfo) << PostTag()
              << (read ? " read op posted, flush pending tasks and load data. op:"
                       : " high priority write op ")
              << operation << (partitionMode_ ? ", conns:" : ", conn:") << FormatConnections(connections);
  if (read) {
    CommitAllPending();
    return DoLoadData(operation, connections);
  }
  // A write that is not batched leaves the lists as they are, so it overtakes the writes still
  // queued there.
  if (operation->Kind() != OperationKind::kWriteInPlace) return CommitOperation(operation, connections);
  // The write runs on this thread, and others must be able to post meanwhile. Its message gets no
  // held_, so a write that another process's lock refuses is reported failed instead of waiting.
  lock.unlock();
  sql_op_msg_t({operation}, operation->NeedTransaction()).on_message();
  return true;
}

const char* SQLOperationRunnerImp::PostTag() const {
  return partitionMode_ ? "[SQLOperationRunnerImp::PostPart]" : "[SQLOperationRunnerImp::Post]";
}

void SQLOperationRunnerImp::Queue(SQLOperation* operation, const ConnectionSet& connections) {
  const Dvn::Time now = Dvn::Time::Now();
  bool due = false;
  for (const auto& connection : connections) {
    Pending& pending = pending_[connection.get()];
    pending.operations.emplace_back(operation);
    if (pending.operations.size() == 1) {
      // No timer is started: the age counts from the first write in the list, and is looked at
      // when the next one comes or at HeartBeat.
      pending.since = now;
      QLOG(kInfo) << PostTag() << " fire timer for conn:" << DescribeConnection(connection.get());
    } else if (const char* reason = DueReason(pending, now)) {
      due = true;
      QLOG(kInfo) << PostTag() << reason << DescribeConnection(connection.get());
    }
  }
  // Only after the loop is the write in all its lists. A commit inside it would take the write
  // out, and the next round would queue it again, to run twice.
  if (!due) return;
  if (partitionMode_) QLOG(kInfo) << PostTag() << " do commit all conns:" << FormatConnections(connections);
  Commit(connections);
}

const char* SQLOperationRunnerImp::DueReason(const Pending& pending, Dvn::Time now) const {
  if (pending.operations.size() >= kMaxPendingWrites) return " pending num limit hit for conn:";
  // A clock set back counts as waited enough. With `since` at 100 s and the clock now at 40 s the
  // age is -60 s, and the list would otherwise wait until well past 100 s again.
  const bool waitedEnough =
      now - pending.since >= (partitionMode_ ? kMaxPendingTimeWithPartitions : kMaxPendingTime);
  return waitedEnough || now < pending.since ? " waiting time limit hit for conn:" : nullptr;
}

// Grows the set until a round adds nothing, since a write over several connections must leave all
// their lists in one batch. If A's list has a write on A and B, and B's one on B and C, {A}
// becomes {A, B}, then {A, B, C}, and a third round ends it.
ConnectionSet SQLOperationRunnerImp::CollectRelatedConnections(ConnectionSet connections) const {
  for (size_t known = 0; known != connections.size();) {
    known = connections.size();
    for (const auto& connection : ConnectionSet(connections)) {
      const auto pending = pending_.find(connection.get());
      if (pending == pending_.end()) continue;
      for (const auto& operation : pending->second.operations) operation->GetConnections(connections);
    }
  }
  return connections;
}

// Takes the lists out. The result has each operation once, in posting order.
SQLOperationRunnerImp::Operations SQLOperationRunnerImp::MergePendingLists(const ConnectionSet& connections) {
  Operations merged;
  for (const auto& connection : connections) {
    if (auto pending = pending_.extract(connection.get())) {
      std::ranges::move(pending.mapped().operations, std::back_inserter(merged));
    }
  }
  // A single list is in posting order already. Across lists a spread write comes up once per
  // connection: 1, 3 and 2, 3 join to 1, 3, 2, 3, which sorts to 1, 2, 3, 3, and unique leaves 1,
  // 2, 3.
  if (connections.size() > 1) {
    std::ranges::sort(merged, {}, [](const auto& operation) { return operation->postSequence_; });
    merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
  }
  return merged;
}

void SQLOperationRunnerImp::Commit(const ConnectionSet& connections, bool partOfFlush) {
  const Dvn::Time start = Dvn::Time::Now();
  const ConnectionSet related = partitionMode_ ? CollectRelatedConnections(connections) : connections;
  Operations operations = MergePendingLists(related);
  if (operations.empty()) return;

  // Read before the move below empties the list. One write of one statement needs no transaction,
  // as SQLite makes a lone statement atomic.
  const size_t count = operations.size();
  const bool useTransaction = count > 1 || operations.front()->Statements().size() > 1;
  auto message = std::make_unique<sql_op_msg_t>(std::move(operations), useTransaction, held_);
  const char* caller = partOfFlush ? "CommitAllPending" : "Commit";
  const auto sets = [&] {
    return FormatConnections(connections) + ", relate_conns:" + FormatConnections(related);
  };
  if (!partitionMode_) {
    QLOG(kInfo) << "[SQLOperationRunnerImp::" << caller
                << "] post_msg, ori_conn conn:" << FormatConnections(connections)
                << ", pending_list_filter size:" << count << ", op_msg:" << message.get();
  } else if (partOfFlush) {
    caller = "CommitAllPendingPart";
    QLOG(kInfo) << "[SQLOperationRunnerImp::CommitAllPendingPart] post_msg, ori_conns conns:" << sets()
                << ", pend_op_list_filter size:" << count << ", op_msg:" << message.get();
  } else {
    caller = "CommitPart";
    QLOG(kInfo) << "[SQLOperationRunnerImp::CommitPart] begin. basic conns:" << sets();
    QLOG(kInfo) << "[SQLOperationRunnerImp::CommitPart] end. post_msg, basic conns:" << sets()
                << ", op_list_filter size:" << count
                << ", time_passed:" << (Dvn::Time::Now() - start).InMilliseconds()
                << ", op_msg:" << message.get();
  }
  Send(std::move(message), caller, "post sql op msg failed with errno: ");
}

// Commit takes at least the first list out, whether or not its post succeeds, so the loop ends.
void SQLOperationRunnerImp::CommitAllPending() {
  while (!pending_.empty()) Commit(Only(pending_.begin()->first), /*partOfFlush=*/true);
}

bool SQLOperationRunnerImp::CommitOperation(SQLOperation* operation, const ConnectionSet& connections) {
  auto message = std::make_unique<sql_op_msg_t>(Operations{operation}, operation->NeedTransaction(), held_);
  QLOG(kInfo) << "[SQLOperationRunnerImp::CommitOperation] post_msg, ori_conns conns:"
              << FormatConnections(connections) << ", op:" << operation << ", op_msg:" << message.get();
  return Send(std::move(message), "CommitOperation", "post sql op msg failed with errno: ");
}

bool SQLOperationRunnerImp::DoLoadData(SQLOperation* operation, const ConnectionSet& connections) {
  auto message = std::make_unique<read_op_msg_t>(operation, connections, held_);
  QLOG(kInfo) << "[SQLOperationRunnerImp::DoLoadData] post_msg, ori_conns conns:"
              << FormatConnections(connections) << ", op:" << operation << ", op_msg:" << message.get();
  return Send(std::move(message), "DoLoadData", "post read db msg failed with errno");
}

bool SQLOperationRunnerImp::Send(std::unique_ptr<ulk::msg_it> message, const char* caller,
                                 const char* failure) {
  const int error = thread_->post_msg(std::move(message));
  if (error) QLOG(kInfo) << "[SQLOperationRunnerImp::" << caller << "] " << failure << error;
  return !error;
}

// Finds only writes still in the lists, not reads or work already sent. The write stays queued and
// still runs; its sink alone is silenced.
bool SQLOperationRunnerImp::CancelPendingOperation(const Text& requestID) {
  if (requestID.IsEmpty()) return false;
  for (const auto& operation : PendingOperations()) {
    if (operation->GetReqId() != requestID) continue;
    operation->Cancel();
    return true;
  }
  return false;
}

// A copy, so that callers can use it with the lock released. With partitions a spread write shows
// up once for each of its connections.
SQLOperationRunnerImp::Operations SQLOperationRunnerImp::PendingOperations() {
  const std::lock_guard lock(mutex_);
  Operations operations;
  for (const auto& [connection, pending] : pending_) {
    operations.insert(operations.end(), pending.operations.begin(), pending.operations.end());
  }
  return operations;
}

void SQLOperationRunnerImp::Flush() {
  QLOG(kInfo) << "[SQLOperationRunnerImp::Flush]";
  const std::lock_guard lock(mutex_);
  CommitAllPending();
}

void SQLOperationRunnerImp::NotifyAppInActive() {
  QLOG(kInfo) << "[SQLOperationRunnerImp::NotifyAppInActive]";
  Flush();
}

Ref<ulk::thread_wrapper_t> SQLOperationRunnerImp::Thread() {
  const std::lock_guard lock(mutex_);
  return thread_;
}

int SQLOperationRunnerImp::FlushAndJoin(unsigned timeoutMs, bool* timedOut) {
  QLOG(kInfo) << "[SQLOperationRunnerImp::FlushAndJoin]";
  Flush();
  const Ref<ulk::thread_wrapper_t> thread = Thread();
  const int result = thread ? thread->join_np(timeoutMs) : 0;
  if (timedOut) *timedOut = result == ulk::thread_wrapper_t::kTimedOut;
  return result;
}

// Posts a marker behind the work sent so far and waits for it. On the worker itself the marker
// could never come up, so that returns at once. The promise is shared because the worker may still
// be inside set_value when the waiter leaves.
void SQLOperationRunnerImp::WaitForPosted() {
  const Ref<ulk::thread_wrapper_t> thread = Thread();
  if (!thread || thread.get() == ulk::thread_wrapper_t::self()) return;
  auto reached = std::make_shared<std::promise<void>>();
  const std::future<void> done = reached->get_future();
  if (thread->post([reached] { reached->set_value(); }) == 0) done.wait();
}

void SQLOperationRunnerImp::DropAll() {
  QLOG(kInfo) << "[SQLOperationRunnerImp::DropAll]";
  // Released after the lock, as their sinks go with them.
  std::map<SQLConnection*, Pending> dropped;
  const std::lock_guard lock(mutex_);
  dropped.swap(pending_);
}

std::vector<Ref<SQLOperation>> SQLOperationRunnerImp::TakeAllForConn(SQLConnection* connection) {
  if (!connection) return {};
  Operations dropped;
  const std::lock_guard lock(mutex_);
  dropped = MergePendingLists(Only(connection));
  QLOG(kInfo) << "[SQLOperationRunnerImp::DropAllForConn] begin. conn:" << DescribeConnection(connection)
              << " pending op num: " << dropped.size();

  // A spread write must go as a whole: left in another connection's list, it would still run in
  // full, with its statements on `connection`.
  ConnectionSet related;
  for (const auto& operation : dropped) operation->GetConnections(related);
  size_t droppedElsewhere = 0;
  for (const auto& other : related) {
    const auto pending = pending_.find(other.get());
    if (pending == pending_.end()) continue;
    droppedElsewhere += std::erase_if(pending->second.operations, [&](const auto& operation) {
      return std::ranges::find(dropped, operation) != dropped.end();
    });
    // An empty list left behind would grow old, and HeartBeat would report it due.
    if (pending->second.operations.empty()) pending_.erase(pending);
  }
  QLOG(kInfo) << "[SQLOperationRunnerImp::DropAllForConn] end. conn:" << DescribeConnection(connection)
              << " pending op num: " << dropped.size() << ", relate_op_num:" << droppedElsewhere
              << ", relate_conns:" << FormatConnections(related);
  return dropped;
}

void SQLOperationRunnerImp::HeartBeat(DBType type) {
  const Dvn::Time now = Dvn::Time::Now();
  std::unique_lock lock(mutex_);
  // A clock set back lets the beat through, or none would run until the old time came round again.
  if (lastHeartBeat_ && now >= *lastHeartBeat_ && now - *lastHeartBeat_ < kHeartBeatInterval) return;
  lastHeartBeat_ = now;

  // The calls below take mutex_ themselves, and the health check may wait for the worker.
  // lastHeartBeat_ is already set, so a second beat in this gap turns back.
  lock.unlock();
  CheckHealth(type);
  if (!held_->IsEmpty()) RunHeldWorkAgain(/*lastTry=*/false);
  lock.lock();

  // Collected first, because Commit takes entries out of pending_ and would upset the loop. With
  // partitions one commit may take another due list along, and that one's own commit then finds
  // nothing and returns.
  ConnectionSet due;
  for (const auto& [connection, pending] : pending_) {
    // Not `now`: writes queued meanwhile would look as if the clock had been set back.
    const char* reason = DueReason(pending, Dvn::Time::Now());
    if (!reason) continue;
    QLOG(kInfo) << "[SQLOperationRunnerImp::HeartBeat]" << reason << DescribeConnection(connection);
    due.Add(connection);
  }
  for (const auto& connection : due) Commit(Only(connection.get()));
}

void SQLOperationRunnerImp::RunHeldWorkAgain(bool lastTry) {
  // The body does not name `work`: it is built at posting and captured to live until the try is
  // over.
  PostToThread([held = held_, work = std::make_shared<ConnectionWork>(held_->Connections()), lastTry] {
    qoro_data::RunHeldWorkAgain(held, lastTry);
  });
}

void SQLOperationRunnerImp::PostToThread(std::function<void()> work) {
  if (const Ref<ulk::thread_wrapper_t> thread = Thread()) thread->post(std::move(work));
}

// Keeps a plain pointer, so the runner must outlive the object given back. With a null runner,
// checks handed over are not run.
DamageChecksElsewhere ChecksOnThreadOf(SQLOperationRunner* runner, std::chrono::milliseconds here) {
  return DamageChecksElsewhere(
      [runner](std::function<void()> check) {
        if (runner) runner->PostToThread(std::move(check));
      },
      here);
}

void SQLOperationRunnerImp::CheckHealth(DBType type) {
  SQLConnectionMgr* manager = GetSQLConnectionMgrByDBType(type);
  if (!manager) return;
  // A check may read the whole file, which the host's thread must not wait for: the worker runs it, behind
  // what it has got, and a later beat repairs once it has told.
  const DamageChecksElsewhere checks = ChecksOnThreadOf(this);
  // A repair reopens every connection of the file or the store, and would lose an answer still on its way.
  if (manager->CheckDBCorrupted() && !checks.Awaited()) {
    PrepareForRepair();
    manager->DBHealthCheck();
  }
  if (SQLConnection* const index = manager->GetIndexConnection();
      manager->IsIndexConnectionCorrupted() && index && NeedsReopen({index})) {
    if (index->IsDamaged()) {
      DropAllForConn(index);
    } else {
      // The file stays, so what was queued for it runs before the connection is opened again.
      Commit(Only(index));
      WaitForPosted();
    }
    manager->IndexDBHealthCheck();
  }
}

// A repair closes every connection, so what is queued for the healthy ones must have run by then, and what
// is queued for one that keeps its writes has joined them.
void SQLOperationRunnerImp::PrepareForRepair() {
  // A list is dropped only if all connections related to it are lost. A write over a corrupted A
  // and a healthy B stays, and Flush sends it.
  const auto isCorrupted = [](const auto& connection) {
    return connection->IsCorrupted() && !connection->Kept();
  };
  ConnectionSet lost;
  {
    const std::lock_guard lock(mutex_);
    for (const auto& [connection, pending] : pending_) {
      const ConnectionSet related = CollectRelatedConnections(Only(connection));
      if (std::all_of(related.begin(), related.end(), isCorrupted)) lost.Add(connection);
    }
  }
  for (const auto& connection : lost) DropAllForConn(connection.get());
  // The refused work was sent before what is still queued, so it goes first. The wait then covers
  // both.
  if (!held_->IsEmpty()) RunHeldWorkAgain(/*lastTry=*/false);
  Flush();
  WaitForPosted();
}

void SQLOperationRunnerImp::Reset() {
  QLOG(kInfo) << "[SQLOperationRunnerImp::Reset]";
  // Cancelling silences the result sinks only, and the writes are still sent. The last try is
  // posted behind Flush, so it also meets what those batches have just had refused.
  for (const auto& operation : PendingOperations()) operation->Cancel();
  held_->CancelAll();
  Flush();
  RunHeldWorkAgain(/*lastTry=*/true);
}

void SQLOperationRunnerImp::Term() {
  QLOG(kInfo) << "[SQLOperationRunnerImp::Term]";
  for (const auto& operation : PendingOperations()) operation->Cancel();
  held_->CancelAll();

  std::unique_lock lock(mutex_);
  if (!thread_) return;
  CommitAllPending();
  // RunHeldWorkAgain takes mutex_ by way of Thread, and needs thread_ still set, so it comes
  // before the exchange.
  lock.unlock();
  RunHeldWorkAgain(/*lastTry=*/true);
  lock.lock();
  const Ref<ulk::thread_wrapper_t> thread = std::exchange(thread_, nullptr);
  // Listed in the same hold of the lock that clears thread_, so that an Init right after it makes
  // the new thread join this one first. It stays listed if the join below does not succeed.
  lateThreads_.push_back(thread);
  lock.unlock();

  const int stopped = thread->stop();
  QLOG(kInfo) << "[SQLOperationRunnerImp::Term] stop return:" << stopped;
  const int joined = thread->join_np(kTermJoinMs);
  QLOG(kInfo) << "[SQLOperationRunnerImp::Term] join_np return:" << joined;

  lock.lock();
  if (joined == 0) std::erase(lateThreads_, thread);
}

void SQLOperationRunnerImp::SetPartitionMode(bool enabled) {
  const std::lock_guard lock(mutex_);
  // The lists were filled by the former mode's rule.
  if (enabled != partitionMode_) CommitAllPending();
  // Changed last, as Commit reads it to tell which lists belong together.
  partitionMode_ = enabled;
}

}  // namespace qoro_data
