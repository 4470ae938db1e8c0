// The settings with a fixed key.

#include "chat/mobile_message_data.h"

namespace qoro_data {
namespace {

using enum SettingCommit;

// The first text is the section, the second the key. Several settings share the section "mm", so a
// new one there needs a key not yet used in it. Both texts identify stored rows and cannot be
// changed without losing touch with the saved values.
constexpr Setting kGroupHash{"mm", "mmgrouphash"};
// The commit mode belongs to the setting, so the getter and the setter both hand it on without
// naming it.
constexpr Setting kWifiSSID{"mm", "mm_connect_primary_domain_succeed_wifi_ssid", kWorkerOnly};
constexpr Setting kStarMsgEverUsed{"mm", "mm_star_msg_ever_used"};
constexpr Setting kMyNotesEverUsed{"mm", "mm_my_notes_ever_used"};
constexpr Setting kDropdownOption{"mm", "mm_dropdown_option"};
constexpr Setting kReadReceipt{"mm", "mm_read_receipt_user_setting"};
constexpr Setting kGiphyBaseline{"mm", "mm_giphy_baseline_timestamp"};
constexpr Setting kCompatibilityInfo{"mm", "msg_message_compatibility_info"};
constexpr Setting kCompatibilityVersion{"mm", "msg_message_compatibility_info_version"};
constexpr Setting kCompatibilityTrigger{"mm", "msg_message_compatibility_info_fetch_trigger"};
constexpr Setting kClientResource{"mm_client_resource", "mm_client_resource_key"};
constexpr Setting kClassifications{"mm_client_classifications", "mm_client_classifications_key"};
constexpr Setting kRobotCommand{"mm_last_used_robot_command", "mm_last_used_robot_command_key"};
constexpr Setting kAccountList{"mm_my_account_list", "mm_my_account_list_key"};
constexpr Setting kSignature{"mm_my_signature_cfg", "mm_my_signature_cfg_key"};
constexpr Setting kWorkLocation{"mm_my_worklocation", "mm_my_worklocation_key"};
// Width and height are two rows of one section; SetChatWndSize and GetChatWndSize handle them as a
// pair.
constexpr Setting kWindowWidth{"mm_chat_wnd_size", "com.qoroapp.chat.wnd.size.width"};
constexpr Setting kWindowHeight{"mm_chat_wnd_size", "com.qoroapp.chat.wnd.size.height"};
// The start and the end are stored as separate texts in the form that FormatDNDTime writes.
constexpr Setting kDNDFrom{"mm_last_dnd_setting", "com.qoroapp.last.dnd.setting.from"};
constexpr Setting kDNDTo{"mm_last_dnd_setting", "com.qoroapp.last.dnd.setting.to"};
constexpr Setting kPresence{"msg_presence", "com.qoroapp.presence"};
constexpr Setting kPresenceSaySay{"msg_presence", "com.qoroapp.presence.saysay"};
constexpr Setting kPresenceText{"msg_presence", "com.qoroapp.presence.text"};
constexpr Setting kPinMessageOption{"mm_pin_message_option", "mm_pin_message_option_key"};
constexpr Setting kWebIMOption{"mm_web_im_option", "mm_web_im_option_key"};
constexpr Setting kIMOptions{"mm_im_options", "mm_im_options_key"};
constexpr Setting kFeatureOption{"mm_feature_option", "mm_feature_option_key", kWorkerOnly};
constexpr Setting kPromoteTime{"mm_chat_promote_after_meeting_time",
                               "com.qoroapp.chat.promote.after.meeting.time"};
constexpr Setting kRecentChatOption{"mm_default_recent_chat_option", "com.qoroapp.recentchat.option"};
// This and the sort type of the files are the only settings in this list with the kFlushed mode.
constexpr Setting kSearchSortType{"mm_search_msg_sort_type", "com.qoroapp.search.msg.sort.type.option",
                                  kFlushed};
constexpr Setting kFilesSortType{"mm_all_files_sort_type", "com.qoroapp.all.files.sort.type.option",
                                 kFlushed};
constexpr Setting kExtraOperation{"mm_has_do_extra_operation", "com.qoroapp.has.do.extra.operation.option"};

// Among the values of the contact groups.
constexpr char kGroupHashKey[] = "mmgrouphash";
// Goes with the plain group hash in the contact group values, so the two need different keys.
constexpr char kArchiveGroupHashKey[] = "mmarchivegrouphash";
// The same text as the key of kFeatureOption, but used with the contact group values. The two are
// written by separate setters, so a change to one does not reach the other.
constexpr char kFeatureOptionKey[] = "mm_feature_option_key";

// The numbers are not padded: 9 and 5 give "9:5". ParseDNDTime splits at the colon and not at a
// fixed position, so it reads this back as 9 and 5.
Text FormatDNDTime(const DNDTime& time) {
  return Dvn::IntToString(time.first) + ":" + Dvn::IntToString(time.second);
}

// Takes a view, so a temporary text may be passed: it lives until the end of the caller's full
// expression, and nothing here keeps the view.
bool ParseDNDTime(std::string_view text, DNDTime& time) {
  const size_t colon = text.find(':');
  // A text without a colon, such as an empty one, leaves the time untouched.
  if (colon == text.npos) return false;
  // For "22:30" the colon is at 2, so the first part is "22" and the second, from position 3, is
  // "30".
  Dvn::StringToInt(text.substr(0, colon), time.first);
  Dvn::StringToInt(text.substr(colon + 1), time.second);
  return true;
}

}  // namespace

// --- Texts ---

bool CQoroMobileMessageData::GetGroupHash(Text& hash) { return Settings().Read(kGroupHash, hash); }

bool CQoroMobileMessageData::SetGroupHash(const Text& hash) { return Settings().Write(kGroupHash, hash); }

// The setting behind this has the kWorkerOnly mode, unlike most of the texts here;
// GetFeatureOption is the other getter that reads one of that kind.
bool CQoroMobileMessageData::GetConnectPrimaryDomainWifiSSID(Text& ssid) {
  return Settings().Read(kWifiSSID, ssid);
}

bool CQoroMobileMessageData::SetConnectPrimaryDomainWifiSSID(const Text& ssid) {
  return Settings().Write(kWifiSSID, ssid);
}

bool CQoroMobileMessageData::GetClientResource(Text& resource) {
  return Settings().Read(kClientResource, resource);
}

bool CQoroMobileMessageData::SetClientResource(const Text& resource) {
  return Settings().Write(kClientResource, resource);
}

bool CQoroMobileMessageData::GetClientClassifications(Text& classifications) {
  return Settings().Read(kClassifications, classifications);
}

bool CQoroMobileMessageData::SetClientClassifications(const Text& classifications) {
  return Settings().Write(kClassifications, classifications);
}

bool CQoroMobileMessageData::GetLastUsedRobotCommand(Text& command) {
  return Settings().Read(kRobotCommand, command);
}

bool CQoroMobileMessageData::SetLastUsedRobotCommand(const Text& command) {
  return Settings().Write(kRobotCommand, command);
}

bool CQoroMobileMessageData::GetMyAccountList(Text& accounts) {
  return Settings().Read(kAccountList, accounts);
}

bool CQoroMobileMessageData::SetMyAccountList(const Text& accounts) {
  return Settings().Write(kAccountList, accounts);
}

// Both behind the writes that are still queued, and at once.
bool CQoroMobileMessageData::DeleteMyAccountList() {
  // The table is fetched directly because the second delete goes around Settings().
  CQoroIMKVTable& table = Tables().settings.KVTable();
  // The queued delete comes after any earlier queued write of the list, which could otherwise put
  // the row back; the direct one does not wait for the queue. If the first is refused, the second
  // is not run. MakeDeleteParam takes the key before the section, the reverse of the order in a
  // Setting.
  return Settings().Delete(kAccountList) &&
         table.Run(table.MakeDeleteParam(Text(kAccountList.key), Text(kAccountList.section)));
}

bool CQoroMobileMessageData::GetMySignatureCfg(Text& configuration) {
  return Settings().Read(kSignature, configuration);
}

bool CQoroMobileMessageData::SetMySignatureCfg(const Text& configuration) {
  return Settings().Write(kSignature, configuration);
}

bool CQoroMobileMessageData::GetMyWorkLocation(Text& location) {
  return Settings().Read(kWorkLocation, location);
}

bool CQoroMobileMessageData::SetMyWorkLocation(const Text& location) {
  return Settings().Write(kWorkLocation, location);
}

bool CQoroMobileMessageData::GetPresenceSaySay(Text& text) { return Settings().Read(kPresenceSaySay, text); }

bool CQoroMobileMessageData::SetPresenceSaySay(const Text& text) {
  return Settings().Write(kPresenceSaySay, text);
}

bool CQoroMobileMessageData::GetPresenceText(Text& text) { return Settings().Read(kPresenceText, text); }

bool CQoroMobileMessageData::SetPresenceText(const Text& text) {
  return Settings().Write(kPresenceText, text);
}

bool CQoroMobileMessageData::GetIMOptions(Text& options) {
  // The one text here that is read with ReadIfStored instead of Read; keep the difference when
  // changing the getters together.
  return Settings().ReadIfStored(kIMOptions, options);
}

bool CQoroMobileMessageData::SetIMOptions(const Text& options) {
  return Settings().Write(kIMOptions, options);
}

bool CQoroMobileMessageData::GetReadReceiptUserSetting(Text& setting) {
  return Settings().Read(kReadReceipt, setting);
}

bool CQoroMobileMessageData::SetReadReceiptUserSetting(const Text& setting) {
  return Settings().Write(kReadReceipt, setting);
}

bool CQoroMobileMessageData::GetMessageCompatibilityInfo(Text& info) {
  return Settings().Read(kCompatibilityInfo, info);
}

bool CQoroMobileMessageData::SetMessageCompatibilityInfo(const Text& info) {
  return Settings().Write(kCompatibilityInfo, info);
}

// Info, version and fetch trigger are three independent rows. Writing one does not update the
// others, so a caller that stores new info has to store its version as well.
bool CQoroMobileMessageData::GetMessageCompatibilityInfoVersion(Text& version) {
  return Settings().Read(kCompatibilityVersion, version);
}

bool CQoroMobileMessageData::SetMessageCompatibilityInfoVersion(const Text& version) {
  return Settings().Write(kCompatibilityVersion, version);
}

bool CQoroMobileMessageData::GetMessageCompatibilityInfoFetchTrigger(Text& trigger) {
  return Settings().Read(kCompatibilityTrigger, trigger);
}

bool CQoroMobileMessageData::SetMessageCompatibilityInfoFetchTrigger(const Text& trigger) {
  return Settings().Write(kCompatibilityTrigger, trigger);
}

// --- Numbers ---

bool CQoroMobileMessageData::GetPresence(int32_t& presence) {
  // Uses a reader of its own, while the options below go through ReadNumber.
  return Settings().ReadLeniently(kPresence, presence);
}

bool CQoroMobileMessageData::SetPresence(int32_t presence) { return Settings().Write(kPresence, presence); }

bool CQoroMobileMessageData::GetPinMessageOption(int64_t& option) {
  // The number comes back through the parameter and the result reports on the read, so check the
  // result before using the option.
  return Settings().ReadNumber(kPinMessageOption, option);
}

bool CQoroMobileMessageData::SetPinMessageOption(int64_t option) {
  return Settings().Write(kPinMessageOption, option);
}

bool CQoroMobileMessageData::GetWebIMOption(int64_t& option) {
  return Settings().ReadNumber(kWebIMOption, option);
}

bool CQoroMobileMessageData::SetWebIMOption(int64_t option) { return Settings().Write(kWebIMOption, option); }

// Reads the value among the settings; GetFeatureOptionFromGroupKV reads the one kept with the
// contact groups.
bool CQoroMobileMessageData::GetFeatureOption(int64_t& option) {
  return Settings().ReadNumber(kFeatureOption, option);
}

bool CQoroMobileMessageData::SetFeatureOption(int64_t option) {
  return Settings().Write(kFeatureOption, option);
}

bool CQoroMobileMessageData::GetDropdownOption(int64_t& option) {
  return Settings().ReadNumber(kDropdownOption, option);
}

bool CQoroMobileMessageData::SetDropdownOption(const int64_t& option) {
  return Settings().Write(kDropdownOption, option);
}

bool CQoroMobileMessageData::GetGiphyBaselineTimestamp(int64_t& timestamp) {
  return Settings().ReadNumber(kGiphyBaseline, timestamp);
}

bool CQoroMobileMessageData::SetGiphyBaselineTimestamp(int64_t timestamp) {
  return Settings().Write(kGiphyBaseline, timestamp);
}

bool CQoroMobileMessageData::GetChatPromoteAfterMeetingTime(int64_t& time) {
  // From here to GetHasDoExtraOperation the getters use ReadOrZero rather than ReadNumber, so a
  // new getter has to choose between the two on purpose.
  return Settings().ReadOrZero(kPromoteTime, time);
}

bool CQoroMobileMessageData::SetChatPromoteAfterMeetingTime(int64_t time) {
  return Settings().Write(kPromoteTime, time);
}

bool CQoroMobileMessageData::GetSearchMsgSortType(int64_t& type) {
  return Settings().ReadOrZero(kSearchSortType, type);
}

// The flushing comes from kSearchSortType itself; the call looks the same as for a setting without
// it.
bool CQoroMobileMessageData::SetSearchMsgSortType(int64_t type) {
  return Settings().Write(kSearchSortType, type);
}

bool CQoroMobileMessageData::GetAllFilesSortType(int64_t& type) {
  return Settings().ReadOrZero(kFilesSortType, type);
}

bool CQoroMobileMessageData::SetAllFilesSortType(int64_t type) {
  return Settings().Write(kFilesSortType, type);
}

bool CQoroMobileMessageData::GetHasDoExtraOperation(int64_t& value) {
  return Settings().ReadOrZero(kExtraOperation, value);
}

bool CQoroMobileMessageData::SetHasDoExtraOperation(int64_t value) {
  return Settings().Write(kExtraOperation, value);
}

// --- Flags ---

bool CQoroMobileMessageData::GetStarMsgEverUsed() { return Settings().TextOf(kStarMsgEverUsed) == "1"; }

bool CQoroMobileMessageData::SetStarMsgEverUsed(bool used) {
  // The getter accepts nothing but "1", so the text written for false reads as false, and so does
  // any other.
  return Settings().Write(kStarMsgEverUsed, used ? "1" : "");
}

bool CQoroMobileMessageData::GetMyNotesEverUsed() { return Settings().TextOf(kMyNotesEverUsed) == "1"; }

// Follows the same convention as SetStarMsgEverUsed, and the getter compares with the same "1";
// the two must change together.
bool CQoroMobileMessageData::SetMyNotesEverUsed(bool used) {
  return Settings().Write(kMyNotesEverUsed, used ? "1" : "");
}

// Any stored text that is not empty counts as set, whatever it says, in contrast to the two flags
// above.
bool CQoroMobileMessageData::GetRecentChatOption() { return !Settings().TextOf(kRecentChatOption).IsEmpty(); }

// Takes no value: the option can be switched on here but not off. The result tells whether the
// database is open, not how the write went.
bool CQoroMobileMessageData::SetRecentChatOption() {
  Settings().Write(kRecentChatOption, "1");
  return IsOpen();
}

// --- Pairs ---

bool CQoroMobileMessageData::GetChatWndSize(int32_t& width, int32_t& height) {
  // NumberOf returns a plain number and cannot report a closed database, so that is checked first.
  // In that case the caller's width and height stay as they were.
  if (!IsOpen()) return false;
  width = Settings().NumberOf(kWindowWidth);
  height = Settings().NumberOf(kWindowHeight);
  return true;
}

bool CQoroMobileMessageData::SetChatWndSize(int32_t width, int32_t height) {
  // A zero in either dimension refuses the pair before any write: 800 by 0 leaves the stored width
  // and height alone.
  if (width == 0 || height == 0) return false;
  // The first result is kept in a variable so that the height is written even if the width was
  // refused. Joining the two calls with && would skip the second one.
  const bool widthWritten = Settings().Write(kWindowWidth, width);
  return Settings().Write(kWindowHeight, height) && widthWritten;
}

bool CQoroMobileMessageData::GetLastDNDSetting(DNDTime& from, DNDTime& to) {
  // The start is parsed first, so it may already be filled in when the end turns out to have no
  // colon. Use the two times only when the result is true.
  return ParseDNDTime(Settings().TextOf(kDNDFrom), from) && ParseDNDTime(Settings().TextOf(kDNDTo), to);
}

bool CQoroMobileMessageData::SetLastDNDSetting(const DNDTime& from, const DNDTime& to) {
  // As with the window size, both writes are attempted and the result is true only if both
  // succeeded.
  const bool fromWritten = Settings().Write(kDNDFrom, FormatDNDTime(from));
  return Settings().Write(kDNDTo, FormatDNDTime(to)) && fromWritten;
}

// --- Kept with the contact groups ---

bool CQoroMobileMessageData::GetGroupHashFromGroupKV(Text& hash) {
  return GetBuddyGroupKeyValue(kGroupHashKey, hash);
}

// Writes the hash kept with the contact groups; SetGroupHash writes a separate copy in the
// settings, and neither call updates the other.
bool CQoroMobileMessageData::SetGroupHashToGroupKV(const Text& hash) {
  return SetBuddyGroupKeyValue(kGroupHashKey, hash);
}

bool CQoroMobileMessageData::GetArchiveGroupHash(Text& hash) {
  return GetBuddyGroupKeyValue(kArchiveGroupHashKey, hash);
}

bool CQoroMobileMessageData::SetArchiveGroupHash(const Text& hash) {
  return SetBuddyGroupKeyValue(kArchiveGroupHashKey, hash);
}

bool CQoroMobileMessageData::GetFeatureOptionFromGroupKV(int64_t& option) {
  Text stored;
  // Fails both when the value cannot be fetched and when its text is no number.
  return GetBuddyGroupKeyValue(kFeatureOptionKey, stored) && Dvn::StringToInt64(stored, option);
}

bool CQoroMobileMessageData::SetFeatureOptionToGroupKV(int64_t option) {
  // The values of the contact groups are texts, so the number is written in the decimal form that
  // the getter parses: 12 becomes "12".
  return SetBuddyGroupKeyValue(kFeatureOptionKey, Dvn::Int64ToString(option));
}

}  // namespace qoro_data
