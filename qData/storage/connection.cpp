#include "storage/connection.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "platform/files.h"
#include "platform/log.h"
#include "storage/files/db_files.h"
#include "storage/sql/statement_cache.h"
#include "storage/sqlite_stmt.h"
#include "storage/statistics.h"
#include "storage/text_util.h"

namespace qoro_data {

SQLConnection::SQLConnection(Text name, Text path, const Options& options)
    : name_(std::move(name)),
      path_(std::move(path)),
      type_(options.type),
      enc_(options.enc),
      cipherPageSize_(options.cipherPageSize > 0 ? options.cipherPageSize : kDefaultCipherPageSize),
      checkApart_(options.checkApart) {
  QLOG(kInfo) << "[SQLConnection::SQLConnection] begin, name:" << name_ << ", conn:" << this
              << ", conn_type:" << static_cast<int>(type_) << ", size:" << LookAtFile(path_).size;
  if (!path_.IsEmpty()) Open(options);
  QLOG(kInfo) << "[SQLConnection::Open] ends. name: " << name_ << ", db:" << Handle()
              << ", this_conn:" << this << ", corrupted:" << IsCorrupted();
  QLOG(kInfo) << "[SQLConnection::SQLConnection] end, name:" << name_ << ", db : " << Handle()
              << ", conn_type:" << static_cast<int>(type_);
}

SQLConnection::~SQLConnection() {
  QLOG(kInfo) << "[SQLConnection::~SQLConnection] begin, name:" << name_ << ", conn:" << this
              << ", db:" << Handle() << ", conn_type:" << static_cast<int>(type_);
  Close();
  QLOG(kInfo) << "[SQLConnection::~SQLConnection] end, name:" << name_ << ", conn:" << this
              << ", db:" << Handle() << ", conn_type:" << static_cast<int>(type_);
}

void SQLConnection::Open(const Options& options) {
  const Dvn::Time start = Dvn::Time::Now();
  QLOG(kInfo) << "[SQLConnection::Open] path: " << PathForLog(path_)
              << " sync type:" << static_cast<int>(options.syncType) << " enable WAL mode:" << options.wal
              << " name: " << name_ << " conn : " << this << ", db : " << Handle();
  if (options.enc.encrypted && options.cipherPageSize > 0) {
    QLOG(kInfo) << "[SQLConnection::Open] use user setted cipher_page_size:" << options.cipherPageSize
                << ", conn:" << this;
  }

  OpenedDB opened;
  // To OpenDB an empty key means the generated one, which is not a store's.
  if (!options.enc.encrypted || !options.enc.key.IsEmpty()) {
    opened = OpenDB(path_, {.enc = options.enc, .cipherPageSize = options.cipherPageSize});
  }
  handle_ = opened.handle.release();
  if (opened.cantOpenSeen) {
    QLOG(kWarning)
        << "[SQLConnection::Open] sqlite3_open_v2 return:SQLITE_CANTOPEN, try create a new db. Error message:"
        << sqlite3_errstr(SQLITE_CANTOPEN) << ", name: " << name_ << ", this_conn:" << this
        << ", db:" << Handle();
  }
  QLOG(kInfo) << "[SQLConnection::Open] SQLite make DB, sqlite ret:" << opened.result
              << ", has_try_create_new:" << opened.cantOpenSeen << ", name: " << name_
              << ", this_conn:" << this << ", db:" << Handle();

  DBStatFields fields{{kStatDBName, name_}};
  if (IsOpen()) {
    QLOG(kInfo) << "[SQLConnection::Open] sqlite version: " << kMasked << ", sqlcipher version:" << kMasked
                << ", thread_safe:" << sqlite3_threadsafe();
    SetDatabaseName(Handle(), name_);
    bool corrupted = false;
    DBPerformanceTuning(Handle(), options.syncType, &corrupted, options.wal);
    if (corrupted) {
      MarkCorrupted();
      QLOG(kInfo) << "[SQLConnection::Open] DBPerformanceTuning db_corrupted. name: " << name_
                  << ", this_conn:" << this << ", db:" << Handle();
    }
    fields[kStatFileSize] = Dvn::Int64ToString(LookAtFile(path_).size);
    fields[kStatRunTime] = Dvn::Int64ToString((Dvn::Time::Now() - start).InMilliseconds());
  } else {
    fields[kStatOpenResult] = Dvn::IntToString(opened.result);
  }

  keyCorrect_ = IsOpen() && !opened.keyLost;
  if (!keyCorrect_) QLOG(kError) << "[CheckKeyCorrect] dbkey may lost " << PathForLog(path_);
  RecordDBEvent(DBEvent::kOpened, std::move(fields));
}

void SQLConnection::MarkCorrupted() {
  Health health = health_;
  while (health != Health::kMarked && health != Health::kDamaged) {
    if (health_.compare_exchange_weak(health, Health::kMarked)) {
      if (health == Health::kSound) RecordDBEvent(DBEvent::kCorrupted, {{kStatDBName, name_}});
      if (checkApart_) StartCheckApart(std::unique_lock(checkMutex_));
      return;
    }
  }
}

namespace {

thread_local DamageChecksElsewhere* checksElsewhere = nullptr;

}  // namespace

// What a connection's health says, once it says more than a mark.
std::optional<SQLConnection::Damage> SQLConnection::Settled() const {
  switch (health_.load()) {
    case Health::kSound:
      return Damage::kNone;
    case Health::kDamaged:
      return Damage::kConfirmed;
    case Health::kCleared:
      return Damage::kCleared;
    case Health::kMarked:
      break;
  }
  return std::nullopt;
}

SQLConnection::Damage SQLConnection::SettleCorruption() {
  if (const std::optional<Damage> settled = Settled()) return *settled;
  if (checkApart_) return AwaitCheckApart();
  return checksElsewhere ? checksElsewhere->Defer(*this) : CheckFile();
}

DBFile SQLConnection::File() const {
  return {path_, enc_.encrypted ? enc_.key : SecretText(), cipherPageSize_};
}

SQLConnection::Damage SQLConnection::CheckFile(std::chrono::steady_clock::time_point readUntil) {
  return Settle(CheckForDamage(File(), {}, readUntil));
}

SQLConnection::Damage SQLConnection::Settle(FileHealth found) {
  QLOG(kInfo) << "[SQLConnection::SettleCorruption] name:" << name_ << ", conn:" << this
              << ", health:" << static_cast<int>(found);
  if (found == FileHealth::kUnknown) {
    toldUnknown_ = true;
    return Damage::kUnknown;
  }
  const bool damaged = found == FileHealth::kDamaged;
  Health marked = Health::kMarked;
  health_.compare_exchange_strong(marked, damaged ? Health::kDamaged : Health::kCleared);
  return damaged ? Damage::kConfirmed : Damage::kCleared;
}

void SQLConnection::StartCheckApart(const std::unique_lock<std::mutex>& /*lock*/) {
  if (checkRunning_ || checksEnded_ || !IsOpen()) return;
  // A thread that is done, or the first.
  if (check_.joinable()) check_.join();
  checkDeadline_ = std::chrono::steady_clock::now() + kCheckApartWait;
  try {
    check_ = std::jthread([this](std::stop_token stop) {
      const FileHealth found = CheckForDamage(File(), std::move(stop));
      Settle(found);
      {
        const std::lock_guard lock(checkMutex_);
        checkRunning_ = false;
      }
      checkDone_.notify_all();
    });
    checkRunning_ = true;
  } catch (const std::system_error& error) {
    // The next look starts it again.
    QLOG(kError) << "[SQLConnection::StartCheckApart] no thread, name:" << name_
                 << ", error:" << error.what();
  }
}

SQLConnection::Damage SQLConnection::AwaitCheckApart() {
  std::unique_lock lock(checkMutex_);
  // The check of this mark could not tell, or never started.
  if (!checkRunning_ && health_ == Health::kMarked) StartCheckApart(lock);
  checkDone_.wait_until(lock, checkDeadline_, [this] { return !checkRunning_; });
  if (const std::optional<Damage> settled = Settled()) return *settled;
  if (checkRunning_) {
    QLOG(kInfo) << "[SQLConnection::AwaitCheckApart] the check has not told yet, name:" << name_
                << ", conn:" << this;
  }
  return Damage::kUnknown;
}

void SQLConnection::EndCheckApart() {
  std::jthread check;
  {
    const std::lock_guard lock(checkMutex_);
    checksEnded_ = true;
    check = std::move(check_);
  }
  // Its destructor asks it to stop and joins it, which takes the lock once more before it ends.
}

DamageChecksElsewhere::DamageChecksElsewhere(Send send, std::chrono::milliseconds here)
    : send_(std::move(send)), here_(here), outer_(std::exchange(checksElsewhere, this)) {
  // No longer than the call that holds it allows.
  for (const DamageChecksElsewhere* outer = outer_; outer && here_.count() > 0; outer = outer->outer_) {
    if (outer->bounded_) here_ = std::min(here_, outer->here_);
  }
  bounded_ = here.count() > 0;
}

DamageChecksElsewhere::~DamageChecksElsewhere() { checksElsewhere = outer_; }

bool DamageChecksElsewhere::SendFromThisThread(std::function<void()> work) {
  if (!checksElsewhere || !checksElsewhere->send_) return false;
  checksElsewhere->send_(std::move(work));
  return true;
}

namespace {

// A file as a look saw it, with its log: a later file at the path, or a change, looks otherwise.
struct FileState {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t size = 0;
  timespec changed{};
  int64_t logSize = 0;
  timespec logChanged{};

