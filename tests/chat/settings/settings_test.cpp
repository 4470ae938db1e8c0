#include <gmock/gmock.h>

#include "chat/chat_fixture.h"
#include "chat/manager/im_table_mgr.h"

namespace qoro_data::test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

using Data = IQoroMobileMessengerData;

// A setter and its getter. Every value is a number, so that it suits texts and numbers alike.
struct Case {
  Text section;
  Text key;
  std::function<bool(Data&, int)> set;
  std::function<bool(Data&, int)> holds;
};

template <class Value>
Value From(int number) {
  if constexpr (std::is_same_v<Value, Text>) {
    return Dvn::IntToString(number);
  } else {
    return number;
  }
}

template <class Setter, class Value>
Case Fixed(const char* section, const char* key, Setter set, bool (Data::*get)(Value&)) {
  return {section, key, [=](Data& data, int number) { return (data.*set)(From<Value>(number)); },
          [=](Data& data, int number) {
            Value value{};
            return (data.*get)(value) && value == From<Value>(number);
          }};
}

template <class Setter, class Value>
Case Keyed(const char* section, const char* key, Setter set, bool (Data::*get)(const Text&, Value&)) {
  return {section, key, [=](Data& data, int number) { return (data.*set)(key, From<Value>(number)); },
          [=](Data& data, int number) {
            Value value{};
            return (data.*get)(key, value) && value == From<Value>(number);
          }};
}

Case State(const char* section, const char* key, bool (Data::*set)(int32_t), int (Data::*get)()) {
  return {section, key, set, [=](Data& data, int number) { return (data.*get)() == number; }};
}

