#pragma once

#include "qdata/chat/settings.h"
#include "storage/table.h"

namespace qoro_data {

template <>
inline constexpr auto kColumns<PrivateStoreItem_s> =
    Columns(&PrivateStoreItem_s::id, &PrivateStoreItem_s::root_ns, &PrivateStoreItem_s::store_ns,
            &PrivateStoreItem_s::store_tag, &PrivateStoreItem_s::store_value, &PrivateStoreItem_s::attr_json)
        .AtLeast(6);

class PrivateStoreTable : public Table {
 public:
  PrivateStoreTable() : Table("qoro_mm_private_store") {}
  void Attach(DBHandles handles);

  static SQLExecParam MakeCreateTableSQLParam();
  static SQLExecParam MakeInsertSQLParam(const PrivateStoreItem_s& item);
  static SQLExecParam SelectCategory(const PrivateStoreItemIndex_s& category);
  static SQLExecParam DeleteCategory(const PrivateStoreItemIndex_s& category);

  bool QueryItem(const PrivateStoreItemIndex_s& category, std::vector<PrivateStoreItem_s>& out);
};

}  // namespace qoro_data