  bool operator==(const FileState& other) const {
    const auto same = [](const timespec& a, const timespec& b) {
      return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return device == other.device && inode == other.inode && size == other.size &&
           same(changed, other.changed) && logSize == other.logSize && same(logChanged, other.logChanged);
  }
};

std::optional<FileState> StateOf(const Text& path) {
  const FileLook file = LookAtFile(path);
  const FileLook log = LookAtFile(path + "-wal");
  if (file.content != FileContent::kData || log.content == FileContent::kUnknown) return std::nullopt;
  return FileState{file.device, file.inode, file.size, file.changed, log.size, log.changed};
}

// What the whole checks that the calling threads' bounded ones sent on found, by path and key, for the file
// in the state in which they read it; a check under way has no health yet.
struct SentCheck {
  SecretText key;
  FileState state;
  std::optional<FileHealth> health;
};

std::mutex sentChecksMutex;
std::map<std::string, SentCheck>& SentChecks() {
  static std::map<std::string, SentCheck> checks;
  return checks;
}

// The answer waits for a later CheckHere of the file as it is now. One that is dropped unrun is sent again.
void SendWholeCheck(const DamageChecksElsewhere::Send& send, const DBFile& file, const FileState& state) {
  {
    const std::lock_guard lock(sentChecksMutex);
    SentCheck& sent = SentChecks()[file.path.str()];
    if (sent.key == file.key && sent.state == state) return;
    sent = {file.key, state, std::nullopt};
  }
  struct Sent {
    Sent(DBFile f, FileState s) : file(std::move(f)), state(s) {}
    Sent(const Sent&) = delete;
    Sent& operator=(const Sent&) = delete;
    ~Sent() {
      if (ran) return;
      const std::lock_guard lock(sentChecksMutex);
      const auto entry = SentChecks().find(file.path.str());
      if (entry != SentChecks().end() && !entry->second.health && entry->second.state == state)
        SentChecks().erase(entry);
    }

    DBFile file;
    FileState state;
    bool ran = false;
  };
  const auto sent = std::make_shared<Sent>(file, state);
  send([sent] {
    sent->ran = true;
    const FileHealth found = CheckForDamage(sent->file);
    const std::lock_guard lock(sentChecksMutex);
    const auto entry = SentChecks().find(sent->file.path.str());
    if (entry == SentChecks().end() || entry->second.state != sent->state ||
        entry->second.key != sent->file.key)
      return;
    // The file changed as it was read: the next call asks again.
    const std::optional<FileState> after = StateOf(sent->file.path);
    if (found == FileHealth::kUnknown || after != sent->state) {
      QLOG(kInfo) << "[DamageChecksElsewhere::CheckHere] no answer kept, file:" << PathForLog(sent->file.path)
                  << ", health:" << static_cast<int>(found) << ", changed:" << (after != sent->state);
      SentChecks().erase(entry);
      return;
    }
    entry->second.health = found;
  });
}

}  // namespace

FileHealth DamageChecksElsewhere::CheckHere(const DBFile& file) {
  if (!checksElsewhere) return CheckForDamage(file);
  const std::optional<FileState> state = StateOf(file.path);
  if (state) {
    // A whole check that an earlier call sent on may have told.
    const std::lock_guard lock(sentChecksMutex);
    const auto sent = SentChecks().find(file.path.str());
    if (sent != SentChecks().end() && sent->second.key == file.key && sent->second.state == *state &&
        sent->second.health) {
      return *sent->second.health;
    }
  }
  if (checksElsewhere->bounded_) {
    const FileHealth found =
        CheckForDamage(file, {}, std::chrono::steady_clock::now() + checksElsewhere->here_);
    if (found != FileHealth::kUnknown) return found;
  }
  if (state && checksElsewhere->send_) SendWholeCheck(checksElsewhere->send_, file, *state);
  return FileHealth::kUnknown;
}

SQLConnection::Damage DamageChecksElsewhere::Defer(SQLConnection& connection) {
  const bool awaits = !connection.toldUnknown_;
  if (connection.checkSent_.exchange(true)) {
    awaited_ = awaited_ || awaits;
    return SQLConnection::Damage::kUnknown;
  }
  // Until the check has run or been dropped with its thread. It holds the connection, which is therefore
  // not killed meanwhile.
  struct Sent {
    explicit Sent(Ref<SQLConnection> c) : connection(std::move(c)) {}
    ~Sent() { connection->checkSent_ = false; }
    Ref<SQLConnection> connection;
  };
  const auto sent = std::make_shared<Sent>(Ref<SQLConnection>(&connection));
  if (bounded_) {
    const SQLConnection::Damage damage = connection.CheckFile(std::chrono::steady_clock::now() + here_);
    if (damage != SQLConnection::Damage::kUnknown) return damage;
  }
  awaited_ = awaited_ || awaits;
  if (send_) send_([sent] { sent->connection->SettleCorruption(); });
  return SQLConnection::Damage::kUnknown;
}

DamageChecksElsewhere ChecksBeforeClose(std::chrono::milliseconds here) {
  return DamageChecksElsewhere(nullptr, here);
}

void SQLConnection::Close() {
  QLOG(kInfo) << "[SQLConnection::Close] conn: " << this << ", db:" << Handle() << " name: " << name_
              << ", is_open:" << IsOpen() << ", is_corrupted:" << IsCorrupted();
  // First, so that the connection's own handle is the last on the file, which folds the log in.
  if (checkApart_) EndCheckApart();
  std::unique_lock lock(workMutex_);
  workDone_.wait(lock, [this] { return work_ == 0; });
  sqlite3* handle = handle_.exchange(nullptr);
  if (const int result = sqlite3_close_v2(handle); result != SQLITE_OK) {
    QLOG(kError) << "[SQLConnection::Close] Failed to close message DB for:" << result << " name: " << name_
                 << ", conn:" << this << ", db:" << handle;
  }
}

bool SQLConnection::KillDatabase() {
  QLOG(kInfo) << "[SQLConnection::KillDatabase] name:" << name_;
  if (name_.IsEmpty() || path_.IsEmpty()) return false;
  Close();
  if (RemoveDatabase(path_)) return true;
  QLOG(kError) << "[SQLConnection::KillDatabase] remove file failed:" << PathForLog(path_)
               << ", name:" << name_ << ", conn : " << this << ", db : " << Handle();
  return false;
}

bool SQLConnection::TransactionBegin() {
  if (!IsOpen()) return false;
  QLOG(kInfo) << "[SQLConnection::TransactionBegin] name:" << name_;
  if (leftOpen_.exchange(false) && !sqlite3_get_autocommit(Handle()))
    SQLExecuter::ProcessTransaction(Handle(), TransactionAction::kRollback);
  if (!SQLExecuter::ProcessTransaction(Handle(), TransactionAction::kBegin)) return false;
  ++openTransactions_;
  return true;
}

bool SQLConnection::EndTransaction() {
  if (!IsOpen() || openTransactions_ == 0) return false;
  --openTransactions_;
  return true;
}

bool SQLConnection::TransactionLost() const {
  return openTransactions_ > 0 && IsOpen() && sqlite3_get_autocommit(Handle());
}

bool SQLConnection::TransactionCommit(int* result) {
  int code = SQLITE_MISUSE;
  if (TransactionLost()) {
    EndTransaction();
    code = SQLITE_ABORT;
  } else if (EndTransaction()) {
    QLOG(kInfo) << "[SQLConnection::TransactionCommit] name:" << name_;
    code = SQLExecuter::RunTransactionAction(Handle(), TransactionAction::kCommit);
    // Nobody would end this transaction any more.
    if (!sqlite3_get_autocommit(Handle()))
      SQLExecuter::ProcessTransaction(Handle(), TransactionAction::kRollback);
    leftOpen_ = !sqlite3_get_autocommit(Handle());
  }
  if (result) *result = code;
  return code == SQLITE_OK;
}

void SQLConnection::TransactionRoback() {
  const bool lost = TransactionLost();
  if (!EndTransaction()) return;
  QLOG(kInfo) << "[SQLConnection::TransactionRoback] name:" << name_;
  if (!lost) SQLExecuter::ProcessTransaction(Handle(), TransactionAction::kRollback);
}

bool SQLConnection::ReKey(const Text& newKey) {
  QLOG(kInfo) << "[SQLConnection::ReKey] changing the key, name:" << name_ << ", conn:" << this
              << ", db:" << Handle();
  if (!IsOpen()) return false;
  const int result = sqlite3_rekey(Handle(), newKey.c_str(), static_cast<int>(newKey.GetLength()));
  QLOG(kInfo) << "[SQLConnection::ReKey] ret = " << result << ", name:" << name_ << ", conn:" << this
              << ", db:" << Handle();
  return result == SQLITE_OK;
}

bool ConnectionSet::Add(SQLConnection* connection) {
  const auto at = std::ranges::lower_bound(connections_, connection, {}, &Ref<SQLConnection>::get);
  if (!connection || (at != connections_.end() && at->get() == connection)) return false;
  connections_.insert(at, connection);
  return true;
}

ConnectionWork::ConnectionWork(ConnectionSet connections) : connections_(std::move(connections)) {
  for (const auto& connection : connections_) {
    const std::lock_guard lock(connection->workMutex_);
    ++connection->work_;
  }
}

ConnectionWork::~ConnectionWork() {
  for (const auto& connection : connections_) {
    const std::lock_guard lock(connection->workMutex_);
    if (--connection->work_ == 0) connection->workDone_.notify_all();
  }
}

std::vector<std::unique_lock<std::recursive_mutex>> ConnectionWork::LockForBatch() const {
  std::vector<std::unique_lock<std::recursive_mutex>> locks;
  for (const auto& connection : connections_) locks.emplace_back(connection->batchMutex_);
  return locks;
}

Text DescribeConnection(const SQLConnection* connection) {
  if (!connection) return {};
  Text text;
  text.Format("%s|conn-%p|db-%p  ", connection->Name().c_str(), static_cast<const void*>(connection),
              static_cast<const void*>(connection->Handle()));
  return text;
}

Text FormatConnections(const ConnectionSet& connections) {
  Text text;
  for (const auto& connection : connections) text += DescribeConnection(connection.get());
  return text;
}

}  // namespace qoro_data
