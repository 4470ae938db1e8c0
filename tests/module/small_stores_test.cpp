#include <cstdlib>
#include <ctime>
#include <thread>

#include "qdata/module/cert_store.h"
#include "qdata/module/client_actions.h"
#include "qdata/module/codec_strategy.h"
#include "qdata/module/key_versions.h"
#include "qdata/phone/ringtone_config_data.h"
#include "support/module_fixture.h"

namespace qoro_data::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using SmallStoresTest = ModuleTest;

TEST_F(SmallStoresTest, CertificatesAreStoredUnlessIncomplete) {
  CertItem cert{.serialNumber = "sn",
                .issuer = "issuer",
                .fingerprint = "old",
                .caFingerprint = "ca",
                .requestingHost = "host",
                .dnsName = "dns"};
  std::list<CertItem> batch(5, cert);
  auto incomplete = batch.begin();
  for (const auto field : {&CertItem::issuer, &CertItem::fingerprint, &CertItem::dnsName})
    (*incomplete++.*field).Clear();
  // A text ends at its first zero byte as it is stored, so this one stores no DNS name.
  using namespace std::string_literals;
  CertItem hidden = cert;
  hidden.dnsName = "\0dns"s;
  EXPECT_FALSE(client().GetCertStore()->AddCertItem(hidden));
  batch.push_back(hidden);
  EXPECT_FALSE(client().AddCertItems({}));
  EXPECT_TRUE(client().AddCertItems(batch));
  EXPECT_TRUE(client().GetCertStore()->ReplaceFingerprint("new", "old"));

  Restart();
  std::list<CertItem> stored;
  EXPECT_TRUE(client().GetCertStore()->QueryAllCertItems(&stored));
  cert.fingerprint = "new";
  EXPECT_THAT(stored, ElementsAre(cert, cert));
  EXPECT_EQ(OpenAppDB().Value("select sn, fp, cafp, dns, issuer, req_host from q_cert_info limit 1;"),
            "sn|new|ca|dns|issuer|host");
}

TEST_F(SmallStoresTest, ActionsAreFoundByIdAndType) {
  const ClientActionItem first{UINT32_MAX, 1, "a", "b", "c", "d", "e", 1LL << 40};
  const ClientActionItem second{.type = 7, .id = 2};
  EXPECT_EQ(client().GetClientActionData()->AddAction(first), 1);
  EXPECT_EQ(client().GetClientActionData()->AddAction({.type = 7}), 2);

  Restart();
  IQoroClientActionData& actions = *client().GetClientActionData();
  ClientActionItem found;
  EXPECT_TRUE(actions.GetAction(1, found));
  EXPECT_FALSE(actions.GetAction(3, found));
  EXPECT_EQ(found, first);
  std::list<ClientActionItem> list;
  EXPECT_TRUE(actions.GetActionsByType(-1, list));
  EXPECT_TRUE(actions.DeleteAction(1));
  EXPECT_FALSE(actions.DeleteAction(kNoActionId));
  EXPECT_TRUE(actions.GetAllActions(list));
  EXPECT_THAT(list, ElementsAre(first, second));
  EXPECT_TRUE(actions.DeleteAllActions());
  EXPECT_FALSE(actions.GetAction(2, found));

  OpenAppDB().Run("drop table qoro_client_action;");
  EXPECT_EQ(actions.AddAction(first), -1);
  EXPECT_FALSE(actions.GetActionsByType(7, list) || actions.GetAllActions(list) ||
               actions.DeleteAllActions());
}

TEST_F(SmallStoresTest, AnInsertWaitsForAReaderAndGivesNoIdUntilItIsCommitted) {
  RawDB reader = OpenAppDB();
  reader.Run("begin; select * from qoro_kv;");
  clock.OnSleep([] {});
  CodecStrategyItem strategy;
  EXPECT_EQ(client().GetClientActionData()->AddAction({}), -1);
  EXPECT_FALSE(client().GetCodecStrategyData()->CreateStrategy(strategy));
  EXPECT_THAT(reader.Rows("select id from qoro_client_action union all select id from codec_strategy;"),
              IsEmpty());

  clock.OnSleep([&] { reader.Run("commit;"); });
  EXPECT_EQ(client().GetClientActionData()->AddAction({}), 1);
  clock.OnSleep(nullptr);
}

