/*
 * Holds at most one pending change for a buddy ID, which is the primary key, in a table of two
 * columns that are both mapped as required and sensitive.
 */
#pragma once

#include "qdata/chat/search.h"
#include "storage/table.h"

namespace qoro_data {

template <>
inline constexpr auto kColumns<ContactIndexPendingItem_s> =
    Columns(Col(&ContactIndexPendingItem_s::buddyID).Required().Sensitive(),
            Col(&ContactIndexPendingItem_s::changeData).Required().Sensitive());

// Everything on it runs at once.
class VURContactIndexPendingTable : public Table {
 public:
  VURContactIndexPendingTable() : Table("qoro_mm_contact_idx_Pending") {}

  void Attach(DBHandles handles) {
    // Only the sync handle is passed on; the worker handle is left out here.
    EnsureSchema(
        {.sync = handles.sync},
        {.create = "create table if not exists qoro_mm_contact_idx_Pending(buddyID text primary key, "
                   "changeData text)"});
  }
};

}  // namespace qoro_data
