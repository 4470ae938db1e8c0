#pragma once

#include <vector>

#include "storage/runner/operation.h"

// How operations and their results cross between threads. A message keeps all that it carries alive.
namespace qoro_data {

// Runs one read on the worker.
class read_op_msg_t final : public ulk::msg_it {
 public:
  read_op_msg_t(SQLOperation* operation, ConnectionSet connections);
  ~read_op_msg_t() override;

  void on_message() override;

 private:
  ConnectionWork work_;
  Ref<SQLOperation> operation_;
};

// Runs a batch of writes on the worker, if asked in one transaction per connection.
class sql_op_msg_t final : public ulk::msg_it {
 public:
  sql_op_msg_t(std::vector<Ref<SQLOperation>> operations, bool useTransaction);
  ~sql_op_msg_t() override;

  void on_message() override;

 private:
  // In the handles' turns: the batch in one transaction per connection. The number of those that gave false.
  size_t RunBatch();
  // The number of those that gave false. None runs once SQLite has ended one of these transactions, nor,
  // with `stopAtDamage`, once one has met what looks like damage.
  size_t RunOperations(const std::vector<SQLConnection*>& inTransaction, bool stopAtDamage);
  // False when it failed for another reason than the disk.
  bool Commit(SQLConnection* connection);
  // Keeps the whole batch, unstored, to run again. Gives its size.
  size_t Keep(KeptWrites& kept);

  ConnectionWork work_;
  std::vector<Ref<SQLOperation>> operations_;
  bool useTransaction_;
  bool kept_ = false;
};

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
