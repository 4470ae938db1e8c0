#include <thread>

#include "qdata/module/app_properties.h"
#include "support/module_fixture.h"

namespace qoro_data::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

constexpr char kMeetingId[] = "com.qoro.client.saved.meetingid";  // protected in kAppSection only
constexpr char kActiveJid[] = "messenger.activeJID";              // protected in every section

class PropertiesTest : public ModuleTest {
 protected:
  IQoroAppPropData& properties() { return *client().GetAppPropData(); }

  Text Get(const Text& key, const Text& section, bool checkDecrypt = true) {
    Text value;
    return properties().GetKeyValue(key, value, section, true, checkDecrypt) ? value : "(none)";
  }
  std::vector<std::string> StoredKeys(const Text& key) {
    return OpenAppDB().Rows("select key, section from qoro_kv where key like '" + key + "%' order by 1, 2;");
  }
};

TEST_F(PropertiesTest, TypedValuesOutlastARestartAndTemporaryOnesDoNot) {
  ASSERT_TRUE(properties().SetIntValue("int", -5, "s", true));
  ASSERT_TRUE(properties().SetBoolValue("bool", true, "s", false));
  ASSERT_TRUE(properties().SetInt64Value("int64", INT64_MIN, "s", true));
  ASSERT_TRUE(properties().SetTempKeyValue("temp", "t", "s", true));
  Text temporary;
  EXPECT_TRUE(properties().GetTempKeyValue("temp", temporary, "s", false));
  EXPECT_EQ(temporary, "t");
  EXPECT_FALSE(properties().SetIntValue("", 1, "s", true));

  Restart();

  int number = 7;
  bool flag = false;
  int64_t wide = 0;
  EXPECT_FALSE(properties().GetIntValue("int", number, "other section", true));
  EXPECT_FALSE(properties().GetIntValue("int64", number, "s", true));
  EXPECT_EQ(number, 7);
  EXPECT_TRUE(properties().GetIntValue("int", number, "s", true) &&
              properties().GetBoolValue("bool", flag, "s", true) &&
              properties().GetInt64Value("int64", wide, "s", false));
  EXPECT_EQ(std::tuple(number, flag, wide), std::tuple(-5, true, INT64_MIN));
  EXPECT_FALSE(properties().GetTempKeyValue("temp", temporary, "s", true));

  EXPECT_TRUE(properties().DeleteRawKey("int64", "s"));
  std::map<Text, Text> section;
  EXPECT_TRUE(properties().GetSectionValues(section, "s"));
  EXPECT_THAT(section, ElementsAre(Pair("bool", "true"), Pair("int", "-5")));
  EXPECT_TRUE(properties().DeleteSection("s"));
  EXPECT_EQ(Get("int", "s"), "(none)");
}

TEST_F(PropertiesTest, AKeyIsProtectedAndDeletedAccordingToItsSection) {
  properties().AddEncryptedKey(kMeetingId, "other");
  for (const char* key : {kMeetingId, kActiveJid}) {
    for (const char* section : {kAppSection, "other"}) {
      ASSERT_TRUE(properties().SetKeyValue(key, "hush-hush", section, true));
      EXPECT_EQ(Get(key, section), "hush-hush");
    }
  }
  EXPECT_THAT(OpenAppDB().Rows("select key, section from qoro_kv where value like '%hush%';"),
              ElementsAre("com.qoro.client.saved.meetingid|other"));
  EXPECT_THAT(StoredKeys(kActiveJid),
              ElementsAre("messenger.activeJID.enc|QoroChat", "messenger.activeJID.enc|other"));

  EXPECT_TRUE(properties().DeleteKeyValue(kMeetingId, "other", true));
  EXPECT_THAT(StoredKeys(kMeetingId), ElementsAre("com.qoro.client.saved.meetingid.enc|QoroChat"));
  EXPECT_TRUE(properties().DeleteKeyValue(kMeetingId, kAppSection, true));
  EXPECT_THAT(StoredKeys(kMeetingId), IsEmpty());
  EXPECT_TRUE(properties().SetKeyValue(kActiveJid, "", "other", true));
  EXPECT_EQ(Get(kActiveJid, "other"), "(none)");

  EXPECT_FALSE(log.Contains("hush"));
  EXPECT_THAT(folder.FilesContaining("hush"), IsEmpty());
}

