/*
 * Tests the store of end-to-end encryption keys, key agreements and devices that chat() hands out.
 * Most tests write, restart and then compare what was read back, so the values must have reached
 * the database. Purges and expiry are measured against the fixture's clock, which the tests also
 * use for creation times. The secret values in the test data contain the word SECRET, and each
 * test ends by checking that the log does not.
 */
#include "chat/chat_fixture.h"

namespace qoro_data::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Key;
using ::testing::Pair;

class KeyStoreTest : public ChatTest {
 protected:
  // Runs after the test body, so it also covers what restarts and deletes have logged. New test
  // data should carry the same word in its secret fields, or a leak would go unnoticed.
  ~KeyStoreTest() override { EXPECT_FALSE(log.Contains("SECRET")); }

  // Asks chat() at each call, so that no test keeps a pointer across a restart.
  IMSGE2EKeyMgr& store() { return *chat().GetE2EKeyMgr(); }

  std::vector<E2EKeyItem_s> Keys() {
    WaitForWorkers();
    std::vector<E2EKeyItem_s> keys;
    EXPECT_TRUE(store().LoadAllKeys(&keys));
    return keys;
  }
  // Taking the member function as an argument lets one helper read both the active and the
  // historic list.
  E2EDevices Devices(bool (IMSGE2EKeyMgr::*list)(E2EDevices*)) {
    WaitForWorkers();
    E2EDevices devices;
    EXPECT_TRUE((store().*list)(&devices));
    return devices;
  }
  static E2EDeviceItem_s Device(const Text& csn, int64_t inactive = 0) {
    return {"a@x",      "device",         csn,
            "cert",     "SECRET pem",     "SECRET psw",
            "raw cert", "SECRET raw pem", "SECRET raw psw",
            inactive};
  }
};

TEST_F(KeyStoreTest, KeysAreKeptBoundDecodedAndExpired) {
  E2EKeyItem_s mine{"t1",  "session", "owner", "SECRET", "SECRET raw", -2, "alias", clock.Now() - 10min, 1,
                    "jid", "csn",     0,       1};
  const E2EKeyItem_s theirs{.tid = "t2", .key = "SECRET", .create_time = clock.Now() - 20min};
  EXPECT_TRUE(store().AddKey(mine));
  EXPECT_TRUE(store().AddKey(theirs));
  EXPECT_FALSE(store().AddKey({.tid = "no key"}));
  RestartChat();
  // The decoded mark is not taken from the added record: it reads back as 0 until SetKeyDecoded is
  // called.
  mine.ck_decoded = 0;
  // Sorted by creation time: `theirs` is 20 minutes old and comes first, although it was added
  // second.
  EXPECT_THAT(Keys(), ElementsAre(theirs, mine));

  store().SetKeyBinded("t1");
  store().SetKeyDecoded("t1");
  // Takes `theirs`, which is 20 minutes old and not bound, and leaves `mine`, which is 10 minutes
  // old and was bound just above. Limits of UINT32_MAX are refused.
  EXPECT_TRUE(store().DeleteExpiredKeys(5, 10));
  EXPECT_FALSE(store().DeleteExpiredKeys(UINT32_MAX, UINT32_MAX));
  mine.ck_binded = mine.ck_decoded = 1;
  EXPECT_THAT(Keys(), ElementsAre(mine));
  store().DeleteAllKeys();
  EXPECT_THAT(Keys(), IsEmpty());
}

TEST_F(KeyStoreTest, AKeyAgreementBelongsToOneClientAndOneOwnDevice) {
  const E2EDHConfigItem_s saved{"client", "a@x", "SECRET", "SECRET raw", "csn"};
  EXPECT_TRUE(store().SaveDHConfig(saved));
  // A configuration without its secret is refused and must not disturb the one saved for the same
  // client.
  EXPECT_FALSE(store().SaveDHConfig({"client", "a@x"}));
  // One second before the clock's time is too early to take the new configuration. The purge
  // further down uses the clock's own time and does take it, so the bound is inclusive.
  store().PurgeDHConfigs(clock.Now().ToTimeT() - 1);
  RestartChat();

  E2EDHConfigItem_s config{.clientid = "client", .my_csn = "csn"};
  EXPECT_TRUE(store().GetDHConfig(config));
  EXPECT_EQ(config, saved);
  config.my_csn = "other";
  EXPECT_FALSE(store().GetDHConfig(config));

  store().PurgeDHConfigs(clock.Now().ToTimeT());
  WaitForWorkers();
  // Starts with an entry, so that the empty result shows that the call clears what the caller
  // passed in.
  std::vector<E2EDHConfigItem_s> all{saved};
  EXPECT_TRUE(store().GetAllDHConfigs(all));
  EXPECT_THAT(all, IsEmpty());
}

