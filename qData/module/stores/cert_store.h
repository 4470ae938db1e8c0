#pragma once

#include "module/stores/single_table_data.h"
#include "qdata/module/cert_store.h"

namespace qoro_data {

class CQoroCertStore final : public IQoroCertStore, public SingleTableData {
 public:
  CQoroCertStore();

  // Whether AddCertItem takes the record.
  static bool IsComplete(const CertItem& item);

  bool AddCertItem(const CertItem& item) override;
  bool QueryAllCertItems(std::list<CertItem>* items) override;
  bool ReplaceFingerprint(const Text& newFingerprint, const Text& oldFingerprint) override;
  bool ReservedOp3() override { return false; }
};

}  // namespace qoro_data