TEST_F(SmallStoresTest, StoresOnDifferentThreadsEachGetTheIdsOfTheirOwnRows) {
  const auto addRows = [](const std::function<int64_t()>& add) {
    return std::jthread([add] {
      for (int id = 1; id <= 40; ++id) ASSERT_EQ(add(), id);
    });
  };
  const auto actions = addRows([this] { return client().GetClientActionData()->AddAction({}); });
  const auto strategies = addRows([this] {
    CodecStrategyItem item;
    return client().GetCodecStrategyData()->CreateStrategy(item) ? item.id : -1;
  });
  const auto ringtones = addRows([this] {
    ContactRingtoneItem_s item;
    return client().GetRingtoneConfigData()->AddContactRingtone(item) ? item.id : -1;
  });
}

TEST_F(SmallStoresTest, TheActionLogCanBeCleared) {
  RawDB db = OpenAppDB();
  db.Run("insert into qoro_action_logs (cmd) values ('old');");
  EXPECT_TRUE(client().GetClientActionLogData()->ClearAllLogs());
  EXPECT_THAT(db.Rows("select * from qoro_action_logs;"), IsEmpty());
}

TEST_F(SmallStoresTest, CodecStrategiesAreFoundByNameAndChangedById) {
  setenv("TZ", "EAST-2", 1);
  tzset();
  const int64_t created = clock.Now().ToTimeT() - 2 * 3600;
  IQoroCodecStrategyData& strategies = *client().GetCodecStrategyData();
  CodecStrategyItem item{.strategy = "s", .type = "t", .name = "n", .value = "first"};
  CodecStrategyItem other{.strategy = "s", .type = "t", .name = "other"};
  ASSERT_TRUE(strategies.CreateStrategy(item) && strategies.CreateStrategy(item) &&
              strategies.CreateStrategy(other));
  clock.Advance(10s);
  item.value = "second";
  EXPECT_TRUE(strategies.UpdateStrategy(item));
  EXPECT_FALSE(strategies.UpdateStrategy({.id = 99}));
  unsetenv("TZ");
  tzset();

  std::list<CodecStrategyItem> found;
  EXPECT_TRUE(strategies.QueryStrategy(item, found));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found.front().value, "first");
  EXPECT_EQ(
      std::tuple(found.back().id, found.back().create_time, found.back().update_time, found.back().value),
      std::tuple(2, created, created + 10, "second"));

  OpenAppDB().Run("update codec_strategy set value=null;");
  EXPECT_FALSE(strategies.QueryStrategy(item, found));
  EXPECT_TRUE(log.Contains("the column type does not match"));
}

