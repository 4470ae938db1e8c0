#pragma once

#include <unordered_set>

#include "storage/key_value_table.h"

namespace qoro_data {

// The table "mmkv" of a chat database, and the settings in it that the store itself needs.
class CQoroKVDBProvider {
 public:
  static constexpr char kSection[] = "mm";
  static constexpr char kHasIndexContactKey[] = "com.qoroapp.has.index.contact.option";
  static constexpr char kHasIndexContactSection[] = "mm_has_index_contact";
  static constexpr char kEncStateKey[] = "com.qoroapp.db.enc.state.option";
  static constexpr char kEncStateSection[] = "mm_db_enc_state";

  void Attach(DBHandles handles, bool createNow = false) { table_.Init(handles, createNow); }
  CQoroIMKVTable& KVTable() { return table_; }

  bool GetMutedSessions(std::unordered_set<Text>& out);
  bool AddMutedSession(const Text& sessionID);
  bool RemoveMutedSession(const Text& sessionID);

  // In section "mm".
  bool SetValue(const Text& key, const Text& value) { return table_.SetValue(key, value, kSection); }
  bool GetValue(const Text& key, Text& out) { return table_.GetValue(key, out, kSection); }

  bool SetHasIndexContact(int64_t value);
  bool SetDBEncState(int64_t state);
  // False, with `state` 0, when none is stored.
  bool GetDBEncState(int64_t& state);

 private:
  CQoroIMKVTable table_{"mmkv"};
};

}  // namespace qoro_data
