#include "chat/mobile_message_data.h"

namespace qoro_data {

bool CQoroMobileMessageData::AddTrustCert(const TPTrustCertItem_s& certificate) {
  if (certificate.fp.IsEmpty() || certificate.issuer.IsEmpty() || certificate.dns.IsEmpty()) return false;
  // A DeleteAllTrustCerts that is still queued must not take this one too.
  runner_.Flush();
  return Tables().trustedCerts.PostNow(Sql(
      "insert into tp_trust_cert_info (sn,fp,cafp,dns,issuer, req_host) values (?,?,?,?,?,?);", certificate));
}

bool CQoroMobileMessageData::QueryAllTrustCerts(std::vector<TPTrustCertItem_s>& out) {
  return Tables().trustedCerts.QueryAll(Sql("select * from tp_trust_cert_info;"), out);
}

bool CQoroMobileMessageData::DeleteAllTrustCerts() {
  return Tables().trustedCerts.Queue(Sql("delete from tp_trust_cert_info;"));
}

}  // namespace qoro_data
