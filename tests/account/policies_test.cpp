#include <filesystem>
#include <future>
#include <thread>

#include "account/policy_defaults.h"
#include "platform/process.h"
#include "qdata/account/cloud_policies.h"
#include "qdata/module/app_properties.h"
#include "support/failing_read.h"
#include "support/module_fixture.h"
#include "support/test_protector.h"

namespace qoro_data::test {
namespace {

using Dvn::Value;
using Storage = Dvn::PolicyDescriptor::Storage;
using Type = Value::Type;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kGeneral[] = "com.qoro.pt.settings.general";
constexpr char kAsync[] = "QoroChat_ASYNCREC";
constexpr char kProtectedKey[] = "com.qoro.client.saved.meetingid";

class PoliciesTest : public ModuleTest, public Dvn::IPolicySettingObserver, public qpref::IPolicyObserver {
 protected:
  // Of the boolean policies here, only 0 is true by default. The default general mask has 0x10 and 0x80.
  PoliciesTest() : ModuleTest(NotStarted()) {
    Dvn::RegisterPolicies(
        {
            {Storage::kMaskBit, 0, kGeneral, 0x10, false, Type::kBoolean},
            {Storage::kMaskBit, 1, kGeneral, 0x80, false, Type::kBoolean},
            {Storage::kMaskBit, 5, kGeneral, 0x80000000, false, Type::kBoolean},
            {Storage::kMaskBit, 7, "com.qoro.pt.settings.general.field", 34, true, Type::kBoolean},
            {Storage::kMaskBit, 14, "com.qoro.pt.settings.general.ex.ex", 0x1, false, Type::kBoolean},
            {Storage::kBoolean, 8, "flag", 0, true, Type::kBoolean},
            {Storage::kInteger, 9, "flag as number", 0, false, Type::kBoolean},
            {Storage::kString, 10, "flag as text", 0, false, Type::kBoolean},
            {Storage::kInteger, 11, "number", 0, false, Type::kInteger},
            {Storage::kString, 12, "text", 0, false, Type::kString},
            {Storage::kString, 13, kProtectedKey, 0, false, Type::kString},
            {Storage::kNone, 27, "", 0, false, Type::kString},
        },
        {{"Flag", 8}, {"Number", 11}, {"EnrollToken", 27}, {"Beyond", 669}});
  }

  void OnPolicySettingChanged(const Text& packed, uint32_t store) override {
    passedOn.push_back(Dvn::UInt64ToString(store) + " " + packed);
  }
  void OnPolicyChanged(qpref::IPolicyStoreOfSource* /*store*/, int /*reason*/) override { ++changes; }

  void Init(bool isOwner) {
    Load();
    bool isNew = false;
    ASSERT_TRUE(client().Init(DataDir(), isOwner, isNew));
  }
  IQoroAppPropData& properties() { return *client().GetAppPropData(); }
  qpref::IPolicyStoreOfSource& store(int kind = 0) { return *client().GetUserSettingPolicyStore(kind); }
  IPolicyStoreOfCloudMDM& cloud() { return *client().GetCloudMDMPolicyStore(); }

  // As "id=value id=value ".
  Text Policies(int kind = 0) {
    Text packed;
    Text text;
    store(kind).PackToString(packed);
    Dvn::IPackPolicyUtil::UnpackPolicyItemsFromString(packed, [&](qpref::qPolicyId id, const Text& value) {
      text += Dvn::UInt64ToString(id) + "=" + value + " ";
    });
    return text;
  }
  Text Setting(const Text& key, const Text& section = kAppSection) {
    Text value;
    return properties().GetKeyValue(key, value, section, false, false) ? value : "(none)";
  }
  void Update(qpref::qPolicyId id, const Value& value, bool flush = false) {
    store().UpdatePolicyValue(id, &value, flush);
  }

