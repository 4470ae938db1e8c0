#include <functional>
#include <future>

#include "account/user_profile_data.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "qdata/meeting/meeting_data.h"
#include "qdata/module/app_properties.h"
#include "support/module_fixture.h"
#include "support/test_protector.h"

namespace qoro_data::test {
namespace {

using Account = UserAccountInfo_s;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class AccountManagerTest : public ModuleTest {
 protected:
  IQoroAccountManager& accounts() { return *client().GetAccountManager(); }

  // One account for each kind, all signed in. The last is active.
  void SaveKinds(std::initializer_list<int> kinds) {
    for (const int kind : kinds) {
      const Account account{.snsType = kind,
                            .qoro_uid = "uid",
                            .role = 5,
                            .credential = "credential",
                            .qoroRefreshToken = "token",
                            .qoroEmail = Dvn::IntToString(kind) + "@example.com"};
      ASSERT_TRUE(accounts().SaveAccount(account, true));
    }
  }
  std::vector<Text> Stored() {
    std::list<Account> all;
    EXPECT_TRUE(accounts().QueryAllAccounts(all));
    std::vector<Text> texts;
    for (const Account& a : all) {
      texts.push_back(Dvn::IntToString(a.snsType) + " " + a.qoroRefreshToken + " " + a.qoro_uid +
                      a.credential + Dvn::IntToString(a.role));
    }
    std::ranges::sort(texts);
    return texts;
  }
};

TEST_F(AccountManagerTest, TheActiveAccountIsFoundAgainAfterARestart) {
  Account account = MakeAccount("ada");
  account.ssoToken = "token";
  ASSERT_TRUE(accounts().SaveAccount(account, true) && accounts().SaveLastAccount(MakeAccount("bob")));
  Restart();

  Account active;
  EXPECT_TRUE(accounts().GetActiveAccount(active));
  account.qoro_uid.Clear();
  EXPECT_EQ(active, account);
  std::list<Account> ofKind;
  EXPECT_TRUE(accounts().QueryAccountsBySnsType(101, ofKind) &&
              accounts().QueryAccountsBySnsType(27, ofKind));
  EXPECT_EQ(ofKind.size(), 2u);
}

TEST_F(AccountManagerTest, APropertyStoredDuringAFailedSaveOfAnotherThreadStaysStored) {
  // Its first call lets another thread store a property, and waits a little for it.
  struct Beside : TestProtector {
    bool Encrypt(const Text& value, Text& out, int mode) override {
      if (write) std::exchange(write, {})();
      return TestProtector::Encrypt(value, out, mode);
    }
    std::function<void()> write;
  } keys;
  keys.refusedValue = "refused";
  client().MigrateForMeetingTrustCertData(&keys);
  std::future<bool> set;
  keys.write = [&] {
    set = std::async(std::launch::async, [this] {
      return client().GetAppPropData()->SetKeyValue("beside", "kept", kAppSection, false);
    });
    set.wait_for(std::chrono::milliseconds(200));
  };
  Account account = MakeAccount("ada");
  account.ssoToken = "refused";

  EXPECT_FALSE(accounts().SaveAccount(account, false));
  ASSERT_TRUE(set.get());
  Restart();
  Text value;
  EXPECT_TRUE(client().GetAppPropData()->GetKeyValue("beside", value, kAppSection, false, false));
  EXPECT_EQ(value, "kept");
}

TEST_F(AccountManagerTest, TheProtectorIsAskedWhereAnotherThreadCanReadAProperty) {
  ServedElsewhere keys;
  ASSERT_TRUE(client().GetAppPropData()->SetKeyValue("served", "yes", kAppSection, false));
  client().MigrateForMeetingTrustCertData(&keys);
  // Each call waits for another thread to read a property.
  keys.beside = [properties = client().GetAppPropData()] {
    Text value;
    return properties->GetKeyValue("served", value, kAppSection, false, false) && value == "yes";
  };

  Account account = MakeAccount("ada");
  account.snsType = kSnsTypeGoogle;
  account.googleProfile = {.email = "ada@example.com", .name = "Ada"};
  account.ssoToken = "first";
  EXPECT_TRUE(accounts().SaveAccount(account, true));
  account.ssoToken = "second";
  account.googleProfile.name = "Ada L.";
  EXPECT_TRUE(accounts().SaveAccount(account, true));
  std::list<Account> all;
  EXPECT_TRUE(accounts().QueryAllAccounts(all));
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all.front().ssoToken, "second");
  EXPECT_EQ(all.front().googleProfile.name, "Ada L.");

