#pragma once

#include <vector>

#include "storage/key_value_table.h"

// A setting is data: where it is stored and how its writes are committed. The rules for reading and writing
// one are here, once.
namespace qoro_data {

enum class SettingCommit {
  kBatched,     // at once when the table has no worker
  kWorkerOnly,  // batched, and refused without a worker
  kFlushed,
};

// Refers to its texts.
struct Setting {
  std::string_view section;
  std::string_view key;
  SettingCommit commit = SettingCommit::kBatched;
};

// Settings whose keys the host chooses.
struct SettingSection {
  std::string_view name;
  SettingCommit commit = SettingCommit::kBatched;

  constexpr Setting operator[](std::string_view key) const { return {name, key, commit}; }
};

// A view of the table "mmkv". While that is detached, and for an empty key, every operation gives false and
// leaves its out argument alone.
class ChatSettings {
 public:
  explicit ChatSettings(CQoroIMKVTable& table) : table_(table) {}

  bool Write(const Setting& setting, const Text& value);
  bool Write(const Setting& setting, int64_t value) { return Write(setting, Dvn::Int64ToString(value)); }
  bool Delete(const Setting& setting);

  // These are false without a row. The first then empties `value`; the second leaves it.
  bool Read(const Setting& setting, Text& value);
  bool ReadIfStored(const Setting& setting, Text& value);
  // False, leaving `value`, unless a number is stored.
  bool ReadNumber(const Setting& setting, int64_t& value);
  // True for any stored text. One that is no number leaves `value`.
  bool ReadLeniently(const Setting& setting, int64_t& value);
  bool ReadLeniently(const Setting& setting, int32_t& value);
  // The same, but `value` becomes 0 unless a number is stored.
  bool ReadOrZero(const Setting& setting, int64_t& value);
  // Empty, or 0, when there is none.
  Text TextOf(const Setting& setting);
  int32_t NumberOf(const Setting& setting);

  // Adds to `out`. Entries that it has stay.
  bool ReadSection(const SettingSection& section, KeyValues& out);
  // Appends the keys whose value is 1, but for the settings that only share the section with them.
  bool ReadMarkedKeys(const SettingSection& section, std::initializer_list<std::string_view> otherKeys,
                      std::vector<Text>& out);
  bool Clear(const SettingSection& section);

 private:
  bool Committed(bool written, SettingCommit commit);

  CQoroIMKVTable& table_;
};

}  // namespace qoro_data