const std::vector<Case> kCases = {
    Fixed("mm", "mm_connect_primary_domain_succeed_wifi_ssid", &Data::SetConnectPrimaryDomainWifiSSID,
          &Data::GetConnectPrimaryDomainWifiSSID),
    Fixed("mm_blocked_users", "com.qoroapp.blockusers.version", &Data::SetBlockedUsersVersion,
          &Data::GetBlockedUsersVersion),
    Fixed("mm_client_resource", "mm_client_resource_key", &Data::SetClientResource, &Data::GetClientResource),
    Fixed("mm_client_classifications", "mm_client_classifications_key", &Data::SetClientClassifications,
          &Data::GetClientClassifications),
    Fixed("mm_last_used_robot_command", "mm_last_used_robot_command_key", &Data::SetLastUsedRobotCommand,
          &Data::GetLastUsedRobotCommand),
    Fixed("mm_my_account_list", "mm_my_account_list_key", &Data::SetMyAccountList, &Data::GetMyAccountList),
    Fixed("mm_my_signature_cfg", "mm_my_signature_cfg_key", &Data::SetMySignatureCfg,
          &Data::GetMySignatureCfg),
    Fixed("mm_my_worklocation", "mm_my_worklocation_key", &Data::SetMyWorkLocation, &Data::GetMyWorkLocation),
    Fixed("msg_presence", "com.qoroapp.presence", &Data::SetPresence, &Data::GetPresence),
    Fixed("msg_presence", "com.qoroapp.presence.saysay", &Data::SetPresenceSaySay, &Data::GetPresenceSaySay),
    Fixed("mm_pin_message_option", "mm_pin_message_option_key", &Data::SetPinMessageOption,
          &Data::GetPinMessageOption),
    Fixed("mm_web_im_option", "mm_web_im_option_key", &Data::SetWebIMOption, &Data::GetWebIMOption),
    Fixed("mm_im_options", "mm_im_options_key", &Data::SetIMOptions, &Data::GetIMOptions),
    Fixed("mm_feature_option", "mm_feature_option_key", &Data::SetFeatureOption, &Data::GetFeatureOption),
    Fixed("mm_chat_promote_after_meeting_time", "com.qoroapp.chat.promote.after.meeting.time",
          &Data::SetChatPromoteAfterMeetingTime, &Data::GetChatPromoteAfterMeetingTime),
    Fixed("mm_search_msg_sort_type", "com.qoroapp.search.msg.sort.type.option", &Data::SetSearchMsgSortType,
          &Data::GetSearchMsgSortType),
    Fixed("mm_all_files_sort_type", "com.qoroapp.all.files.sort.type.option", &Data::SetAllFilesSortType,
          &Data::GetAllFilesSortType),
    Fixed("mm_has_do_extra_operation", "com.qoroapp.has.do.extra.operation.option",
          &Data::SetHasDoExtraOperation, &Data::GetHasDoExtraOperation),
    Fixed("mm", "mm_dropdown_option", &Data::SetDropdownOption, &Data::GetDropdownOption),
    Fixed("mm", "mm_read_receipt_user_setting", &Data::SetReadReceiptUserSetting,
          &Data::GetReadReceiptUserSetting),
    Fixed("mm", "mm_giphy_baseline_timestamp", &Data::SetGiphyBaselineTimestamp,
          &Data::GetGiphyBaselineTimestamp),
    Fixed("mm", "msg_message_compatibility_info", &Data::SetMessageCompatibilityInfo,
          &Data::GetMessageCompatibilityInfo),
    Fixed("mm", "msg_message_compatibility_info_version", &Data::SetMessageCompatibilityInfoVersion,
          &Data::GetMessageCompatibilityInfoVersion),
    Fixed("mm", "msg_message_compatibility_info_fetch_trigger",
          &Data::SetMessageCompatibilityInfoFetchTrigger, &Data::GetMessageCompatibilityInfoFetchTrigger),
    Fixed("mm", "mmgrouphash", &Data::SetGroupHash, &Data::GetGroupHash),
    State("mm_blocked_users", "com.qoroapp.blockusers.state", &Data::SetBlockedUsersState,
          &Data::GetBlockedUsersState),
    State("mm_private_stickers", "com.qoroapp.privatestickers.state", &Data::SetPrivateStickersState,
          &Data::GetPrivateStickersState),
    Keyed("mm", "a", &Data::SetInt64KeyValue, &Data::GetInt64KeyValue),
    Keyed("mm", "b", &Data::SetKeyValueMM, &Data::GetKeyValueMM),
    Keyed("mm", "c", &Data::SetKeyValueMM2, &Data::GetKeyValueMM2),
    Keyed("mm_web_options2", "k", &Data::SetWebOptions2, &Data::GetWebOptions2),
    Keyed("mm_web_options3", "k", &Data::SetWebOptions3, &Data::GetWebOptions3),
    Keyed("mm_web_pbstr", "k", &Data::SetWebPbStr, &Data::GetWebPbStr),
    Keyed("mm_web_exstr", "k", &Data::SetWebExStr, &Data::GetWebExStr),
    Keyed("qapp", "k", &Data::SetQappKeyValue, &Data::GetQappKeyValue),
    Keyed("mm_section_personal_folder", "k", &Data::SetPersonalFolderKeyValue,
          &Data::GetPersonalFolderKeyValue),
    Keyed("mm_section_mention_group", "k", &Data::SetMentionGroupKeyValue, &Data::GetMentionGroupKeyValue),
    Keyed("mm_section_shared_space", "a", &Data::SetSharedSpaceIndexKeyValue,
          &Data::GetSharedSpaceIndexKeyValue),
    Keyed("mm_section_shared_space", "b", &Data::SetSharedSpaceMemberKeyValue,
          &Data::GetSharedSpaceMemberKeyValue),
    Keyed("mm_section_shared_space", "c", &Data::SetSharedSpaceChannelKeyValue,
          &Data::GetSharedSpaceChannelKeyValue),
};

const std::vector<Case> kContactGroupCases = {
    Fixed("mm", "mmgrouphash", &Data::SetGroupHashToGroupKV, &Data::GetGroupHashFromGroupKV),
    Fixed("mm", "mmarchivegrouphash", &Data::SetArchiveGroupHash, &Data::GetArchiveGroupHash),
    Fixed("mm", "mm_feature_option_key", &Data::SetFeatureOptionToGroupKV,
          &Data::GetFeatureOptionFromGroupKV),
    Keyed("mm", "a", &Data::SetBuddyGroupKeyValue, &Data::GetBuddyGroupKeyValue),
    Keyed("mm", "b", &Data::SetBuddyGroupKeyValue2, &Data::GetBuddyGroupKeyValue2),
};

class SettingsTest : public ChatTest {
 protected:
  void NowAndAfterARestart(const std::function<void()>& check) {
    check();
    RestartChat();
    SCOPED_TRACE("after the restart");
    check();
  }

  // As "key|value".
  std::vector<std::string> Section(const Text& name) {
    WaitForWorkers();
    return OpenMessageDB().Rows("select key, value from mmkv where section='" + name + "' order by key");
  }

