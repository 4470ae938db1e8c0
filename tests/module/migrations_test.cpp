/*
 * Lays out accounts, profiles and properties as an older version stored them, then lets a sign-in
 * protect them or move them to the enhanced key. The Add methods write rows straight into the app
 * database, Migrate() hands the test protector to the client, and the results are read twice:
 * through the client, as a host sees them, and as raw rows. Many tests make a step fail, through
 * the protector, a trigger, a lock or a failing read, and check that the accounts are still there
 * and that a later sign-in completes the work. Reopen() starts a new client on the same files in
 * between.
 */
#include <filesystem>
#include <future>

#include "account/account_table.h"
#include "qdata/account/account_manager.h"
#include "qdata/module/app_properties.h"
#include "storage/protector.h"
#include "support/failing_read.h"
#include "support/module_fixture.h"
#include "support/test_protector.h"

namespace qoro_data::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::Eq;
using ::testing::Field;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// A module that has started on the files of an older version, before sign-in.
class MigrationsTest : public ModuleTest {
 protected:
  // The base fixture is told not to start a client, since these tests need one that is initialised
  // but not signed in.
  MigrationsTest() : ModuleTest(NotStarted()) { Reopen(); }
  // The client has to stop here, while `keys` still exists: as a member of this class it is
  // destroyed before the base fixture.
  void TearDown() override { Stop(); }

  void Reopen() {
    Load();
    bool isNew = false;
    ASSERT_TRUE(client().Init(DataDir(), true, isNew));
  }
  // The client gets a pointer to `keys`, not ownership. Tests with a protector of their own pass
  // nullptr before it goes out of scope.
  void Migrate() { client().MigrateForMeetingTrustCertData(&keys); }

  void AddPlainAccounts() {
    RawDB db = OpenAppDB();
    CQoroUserAccountTable().Init(db.Handle(), kPlainAccountTable, false);
    // Bob's profile belongs to his account through the e-mail, which equals his uid. Ada's token
    // has creation time 2, so a token saved with time 3 is newer.
    db.Run(
        "insert into qoro_user_account (uid, snsType, ssoToken, tokenCreateTime) values ('ada', 101, 'token-a', 2), ('bob', 2, 'token-b', 1);"
        "insert into gg_user_profile (email, name) values ('bob', 'Robert');");
  }
  void AddProtectedAccount(const Text& uid, int snsType, const Text& token) {
    // The token is stored protected in the former mode, but the uid goes in as given, so a caller
    // can pass a login key that is itself protected.
    OpenAppDB().Run("insert into qoro_user_account_enc (uid, snsType, ssoToken) values ('" + uid + "', " +
                    Dvn::IntToString(snsType) + ", '" + keys.Protected(token) + "');");
  }
  void AddProperty(const Text& key, const Text& value, const Text& section = kAppSection) {
    OpenAppDB().Run("insert into qoro_kv values ('" + key + "', '" + value + "', '" + section + "');");
  }

  Text Get(const Text& key, const Text& section = kAppSection) {
    // The result of the call is not checked, so an empty text stands for a property that is absent
    // as well as for an empty one.
    Text value;
    client().GetAppPropData()->GetKeyValue(key, value, section, true, true);
    return value;
  }
  // Each as login key and token.
  std::vector<Text> Accounts() {
    std::list<UserAccountInfo_s> accounts;
    EXPECT_TRUE(client().GetAccountManager()->QueryAllAccounts(accounts));
    std::vector<Text> texts;
    // An account without a login key gives a text that starts with the space, such as " no login
    // key".
    for (const auto& account : accounts) texts.push_back(LoginKeyOf(account) + " " + account.ssoToken);
    return texts;
  }
  std::vector<std::string> PlainTokens() {
    return OpenAppDB().Rows("select ssoToken from qoro_user_account;");
  }

  TestProtector keys;
};

