// Longer runs: QDATA_FAULTS=200 scripts/test -L system

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

#include "account/account_table.h"
#include "qdata/account/account_manager.h"
#include "qdata/module/app_properties.h"
#include "qdata/module/cert_store.h"
#include "storage/protector.h"
#include "support/failing_read.h"
#include "support/module_fixture.h"
#include "support/test_protector.h"
#include "system/faults.h"

namespace qoro_data::test {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// Fails, or answers true with nothing, at its call `failAt` of those that give text, counted from 0. At its
// call `handsOverAt` it calls `handOver` first.
class FailingProtector : public TestProtector {
 public:
  // The three overrides share one counter, so `failAt` and `handsOverAt` number encryptions and
  // decryptions together, in the order in which they come.
  bool EncryptEx(const Text& value, Text& out, int mode) override {
    return Call(out, [&] { return TestProtector::EncryptEx(value, out, mode); });
  }
  bool Encrypt(const Text& value, Text& out, int mode) override {
    return Call(out, [&] { return TestProtector::Encrypt(value, out, mode); });
  }
  bool Decrypt(const Text& text, Text& out, int mode) override {
    return Call(out, [&] { return TestProtector::Decrypt(text, out, mode); });
  }

  // Other threads may call it too.
  std::atomic<int> calls = 0;
  // Calls count from 0, so -1 matches none and the protector works normally. The same holds for
  // `handsOverAt`.
  int failAt = -1;
  bool answersEmpty = false;
  int handsOverAt = -1;
  std::function<void()> handOver;
  // How long each call takes, as a key store that asks the system does.
  std::chrono::milliseconds pause{0};