  template <class Container>
  Container Listed(bool (Data::*get)(Container&)) {
    Container entries;
    EXPECT_TRUE((chat().*get)(entries));
    return entries;
  }

  void ExpectRoundTrips(const std::vector<Case>& cases, const std::function<RawDB()>& openFile,
                        const Text& table) {
    const auto forEach = [&](auto visit) {
      int value = 100;
      for (const Case& setting : cases) {
        SCOPED_TRACE(setting.section + "/" + setting.key);
        visit(setting, ++value);
      }
    };
    forEach([&](const Case& setting, int value) {
      EXPECT_TRUE(setting.set(chat(), -1) && setting.set(chat(), value));
    });
    NowAndAfterARestart(
        [&] { forEach([&](const Case& setting, int value) { EXPECT_TRUE(setting.holds(chat(), value)); }); });
    chat().Uninit();
    RawDB file = openFile();
    forEach([&](const Case& setting, int value) {
      EXPECT_EQ(file.Value("select value from " + table + " where section='" + setting.section +
                           "' and key='" + setting.key + "'"),
                std::to_string(value));
      EXPECT_FALSE(setting.set(chat(), value) || setting.holds(chat(), value));
    });
  }
};

TEST_F(SettingsTest, EachSettingLandsUnderItsKeyAndReadsBack) {
  ExpectRoundTrips(
      kCases, [&] { return OpenMessageDB(); }, "mmkv");
}

TEST_F(SettingsTest, SoDoThoseKeptWithTheContactGroups) {
  ExpectRoundTrips(
      kContactGroupCases, [&] { return OpenContactDB(); }, "qoro_msg_buddygroup_kv");
  EXPECT_THAT(OpenContactDB().Rows("select name from pragma_table_info('qoro_msg_buddygroup_kv') where pk"),
              ElementsAre("key", "value", "section"));
}

TEST_F(SettingsTest, AContactGroupValueGoesWithATransactionThatIsNotCommitted) {
  sqlite3_commit_hook(
      chat().GetIMTableMgr()->LegacyHandle(), [](void*) { return 1; }, nullptr);
  for (const auto end : {&Data::RollbackTransaction, &Data::CommitTransaction}) {
    Text hash;
    ASSERT_TRUE(chat().BeginTransaction() && chat().SetArchiveGroupHash("lost") &&
                chat().GetArchiveGroupHash(hash));
    EXPECT_EQ((chat().*end)(), end == &Data::RollbackTransaction);
    EXPECT_FALSE(chat().GetArchiveGroupHash(hash));
  }
}

TEST_F(SettingsTest, AContactGroupValueChangesOnlyWhenItsWriteSucceeds) {
  ASSERT_TRUE(chat().SetBuddyGroupKeyValue("kept", "old"));
  ASSERT_TRUE(chat().SetBuddyGroupKeyValue("deleted", "old"));
  ASSERT_TRUE(chat().DeleteBuddyGroupKeyValue("deleted"));
  for (const std::string change : {"update", "delete"}) {
    OpenContactDB().Run("create trigger no_" + change + " before " + change +
                        " on qoro_msg_buddygroup_kv begin select raise(abort, 'refused'); end;");
  }
  EXPECT_FALSE(chat().SetBuddyGroupKeyValue("kept", "new"));
  EXPECT_FALSE(chat().SetBuddyGroupKeyValue("kept", ""));
  Text value;
  EXPECT_FALSE(chat().GetBuddyGroupKeyValue("deleted", value));
  EXPECT_TRUE(chat().GetBuddyGroupKeyValue("kept", value));
  EXPECT_EQ(value, "old");
}