  IConfKbAuthData& kbAuth = *client().GetMeetingDataEx()->GetKbAuthData();
  KbAuthItem_s item;
  EXPECT_TRUE(kbAuth.AddKbAuth({"key", "value"}) && kbAuth.QueryKbAuth("key", item));
  EXPECT_EQ(item.value, "value");
  EXPECT_FALSE(keys.unserved);
  EXPECT_GT(keys.calls, 0);
  client().MigrateForMeetingTrustCertData(nullptr);
}

TEST_F(AccountManagerTest, AnActiveAccountWithoutARowIsNeverCached) {
  ASSERT_TRUE(accounts().SetAccountAsActive(27, "gone@example.com", ""));
  Account account = MakeAccount("the caller's own");
  EXPECT_FALSE(accounts().GetActiveAccount(account));
  EXPECT_EQ(account.snsType, 27);
  EXPECT_FALSE(accounts().GetActiveAccount(account));
}

TEST_F(AccountManagerTest, WithoutTheProtectorOnlyTheActiveKindIsKnown) {
  SignIn("ada");
  accounts().ClearActiveAccountCache();
  client().MigrateForMeetingTrustCertData(nullptr);

  Account active;
  EXPECT_TRUE(accounts().GetActiveAccount(active));
  EXPECT_EQ(active, Account{.snsType = 101});
  int snsType = 0;
  EXPECT_TRUE(accounts().GetActiveSnsType(snsType));
  EXPECT_EQ(snsType, 101);
  std::list<Account> all;
  const Account bob = MakeAccount("bob");
  EXPECT_FALSE(accounts().QueryAllAccounts(all) || accounts().QueryAccountsBySnsType(101, all) ||
               accounts().QueryUserAccount(101, "", "", active) || accounts().SaveAccount(bob, true) ||
               accounts().SaveAccountLogin(bob, true) || accounts().SaveLastAccount(bob));
  EXPECT_THAT(OpenAppDB().Rows("select uid from qoro_user_account_enc;"), ElementsAre("ada@example.com"));
}

// Signs out from inside its call `signsOutAt`, counted from 0, as the hosting notes allow.
class SigningOutProtector : public TestProtector {
 public:
  bool EncryptEx(const Text& value, Text& out, int mode) override {
    return Call() && TestProtector::EncryptEx(value, out, mode);
  }
  bool Encrypt(const Text& value, Text& out, int mode) override {
    return Call() && TestProtector::Encrypt(value, out, mode);
  }
  bool Decrypt(const Text& text, Text& out, int mode) override {
    return Call() && TestProtector::Decrypt(text, out, mode);
  }

  int calls = 0;
  int signsOutAt = -1;
  std::function<void()> signOut;