 private:
  bool Call(Text& out, const std::function<bool()>& operation) {
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
    // The atomic increment gives each call its own number even when threads overlap, so at most
    // one call between two resets of `calls` is the failing one.
    const int call = calls++;
    // Runs before the operation, so a sign-out happens while the module still waits for this call,
    // which then goes on and returns its result to a step whose protector was taken away.
    if (call == handsOverAt) handOver();
    if (call != failAt) return operation();
    // Both kinds of failure leave the output empty. With `answersEmpty` the caller is told true,
    // so only the empty text shows that something went wrong.
    out.Clear();
    return answersEmpty;
  }
};

// What an older version left, before the first sign-in with this one.
struct OldAccount {
  int snsType;
  Text loginKey;
  Text token;
  Text refreshToken;
  int64_t tokenTime;
  Text profileName;
  // In the plain table, else in the protected one with its login key protected too.
  bool plain;
};

struct OldProperty {
  Text key;
  Text section;
  Text plainValue;
  // Stored protected, after the plain value.
  Text protectedValue;
  // The flag of the step that protects the plain value. The cache keys are protected by the first step too.
  const char* flag;
};

constexpr char kStep0Flag[] = "flag.reset.qupgrade_for_sensitive_data";
constexpr char kCacheFlag[] = "flag.reset.qupgrade_for_sensitive_cache_data";
constexpr char kEnhancedFlag[] = "flag.reset.qupgrade_for_enhanced_local_key";
constexpr char kLoginKeysFlag[] = "com.qoroapp.account.uid.encrypted";
constexpr char kDeviceIdsFlag[] = "flag.reset.clean_invalid_did";

// Login keys, tokens and times all differ, so a value that ends up in the wrong account shows in
// its summary. The empty refresh tokens and profile names cover fields that have nothing to
// protect.
const OldAccount kOldAccounts[] = {
    {101, "ada", "token-a", "refresh-a", 40, "", true},
    {kSnsTypeGoogle, "bob", "token-b", "", 30, "Robert", true},
    // Of one kind, told apart by their login keys alone.
    {27, "eve", "token-e", "", 20, "", false},
    {27, "ivy", "token-i", "refresh-i", 10, "", false},
};

// The third row has both a plain and a protected value: "newer-name" has to win over "plain-older"
// before and after its step. A test picks that row by its index 2, so keep the order.
const OldProperty kOldProperties[] = {
    {"com.qoro.client.saved.meetingid", kAppSection, "plain-meeting", "", kStep0Flag},
    {"messenger.activeJID", "any", "plain-jid", "", kStep0Flag},
    {"com.qoro.client.saved.username.forjoin", kAppSection, "plain-older", "newer-name", kStep0Flag},
    {"com.qoro.cache.googlecalendar.roomname", kAppSection, "plain-room", "", kCacheFlag},
    // Emptied by its step.
    {"com.qoro.client.fingerpring", kAppSection, "plain-device", "", kDeviceIdsFlag},
};

// Texts that no log line and no stored text in the clear may hold.
constexpr const char* kSecrets[] = {"token-", "refresh-", "Robert", "newer-", "host-"};

// `supportsMode1` decides which flag marks the carrying of the plain data, and `protectedAccounts`
// whether eve, ivy and the active account are laid out at all.
struct Scenario {
  const char* name;
  bool supportsMode1;
  bool protectedAccounts;
};

std::ostream& operator<<(std::ostream& out, const Scenario& scenario) { return out << scenario.name; }

// The host signs in again between the two, as `ada`.
UserAccountInfo_s HostAccount() {
  // Same kind and login key as the first old account, so saving it replaces that one instead of
  // adding another. Its time of 50 is later than the old 40.
  UserAccountInfo_s account{.snsType = 101, .qoroEmail = "ada"};
  account.ssoToken = "host-token";
  account.qoroRefreshToken = "host-refresh";
  account.tokenCreateTime = Dvn::Time::FromTimeT(50);
  return account;
}
// Also the key of the first old property, so the host's value competes with "plain-meeting" when
// the step carries the plain row.
constexpr char kHostProperty[] = "com.qoro.client.saved.meetingid";
constexpr char kHostValue[] = "host-meeting";

// Joins the compared fields into one text, so that a single matcher covers a whole account and a
// failure prints all of it. Bob becomes the kind, "bob token-b", an empty refresh token, 30 and
// "Robert".
Text Summary(int snsType, const Text& loginKey, const Text& token, const Text& refreshToken, int64_t time,
             const Text& profileName) {
  return Dvn::IntToString(snsType) + " " + loginKey + " " + token + " " + refreshToken + " " +
         Dvn::Int64ToString(time) + " " + profileName;
}
Text Summary(const UserAccountInfo_s& account) {
  return Summary(account.snsType, LoginKeyOf(account), account.ssoToken, account.qoroRefreshToken,
                 account.tokenCreateTime.ToTimeT(), account.googleProfile.name);
}

// Each test lays out the old data, signs in with something going wrong or something running beside
// it, and compares the stores with what the step flags say has been done. The tests that inject a
// failure or a sign-out then let the host write, restart the module and finish with an undisturbed
// sign-in. `keys` belongs to the fixture, so it outlives each module instance that is loaded
// during a test.
class SignInStepsTest : public ModuleTest, public ::testing::WithParamInterface<Scenario> {
 protected:
  // Nothing is started here, as `LayOut` decides when the module first opens the folder.
  SignInStepsTest() : ModuleTest(NotStarted()) {}
  void TearDown() override { Stop(); }