// The file keeps a key up to its first zero byte, as it keeps a value: the reads that answer for queued
// writes go by that key too, and a key that begins with a zero byte is the empty one.
TEST_F(SettingsTest, AKeyEndsAtItsFirstZeroByteAsTheFileKeepsIt) {
  using namespace std::string_literals;
  Text value = "passed";
  EXPECT_FALSE(chat().SetQappKeyValue(Text("\0x"s), "lost"));
  EXPECT_FALSE(chat().GetQappKeyValue(Text("\0x"s), value));
  EXPECT_EQ(value, "passed");
  ASSERT_TRUE(chat().SetQappKeyValue(Text("k0\0x"s), "value"));
  EXPECT_TRUE(chat().GetQappKeyValue("k0", value));
  EXPECT_EQ(value, "value");
  ASSERT_TRUE(chat().SetMessageDraft(Text("s0\0x"s), "draft"));
  std::map<Text, Text> drafts;
  ASSERT_TRUE(chat().GetMessageDrafts(drafts));
  EXPECT_THAT(drafts, ElementsAre(Pair(Text("s0"), Text("draft"))));
  // And the values of the contact groups, which are written at once.
  EXPECT_FALSE(chat().SetBuddyGroupKeyValue(Text("\0x"s), "lost"));
  ASSERT_TRUE(chat().SetBuddyGroupKeyValue(Text("g0\0x"s), "group"));
  EXPECT_TRUE(chat().GetBuddyGroupKeyValue("g0", value));
  EXPECT_EQ(value, "group");
  EXPECT_EQ(OpenContactDB().Value("select count(*) from qoro_msg_buddygroup_kv where key='g0';"), "1");
  // The typed settings' IDs, which the lists keep as keys.
  ASSERT_TRUE(chat().AddBlockedUser(Text("u0\0x"s)) && chat().AddBlockedUser(Text("u1\0x"s)));
  ASSERT_TRUE(chat().RemoveBlockedUser(Text("u1\0y"s)));
  ASSERT_TRUE(chat().SetLastForceSyncGroupTime(Text("k\0x"s), Dvn::Time::FromTimeT(5)));
  // One that begins with its zero byte is the empty ID, which nothing is stored under.
  EXPECT_FALSE(chat().AddMutedSession(Text("\0x"s)));
  NowAndAfterARestart([&] {
    std::vector<Text> blocked;
    EXPECT_TRUE(chat().GetBlockedUsers(blocked));
    EXPECT_THAT(blocked, ElementsAre("u0"));
    Dvn::Time time;
    EXPECT_TRUE(chat().GetLastForceSyncGroupTime("k", time));
    EXPECT_EQ(time.ToTimeT(), 5);
    std::unordered_set<Text> muted;
    EXPECT_TRUE(chat().GetMutedSessions(muted));
    EXPECT_THAT(muted, IsEmpty());
  });
}

TEST_F(SettingsTest, GettersDifferInWhatTheyMakeOfMissingAndMalformedValues) {
  Text text = "passed";
  EXPECT_FALSE(chat().GetIMOptions(text) || chat().GetWebPbStr("k", text) || chat().GetKeyValueMM("", text));
  EXPECT_EQ(text, "passed");
  EXPECT_FALSE(chat().GetClientResource(text));
  EXPECT_EQ(text, "");

  int64_t number = 7;
  ASSERT_TRUE(chat().SetKeyValueMM("mm_dropdown_option", "12x"));
  EXPECT_FALSE(chat().GetPinMessageOption(number) || chat().GetDropdownOption(number));
  EXPECT_TRUE(chat().GetInt64KeyValue("mm_dropdown_option", number));
  EXPECT_EQ(number, 7);
  EXPECT_FALSE(chat().GetAllFilesSortType(number));
  EXPECT_EQ(number, 0);

  ASSERT_TRUE(chat().SetKeyValue("section", "key", -5));
  EXPECT_EQ(chat().GetKeyValue("section", "key"), -5);
  EXPECT_EQ(chat().GetKeyValue("key", "section"), 0);
  EXPECT_FALSE(chat().SetKeyValueEx("", "key", "value"));
}