  std::vector<Text> passedOn;
  int changes = 0;
};

TEST(PolicyDefaultsTest, ThreeDefaultsDependOnTheMasterFeatures) {
  std::map<std::optional<bool>, int> counts;
  std::vector<qpref::qPolicyId> dependent;
  for (qpref::qPolicyId id = 0; id <= qpref::kMaxPolicyId; ++id) {
    ++counts[DefaultPolicyValue(id, 61)];
    if (DefaultPolicyValue(id, 61) != DefaultPolicyValue(id, 0)) dependent.push_back(id);
  }
  EXPECT_EQ(counts[true], 79);
  EXPECT_EQ(counts[false], 292);
  EXPECT_THAT(dependent, ElementsAre(482, 495, 504));
  EXPECT_EQ(DefaultPolicyValue(495, 0), true);
}

TEST_F(PoliciesTest, AFirstStartCountsWhatDiffersFromTheDefaultsAsTheUsersChoice) {
  Start();
  for (const char* section : {kAppSection, kAsync}) {
    EXPECT_EQ(Setting(kGeneral, section), "2363792");
    EXPECT_EQ(Setting(kGeneral + Text(".user.action"), section), "128");
    EXPECT_EQ(Setting(kGeneral + Text(".ex.ex.user.action"), section), "0");
    EXPECT_EQ(Setting("com.qoro.meeting.timers.type", section), "1");
  }
  EXPECT_EQ(Policies(0), "1=1 ");
  EXPECT_EQ(Policies(1), "1=1 ");
  EXPECT_EQ(client().GetUserSettingPolicyStore(2), nullptr);
}

TEST_F(PoliciesTest, OldSettingsAreMigratedAndStayInTheirOwnStore) {
  OpenAppDB().Run(
      "create table qoro_kv (key text, value text, section text);"
      "insert into qoro_kv values ('com.qoro.meeting.clean.async.data', 'true', 'QoroChat'),"
      " ('com.qoro.pt.settings.general', '0', 'QoroChat'), ('com.qoro.pt.settings.general.user.action', '16', 'QoroChat'),"
      " ('com.qoro.pt.settings.general.ex', '262153', 'QoroChat'), ('settings.light.adaption.value', '128', 'QoroChat'),"
      " ('com.qoro.pt.settings.general', '16', 'QoroChat_ASYNCREC'), ('settings.light.adaption.value', '300', 'QoroChat_ASYNCREC');");
  Start();
  EXPECT_EQ(Setting(kGeneral), Dvn::IntToString(0x100));
  EXPECT_EQ(Setting(kGeneral + Text(".ex")), Dvn::IntToString(0x40001));
  EXPECT_EQ(Setting(kGeneral + Text(".ex.ex")), Dvn::IntToString(0xE000));
  EXPECT_EQ(Setting("com.qoro.meeting.timers.type"), "2");
  EXPECT_EQ(Setting("settings.light.adaption.value"), "(none)");
  EXPECT_EQ(Setting("settings.light.adaption.value.new"), "50");
  EXPECT_EQ(Setting("settings.light.adaption.value.new", kAsync), "100");
  EXPECT_EQ(Policies(0), "0=0 ");
  EXPECT_EQ(Policies(1), "");
}

TEST_F(PoliciesTest, WrittenSettingsBecomePoliciesAlsoAfterARestart) {
  Start();
  store().SetPolicyObserver(this);
  properties().SetBoolValue("flag", true, kAppSection, false);  // inverted, and so the default
  properties().SetKeyValue("text", "", kAppSection, false);
  properties().SetIntValue("number", 1, "another section", false);
  EXPECT_EQ(changes, 0);

  for (int round = 0; round < 2; ++round) {
    properties().SetIntValue(kGeneral, static_cast<int>(0x80000010), kAppSection, false);
    properties().SetBoolValue("flag", false, kAppSection, false);
    properties().SetIntValue("flag as number", 1, kAppSection, false);
    properties().SetKeyValue("flag as text", "true", kAppSection, false);
    properties().SetIntValue("number", -4, kAppSection, false);
    properties().SetKeyValue("text", "1:2:3", kAppSection, false);
    EXPECT_EQ(changes, 6);
  }
  const Text expected = "1=0 5=1 8=1 9=1 10=1 11=-4 12=1:2:3 ";
  EXPECT_EQ(Policies(), expected);
  EXPECT_EQ(Policies(1), "1=1 ");
  Restart();
  EXPECT_EQ(Policies(), expected);

  properties().SetKeyValue("text", "", kAppSection, false);
  EXPECT_EQ(store().GetPolicyValue(12, nullptr), nullptr);
}

// Each bit that the user turns, on or off, and back.
TEST_F(PoliciesTest, AUsersChoiceOfAMaskBitStaysItsPolicyAfterARestart) {
  Start();
  const struct {
    uint32_t mask;
    const char* policies;
  } choices[] = {
      {0x241190 | 0x80000000, "1=1 5=1 "},
      {0x241110 | 0x80000000, "1=0 5=1 "},
      {0x241110, "1=0 5=0 "},
      {0x241100, "0=0 1=0 5=0 "},
  };
  for (const auto& choice : choices) {
    SCOPED_TRACE(choice.policies);
    ASSERT_TRUE(properties().SetIntValue(kGeneral, static_cast<int>(choice.mask), kAppSection, false));
    EXPECT_EQ(Policies(), Text(choice.policies));
    Restart();
    EXPECT_EQ(Policies(), Text(choice.policies));
  }
}

// After the host deleted the section of the settings, a policy's write makes the general mask and its
// record of the user's choices again; the user's later choice of a bit of another mask, whose record went
// too, is recorded, and is its policy after a restart (policy 14 has no default, so none before).
TEST_F(PoliciesTest, AUsersChoiceOfAMaskBitWhoseRecordWentWithItsSectionStaysItsPolicyAfterARestart) {
  constexpr char kExEx[] = "com.qoro.pt.settings.general.ex.ex";
  Start();
  ASSERT_TRUE(properties().DeleteSection(kAppSection));
  Update(1, Value::CreateBooleanValue(true));
  ASSERT_TRUE(properties().SetIntValue(kExEx, 0x1, kAppSection, false));
  EXPECT_EQ(Setting(kExEx + Text(".user.action")), "1");
  Restart();
  EXPECT_EQ(Policies(), "1=1 14=1 ");
}

// A field bit becomes a policy once one is written into it; the user's later setting of it is that policy,
// at once as after a restart.
TEST_F(PoliciesTest, AUsersSettingOfAFieldBitThatIsAPolicyIsItsPolicyAtOnce) {
  constexpr char kField2[] = "com.qoro.pt.settings.general.field2";
  Start();
  ASSERT_TRUE(properties().SetIntValue(kField2, 2, kAppSection, false));
  EXPECT_EQ(Policies(), "1=1 ");
  Update(7, Value::CreateBooleanValue(true));
  EXPECT_EQ(Setting(kField2), "0");
  for (const int setting : {2, 0, 3}) {
    SCOPED_TRACE(setting);
    store().SetPolicyObserver(this);
    const Text expected = setting & 2 ? "1=1 7=0 " : "1=1 7=1 ";
    ASSERT_TRUE(properties().SetIntValue(kField2, setting, kAppSection, false));
    EXPECT_EQ(Policies(), expected);
    Restart();
    EXPECT_EQ(Policies(), expected);
  }
  EXPECT_EQ(changes, 3);
}

TEST_F(PoliciesTest, AnObserverMayBeFreedOnceAnotherIsSetWhileAnotherThreadWritesSettings) {
  struct Counter : qpref::IPolicyObserver {
    void OnPolicyChanged(qpref::IPolicyStoreOfSource* /*store*/, int /*reason*/) override { ++heard; }
    int heard = 0;
  };
  Start();
  std::atomic<int> writes = 0;
  std::atomic<bool> done = false;
  std::jthread writer([&] {
    for (int n = 0; !done; ++n) {
      properties().SetIntValue("number", n, kAppSection, false);
      ++writes;
    }
  });
  while (writes < 300) {
    auto observer = std::make_unique<Counter>();
    store().SetPolicyObserver(observer.get());
    store().SetPolicyObserver(nullptr);
  }
  done = true;
}

// Settings that stand for policies are written by one thread, other settings by another at the same time: the
// user's change of a mask bit is recorded as the user's choice all the same, and the policy's own writes are
// not taken for the other thread's.
TEST_F(PoliciesTest, AUsersChoiceOfAMaskBitBesideAnotherThreadsWritesOfOtherSettingsIsRecorded) {
  Start();
  const Text actions = kGeneral + Text(".user.action");
  std::atomic<bool> done = false;
  std::jthread writer([&] {
    for (int n = 0; !done; ++n) {
      properties().SetKeyValue("k0", Dvn::IntToString(n), kAppSection, false);
      properties().DeleteKeyValue("k1", kAppSection, false);
      properties().SetIntValue("k2", n, kAppSection, false);
    }
  });
  int lost = 0;
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(properties().SetIntValue(actions, 128, kAppSection, false));
    int mask = 0;
    ASSERT_TRUE(properties().GetIntValue(kGeneral, mask, kAppSection, false));
    ASSERT_TRUE(properties().SetIntValue(kGeneral, mask ^ static_cast<int>(0x80000000), kAppSection, false));
    if (Setting(actions) != Dvn::IntToString(static_cast<int>(0x80000080))) ++lost;
    Update(11, Value::CreateIntegerValue(round));
  }
  done = true;
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(Setting("number"), "19");
}

// Two users' threads turn a bit of two masks at once, and the policy thread reads and updates policies
// meanwhile: each choice is recorded, and the policies read back what the settings hold.
TEST_F(PoliciesTest, ChoicesOfBitsOfTwoMasksOnTwoThreadsAtOnceAreEachRecorded) {
  Start();
  const auto turn = [&](const Text& mask, uint32_t bit) {
    const Text actions = mask + ".user.action";
    int lost = 0;
    for (int round = 0; round < 100; ++round) {
      int stored = 0;
      if (!properties().SetIntValue(actions, 0, kAppSection, false) ||
          !properties().GetIntValue(mask, stored, kAppSection, false) ||
          !properties().SetIntValue(mask, stored ^ static_cast<int>(bit), kAppSection, false) ||
          Setting(actions) != Dvn::UInt64ToString(bit))
        ++lost;
    }
    return lost;
  };
  std::atomic<bool> done = false;
  std::jthread reader([&] {
    for (int n = 0; !done; ++n) {
      store().GetPolicyValue(1, nullptr);
      Update(11, Value::CreateIntegerValue(n));
      Text packed;
      store().PackToString(packed);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  auto other = std::async(std::launch::async, [&] { return turn(kGeneral + Text(".ex.ex"), 0x1); });
  EXPECT_EQ(turn(kGeneral, 0x80), 0);
  EXPECT_EQ(other.get(), 0);
  done = true;
  reader.join();
  // Each bit is back where it began, as its policy says, and after a restart each is the user's choice.
  const auto holds = [&](qpref::qPolicyId id, bool value) {
    const Value* held = store().GetPolicyValue(id, nullptr);
    return held && *held == Value::CreateBooleanValue(value);
  };
  EXPECT_TRUE(holds(1, true));
  Restart();
  EXPECT_TRUE(holds(1, true));
  EXPECT_TRUE(holds(14, false));
}

TEST_F(PoliciesTest, UpdatedPoliciesBecomeSettingsAndArePassedOnAtAFlush) {
  Start();
  store().SetPolicyObserver(this);
  client().SetPolicySettingObserver(this);
  for (const qpref::qPolicyId id : {0, 7, 8, 9, 10, 669}) Update(id, Value::CreateBooleanValue(false));
  EXPECT_THAT(passedOn, IsEmpty());
  Update(11, Value::CreateIntegerValue(42), /*flush=*/true);
  Update(12, Value::CreateStringValue("hello"), /*flush=*/true);

  EXPECT_THAT(passedOn, ElementsAre("0 0:1:07:1:08:1:09:1:010:1:011:2:42", "0 12:5:hello"));
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(Setting(kGeneral), Dvn::IntToString(0x241180));
  EXPECT_EQ(Setting("com.qoro.pt.settings.general.field2"), "2");
  EXPECT_EQ(Setting("flag") + Setting("flag as number") + Setting("flag as text"), "true0false");
  const Text expected = "0=0 1=1 7=0 8=0 9=0 10=0 11=42 12=hello ";
  EXPECT_EQ(Policies(), expected);
  Restart();
  EXPECT_EQ(Policies(), expected);
}

TEST_F(PoliciesTest, OnlyTheOwnerWritesUnpackedPoliciesBack) {
  const Text packed = "9:1:110:4:true11:1:x12:2:hi99:1:1669:1:1";
  Start();
  Init(/*isOwner=*/false);
  EXPECT_FALSE(store().UnpackFromString("12:2:hi11:9:1"));
  EXPECT_EQ(Policies(), "");
  EXPECT_TRUE(store().UnpackFromString(packed));
  EXPECT_EQ(Policies(), "9=1 10=0 12=hi ");
  EXPECT_EQ(Setting("text"), "(none)");

  Start();
  EXPECT_TRUE(store().UnpackFromString(packed));
  EXPECT_EQ(OpenAppDB().Value("select value from qoro_kv where key='text';"), "hi");

  Dvn::SetProcessInfo({.type = 29});
  Init(/*isOwner=*/false);
  EXPECT_EQ(Policies(0), "1=1 9=1 10=0 12=hi ");
  EXPECT_EQ(Policies(1), "");
}

TEST_F(PoliciesTest, AnUnpackBesideTheHostsTransactionWaitsForItsEnd) {
  Start();
  EXPECT_FALSE(SplitsTheHostsTransaction([this] { EXPECT_TRUE(store().UnpackFromString("12:2:hi")); }));
  EXPECT_EQ(Setting("text"), "hi");
  EXPECT_EQ(Setting("host.first.half"), "written");
}

// The host's transaction on another thread outlasts the wait for it.
TEST_F(PoliciesTest, AnUnpackThatCannotStoreItsPoliciesChangesNothingAndTheNextOneApplies) {
  Start();
  ASSERT_TRUE(store().UnpackFromString("12:2:hi"));
  const Text before = Policies();
  std::promise<void> open, done;
  std::future<bool> host = std::async(std::launch::async, [&, finished = done.get_future()] {
    const bool begun = client().BeginTransaction(false) &&
                       properties().SetKeyValue("host.value", "written", kAppSection, false);
    open.set_value();
    finished.wait();
    return client().CommitTransaction() && begun;
  });
  open.get_future().wait();
  EXPECT_FALSE(store().UnpackFromString("12:2:ho11:2:42"));
  EXPECT_EQ(Policies(), before);
  done.set_value();
  EXPECT_TRUE(WithinBound(host, "the host's transaction"));
  EXPECT_EQ(Setting("text"), "hi");
  EXPECT_EQ(Setting("number"), "(none)");

  EXPECT_TRUE(store().UnpackFromString("12:2:ho11:2:42"));
  Restart();
  EXPECT_EQ(Setting("text"), "ho");
  EXPECT_EQ(Setting("number"), "42");
  EXPECT_EQ(Setting("host.value"), "written");
}

TEST_F(PoliciesTest, AnUnpackThatMeetsAFailedReadStoresAllOfItsSettingsOrNone) {
  // Bit 0x10 off, 0x80000000 on, a number and a text.
  const Text packed = "0:1:05:1:111:2:4212:2:hi";
  const auto stored = [this] {
    return Setting(kGeneral) + " " + Setting(kGeneral + Text(".user.action")) + " " + Setting("number") +
           " " + Setting("text");
  };
  Start();
  const Text before = stored() + " / " + Policies();
  bool unpacked = false;
  FailEachRead([&] { unpacked = store().UnpackFromString(packed); },
               [&] {
                 if (unpacked) {
                   EXPECT_EQ(stored() + " / " + Policies(), Dvn::IntToString(0x80241180) + " " +
                                                                Dvn::IntToString(0x80000090) +
                                                                " 42 hi / 0=0 1=1 5=1 11=42 12=hi ");
                 } else {
                   EXPECT_EQ(stored() + " / " + Policies(), before);
                 }
                 Stop();
                 std::filesystem::remove_all(DataDir().str());
                 std::filesystem::create_directories(DataDir().str());
                 Start();
               });
}

// The host's transaction on another thread outlasts the wait for it.
TEST_F(PoliciesTest, APolicyUpdatedBesideTheHostsTransactionAgreesWithItsSettingAlsoAfterARestart) {
  Start();
  Update(12, Value::CreateStringValue("hi"));
  std::promise<void> open, done;
  std::future<bool> host = std::async(std::launch::async, [&, finished = done.get_future()] {
    const bool begun = client().BeginTransaction(false) &&
                       properties().SetKeyValue("host.value", "written", kAppSection, false);
    open.set_value();
    finished.wait();
    return client().CommitTransaction() && begun;
  });
  open.get_future().wait();
  Update(12, Value::CreateStringValue("ho"));
  Update(0, Value::CreateBooleanValue(false));
  done.set_value();
  EXPECT_TRUE(WithinBound(host, "the host's transaction"));
  for (const bool restarted : {false, true}) {
    if (restarted) Restart();
    EXPECT_EQ("12=" + Setting("text") + " " + Setting(kGeneral), "12=hi " + Dvn::IntToString(0x241190));
    EXPECT_EQ(Policies(), "1=1 12=hi ");
  }
}

// Each call of the protector waits for another thread to read a setting, which it could not do inside the
// transaction of the policy's write.
TEST_F(PoliciesTest, AProtectedSettingOfAPolicyIsProtectedOutsideTheTransactionOfItsWrite) {
  Start();
  ASSERT_TRUE(properties().SetKeyValue("served", "yes", kAppSection, false));
  ServedElsewhere keys;
  client().MigrateForMeetingTrustCertData(&keys);
  keys.beside = [this] { return Setting("served") == "yes"; };
  Update(13, Value::CreateStringValue("123"));
  EXPECT_TRUE(store().UnpackFromString("13:3:456"));
  EXPECT_FALSE(keys.unserved);
  EXPECT_GT(keys.calls, 0);
  EXPECT_EQ(Policies(), "1=1 13=456 ");
  Init(/*isOwner=*/true);
  client().MigrateForMeetingTrustCertData(&keys);
  EXPECT_EQ(Policies(), "1=1 13=456 ");
  client().MigrateForMeetingTrustCertData(nullptr);
}

TEST_F(PoliciesTest, UnpacksLeaveTheHostsTransactionsOnAnotherThreadAlone) {
  Start();
  std::future<bool> host = std::async(std::launch::async, [this] {
    bool all = true;
    for (int i = 0; i < 20; ++i) {
      all = client().BeginTransaction(false) &&
            properties().SetIntValue("host.count", i, kAppSection, false) && client().CommitTransaction() &&
            all;
    }
    return all;
  });
  for (int i = 10; i < 30; ++i) EXPECT_TRUE(store().UnpackFromString("11:2:" + Dvn::IntToString(i)));
  EXPECT_TRUE(WithinBound(host, "the host's transactions"));
  EXPECT_EQ(Setting("host.count"), "19");
  EXPECT_EQ(Setting("number"), "29");
}

TEST_F(PoliciesTest, AProtectedSettingBecomesAPolicyAtSignIn) {
  Start();
  properties().SetKeyValue(kProtectedKey, "123", kAppSection, false);
  Init(/*isOwner=*/true);
  store().SetPolicyObserver(this);
  client().SetPolicySettingObserver(this);
  EXPECT_EQ(store().GetPolicyValue(13, nullptr), nullptr);

  client().MigrateForMeetingTrustCertData(&protector());
  client().MigrateForMeetingTrustCertData(&protector());
  EXPECT_EQ(changes, 1);
  EXPECT_THAT(passedOn, ElementsAre("0 13:3:123"));
}

// A protector of another key store cannot read it: it waits for the next sign-in rather than become a policy
// of the text as stored.
TEST_F(PoliciesTest, AProtectedSettingThatTheProtectorCannotReadWaitsForTheNextSignIn) {
  Start();
  properties().SetKeyValue(kProtectedKey, "123", kAppSection, false);
  TestProtector another;
  for (const bool restarted : {false, true}) {
    SCOPED_TRACE(restarted ? "handed over before the start" : "at sign-in");
    Init(/*isOwner=*/true);
    if (restarted) {
      // As a host does that keeps its protector across the module's end.
      client().MigrateForMeetingTrustCertData(&another);
      Init(/*isOwner=*/true);
    }
    client().MigrateForMeetingTrustCertData(&another);
    EXPECT_EQ(store().GetPolicyValue(13, nullptr), nullptr);
    client().MigrateForMeetingTrustCertData(&protector());
    EXPECT_EQ(Policies(), "1=1 13=123 ");
  }
}

TEST_F(PoliciesTest, CloudListsAreStoredProtectedAndLoadedAtSignIn) {
  Start();
  EXPECT_TRUE(cloud().UpdatePolicy("Number", "1", true) &&
              cloud().SetTag("secret tag", /*clearPolicies=*/true) &&
              cloud().UpdatePolicy("Flag", "true", true) && cloud().UpdatePolicy("Number", "7", false) &&
              cloud().SetDevToken("secret token") && cloud().SetDomain("secret domain"));
  EXPECT_FALSE(cloud().UpdatePolicy("Number", "seven", true) || cloud().UpdatePolicy("Unknown", "1", true) ||
               cloud().UpdatePolicy("Beyond", "1", true) || cloud().UpdatePolicy("EnrollToken", "", true));
  Text tag;
  EXPECT_FALSE(cloud().GetTag(tag));
  EXPECT_TRUE(cloud().SaveAndSync());
  EXPECT_THAT(
      OpenAppDB().Rows(
          "select key from qoro_kv where section='cloudmdm' and (key not like '%.enc' or value like '%secret%');"),
      IsEmpty());

  struct Listener : IPolicyLoadListener {
    void OnBeforeLoadPolicies() override { ++calls; }
    int calls = 0;
  } listener;
  Init(/*isOwner=*/true);
  client().SetPolicySettingObserver(this);
  cloud().SetLoadListener(&listener);
  client().MigrateForMeetingTrustCertData(&protector());
  EXPECT_EQ(listener.calls, 1);
  EXPECT_THAT(passedOn, ElementsAre("512 8:1:1", "8 11:1:7"));
  Text token;
  Text domain;
  EXPECT_TRUE(cloud().GetTag(tag) && cloud().GetDevToken(token) && cloud().GetDomain(domain));
  EXPECT_THAT((std::vector{tag, token, domain}), ElementsAre("secret tag", "secret token", "secret domain"));

  Init(/*isOwner=*/false);
  client().MigrateForMeetingTrustCertData(&protector());
  EXPECT_FALSE(cloud().GetTag(tag) || cloud().SetDomain("other") || cloud().SaveAndSync());
  EXPECT_EQ(cloud().GetMandatoryStore()->GetPolicyValue(8), nullptr);
  EXPECT_TRUE(cloud().UpdatePolicy("Flag", "true", true));
}

// A policy's text ends at its first zero byte, as the lists keep it also where they wait in the clear for a
// protector.
TEST_F(PoliciesTest, APolicysTextEndsAtItsFirstZeroByteAsTheListsKeepIt) {
  using namespace std::string_literals;
  Start();
  client().MigrateForMeetingTrustCertData(nullptr);
  EXPECT_FALSE(cloud().UpdatePolicy("EnrollToken", Text("\0tail"s), false));
  ASSERT_TRUE(cloud().UpdatePolicy("EnrollToken", Text("token\0tail"s), false) && cloud().SaveAndSync());
  Text token;
  EXPECT_TRUE(cloud().GetEnrollTokenPolicy(token));
  EXPECT_EQ(token, Text("token"));

  Init(/*isOwner=*/true);
  client().MigrateForMeetingTrustCertData(&protector());
  token = {};
  EXPECT_TRUE(cloud().GetEnrollTokenPolicy(token));
  EXPECT_EQ(token, Text("token"));
}

TEST_F(PoliciesTest, TheTagIsNotStoredWithoutItsLists) {
  Start();
  OpenAppDB().Run(
      "create trigger fail before insert on qoro_kv when new.key='cloudmdm_list.enc' begin select raise(abort, 'no'); end;");
  client().SetPolicySettingObserver(this);
  Text tag = "tag";
  cloud().SetTag(tag, false);
  EXPECT_FALSE(cloud().SaveAndSync());
  EXPECT_FALSE(cloud().GetTag(tag));
  EXPECT_EQ(passedOn.size(), 2u);
}

TEST_F(PoliciesTest, ANewEnrolmentTokenRaisesTheEnrolmentFlag) {
  Start();
  bool enroll = true;
  EXPECT_FALSE(cloud().GetEnrollFlag(enroll));
  ASSERT_TRUE(cloud().SetEnrollFlag(false) && cloud().SetEnrollToken("first") &&
              cloud().UpdatePolicy("EnrollToken", "first", false) && cloud().SaveAndSync());
  EXPECT_TRUE(cloud().GetEnrollFlag(enroll));
  EXPECT_FALSE(enroll);

  ASSERT_TRUE(cloud().UpdatePolicy("EnrollToken", "second", true) && cloud().SaveAndSync());
  EXPECT_TRUE(cloud().GetEnrollFlag(enroll));
  EXPECT_TRUE(enroll);
  EXPECT_EQ(Setting("cloudmdm_enroll_flag", "cloudmdm"), "true");
}

// Before sign-in the token and the flag wait under their plain names, where the token cannot be read as a
// protected one: that is no other token than the one that the policies ask for.
TEST_F(PoliciesTest, ATokenThatCannotBeReadLeavesTheEnrolmentFlag) {
  Start();
  client().MigrateForMeetingTrustCertData(nullptr);
  ASSERT_TRUE(cloud().SetEnrollToken("first") && cloud().SetEnrollFlag(false) &&
              cloud().UpdatePolicy("EnrollToken", "first", true) && cloud().SaveAndSync());
  bool enroll = true;
  EXPECT_FALSE(cloud().GetEnrollFlag(enroll));
  EXPECT_FALSE(enroll);
  EXPECT_EQ(Setting("cloudmdm_enroll_flag", "cloudmdm"), "false");

  client().MigrateForMeetingTrustCertData(&protector());
  EXPECT_TRUE(cloud().GetEnrollFlag(enroll));
  EXPECT_FALSE(enroll);
}

}  // namespace
}  // namespace qoro_data::test