 private:
  bool Call() {
    if (calls++ == signsOutAt) signOut();
    return true;
  }
};

TEST_F(AccountManagerTest, ASignOutAtAnyCallOfASaveStoresNoTokenInTheClear) {
  SigningOutProtector keys;
  keys.signOut = [this] { client().MigrateForMeetingTrustCertData(nullptr); };
  const auto account = [](const Text& userID) {
    Account account = MakeAccount(userID);
    account.snsType = kSnsTypeGoogle;
    account.googleProfile = {.email = userID + "@example.com", .name = "secret-name"};
    account.ssoToken = "secret-token";
    // Without a refresh token, whose protection fails at once without a protector.
    account.credential = "secret-credential";
    return account;
  };
  client().MigrateForMeetingTrustCertData(&keys);
  ASSERT_TRUE(accounts().SaveAccount(account("earlier"), false));

  // Up to the first save that ends before its sign-out.
  bool signedOut = true;
  for (int at = 0; signedOut; ++at) {
    SCOPED_TRACE(at);
    ASSERT_LT(at, 100);
    client().MigrateForMeetingTrustCertData(&keys);
    keys.calls = 0;
    keys.signsOutAt = at;
    const Text userID = "user" + Dvn::IntToString(at);
    const bool saved = accounts().SaveAccount(account(userID), false);
    signedOut = keys.calls > at;
    keys.signsOutAt = -1;
    RawDB db = OpenAppDB();
    for (const char* table : {"qoro_user_account_enc", "gg_user_profile_enc"}) {
      for (const std::string& row : db.Rows("select * from " + Text(table) + ";"))
        EXPECT_EQ(row.find("secret-"), std::string::npos) << table << ": " << row;
    }
    client().MigrateForMeetingTrustCertData(&keys);
    Account stored;
    EXPECT_EQ(accounts().QueryUserAccount(kSnsTypeGoogle, userID + "@example.com", "", stored), saved);
    if (saved) {
      EXPECT_EQ(stored.ssoToken, "secret-token");
      // The next save meets the same rows.
      db.Run(
          "delete from qoro_user_account_enc where rowid=(select max(rowid) from qoro_user_account_enc);"
          "delete from gg_user_profile_enc where rowid=(select max(rowid) from gg_user_profile_enc);");
    }
  }
  client().MigrateForMeetingTrustCertData(nullptr);
}

TEST_F(AccountManagerTest, KnowsOnlyTheListedKindTexts) {
  const std::pair<const char*, int> cases[] = {{"0", 0},    {"1", 2},      {"2", 2}, {"101", 101},
                                               {"98", 102}, {" 100", 102}, {"", 102}};
  for (const auto& [text, snsType] : cases) EXPECT_EQ(accounts().SnsTypeFromString(text), snsType) << text;
}

TEST_F(AccountManagerTest, AnOwnersStartForgetsIdentitiesAndWhatIsNotToBeRemembered) {
  // The account of kind 2 has no profile, so that its login key cannot be read without the protector.
  SaveKinds({2, 11, 99, 101, 100});
  Unload();
  Load();
  bool isNew = false;
  client().Init(DataDir(), /*isOwner=*/false, isNew);
  client().MigrateForMeetingTrustCertData(&protector());
  EXPECT_EQ(Stored().size(), 5u);

  Restart();
  EXPECT_THAT(Stored(), ElementsAre("100 token -1", "101 token -1", "2 token -1"));
  int snsType = 0;
  EXPECT_FALSE(accounts().GetActiveSnsType(snsType));
}

TEST_F(AccountManagerTest, TheWebServiceCanKeepTheAccountsSignedIn) {
  struct Service : Dvn::IHVWebServiceAPI, Dvn::IUrlLookup {
    int ReportEvent(int, int, int, int, const std::map<int, Text>&) override { return 0; }
    IUrlLookup* GetUrlLookup() override { return this; }
    void Lookup(const Text& url, Reply& reply) override {
      reply.keepAccount = url == "app://keep" ? "true" : "no";
    }
  };
  static Service service;
  Dvn::SetWebService(&service);
  const auto restartWith = [&](const Text& url) {
    Dvn::SetProcessInfo({.commandLine = Dvn::CommandLine({"client", "--url=" + url})});
    Restart();
  };
  client().GetAppPropData()->SetBoolValue("com.qoro.account.rememberQoro", true, kAppSection, false);
  SaveKinds({99, 100, 11});

  restartWith("app://keep");
  EXPECT_THAT(Stored(), ElementsAre("100 token uidcredential5", "11 token uidcredential5"));
  Text userID;
  EXPECT_TRUE(accounts().GetActiveUserId(userID));
  EXPECT_EQ(userID, "uid");

  restartWith("app://other");
  EXPECT_THAT(Stored(), ElementsAre("100 token -1", "11 token -1"));
  EXPECT_FALSE(log.Contains("app://"));
}

// An account manager of its own, to hear its notices.
class AccountNoticesTest : public ModuleTest, public IQoroInternelDataProvider {
 protected:
  AccountNoticesTest() {
    accounts.AttachDB(db.Handle(), nullptr);
    accounts.SetDataProvider(this, true);
  }

