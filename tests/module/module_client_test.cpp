#include <sys/wait.h>

#include <csignal>
#include <filesystem>

#include "platform/process.h"
#include "platform/registry.h"
#include "qdata/account/account_manager.h"
#include "qdata/account/cloud_policies.h"
#include "qdata/module/address_book.h"
#include "qdata/module/app_properties.h"
#include "qdata/module/cert_store.h"
#include "qdata/module/client_actions.h"
#include "qdata/module/codec_strategy.h"
#include "qdata/module/entry_points.h"
#include "qdata/module/favorites.h"
#include "qdata/module/key_versions.h"
#include "support/module_fixture.h"

namespace qoro_data::test {
namespace {

using AfterInit = Dvn::CHVMBMessage_NotifyAfterInit;
using BeforeTerm = Dvn::CHVMBMessage_NotifyBeforeTerm;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const CertItem kCert{.issuer = "issuer", .fingerprint = "fp", .dnsName = "dns"};

class ModuleClientTest : public ModuleTest {
 protected:
  bool Set(const Text& key) { return client().GetAppPropData()->SetKeyValue(key, "v", "s", true); }
  std::vector<std::string> CommittedKeys() {
    return OpenAppDB().Rows("select key from qoro_kv where section='s';");
  }

  // One call on each data object that uses the application database.
  std::vector<bool> UseEveryStore() {
    Text text;
    CodecStrategyItem strategy;
    std::list<ClientActionItem> actions;
    IQoroClientData& c = client();
    return {
        Set("k"),
        c.GetAppPropData()->GetKeyValue("k", text, "s", true, false),
        c.GetAppPropData()->SetTempKeyValue("k", "v", "s", true),
        c.GetAccountManager()->SaveAccount(MakeAccount("ada"), true),
        c.GetAccountManager()->GetActiveUserId(text),
        c.GetFavoriteBuddyData()->AddOrUpdateFavBuddy({.userid = "u", .email = "e"}),
        c.GetClientActionLogData()->ClearAllLogs(),
        c.GetClientActionData()->AddAction({}) > 0,
        c.GetClientActionData()->GetAllActions(actions),
        c.GetClientActionData()->GetActionsByType(0, actions),
        c.GetClientActionData()->DeleteAllActions(),
        c.GetAddressBookBuddyData()->SetMyJid("jid"),
        c.GetAddressBookBuddyData()->OnNumbersChecked(0, {Dvn::IntToString(++number_)}),
        c.GetLocalDBEncryptOrDecryptKeyManager()->DeleteAllKeyVersions(),
        c.GetCodecStrategyData()->CreateStrategy(strategy),
        c.GetCloudMDMPolicyStore()->SetDomain("example.com"),
        c.GetCertStore()->AddCertItem(kCert),
        c.AddCertItems({kCert}),
        c.BeginTransaction(false),
    };
  }

