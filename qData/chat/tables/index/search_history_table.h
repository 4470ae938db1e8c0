/*
 * Keeps past searches keyed by insertTime, so two searches stored with the same time value cannot
 * both have a row, and one stored without naming a time takes the key 0.
 */
#pragma once

#include "qdata/chat/search.h"
#include "storage/table.h"

namespace qoro_data {

template <>
inline constexpr auto kColumns<MMSearchItem_s> =
    Columns(&MMSearchItem_s::insertTime, &MMSearchItem_s::searchKey, &MMSearchItem_s::searchType).AtLeast(3);

class VURSearchTable : public Table {
 public:
  VURSearchTable() : Table("qoro_mm_search") {}

  void Attach(DBHandles handles) {
    EnsureSchema(handles,
                 {.create = "create table if not exists qoro_mm_search (insertTime integer64 default 0 "
                            "primary key, searchKey text, searchType integer);"});
  }
};

}  // namespace qoro_data
