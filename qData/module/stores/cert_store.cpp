#include "module/stores/cert_store.h"

#include "storage/text_util.h"

namespace qoro_data {
namespace {

constexpr auto kCertColumns =
    Columns(Col(&CertItem::serialNumber).Required(), &CertItem::fingerprint, &CertItem::caFingerprint,
            &CertItem::dnsName, &CertItem::issuer, &CertItem::requestingHost)
        .AtLeast(6);

}  // namespace

CQoroCertStore::CQoroCertStore()
    : SingleTableData(
          "q_cert_info",
          {
              .create =
                  "create table q_cert_info (sn text, fp text default '', cafp text default '', dns text default '', issuer text default '', req_host text default '');",
              .addedColumns = {{"req_host", "text default ''"}},
          }) {}

bool CQoroCertStore::IsComplete(const CertItem& item) {
  return !IsEmptyAsStored(item.fingerprint) && !IsEmptyAsStored(item.issuer) &&
         !IsEmptyAsStored(item.dnsName);
}

bool CQoroCertStore::AddCertItem(const CertItem& item) {
  return IsComplete(item) &&
         table_.Run(Sql("insert into q_cert_info (sn,fp,cafp,dns,issuer, req_host) values (?,?,?,?,?,?);",
                        Fields(item, kCertColumns)));
}

bool CQoroCertStore::QueryAllCertItems(std::list<CertItem>* items) {
  return items && table_.QueryAll(Sql("select * from q_cert_info;"), *items, kCertColumns);
}

bool CQoroCertStore::ReplaceFingerprint(const Text& newFingerprint, const Text& oldFingerprint) {
  return table_.Run(Sql("update q_cert_info set fp = ? where fp=?;", newFingerprint, oldFingerprint));
}

}  // namespace qoro_data
