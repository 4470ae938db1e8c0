#include "chat/tables/settings/private_store_table.h"

namespace qoro_data {
namespace {

constexpr char kCreate[] =
    "create table if not exists qoro_mm_private_store (id text primary key, "
    "root_ns text default '', store_ns text default '', store_tag text default '', "
    "store_value text default '', attr_json text default '');";

}  // namespace

void PrivateStoreTable::Attach(DBHandles handles) { EnsureSchema(handles, {.create = kCreate}); }

SQLExecParam PrivateStoreTable::MakeCreateTableSQLParam() { return Sql(kCreate); }

SQLExecParam PrivateStoreTable::MakeInsertSQLParam(const PrivateStoreItem_s& item) {
  return Sql(
      "insert into qoro_mm_private_store (id,root_ns,store_ns,store_tag,store_value,attr_json)"
      " values (?,?,?,?,?,?);",
      item);
}

SQLExecParam PrivateStoreTable::SelectCategory(const PrivateStoreItemIndex_s& category) {
  return Sql("select * from qoro_mm_private_store where root_ns=? and store_ns=? and store_tag=?;",
             category.root_ns, category.store_ns, category.store_tag);
}

SQLExecParam PrivateStoreTable::DeleteCategory(const PrivateStoreItemIndex_s& category) {
  return Sql("delete from qoro_mm_private_store where root_ns=? and store_ns=? and store_tag=?;",
             category.root_ns, category.store_ns, category.store_tag);
}

bool PrivateStoreTable::QueryItem(const PrivateStoreItemIndex_s& category,
                                  std::vector<PrivateStoreItem_s>& out) {
  return QueryAll(SelectCategory(category), out);
}

}  // namespace qoro_data