 private:
  int number_ = 0;
};

TEST_F(ModuleClientTest, HandsOutItsInterfacesByNameAndItsDataObjectsByType) {
  EXPECT_STREQ(module().GetModuleName(), "com.qorous.module.data");
  for (const char* name : {"qorous.class.iqoroclientdata", "", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(module().QueryInterface(name), nullptr);
  }
  Dvn::IDvnClientDataApi* api = Dvn::GetQoroDvnClientData();
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(api, module().QueryInterface("qorous.class.IQoroDvnClientData"));
  EXPECT_EQ(api->GetDataByType(0), client().GetAppPropData());
  EXPECT_EQ(api->GetDataByType(20), client().GetLocalDBEncryptOrDecryptKeyManager());
  EXPECT_EQ(api->GetDataByType(22), nullptr);
  EXPECT_EQ(api->GetDataByType(-1), nullptr);

  Stop();
  EXPECT_EQ(Dvn::GetQoroDvnClientData(), nullptr);
}

TEST_F(ModuleClientTest, OnlyAReadableBeforeTermNoticeEndsTheListening) {
  SignIn("ada");
  const auto storedUserId = [&] { return OpenAppDB().Value("select qoro_uid from qoro_user_account_enc;"); };
  const Dvn::Message readable = BeforeTerm::Build("host");
  const Dvn::Message unreadable;
  EXPECT_EQ(module().SyncMessageReceived(nullptr, nullptr, &readable), 4);
  EXPECT_EQ(module().SyncMessageReceived("other", nullptr, nullptr), 0);
  EXPECT_EQ(module().SyncMessageReceived(AfterInit::kName, nullptr, &readable), 0);
  EXPECT_EQ(module().SyncMessageReceived(AfterInit::kName, nullptr, nullptr), 7);
  EXPECT_EQ(module().SyncMessageReceived(BeforeTerm::kName, nullptr, &unreadable), 7);
  EXPECT_NE(storedUserId(), "");

  EXPECT_EQ(module().SyncMessageReceived(BeforeTerm::kName, nullptr, &readable), 0);
  EXPECT_EQ(storedUserId(), "");

  SignIn("ada");
  EXPECT_EQ(module().SyncMessageReceived(BeforeTerm::kName, nullptr, &readable), 0);
  EXPECT_NE(storedUserId(), "");
}

TEST_F(ModuleClientTest, EveryStoreWorksBetweenInitAndUninitAndFailsOutside) {
  Load();
  client().MigrateForMeetingTrustCertData(&protector());
  EXPECT_THAT(UseEveryStore(), Each(false));
  for (const bool notice : {false, true}) {
    bool isNew = false;
    ASSERT_TRUE(client().Init(DataDir(), true, isNew));
    EXPECT_THAT(UseEveryStore(), Each(true));
    const Dvn::Message message = BeforeTerm::Build("host");
    if (notice) module().SyncMessageReceived(BeforeTerm::kName, nullptr, &message);
    EXPECT_TRUE(client().Uninit(false));
    EXPECT_THAT(UseEveryStore(), Each(false));
  }
}

TEST_F(ModuleClientTest, BeginCommitsTheOpenTransactionAndSoDoesUninit) {
  EXPECT_TRUE(client().CommitTransaction());
  ASSERT_TRUE(client().BeginTransaction(true) && Set("a"));
  EXPECT_THAT(CommittedKeys(), IsEmpty());
  ASSERT_TRUE(client().BeginTransaction(false) && Set("b"));
  EXPECT_THAT(CommittedKeys(), ElementsAre("a"));
  client().Uninit(false);
  EXPECT_THAT(CommittedKeys(), ElementsAre("a", "b"));
}

TEST_F(ModuleClientTest, ARolledBackTransactionIsReportedAndLeavesNothingBehind) {
  OpenAppDB().Run(
      "create trigger fail before insert on q_cert_info begin select raise(rollback, 'no'); end;");
  Text value;
  ASSERT_TRUE(client().BeginTransaction(false) && Set("lost") &&
              client().GetAppPropData()->GetKeyValue("lost", value, "s", true, false));
  EXPECT_FALSE(client().GetCertStore()->AddCertItem(kCert));
  EXPECT_FALSE(client().CommitTransaction());
  EXPECT_FALSE(client().GetAppPropData()->GetKeyValue("lost", value, "s", true, false));

  EXPECT_FALSE(client().AddCertItems({kCert}));

  ASSERT_TRUE(client().BeginTransaction(false) && Set("kept"));
  EXPECT_THAT(CommittedKeys(), IsEmpty());
  EXPECT_TRUE(client().CommitTransaction());
}

TEST_F(ModuleClientTest, MovesAUsersFolderAndKeepsTheChatDatabase) {
  WriteFile(DataPath("old/ada@chat.example.db"), "by address");
  EXPECT_TRUE(client().MoveUserFolder("old", "ada@chat.example", "new"));
  EXPECT_EQ(ReadFile(DataPath("new/new.db")), "by address");

  Dvn::SetProcessInfo({.jidDomain = "chat.example"});
  EXPECT_TRUE(client().MoveUserFolder("new", "ada@chat.example/desk", "newer"));
  EXPECT_EQ(ReadFile(DataPath("newer/newer.db")), "by address");

  WriteFile(DataPath("other/other.db"), "other");
  EXPECT_TRUE(client().MoveUserFolder("other", "bob@chat.example", "newer"));
  EXPECT_TRUE(client().MoveUserFolder("other", "", "free"));
  EXPECT_FALSE(client().MoveUserFolder("missing", "bob@chat.example", "free"));
  for (const Text& unsafe : {Text(".."), Text("."), Text("a/b"), Text(std::string("other\0x", 7))}) {
    EXPECT_FALSE(client().MoveUserFolder(unsafe, "bob@chat.example", "free"));
    EXPECT_FALSE(client().MoveUserFolder("other", unsafe, "free"));
    EXPECT_FALSE(client().MoveUserFolder("other", "bob@chat.example", unsafe));
  }
  EXPECT_EQ(ReadFile(DataPath("other/other.db")), "other");
}

// The user's chat database ended with its process open, so its last commits lie in its log. A move that fails
// or is killed at any change of a name leaves them all in one place, and the next call finishes it.
TEST_F(ModuleClientTest, AMoveOfAUsersFolderThatFailsOrIsKilledGoesOnAtTheNextCall) {
  static int changesBefore;
  static bool kill;
  const auto layOut = [&] {
    std::filesystem::remove_all(DataPath("old").str());
    std::filesystem::remove_all(DataPath("new").str());
    RawDB contacts({DataPath("old/ada.db")});
    contacts.Run("pragma journal_mode=wal; create table contacts (jid);");
    for (int i = 0; i < 20; ++i)
      contacts.Run("insert into contacts values ('c" + Dvn::IntToString(i) + "');");
    sqlite3_db_config(contacts.Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  };
  changesBefore = -1;
  SetNameChangeFailsHook([](const char*, const char*) {
    if (changesBefore-- != 0) return false;
    if (kill) raise(SIGKILL);
    return true;
  });
  int changes = 0;
  for (bool done = false; !done && !HasFailure(); ++changes) {
    for (const bool killed : {false, true}) {
      SCOPED_TRACE(::testing::Message() << (killed ? "killed" : "failed") << " at change " << changes);
      layOut();
      changesBefore = changes;
      kill = killed;
      if (!killed) {
        done = client().MoveUserFolder("old", "ada", "new") && changesBefore >= 0;
      } else if (const pid_t child = fork(); child == 0) {
        _exit(client().MoveUserFolder("old", "ada", "new") ? 0 : 1);
      } else {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
      }
      changesBefore = -1;
      EXPECT_TRUE(client().MoveUserFolder("old", "ada", "new"));
      EXPECT_EQ(RawDB({DataPath("new/new.db")}).Value("select count(*) from contacts;"), "20");
      EXPECT_FALSE(std::filesystem::exists(DataPath("old").str()));
    }
  }
  SetNameChangeFailsHook(nullptr);
  EXPECT_GT(changes, 1);
}

// A file that cannot be looked at may hold the user's data.
TEST_F(ModuleClientTest, AUsersFolderStaysWhereItIsWhenTheTargetCannotBeLookedAt) {
  WriteFile(DataPath("old/ada.db"), "by address");
  SetStatFailsHook([](const char* path) { return std::string_view(path).ends_with("new.db"); });
  EXPECT_FALSE(client().MoveUserFolder("old", "ada", "new"));
  SetStatFailsHook(nullptr);
  EXPECT_EQ(ReadFile(DataPath("old/ada.db")), "by address");
}

TEST(TermModuleTest, ClosesWhatIsOpenAndShutsSQLiteDownWithTheLastModule) {
  const Sandbox sandbox;
  const auto start = [&] {
    Dvn::IDvnMessageQueueClient* module = InitModule();
    bool isNew = false;
    auto* client = static_cast<IQoroClientData*>(module->QueryInterface("qorous.class.IQoroClientData"));
    EXPECT_TRUE(client->Init(sandbox.folder.Path(), true, isNew));
    return std::pair(module, client);
  };
  const auto [first, firstClient] = start();
  const auto [second, secondClient] = start();
  ASSERT_TRUE(secondClient->BeginTransaction(false) &&
              secondClient->GetAppPropData()->SetIntValue("k", 5, "s", false));

  EXPECT_EQ(TermModule(second), 0u);
  EXPECT_FALSE(sandbox.log.Contains("[DBTermSQLite]"));
  int value = 0;
  EXPECT_TRUE(firstClient->GetAppPropData()->GetIntValue("k", value, "s", false));

  EXPECT_EQ(TermModule(first), 0u);
  EXPECT_TRUE(sandbox.log.Contains("[DBTermSQLite]"));
  EXPECT_EQ(TermModule(nullptr), 0xFFFFFFFF);
}

}  // namespace
}  // namespace qoro_data::test
