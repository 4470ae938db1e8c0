#pragma once

#include "qdata/types.h"

namespace qoro_data {

// An empty field is no filter: without a mail account, an owner stands for all of that user and module.
struct LocalDBKeyOwner {
  Text userId;
  Text moduleId;
  Text mailAccount;
};

// Which version of its key each local database uses; never the keys themselves. One thread at a time.
class IQoroLocalDBEncryptOrDecryptKeyManager {
 public:
  // Appends the distinct versions in byte order, each followed by ";".
  virtual bool QueryKeyVersions(const LocalDBKeyOwner& owner, Text& versions) = 0;
  // These need user and module. Adding fails when the owner has a version, the others when it has none.
  virtual bool AddLocalDBEncryptOrDecryptKey(const LocalDBKeyOwner& owner, const Text& version) = 0;
  virtual bool DeleteLocalDBEncryptOrDecryptKey(const LocalDBKeyOwner& owner) = 0;
  virtual bool UpdateLocalDBEncryptOrDecryptKey(const LocalDBKeyOwner& owner, const Text& version) = 0;
  virtual bool DeleteAllKeyVersions() = 0;

 protected:
  ~IQoroLocalDBEncryptOrDecryptKeyManager() = default;
};

}  // namespace qoro_data