  Text GetActiveUserId() override { return {}; }
  IQoroAppPropData* GetAppPropData() override { return client().GetAppPropData(); }
  int GetIntOption() override { return 0; }
  bool NotifyUserLogout(const Text& userID) override { return Hear("out " + userID); }
  bool NotifyUserLogin(const Text& userID) override { return Hear("in " + userID); }

  bool Hear(const Text& notice) {
    notices_.push_back(notice);
    return true;
  }
  std::vector<Text> Heard() { return std::exchange(notices_, {}); }

  RawDB db{{folder.Path("accounts.db")}};
  CQoroUserProfileData accounts;

 private:
  std::vector<Text> notices_;
};

TEST_F(AccountNoticesTest, FollowTheActiveAccountsUserId) {
  const Account ada = MakeAccount("ada");
  const Account bob = MakeAccount("bob");
  Account signedOut = ada;
  signedOut.qoro_uid.Clear();

  accounts.SaveAccount({.snsType = 97, .qoro_uid = "no login key, no url"}, false);
  accounts.SaveAccount(bob, false);
  EXPECT_THAT(Heard(), IsEmpty());
  accounts.SaveAccount(ada, true);
  accounts.SaveAccount(ada, true);
  accounts.SaveAccount(signedOut, false);
  EXPECT_THAT(Heard(), ElementsAre("in ada", "out ada"));
  accounts.SaveAccountLogin(ada, false);
  accounts.SaveAccountLogin(signedOut, false);
  accounts.SaveAccountLogin(ada, false);
  EXPECT_THAT(Heard(), ElementsAre("in ada", "in ada"));

  Text userID;
  accounts.SetAccountAsActive(bob.snsType, bob.qoroEmail, bob.reserve1);
  accounts.GetActiveUserId(userID);
  accounts.GetActiveUserId(userID);
  EXPECT_THAT(Heard(), ElementsAre("out ada", "in bob"));
  accounts.RemoveAccount(ada.snsType, ada.qoroEmail, ada.reserve1);
  EXPECT_THAT(Heard(), IsEmpty());
  accounts.RemoveAccount(bob.snsType, "", "");
  EXPECT_THAT(Heard(), ElementsAre("out bob"));
  EXPECT_THAT(db.Rows("select snsType from qoro_user_account_enc;"), ElementsAre("97"));
}

TEST_F(AccountNoticesTest, PicturePathsInALegacyFileGetTheNewPrefix) {
  CQoroUserAccountTable().Init(db.Handle(), kPlainAccountTable, false);
  db.Run(
      "insert into qoro_user_account (uid, snsType, localPicPath) values ('ada', 101, '/old/a.png'), ('bob', 101, '/b.png');");
  EXPECT_FALSE(accounts.ReplacePathPrefix("/old", "/new", nullptr));
  EXPECT_TRUE(accounts.ReplacePathPrefix("/old", "/new", db.Handle()));
  EXPECT_THAT(db.Rows("select localPicPath from qoro_user_account;"), ElementsAre("/new/a.png", "/b.png"));
}

}  // namespace
}  // namespace qoro_data::test