TEST_F(MigrationsTest, ProtectsPlainAccountsAndPropertiesOnce) {
  AddPlainAccounts();
  AddProperty("com.qoro.client.saved.meetingid", "plain-id");
  // The same key in another section is a property of its own and must keep its own value.
  AddProperty("com.qoro.client.saved.meetingid", "elsewhere", "other");
  AddProperty("com.qoro.cache.googlecalendar.roomname", "plain-room");
  AddProperty("messenger.activeJID", "plain-jid", "any");
  // Unlike the other properties, this one is deleted by the first sign-in instead of being
  // protected.
  AddProperty("com.qoro.client.fingerpring", "old device");

  Migrate();

  EXPECT_THAT(Accounts(), ElementsAre("ada token-a", "bob token-b"));
  EXPECT_THAT(PlainTokens(), IsEmpty());
  // The query joins the rows of both profile tables, so a single protected name also proves that
  // the plain row is gone.
  EXPECT_THAT(
      OpenAppDB().Rows("select name from gg_user_profile_enc union all select name from gg_user_profile;"),
      ElementsAre(keys.Protected("Robert").str()));
  EXPECT_EQ(Get("com.qoro.client.saved.meetingid"), "plain-id");
  EXPECT_EQ(Get("com.qoro.client.saved.meetingid", "other"), "elsewhere");
  EXPECT_EQ(Get("com.qoro.cache.googlecalendar.roomname"), "plain-room");
  EXPECT_EQ(Get("messenger.activeJID", "any"), "plain-jid");
  EXPECT_THAT(OpenAppDB().Rows("select key from qoro_kv where value like 'plain%';"), IsEmpty());
  EXPECT_EQ(Get("com.qoro.client.fingerpring"), "");
  EXPECT_FALSE(log.Contains("token-") || log.Contains("plain-"));

  // Rows that turn up after the steps have succeeded are left alone: the plain tokens stay, and so
  // does the new device value.
  AddPlainAccounts();
  AddProperty("com.qoro.client.fingerpring", "new device");
  Migrate();
  EXPECT_THAT(PlainTokens(), ElementsAre("token-a", "token-b"));
  EXPECT_EQ(Get("com.qoro.client.fingerpring"), "new device");
}

TEST_F(MigrationsTest, AProtectorThatHandsOverFromItsFirstCallIsNotCalledAfterwards) {
  // Hands over `next` from inside its first call, and is freed as that call ends.
  struct HandingOver : TestProtector {
    HandingOver(IQoroClientData& client, TestProtector& next) : client(client), next(next) {}
    bool Encrypt(const Text& value, Text& out, int mode) override {
      // The value is encrypted before the handover, and the result is kept in a local variable,
      // because no member may be touched once the object has deleted itself.
      const bool encrypted = next.Encrypt(value, out, mode);
      client.MigrateForMeetingTrustCertData(&next);
      delete this;
      return encrypted;
    }
    IQoroClientData& client;
    TestProtector& next;
  };
  AddPlainAccounts();
  AddProperty("com.qoro.cache.googlecalendar.roomname", "plain-room");

  // The object is not freed here or by the fixture; it deletes itself in its first Encrypt call.
  client().MigrateForMeetingTrustCertData(new HandingOver(client(), keys));

  // The outer run must notice that its protector was replaced while it was being called, and still
  // leave each value protected once and readable.
  EXPECT_EQ(Get("com.qoro.cache.googlecalendar.roomname"), "plain-room");
  EXPECT_THAT(Accounts(), ElementsAre("ada token-a", "bob token-b"));
  EXPECT_THAT(PlainTokens(), IsEmpty());
}

TEST_F(MigrationsTest, AStepThatCannotWriteIsRolledBackAndTriedAgain) {
  AddPlainAccounts();
  keys.refusedValue = "token-b";
  Migrate();
  // Ada's token could be encrypted, but she is not carried over either: the accounts move together
  // or not at all.
  EXPECT_THAT(Accounts(), IsEmpty());
  EXPECT_THAT(PlainTokens(), ElementsAre("token-a", "token-b"));

  keys.refusedValue.Clear();
  // The retry happens in the same client, so no restart is needed after a failed step.
  Migrate();
  EXPECT_THAT(Accounts(), ElementsAre("ada token-a", "bob token-b"));
}

