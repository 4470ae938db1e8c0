#include "storage/sql/run_support.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/log.h"
#include "storage/text_util.h"

namespace qoro_data {
namespace {

constexpr size_t kMaxLoggedSql = 1024;

int BindValue(sqlite3_stmt* statement, const SQLExecParam& record, const SQLItem& item) {
  if (const auto* bytes = std::get_if<SQLItem::Bytes>(&item.value)) {
    const auto bind = [&](auto function) {
      return function(statement, item.parameter, record.View(*bytes).data(), bytes->size, SQLITE_STATIC);
    };
    return bytes->isBlob ? bind(sqlite3_bind_blob) : bind(sqlite3_bind_text);
  }
  if (const auto* number = std::get_if<int64_t>(&item.value)) {
    return sqlite3_bind_int64(statement, item.parameter, *number);
  }
  return sqlite3_bind_double(statement, item.parameter, std::get<double>(item.value));
}

Text ToString(const SQLExecParam& record, const SQLItem& item) {
  if (item.sensitive) return kMasked;
  if (const auto* bytes = std::get_if<SQLItem::Bytes>(&item.value)) {
    return bytes->isBlob ? Text(std::to_string(bytes->size) + " bytes") : Text(record.View(*bytes));
  }
  if (const auto* number = std::get_if<int64_t>(&item.value)) return Dvn::Int64ToString(*number);
  return std::to_string(std::get<double>(item.value));
}

}  // namespace

struct HandleTurn::Turns {
  std::mutex mutex;
  std::condition_variable free;
  std::thread::id owner;
  int depth = 0;
  // One of `depth` is that of the open transaction that `owner` began.
  bool transactionHeld = false;
  // The owner's first turn was kWork.
  bool work = false;
  // The owner, for threads that look for a cycle of waits without this mutex.
  std::atomic<std::thread::id> heldBy;
  // Threads of the host, and workers, that wait for a turn.
  int hostsWaiting = 0;
  int workWaiting = 0;
  // After the module's work has given its turn back, the host's threads go first for a while: each of their
  // calls may take several turns, one for each statement.
  std::chrono::steady_clock::time_point hostsUntil;
  // When a thread of the host last gave its turn back.
  std::chrono::steady_clock::time_point hostLeft;

  // Until when the module's work lets the host's threads go first, or nullopt when it need not.
  std::optional<std::chrono::steady_clock::time_point> HostsFirstUntil(
      std::chrono::steady_clock::time_point now) const {
    if (now >= hostsUntil) return std::nullopt;
    if (hostsWaiting > 0) return hostsUntil;
    if (now < hostLeft + kBetweenStatements) return std::min(hostsUntil, hostLeft + kBetweenStatements);
    return std::nullopt;
  }
  // Whether a thread of the host lets the module's work go first: the host's time after its last part is
  // over.
  bool WorkFirst(std::chrono::steady_clock::time_point now) const {
    return workWaiting > 0 && now >= hostsUntil;
  }

  // How long the host's threads go first after a part of the module's work.
  static constexpr std::chrono::milliseconds kHostsGoFirst{50};
  // The host's next statement of the same call comes sooner than this.
  static constexpr std::chrono::milliseconds kBetweenStatements{2};

