#pragma once

#include <span>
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
  // In the handles' turns: the operations from `first` on in one transaction per connection, until they have
  // run for a part's time. Adds those that gave false to `failures`, and gives how many it ran. None runs
  // once SQLite has ended one of these transactions, nor, on a connection that keeps its writes, once one has
  // met what looks like damage: then the part and the rest of the batch are kept, unstored.
  size_t RunPart(size_t first, size_t& failures);
  // SQLITE_OK, or the failure, with the part's operations told.
  int Commit(SQLConnection* connection, std::span<const Ref<SQLOperation>> part);
  // Keeps `operations`, unstored, to run again. Gives their number.
  size_t Keep(KeptWrites& kept, std::span<const Ref<SQLOperation>> operations, size_t& failures);

  ConnectionWork work_;
  std::vector<Ref<SQLOperation>> operations_;
  bool useTransaction_;
  bool kept_ = false;
  // A turn or a commit was refused as the file was busy.
  bool busy_ = false;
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
