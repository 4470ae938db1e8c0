/*
 * Exercises the start of the application database: creating it, converting a legacy file,
 * upgrading older versions and setting aside files that cannot be used. The tests put files into
 * the data directory first and then start the client, which is why the fixture begins unstarted.
 * Start tells whether the database was new, while the fixture's own Init tells whether it could be
 * opened. Failures of the system are simulated by hooks, and those tests expect the files to stay
 * in place until a start without the hook. The values "aubergine" and "teal" show whose data
 * survived.
 */
#include <filesystem>

#include "platform/files.h"
#include "qdata/account/account_manager.h"
#include "qdata/module/address_book.h"
#include "qdata/module/app_properties.h"
#include "qdata/module/cert_store.h"
#include "qdata/module/client_actions.h"
#include "storage/protector.h"
#include "support/file_checks.h"
#include "support/module_fixture.h"
#include "support/test_protector.h"

namespace qoro_data::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::IsSupersetOf;

constexpr char kMain[] = "qorous.enc.db";
constexpr char kTemporary[] = "qorous.tmp.enc.db";
// The legacy file is not encrypted: the tests create it without a key.
constexpr char kLegacy[] = "qorous.db";

// Builds the settings table as an older version left it, with the version number kept as an
// ordinary row. The value of 'colour' is the mark by which tests recognise converted data.
Text OldProperties(int version) {
  return "create table qoro_kv (key text, value text, section text);"
         "insert into qoro_kv values ('colour', 'aubergine', 's'), ('com.qorous.db.version', '" +
         Dvn::IntToString(version) + "', 'QoroChat');";
}

class AppDatabaseTest : public ModuleTest {
 protected:
  AppDatabaseTest() : ModuleTest(NotStarted()) {}

  // The result of the lookup is ignored, so a missing key and an empty value both give "".
  Text Get(const Text& key, const Text& section = "s") {
    Text value;
    client().GetAppPropData()->GetKeyValue(key, value, section, false, false);
    return value;
  }
  Text Version() { return Get("com.qorous.db.version", kAppSection); }
  bool Exists(const char* name) { return FileExists(DataPath(name)); }
  bool Init(bool isOwner = true) {
    bool isNew = false;
    return client().Init(DataDir(), isOwner, isNew);
  }
};

TEST_F(AppDatabaseTest, OnlyTheFirstStartIsNew) {
  EXPECT_TRUE(Start());
  EXPECT_EQ(Version(), "10");
  EXPECT_EQ(client().GetMasterFeatures(), 61);
  EXPECT_EQ(client().GetDataDir(), DataDir());
  EXPECT_THAT(OpenAppDB().Rows("select name from sqlite_master;"),
              IsSupersetOf({"qoro_kv", "qoro_user_account_enc", "gg_user_profile_enc", "qoro_fav_contact",
                            "qoro_action_logs", "qoro_client_action", "qoro_ab_buddy", "q_cert_info",
                            "codec_strategy", "qoro_localDBEncryptOrDecryptKey"}));
  EXPECT_THAT(folder.FilesContaining("qoro_kv"), IsEmpty());
  EXPECT_FALSE(log.Contains(client().GetMeetingDBKey()));

  ASSERT_TRUE(client().GetAppPropData()->DeleteKeyValue("qdb.master.features", kAppSection, true));
  EXPECT_FALSE(Start());
  // The value 61 is written only when the database is created; an existing database without the
  // entry reports 0.
  EXPECT_EQ(client().GetMasterFeatures(), 0);
}

TEST_F(AppDatabaseTest, AnEmptyFileLeftByACrashCountsAsNew) {
  WriteFile(DataPath(kMain), "");
  EXPECT_TRUE(Start());
  EXPECT_EQ(Version(), "10");
}

