#pragma once

#include "module/stores/single_table_data.h"
#include "qdata/module/key_versions.h"

namespace qoro_data {

class CQoroLocalDBEncryptOrDecryptKeyData final : public IQoroLocalDBEncryptOrDecryptKeyManager,
                                                  public SingleTableData {
 public:
  CQoroLocalDBEncryptOrDecryptKeyData();

  bool QueryKeyVersions(const LocalDBKeyOwner& owner, Text& versions) override;
  bool AddLocalDBEncryptOrDecryptKey(const LocalDBKeyOwner& owner, const Text& version) override;
  bool DeleteLocalDBEncryptOrDecryptKey(const LocalDBKeyOwner& owner) override;
  bool UpdateLocalDBEncryptOrDecryptKey(const LocalDBKeyOwner& owner, const Text& version) override;
  bool DeleteAllKeyVersions() override;

 private:
  bool HasVersion(const LocalDBKeyOwner& owner);
};

}  // namespace qoro_data
