#pragma once

#include "qdata/module/app_properties.h"

namespace qoro_data {

// An observer of the application properties is called through the operation that was called on them: before a
// write, and after a delete. This base ignores every call.
class PropertyObserver : public IQoroAppPropData {
 public:
  bool SetKeyValue(const Text&, const Text&, const Text&, bool) override { return true; }
  bool DeleteKeyValue(const Text&, const Text&, bool) override { return true; }
  bool GetKeyValue(const Text&, Text&, const Text&, bool, bool) override { return true; }
  bool GetIntValue(const Text&, int&, const Text&, bool) override { return true; }
  bool GetBoolValue(const Text&, bool&, const Text&, bool) override { return true; }
  bool GetInt64Value(const Text&, int64_t&, const Text&, bool) override { return true; }
  bool GetSectionValues(std::map<Text, Text>&, const Text&) override { return true; }
  bool SetIntValue(const Text&, int, const Text&, bool) override { return true; }
  bool SetBoolValue(const Text&, bool, const Text&, bool) override { return true; }
  bool SetInt64Value(const Text&, int64_t, const Text&, bool) override { return true; }
  bool SetTempKeyValue(const Text&, const Text&, const Text&, bool) override { return true; }
  bool GetTempKeyValue(const Text&, Text&, const Text&, bool) override { return true; }
  bool IsEncryptedKey(const Text&, const Text&) override { return true; }
  bool AddEncryptedKey(const Text&, const Text&) override { return true; }
  bool DeleteSection(const Text&) override { return false; }
  bool DeleteRawKey(const Text&, const Text&) override { return false; }
};

}  // namespace qoro_data
