#pragma once

#include <map>
#include <optional>

#include "qdata/module/app_properties.h"

namespace qoro_data {

inline constexpr char kAsyncRecordingSection[] = "QoroChat_ASYNCREC";

// The settings of one user-setting policy store: the application properties of one section.
class UserPolicyDataStorage {
 public:
  UserPolicyDataStorage(IQoroAppPropData& properties, uint32_t kind)
      : properties_(properties), section_(kind == 1 ? kAsyncRecordingSection : kAppSection) {}

  const Text& GetSection() const { return section_; }
  bool IsEncrypted(const Text& key) const { return properties_.IsEncryptedKey(key, section_); }

  std::optional<Text> GetValue(const Text& key, bool checkDecrypt = false) const {
    Text value;
    return properties_.GetKeyValue(key, value, section_, false, checkDecrypt) ? std::optional(value)
                                                                              : std::nullopt;
  }
  // The rows as they are stored.
  bool GetSectionValues(std::map<Text, Text>& values) const {
    return properties_.GetSectionValues(values, section_);
  }
  std::optional<int> GetIntValue(const Text& key, bool useCache = false) const {
    int value = 0;
    return properties_.GetIntValue(key, value, section_, useCache) ? std::optional(value) : std::nullopt;
  }
  // 0 for a missing one, and nothing only when it cannot be read, which GetIntValue cannot tell apart.
  std::optional<uint32_t> ReadMask(const Text& key) const {
    std::map<Text, Text> values;
    if (!properties_.GetSectionValues(values, section_)) return std::nullopt;
    int value = 0;
    if (const auto found = values.find(key); found != values.end()) Dvn::StringToInt(found->second, value);
    return static_cast<uint32_t>(value);
  }
  std::optional<bool> GetBoolValue(const Text& key) const {
    bool value = false;
    return properties_.GetBoolValue(key, value, section_, false) ? std::optional(value) : std::nullopt;
  }

  bool SetValue(const Text& key, const Text& value) {
    return properties_.SetKeyValue(key, value, section_, false);
  }
  bool SetIntValue(const Text& key, int value, bool useCache = false) {
    return properties_.SetIntValue(key, value, section_, useCache);
  }
  bool SetBoolValue(const Text& key, bool value) {
    return properties_.SetBoolValue(key, value, section_, false);
  }
  bool DeleteRawKey(const Text& key) { return properties_.DeleteRawKey(key, section_); }

 private:
  IQoroAppPropData& properties_;
  Text section_;
};

}  // namespace qoro_data
