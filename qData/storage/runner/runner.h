#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "storage/connection.h"
#include "storage/runner/held_work.h"
#include "storage/runner/operation.h"

namespace qoro_data {

inline constexpr size_t kMaxPendingWrites = 128;
inline constexpr std::chrono::milliseconds kMaxPendingTime{15'000};
inline constexpr std::chrono::milliseconds kMaxPendingTimeWithPartitions{10'000};
inline constexpr std::chrono::milliseconds kHeartBeatInterval{5'000};

// One worker thread, and the writes that wait for it. Any thread may call it.
//
// Batched writes wait per connection until there are kMaxPendingWrites or the oldest has waited
// kMaxPendingTime. There is no timer: only a later Post or HeartBeat notices the time.
class SQLOperationRunner {
 public:
  virtual ~SQLOperationRunner() = default;

  // Starts the thread, also again after Term.
  virtual void Init() = 0;
  // A read goes at once, behind all queued writes; an immediate write goes ahead of them. False without a
  // thread.
  virtual bool Post(SQLOperation* operation) = 0;
  // Silences the sink of a write that is still queued. The write still runs.
  virtual bool CancelPendingOperation(const Text& requestID) = 0;
  // Sends all queued writes to the thread, and does not wait.
  virtual void Flush() = 0;
  // Flushes, then waits for the thread to end, which it does only when it is stopped. Gives the result of
  // join_np.
  virtual int FlushAndJoin(unsigned timeoutMs, bool* timedOut) = 0;
  // Discards the queued writes, unrun and unheard.
  virtual void DropAll() = 0;
  // Runs the health checks of the store `type`, runs again what another process's lock refused (see
  // HeldWork), and sends the writes that are due.
  virtual void HeartBeat(DBType type) = 0;
  // Flushes, with the sinks of the queued writes silenced, and tries what another process's lock refused a
  // last time: what it still refuses then is given up.
  virtual void Reset() = 0;
  // Resets and stops the thread, which first runs all that it has got. Waits for that at most two seconds.
  virtual void Term() = 0;
  virtual void NotifyAppInActive() = 0;
  virtual void DropAllForConn(SQLConnection* connection) = 0;
  // The same, giving the writes that were dropped in the order in which they were queued.
  virtual std::vector<Ref<SQLOperation>> TakeAllForConn(SQLConnection* connection) = 0;
  // In partition mode a write may touch several connections, which are then committed together.
  virtual void SetPartitionMode(bool enabled) = 0;

  virtual bool HasThread() = 0;
  // Returns once the thread has run what was sent to it before. It does not flush, and does not need the
  // caller's message queue.
  virtual void WaitForPosted() = 0;
  // Runs `work` on the thread, behind what it has got. Without a thread `work` is dropped unrun.
  virtual void PostToThread(std::function<void()> work) = 0;
};

// While it lives, the checks of files that the calling thread meets run on the runner's thread, behind what
// it has got, after a first look of up to `here` on the calling thread (see DamageChecksElsewhere). Null
// drops them, and the next look sends them again.
DamageChecksElsewhere ChecksOnThreadOf(SQLOperationRunner* runner, std::chrono::milliseconds here = {});

enum class RunnerKind {
  kChat = 1,
  kChatIndex = 2,
  kMail = 3,
  kChatEncryption = 4,
  kApps = 5,
  kPhoneIndex = 6,
  kCalendar = 7,
};

class SQLOperationRunnerImp final : public SQLOperationRunner {
 public:
  explicit SQLOperationRunnerImp(RunnerKind kind) : kind_(kind) {}
  // Terms, and waits for the thread however long it takes.
  ~SQLOperationRunnerImp() override;

  void Init() override;
  bool Post(SQLOperation* operation) override;
  bool CancelPendingOperation(const Text& requestID) override;
  void Flush() override;
  int FlushAndJoin(unsigned timeoutMs, bool* timedOut) override;
  void DropAll() override;
  void HeartBeat(DBType type) override;
  void Reset() override;
  void Term() override;
  void NotifyAppInActive() override;
  void DropAllForConn(SQLConnection* connection) override { TakeAllForConn(connection); }
  std::vector<Ref<SQLOperation>> TakeAllForConn(SQLConnection* connection) override;
  void SetPartitionMode(bool enabled) override;
  bool HasThread() override;
  void WaitForPosted() override;
  void PostToThread(std::function<void()> work) override;

 private:
  using Operations = std::vector<Ref<SQLOperation>>;
  struct Pending {
    Operations operations;
    Dvn::Time since;
  };

  void CheckHealth(DBType type);
  // Posts the run of what held_ holds, which keeps the files that it needs open until then.
  void RunHeldWorkAgain(bool lastTry);
  void PrepareForRepair();
  Operations PendingOperations();
  Ref<ulk::thread_wrapper_t> Thread();

  // These need the mutex.
  const char* PostTag() const;
  void Queue(SQLOperation* operation, const ConnectionSet& connections);
  const char* DueReason(const Pending& pending, Dvn::Time now) const;
  ConnectionSet CollectRelatedConnections(ConnectionSet connections) const;
  Operations MergePendingLists(const ConnectionSet& connections);
  void Commit(const ConnectionSet& connections, bool partOfFlush = false);
  bool Send(std::unique_ptr<ulk::msg_it> message, const char* caller, const char* failure);
  void CommitAllPending();
  bool CommitOperation(SQLOperation* operation, const ConnectionSet& connections);
  bool DoLoadData(SQLOperation* operation, const ConnectionSet& connections);

  const RunnerKind kind_;

  std::mutex mutex_;
  Ref<ulk::thread_wrapper_t> thread_;
  // Stopped, but still at work when Term gave up waiting.
  std::vector<Ref<ulk::thread_wrapper_t>> lateThreads_;
  // An operation is in the list of each of its connections. No list is empty, and without a thread there is
  // none.
  std::map<SQLConnection*, Pending> pending_;
  const std::shared_ptr<HeldWork> held_ = std::make_shared<HeldWork>();
  std::optional<Dvn::Time> lastHeartBeat_;
  uint64_t postSequence_ = 0;
  bool partitionMode_ = false;
};

}  // namespace qoro_data
