#pragma once

#include "storage/table.h"

namespace qoro_data {

// PENDING
class CMSGE2EKeyMgr : public Table {
 public:
  CMSGE2EKeyMgr() : Table("q_c_d_k_111") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

}  // namespace qoro_data