TEST_F(MigrationsTest, MovesAccountsToTheEnhancedKeyOrLeavesThemReadable) {
  // What is left over in the plain table of accounts that an older version carried over.
  AddPlainAccounts();
  // This property marks the plain accounts as already carried over, so ada and bob must not appear
  // among the accounts again.
  AddProperty("flag.reset.qupgrade_for_sensitive_data", "true");
  AddProtectedAccount("eve", 101, "token-e");
  keys.supportsMode1 = true;
  keys.refusedValue = "token-e";
  Migrate();
  // The refused encryption leaves eve in the former mode, where she can still be read.
  EXPECT_THAT(Accounts(), ElementsAre("eve token-e"));

  keys.refusedValue.Clear();
  // The first run moves the token to mode 1. The second finds it there and must not protect it
  // once more.
  for (int run = 0; run < 2; ++run) {
    Reopen();
    Migrate();
    EXPECT_THAT(Accounts(), ElementsAre("eve token-e"));
    EXPECT_EQ(OpenAppDB().Value("select ssoToken from qoro_user_account_enc;"),
              keys.Protected("token-e", 1).str());
  }
  EXPECT_THAT(PlainTokens(), IsEmpty());
}

TEST_F(MigrationsTest, TheEnhancedKeyWaitsForARunThatCanDecryptTheAccounts) {
  // A pointer to member selects one fault per round, so the same steps run with each kind of
  // failing decryption.
  for (bool TestProtector::*fault : {&TestProtector::decryptFails, &TestProtector::decryptAnswersEmpty}) {
    AddProtectedAccount("eve", 101, "token-e");
    AddProtectedAccount("sam", 27, "token-s");
    keys.supportsMode1 = true;
    keys.*fault = true;
    Migrate();
    // The fault is lifted before the checks, so what they find is what the failed run stored.
    keys.*fault = false;
    // Neither token may have changed, as writing back a value that could not be decrypted would
    // lose it.
    EXPECT_THAT(OpenAppDB().Rows("select ssoToken from qoro_user_account_enc order by uid;"),
                ElementsAre(keys.Protected("token-e").str(), keys.Protected("token-s").str()));

    Reopen();
    Migrate();
    EXPECT_THAT(Accounts(), UnorderedElementsAre("eve token-e", "sam token-s"));
    EXPECT_THAT(OpenAppDB().Rows("select ssoToken from qoro_user_account_enc order by uid;"),
                ElementsAre(keys.Protected("token-e", 1).str(), keys.Protected("token-s", 1).str()));
    // Removing the accounts and the properties that mark finished steps lets the next fault meet
    // an unmigrated database.
    OpenAppDB().Run(
        "delete from qoro_user_account_enc; delete from qoro_kv where key like 'flag.reset.qupgrade%';");
    Reopen();
  }
}

TEST_F(MigrationsTest, TheNextInstanceReadsAndWritesAccountsInTheModeThatTheSignInLeft) {
  AddProtectedAccount("eve", 101, "token-e");
  keys.supportsMode1 = true;
  Migrate();
  Load();
  // The host keeps its protector.
  SetDataProtector(&keys);
  bool isNew = false;
  ASSERT_TRUE(client().Init(DataDir(), true, isNew));
  // This instance has had no sign-in of its own, so it must learn from the stored data that the
  // tokens are in mode 1.
  EXPECT_THAT(Accounts(), ElementsAre("eve token-e"));
  UserAccountInfo_s account = MakeAccount("ada");
  account.ssoToken = "token-a";
  ASSERT_TRUE(client().GetAccountManager()->SaveAccount(account, false));
  EXPECT_THAT(OpenAppDB().Rows("select ssoToken from qoro_user_account_enc where uid<>'eve';"),
              ElementsAre(keys.Protected("token-a", 1).str()));
}

