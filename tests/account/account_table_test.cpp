#include "account/account_table.h"

#include <set>

#include "support/module_fixture.h"
#include "support/test_protector.h"

namespace qoro_data::test {
namespace {

using Account = UserAccountInfo_s;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every stored field has a value of its own, and every protected text holds "secret".
Account FullAccount(const Text& tag) {
  const int n = static_cast<int>(tag.GetLength()) * 100;
  Account account{.snsType = kSnsTypeGoogle,
                  .role = n + 1,
                  .userType = n + 2,
                  .accountType = n + 3,
                  .canUpgrade = n + 4,
                  .tokenCreateTime = Dvn::Time::FromTimeT(n + 5),
                  .expireInSeconds = n + 6,
                  .googleProfile = {.email = "ada@example.com", .verifiedEmail = n / 100 % 2},
                  .pbxOptions = (1LL << 40) + n,
                  .offlineTag = n + 7,
                  .reserve1 = "https://" + tag + ".example.com"};
  Account& a = account;
  GoogleUserProfile_s& p = account.googleProfile;
  int index = 0;
  for (Text* text : std::initializer_list<Text*>{&a.uname,
                                                 &a.snsID,
                                                 &a.qoro_uid,
                                                 &a.account_id,
                                                 &a.credential,
                                                 &a.credForNOS,
                                                 &a.bigPicUrl,
                                                 &a.smallPicUrl,
                                                 &a.localPicPath,
                                                 &a.recommendEmailSubject,
                                                 &a.recommendEmailBody,
                                                 &a.ggAccessToken,
                                                 &a.ggRefreshToken,
                                                 &a.googleRefreshTokenUrl,
                                                 &a.FBAccessToken,
                                                 &a.qoroRefreshToken,
                                                 &a.qoroEmail,
                                                 &a.qoroJID,
                                                 &a.offLineEncKey,
                                                 &a.ssoToken,
                                                 &a.firstName,
                                                 &a.lastName,
                                                 &a.tvAccessToken,
                                                 &a.tvRefreshToken,
                                                 &a.tvPhoneNumber,
                                                 &a.tvExt,
                                                 &a.tvEmail,
                                                 &a.asToken,
                                                 &a.IMkmsToken,
                                                 &a.IMkmsRefreshToken,
                                                 &a.offLineEncIMKey,
                                                 &p.id,
                                                 &p.name,
                                                 &p.givenName,
                                                 &p.familyName,
                                                 &p.picUrl,
                                                 &p.gender,
                                                 &p.locale}) {
    *text = "secret " + tag + Dvn::IntToString(++index);
  }
  return account;
}

Account Named(const Text& name, int snsType, const Text& key, const Text& url, int tokenTime = 0) {
  Account account{
      .snsType = snsType, .uname = name, .tokenCreateTime = Dvn::Time::FromTimeT(tokenTime), .reserve1 = url};
  SetAccountLoginKey(account, key);
  return account;
}

class AccountTableTest : public ::testing::Test, public Sandbox {
 protected:
  AccountTableTest() {
    SetDataProtector(&keys);
    EXPECT_TRUE(table.Init(db.Handle(), kAccountTable, true));
  }

  void Save(std::initializer_list<Account> accounts) {
    for (const Account& account : accounts) ASSERT_TRUE(table.SaveUserAccount(account, true));
  }
  std::list<Account> All() {
    std::list<Account> accounts;
    EXPECT_TRUE(table.QueryAllAccounts(accounts));
    return accounts;
  }
  std::set<Text> Names() {
    std::set<Text> names;
    for (const Account& account : All()) names.insert(account.uname);
    return names;
  }

