#include "chat/tables/settings/trust_cert_store.h"

namespace qoro_data {

void TPTrustCertStore::Attach(DBHandles handles) {
  const Schema schema{
      .create =
          "create table if not exists tp_trust_cert_info (sn text, fp text default '', "
          "cafp text default '', dns text default '', issuer text default '', "
          "req_host text default '');",
  };
  EnsureSchema(handles, schema);
}

}  // namespace qoro_data