TEST_F(AppDatabaseTest, ConvertsALegacyFileWhateverItsPath) {
  // The apostrophe would end a quoted SQL string early if the path went into a statement as it is.
  const Text dataDir = folder.Path("o'brien/");
  ASSERT_TRUE(Dvn::CFileName(dataDir).CreateFolders());
  RawDB({dataDir + kLegacy})
      .Run(OldProperties(7) + "insert into qoro_kv values ('old', '1', 'QoroChat_ASYNCREC');");
  // A leftover plain temporary file holds the same word, so the search for it below finds nothing
  // only if this file has gone too.
  WriteFile(dataDir + "qorous.tmp.db", "aubergine");

  Load();
  // Starts as true, so that the false below must have been written by Init.
  bool isNew = true;
  ASSERT_TRUE(client().Init(dataDir, true, isNew));

  EXPECT_FALSE(isNew);
  EXPECT_EQ(Get("colour"), "aubergine");
  EXPECT_EQ(Version(), "10");
  // Entries of this section are not carried over from the old file.
  EXPECT_EQ(Get("old", "QoroChat_ASYNCREC"), "");
  EXPECT_THAT(folder.FilesContaining("aubergine"), IsEmpty());
  EXPECT_FALSE(client().GetClientActionLogData()->ClearAllLogs());
  // SQLite refuses a transaction inside another one, so this succeeds only if the conversion left
  // none open.
  EXPECT_TRUE(client().BeginTransaction(/*immediate=*/true));
}

TEST_F(AppDatabaseTest, ALegacyFileTakesThePlaceOfADamagedOne) {
  WriteFile(DataPath(kMain), std::string(4096, 'x'));
  RawDB({DataPath(kLegacy)}).Run(OldProperties(9));
  // The result is false although the damaged file was unusable, because the data came from the
  // legacy file.
  EXPECT_FALSE(Start());
  EXPECT_EQ(Get("colour"), "aubergine");
}

TEST_F(AppDatabaseTest, AFailedConversionLosesNothing) {
  const std::string unreadable(4096, 'x');
  WriteFile(DataPath(kLegacy), unreadable);
  EXPECT_TRUE(Start());
  // A legacy file that cannot be read does not stop the start, which creates a new database, but
  // it must be kept byte for byte.
  EXPECT_EQ(ReadFile(DataPath(kLegacy)), unreadable);
  ASSERT_TRUE(client().GetAppPropData()->SetKeyValue("colour", "teal", "s", false));
  Stop();

  // The first table can be copied; the second is there already.
  fs::remove(DataPath(kLegacy).str());
  RawDB({DataPath(kLegacy)}).Run("create table first (a);" + OldProperties(9));
  const std::string legacy = ReadFile(DataPath(kLegacy));
  EXPECT_FALSE(Start());
  EXPECT_EQ(ReadFile(DataPath(kLegacy)), legacy);
  EXPECT_EQ(Get("colour"), "teal");
  // The copy is undone as a whole: the table that could be copied before the failure must not
  // remain.
  EXPECT_THAT(OpenAppDB().Rows("select name from sqlite_master where name='first';"), IsEmpty());
}

// The process ended, or the unlink failed, after the export: the next start removes the legacy file on the
// note that it was converted, and only that file.
TEST_F(AppDatabaseTest, AConvertedLegacyFileGoesAtTheNextStart) {
  RawDB({DataPath(kLegacy)}).Run(OldProperties(9));
  // The hook is asked about renames and removals alike; a null target means a removal, so only the
  // unlinking of the legacy file fails.
  SetNameChangeFailsHook(
      [](const char* from, const char* to) { return !to && std::string_view(from).ends_with(kLegacy); });
  EXPECT_FALSE(Start());
  SetNameChangeFailsHook(nullptr);
  EXPECT_TRUE(Exists(kLegacy));
  // A changed value tells the two outcomes apart: a second conversion would bring "aubergine"
  // back.
  ASSERT_TRUE(client().GetAppPropData()->SetKeyValue("colour", "teal", "s", false));
  log.Clear();

  EXPECT_FALSE(Start());
  EXPECT_FALSE(Exists(kLegacy));
  EXPECT_EQ(Get("colour"), "teal");
  EXPECT_FALSE(log.Contains("not converted"));

  // Another legacy file is no converted one.
  RawDB({DataPath(kLegacy)}).Run(OldProperties(8));
  EXPECT_FALSE(Start());
  EXPECT_TRUE(Exists(kLegacy));
  EXPECT_EQ(Get("colour"), "teal");
}

// A legacy file that cannot be looked at may be there: no new database takes its place.
TEST_F(AppDatabaseTest, ALegacyFileThatCannotBeLookedAtStaysForTheNextStart) {
  RawDB({DataPath(kLegacy)}).Run(OldProperties(9));
  Load();
  SetStatFailsHook([](const char* path) { return std::string_view(path).ends_with(kLegacy); });
  // Init has to fail here. Had it created a new database, the legacy file would later meet tables
  // that exist already and could not be converted.
  EXPECT_FALSE(Init());
  SetStatFailsHook(nullptr);
  EXPECT_TRUE(Exists(kLegacy));

  EXPECT_FALSE(Start());
  EXPECT_EQ(Get("colour"), "aubergine");
  EXPECT_FALSE(Exists(kLegacy));
}

