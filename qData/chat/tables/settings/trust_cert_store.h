#pragma once

#include "qdata/chat/settings.h"
#include "storage/table.h"

namespace qoro_data {

template <>
inline constexpr auto kColumns<TPTrustCertItem_s> = Columns(Col(&TPTrustCertItem_s::sn).Required(),
                                                            &TPTrustCertItem_s::fp, &TPTrustCertItem_s::cafp,
                                                            &TPTrustCertItem_s::dns,
                                                            &TPTrustCertItem_s::issuer,
                                                            &TPTrustCertItem_s::req_host)
                                                        .AtLeast(6);

class TPTrustCertStore : public Table {
 public:
  TPTrustCertStore() : Table("tp_trust_cert_info") {}
  void Attach(DBHandles handles);
};

}  // namespace qoro_data