  // It goes when the handle closes. SQLite's own mutex would not do: it is held within statements.
  static Turns& Of(sqlite3* handle) {
    constexpr char kName[] = "qdata.turns";
    const HandleLock lock(handle);
    if (!sqlite3_get_clientdata(handle, kName)) {
      sqlite3_set_clientdata(handle, kName, std::make_unique<Turns>().release(),
                             [](void* turns) { delete static_cast<Turns*>(turns); });
    }
    return *static_cast<Turns*>(sqlite3_get_clientdata(handle, kName));
  }
};

namespace {

// Who holds the turn that each waiting thread waits for. Taken after a Turns' mutex, never before one.
struct Waits {
  std::mutex mutex;
  std::unordered_map<std::thread::id, const std::atomic<std::thread::id>*> of;
};

Waits& AllWaits() {
  static Waits waits;
  return waits;
}

// While it lives, the calling thread is known to wait for the turn that `holder` holds.
class Waiting {
 public:
  explicit Waiting(const std::atomic<std::thread::id>& holder) {
    Waits& waits = AllWaits();
    const std::lock_guard lock(waits.mutex);
    waits.of[std::this_thread::get_id()] = &holder;
  }
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;
  ~Waiting() {
    Waits& waits = AllWaits();
    const std::lock_guard lock(waits.mutex);
    waits.of.erase(std::this_thread::get_id());
  }
};

// Whether `holder` waits, through the threads that hold what it waits for, for a turn that `self` holds.
bool WaitsFor(std::thread::id holder, std::thread::id self) {
  Waits& waits = AllWaits();
  const std::lock_guard lock(waits.mutex);
  for (int hop = 0; hop < 16 && holder != std::thread::id(); ++hop) {
    const auto waiting = waits.of.find(holder);
    if (waiting == waits.of.end()) return false;
    holder = waiting->second->load();
    if (holder == self) return true;
  }
  return false;
}

// A wait of a thread that wants its turn on a handle whose owner would not give it now.
constexpr std::chrono::milliseconds kLookAgain{20};

std::atomic<int> threadsWaitingForADatabase = 0;

thread_local bool waitsAsAWorker = false;

// The threads of the host among them, which the workers give way to.
struct HostsWaiting {
  std::mutex mutex;
  std::condition_variable none;
  int count = 0;
};

HostsWaiting& WaitingHosts() {
  static HostsWaiting hosts;
  return hosts;
}

}  // namespace

WaitForADatabase::WaitForADatabase() : host_(!waitsAsAWorker) {
  ++threadsWaitingForADatabase;
  if (!host_) return;
  HostsWaiting& hosts = WaitingHosts();
  const std::lock_guard lock(hosts.mutex);
  ++hosts.count;
}

WaitForADatabase::~WaitForADatabase() {
  --threadsWaitingForADatabase;
  if (!host_) return;
  HostsWaiting& hosts = WaitingHosts();
  const std::lock_guard lock(hosts.mutex);
  if (--hosts.count == 0) hosts.none.notify_all();
}

bool WaitForADatabase::Anyone() { return threadsWaitingForADatabase.load() > 0; }

void WaitForADatabase::GiveWayToTheHost(std::chrono::milliseconds bound) {
  HostsWaiting& hosts = WaitingHosts();
  std::unique_lock lock(hosts.mutex);
  hosts.none.wait_for(lock, bound, [&] { return hosts.count == 0; });
}

WorkersBusyWait::WorkersBusyWait() : outer_(std::exchange(waitsAsAWorker, true)) {}

WorkersBusyWait::~WorkersBusyWait() { waitsAsAWorker = outer_; }

int WorkersBusyWait::Attempts(int limit) {
  return waitsAsAWorker ? std::max<int>(limit, kTurnWait / kBusyPause) : limit;
}

HandleTurn::HandleTurn(sqlite3* handle, Purpose purpose) : handle_(handle) {
  if (!handle_) return;
  Turns& turns = Turns::Of(handle_);
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock lock(turns.mutex);
  const bool work = purpose == Purpose::kWork;
  const auto given = [&] {
    const auto now = std::chrono::steady_clock::now();
    return (turns.depth == 0 && (work ? !turns.HostsFirstUntil(now) : !turns.WorkFirst(now))) ||
           turns.owner == self || (purpose == Purpose::kEnd && turns.transactionHeld && turns.depth == 1);
  };
  if (!given()) {
    const Waiting waiting(turns.heldBy);
    std::optional<WaitForADatabase> waitingForTheHandle;
    if (!work) waitingForTheHandle.emplace();
    // Under the mutex, until the turn is taken or given up.
    int& waitingOfItsKind = work ? turns.workWaiting : turns.hostsWaiting;
    ++waitingOfItsKind;
    const auto giveUp = [&] {
      --waitingOfItsKind;
      held_ = false;
      turns.free.notify_all();
      lock.unlock();
    };
    // Since when a thread of the host has held the turn.
    std::optional<std::chrono::steady_clock::time_point> hostSince;
    while (!given()) {
      const auto now = std::chrono::steady_clock::now();
      if (turns.work) {
        hostSince.reset();
        // The module's work waits for a turn of this thread's: it would not give its own back.
        if (WaitsFor(turns.owner, self)) {
          giveUp();
          QLOG(kError) << "[HandleTurn] the db's worker waits for this thread's transaction, giving up, db:"
                       << handle_;
          return;
        }
        turns.free.wait_for(lock, kLookAgain);
        continue;
      }
      if (!hostSince) hostSince = now;
      if (now - *hostSince >= kTurnWait) {
        giveUp();
        QLOG(kError) << "[HandleTurn] another thread kept its turn on the db for " << kTurnWait.count()
                     << " ms, giving up, db:" << handle_;
        return;
      }
      const auto hostsFirst = work && turns.depth == 0 ? turns.HostsFirstUntil(now) : std::nullopt;
      turns.free.wait_until(lock,
                            std::min(*hostSince + kTurnWait, hostsFirst.value_or(*hostSince + kTurnWait)));
    }
    --waitingOfItsKind;
  }
  turns_ = &turns;
  if (turns_->depth > 0 && turns_->owner != self) formerOwner_ = turns_->owner;
  if (turns_->depth == 0) turns_->work = work;
  turns_->owner = self;
  turns_->heldBy = self;
  ++turns_->depth;
  lock.unlock();
  inTransaction_ = InTransaction(handle_);
}

HandleTurn::~HandleTurn() {
  if (!turns_) return;
  const bool inTransaction = InTransaction(handle_);
  const std::lock_guard lock(turns_->mutex);
  if (!inTransaction_ && inTransaction && !turns_->transactionHeld) {
    turns_->transactionHeld = true;
    return;
  }
  // Ended by a statement of this turn, or rolled back by SQLite after an error in one that took no turn of
  // its own.
  if (turns_->transactionHeld && !inTransaction) {
    turns_->transactionHeld = false;
    --turns_->depth;
  }
  --turns_->depth;
  // A commit or rollback of another thread's transaction that left it open: it stays that thread's.
  if (formerOwner_ != std::thread::id() && turns_->depth > 0) {
    turns_->owner = formerOwner_;
    turns_->heldBy = formerOwner_;
    turns_->free.notify_all();
  }
  if (turns_->depth > 0) return;
  turns_->owner = {};
  turns_->heldBy = std::thread::id();
  const auto now = std::chrono::steady_clock::now();
  if (turns_->work) {
    turns_->hostsUntil = now + Turns::kHostsGoFirst;
  } else {
    turns_->hostLeft = now;
  }
  turns_->work = false;
  turns_->free.notify_all();
}

bool InTransaction(sqlite3* handle) {
  const HandleLock lock(handle);
  return !sqlite3_get_autocommit(handle);
}

int BindValues(sqlite3_stmt* statement, const SQLExecParam& record) {
  if (!statement) return record.Items().empty() ? SQLITE_OK : SQLITE_MISUSE;
  // Each bind takes this lock, which is much cheaper when it is held already.
  const HandleLock lock(sqlite3_db_handle(statement));
  // A statement from the cache still points at its former record's values; a record that binds every
  // parameter replaces them all.
  if (record.Items().size() < static_cast<size_t>(sqlite3_bind_parameter_count(statement))) {
    sqlite3_clear_bindings(statement);
  }
  for (const SQLItem& item : record.Items()) {
    if (const int result = BindValue(statement, record, item); result != SQLITE_OK) return result;
  }
  return SQLITE_OK;
}

Text ErrorMessage(sqlite3* handle, int result, bool mayQuoteSecret) {
  if (!handle || mayQuoteSecret) return sqlite3_errstr(result);
  const HandleLock lock(handle);
  return sqlite3_errmsg(handle);
}

bool HasSecretText(const SQLExecParam& record) {
  return record.HasSensitiveValues() && record.Items().empty();
}

std::string_view LoggedSql(const SQLExecParam& record) {
  return HasSecretText(record) ? kMasked : record.GetSQL().view().substr(0, kMaxLoggedSql);
}

Text LoggedValues(const SQLExecParam& record) {
  Text list;
  for (const SQLItem& item : record.Items()) list += ", " + ToString(record, item);
  return list;
}

}  // namespace qoro_data
