#pragma once

#include <span>
#include <vector>

#include "storage/runner/held_work.h"
#include "storage/runner/operation.h"

// How operations and their results cross between threads. A message keeps all that it carries alive.
namespace qoro_data {

// Runs one read on the worker. Behind work that `held` holds on its connections it waits there too.
class read_op_msg_t final : public ulk::msg_it {
 public:
  read_op_msg_t(SQLOperation* operation, ConnectionSet connections, std::shared_ptr<HeldWork> held = nullptr);
  ~read_op_msg_t() override;

  void on_message() override;

 private:
  ConnectionWork work_;
  Ref<SQLOperation> operation_;
  const std::shared_ptr<HeldWork> held_;
};

// Runs a batch of writes on the worker, if asked in one transaction per connection. With `held`, the part of
// it that another process's lock refused, and the rest, wait there to run again, as does a batch of plain
// writes behind work that waits there on its connections.
class sql_op_msg_t final : public ulk::msg_it {
 public:
  sql_op_msg_t(std::vector<Ref<SQLOperation>> operations, bool useTransaction,
               std::shared_ptr<HeldWork> held = nullptr);
  ~sql_op_msg_t() override;

  void on_message() override;

 private:
  // In the handles' turns: the operations from `first` on in one transaction per connection, until they have
  // run for a part's time. Adds those that gave false to `failures`, and gives how many it ran. None runs
  // once SQLite has ended one of these transactions, nor, on a connection that keeps its writes, once one has
  // met what looks like damage: then the part and the rest of the batch are kept, unstored.
  size_t RunPart(size_t first, size_t& failures);
  // SQLITE_OK, or the failure, with the part's operations told.
  int Commit(SQLConnection* connection, std::span<const Ref<SQLOperation>> part);
  // Keeps `operations`, unstored, to run again. Gives their number.
  size_t Keep(KeptWrites& kept, std::span<const Ref<SQLOperation>> operations, size_t& failures);
  // Whether the operations from `first` on, which another process's lock refused and of which nothing is
  // stored, wait in held_. Else they are reported failed, as at a busy database. Gives their number.
  size_t HoldOrFail(size_t first, size_t& failures);

  ConnectionWork work_;
  std::vector<Ref<SQLOperation>> operations_;
  bool useTransaction_;
  const std::shared_ptr<HeldWork> held_;
  bool kept_ = false;
  // Whether the last part ended early for a thread that waits for a database.
  bool gaveWay_ = false;
  // Those from here on wait in held_.
  size_t heldFrom_;
};

// On the worker: runs again, in its order, the work that `held` holds, which then waits there again where
// another process's lock still refuses it. As the last try before the files close, what is still refused
// then is given up: its writes are reported failed and its reads get no answer.
void RunHeldWorkAgain(const std::shared_ptr<HeldWork>& held, bool lastTry);

// Hands a result to its sink, on the thread that posted the operation.
class sql_op_notify_msg_t final : public ulk::msg_it {
 public:
  sql_op_notify_msg_t(ConnectionSet connections, SQLOperationSink* sink, SQLOperation* operation);

  void on_message() override;

 private:
  Ref<SQLOperationSink> sink_;
  ConnectionSet connections_;
  Ref<SQLOperation> operation_;
};

}  // namespace qoro_data
