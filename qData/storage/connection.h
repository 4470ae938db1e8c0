#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "qdata/types.h"
#include "storage/db_type.h"
#include "storage/files/db_files.h"
#include "storage/files/open_db.h"
#include "storage/kept_writes.h"

namespace qoro_data {

// How long a look at a mark waits for a check that runs apart (Options::checkApart): about as long as an
// ordinary call.
inline constexpr std::chrono::milliseconds kCheckApartWait{200};

// One open database, shared by the store that opened it and the operations that run on it. Any thread may use
// it.
class SQLConnection : public ulk::ref_count_t<> {
 public:
  using EncParam = qoro_data::EncParam;

  struct Options {
    SyncType syncType = SyncType::kFull;
    bool wal = false;
    EncParam enc = {};
    ConnectionType type = ConnectionType::kUnspecified;
    int cipherPageSize = 0;  // 0 is kDefaultCipherPageSize
    // For a store without a worker, whose calls all run on the host's threads. A mark sends the check of the
    // file to a thread of its own at once, and SettleCorruption waits for its answer until kCheckApartWait
    // after the mark, then answers kUnknown while the check goes on. Closing the connection ends it.
    bool checkApart = false;
  };

  // Opens the file, and creates it when it is missing. The outcome is in IsOpen, IsCorrupted and
  // IsKeyCorrect; a file is never deleted here.
  SQLConnection(Text name, Text path, const Options& options);
  ~SQLConnection() override;

  const Text& Name() const { return name_; }
  const Text& Path() const { return path_; }
  ConnectionType Type() const { return type_; }
  // Null when closed.
  sqlite3* Handle() const { return handle_; }
  bool IsOpen() const { return Handle() != nullptr; }
  bool IsKeyCorrect() const { return keyCorrect_; }
  // Marked, and not cleared by a check: no statement runs on it.
  bool IsCorrupted() const { return health_ == Health::kMarked || health_ == Health::kDamaged; }

  // A statement met SQLITE_CORRUPT or SQLITE_NOTADB on it, which a failure of the moment gives too. Until
  // SettleCorruption has asked the file, nothing may be killed on it.
  void MarkCorrupted();

  enum class Damage {
    kNone,       // never marked
    kConfirmed,  // a fresh connection found the damage: the store kills the file and opens a new one
    kCleared,    // a fresh connection found the file sound: the store opens the connection again
    kUnknown,    // the check could not tell: the file stays, and the next health check asks again
  };
  // Checks the file of a marked connection with CheckForDamage, unless an earlier check could tell. Beside a
  // DamageChecksElsewhere of the calling thread it checks no more than that allows, and answers kUnknown
  // until the check that it leaves to that has told. With Options::checkApart see there; a look
  // after a check that could not tell starts another.
  Damage SettleCorruption();
  // Whether SettleCorruption confirms damage: the one ground for a store to kill the file.
  bool IsDamaged() { return SettleCorruption() == Damage::kConfirmed; }

  // From a batch that meets what looks like damage on, the worker keeps the writes for this connection in
  // `kept` instead of running them (see KeptWrites). Before any work is posted to it.
  void KeepWritesIn(std::shared_ptr<KeptWrites> kept) { kept_ = std::move(kept); }
  // Null when it keeps none.
  KeptWrites* Kept() const { return kept_.get(); }

  // Waits for the work that a runner has already sent to its thread, so that none of it is lost. Writes that
  // are still queued must be flushed first.
  void Close();
  // Closes, and removes the file with its side files. True when the file was removed.
  bool KillDatabase();

  bool TransactionBegin();
  // Whether SQLite has rolled back a transaction of TransactionBegin by itself, as it does at an I/O error, a
  // full disk or a lack of memory. What would run on the handle now would be stored statement by statement.
  bool TransactionLost() const;
  // False also without a TransactionBegin, and for a transaction that was lost. `result` gets SQLite's code.
  bool TransactionCommit(int* result = nullptr);
  void TransactionRoback();

  bool ReKey(const Text& newKey);

 private:
  friend class ConnectionWork;
  friend class DamageChecksElsewhere;

  void Open(const Options& options);
  bool EndTransaction();
  DBFile File() const;
  std::optional<Damage> Settled() const;
  // A read of the file that goes on past `readUntil` could not tell.
  Damage CheckFile(
      std::chrono::steady_clock::time_point readUntil = std::chrono::steady_clock::time_point::max());
  // Takes what CheckForDamage found for the current mark.
  Damage Settle(FileHealth found);
  // With Options::checkApart. Start runs with checkMutex_ held.
  void StartCheckApart(const std::unique_lock<std::mutex>& lock);
  Damage AwaitCheckApart();
  void EndCheckApart();

