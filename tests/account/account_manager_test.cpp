/*
 * Exercises the account store through the client's interface, with protectors that encrypt,
 * refuse, sign out or hand over to another at a chosen call. Many tests follow one path: hand a
 * protector over with MigrateForMeetingTrustCertData, save accounts, restart the module and read
 * the accounts again. Some place their fault at call 0, 1, 2 and so on, until a save ends before
 * the fault is reached. AccountNoticesTest instead owns an account manager and records the notices
 * that it sends.
 */
#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include "account/user_profile_data.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "qdata/meeting/meeting_data.h"
#include "qdata/module/app_properties.h"
#include "support/failing_read.h"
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
      // Only the kind and the email differ, so a difference between the other fields in Stored()
      // comes from what a start has removed.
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
    // An account that was kept whole reads "100 token uidcredential5"; one that lost its user id,
    // credential and role reads "100 token -1".
    for (const Account& a : all) {
      texts.push_back(Dvn::IntToString(a.snsType) + " " + a.qoroRefreshToken + " " + a.qoro_uid +
                      a.credential + Dvn::IntToString(a.role));
    }
    // The order is that of text, not of numbers: "100 ..." comes before "11 ..." and "2 ...". The
    // expected lists must follow it.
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
  // The restart forgets the user id of the active account. All its other fields, the token among
  // them, must come back.
  account.qoro_uid.Clear();
  EXPECT_EQ(active, account);
  std::list<Account> ofKind;
  // Both queries add to one list, so the 2 below counts the accounts of kinds 101 and 27 together.
  EXPECT_TRUE(accounts().QueryAccountsBySnsType(101, ofKind) &&
              accounts().QueryAccountsBySnsType(27, ofKind));
  EXPECT_EQ(ofKind.size(), 2u);
}

