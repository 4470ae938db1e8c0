#pragma once

#include "storage/table.h"

namespace qoro_data {

// PENDING
class TPTrustCertStore : public Table {
 public:
  TPTrustCertStore() : Table("tp_trust_cert_info") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

}  // namespace qoro_data