TEST_F(SmallStoresTest, AnEmptyMailAccountStandsForAllKeyVersionsOfTheModule) {
  IQoroLocalDBEncryptOrDecryptKeyManager& keys = *client().GetLocalDBEncryptOrDecryptKeyManager();
  const auto versions = [&](const LocalDBKeyOwner& owner) {
    Text text;
    EXPECT_TRUE(keys.QueryKeyVersions(owner, text));
    return text;
  };
  ASSERT_TRUE(keys.AddLocalDBEncryptOrDecryptKey({"ada", "chat"}, "2") &&
              keys.AddLocalDBEncryptOrDecryptKey({"ada", "mail", "home"}, "10") &&
              keys.AddLocalDBEncryptOrDecryptKey({"ada", "mail", "work"}, "2"));
  EXPECT_FALSE(keys.AddLocalDBEncryptOrDecryptKey({"ada", "mail"}, "3"));
  EXPECT_FALSE(keys.AddLocalDBEncryptOrDecryptKey({"bob", "mail"}, ""));
  EXPECT_FALSE(keys.UpdateLocalDBEncryptOrDecryptKey({"bob", "mail"}, "3"));
  EXPECT_FALSE(keys.UpdateLocalDBEncryptOrDecryptKey({"ada"}, "3"));
  EXPECT_FALSE(keys.DeleteLocalDBEncryptOrDecryptKey({}));
  EXPECT_EQ(versions({}), "10;2;");
  EXPECT_EQ(versions({.mailAccount = "not_mail"}), "2;");

  EXPECT_TRUE(keys.UpdateLocalDBEncryptOrDecryptKey({"ada", "mail", "work"}, "4"));
  EXPECT_EQ(versions({"ada", "mail"}), "10;4;");
  EXPECT_TRUE(keys.UpdateLocalDBEncryptOrDecryptKey({"ada", "mail"}, "5"));
  EXPECT_EQ(versions({"ada"}), "2;5;");
  EXPECT_TRUE(keys.DeleteLocalDBEncryptOrDecryptKey({"ada", "mail"}));
  EXPECT_FALSE(keys.DeleteLocalDBEncryptOrDecryptKey({"ada", "mail"}));
  EXPECT_EQ(versions({}), "2;");
  EXPECT_TRUE(keys.DeleteAllKeyVersions());
  EXPECT_EQ(versions({}), "");
}

// A text ends at its first zero byte as it is stored, so a field that holds only what follows one is empty:
// no filter in an owner, and no version.
TEST_F(SmallStoresTest, AnOwnersFieldEmptyAsStoredIsNoFilter) {
  using namespace std::string_literals;
  IQoroLocalDBEncryptOrDecryptKeyManager& keys = *client().GetLocalDBEncryptOrDecryptKeyManager();
  const auto versions = [&](const LocalDBKeyOwner& owner) {
    Text text;
    EXPECT_TRUE(keys.QueryKeyVersions(owner, text));
    return text;
  };
  const Text hidden = "\0hidden"s;
  EXPECT_FALSE(keys.AddLocalDBEncryptOrDecryptKey({hidden, "chat"}, "1"));
  EXPECT_FALSE(keys.AddLocalDBEncryptOrDecryptKey({"ada", hidden}, "1"));
  EXPECT_FALSE(keys.AddLocalDBEncryptOrDecryptKey({"ada", "chat"}, hidden));
  ASSERT_TRUE(keys.AddLocalDBEncryptOrDecryptKey({"ada", "chat"}, "2") &&
              keys.AddLocalDBEncryptOrDecryptKey({"ada", "mail", "home"}, "3"));
  EXPECT_EQ(versions({hidden, hidden, hidden}), "2;3;");
  EXPECT_FALSE(keys.AddLocalDBEncryptOrDecryptKey({"ada", "mail", hidden}, "4"));
  EXPECT_FALSE(keys.UpdateLocalDBEncryptOrDecryptKey({"ada", "mail", hidden}, hidden));
  EXPECT_FALSE(keys.DeleteLocalDBEncryptOrDecryptKey({hidden, "mail"}));
  EXPECT_TRUE(keys.UpdateLocalDBEncryptOrDecryptKey({"ada", "mail", hidden}, "5"));
  EXPECT_EQ(versions({"ada", "mail"}), "5;");
  EXPECT_TRUE(keys.DeleteLocalDBEncryptOrDecryptKey({"ada", "mail", hidden}));
  EXPECT_TRUE(keys.AddLocalDBEncryptOrDecryptKey({"bob", "mail", hidden}, "6"));
  EXPECT_EQ(versions({.mailAccount = "not_mail"}), "2;6;");
  EXPECT_EQ(
      OpenAppDB().Value(
          "select count(*) from qoro_localDBEncryptOrDecryptKey where userId='' or moduleId='' or version='';"),
      "0");
}

}  // namespace
}  // namespace qoro_data::test