TEST_F(AccountManagerTest, APropertyStoredDuringAFailedSaveOfAnotherThreadStaysStored) {
  // Its first call lets another thread store a property, and waits a little for it.
  struct Beside : TestProtector {
    bool Encrypt(const Text& value, Text& out, int mode) override {
      // The exchange empties `write` before it runs, so only the first encryption starts the other
      // thread.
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
    // The wait has a bound because the other thread may itself have to wait until the save is
    // over. Without the bound, each could wait for the other forever.
    set.wait_for(std::chrono::milliseconds(200));
  };
  Account account = MakeAccount("ada");
  // The protector refuses this token, so the save fails after the other thread has been started.
  // What the save undoes must not include the property.
  account.ssoToken = "refused";

  EXPECT_FALSE(accounts().SaveAccount(account, false));
  // Waits for the other thread's write, so that the restart cannot overtake it.
  ASSERT_TRUE(set.get());
  Restart();
  Text value;
  EXPECT_TRUE(client().GetAppPropData()->GetKeyValue("beside", value, kAppSection, false, false));
  EXPECT_EQ(value, "kept");
}

TEST_F(AccountManagerTest, TheProtectorIsAskedWhereAnotherThreadCanReadAProperty) {
  ServedElsewhere keys;
  // Stored before the protector is handed over, so that the other thread finds the property from
  // the first call on.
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
  // This save meets the stored account and profile, so the protector's calls during an update are
  // covered as well as those of a first save. The list must still hold a single account.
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
  // Without this, the test would also pass if the protector were never asked.
  EXPECT_GT(keys.calls, 0);
  // `keys` is a local variable, so the client has to let go of it before the test returns.
  client().MigrateForMeetingTrustCertData(nullptr);
}

TEST_F(AccountManagerTest, AnActiveAccountWithoutARowIsNeverCached) {
  // No account was saved, so the active account is one that has no row.
  ASSERT_TRUE(accounts().SetAccountAsActive(27, "gone@example.com", ""));
  Account account = MakeAccount("the caller's own");
  EXPECT_FALSE(accounts().GetActiveAccount(account));
  // The kind is filled in although the result is false, and it replaces the one that the caller's
  // struct held.
  EXPECT_EQ(account.snsType, 27);
  // Asked a second time, since an account cached by the first call would now make the answer true.
  EXPECT_FALSE(accounts().GetActiveAccount(account));
}

TEST_F(AccountManagerTest, WithoutTheProtectorOnlyTheActiveKindIsKnown) {
  SignIn("ada");
  // Emptied so that the account read below cannot come from what the sign-in left in the cache.
  accounts().ClearActiveAccountCache();
  client().MigrateForMeetingTrustCertData(nullptr);

  Account active;
  EXPECT_TRUE(accounts().GetActiveAccount(active));
  // The kind alone is known; each other field has its default.
  EXPECT_EQ(active, Account{.snsType = 101});
  int snsType = 0;
  EXPECT_TRUE(accounts().GetActiveSnsType(snsType));
  EXPECT_EQ(snsType, 101);
  std::list<Account> all;
  const Account bob = MakeAccount("bob");
  // The chain goes on only while the calls give false. One that succeeds ends it and fails the
  // test, so a pass means that all six were refused.
  EXPECT_FALSE(accounts().QueryAllAccounts(all) || accounts().QueryAccountsBySnsType(101, all) ||
               accounts().QueryUserAccount(101, "", "", active) || accounts().SaveAccount(bob, true) ||
               accounts().SaveAccountLogin(bob, true) || accounts().SaveLastAccount(bob));
  // Read past the account manager: the refused saves have left no row for bob.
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
    // The sign-out comes before the call proper, so at 0 even the first value meets a client that
    // has signed out. The count has already gone up by then, so calls made during the sign-out do
    // not start another. At -1 nothing matches.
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
  // Gives the saves in the loop a table that already holds a row.
  ASSERT_TRUE(accounts().SaveAccount(account("earlier"), false));

  // Up to the first save that ends before its sign-out.
  bool signedOut = true;
  for (int at = 0; signedOut; ++at) {
    SCOPED_TRACE(at);
    // A bound for the loop, should the number of calls in a save keep growing with the rounds.
    ASSERT_LT(at, 100);
    client().MigrateForMeetingTrustCertData(&keys);
    keys.calls = 0;
    keys.signsOutAt = at;
    const Text userID = "user" + Dvn::IntToString(at);
    const bool saved = accounts().SaveAccount(account(userID), false);
    // With `at` 2, a save that makes three calls leaves the count at 3 and has met the sign-out.
    // One that makes two leaves it at 2, and the loop ends.
    signedOut = keys.calls > at;
    // The queries below call the protector too and must not sign out again.
    keys.signsOutAt = -1;
    RawDB db = OpenAppDB();
    for (const char* table : {"qoro_user_account_enc", "gg_user_profile_enc"}) {
      // The name, the token and the credential all begin with "secret-", so one search of the raw
      // rows finds each of them if it was stored as it is.
      for (const std::string& row : db.Rows("select * from " + Text(table) + ";"))
        EXPECT_EQ(row.find("secret-"), std::string::npos) << table << ": " << row;
    }
    client().MigrateForMeetingTrustCertData(&keys);
    Account stored;
    // The answer of the save and the store must agree: after false no account is found, and after
    // true it is there with its token.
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

// Without mode 1, as another machine's key store, or the same after a system update: asked for mode 1 all the
// same, it refuses, or encrypts in it anyway.
class WithoutMode1 : public TestProtector {
 public:
  explicit WithoutMode1(bool refuses) : refuses_(refuses) {}
  bool EncryptEx(const Text& value, Text& out, int mode) override {
    return Serves(mode) && TestProtector::EncryptEx(value, out, mode);
  }
  bool Encrypt(const Text& value, Text& out, int mode) override {
    return Serves(mode) && TestProtector::Encrypt(value, out, mode);
  }
  bool Decrypt(const Text& text, Text& out, int mode) override {
    return Serves(mode) && TestProtector::Decrypt(text, out, mode);
  }

 private:
  // Mode 0 passes in both variants. Another mode passes only in the one built with false, which
  // hands the call on to TestProtector.
  bool Serves(int mode) const { return mode == 0 || !refuses_; }
  const bool refuses_;
};

// Refuses `refusedOnce` once.
struct RefusingOnce : TestProtector {
  bool Encrypt(const Text& value, Text& out, int mode) override {
    // The value is cleared at the refusal, so the same text is encrypted when it comes again.
    // While it is empty, nothing is refused.
    if (!refusedOnce.IsEmpty() && value == refusedOnce) {
      refusedOnce.Clear();
      return false;
    }
    return TestProtector::Encrypt(value, out, mode);
  }
  Text refusedOnce;
};

// With mode 1. Each of its calls on the thread that hands it over first runs `duringACall`, if any.
struct Screened : TestProtector {
  Screened() { supportsMode1 = true; }
  bool EncryptEx(const Text& value, Text& out, int mode) override {
    return Call() && TestProtector::EncryptEx(value, out, mode);
  }
  bool Encrypt(const Text& value, Text& out, int mode) override {
    return Call() && TestProtector::Encrypt(value, out, mode);
  }
  bool Decrypt(const Text& text, Text& out, int mode) override {
    return Call() && TestProtector::Decrypt(text, out, mode);
  }
  bool SupportsMode(int mode) override { return Call() && TestProtector::SupportsMode(mode); }
  bool Call() {
    // The read that `duringACall` starts on another thread may ask the protector too. Without the
    // test of the thread, each of those calls would start a further read.
    if (duringACall && std::this_thread::get_id() == owner) duringACall();
    return true;
  }
  std::function<void()> duringACall;
  // Taken at construction, so the object has to be built on the thread that later hands it over.
  const std::thread::id owner = std::this_thread::get_id();
};

// Its own keys, which no other protector reads. At its call `handsOverAt`, counted from 0, it calls
// `handOver` first.
struct KeyStore : Dvn::IDataProtector {
  explicit KeyStore(const char* key) : keys(Dvn::CreateDataProtector(key)) {}
  bool EncryptEx(const Text& value, Text& out, int mode) override { return Call(value, out, mode, true); }
  bool Encrypt(const Text& value, Text& out, int mode) override { return Call(value, out, mode, true); }
  bool Decrypt(const Text& text, Text& out, int mode) override { return Call(text, out, mode, false); }
  bool SupportsMode(int) override { return false; }
  bool Encode(const Text& value, Text& out, int mode) override { return keys->Encode(value, out, mode); }
  bool Call(const Text& in, Text& out, int mode, bool encrypt) {
    // The count goes up before `handOver` runs, so a call that comes back here meanwhile does not
    // hand over again. The call itself still goes on with this store's keys, although the client
    // has been given the other store by then.
    if (calls++ == handsOverAt) handOver();
    return encrypt ? keys->Encrypt(in, out, mode) : keys->Decrypt(in, out, mode);
  }
  std::unique_ptr<Dvn::IDataProtector> keys;
  int calls = 0;
  int handsOverAt = -1;
  std::function<void()> handOver;
};

class AccountModesTest : public AccountManagerTest {
 protected:
  AccountModesTest() { enhanced.supportsMode1 = true; }
  // While the protectors live.
  void TearDown() override { Stop(); }

  // Another run, which hands `keys` over, if any.
  void RestartWith(Dvn::IDataProtector* keys) {
    // With null, the new run has no protector until the test hands one over.
    Stop();
    Load();
    bool isNew = false;
    ASSERT_TRUE(client().Init(DataDir(), true, isNew));
    if (keys) client().MigrateForMeetingTrustCertData(keys);
  }
  static Account WithTokens(const Text& userID) {
    Account account = MakeAccount(userID);
    // The user id is part of both tokens, so a token that turned up in another account's row would
    // show.
    account.qoroRefreshToken = "refresh-" + userID;
    account.ssoToken = "sso-" + userID;
    return account;
  }
  static Text Tokens(const Account& account) {
    return account.qoroEmail + " " + account.qoroRefreshToken + " " + account.ssoToken;
  }
  // Those that can be read, or "(false)".
  std::vector<Text> AllTokens() {
    std::list<Account> all;
    // Keeps a query that failed apart from one that found no accounts, which gives an empty list.
    if (!accounts().QueryAllAccounts(all)) return {"(false)"};
    std::vector<Text> tokens;
    for (const Account& account : all) tokens.push_back(Tokens(account));
    std::ranges::sort(tokens);
    return tokens;
  }
  Text TokensOf(const Text& userID) {
    Account account;
    const Account wanted = MakeAccount(userID);
    // The kind, the email and reserve1 together name the account that is looked up.
    return accounts().QueryUserAccount(wanted.snsType, wanted.qoroEmail, wanted.reserve1, account)
               ? Tokens(account)
               : "(false)";
  }

  // The protectors belong to the fixture and not to a test's body, so they outlive each run of the
  // module that holds a pointer to one.
  TestProtector enhanced;
  WithoutMode1 refusing{true};
  WithoutMode1 anyway{false};
  KeyStore first{"the first key store"};
  KeyStore second{"the second key store"};
  RefusingOnce refusingOnce;
  Screened screened;
};

TEST_F(AccountModesTest, AnAccountSavedWithAProtectorWithoutMode1ReadsBackWholeAndTheOthersStayAsTheyAre) {
  client().MigrateForMeetingTrustCertData(&enhanced);
  ASSERT_TRUE(accounts().SaveAccount(WithTokens("ada"), true));
  std::vector<Text> saved = {Tokens(WithTokens("ada"))};
  // The first round saves bob with the protector that refuses mode 1, the second saves cy with the
  // one that encrypts in it anyway.
  for (const bool refuses : {true, false}) {
    SCOPED_TRACE(refuses ? "refuses mode 1" : "encrypts in mode 1 anyway");
    WithoutMode1& lacking = refuses ? refusing : anyway;
    const Text userID = refuses ? "bob" : "cy";
    client().MigrateForMeetingTrustCertData(&lacking);
    ASSERT_TRUE(accounts().SaveAccount(WithTokens(userID), false));
    EXPECT_EQ(TokensOf(userID), Tokens(WithTokens(userID)));
    // The others were stored in mode 1, which it cannot read.
    EXPECT_EQ(TokensOf("ada"), "(false)");
    RestartWith(&lacking);
    EXPECT_EQ(TokensOf(userID), Tokens(WithTokens(userID)));
    // Added in the order ada, bob, cy, which is also the sorted order in which AllTokens gives
    // them.
    saved.push_back(Tokens(WithTokens(userID)));

    // The protector with mode 1 must read all accounts so far, those saved without that mode
    // included: first in the same run, then after a restart.
    for (const bool restarted : {false, true}) {
      if (restarted) RestartWith(&enhanced);
      if (!restarted) client().MigrateForMeetingTrustCertData(&enhanced);
      EXPECT_THAT(AllTokens(), ::testing::ElementsAreArray(saved));
    }
  }
}

// Its texts that the save leaves as they were are stored again too: the protector cannot read them in mode 1.
// The host deletes the application's own section, which holds the module's records of its sign-in steps and
// of the accounts' mode too: the accounts read back whole at later sign-ins and starts, and the settings of
// the other policy store stay.
TEST_F(AccountModesTest, AccountsAndTheOtherSettingsOutliveADeletionOfTheApplicationsSection) {
  // Asks the client anew at each use, because a restart loads the module again and a reference
  // kept from before would belong to the earlier run.
  const auto properties = [&]() -> IQoroAppPropData& { return *client().GetAppPropData(); };
  ASSERT_TRUE(properties().SetKeyValue("kept", "v", "QoroChat_ASYNCREC", false));
  client().MigrateForMeetingTrustCertData(&enhanced);
  ASSERT_TRUE(accounts().SaveAccount(WithTokens("ada"), true));
  ASSERT_TRUE(properties().DeleteSection(kAppSection));
  // Saved after the records of the mode are gone, while ada was saved before. Both must be
  // readable together from here on.
  ASSERT_TRUE(accounts().SaveAccount(WithTokens("bob"), false));
  const std::vector<Text> saved = {Tokens(WithTokens("ada")), Tokens(WithTokens("bob"))};
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    // Round 0 signs in again within the same run. Rounds 1 and 2 restart, the second of them to
    // read what the first may have stored anew.
    if (run == 0) client().MigrateForMeetingTrustCertData(&enhanced);
    if (run > 0) RestartWith(&enhanced);
    EXPECT_THAT(AllTokens(), ::testing::ElementsAreArray(saved));
    Text value;
    EXPECT_TRUE(properties().GetKeyValue("kept", value, "QoroChat_ASYNCREC", false, false));
  }
}

TEST_F(AccountModesTest, AnAccountOfMode1SavedAgainWithAProtectorWithoutItReadsBackWhole) {
  client().MigrateForMeetingTrustCertData(&enhanced);
  ASSERT_TRUE(accounts().SaveAccount(WithTokens("ada"), false));
  // The second round starts from the account as the last restart with `enhanced` has left it.
  for (WithoutMode1* lacking : {&refusing, &anyway}) {
    client().MigrateForMeetingTrustCertData(lacking);
    Account account = WithTokens("ada");
    // Only this token changes. The refresh token is the same as the stored one, and it must be
    // readable as well afterwards, with the lacking protector and later with the enhanced one.
    account.ssoToken = "sso-again";
    ASSERT_TRUE(accounts().SaveAccount(account, false));
    for (const bool restarted : {false, true}) {
      if (restarted) RestartWith(lacking);
      EXPECT_EQ(TokensOf("ada"), Tokens(account));
    }
    RestartWith(&enhanced);
    EXPECT_EQ(TokensOf("ada"), Tokens(account));
  }
}

// The accounts went to mode 1 in an earlier run, and this one starts without a protector.
TEST_F(AccountModesTest, ASignInScreenOnAnotherThreadReadsTheAccountsWholeWhileTheProtectorIsHandedOver) {
  client().MigrateForMeetingTrustCertData(&enhanced);
  ASSERT_TRUE(accounts().SaveAccount(WithTokens("ada"), true));
  const std::vector<Text> saved = {Tokens(WithTokens("ada"))};
  // Ends the run that stored the accounts, so that the handover below is the first of its run.
  RestartWith(nullptr);
  int reads = 0;
  screened.duringACall = [&] {
    // The screen's thread, while the sign-in waits for the protector.
    std::future<std::vector<Text>> read = std::async(std::launch::async, [&] { return AllTokens(); });
    // The sign-in stands still inside the protector's call until this read is done, so the read
    // must not need a lock that the sign-in holds.
    const std::vector<Text> tokens = WithinBound(read, "the screen's read");
    // The screen may find the accounts unreadable for now, or whole, but never a part of one, such
    // as an account without its tokens.
    EXPECT_THAT(tokens,
                ::testing::AnyOf(::testing::ElementsAre("(false)"), ::testing::ElementsAreArray(saved)));
    ++reads;
  };
  client().MigrateForMeetingTrustCertData(&screened);
  // The checks below call the protector on this thread as well and would otherwise start further
  // reads.
  screened.duringACall = {};
  // Shows that the handover did call the protector, so that the expectation inside the lambda was
  // tested at least once.
  EXPECT_GT(reads, 0);
  EXPECT_TRUE(accounts().SaveAccount(WithTokens("ada"), true));
  EXPECT_THAT(AllTokens(), ::testing::ElementsAreArray(saved));
}

TEST_F(AccountModesTest, ASignInThatCannotReadTheAccountsModeStoresNoAccountInAnotherMode) {
  client().MigrateForMeetingTrustCertData(&enhanced);
  ASSERT_TRUE(accounts().SaveAccount(WithTokens("ada"), true));
  RestartWith(nullptr);
  // No read has the index -1, so this run disturbs nothing and only counts the reads of a sign-in.
  // The loop then lets each of them fail in turn.
  const int reads = RunWithReadFailing(-1, [&] { client().MigrateForMeetingTrustCertData(&enhanced); });
  for (int at = 0; at < reads && !HasFailure(); ++at) {
    SCOPED_TRACE(at);
    // Each round needs a fresh run without a protector, so that its sign-in makes the same reads
    // as the counted one.
    RestartWith(nullptr);
    RunWithReadFailing(at, [&] { client().MigrateForMeetingTrustCertData(&enhanced); });
    std::vector<Text> expected = {Tokens(WithTokens("ada"))};
    // The save may be refused or not. What counts is that an account whose save answered true is
    // readable in the next run, and that ada is readable in either case.
    if (accounts().SaveAccount(WithTokens("bob"), false)) expected.push_back(Tokens(WithTokens("bob")));
    RestartWith(&enhanced);
    EXPECT_THAT(AllTokens(), ::testing::ElementsAreArray(expected));
    // The next round starts with ada alone again, as its expected list does.
    accounts().RemoveAccount(101, "bob@example.com", "");
  }
}

TEST_F(AccountModesTest, AProtectorThatHandsOverAnotherFromInsideItsCallStoresNothingTheNewOneCannotRead) {
  // The handover happens inside a call of the first store, in the middle of the save that asked
  // for it.
  first.handOver = [&] { client().MigrateForMeetingTrustCertData(&second); };
  bool handedOver = true;
  for (int at = 0; handedOver; ++at) {
    SCOPED_TRACE(at);
    ASSERT_LT(at, 100);
    client().MigrateForMeetingTrustCertData(&first);
    first.calls = 0;
    first.handsOverAt = at;
    const Text userID = "user" + Dvn::IntToString(at);
    const bool saved = accounts().SaveAccount(WithTokens(userID), false);
    // True when the save got as far as the call with the index `at`. The first save that ends
    // earlier is the last round, and in it the first store stays in place throughout.
    handedOver = first.calls > at;
    first.handsOverAt = -1;
    // The one that the host has now.
    KeyStore& now = handedOver ? second : first;
    // Handed over once more from outside any call, so that the reads below run under a settled
    // protector.
    client().MigrateForMeetingTrustCertData(&now);
    // A save that was interrupted may fail, but then no account may be found. If it answered true,
    // the store that is in place now must read both tokens.
    EXPECT_EQ(TokensOf(userID), saved ? Tokens(WithTokens(userID)) : Text("(false)"));
    if (saved) {
      RestartWith(&now);
      EXPECT_EQ(TokensOf(userID), Tokens(WithTokens(userID)));
    }
    // The next round begins with the first store, which cannot read what the second one has
    // encrypted, so it gets an empty table.
    accounts().RemoveAllAccounts();
  }
}

TEST_F(AccountModesTest, ASaveThatMakesAnAccountActiveAnswersTrueOnlyWhenItIsActiveAlsoAfterARestart) {
  // Refuses the login key of `ada` once, when SetAccountAsActive stores it.
  RefusingOnce& keys = refusingOnce;
  client().MigrateForMeetingTrustCertData(&keys);
  ASSERT_TRUE(accounts().SaveAccount(WithTokens("bob"), true));
  // In the first round the refusal makes the save fail, and bob must stay active. In the second
  // nothing is refused, and ada takes over.
  for (const bool refused : {true, false}) {
    keys.refusedOnce = refused ? "ada@example.com" : "";
    const bool saved = accounts().SaveAccount(WithTokens("ada"), true);
    EXPECT_EQ(saved, !refused);
    Account active;
    EXPECT_TRUE(accounts().GetActiveAccount(active));
    EXPECT_EQ(active.qoroEmail, saved ? Text("ada@example.com") : Text("bob@example.com"));
    // The same question again in a new run, where the answer has to come from the store and not
    // from memory.
    RestartWith(&keys);
    EXPECT_TRUE(accounts().GetActiveAccount(active));
    EXPECT_EQ(active.qoroEmail, saved ? Text("ada@example.com") : Text("bob@example.com"));
  }
}

TEST_F(AccountManagerTest, KnowsOnlyTheListedKindTexts) {
  // The text is looked up and not read as a number: "1" gives 2, "98" gives 102, and " 100", with
  // its leading blank, gives 102 and not 100.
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
  // A start that is not the owner's comes first, and it must leave all five accounts.
  client().Init(DataDir(), /*isOwner=*/false, isNew);
  client().MigrateForMeetingTrustCertData(&protector());
  EXPECT_EQ(Stored().size(), 5u);

  Restart();
  // Kinds 11 and 99 are gone. The other three keep their refresh token but lose the user id and
  // the credential, and their role is -1.
  EXPECT_THAT(Stored(), ElementsAre("100 token -1", "101 token -1", "2 token -1"));
  int snsType = 0;
  // Kind 100 was saved last and so was active. Its row is still there, but no kind counts as
  // active any more.
  EXPECT_FALSE(accounts().GetActiveSnsType(snsType));
}

TEST_F(AccountManagerTest, TheWebServiceCanKeepTheAccountsSignedIn) {
  struct Service : Dvn::IHVWebServiceAPI, Dvn::IUrlLookup {
    int ReportEvent(int, int, int, int, const std::map<int, Text>&) override { return 0; }
    IUrlLookup* GetUrlLookup() override { return this; }
    void Lookup(const Text& url, Reply& reply) override {
      // The answer depends on the url alone, so a test chooses it through the command line of the
      // restarted client.
      reply.keepAccount = url == "app://keep" ? "true" : "no";
    }
  };
  // Static, because the pointer given to SetWebService is not taken back and must stay valid after
  // the test.
  static Service service;
  Dvn::SetWebService(&service);
  const auto restartWith = [&](const Text& url) {
    // Set before the restart, so that the new run finds the url when it starts.
    Dvn::SetProcessInfo({.commandLine = Dvn::CommandLine({"client", "--url=" + url})});
    Restart();
  };
  client().GetAppPropData()->SetBoolValue("com.qoro.account.rememberQoro", true, kAppSection, false);
  SaveKinds({99, 100, 11});

  restartWith("app://keep");
  // The two accounts keep their user id, credential and role. Kind 99 is gone even though the
  // service answered "true".
  EXPECT_THAT(Stored(), ElementsAre("100 token uidcredential5", "11 token uidcredential5"));
  Text userID;
  EXPECT_TRUE(accounts().GetActiveUserId(userID));
  EXPECT_EQ(userID, "uid");

  restartWith("app://other");
  // The service now answers "no", and the same two accounts lose what the start before had kept.
  EXPECT_THAT(Stored(), ElementsAre("100 token -1", "11 token -1"));
  // The url is used for the lookup but must not show up in a log line.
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
  // Empties the list as it gives it, so each expectation covers only the steps since the one
  // before.
  std::vector<Text> Heard() { return std::exchange(notices_, {}); }

  // Declared before `accounts`, so the database is opened before the manager is attached to it and
  // closed after the manager is gone.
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

  // Stays in the table to the end without ever being active, so it must cause no notice.
  accounts.SaveAccount({.snsType = 97, .qoro_uid = "no login key, no url"}, false);
  accounts.SaveAccount(bob, false);
  EXPECT_THAT(Heard(), IsEmpty());
  accounts.SaveAccount(ada, true);
  accounts.SaveAccount(ada, true);
  accounts.SaveAccount(signedOut, false);
  // Saving ada a second time changes nothing and is silent. The save without a user id counts as a
  // logout, although it does not ask to make her active.
  EXPECT_THAT(Heard(), ElementsAre("in ada", "out ada"));
  accounts.SaveAccountLogin(ada, false);
  accounts.SaveAccountLogin(signedOut, false);
  accounts.SaveAccountLogin(ada, false);
  // SaveAccountLogin differs: the call without a user id gives no "out", and the one after it
  // gives "in ada" again.
  EXPECT_THAT(Heard(), ElementsAre("in ada", "in ada"));

  Text userID;
  accounts.SetAccountAsActive(bob.snsType, bob.qoroEmail, bob.reserve1);
  // Read twice, to show that a read does not repeat the notices of the change.
  accounts.GetActiveUserId(userID);
  accounts.GetActiveUserId(userID);
  EXPECT_THAT(Heard(), ElementsAre("out ada", "in bob"));
  // Ada is no longer active, so her removal is silent; that of bob below is not.
  accounts.RemoveAccount(ada.snsType, ada.qoroEmail, ada.reserve1);
  EXPECT_THAT(Heard(), IsEmpty());
  accounts.RemoveAccount(bob.snsType, "", "");
  EXPECT_THAT(Heard(), ElementsAre("out bob"));
  // The account of kind 97 was not touched by the removals, which named other accounts.
  EXPECT_THAT(db.Rows("select snsType from qoro_user_account_enc;"), ElementsAre("97"));
}

TEST_F(AccountNoticesTest, PicturePathsInALegacyFileGetTheNewPrefix) {
  // Creates the plain table, which the insert below needs; the object itself is not used further.
  CQoroUserAccountTable().Init(db.Handle(), kPlainAccountTable, false);
  db.Run(
      "insert into qoro_user_account (uid, snsType, localPicPath) values ('ada', 101, '/old/a.png'), ('bob', 101, '/b.png');");
  // Without a handle the call must give false and do nothing else.
  EXPECT_FALSE(accounts.ReplacePathPrefix("/old", "/new", nullptr));
  EXPECT_TRUE(accounts.ReplacePathPrefix("/old", "/new", db.Handle()));
  // The path of bob does not begin with the old prefix, so it stays as it was.
  EXPECT_THAT(db.Rows("select localPicPath from qoro_user_account;"), ElementsAre("/new/a.png", "/b.png"));
}

}  // namespace
}  // namespace qoro_data::test