// SQLite looks at each folder of a path when it opens a file: one of those looks that fails while the legacy
// file is attached is no reason to leave it unconverted for good.
TEST_F(AppDatabaseTest, ALegacyFileThatTheSystemWouldNotOpenForAMomentIsConvertedAtTheNextStart) {
  // The hook's lambda captures nothing, so the path and the counters it uses are static.
  static std::string parent;
  static int looks = 0;
  static int failing = -1;
  parent = fs::path(DataDir().str()).parent_path().parent_path().string();
  // Counts only looks at this one folder, and fails the one whose number equals failing. At first
  // that is -1, which matches none, so the first start merely counts.
  SetStatFailsHook([](const char* path) { return path == parent && looks++ == failing; });
  Load();
  RawDB({DataPath(kLegacy)}).Run(OldProperties(9));
  EXPECT_TRUE(Init());
  Stop();
  const int all = std::exchange(looks, 0);
  // Without a counted look the loop would not run at all, and the test would pass without testing
  // anything.
  ASSERT_GT(all, 0);
  for (failing = 0; failing < all; ++failing) {
    SCOPED_TRACE(failing);
    fs::remove_all(DataDir().str());
    ASSERT_TRUE(Dvn::CFileName(DataDir()).CreateFolders());
    RawDB({DataPath(kLegacy)}).Run(OldProperties(9));
    looks = 0;
    Load();
    // The result is left open, since it may depend on which look failed; what counts is the next
    // start.
    Init();
    Stop();
    // Moves the counter past every value that failing takes, so that the following start runs
    // undisturbed.
    looks = all;
    EXPECT_FALSE(Start());
    EXPECT_EQ(Get("colour"), "aubergine");
    Stop();
    EXPECT_FALSE(Exists(kLegacy));
  }
  SetStatFailsHook(nullptr);
}

TEST_F(AppDatabaseTest, APlainFileUnderTheEncryptedNameIsEncrypted) {
  RawDB({DataPath(kMain)}).Run(OldProperties(10));
  EXPECT_FALSE(Start());
  EXPECT_EQ(Get("colour"), "aubergine");
  EXPECT_THAT(folder.FilesContaining("aubergine"), IsEmpty());
}

TEST_F(AppDatabaseTest, UpgradesEveryOlderVersion) {
  for (int version = 1; version <= 9; ++version) {
    SCOPED_TRACE(version);
    Stop();
    // Without this, the round would open the database that the previous one has already upgraded.
    RemoveDatabase(DataPath(kMain));
    // The tables get the columns their version had: accountType from 2, canUpgrade from 4 and
    // ssoToken from 5. The table of client actions exists from 3 and that of the address book from
    // 6, so version 1 lacks all of them.
    OpenAppDB().Run(
        OldProperties(version) +
        "create table qoro_user_account_enc (uid, snsType, uname, qoro_uid, account_id, role, credential, credForNOS,"
        " tokenCreateTime, expireInSeconds, recommendEmailSubject, recommendEmailBody, ggAccessToken, ggRefreshToken,"
        " FBAccessToken, qoroRefreshToken, qoroEmail, qoroPsw, bigPicUrl, smallPicUrl, localPicPath, snsID, userType" +
        (version > 1 ? ", accountType" : "") + (version > 3 ? ", canUpgrade" : "") +
        (version > 4 ? ", ssoToken" : "") +
        "); insert into qoro_user_account_enc (uid, snsType, uname) values ('ada@example.com', 101, 'Ada');"
        "create table q_cert_info (sn text, fp text, cafp text, dns text, issuer text);"
        "insert into q_cert_info values ('1', 'fp', 'ca', 'dns', 'issuer');" +
        (version > 2 ? "create table qoro_client_action (id integer primary key, type, p1, p2, p3, p4, p5);"
                     : "") +
        (version > 5 ? "create table qoro_ab_buddy (number text primary key, state, isQoroUser);" : ""));

    EXPECT_FALSE(Start());

    EXPECT_EQ(Version(), "10");
    UserAccountInfo_s account;
    ASSERT_TRUE(client().GetAccountManager()->QueryUserAccount(101, "ada@example.com", "", account));
    EXPECT_EQ(account.uname, "Ada");
    account.accountType = account.canUpgrade = 3;
    // Writes to fields that older tables had no column for, so saving works only if the upgrade
    // added them.
    account.ssoToken = account.googleRefreshTokenUrl = "new";
    EXPECT_TRUE(client().GetAccountManager()->SaveAccount(account, false));
    std::list<CertItem> certs;
    EXPECT_TRUE(client().GetCertStore()->QueryAllCertItems(&certs));
    // The old certificate table has no column for the requesting host, which therefore reads as
    // empty.
    EXPECT_THAT(certs, ElementsAre(CertItem{.serialNumber = "1",
                                            .issuer = "issuer",
                                            .fingerprint = "fp",
                                            .caFingerprint = "ca",
                                            .dnsName = "dns"}));
    EXPECT_EQ(client().GetClientActionData()->AddAction({.timeStamp = 5}), 1);
    EXPECT_TRUE(client().GetAddressBookBuddyData()->OnNumbersChecked(0, {"+1555"}));
    // Only a new database has an action log.
    EXPECT_FALSE(client().GetClientActionLogData()->ClearAllLogs());
    EXPECT_THAT(OpenAppDB().Rows("select name from sqlite_master where name='qoro_action_logs';"), IsEmpty());
  }
}