  // A data folder as an older version left it, and a module started on it. The first is kept for the others.
  void LayOut() {
    namespace fs = std::filesystem;
    // The module has to be stopped before its folder is removed or copied, or it would go on with
    // files that are being replaced under it.
    Stop();
    const fs::path data = DataDir().str();
    const fs::path kept = folder.Path("older version").str();
    // From the second call on, the kept copy replaces the data folder, so each trial starts from
    // the same bytes, whatever the trial before it left.
    if (fs::exists(kept)) {
      fs::remove_all(data);
      fs::copy(kept, data, fs::copy_options::recursive);
      Reopen(false);
      return;
    }
    // This start creates the tables that the inserts rely on, such as `qoro_kv`; only the plain
    // account table and the certificate table are set up by the layout itself.
    Reopen(false);
    LayOutAccountsAndProperties();
    // Stopped again so that the copy is taken from closed databases.
    Stop();
    fs::copy(data, kept, fs::copy_options::recursive);
    // Without the protector, so that no step can run before the test calls `SignIn`.
    Reopen(false);
  }
  void LayOutAccountsAndProperties() {
    RawDB db = OpenAppDB();
    // The matching commit stands at the end of the certificate statements, so all the inserts form
    // one transaction.
    db.Run("begin;");
    CQoroUserAccountTable().Init(db.Handle(), kPlainAccountTable, false);
    for (const OldAccount& account : OldAccounts()) {
      // Empty fields stay empty even in the protected table. Eve's row gets her login key and
      // "token-e" protected, but '' as its refresh token.
      const auto text = [&](const Text& value) {
        return account.plain || value.IsEmpty() ? value : keys.Protected(value);
      };
      db.Run("insert into " + Text(account.plain ? kPlainAccountTable : kAccountTable) +
             " (uid, snsType, ssoToken, qoroRefreshToken, tokenCreateTime) values ('" +
             text(account.loginKey) + "', " + Dvn::IntToString(account.snsType) + ", '" +
             text(account.token) + "', '" + text(account.refreshToken) + "', " +
             Dvn::Int64ToString(account.tokenTime) + ");");
      // Only bob has a profile name. His row is found by its email, which is his login key in the
      // clear.
      if (!account.profileName.IsEmpty()) {
        db.Run("insert into gg_user_profile (email, name) values ('" + account.loginKey + "', '" +
               account.profileName + "');");
      }
    }
    for (const OldProperty& property : kOldProperties) {
      // An empty plain value adds no row. The newer value of a property goes under the same key
      // with ".enc" appended, in the same section.
      AddProperty(db, property.key, property.plainValue, property.section);
      if (!property.protectedValue.IsEmpty())
        AddProperty(db, property.key + ".enc", keys.Protected(property.protectedValue), property.section);
    }
    if (GetParam().protectedAccounts) {
      // Older versions kept the active login key as it was stored.
      AddProperty(db, "com.qorous.account.active.uid.enc", keys.Protected(keys.Protected("eve")),
                  kAppSection);
      // Both eve and ivy are of kind 27, so the kind alone does not say who is active; the login
      // key has to.
      AddProperty(db, "com.qorous.account.active.snsID", "27", kAppSection);
    }
    db.Run(
        "create table if not exists qoro_conf_cert_info(certType integer, fingerPrint text, serialNum text, dnsName text, issuer text, CAFingerPrint text, host text);"
        "insert into qoro_conf_cert_info values (1, 'fp', 'sn', 'dns', 'issuer', 'cafp', 'host');"
        "commit;");
  }

  // A new module instance; the host may keep its protector into it.
  void Reopen(bool keepsProtector) {
    Load();
    // Has to come before `Init`, so that the protector is already there when the module starts.
    if (keepsProtector) SetDataProtector(&keys);
    bool isNew = false;
    ASSERT_TRUE(client().Init(DataDir(), true, isNew));
  }
  // The steps run within this call, which is why the tests can read the flags and the number of
  // protector calls right after it.
  void SignIn() { client().MigrateForMeetingTrustCertData(&keys); }

  std::vector<OldAccount> OldAccounts() const {
    std::vector<OldAccount> accounts;
    std::ranges::copy_if(kOldAccounts, std::back_inserter(accounts), [&](const OldAccount& account) {
      return account.plain || GetParam().protectedAccounts;
    });
    return accounts;
  }
  // The plain accounts are carried under one of two flags, depending on whether the protector
  // supports mode 1. The checks use this flag to tell where an account should be found.
  const char* CarryingFlag() const { return GetParam().supportsMode1 ? kEnhancedFlag : kStep0Flag; }
  std::vector<const char*> Flags() const {
    return {kCacheFlag, CarryingFlag(), kLoginKeysFlag, kDeviceIdsFlag};
  }

