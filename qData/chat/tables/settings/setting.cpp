#include "chat/tables/settings/setting.h"

namespace qoro_data {

bool ChatSettings::Write(const Setting& setting, const Text& value) {
  const Text key(setting.key);
  const Text section(setting.section);
  if (setting.commit == SettingCommit::kWorkerOnly) return table_.SetValueCached(key, value, section);
  return Committed(table_.SetValue(key, value, section), setting.commit);
}

bool ChatSettings::Delete(const Setting& setting) {
  return Committed(table_.DeleteValue(Text(setting.key), Text(setting.section)), setting.commit);
}

bool ChatSettings::Read(const Setting& setting, Text& value) {
  return table_.GetValue(Text(setting.key), value, Text(setting.section));
}

bool ChatSettings::ReadIfStored(const Setting& setting, Text& value) {
  Text stored;
  if (!Read(setting, stored)) return false;
  value = std::move(stored);
  return true;
}

bool ChatSettings::ReadNumber(const Setting& setting, int64_t& value) {
  return Dvn::StringToInt64(TextOf(setting), value);
}

bool ChatSettings::ReadLeniently(const Setting& setting, int64_t& value) {
  const Text stored = TextOf(setting);
  return Dvn::StringToInt64(stored, value) || !stored.IsEmpty();
}

bool ChatSettings::ReadLeniently(const Setting& setting, int32_t& value) {
  const Text stored = TextOf(setting);
  return Dvn::StringToInt(stored, value) || !stored.IsEmpty();
}

bool ChatSettings::ReadOrZero(const Setting& setting, int64_t& value) {
  if (!table_.IsAttached()) return false;
  value = 0;
  return ReadLeniently(setting, value);
}

Text ChatSettings::TextOf(const Setting& setting) {
  Text stored;
  return Read(setting, stored) ? stored : Text();
}

int32_t ChatSettings::NumberOf(const Setting& setting) {
  int32_t number = 0;
  ReadLeniently(setting, number);
  return number;
}

bool ChatSettings::ReadSection(const SettingSection& section, KeyValues& out) {
  return table_.GetSectionValues(out, Text(section.name));
}

bool ChatSettings::ReadMarkedKeys(const SettingSection& section,
                                  std::initializer_list<std::string_view> otherKeys, std::vector<Text>& out) {
  KeyValues rows;
  if (!ReadSection(section, rows)) return false;
  for (const std::string_view key : otherKeys) rows.erase(Text(key));
  for (const auto& [key, value] : rows) {
    if (int mark = 0; Dvn::StringToInt(value, mark) && mark == 1) out.push_back(key);
  }
  return true;
}

bool ChatSettings::Clear(const SettingSection& section) {
  return Committed(table_.DeleteSection(Text(section.name)), section.commit);
}

bool ChatSettings::Committed(bool written, SettingCommit commit) {
  if (written && commit == SettingCommit::kFlushed) table_.Flush();
  return written;
}

}  // namespace qoro_data
