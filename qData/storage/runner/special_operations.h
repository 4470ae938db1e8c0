#pragma once

#include <functional>

#include "storage/runner/operation.h"

// Operations with SQL of their own. All are immediate writes.
namespace qoro_data {

class Table;

// Runs a function on the worker thread, for steps that depend on what they read. The function gets a table on
// the worker's connection, and opens a Transaction itself when it needs one.
class SQLTaskOperation : public SQLOperation {
 public:
  using Task = std::function<bool(Table&)>;

  // `mayRunAgain`: a task that nobody waits for, which runs again, in its order, after another process's lock
  // refused it.
  SQLTaskOperation(SQLConnection* connection, Text tableName, Task task, bool mayRunAgain = false);

  bool Run() override;
  bool MayRunAgain() const override { return mayRunAgain_; }
  bool RefusedAsBusy() const override { return refusedAsBusy_; }

 private:
  Text tableName_;
  Task task_;
  const bool mayRunAgain_;
  bool refusedAsBusy_ = false;
};

// Creates a per-session message table, or copies the 80 newest rows of one in the oldest layout into the
// table "tmp_" + its name, with the columns that came with comments.
class CommentsSchemaOperation : public SQLOperation {
 public:
  // `storedSchema` is the table's CREATE text, empty when it does not exist. `rebuild` runs after a copy, in
  // one transaction with it: when a statement of either fails, all are rolled back.
  CommentsSchemaOperation(SQLConnection* connection, Text tableName, SQLExecParam createTable,
                          Text storedSchema, SQLExecParams rebuild = {});

  bool Run() override;

 private:
  Text tableName_;
  SQLExecParam createTable_;
  Text storedSchema_;
  SQLExecParams rebuild_;
};

// An operation whose sink hears the outcome whatever it is.
class ReportingOperation : public SQLOperation {
 public:
  bool Succeeded() const { return succeeded_; }

  bool Run() final { return succeeded_ = Perform(); }
  bool NeedNotify() const final { return HasSink(); }
  void FinishRows() final { ParseForSink(); }
  void Deliver() final { PostToSink(); }

 protected:
  ReportingOperation(const char* name, SQLConnection* connection, SQLOperationSink* sink);

  virtual bool Perform() = 0;

 private:
  bool succeeded_ = false;
};

// Exports a plain database into a new encrypted file.
class EncDBOpeartion : public ReportingOperation {
 public:
  // `mode` is the caller's own; its sink reads it back.
  EncDBOpeartion(int mode, SQLConnection* connection, Text plainPath, Text encryptedPath, const Text& key,
                 SQLOperationSink* sink);

  int Mode() const { return mode_; }

 private:
  bool Perform() override;

  int mode_;
  Text plainPath_;
  Text encryptedPath_;
  SecretText key_;
};

// Copies one encrypted database into another.
class BackupDBOpeartion : public ReportingOperation {
 public:
  enum class Method {
    kExport = 0,  // from `oldPath` to `newPath`, both with `key`
    kOnline = 1,  // from `source` into the operation's connection
  };
  struct Plan {
    Method method = Method::kOnline;
    Ref<SQLConnection> source = {};
    Text oldPath = {};
    Text newPath = {};
    SecretText key = {};
    int pageSize = 0;
  };

  BackupDBOpeartion(SQLConnection* destination, Plan plan, SQLOperationSink* sink);

  void GetConnections(ConnectionSet& out) const override;

 private:
  bool Perform() override;
  bool Export();
  bool CopyOnline();

  Plan plan_;
};

// Registers "mmicu" on its connection.
class InitIndexTokOperation : public ReportingOperation {
 public:
  InitIndexTokOperation(SQLConnection* connection, SQLOperationSink* sink);

 private:
  bool Perform() override;
};

// Marks the end of an index in the log. ICU stays loaded, since other stores may still tokenize.
class TermIndexTokOperation : public SQLOperation {
 public:
  explicit TermIndexTokOperation(SQLConnection* connection);

  bool Run() override;
};

}  // namespace qoro_data
