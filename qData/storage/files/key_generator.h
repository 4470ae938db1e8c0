#pragma once

#include "qdata/key_generator.h"

namespace qoro_data {

class CDBEncKeyGenerator : public IDBEncKeyGenerator {
 public:
  int GetDBKey(Text& key, bool create) override;
  int GetDBKeyByMode(Text& probe, Text& key) override;
  Text GetOrCreateRandomKey() override;
  void MacStoreRandomKey(const Text& key) override;
  void MacReadRandomKey(Text& key) override;
};

// Asks the module client's generator. IDBEncKeyGenerator::kKeyOk, or kNoKey with `key` empty.
int GetMeetingDBKey(Text& key);

}  // namespace qoro_data