TEST_F(PropertiesTest, WithoutTheProtectorOnlyAnUncheckedReadAnswers) {
  ASSERT_TRUE(properties().SetKeyValue(kActiveJid, "after sign-in", "a", true));
  client().MigrateForMeetingTrustCertData(nullptr);
  ASSERT_TRUE(properties().SetKeyValue(kActiveJid, "before sign-in", "b", true));

  EXPECT_EQ(Get(kActiveJid, "a"), "(none)");
  EXPECT_EQ(Get(kActiveJid, "b"), "(none)");
  EXPECT_EQ(Get(kActiveJid, "b", false), "before sign-in");
  EXPECT_FALSE(log.Contains("sign-in"));
}

TEST_F(PropertiesTest, AnEmptyValueUnderAProtectedNameIsStoredForAMissingKeyAndDeletesAStoredOne) {
  client().MigrateForMeetingTrustCertData(nullptr);
  ASSERT_TRUE(properties().SetKeyValue(kMeetingId, "", kAppSection, false));
  EXPECT_EQ(Get(kMeetingId, kAppSection, false), Text(""));
  EXPECT_EQ(Get(kMeetingId, kAppSection), Text(""));
  client().MigrateForMeetingTrustCertData(&protector());
  EXPECT_EQ(Get(kMeetingId, kAppSection), Text(""));
  Restart();
  EXPECT_EQ(Get(kMeetingId, kAppSection), Text(""));
  ASSERT_TRUE(properties().SetKeyValue(kActiveJid, "", "signed in", false));
  EXPECT_EQ(Get(kActiveJid, "signed in"), Text(""));

  // Stored before or after the sign-in, and emptied before it.
  for (const bool storedSignedIn : {true, false}) {
    if (!storedSignedIn) client().MigrateForMeetingTrustCertData(nullptr);
    ASSERT_TRUE(properties().SetKeyValue(kActiveJid, "v", "s", false));
    client().MigrateForMeetingTrustCertData(nullptr);
    ASSERT_TRUE(properties().SetKeyValue(kActiveJid, "", "s", false));
    EXPECT_EQ(Get(kActiveJid, "s", false), "(none)");
    client().MigrateForMeetingTrustCertData(&protector());
    EXPECT_EQ(Get(kActiveJid, "s"), "(none)");
  }
  ASSERT_TRUE(properties().SetKeyValue(kActiveJid, "v", "s", false));
  ASSERT_TRUE(properties().SetKeyValue(kActiveJid, "", "s", false));
  EXPECT_EQ(Get(kActiveJid, "s"), "(none)");
}

// More than a sign-in step would ask the protector for one value at a time.
TEST_F(PropertiesTest, EveryValueSetBeforeTheSignInIsProtectedByIt) {
  constexpr int kValues = 300;
  client().MigrateForMeetingTrustCertData(nullptr);
  for (int i = 0; i < kValues; ++i) {
    const Text number = Dvn::IntToString(i);
    ASSERT_TRUE(properties().SetKeyValue(kActiveJid, "hush-" + number, "s" + number, false));
  }
  client().MigrateForMeetingTrustCertData(&protector());
  for (int i = 0; i < kValues; ++i) {
    const Text number = Dvn::IntToString(i);
    ASSERT_EQ(Get(kActiveJid, "s" + number), "hush-" + number);
  }
  EXPECT_THAT(OpenAppDB().Rows("select key from qoro_kv where value like '%hush%';"), IsEmpty());
}

TEST_F(PropertiesTest, AKeyCanBeProtectedWhileOtherThreadsUseTheProperties) {
  constexpr int kKeys = 200;
  {
    const std::jthread marker([&] {
      for (int i = 0; i < kKeys; ++i) properties().AddEncryptedKey("secret." + Dvn::IntToString(i), "s");
    });
    for (int i = 0; i < kKeys; ++i) {
      const Text key = "plain." + Dvn::IntToString(i);
      ASSERT_TRUE(properties().SetKeyValue(key, "v", "s", false));
      EXPECT_EQ(Get(key, "s"), "v");
    }
  }
  ASSERT_TRUE(properties().SetKeyValue("secret.7", "hush-hush", "s", false));
  EXPECT_EQ(Get("secret.7", "s"), "hush-hush");
  EXPECT_THAT(folder.FilesContaining("hush"), IsEmpty());
}

}  // namespace
}  // namespace qoro_data::test
