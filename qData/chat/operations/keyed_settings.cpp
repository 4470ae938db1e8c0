// Single values under a key that the host chooses.

#include "chat/mobile_message_data.h"

namespace qoro_data {
namespace {

using enum SettingCommit;

constexpr SettingSection kGeneral{"mm"};
constexpr SettingSection kForceSyncTimes{"mm_last_force_sync_group_time"};
constexpr SettingSection kNotifications{"mm_system_notification_data"};
constexpr SettingSection kWebOptions2{"mm_web_options2"};
constexpr SettingSection kWebOptions3{"mm_web_options3"};
constexpr SettingSection kWebPbStrings{"mm_web_pbstr", kWorkerOnly};
constexpr SettingSection kWebExStrings{"mm_web_exstr", kWorkerOnly};
constexpr SettingSection kApps{"qapp", kWorkerOnly};
constexpr SettingSection kFolders{"mm_section_personal_folder"};
constexpr SettingSection kMentionGroups{"mm_section_mention_group"};
constexpr SettingSection kSharedSpaces{"mm_section_shared_space"};

}  // namespace

// --- In any section ---

int CQoroMobileMessageData::GetKeyValue(const Text& section, const Text& key) {
  return section.IsEmpty() ? 0 : Settings().NumberOf({section, key});
}

bool CQoroMobileMessageData::SetKeyValue(const Text& section, const Text& key, int32_t value) {
  return SetKeyValueEx(section, key, Dvn::IntToString(value));
}

bool CQoroMobileMessageData::GetKeyValueEx(const Text& section, const Text& key, Text& value) {
  return !section.IsEmpty() && Settings().Read({section, key}, value);
}

bool CQoroMobileMessageData::SetKeyValueEx(const Text& section, const Text& key, const Text& value) {
  return !section.IsEmpty() && Settings().Write({section, key, kWorkerOnly}, value);
}

bool CQoroMobileMessageData::DeleteEmptyKeyValues() {
  return Tables().settings.KVTable().DeleteEmptyValues();
}

// --- In section "mm" ---

bool CQoroMobileMessageData::GetInt64KeyValue(const Text& key, int64_t& value) {
  return Settings().ReadLeniently(kGeneral[key], value);
}

bool CQoroMobileMessageData::SetInt64KeyValue(const Text& key, int64_t value) {
  return Settings().Write(kGeneral[key], value);
}

bool CQoroMobileMessageData::GetKeyValueMM(const Text& key, Text& value) {
  return Settings().Read(kGeneral[key], value);
}

bool CQoroMobileMessageData::SetKeyValueMM(const Text& key, const Text& value) {
  return Settings().Write(kGeneral[key], value);
}

bool CQoroMobileMessageData::GetKeyValueMM2(const Text& key, Text& value) {
  return GetKeyValueMM(key, value);
}

bool CQoroMobileMessageData::SetKeyValueMM2(const Text& key, const Text& value) {
  return SetKeyValueMM(key, value);
}

bool CQoroMobileMessageData::ClearKeyValueMM(const Text& key) { return SetKeyValueMM(key, {}); }

// --- In a section of their own ---

bool CQoroMobileMessageData::GetLastForceSyncGroupTime(const Text& key, Dvn::Time& time) {
  int64_t seconds = 0;
  if (!Settings().ReadLeniently(kForceSyncTimes[key], seconds)) return false;
  time = Dvn::Time::FromTimeT(seconds);
  return true;
}

bool CQoroMobileMessageData::SetLastForceSyncGroupTime(const Text& key, Dvn::Time time) {
  return !time.IsNull() && Settings().Write(kForceSyncTimes[key], time.ToTimeT());
}

bool CQoroMobileMessageData::DeleteLastForceSyncGroupTime(const Text& key) {
  return Settings().Delete(kForceSyncTimes[key]);
}

bool CQoroMobileMessageData::GetSystemNotificationData(const Text& key) {
  return Settings().NumberOf(kNotifications[key]) == 1;
}

bool CQoroMobileMessageData::SetSystemNotificationData(const Text& key, bool flag) {
  return Settings().Write(kNotifications[key], flag ? "1" : "0");
}

bool CQoroMobileMessageData::GetWebOptions2(const Text& key, int64_t& options) {
  return Settings().ReadNumber(kWebOptions2[key], options);
}

bool CQoroMobileMessageData::SetWebOptions2(const Text& key, int64_t options) {
  return Settings().Write(kWebOptions2[key], options);
}

bool CQoroMobileMessageData::GetWebOptions3(const Text& key, int64_t& options) {
  return Settings().ReadNumber(kWebOptions3[key], options);
}

bool CQoroMobileMessageData::SetWebOptions3(const Text& key, int64_t options) {
  return Settings().Write(kWebOptions3[key], options);
}

bool CQoroMobileMessageData::GetWebPbStr(const Text& key, Text& value) {
  return Settings().ReadIfStored(kWebPbStrings[key], value);
}

bool CQoroMobileMessageData::SetWebPbStr(const Text& key, const Text& value) {
  return Settings().Write(kWebPbStrings[key], value);
}

bool CQoroMobileMessageData::GetWebExStr(const Text& key, Text& value) {
  return Settings().ReadIfStored(kWebExStrings[key], value);
}

bool CQoroMobileMessageData::SetWebExStr(const Text& key, const Text& value) {
  return Settings().Write(kWebExStrings[key], value);
}

bool CQoroMobileMessageData::GetQappKeyValue(const Text& key, Text& value) {
  return Settings().Read(kApps[key], value);
}

bool CQoroMobileMessageData::SetQappKeyValue(const Text& key, const Text& value) {
  return Settings().Write(kApps[key], value);
}

bool CQoroMobileMessageData::GetPersonalFolderKeyValue(const Text& key, Text& value) {
  return Settings().Read(kFolders[key], value);
}

bool CQoroMobileMessageData::SetPersonalFolderKeyValue(const Text& key, const Text& value) {
  return Settings().Write(kFolders[key], value);
}

bool CQoroMobileMessageData::GetMentionGroupKeyValue(const Text& key, Text& value) {
  return Settings().Read(kMentionGroups[key], value);
}

bool CQoroMobileMessageData::SetMentionGroupKeyValue(const Text& key, const Text& value) {
  return Settings().Write(kMentionGroups[key], value);
}

bool CQoroMobileMessageData::GetSharedSpaceIndexKeyValue(const Text& key, Text& value) {
  return Settings().Read(kSharedSpaces[key], value);
}

bool CQoroMobileMessageData::SetSharedSpaceIndexKeyValue(const Text& key, const Text& value) {
  return Settings().Write(kSharedSpaces[key], value);
}

bool CQoroMobileMessageData::GetSharedSpaceMemberKeyValue(const Text& key, Text& value) {
  return GetSharedSpaceIndexKeyValue(key, value);
}

bool CQoroMobileMessageData::SetSharedSpaceMemberKeyValue(const Text& key, const Text& value) {
  return SetSharedSpaceIndexKeyValue(key, value);
}

bool CQoroMobileMessageData::GetSharedSpaceChannelKeyValue(const Text& key, Text& value) {
  return GetSharedSpaceIndexKeyValue(key, value);
}

bool CQoroMobileMessageData::SetSharedSpaceChannelKeyValue(const Text& key, const Text& value) {
  return SetSharedSpaceIndexKeyValue(key, value);
}

// --- Kept with the contact groups ---

bool CQoroMobileMessageData::GetBuddyGroupKeyValue(const Text& key, Text& value) {
  return Tables().buddyGroupValues.GetValue(key, value);
}

bool CQoroMobileMessageData::SetBuddyGroupKeyValue(const Text& key, const Text& value) {
  return Tables().buddyGroupValues.SetValue(key, value);
}

bool CQoroMobileMessageData::DeleteBuddyGroupKeyValue(const Text& key) {
  return Tables().buddyGroupValues.DeleteValue(key);
}

bool CQoroMobileMessageData::GetBuddyGroupKeyValue2(const Text& key, Text& value) {
  return GetBuddyGroupKeyValue(key, value);
}

bool CQoroMobileMessageData::SetBuddyGroupKeyValue2(const Text& key, const Text& value) {
  return SetBuddyGroupKeyValue(key, value);
}

}  // namespace qoro_data
