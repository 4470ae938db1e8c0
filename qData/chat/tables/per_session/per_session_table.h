#pragma once

#include <atomic>
#include <memory>

#include "storage/table.h"

namespace qoro_data {

// One of the five tables of a session. It keeps the handles of the message database, and its statements carry
// its name, which takes them to the partition that holds it.
//
// With only a synchronous handle it works on a file that the chat manager does not know: it then creates,
// upgrades and reads at once and on that handle. With no handle it still builds statements.
class PerSessionTable : public Table {
 public:
  bool IsPartitionTable() const override { return true; }
  std::optional<DBType> GetPartitionDBType() const override { return DBType::kChat; }

  const Text& QuotedName() const { return quotedName_; }
  template <class... Values>
  SQLExecParam Statement(Text sql, const Values&... values) const {
    return SqlOn(Name(), std::move(sql), values...);
  }
  // `clause` follows the table's name.
  template <class... Values>
  SQLExecParam Select(const Text& clause, const Values&... values) const {
    return Statement("select * from " + quotedName_ + clause, values...);
  }

  // These are not valid for an empty ID. A delete needs no EnsureTable: without the table it fails, and the
  // other statements of its write still run.
  SQLExecParam MakeQueryByIdSQLParam(const Text& messageID) const;
  SQLExecParam MakeDeleteByIdSQLParam(const Text& messageID) const;

  // Gives the table its partition and posts its creation or upgrade. Once that has succeeded it costs
  // nothing; after a failure, also one on the worker, the next call tries again. False also when the table
  // could not be given a recorded place.
  bool EnsureTable();
  // Whether the table has a recorded place, which it is given unless it has one. A write to a table without
  // one would go where nothing finds it again.
  bool HasPlace();
  // The handle of the file that holds it, or null while it has no place.
  sqlite3* PlaceHandle();
  // The outcome of the last set-up that EnsureTable posted, for the writes that it lets through.
  std::shared_ptr<const std::atomic<bool>> SetUpOutcome() const { return ensured_; }
  // Creates the table where it is missing, in the file and the transaction of the write that carries it.
  SQLExecParam MakeCreateSQLParam() const { return Statement(MakeSchema().create); }

 protected:
  PerSessionTable(Text name, DBHandles handles);

  virtual Schema MakeSchema() const = 0;
  // `stored` is the table on the synchronous handle of its partition.
  virtual bool SetUp(Table& stored);

  // A step of the set-up, on the worker of the table's partition.
  bool PostStep(SQLTaskOperation::Task step);
  Text CreateText(const Text& definitions) const;
  // A statement as this object's synchronous handle needs it.
  SQLExecParam ForReading(SQLExecParam statement) const;
  bool IsRouted() const { return Handles().worker != nullptr; }

 private:
  Text quotedName_;
  // The worker clears it when the set-up fails there. Each try has its own, so that the writes built on one
  // that failed keep that failure.
  std::shared_ptr<std::atomic<bool>> ensured_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace qoro_data