// With the enhanced key, after one failed read at the first sign-in or at a start, the host's account is
// saved in the mode of the others.
TEST_F(MigrationsTest, ASignInOrAStartThatCannotReadTheEnhancedKeyFlagSwitchesNothing) {
  keys.supportsMode1 = true;
  // Gives back the result of Init instead of asserting it, because a start with a failing read is
  // allowed to fail.
  const auto start = [&] {
    Load();
    // The host keeps its protector.
    SetDataProtector(&keys);
    bool isNew = false;
    return client().Init(DataDir(), true, isNew);
  };
  // The account of an older version, before sign-in or after it; each made once and then copied.
  const auto layOut = [&](bool signedIn) {
    namespace fs = std::filesystem;
    // The files are deleted and copied below, so no client may have them open.
    Stop();
    const fs::path data = DataDir().str();
    const fs::path kept = folder.Path(signedIn ? "signed in" : "older version").str();
    // Each starting state is built once in an empty data directory and kept beside it. Later calls
    // only copy it back, which gives each failing read the same files.
    if (!fs::exists(kept)) {
      for (const auto& entry : fs::directory_iterator(data)) fs::remove_all(entry.path());
      Reopen();
      AddProtectedAccount("eve", 101, "token-e");
      if (signedIn) Migrate();
      Stop();
      fs::copy(data, kept, fs::copy_options::recursive);
    }
    for (const auto& entry : fs::directory_iterator(data)) fs::remove_all(entry.path());
    fs::copy(kept, data, fs::copy_options::recursive);
  };
  UserAccountInfo_s account = MakeAccount("ada");
  account.ssoToken = "token-a";
  // If the start with the failing read did not succeed, another one is made first. After that the
  // host's account is saved, a sign-in follows, and a fresh start must read both accounts.
  const auto saveAndRead = [&](bool started) {
    if (!started) {
      ASSERT_TRUE(start());
    }
    ASSERT_TRUE(client().GetAccountManager()->SaveAccount(account, false));
    Migrate();
    ASSERT_TRUE(start());
    EXPECT_THAT(Accounts(), UnorderedElementsAre("eve token-e", "ada@example.com token-a"));
    // Ada's token must be in mode 1 like eve's; in the former mode, one table would hold tokens of
    // two modes.
    EXPECT_THAT(OpenAppDB().Rows("select ssoToken from qoro_user_account_enc where uid<>'eve';"),
                ElementsAre(keys.Protected("token-a", 1).str()));
  };

  layOut(false);
  ASSERT_TRUE(start());
  // With -1 no read fails, and the number of reads comes back. It is the bound of the loop below,
  // which lets read 0, 1, 2 and so on fail in turn.
  const int signInReads = RunWithReadFailing(-1, [&] { Migrate(); });
  // The loop stops at the first failure, and the trace then names the read that caused it.
  for (int at = 0; at < signInReads && !HasFailure(); ++at) {
    SCOPED_TRACE(::testing::Message() << "sign-in, read " << at);
    layOut(false);
    ASSERT_TRUE(start());
    RunWithReadFailing(at, [&] { Migrate(); });
    saveAndRead(true);
  }
  layOut(true);
  // Here the files are those of a finished sign-in, so the reads that fail are those of Init
  // itself.
  const int startReads = RunWithReadFailing(-1, [&] { start(); });
  for (int at = 0; at < startReads && !HasFailure(); ++at) {
    SCOPED_TRACE(::testing::Message() << "start, read " << at);
    layOut(true);
    bool started = false;
    RunWithReadFailing(at, [&] { started = start(); });
    saveAndRead(started);
  }
}

