#pragma once

#include <map>

#include "qdata/types.h"

namespace qoro_data {

// The section of most properties.
inline constexpr char kAppSection[] = "QoroChat";

// The client's settings: texts by key and section, in the application database. Any thread may read and write
// them; a write also calls the policy stores, on that thread. Threads may write settings that stand for
// policies at once, but each such setting, or mask of them, one thread at a time.
//
// An encrypted key is stored under its name followed by ".enc", as the data protector's text. `useCache` lets
// a read answer from memory; it then misses what another process wrote.
class IQoroAppPropData {
 public:
  virtual ~IQoroAppPropData() = default;

  // An empty value deletes an existing key, but is stored for a missing one.
  virtual bool SetKeyValue(const Text& key, const Text& value, const Text& section, bool useCache) = 0;
  // True also for a key that is not stored.
  virtual bool DeleteKeyValue(const Text& key, const Text& section, bool useCache) = 0;
  // An encrypted value that cannot be decrypted fails with `checkDecrypt`, and is given as stored without.
  virtual bool GetKeyValue(const Text& key, Text& value, const Text& section, bool useCache,
                           bool checkDecrypt) = 0;

  // These leave `value` as it is when they fail.
  virtual bool GetIntValue(const Text& key, int& value, const Text& section, bool useCache) = 0;
  virtual bool GetBoolValue(const Text& key, bool& value, const Text& section, bool useCache) = 0;
  virtual bool GetInt64Value(const Text& key, int64_t& value, const Text& section, bool useCache) = 0;
  // Adds the rows as they are stored, encrypted ones included.
  virtual bool GetSectionValues(std::map<Text, Text>& values, const Text& section) = 0;

  virtual bool SetIntValue(const Text& key, int value, const Text& section, bool useCache) = 0;
  virtual bool SetBoolValue(const Text& key, bool value, const Text& section, bool useCache) = 0;
  virtual bool SetInt64Value(const Text& key, int64_t value, const Text& section, bool useCache) = 0;

  // Values that last until the owner process starts again. Both fail for a run whose owner start could not
  // remove the former ones.
  virtual bool SetTempKeyValue(const Text& key, const Text& value, const Text& section, bool useCache) = 0;
  virtual bool GetTempKeyValue(const Text& key, Text& value, const Text& section, bool useCache) = 0;

  virtual bool IsEncryptedKey(const Text& key, const Text& section) = 0;
  // For this run. An empty section means all; a key keeps the section that it was first given.
  virtual bool AddEncryptedKey(const Text& key, const Text& section) = 0;

  // These take the rows as they are stored, true also where there are none, and the policy stores do not
  // hear of it: their policies stay until the settings are written again or the module starts again, and a
  // mask written meanwhile counts as the user's choice each bit that differs from the mask that its store
  // heard of last. An encrypted key has two rows, its protected one and, until sign-in, its plain one. The
  // section kAppSection holds the settings that stand for policies and the module's own records too (the
  // file's version and features, and which of its one-time steps ran, the accounts' protector mode among
  // them): DeleteSection keeps those, and a host deletes none of them with DeleteRawKey, as the next start
  // would then read the accounts in the wrong mode and run those steps again over later data.
  virtual bool DeleteSection(const Text& section) = 0;
  virtual bool DeleteRawKey(const Text& key, const Text& section) = 0;
};

}  // namespace qoro_data
