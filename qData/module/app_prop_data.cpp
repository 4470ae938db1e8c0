#include "module/app_prop_data.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "module/module_records.h"
#include "platform/log.h"
#include "storage/protector.h"
#include "storage/sql/run_support.h"
#include "storage/text_util.h"
#include "storage/transaction.h"

namespace qoro_data {
namespace {

constexpr int kProtectorMode = 0;

KeyValues SensitiveCacheKeys() {
  return {
      {"com.qoro.client.scheduler.alternatehost.cache", kAppSection},
      {"com.qoro.cache.googlecalendar.roomname", kAppSection},
      {"com.qoro.cache.googlecalendar.calendarID", kAppSection},
  };
}

}  // namespace

CQoroAppPropData::CQoroAppPropData()
    : encryptedKeys_{
          {"com.qoro.client.saved.username.forjoin", kAppSection},
          {"com.qoro.client.ssologinwithpasswordtime.encode", kAppSection},
          {"com.qoro.client.lastagegatingfailtime.encode", kAppSection},
          {"com.qoro.client.saved.meetingid", kAppSection},
          {"messenger.activeJID", ""},
          {"com.qorous.account.active.uid", kAppSection},
          {"com.qoro.client.saved.starting.invited.sip.roomsystem", kAppSection},
          {"com.qoro.client.saved.starting.invited.h323.roomsystem", kAppSection},
          {"com.qoro.client.qapp.ptUserId", "QoroApps"},
      } {
  encryptedKeys_.merge(SensitiveCacheKeys());
}

bool CQoroAppPropData::SetKeyValue(const Text& key, const Text& value, const Text& section, bool useCache) {
  if (key == "com.qoro.client.lastLoginTime") QLOG(kInfo) << "SetKeyValue set last login time: " << value;
  const bool stored =
      IsEncryptedKey(key, section) ? SetProtected(key, value, section) : main_.SetValue(key, value, section);
  // The policy stores hear only of a setting that is stored: a refused one leaves its policy as it was.
  if (stored)
    for (auto* observer : observers_) observer->SetKeyValue(key, value, section, useCache);
  return stored;
}

bool CQoroAppPropData::SetProtected(const Text& key, const Text& value, const Text& section) {
  if (!HasDataProtector()) return SetUntilSignIn(key, value, section);
  return StoreProtected(key, value, section);
}

// The value would lie in the clear under its protected name, where no step looks for it. Under its plain
// name, the next sign-in protects it; the protected row, now older, goes.
bool CQoroAppPropData::SetUntilSignIn(const Text& key, const Text& value, const Text& section) {
  return Store(key, key, key + kProtectedRowSuffix, value, section);
}

// With one that waits for the next sign-in, which would bring it back.
bool CQoroAppPropData::DeleteProtected(const Text& key, const Text& section) {
  const bool deleted = RunAllOrNothing(main_.Handles().sync, [&] {
    return main_.DeleteValue(key + kProtectedRowSuffix, section) && main_.DeleteValue(key, section);
  });
  if (!deleted) main_.ClearCache();
  return deleted;
}

// The plain row of the name, one that the protector refused at a sign-in, goes with it: the next sign-in
// would bring it back over this value, or over its deletion by an empty one.
bool CQoroAppPropData::StoreProtected(const Text& key, const Text& value, const Text& section) {
  const std::optional<Text> stored = TrySQLProtect(value, kProtectorMode);
  if (!stored) return false;
  return Store(key, key + kProtectedRowSuffix, key, *stored, section);
}

// A key is stored in one of its two forms. An empty text deletes it in both when it has either, as for any
// other key, and is stored for a missing one.
bool CQoroAppPropData::Store(const Text& key, const Text& storedKey, const Text& otherKey, const Text& text,
                             const Text& section) {
  const bool set = RunAllOrNothing(main_.Handles().sync, [&] {
    if (text.IsEmpty()) {
      KeyValues plain, stored;
      if (!main_.GetKeyValues(plain, key) || !main_.GetKeyValues(stored, key + kProtectedRowSuffix))
        return false;
      if (plain.contains(section) || stored.contains(section))
        return main_.DeleteValue(key + kProtectedRowSuffix, section) && main_.DeleteValue(key, section);
    }
    return main_.SetValue(storedKey, text, section) && main_.DeleteValue(otherKey, section);
  });
  if (!set) main_.ClearCache();
  return set;
}

bool CQoroAppPropData::DeleteKeyValue(const Text& key, const Text& section, bool useCache) {
  if (!(IsEncryptedKey(key, section) ? DeleteProtected(key, section) : main_.DeleteValue(key, section)))
    return false;
  for (auto* observer : observers_) observer->DeleteKeyValue(key, section, useCache);
  return true;
}

bool CQoroAppPropData::GetKeyValue(const Text& key, Text& value, const Text& section, bool useCache,
                                   bool checkDecrypt) {
  if (!IsEncryptedKey(key, section)) return main_.GetValue(key, value, section, useCache);
  if (!main_.GetValue(key + kProtectedRowSuffix, value, section, useCache)) {
    // One that was set before sign-in, until the sign-in has protected it. The step stores the protected row
    // and removes the plain one in one transaction, so both are looked up in one turn.
    const HandleTurn turn(main_.Handles().sync);
    if (!turn.IsHeld()) {
      value.Clear();
      return false;
    }
    if (!main_.GetValue(key + kProtectedRowSuffix, value, section, false)) {
      if (!main_.GetValue(key, value, section, false)) return false;
      // There is nothing to decrypt in an empty one.
      if (!checkDecrypt || value.IsEmpty()) return true;
      value.Clear();
      return false;
    }
  }
  if (value.IsEmpty()) return true;
  if (checkDecrypt && !HasDataProtector()) {
    QLOG(kError) << "[SQLDecrypt] with check result. Need init data protector first!!! encrypted_str:"
                 << kMasked;
    value.Clear();
    return false;
  }
  value = checkDecrypt ? TrySQLDecrypt(value, kProtectorMode).value_or(Text())
                       : SQLDecrypt(value, kProtectorMode);
  return !value.IsEmpty();
}

bool CQoroAppPropData::GetIntValue(const Text& key, int& value, const Text& section, bool useCache) {
  Text text;
  return GetKeyValue(key, text, section, useCache, false) && Dvn::StringToInt(text, value);
}

bool CQoroAppPropData::GetBoolValue(const Text& key, bool& value, const Text& section, bool useCache) {
  Text text;
  return GetKeyValue(key, text, section, useCache, false) && Dvn::StringToBool(text, value);
}

bool CQoroAppPropData::GetInt64Value(const Text& key, int64_t& value, const Text& section, bool useCache) {
  Text text;
  return GetKeyValue(key, text, section, useCache, false) && Dvn::StringToInt64(text, value);
}

bool CQoroAppPropData::GetSectionValues(std::map<Text, Text>& values, const Text& section) {
  return main_.GetSectionValues(values, section);
}

bool CQoroAppPropData::SetIntValue(const Text& key, int value, const Text& section, bool useCache) {
  if (key.IsEmpty()) return false;
  if (!SetKeyValue(key, Dvn::IntToString(value), section, useCache)) return false;
  for (auto* observer : observers_) observer->SetIntValue(key, value, section, useCache);
  return true;
}

bool CQoroAppPropData::SetBoolValue(const Text& key, bool value, const Text& section, bool useCache) {
  if (key.IsEmpty()) return false;
  if (!SetKeyValue(key, Dvn::BoolToString(value), section, useCache)) return false;
  for (auto* observer : observers_) observer->SetBoolValue(key, value, section, useCache);
  return true;
}

bool CQoroAppPropData::SetInt64Value(const Text& key, int64_t value, const Text& section, bool useCache) {
  if (key.IsEmpty()) return false;
  if (!SetKeyValue(key, Dvn::Int64ToString(value), section, useCache)) return false;
  for (auto* observer : observers_) observer->SetInt64Value(key, value, section, useCache);
  return true;
}

bool CQoroAppPropData::SetTempKeyValue(const Text& key, const Text& value, const Text& section,
                                       bool /*useCache*/) {
  return temporary_.SetValue(key, value, section);
}

bool CQoroAppPropData::GetTempKeyValue(const Text& key, Text& value, const Text& section, bool useCache) {
  return temporary_.GetValue(key, value, section, useCache);
}

bool CQoroAppPropData::IsEncryptedKey(const Text& key, const Text& section) {
  const std::lock_guard lock(encryptedKeysMutex_);
  const auto found = encryptedKeys_.find(key);
  return found != encryptedKeys_.end() && (found->second.IsEmpty() || found->second == section);
}

bool CQoroAppPropData::AddEncryptedKey(const Text& key, const Text& section) {
  const std::lock_guard lock(encryptedKeysMutex_);
  encryptedKeys_.emplace(key, section);
  return true;
}

KeyValues CQoroAppPropData::EncryptedKeys() {
  const std::lock_guard lock(encryptedKeysMutex_);
  return encryptedKeys_;
}

bool CQoroAppPropData::DeleteSection(const Text& section) {
  if (section != kAppSection) return main_.DeleteSection(section);
  return main_.DeleteSectionBut(section,
                                std::vector<Text>(std::begin(kModuleRecords), std::end(kModuleRecords)));
}

bool CQoroAppPropData::DeleteRawKey(const Text& key, const Text& section) {
  return main_.DeleteValue(key, section);
}

bool CQoroAppPropData::AttachDB(sqlite3* mainDB, sqlite3* tempDB) {
  main_.Init(mainDB);
  temporary_.Init(tempDB);
  return true;
}

bool CQoroAppPropData::CreateTables(bool inMainDB) {
  CQoroKeyValueTable& table = inMainDB ? main_ : temporary_;
  return table.Exists() || table.CreateTable();
}

void CQoroAppPropData::AddObserver(IQoroAppPropData* observer) {
  if (std::ranges::find(observers_, observer) == observers_.end()) observers_.push_back(observer);
}

std::optional<bool> CQoroAppPropData::ReadFlag(const Text& key) {
  const std::optional<Text> value = ReadValue(key);
  if (!value) return std::nullopt;
  bool flag = false;
  Dvn::StringToBool(*value, flag);
  return flag;
}

std::optional<Text> CQoroAppPropData::ReadValue(const Text& key) {
  KeyValues bySection;
  if (!main_.GetKeyValues(bySection, key)) return std::nullopt;
  return bySection[kAppSection];
}

std::optional<Text> CQoroAppPropData::ReadProtectedValue(const Text& key, const Text& section) {
  KeyValues bySection;
  if (!main_.GetKeyValues(bySection, key + kProtectedRowSuffix)) return std::nullopt;
  const auto found = bySection.find(section);
  return found == bySection.end() ? Text() : TrySQLDecrypt(found->second, kProtectorMode);
}

bool CQoroAppPropData::EncryptPlainValues(KeyList list) {
  return ForEachPlainValue(
      list,
      [this](const Text& key, const Text& section, const Text& value, bool superseded) {
        if (superseded) return true;
        // An empty one is stored as an empty protected one, as it reads.
        const std::optional<Text> stored = TrySQLProtect(value, kProtectorMode);
        return stored && main_.SetValue(key + kProtectedRowSuffix, *stored, section);
      },
      // Each plain row of the name in its sections is protected now, or older than its protected one.
      [this](const Text& key, const Text& keySection) {
        return keySection.IsEmpty() ? main_.DeleteKey(key) : main_.DeleteValue(key, keySection);
      });
}

void CQoroAppPropData::AskForPlainValues(KeyList list) {
  ForEachPlainValue(list, [](const Text&, const Text&, const Text& value, bool superseded) {
    if (!superseded) TrySQLProtect(value, kProtectorMode);
    return true;
  });
}

bool CQoroAppPropData::ForEachPlainValue(
    KeyList list,
    const std::function<bool(const Text& key, const Text& section, const Text& value, bool superseded)>&
        visit,
    const std::function<bool(const Text& key, const Text& keySection)>& visited) {
  for (const auto& [key, keySection] :
       list == KeyList::kEncryptedKeys ? EncryptedKeys() : SensitiveCacheKeys()) {
    KeyValues bySection, protectedBySection;
    if (!main_.GetKeyValues(bySection, key) ||
        !main_.GetKeyValues(protectedBySection, key + kProtectedRowSuffix))
      return false;
    bool any = false;
    for (const auto& [section, value] : bySection) {
      if (!(keySection.IsEmpty() || section == keySection)) continue;
      any = true;
      // A protected value was stored after this one.
      if (!visit(key, section, value, protectedBySection.contains(section))) return false;
    }
    if (any && visited && !visited(key, keySection)) return false;
  }
  return true;
}

}  // namespace qoro_data
