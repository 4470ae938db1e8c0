#pragma once

#include "storage/data_object.h"
#include "storage/table.h"

namespace qoro_data {

// A data object that keeps one table in the main application database.
class SingleTableData : public DataObject {
 public:
  bool AttachDB(sqlite3* mainDB, sqlite3* /*tempDB*/) override {
    table_.SetHandles({.sync = mainDB});
    return ApplySchema();
  }
  void DetachDB() override { table_.Detach(); }

 protected:
  SingleTableData(Text name, Schema schema) : table_(std::move(name)), schema_(std::move(schema)) {}
  ~SingleTableData() = default;

  bool ApplySchema() { return table_.ApplySchema(schema_); }

  Table table_;

 private:
  const Schema schema_;
};

}  // namespace qoro_data