TEST_F(MigrationsTest, AValueProtectedBeforeTheFirstSignInWinsOverAnOlderPlainOne) {
  AddProperty("com.qoro.client.saved.meetingid", "older");
  // The protected form of a property is a row of its own, whose key has the suffix ".enc". With
  // both rows present, the plain one is dropped and never overwrites the other.
  AddProperty("com.qoro.client.saved.meetingid.enc", keys.Protected("newer"));
  Migrate();
  EXPECT_EQ(Get("com.qoro.client.saved.meetingid"), "newer");
  EXPECT_THAT(OpenAppDB().Rows("select key from qoro_kv where key like 'com.qoro.client.saved.meetingid%';"),
              ElementsAre("com.qoro.client.saved.meetingid.enc"));
}

TEST_F(MigrationsTest, AValueSetUnderAProtectedNameWithoutAProtectorIsProtectedByTheNextSignIn) {
  const Text key = "com.qoro.client.saved.meetingid";
  const auto storedRows = [&] {
    return OpenAppDB().Rows("select key || '=' || value from qoro_kv where key like '" + key + "%';");
  };
  const auto readWithoutCheck = [&] {
    Text value;
    // Both flags are false here, where Get() passes true for both, so a value that is still plain
    // can be read.
    client().GetAppPropData()->GetKeyValue(key, value, kAppSection, false, false);
    return value;
  };
  // Before the first sign-in; then after a sign-out, over one that a protector made.
  for (const char* value : {"first-id", "new-id"}) {
    ASSERT_TRUE(client().GetAppPropData()->SetKeyValue(key, value, kAppSection, false));
    EXPECT_EQ(readWithoutCheck(), value);
    // In the second round an ".enc" row exists from the first. The single row shows that the plain
    // write replaced it, so the old value cannot win later.
    EXPECT_THAT(storedRows(), ElementsAre(key + "=" + value));

    Migrate();
    EXPECT_EQ(Get(key), value);
    EXPECT_THAT(storedRows(), ElementsAre(key + ".enc=" + keys.Protected(value)));
    Reopen();
    // The new client is only given the protector, without a sign-in, and that is enough to read
    // the protected value.
    SetDataProtector(&keys);
    EXPECT_EQ(Get(key), value);
    // Taking the protector away acts as the sign-out, so the next round writes its value in plain
    // again.
    client().MigrateForMeetingTrustCertData(nullptr);
  }
  // Deleted while it waits.
  ASSERT_TRUE(client().GetAppPropData()->SetKeyValue(key, "deleted-id", kAppSection, false));
  ASSERT_TRUE(client().GetAppPropData()->DeleteKeyValue(key, kAppSection, false));
  // The deletion must have removed the waiting plain row, or this sign-in would protect it and
  // bring the value back.
  Migrate();
  EXPECT_EQ(Get(key), "");
  EXPECT_THAT(storedRows(), IsEmpty());
}

TEST_F(MigrationsTest, APlainValueThatASignInCouldNotProtectGoesWithTheHostsNextWriteOfItsName) {
  const Text key = "com.qoro.client.saved.meetingid";
  const auto storedRows = [&] {
    return OpenAppDB().Rows("select key || '=' || value from qoro_kv where key like '" + key + "%';");
  };
  // Replaced, then emptied: "an empty value deletes an existing key".
  for (const char* replacement : {"replaced-id", ""}) {
    SCOPED_TRACE(replacement);
    ASSERT_TRUE(client().GetAppPropData()->SetKeyValue(key, "refused-id", kAppSection, false));
    keys.refusedValue = "refused-id";
    Migrate();
    keys.refusedValue.Clear();
    // The value that could not be protected stays as a plain row, so it is not lost.
    ASSERT_THAT(storedRows(), ElementsAre(key + "=refused-id"));

    ASSERT_TRUE(client().GetAppPropData()->SetKeyValue(key, "new-id", kAppSection, false));
    // The write stores the protected row and removes the plain one. A plain row left behind could
    // return at a later sign-in, once the new value is deleted.
    EXPECT_THAT(storedRows(), ElementsAre(key + ".enc=" + keys.Protected("new-id")));
    ASSERT_TRUE(client().GetAppPropData()->SetKeyValue(key, replacement, kAppSection, false));
    EXPECT_EQ(Get(key), replacement);
    Reopen();
    Migrate();
    EXPECT_EQ(Get(key), replacement);
    // For the empty replacement the first character is the terminating zero, so no row is
    // expected; for "replaced-id" there is one.
    EXPECT_THAT(storedRows().size(), *replacement ? 1u : 0u);
    client().MigrateForMeetingTrustCertData(nullptr);
  }
}