  static void AddProperty(RawDB& db, const Text& key, const Text& value, const Text& section) {
    if (!value.IsEmpty())
      db.Run("insert into qoro_kv values ('" + key + "', '" + value + "', '" + section + "');");
  }
  Text Get(const Text& key, const Text& section) {
    Text value;
    // The result is dropped, so a read that finds nothing shows only in the text, which the caller
    // compares.
    client().GetAppPropData()->GetKeyValue(key, value, section, false, true);
    return value;
  }
  bool Flag(const char* key) {
    bool set = false;
    // A flag that is missing or cannot be read counts as not set, so its step is taken as not
    // having run.
    return client().GetAppPropData()->GetBoolValue(key, set, kAppSection, false) && set;
  }
  // Reads the table directly, past the module, to show what is really stored in the clear.
  static std::vector<std::string> PlainRows(RawDB& db, const Text& key, const Text& section) {
    return db.Rows("select value from qoro_kv where key='" + key + "' and section='" + section + "';");
  }

  std::vector<Text> Accounts() {
    std::list<UserAccountInfo_s> accounts;
    EXPECT_TRUE(client().GetAccountManager()->QueryAllAccounts(accounts));
    std::vector<Text> summaries;
    for (const auto& account : accounts) summaries.push_back(Summary(account));
    return summaries;
  }

  // Whether the step has run or not: nothing is lost, changed or stored in the clear.
  void ExpectEachAsWritten(bool hostSaved, bool hostSet) {
    RawDB db = OpenAppDB();
    // The flags are read first because they choose the expectation: after a failure any of the
    // steps may or may not have run, and both outcomes are right as long as the data matches the
    // flag.
    const bool keysDecrypted = Flag(kLoginKeysFlag);
    const bool carried = Flag(CarryingFlag());
    std::vector<::testing::Matcher<Text>> expected;
    for (const OldAccount& account : OldAccounts()) {
      // The host's account has taken the place of ada's old one and is added once, after the loop.
      if (hostSaved && account.loginKey == "ada") continue;
      if (account.plain && !carried) {
        // Not yet carried: the account has to be still in the plain table with its token, and the
        // module must not list it, so it adds nothing to `expected`.
        EXPECT_THAT(db.Rows("select ssoToken from qoro_user_account where uid='" + account.loginKey + "';"),
                    ElementsAre(account.token.str()))
            << account.loginKey;
        continue;
      }
      const auto withKey = [&](const Text& loginKey) {
        return Summary(account.snsType, loginKey, account.token, account.refreshToken, account.tokenTime,
                       account.profileName);
      };
      if (account.plain) {
        expected.push_back(withKey(account.loginKey));
      } else if (!keysDecrypted) {
        // Until the step has run, the login key is read back in its protected form, while the
        // other fields already come out decrypted: Protected("eve") together with "token-e".
        expected.push_back(withKey(keys.Protected(account.loginKey)));
      } else {
        // The step cannot tell a login key that the protector failed to decrypt from one stored in the clear,
        // and keeps it as it is.
        expected.push_back(AnyOf(withKey(account.loginKey), withKey(keys.Protected(account.loginKey))));
      }
    }
    if (hostSaved) expected.push_back(Summary(HostAccount()));
    // The match is exact in number, so an account that is listed twice, or in both its old and its
    // new form, fails as a lost one does.
    EXPECT_THAT(Accounts(), UnorderedElementsAreArray(expected));
    if (carried) {
      EXPECT_THAT(db.Rows("select uid from qoro_user_account;"), IsEmpty());
    }

    for (const OldProperty& property : kOldProperties) {
      const Text value = Get(property.key, property.section);
      const std::vector<std::string> plain = PlainRows(db, property.key, property.section);
      // Compares addresses, not texts. That works because the table's rows point to these same
      // constants; a flag spelled out again in a row might not match.
      if (property.flag == kDeviceIdsFlag) {
        const bool emptied = Flag(kDeviceIdsFlag);
        EXPECT_EQ(value, emptied ? "" : property.plainValue);
        // The value and its plain row go together: either both are still there or both are gone.
        EXPECT_EQ(plain.size(), emptied ? 0u : 1u);
        continue;
      }
      // A plain row is carried whole, into the newest value, by a step that has run.
      const bool fromHost = hostSet && property.key == kHostProperty;
      // The plain row is gone, so a protected value must have taken over: the host's if it set
      // one, else the newer protected one, else the plain text. The first property gives
      // "host-meeting" or "plain-meeting", the third "newer-name".
      if (plain.empty()) {
        EXPECT_EQ(value, fromHost                            ? Text(kHostValue)
                         : property.protectedValue.IsEmpty() ? property.plainValue
                                                             : property.protectedValue)
            << property.key;
      } else if (fromHost && plain.front() == kHostValue) {
        // Set while there was no protector.
        EXPECT_EQ(value, "");
      } else {
        // The plain row is still there and unchanged. The module then reads only what is stored
        // protected: "newer-name" for the third property, and an empty text for those that have no
        // protected value yet.
        EXPECT_THAT(plain, ElementsAre(property.plainValue.str())) << property.key;
        EXPECT_EQ(value, fromHost ? Text(kHostValue) : property.protectedValue) << property.key;
      }
    }

    std::list<CertItem> certs;
    ASSERT_TRUE(client().GetCertStore()->QueryAllCertItems(&certs));
    const size_t left = db.Rows("select serialNum from qoro_conf_cert_info;").size();
    // One certificate was laid out, and it has to be in exactly one place. A sum of 0 means it was
    // lost, and 2 that it was copied without being removed.
    EXPECT_EQ(certs.size() + left, 1u);
    for (const CertItem& cert : certs) {
      EXPECT_EQ(cert, (CertItem{.serialNumber = "sn",
                                .issuer = "issuer",
                                .fingerprint = "fp",
                                .caFingerprint = "cafp",
                                .requestingHost = "host",
                                .dnsName = "dns"}));
    }

    ExpectNoSecretInTheClear(db);
  }