  const Text name_;
  const Text path_;
  const ConnectionType type_;
  std::atomic<sqlite3*> handle_ = nullptr;
  enum class Health { kSound, kMarked, kDamaged, kCleared };
  std::atomic<Health> health_ = Health::kSound;
  const EncParam enc_;
  const int cipherPageSize_;
  std::atomic<unsigned> openTransactions_ = 0;
  // A transaction of this connection whose commit and rollback both failed: nobody else would end it, and it
  // would keep the handle's turn.
  std::atomic<bool> leftOpen_ = false;
  bool keyCorrect_ = true;
  // A check that DamageChecksElsewhere has sent off, and has not run yet.
  std::atomic<bool> checkSent_ = false;
  // A check of the mark could not tell.
  std::atomic<bool> toldUnknown_ = false;
  std::shared_ptr<KeptWrites> kept_;

  std::recursive_mutex batchMutex_;
  std::mutex workMutex_;
  std::condition_variable workDone_;
  int work_ = 0;

  const bool checkApart_;
  std::mutex checkMutex_;
  std::condition_variable checkDone_;
  std::chrono::steady_clock::time_point checkDeadline_;
  bool checkRunning_ = false;
  bool checksEnded_ = false;
  // Last, so that it ends before the members that it uses go.
  std::jthread check_;
};

// While one lives on a thread, no check of a file runs there, as it may read the whole file: `send` runs each
// on another thread, and a later look finds its answer.
class DamageChecksElsewhere {
 public:
  // A check that cannot be sent, or is dropped unrun, is sent again at the next look. Null sends none.
  using Send = std::function<void(std::function<void()> check)>;
  // With `here`, a look first checks on the calling thread, and sends the check on only when that could
  // not tell in time: a wrong key or damage in the first pages is heard at once, and a sound file is not
  // read whole. One made inside it checks no longer than it does. Each look has `here` of its own: one
  // that shared it with the others of its call would leave a wrong key unheard where each open of the
  // file takes the cipher's key derivation.
  explicit DamageChecksElsewhere(Send send, std::chrono::milliseconds here = {});
  DamageChecksElsewhere(const DamageChecksElsewhere&) = delete;
  DamageChecksElsewhere& operator=(const DamageChecksElsewhere&) = delete;
  ~DamageChecksElsewhere();

  // Whether a connection that was looked at waits for the first answer about its mark. A repair that closed
  // it now would lose that answer.
  bool Awaited() const { return awaited_; }

  // Sends other work that may read a whole file where the checks of the calling thread go. False when the
  // thread has none, or they go nowhere: the caller runs it itself.
  static bool SendFromThisThread(std::function<void()> work);
  // CheckForDamage of a file that no connection is open on, as far as the calling thread's checks allow:
  // kUnknown when they could not tell in their `here`, and the whole check then goes where they
  // send, once for the file as it is; a later call finds its answer while the file has not changed. Without
  // them it reads the file whole.
  static FileHealth CheckHere(const DBFile& file);

 private:
  friend class SQLConnection;

  SQLConnection::Damage Defer(SQLConnection& connection);
  Send send_;
  std::chrono::steady_clock::duration here_;
  DamageChecksElsewhere* const outer_;
  // Made with a `here`.
  bool bounded_ = false;
  bool awaited_ = false;
};

// For a close, after which nobody would hear the answer of a check: a look checks on the calling thread for
// up to `here`, and a check that could not tell by then is dropped, so that the file stays as it is and its
// next open asks again.
DamageChecksElsewhere ChecksBeforeClose(std::chrono::milliseconds here = {});

// Connections without repetition, in the order of their addresses.
class ConnectionSet {
 public:
  // Ignores null. True when the connection is new.
  bool Add(SQLConnection* connection);

  bool empty() const { return connections_.empty(); }
  size_t size() const { return connections_.size(); }
  auto begin() const { return connections_.begin(); }
  auto end() const { return connections_.end(); }

 private:
  std::vector<Ref<SQLConnection>> connections_;
};

// Work on its way to a worker thread. Its connections do not close while it exists.
class ConnectionWork {
 public:
  explicit ConnectionWork(ConnectionSet connections);
  ConnectionWork(const ConnectionWork&) = delete;
  ConnectionWork& operator=(const ConnectionWork&) = delete;
  ~ConnectionWork();

  const ConnectionSet& Connections() const { return connections_; }
  // Keeps other batches, which would share their transactions, off these connections.
  std::vector<std::unique_lock<std::recursive_mutex>> LockForBatch() const;

 private:
  ConnectionSet connections_;
};

// The handle of a connection that may be missing.
inline sqlite3* HandleOf(const Ref<SQLConnection>& connection) {
  return connection ? connection->Handle() : nullptr;
}

// For log lines.
Text DescribeConnection(const SQLConnection* connection);
Text FormatConnections(const ConnectionSet& connections);

}  // namespace qoro_data