// The protector is asked in no transaction: each of its calls waits for another thread to read a property, as
// a key store served on another thread does.
TEST_F(MigrationsTest, TheStepsAskTheProtectorWhereAnotherThreadCanReadAProperty) {
  ServedElsewhere served;
  AddPlainAccounts();
  AddProperty("com.qoro.client.saved.meetingid", "plain-id");
  AddProperty("messenger.activeJID", "plain-jid", "any");
  Reopen();
  ASSERT_TRUE(client().GetAppPropData()->SetKeyValue("served", "yes", kAppSection, false));
  // Succeeds only if the property can really be read, so a lock held by the step during a call of
  // the protector would show up.
  served.beside = [properties = client().GetAppPropData()] {
    Text value;
    return properties->GetKeyValue("served", value, kAppSection, false, false) && value == "yes";
  };

  // The accounts are protected, and then carried to the enhanced key.
  for (const bool enhanced : {false, true}) {
    SCOPED_TRACE(enhanced);
    served.supportsMode1 = enhanced;
    // The count starts anew in each round, so a value above zero proves that this very step asked
    // the protector.
    served.calls = 0;
    client().MigrateForMeetingTrustCertData(&served);
    EXPECT_GT(served.calls, 0);
    EXPECT_FALSE(served.unserved);
    std::list<UserAccountInfo_s> accounts;
    EXPECT_TRUE(client().GetAccountManager()->QueryAllAccounts(accounts));
    std::vector<Text> tokens;
    for (const auto& account : accounts) tokens.push_back(account.ssoToken);
    EXPECT_THAT(tokens, ElementsAre("token-a", "token-b"));
    EXPECT_EQ(Get("com.qoro.client.saved.meetingid"), "plain-id");
    EXPECT_THAT(PlainTokens(), IsEmpty());
  }
  // `served` is a local variable, so the client has to let go of it before the test returns.
  served.beside = nullptr;
  client().MigrateForMeetingTrustCertData(nullptr);
}

// A sign-in screen on another thread reads the accounts at each call of the protector, while the step carries
// them to the enhanced key.
TEST_F(MigrationsTest, AnotherThreadReadsTheAccountsInTheirStoredModeWhileTheyMoveToTheEnhancedKey) {
  ServedElsewhere served;
  served.supportsMode1 = true;
  AddProtectedAccount("eve", 101, "token-e");
  std::vector<Text> seen;
  // The reader's own calls of the protector are served at once.
  std::atomic<bool> reading = false;
  served.beside = [&, accounts = client().GetAccountManager()] {
    // Reading the accounts calls the protector, which calls this function again. The flag answers
    // such an inner call at once; without it the calls would nest without end.
    if (reading.exchange(true)) return true;
    std::list<UserAccountInfo_s> read;
    const bool one = accounts->QueryAllAccounts(read) && read.size() == 1;
    if (one) seen.push_back(read.front().ssoToken);
    reading = false;
    return one;
  };
  client().MigrateForMeetingTrustCertData(&served);
  EXPECT_FALSE(served.unserved);
  EXPECT_GT(served.calls, 0);
  // Whatever moment the reader hit, it got the decrypted token, never an empty text or one
  // decrypted in the wrong mode.
  EXPECT_THAT(seen, Each(Eq("token-e")));
  served.beside = nullptr;
  EXPECT_EQ(OpenAppDB().Value("select ssoToken from qoro_user_account_enc;"),
            served.Protected("token-e", 1).str());
  client().MigrateForMeetingTrustCertData(nullptr);
}