  TestProtector keys;
  // A plain file, so that its bytes show what the protector alone hides.
  RawDB db{{folder.Path("accounts.db")}};
  CQoroUserAccountTable table;
};

TEST_F(AccountTableTest, EveryFieldIsInsertedAndUpdatedInItsProtectedForm) {
  for (const char* tag : {"a", "bb"}) {
    Account account = FullAccount(tag);
    account.qoroPsw = "secret password";
    Save({account});
    EXPECT_THAT(All(), ElementsAre(FullAccount(tag)));
  }
  EXPECT_EQ(db.Value("select uid, reserve1, qoroPsw, reserve2 from qoro_user_account_enc;"),
            "ada@example.com|https://bb.example.com||");
  EXPECT_THAT(folder.FilesContaining("secret"), IsEmpty());
  Account found;
  EXPECT_TRUE(table.QueryUserAccount(kSnsTypeGoogle, "ada@example.com", "https://other.example.com", found));
  EXPECT_FALSE(log.Contains("secret") || log.Contains("ada@example.com"));

  const int changes = sqlite3_total_changes(db.Handle());
  Save({FullAccount("bb")});
  EXPECT_EQ(sqlite3_total_changes(db.Handle()), changes);

  EXPECT_TRUE(table.DeleteUserAccount(kSnsTypeGoogle, "ada@example.com", ""));
  EXPECT_THAT(db.Rows("select * from gg_user_profile_enc;"), IsEmpty());
}

TEST_F(AccountTableTest, NothingIsStoredWhenTheProtectorFails) {
  Save({FullAccount("a")});
  const Account changed = FullAccount("bb");
  for (const Text& refused :
       {Text(changed.qoroRefreshToken), changed.asToken, changed.googleProfile.locale}) {
    keys.refusedValue = refused;
    EXPECT_FALSE(table.SaveUserAccount(changed, true));
    EXPECT_THAT(All(), ElementsAre(FullAccount("a")));
  }
}

TEST_F(AccountTableTest, AnUpdateReachesOnlyTheRowThatWasFound) {
  Save({Named("1", 101, "ada", "one.com"), Named("2", 101, "ada", "two.com"), Named("3", 97, "", "one.com")});
  Save({Named("no key", 97, "", "one.com")});
  EXPECT_THAT(Names(), ElementsAre("1", "2", "no key"));
  Save({Named("no url, other kind", 27, "ada", "")});
  EXPECT_THAT(Names(), ElementsAre("2", "no key", "no url, other kind"));
}

TEST_F(AccountTableTest, ASixthAccountReplacesOnlyTheOneWithTheNewestToken) {
  Save({Named("1", 101, "ada", "one.com", 1), Named("2", 101, "bob", "one.com", 2),
        Named("3", 101, "eve", "one.com", 3), Named("4", 27, "joe", "one.com", 4)});
  db.Run(
      "insert into qoro_user_account_enc (uid, snsType, uname, tokenCreateTime) values ('', 101, 'newest', 9);");
  Save({Named("6", 101, "kim", "one.com", 6)});
  EXPECT_THAT(Names(), ElementsAre("1", "2", "3", "4", "6"));
  EXPECT_EQ(All().front().uname, "6");
}

TEST_F(AccountTableTest, WildcardsInAUrlMatchOnlyThemselves) {
  Save({Named("1", 101, "ada", "https://one.com"), Named("2", 101, "ada", "https://o_e.com")});
  Account found;
  EXPECT_FALSE(table.QueryUserAccount(101, "ada", "%", found));
  EXPECT_TRUE(table.DeleteUserAccount(101, "", "https://eu.o_e.com"));
  EXPECT_THAT(Names(), ElementsAre("1"));
}

TEST_F(AccountTableTest, AnOldPlainTableIsUpgradedAndReadByName) {
  EXPECT_TRUE(CQoroUserAccountTable::TableExists(db.Handle(), kAccountTable));
  EXPECT_FALSE(CQoroUserAccountTable::TableExists(db.Handle(), kPlainAccountTable));
  EXPECT_TRUE(table.CreateTable());
  db.Run(
      "create table qoro_user_account (uid, snsType, uname, qoro_uid, account_id, role, credential, credForNOS,"
      " tokenCreateTime, expireInSeconds, recommendEmailSubject, recommendEmailBody, ggAccessToken, ggRefreshToken,"
      " FBAccessToken, qoroRefreshToken, qoroEmail, qoroPsw, bigPicUrl, smallPicUrl, localPicPath, snsID, userType,"
      " accountType, canUpgrade, ssoToken, firstName, lastName, reserve1, reserve2);"
      "insert into qoro_user_account (uid, snsType, qoroPsw, firstName, reserve1) values ('555', 98, 'psw', 'Ada', 'url');");

  EXPECT_TRUE(table.Init(db.Handle(), kPlainAccountTable, false));

  EXPECT_THAT(All(), ElementsAre(Account{.snsType = 98,
                                         .role = 0,
                                         .canUpgrade = 0,
                                         .qoroPsw = "psw",
                                         .firstName = "Ada",
                                         .tvPhoneNumber = "555",
                                         .reserve1 = "url"}));
  Save({FullAccount("a")});
  EXPECT_EQ(All().front(), FullAccount("a"));

  db.Run(
      "drop table qoro_user_account; create table qoro_user_account (tokenCreateTime); insert into qoro_user_account values (1);");
  std::list<Account> accounts;
  EXPECT_FALSE(table.QueryAllAccounts(accounts));
}

TEST(FormatUrlForQueryTest, KeepsTheLastTwoLabelsAndEscapesWildcards) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://eu.web.example.com", "%example.com"},  {"https://example.com", "%example.com"},
      {"HTTPS://example.com", "%HTTPS://example.com"}, {"localhost", "%localhost"},
      {"a.example.com.", "%a.example.com."},           {"..x", "%.x"},
      {"a.ex_mple.c%m\\", "%ex\\_mple.c\\%m\\\\"},
  };
  for (const auto& [url, pattern] : cases) EXPECT_EQ(FormatUrlForQuery(url), pattern) << url;
}

}  // namespace
}  // namespace qoro_data::test