TEST_F(SettingsTest, FlagsPairsAndTimesKeepTheirStoredForms) {
  EXPECT_FALSE(chat().GetRecentChatOption());
  ASSERT_TRUE(chat().SetRecentChatOption());
  ASSERT_TRUE(chat().SetStarMsgEverUsed(true) && chat().SetMyNotesEverUsed(true) &&
              chat().SetMyNotesEverUsed(false));
  ASSERT_TRUE(chat().SetSystemNotificationData("on", true) && chat().SetSystemNotificationData("off", false));
  ASSERT_TRUE(chat().SetChatWndSize(800, 600));
  EXPECT_FALSE(chat().SetChatWndSize(1, 0));
  ASSERT_TRUE(chat().SetLastDNDSetting({22, 30}, {7, 0}));
  ASSERT_TRUE(chat().SetLastForceSyncGroupTime("g", Dvn::Time::FromTimeTInMS(5'999)));
  ASSERT_TRUE(chat().SetLastForceSyncGroupTime("h", Dvn::Time::FromTimeT(6)) &&
              chat().DeleteLastForceSyncGroupTime("h"));
  EXPECT_FALSE(chat().SetLastForceSyncGroupTime("g", {}));
  ASSERT_TRUE(chat().SetPresenceText("away"));

  NowAndAfterARestart([&] {
    EXPECT_TRUE(chat().GetRecentChatOption() && chat().GetStarMsgEverUsed() &&
                chat().GetSystemNotificationData("on"));
    EXPECT_FALSE(chat().GetMyNotesEverUsed() || chat().GetSystemNotificationData("off"));
    DNDTime size, from, to;
    Dvn::Time time;
    EXPECT_TRUE(chat().GetChatWndSize(size.first, size.second) && chat().GetLastDNDSetting(from, to) &&
                chat().GetLastForceSyncGroupTime("g", time));
    EXPECT_THAT((std::vector{size, from, to}), ElementsAre(Pair(800, 600), Pair(22, 30), Pair(7, 0)));
    EXPECT_EQ(time, Dvn::Time::FromTimeT(5));
    EXPECT_EQ(Listed(&Data::GetPresenceText), "away");
  });
  EXPECT_THAT(Section("mm"), Contains("mm_star_msg_ever_used|1"));
  EXPECT_THAT(Section("mm_default_recent_chat_option"), ElementsAre("com.qoroapp.recentchat.option|1"));
  EXPECT_THAT(Section("mm_system_notification_data"), ElementsAre("off|0", "on|1"));
  EXPECT_THAT(Section("mm_chat_wnd_size"),
              ElementsAre("com.qoroapp.chat.wnd.size.height|600", "com.qoroapp.chat.wnd.size.width|800"));
  EXPECT_THAT(Section("mm_last_dnd_setting"),
              ElementsAre("com.qoroapp.last.dnd.setting.from|22:30", "com.qoroapp.last.dnd.setting.to|7:0"));
  EXPECT_THAT(Section("mm_last_force_sync_group_time"), ElementsAre("g|5"));
  EXPECT_THAT(Section("msg_presence"), ElementsAre("com.qoroapp.presence.text|away"));
}

TEST_F(SettingsTest, EachListKeepsItsEntriesInItsOwnSection) {
  const auto fill = [&](const Text& key) {
    ASSERT_TRUE(chat().SetExpandedGroup(key + "1", true) && chat().SetExpandedGroupChat(key + "2", true));
    ASSERT_TRUE(chat().AddBlockedUser(key) && chat().AddPrivateSticker(key) && chat().AddMutedSession(key));
    ASSERT_TRUE(chat().AddMarkAsDeletedSession(key) && chat().SetMessageDraft(key, "draft"));
    ASSERT_TRUE(chat().AddBuddyAvailableAlert({key, "alert"}) &&
                chat().AddCleanupSessionLocalFolder(key, "path"));
  };
  fill("a");
  fill("b");
  ASSERT_TRUE(chat().SetExpandedGroup("b1", false) && chat().SetExpandedGroupChat("b2", false));
  ASSERT_TRUE(chat().RemoveBlockedUser("b") && chat().RemovePrivateSticker("b") &&
              chat().RemoveMutedSessions("b"));
  ASSERT_TRUE(chat().RemoveMarkAsDeletedSession("b") && chat().SetMessageDraft("b", ""));
  ASSERT_TRUE(chat().DeleteBuddyAvailableAlert("b") && chat().DeleteCleanupSessionLocalFolder("b"));
  EXPECT_FALSE(chat().AddBlockedUser("") || chat().AddBuddyAvailableAlert({"c", ""}));

  NowAndAfterARestart([&] {
    EXPECT_THAT(Listed(&Data::GetExpandedGroups), ElementsAre("a1"));
    EXPECT_THAT(Listed(&Data::GetExpandedGroupChats), ElementsAre("a2"));
    EXPECT_THAT(Listed(&Data::GetBlockedUsers), ElementsAre("a"));
    EXPECT_THAT(Listed(&Data::GetPrivateStickers), ElementsAre("a"));
    EXPECT_THAT(Listed(&Data::GetMutedSessions), ElementsAre("a"));
    EXPECT_THAT(Listed(&Data::GetMarkAsDeletedSessions), ElementsAre("a"));
    EXPECT_THAT(Listed(&Data::GetMessageDrafts), ElementsAre(Pair("a", "draft")));
    EXPECT_THAT(Listed(&Data::GetAllBuddyAvailableAlerts), ElementsAre(Pair("a", "alert")));
    EXPECT_THAT(Listed(&Data::GetAllCleanupSessionLocalFolders), ElementsAre(Pair("a", "path")));
  });
  const auto stored = [&] {
    return OpenMessageDB().Rows("select section, value from mmkv where key in ('a', 'a1', 'a2') order by 1");
  };
  EXPECT_THAT(stored(), ElementsAre("mm_blocked_users|1", "mm_buddy_available_alert|alert",
                                    "mm_cleanup_session_local_folder|path", "mm_expanded_group_chats|1",
                                    "mm_expanded_groups|1", "mm_message_draft|draft", "mm_muted_sessions|1",
                                    "mm_private_stickers|1", "msg_markasdelte_sessions|session"));

  ASSERT_TRUE(chat().ClearExpandedGroups() && chat().ClearExpandedGroupChats() &&
              chat().ClearPrivateStickers() && chat().ClearMarkAsDeletedSessions());
  WaitForWorkers();
  EXPECT_THAT(stored(), ElementsAre("mm_blocked_users|1", "mm_buddy_available_alert|alert",
                                    "mm_cleanup_session_local_folder|path", "mm_message_draft|draft",
                                    "mm_muted_sessions|1"));
}

TEST_F(SettingsTest, TheStateAndVersionOfAListAreNotAmongItsEntries) {
  ASSERT_TRUE(chat().SetBlockedUsersState(1) && chat().SetBlockedUsersVersion("1") &&
              chat().SetPrivateStickersState(1));
  EXPECT_THAT(Listed(&Data::GetBlockedUsers), IsEmpty());
  EXPECT_THAT(Listed(&Data::GetPrivateStickers), IsEmpty());
}

TEST_F(SettingsTest, WritesWithNoWaitBetweenThemTakeEffectInOrder) {
  ASSERT_TRUE(chat().AddBlockedUser("again") && chat().AddBlockedUser("gone") &&
              chat().SetBlockedUsersVersion("7"));
  WaitForWorkers();
  ASSERT_EQ(Listed(&Data::GetBlockedUsersVersion), "7");
  ASSERT_TRUE(chat().ClearBlockedUsers() && chat().AddBlockedUser("again"));
  ASSERT_TRUE(chat().SetHotGiphyList({"y", "w"}, Dvn::Time::FromTimeT(1)) &&
              chat().SetHotGiphyList({"y", "x"}, Dvn::Time::FromTimeT(2)));
  ASSERT_TRUE(chat().SetGroupOptions("g", 0) && chat().SetGroupOptions("g", 1));
  ASSERT_TRUE(chat().SetMyAccountList("accounts") && chat().DeleteMyAccountList());
  ASSERT_TRUE(chat().SetTmpPresence({.ids = {"b", "c", "a"}, .removedIds = {"c"}, .version = 3}));

  NowAndAfterARestart([&] {
    Text text;
    EXPECT_FALSE(chat().GetBlockedUsersVersion(text) || chat().GetMyAccountList(text));
    EXPECT_THAT(Listed(&Data::GetBlockedUsers), ElementsAre("again"));
    EXPECT_THAT(Listed(&Data::GetGroupOptions), ElementsAre(Pair("g", 1)));
    std::list<Text> gifs;
    Dvn::Time time;
    EXPECT_TRUE(chat().GetHotGiphyList(gifs, time));
    EXPECT_THAT(gifs, ElementsAre("x", "y"));
    EXPECT_EQ(time, Dvn::Time::FromTimeT(2));
    const TmpPresenceInfo_s presence = Listed(&Data::GetTmpPresence);
    EXPECT_THAT(presence.ids, ElementsAre("a", "b"));
    EXPECT_EQ(presence.version, 3);
  });
  EXPECT_THAT(Section("mm_hot_giphy_info"), ElementsAre("x|2", "y|2"));
  EXPECT_THAT(Section("msg_tmp_presence"), ElementsAre("a|1", "b|1", "version|3"));
}

TEST_F(SettingsTest, AGroupOptionIsOneBitOfAWordThatOnlyClearingCreates) {
  uint32_t option = 9;
  ASSERT_TRUE(chat().SetGroupOptions("absent", 1) && chat().GetGroupOption("absent", option));
  EXPECT_EQ(option, 9);
  ASSERT_TRUE(chat().SetKeyValue("mm_qoro_group_options", "g", 6));
  ASSERT_TRUE(chat().SetGroupOptions("g", 4) && chat().GetGroupOption("g", option));
  EXPECT_EQ(option, 1);
  EXPECT_THAT(Section("mm_qoro_group_options"), ElementsAre("g|7"));
  ASSERT_TRUE(chat().SetKeyValueEx("mm_qoro_group_options", "g", "no number"));
  EXPECT_FALSE(chat().SetGroupOptions("g", 0) || chat().GetGroupOption("g", option));
}

TEST_F(SettingsTest, ClearingAMissingKeyLeavesAnEmptyRowUntilThoseAreDeleted) {
  ASSERT_TRUE(chat().ClearKeyValueMM("missing"));
  EXPECT_THAT(Section("mm"), Contains("missing|"));
  ASSERT_TRUE(chat().SetKeyValueMM("kept", "value") && chat().DeleteEmptyKeyValues());
  EXPECT_THAT(Section("mm"), testing::AllOf(Contains("kept|value"), testing::Not(Contains("missing|"))));
}

TEST_F(SettingsTest, DeletedEmptyValuesAreNotReadBackButLaterOnesAre) {
  Text value;
  ASSERT_TRUE(chat().ClearKeyValueMM("stored") && chat().AddCleanupSessionLocalFolder("stored", ""));
  WaitForWorkers();
  ASSERT_TRUE(chat().GetKeyValueMM("stored", value));
  ASSERT_TRUE(chat().ClearKeyValueMM("queued") && chat().AddCleanupSessionLocalFolder("kept", "path"));
  ASSERT_TRUE(chat().DeleteEmptyKeyValues());
  ASSERT_TRUE(chat().ClearKeyValueMM("later") && chat().AddCleanupSessionLocalFolder("later", ""));

  for (const char* when : {"while queued", "once written"}) {
    SCOPED_TRACE(when);
    EXPECT_FALSE(chat().GetKeyValueMM("stored", value));
    EXPECT_FALSE(chat().GetKeyValueMM("queued", value));
    EXPECT_TRUE(chat().GetKeyValueMM("later", value));
    EXPECT_THAT(Listed(&Data::GetAllCleanupSessionLocalFolders),
                ElementsAre(Pair("kept", "path"), Pair("later", "")));
    WaitForWorkers();
  }
}

// A text ends at its first zero byte: one that begins with it is the empty text, which deletes.
TEST_F(SettingsTest, ATextThatBeginsWithAZeroByteDeletesAsTheEmptyOneDoes) {
  using namespace std::string_literals;
  ASSERT_TRUE(chat().SetKeyValueMM("gone", "value") && chat().SetKeyValueMM("gone", Text("\0tail"s)));
  ASSERT_TRUE(chat().SetMarkUnreadVersion("v1") && chat().SetMarkUnreadVersion(Text("\0v"s)));
  NowAndAfterARestart([&] {
    Text value = "untouched";
    EXPECT_FALSE(chat().GetKeyValueMM("gone", value));
    EXPECT_FALSE(chat().GetMarkUnreadVersion(value));
    EXPECT_EQ(value, "");
  });
  EXPECT_THAT(Section("mm"), testing::Not(Contains("gone|")));
}

TEST_F(SettingsTest, AClosedStoreRefusesEvenWhatAnOpenOneAlwaysAccepts) {
  chat().Uninit();
  int32_t width = 1, height = 2;
  int64_t type = 3;
  Text text = "passed";
  TmpPresenceInfo_s presence;
  EXPECT_FALSE(chat().GetChatWndSize(width, height) || chat().GetAllFilesSortType(type));
  EXPECT_FALSE(chat().GetClientResource(text) || chat().GetArchiveGroupHash(text));
  EXPECT_EQ(std::tie(width, height, type, text), std::tuple(1, 2, 3, "passed"));
  EXPECT_FALSE(chat().SetRecentChatOption() || chat().SetHotGiphyList({}, {}));
  EXPECT_FALSE(chat().GetTmpPresence(presence) || chat().SetTmpPresence(presence));
  EXPECT_FALSE(chat().SetGroupOptions("g", 1) || chat().AddGroupMembers("g", {}) ||
               chat().MakeAddFileSQLParam({}).IsValid());
  EXPECT_EQ(chat().AddBuddyGroup({.name = "n"}), -1);
  EXPECT_EQ(chat().ReplaceBuddyGroupTransition({}), 0);
}

}  // namespace
}  // namespace qoro_data::test