TEST_F(MigrationsTest, AccountsStayInTheFormerModeWhileTheDatabaseIsLocked) {
  AddProtectedAccount("eve", 101, "token-e");
  keys.supportsMode1 = true;
  // Sleeps do nothing in this test, so attempts to wait for the lock cost no real time.
  clock.OnSleep([] {});
  {
    RawDB otherProcess = OpenAppDB();
    // An immediate transaction takes the write lock without writing anything. It lasts until the
    // connection closes at the end of the block.
    otherProcess.Run("begin immediate;");
    Migrate();
  }
  // The tokens could not be rewritten, so the client must go on reading them in the former mode.
  EXPECT_THAT(Accounts(), ElementsAre("eve token-e"));
}

TEST_F(MigrationsTest, NothingOfAStepIsStoredAfterSQLiteHasRolledItBack) {
  AddPlainAccounts();
  // Deleting the profiles may fail without ending the step.
  OpenAppDB().Run(
      "create trigger fail before delete on gg_user_profile begin select raise(rollback, 'no'); end;");
  // raise(rollback) undoes the whole transaction, not just the statement. Statements that followed
  // would each be committed on their own, so the step has to stop there.
  keys.supportsMode1 = true;
  Migrate();
  EXPECT_THAT(Accounts(), IsEmpty());
  EXPECT_THAT(PlainTokens(), ElementsAre("token-a", "token-b"));
}

TEST_F(MigrationsTest, TheEnhancedKeyTakesPlainAccountsWhenThereAreNoOthers) {
  AddPlainAccounts();
  keys.supportsMode1 = true;
  Migrate();
  EXPECT_THAT(Accounts(), ElementsAre("ada token-a", "bob token-b"));
  // The value went from plain to mode 1 within a single sign-in, with no second one needed.
  EXPECT_EQ(OpenAppDB().Value("select name from gg_user_profile_enc;"), keys.Protected("Robert", 1).str());
}

TEST_F(MigrationsTest, DecryptsLoginKeysAndFindsTheActiveAccountByItsKind) {
  // The login keys are protected here too, not only the tokens, and have to be decrypted by the
  // step.
  AddProtectedAccount(keys.Protected("ada"), 101, "token-a");
  AddProtectedAccount(keys.Protected("bob"), 27, "token-b");
  AddProtectedAccount("", 97, "no login key");
  // No active login key is stored, only the kind of account. As bob is the only account of kind
  // 27, he is the active one.
  AddProperty("com.qorous.account.active.snsID", "27");

  keys.refusedValue = "token-b";
  Migrate();
  // The step failed at token-b, so the login keys are still protected and the account without one
  // is still listed.
  EXPECT_THAT(Accounts(), UnorderedElementsAre(keys.Protected("ada") + " token-a",
                                               keys.Protected("bob") + " token-b", " no login key"));

  keys.refusedValue.Clear();
  Migrate();
  // Once the step succeeds, the login keys are plain and the account that had none is gone.
  EXPECT_THAT(Accounts(), UnorderedElementsAre("ada token-a", "bob token-b"));
  UserAccountInfo_s active;
  EXPECT_TRUE(client().GetAccountManager()->GetActiveAccount(active));
  EXPECT_THAT(active, Field(&UserAccountInfo_s::qoroEmail, "bob"));
}

TEST_F(MigrationsTest, AnAccountThatTheHostSavedAfterAFailedStepOutlastsItsOlderRecords) {
  for (const bool enhanced : {false, true}) {
    SCOPED_TRACE(enhanced);
    AddPlainAccounts();
    keys.supportsMode1 = enhanced;
    keys.refusedValue = "token-b";
    Migrate();
    keys.refusedValue.Clear();
    UserAccountInfo_s ada{.snsType = 101, .qoroEmail = "ada"};
    ada.ssoToken = "token-new";
    // Time 3 is later than the 2 of ada's plain record. The retried step must therefore keep
    // token-new and take only bob from the plain table.
    ada.tokenCreateTime = Dvn::Time::FromTimeT(3);
    ASSERT_TRUE(client().GetAccountManager()->SaveAccount(ada, false));

    Reopen();
    Migrate();
    EXPECT_THAT(Accounts(), ElementsAre("ada token-new", "bob token-b"));
    EXPECT_THAT(PlainTokens(), IsEmpty());
    // The properties go as well, since they record which steps are done; the next round needs them
    // undone.
    OpenAppDB().Run("delete from qoro_user_account_enc; delete from qoro_kv;");
    Reopen();
  }
}