  // Outside the plain tables of older versions.
  void ExpectNoSecretInTheClear(RawDB& db) {
    // Only the ".enc" rows are searched, since plain rows may rightly remain until their step has
    // run.
    std::vector<std::string> texts = db.Rows("select key || value from qoro_kv where key like '%.enc';");
    for (const char* table : {"qoro_user_account_enc", "gg_user_profile_enc"})
      std::ranges::move(db.Rows("select * from " + Text(table) + ";"), std::back_inserter(texts));
    for (const std::string& text : texts) {
      // The secrets are fragments that cover many values: "token-" finds each old token, and
      // "host-" the host's token, refresh token and meeting. Login keys are not among them, as
      // they may be stored in the clear.
      for (const char* secret : kSecrets) EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
    for (const char* secret : kSecrets) EXPECT_FALSE(log.Contains(secret)) << secret;
  }

  // The host's own writes between the sign-ins.
  std::pair<bool, bool> HostWrites() {
    // The braces fix the order, account before property. Either write may be refused, and the
    // caller passes both results on, so that the checks expect the host's value only where it was
    // accepted.
    return {client().GetAccountManager()->SaveAccount(HostAccount(), false),
            client().GetAppPropData()->SetKeyValue(kHostProperty, kHostValue, kAppSection, false)};
  }

  // A restart, and a sign-in that nothing fails: all is carried, readable and protected.
  void FinishAtTheNextSignIn(bool hostSaved, bool hostSet) {
    Reopen(true);
    // Checked once before the sign-in, to show that the restart alone loses nothing, and again
    // after it, when all flags are set.
    ExpectEachAsWritten(hostSaved, hostSet);
    SignIn();
    for (const char* flag : Flags()) EXPECT_TRUE(Flag(flag)) << flag;
    ExpectEachAsWritten(hostSaved, hostSet);
    RawDB db = OpenAppDB();
    for (const OldProperty& property : kOldProperties)
      EXPECT_THAT(PlainRows(db, property.key, property.section), IsEmpty()) << property.key;
    if (GetParam().protectedAccounts) {
      UserAccountInfo_s active;
      EXPECT_TRUE(client().GetAccountManager()->GetActiveAccount(active));
      // The protected form is allowed for the same reason as in `ExpectEachAsWritten`: an earlier
      // failed decryption may have left the login key as it was. The token has to be readable
      // either way.
      EXPECT_THAT(LoginKeyOf(active), AnyOf(Text("eve"), keys.Protected("eve")));
      EXPECT_EQ(active.ssoToken, "token-e");
    }
  }

  // At most `trials` of the points 0 to `points` - 1, spread over them.
  static std::vector<int> Spread(int points, int trials) {
    std::vector<int> chosen;
    // For 10 points and 4 trials this gives 0, 2, 5 and 7; for 3 points and 4 trials 0, 1 and 2.
    // With no points the loop does not run, so nothing is divided by zero. The wide type keeps the
    // product from overflowing.
    for (int trial = 0; trial < std::min(points, trials); ++trial)
      chosen.push_back(static_cast<int>(static_cast<int64_t>(trial) * points / std::min(points, trials)));
    return chosen;
  }

  FailingProtector keys;
};

TEST_P(SignInStepsTest, AProtectorThatFailsOrAnswersEmptyAtAnyCallLosesNothingAndTheNextSignInFinishes) {
  keys.supportsMode1 = GetParam().supportsMode1;
  LayOut();
  SignIn();
  // An undisturbed run gives the number of calls, and so the range of points at which the trials
  // can fail.
  const int calls = keys.calls;
  ASSERT_GT(calls, 0);
  for (const char* flag : Flags()) EXPECT_TRUE(Flag(flag)) << flag;
  ExpectEachAsWritten(false, false);

  // The seed is fixed, so a failing point comes up again in the next run.
  std::mt19937 random{20'261'229};
  const int trials = std::min(Trials("QDATA_FAULTS", 2), calls);
  TrialRunner runner;
  for (const bool answersEmpty : {false, true}) {
    for (int trial = 0; trial < trials; ++trial) {
      // Cuts the calls into equal parts and picks one at random in each. With 100 calls and 2
      // trials, the first falls within 0 to 49 and the second within 50 to 99. With as many trials
      // as calls, each call gets its turn.
      const int at = trials == calls ? trial : static_cast<int>((trial * calls + random() % calls) / trials);
      runner.Run((answersEmpty ? "empty at " : "false at ") + std::to_string(at), [&] {
        LayOut();
        // A secret found in the log then belongs to this trial.
        log.Clear();
        // Reset after the layout, so that `failAt` counts from the first call of the sign-in.
        keys.calls = 0;
        keys.failAt = at;
        keys.answersEmpty = answersEmpty;
        SignIn();
        ExpectEachAsWritten(false, false);
        const auto [hostSaved, hostSet] = HostWrites();
        ExpectEachAsWritten(hostSaved, hostSet);

        // The last sign-in has to meet no failure, and the counter might still reach `failAt` if
        // the first one made fewer calls than the undisturbed run.
        keys.failAt = -1;
        FinishAtTheNextSignIn(hostSaved, hostSet);
      });
    }
  }
}

TEST_P(SignInStepsTest, ASignOutAtAnyCallOfAStepStoresNothingInTheClearAndTheNextSignInFinishes) {
  keys.supportsMode1 = GetParam().supportsMode1;
  LayOut();
  SignIn();
  const int calls = keys.calls;
  // Called from inside a protector call, so the module receives the sign-out in the middle of its
  // own step.
  keys.handOver = [this] { client().MigrateForMeetingTrustCertData(nullptr); };
  TrialRunner runner;
  for (const int at : Spread(calls, Trials("QDATA_FAULTS", 4))) {
    runner.Run("sign-out at " + std::to_string(at), [&] {
      LayOut();
      log.Clear();
      keys.calls = 0;
      keys.handsOverAt = at;
      SignIn();
      // Reading the accounts back calls the protector too, and must not set off another sign-out.
      keys.handsOverAt = -1;
      // Read back with the protector, which the host has not handed over again.
      SetDataProtector(&keys);
      ExpectEachAsWritten(false, false);
      // Taken away again, so that the host writes as it would when signed out.
      SetDataProtector(nullptr);
      const auto [hostSaved, hostSet] = HostWrites();
      // An account cannot be saved without a protector. The property may be accepted, and then
      // waits as a plain row for the next sign-in.
      EXPECT_FALSE(hostSaved);
      SetDataProtector(&keys);
      ExpectEachAsWritten(hostSaved, hostSet);
      FinishAtTheNextSignIn(hostSaved, hostSet);
    });
  }
}

// The host's protector outlives the former instance.
TEST_P(SignInStepsTest, AFailedReadAtAnyReadOfASignInOrAStartLosesNothingAndTheNextSignInFinishes) {
  keys.supportsMode1 = GetParam().supportsMode1;
  // Returns the result instead of asserting it, since a start with a failed read may be refused.
  const auto start = [&] {
    Load();
    SetDataProtector(&keys);
    bool isNew = false;
    return client().Init(DataDir(), true, isNew);
  };
  LayOut();
  // With -1 no read fails, and the result is the number of reads, from which the trials choose
  // their points.
  const int signInReads = RunWithReadFailing(-1, [&] { SignIn(); });
  Stop();
  const int startReads = RunWithReadFailing(-1, [&] { ASSERT_TRUE(start()); });
  ASSERT_GT(signInReads, 0);
  ASSERT_GT(startReads, 0);

  TrialRunner runner;
  for (const bool atStart : {false, true}) {
    for (const int at : Spread(atStart ? startReads : signInReads, Trials("QDATA_FAULTS", 4))) {
      runner.Run((atStart ? "start, read " : "sign-in, read ") + std::to_string(at), [&] {
        LayOut();
        if (atStart) {
          // Signs in first, so that the failing read hits a start on data that has already been
          // carried over.
          SignIn();
          Stop();
          bool started = false;
          RunWithReadFailing(at, [&] { started = start(); });
          bool isNew = false;
          if (!started) {
            // A refused start must leave the instance usable: the same one is started again, now
            // with no read failing.
            ASSERT_TRUE(client().Init(DataDir(), true, isNew));
          }
        } else {
          RunWithReadFailing(at, [&] { SignIn(); });
        }
        ExpectEachAsWritten(false, false);
        const auto [hostSaved, hostSet] = HostWrites();
        ExpectEachAsWritten(hostSaved, hostSet);
        FinishAtTheNextSignIn(hostSaved, hostSet);
      });
    }
  }
}

// A sign-in screen on another thread reads the accounts and a protected property while a slow protector
// carries them over: it reads each as it is stored before or after a step, never a half-made one.
TEST_P(SignInStepsTest, AReaderOnAnotherThreadSeesEachAccountAndPropertyWholeWhileASlowProtectorCarriesThem) {
  keys.supportsMode1 = GetParam().supportsMode1;
  LayOut();
  // Set before the reader starts and changed back only after it is joined, as `pause` is a plain
  // field that the reader's own calls to the protector also read.
  keys.pause = std::chrono::milliseconds(5);
  std::vector<Text> tokens;
  for (const OldAccount& account : OldAccounts()) tokens.push_back(account.token);
  // The one row with both values, so "newer-name" is the right answer at each moment, and
  // "plain-older" would show a read of the wrong one.
  const OldProperty& property = kOldProperties[2];
  std::atomic<bool> signedIn = false;
  std::atomic<int> reads = 0;
  std::thread reader([&] {
    while (!signedIn) {
      std::list<UserAccountInfo_s> accounts;
      if (client().GetAccountManager()->QueryAllAccounts(accounts)) {
        // A token that is empty, still protected or cut short is not in the list and fails here.
        for (const auto& account : accounts) EXPECT_THAT(tokens, ::testing::Contains(account.ssoToken));
      }
      Text value;
      if (client().GetAppPropData()->GetKeyValue(property.key, value, property.section, false, true)) {
        EXPECT_EQ(value, property.protectedValue);
      }
      ++reads;
    }
  });
  SignIn();
  signedIn = true;
  reader.join();
  // Shows that the reader got through at least one round, without which the test would prove
  // nothing.
  EXPECT_GT(reads, 0);
  keys.pause = std::chrono::milliseconds(0);
  for (const char* flag : Flags()) EXPECT_TRUE(Flag(flag)) << flag;
  ExpectEachAsWritten(false, false);
}

// A sign-in screen on another thread reads what the host set before the sign-in while a slow protector
// protects it: the value set, never a missing one.
TEST_P(SignInStepsTest, AValueSetBeforeTheSignInReadsOnAnotherThreadWhileTheSignInProtectsIt) {
  keys.supportsMode1 = GetParam().supportsMode1;
  constexpr int kRuns = 4;
  constexpr int kValues = 8;
  constexpr char kKey[] = "messenger.activeJID";
  const auto value = [](int i) { return "jid-" + Dvn::IntToString(i); };
  const auto section = [](int i) { return "screen " + Dvn::IntToString(i); };
  // Whether a read meets the moment of protection is a matter of timing, so the test repeats, but
  // stops after the first run that fails.
  for (int run = 0; run < kRuns && !HasFailure(); ++run) {
    LayOut();
    // No protector is set yet, so these are stored as plain rows. One key in eight sections gives
    // the step eight values to protect, and the reader more chances to meet one halfway.
    for (int i = 0; i < kValues; ++i)
      ASSERT_TRUE(client().GetAppPropData()->SetKeyValue(kKey, value(i), section(i), false));
    keys.pause = std::chrono::milliseconds(10);
    std::atomic<bool> signedIn = false;
    std::atomic<int> reads = 0;
    std::atomic<int> misses = 0;
    std::thread reader([&] {
      while (!signedIn) {
        for (int i = 0; i < kValues; ++i) {
          Text read;
          // The last argument is false, unlike in `Get`, as the value has to be found here even
          // before it is protected. A failed read and a wrong text both count as a miss.
          if (!client().GetAppPropData()->GetKeyValue(kKey, read, section(i), false, false) ||
              read != value(i))
            ++misses;
        }
        ++reads;
      }
    });
    SignIn();
    signedIn = true;
    reader.join();
    keys.pause = std::chrono::milliseconds(0);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(misses, 0) << "run " << run;
    // Now read through `Get`, which does not give a value that is stored only in the clear, so
    // this also shows that each was protected.
    for (int i = 0; i < kValues; ++i) EXPECT_EQ(Get(kKey, section(i)), value(i));
  }
}

INSTANTIATE_TEST_SUITE_P(Protectors, SignInStepsTest,
                         ::testing::Values(Scenario{"mode 0", false, true}, Scenario{"mode 1", true, true},
                                           Scenario{"mode 1, plain accounts alone", true, false}),
                         [](const auto& info) {
                           // Gives "Mode0", "Mode1" and "Mode1PlainAccountsAlone". The scenarios'
                           // own names contain spaces and a comma, which test names may not.
                           return std::string(info.param.supportsMode1 ? "Mode1" : "Mode0") +
                                  (info.param.protectedAccounts ? "" : "PlainAccountsAlone");
                         });

}  // namespace
}  // namespace qoro_data::test
