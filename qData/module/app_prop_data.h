#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "qdata/module/app_properties.h"
#include "storage/data_object.h"
#include "storage/key_value_table.h"

namespace qoro_data {

class CQoroAppPropData final : public IQoroAppPropData, public DataObject {
 public:
  enum class KeyList { kEncryptedKeys = 0, kSensitiveCacheKeys = 1 };

  CQoroAppPropData();

  bool SetKeyValue(const Text& key, const Text& value, const Text& section, bool useCache) override;
  bool DeleteKeyValue(const Text& key, const Text& section, bool useCache) override;
  bool GetKeyValue(const Text& key, Text& value, const Text& section, bool useCache,
                   bool checkDecrypt) override;
  bool GetIntValue(const Text& key, int& value, const Text& section, bool useCache) override;
  bool GetBoolValue(const Text& key, bool& value, const Text& section, bool useCache) override;
  bool GetInt64Value(const Text& key, int64_t& value, const Text& section, bool useCache) override;
  bool GetSectionValues(std::map<Text, Text>& values, const Text& section) override;
  bool SetIntValue(const Text& key, int value, const Text& section, bool useCache) override;
  bool SetBoolValue(const Text& key, bool value, const Text& section, bool useCache) override;
  bool SetInt64Value(const Text& key, int64_t value, const Text& section, bool useCache) override;
  bool SetTempKeyValue(const Text& key, const Text& value, const Text& section, bool useCache) override;
  bool GetTempKeyValue(const Text& key, Text& value, const Text& section, bool useCache) override;
  bool IsEncryptedKey(const Text& key, const Text& section) override;
  bool AddEncryptedKey(const Text& key, const Text& section) override;
  bool DeleteSection(const Text& section) override;
  bool DeleteRawKey(const Text& key, const Text& section) override;

  bool AttachDB(sqlite3* mainDB, sqlite3* tempDB) override;
  bool CreateTables(bool inMainDB) override;
  void DetachDB() override { AttachDB(nullptr, nullptr); }

  // Only while no other thread uses the properties. See PropertyObserver for what an observer hears.
  void AddObserver(IQoroAppPropData* observer);
  void RemoveObservers() { observers_.clear(); }

  // Protects the values that older versions stored in the clear, and those set before a sign-in. It stops,
  // and gives false, at the first that it cannot store; that one keeps its plain row.
  bool EncryptPlainValues(KeyList list);
  // Makes the protector calls that EncryptPlainValues would make now, for a step that asks for them all
  // before it runs.
  void AskForPlainValues(KeyList list);
  // For a step that stores the value of a protected key again: nothing when it cannot be read or decrypted,
  // and empty when there is none.
  std::optional<Text> ReadProtectedValue(const Text& key, const Text& section);
  // For the flag of a one-time step, which must not run again because a read failed: that gives nothing, and
  // a missing flag false.
  std::optional<bool> ReadFlag(const Text& key);
  // The value of the application's section, empty when there is none; nothing when it cannot be read.
  std::optional<Text> ReadValue(const Text& key);
  // After a rollback.
  void ClearCache() { main_.ClearCache(); }

 private:
  bool SetProtected(const Text& key, const Text& value, const Text& section);
  bool SetUntilSignIn(const Text& key, const Text& value, const Text& section);
  bool DeleteProtected(const Text& key, const Text& section);
  bool StoreProtected(const Text& key, const Text& value, const Text& section);
  // Stops at the first that `visit` refuses, and gives false then or when a read fails.
  // `visited` follows the values of each name that had any.
  bool ForEachPlainValue(KeyList list,
                         const std::function<bool(const Text& key, const Text& section, const Text& value,
                                                  bool superseded)>& visit,
                         const std::function<bool(const Text& key, const Text& keySection)>& visited = {});
  bool Store(const Text& key, const Text& storedKey, const Text& otherKey, const Text& text,
             const Text& section);
  KeyValues EncryptedKeys();

  CQoroKeyValueTable main_{"qoro_kv"};
  CQoroKeyValueTable temporary_{"qoro_kv"};
  // The section of each key; an empty one means all. The host may add one while other threads ask.
  std::mutex encryptedKeysMutex_;
  KeyValues encryptedKeys_;
  std::vector<IQoroAppPropData*> observers_;
};

}  // namespace qoro_data
