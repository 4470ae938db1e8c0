#pragma once

#include "storage/data_object.h"
#include "storage/table.h"
#include "storage/transaction.h"

namespace qoro_data {

// A data object that keeps one table in the main application database.
class SingleTableData : public DataObject {
 public:
  bool AttachDB(sqlite3* mainDB, sqlite3* /*tempDB*/) override {
    table_.SetHandles({.sync = mainDB});
    return table_.ApplySchema(schema_);
  }
  void DetachDB() override { table_.Detach(); }

 protected:
  SingleTableData(Text name, Schema schema) : table_(std::move(name)), schema_(std::move(schema)) {}
  ~SingleTableData() = default;

  // Runs a write that ends in "returning id": the handle's last row id may be another thread's. Nothing when
  // no row was stored. In a transaction, because only that retries a busy commit after the first row.
  std::optional<int64_t> WriteRow(SQLExecParam statement) {
    Transaction transaction(table_.Handles().sync);
    const auto id = table_.QueryValue<int64_t>(std::move(statement));
    return transaction.Commit() ? id : std::nullopt;
  }

  Table table_;

 private:
  const Schema schema_;
};

}  // namespace qoro_data