TEST_F(AppDatabaseTest, LeavesANewerVersionAlone) {
  OpenAppDB().Run(OldProperties(11));
  Start();
  EXPECT_EQ(Version(), "11");
}

TEST_F(AppDatabaseTest, SetsAFileAsideThatIsDamagedOrHasAnotherKey) {
  RawDB({DataPath("other.db"), "another key"}).Run(OldProperties(10));
  OpenAppDB().Run(OldProperties(10));
  // Both strings are read before the first round overwrites the main file. The first is a sound
  // file with another key; the second has the right key but six bytes replaced from offset 200,
  // with its length unchanged.
  for (const std::string& bytes :
       {ReadFile(DataPath("other.db")), ReadFile(DataPath(kMain)).replace(200, 6, "damage")}) {
    WriteFile(DataPath(kMain), bytes);
    EXPECT_TRUE(Start());
    EXPECT_EQ(Version(), "10");
    // The file is moved and not rewritten, so its bytes can be compared in full.
    EXPECT_EQ(ReadFile(DataPath(kMain) + ".decfail"), bytes);
    Stop();
  }
}

TEST_F(AppDatabaseTest, ADamagedSettingsTableSetsTheFileAsideWhetherOrNotAProtectorIsKept) {
  TestProtector keys;
  keys.supportsMode1 = true;
  for (Dvn::IDataProtector* kept :
       {static_cast<Dvn::IDataProtector*>(&keys), &protector(), static_cast<Dvn::IDataProtector*>(nullptr)}) {
    SCOPED_TRACE(kept ? "kept" : "none");
    OpenAppDB().Run(OldProperties(10));
    // Only one table is damaged here, and the file is set aside as ".malformed", not as ".decfail"
    // like one with a wrong key.
    DamageTable(KeyedFile(kMain), "qoro_kv");
    Load();
    // The protector has to be in place before Init, so the test loads the client and calls Init
    // itself where others use Start.
    SetDataProtector(kept);
    bool isNew = false;
    EXPECT_TRUE(client().Init(DataDir(), true, isNew));
    EXPECT_TRUE(isNew);
    EXPECT_EQ(Version(), "10");
    EXPECT_EQ(Get("colour"), "");
    EXPECT_TRUE(FileHasData(DataPath(kMain) + ".malformed"));
    SetDataProtector(nullptr);
    Stop();
    // The next round needs a fresh main file and a free ".malformed" name.
    RemoveDatabase(DataPath(kMain));
    fs::remove((DataPath(kMain) + ".malformed").str());
  }
}

TEST_F(AppDatabaseTest, SetsAsideWhatCannotBeOpened) {
  // Writing a file below this name makes the name a folder, which SQLite cannot open as a
  // database. It is moved aside with its contents, and the legacy file is converted in its place.
  WriteFile(DataPath(kMain) + "/inside", "kept");
  RawDB({DataPath(kLegacy)}).Run(OldProperties(10));
  Start();
  EXPECT_EQ(ReadFile(DataPath(kMain) + ".malformed/inside"), "kept");
  EXPECT_EQ(Get("colour"), "aubergine");
}