TEST_F(MigrationsTest, DecryptsLoginKeysThatAnOlderVersionProtectedBeforeTheEnhancedKey) {
  AddProtectedAccount(keys.Protected("eve"), 27, "token-e");
  // Protected twice: the older version's login key was already a protected text, and the property
  // holding it is protected in turn.
  AddProperty("com.qorous.account.active.uid.enc", keys.Protected(keys.Protected("eve")));
  AddProperty("com.qorous.account.active.snsID", "27");
  keys.supportsMode1 = true;
  Migrate();
  // One sign-in does both: it decrypts the login key and moves the account to the enhanced key.
  EXPECT_THAT(Accounts(), ElementsAre("eve token-e"));
  UserAccountInfo_s active;
  EXPECT_TRUE(client().GetAccountManager()->GetActiveAccount(active));
  EXPECT_EQ(LoginKeyOf(active), "eve");
}

TEST_F(MigrationsTest, AStepThatCannotDecryptTheActiveLoginKeyOrAProfileIsTriedAgain) {
  AddProtectedAccount(keys.Protected("eve"), 27, "token-e");
  AddProperty("com.qorous.account.active.uid.enc", keys.Protected(keys.Protected("eve")));
  AddProperty("com.qorous.account.active.snsID", "27");
  OpenAppDB().Run("insert into qoro_user_account_enc (uid, snsType, ssoToken) values ('bob', 2, '" +
                  keys.Protected("token-b") +
                  "'); insert into gg_user_profile_enc (email, name) values ('bob', '" +
                  keys.Protected("Robert") + "');");
  keys.supportsMode1 = true;
  // Each round makes one stored text undecryptable, first bob's profile name and then the active
  // login key. Neither run may drop the text or count the step as done.
  for (const Text& undecryptable : {keys.Protected("Robert"), keys.Protected(keys.Protected("eve"))}) {
    keys.undecryptable = undecryptable;
    Reopen();
    Migrate();
  }
  keys.undecryptable.Clear();
  Reopen();
  Migrate();
  EXPECT_THAT(Accounts(), UnorderedElementsAre("eve token-e", "bob token-b"));
  std::list<UserAccountInfo_s> bob;
  ASSERT_TRUE(client().GetAccountManager()->QueryAccountsBySnsType(2, bob));
  ASSERT_EQ(bob.size(), 1u);
  // The name is still there after two failed runs, so the profile was not replaced by an empty
  // one.
  EXPECT_EQ(bob.front().googleProfile.name, "Robert");
  UserAccountInfo_s active;
  EXPECT_TRUE(client().GetAccountManager()->GetActiveAccount(active));
  EXPECT_EQ(LoginKeyOf(active), "eve");
}

TEST_F(MigrationsTest, AProtectedPropertyIsNotStoredWhenTheProtectorFails) {
  // Hands the protector to the client, which the protected writes below need.
  Migrate();
  ASSERT_TRUE(client().GetAppPropData()->SetKeyValue("messenger.activeJID", "first", "s", true));
  keys.refusedValue = "second";
  // The write fails as a whole: the new value is not stored in plain instead, and the earlier one
  // stays readable.
  EXPECT_FALSE(client().GetAppPropData()->SetKeyValue("messenger.activeJID", "second", "s", true));
  EXPECT_EQ(Get("messenger.activeJID", "s"), "first");
}

}  // namespace
}  // namespace qoro_data::test
