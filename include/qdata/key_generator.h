#pragma once

#include "qdata/types.h"

namespace qoro_data {

// The key of the application, meeting and calendar databases: a random one, made on first use and kept in the
// file "randomkey" of Dvn::GetKeyFolder. Those databases cannot be read without that file. Any thread may
// call it.
class IDBEncKeyGenerator {
 public:
  static constexpr int kKeyOk = 0;
  static constexpr int kNoKey = 4;

  virtual ~IDBEncKeyGenerator() = default;

  // Gives the key mode, which is 1: the random key. `key` stays as it is.
  virtual int GetDBKey(Text& key, bool create) = 0;
  // kKeyOk or kNoKey.
  virtual int GetDBKeyByMode(Text& probe, Text& key) = 0;
  // Empty when there is none and none can be stored. A key file that cannot be read is never replaced.
  virtual Text GetOrCreateRandomKey() = 0;
  // Replaces the key file. What was encrypted with the former key can no longer be read.
  virtual void MacStoreRandomKey(const Text& key) = 0;
  // Leaves `key` alone when the file is missing or empty.
  virtual void MacReadRandomKey(Text& key) = 0;
};

}  // namespace qoro_data