TEST_F(AppDatabaseTest, AFileThatTheSystemWouldNotOpenStaysForTheNextStart) {
  OpenAppDB().Run(OldProperties(10));
  const std::string bytes = ReadFile(DataPath(kMain));
  Load();
  SetOpenFailsHook([](const char* path) { return std::string_view(path).ends_with(kMain); });
  // Failing to open says nothing about the contents, so Init gives up without renaming or
  // replacing the file.
  EXPECT_FALSE(Init());
  SetOpenFailsHook(nullptr);
  EXPECT_TRUE(ReadFile(DataPath(kMain)) == bytes);
  EXPECT_FALSE(Exists("qorous.enc.db.malformed"));

  EXPECT_FALSE(Start());
  EXPECT_EQ(Get("colour"), "aubergine");
}

TEST_F(AppDatabaseTest, AJournalThatTheSystemWouldNotOpenLeavesTheFileForTheNextStart) {
  OpenAppDB().Run(OldProperties(10));
  // SQLite must play a hot journal back before it can read the database. If the journal cannot be
  // opened, reading fails although nothing is damaged, and the file must not be set aside.
  LeaveHotJournal(KeyedFile(kMain));
  Load();
  SetOpenFailsHook([](const char* path) { return std::string_view(path).ends_with("-journal"); });
  EXPECT_FALSE(Init());
  SetOpenFailsHook(nullptr);
  EXPECT_FALSE(Exists("qorous.enc.db.decfail"));
  EXPECT_FALSE(Exists("qorous.enc.db.malformed"));

  EXPECT_FALSE(Start());
  EXPECT_EQ(Get("colour"), "aubergine");
  // The table of the interrupted transaction is gone, so the journal was still there to be played
  // back.
  EXPECT_THAT(OpenAppDB().Rows("select name from sqlite_master where name='qoro_unfinished';"), IsEmpty());
}

TEST_F(AppDatabaseTest, WithoutAKeyNoFileIsTouched) {
  OpenAppDB().Run(OldProperties(10));
  RawDB({DataPath(kLegacy)}).Run(OldProperties(9));
  const auto files = [&] { return std::pair(ReadFile(DataPath(kMain)), ReadFile(DataPath(kLegacy))); };
  const auto before = files();
  // The path leads through a regular file, so this folder can neither exist nor be created, and no
  // key can be kept there.
  Dvn::SetKeyFolder(DataPath(kLegacy) + "/no folder");

  Load();
  EXPECT_FALSE(Init());
  EXPECT_EQ(client().GetMeetingDBKey(), "");
  EXPECT_EQ(files(), before);
}

TEST_F(AppDatabaseTest, InitFailsWithoutAFolder) {
  Load();
  bool isNew = false;
  EXPECT_FALSE(client().Init("", true, isNew));
  // A missing folder is not created: Init fails and leaves isNew alone.
  EXPECT_FALSE(client().Init(folder.Path("missing/"), true, isNew));
  EXPECT_FALSE(isNew);
  // The failed attempts must leave the client able to start with a proper folder.
  EXPECT_TRUE(Init());
}

TEST_F(AppDatabaseTest, OnlyTheOwnerOrAnOrderRemovesTheTemporaryFile) {
  Start();
  ASSERT_TRUE(client().GetAppPropData()->SetTempKeyValue("k", "v", "s", false));
  Text value;
  // A second Init of the running client keeps the temporary values, even as owner.
  EXPECT_TRUE(Init());
  EXPECT_TRUE(client().GetAppPropData()->GetTempKeyValue("k", value, "s", false));

  Load();
  // A client that is not the owner finds the temporary values as they were left; only the order
  // given to Uninit removes the file, and the main database stays.
  EXPECT_TRUE(Init(/*isOwner=*/false));
  EXPECT_TRUE(client().GetAppPropData()->GetTempKeyValue("k", value, "s", false));
  client().Uninit(/*deleteTemporaryDB=*/true);
  EXPECT_FALSE(Exists(kTemporary));
  EXPECT_TRUE(Exists(kMain));
}

}  // namespace
}  // namespace qoro_data::test