TEST_F(KeyStoreTest, DevicesJoinDepartAndArePurged) {
  // Accepted, but missing from the list of active devices further down, which holds only "3".
  EXPECT_TRUE(store().AddActiveDevice({.jid = "a@x", .csn = "0 has no certificate"}));
  store().UpdateDeviceList({{"1", Device("1")}, {"2", Device("2")}, {"3", Device("3")}}, {},
                           {"a@x", 5, "v1"});
  // The second list names departed devices: "1" moves from the active to the historic ones, with
  // 10 as its inactive time. The status of "a@x" is replaced along with it.
  store().UpdateDeviceList({}, {{"1", Device("1", 10)}}, {"a@x", 6, "v2"});
  store().RemoveActiveDevice(Device("2", 20), false);
  RestartChat();
  EXPECT_THAT(Devices(&IMSGE2EKeyMgr::GetAllActiveDevices), ElementsAre(Pair("3", Device("3"))));
  E2EDeviceStatusItem_s status;
  EXPECT_TRUE(store().GetDeviceStatus("a@x", status));
  EXPECT_EQ(status, (E2EDeviceStatusItem_s{"a@x", 6, "v2"}));
  EXPECT_FALSE(store().GetDeviceStatus("b@x", status));

  E2EDeviceItem_s known = Device("1"), unknown = Device("9");
  EXPECT_TRUE(store().GetHistoricDevice(known));
  EXPECT_EQ(known.inactive_time, 10);
  EXPECT_FALSE(store().GetHistoricDevice(unknown));

  // The bound is inclusive: "1" became inactive at 10 and goes, while "2" with 20 stays.
  store().PurgeHistoricDevices(10);
  // With true the device is dropped altogether, whereas "2", removed with false, went to the
  // historic devices.
  store().RemoveActiveDevice(Device("3"), true);
  EXPECT_THAT(Devices(&IMSGE2EKeyMgr::GetAllHistoricDevices), ElementsAre(Key("2")));
  EXPECT_THAT(Devices(&IMSGE2EKeyMgr::GetAllActiveDevices), IsEmpty());

  chat().Uninit();
  E2EDevices devices;
  // After Uninit the store can still be asked, but its reads fail.
  EXPECT_FALSE(store().GetAllActiveDevices(&devices));
}

TEST_F(KeyStoreTest, OlderTablesGainTheirColumnsAndKeepTheirRows) {
  store().AddKey({.tid = "old", .key = "k"});
  chat().Uninit();
  OpenMessageDB().Run(
      "alter table q_c_d_k_111 drop column key_raw; alter table q_c_d_k_111 drop column kms_alias;"
      "alter table msg_dhconfig drop column dh_raw; alter table msg_active_devices drop column psw_raw;");
  OpenChat();

  store().AddKey({.tid = "new", .key = "k", .key_raw = "raw", .create_time = clock.Now()});
  store().SaveDHConfig({"client", "a@x", "dh", "raw"});
  store().UpdateDeviceList({{"1", Device("1")}}, {}, {"a@x"});
  WaitForWorkers();
  // The three tables are joined without a condition. Two keys, one agreement and one device give
  // two rows, with the old key first and its key_raw empty. The other columns show that new writes
  // fill what was added back.
  EXPECT_THAT(OpenMessageDB().Rows(
                  "select tid, key_raw, dh_raw, psw_raw from q_c_d_k_111, msg_dhconfig, msg_active_devices "
                  "order by create_time"),
              ElementsAre("old||raw|SECRET raw psw", "new|raw|raw|SECRET raw psw"));
}

}  // namespace
}  // namespace qoro_data::test
