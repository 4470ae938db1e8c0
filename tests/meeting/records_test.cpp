/*
 * Checks the stores behind the extended meeting interface: allowed hosts, agreed names, DLP
 * settings, authentication values, web tokens, certificates, apps and icons. Tests write through a
 * store, restart the client and read again, so that what they find comes from the database and not
 * from a list in memory. A second, raw connection shows how values are stored or makes chosen
 * statements fail through Refusal. Some stores keep a list that has to be loaded after a restart,
 * and several tests depend on the difference between that list and the table.
 */
#include "meeting_fixture.h"
#include "qdata/meeting/history.h"
#include "qdata/module/cert_store.h"
#include "support/file_checks.h"
#include "support/test_protector.h"

using namespace std::string_literals;

namespace qoro_data::test {
namespace {

class RecordsTest : public MeetingTest {
 public:
  IConfAllowedUnmutePrivacyHostInfoData& hosts() { return *records().GetAllowedUnmutePrivacyHostInfoData(); }
  IConfAgreedCollectCustomNameData& names() { return *records().GetAgreedCollectCustomNameData(); }
  IConfDLPData& dlp() { return *records().GetDLPData(); }
  IConfKbAuthData& kbAuth() { return *records().GetKbAuthData(); }
  IConfWebTokenInfoData& tokens() { return *records().GetWebTokenInfoData(); }
  IConfCertInfoData& certs() { return *records().GetCertInfoData(); }
  IConfAppData& apps() { return *records().GetConfAppData(); }
  IConfIndicatorIconData& icons() { return *records().GetIndicatorIconData(); }

  // The type is a filter and not a plain comparison: with entries of type 1 and 0 stored, 1 finds
  // one, 3 finds both, and 0 finds none, not even the entry of type 0.
  size_t CertCount(int type) {
    std::list<MeetingCertInfoItem_s> found;
    EXPECT_TRUE(certs().QueryCertInfo(found, type));
    return found.size();
  }

  TestProtector twoModes;
};

TEST_F(RecordsTest, AllowedHostsAreProtectedAndPerUser) {
  // The last value needs more than 32 bits: cut to 32 bits, 2 to the power of 40 would come back
  // as 0.
  const AllowedUnmuteHostItem_s host{"ada", "host", "renamed", 1LL << 40};
  ASSERT_TRUE(hosts().AddHost({"ada", "host", "name", 1}) && hosts().AddHost({"bob", "host"}));
  Restart();
  // The update comes before LoadHosts, so it has to work on the row without a loaded list.
  EXPECT_TRUE(hosts().UpdateHost(host));
  hosts().LoadHosts("ada");
  EXPECT_THAT(hosts().GetHostAt(0), Pointee(host));
  // Ada's hosts are the loaded ones, so the same host id under bob is neither allowed nor deleted,
  // although bob's row exists; it is found further down.
  EXPECT_FALSE(hosts().IsHostAllowed({"bob", "host"}) || hosts().DeleteHost({"bob", "host"}));
  // Searching for the plain texts finds no row, because user, host id and name are stored in
  // protected form.
  EXPECT_THAT(
      OpenAppDB().Rows(
          "select * from qoro_conf_allow_to_unmute_host_info where myUserID='ada' or hostID='host' or hostName='renamed'"),
      IsEmpty());

  // Adding a host that is there already succeeds, and the one deletion that follows must leave
  // nothing for the reload to find.
  ASSERT_TRUE(hosts().AddHost(host));
  EXPECT_TRUE(hosts().DeleteHost(*hosts().GetHostAt(0)));
  EXPECT_FALSE(hosts().IsHostAllowed(host));
  hosts().LoadHosts("ada");
  EXPECT_EQ(hosts().GetHostCount(), 0);

  // Bob's list is loaded before deletes are refused, so the failure below comes from the statement
  // and not from an unlisted host.
  hosts().LoadHosts("bob");
  const Refusal refusal(OpenAppDB(), "delete on qoro_conf_allow_to_unmute_host_info");
  EXPECT_EQ(hosts().GetHostCount(), 1);
  EXPECT_FALSE(hosts().DeleteHost({"bob", "host"}));
}

TEST_F(RecordsTest, AgreedNamesAreKeptPerUserAndAccount) {
  ASSERT_TRUE(names().AddAgreedInfo({"ada", "a", "old"}) && names().AddAgreedInfo({"ada", "b", "other"}));
  EXPECT_TRUE(names().UpdateAgreedInfo({"ada", "a", "new"}) && names().DeleteAgreedInfo({"ada", "b"}));
  Restart();
  AgreedCollectCustomInfoItem_s info;
  // The query for the deleted account "b" also returns true and leaves info as the first query
  // filled it, so true does not mean that a row was found.
  EXPECT_TRUE(names().QueryAgreedInfo({"ada", "a"}, info) && names().QueryAgreedInfo({"ada", "b"}, info));
  EXPECT_EQ(info, (AgreedCollectCustomInfoItem_s{"ada", "a", "new"}));
}

TEST_F(RecordsTest, DLPSettingsReplaceAnOlderTable) {
  // The older table has two columns only. Settings with all five fields can be stored after the
  // restart only if the table has been replaced.
  RestartWith(
      "drop table qoro_conf_dlp_info; create table qoro_conf_dlp_info (userID text primary key, enabled);");
  const DLPInfoItem_s settings{"ada", "ada@x", 1, "v2", "rules"};
  ASSERT_TRUE(dlp().AddDLPInfo({.userID = "ada"}) && dlp().UpdateDLPInfo(settings) &&
              dlp().AddDLPInfo({.userID = "bob", .enabled = 2}));
  Restart();
  DLPInfoItem_s read;
  EXPECT_TRUE(dlp().QueryDLPInfoByEmail("ada@x", read));
  EXPECT_EQ(read, settings);
  EXPECT_TRUE(dlp().QueryDLPInfoByUserId("bob", read));
  // The 2 that was stored for bob's enabled is not kept as such and reads back as the default,
  // while ada's 1 is kept.
  EXPECT_EQ(read, DLPInfoItem_s{.userID = "bob"});
  // An unknown user is no failure: the call returns true and resets the item, which still held
  // bob's settings.
  EXPECT_TRUE(dlp().QueryDLPInfoByUserId("nobody", read));
  EXPECT_EQ(read, DLPInfoItem_s());
  EXPECT_THAT(OpenAppDB().Rows("select * from qoro_conf_dlp_info where DLPData='rules'"), IsEmpty());
}

TEST_F(RecordsTest, KbAuthValuesUseTheEnhancedModeAndAreNeverStoredPlain) {
  twoModes.supportsMode1 = true;
  twoModes.refusedValue = "refused";
  client().MigrateForMeetingTrustCertData(&twoModes);
  ASSERT_TRUE(kbAuth().AddKbAuth({"key", "old"}) && kbAuth().AddKbAuth({"gone", "x"}));
  EXPECT_TRUE(kbAuth().UpdateKbAuth({"key", "secret"}) && kbAuth().DeleteKbAuth("gone"));
  // A value that the protector refuses is not stored in any other form: the add leaves no row, and
  // the update leaves the earlier "secret" in place.
  EXPECT_FALSE(kbAuth().AddKbAuth({"other", "refused"}) || kbAuth().UpdateKbAuth({"key", "refused"}));
  // The key is protected in the default mode and the value in mode 1, so the two columns of one
  // row differ in mode.
  EXPECT_EQ(OpenAppDB().Value("select * from qoro_conf_kb_auth"),
            (twoModes.Protected("key") + "|" + twoModes.Protected("secret", 1)).str());
  // Even the protected form of the value must stay out of the log.
  EXPECT_FALSE(log.Contains(twoModes.Protected("secret", 1)));
  KbAuthItem_s item;
  EXPECT_TRUE(kbAuth().QueryKbAuth("key", item));
  EXPECT_EQ(item, (KbAuthItem_s{"key", "secret"}));
  EXPECT_TRUE(kbAuth().ClearKbAuth() && kbAuth().AddKbAuth(item));
  // Takes the protector back while it still exists: as a member of this class it is destroyed
  // before the base fixture is.
  client().MigrateForMeetingTrustCertData(nullptr);
}

// As every stored text, a protected one ends at its first zero byte, the key that finds its row too.
TEST_F(RecordsTest, ProtectedTextsEndAtTheirFirstZeroByte) {
  // The s suffix makes a string of 8 bytes, zero byte and tail included; a plain literal would
  // already end after "cut" and test nothing. The queries below then find the rows by "cut" alone.
  const Text cut("cut\0tail"s);
  ASSERT_TRUE(dlp().AddDLPInfo({.userID = cut, .userEmail = cut, .version = cut, .DLPData = cut}) &&
              kbAuth().AddKbAuth({cut, cut}) && hosts().AddHost({cut, cut, cut, 1}));
  Restart();
  DLPInfoItem_s settings;
  EXPECT_TRUE(dlp().QueryDLPInfoByUserId("cut", settings));
  EXPECT_EQ(settings, (DLPInfoItem_s{"cut", "cut", 0, "cut", "cut"}));
  KbAuthItem_s item;
  EXPECT_TRUE(kbAuth().QueryKbAuth("cut", item));
  EXPECT_EQ(item, (KbAuthItem_s{"cut", "cut"}));
  hosts().LoadHosts("cut");
  EXPECT_THAT(hosts().GetHostAt(0), Pointee(AllowedUnmuteHostItem_s{"cut", "cut", "cut", 1}));
}

TEST_F(RecordsTest, WebTokensOutlastARestartAndStayOutOfTheLog) {
  ASSERT_TRUE(tokens().AddToken({"ada", "old"}) && tokens().AddToken({"bob", "secret"}) &&
              tokens().AddToken({"eve", "e"}));
  // The refused add carries "secret" in its token too, so the log check below also covers a
  // statement that failed.
  EXPECT_FALSE(tokens().AddToken({"bob", "secret again"}));
  EXPECT_TRUE(tokens().DeleteToken("bob") && tokens().UpdateToken({"ada", "secret"}));
  EXPECT_EQ(tokens().GetToken("bob"), WebTokenItem_s());
  EXPECT_FALSE(log.Contains("secret"));
  Restart();
  // After a restart the list is empty until LoadTokens, and an update of an unlisted user is
  // refused although the row exists. The stored token is still "secret" below.
  EXPECT_FALSE(tokens().UpdateToken({"ada", "not listed"}));
  tokens().LoadTokens();
  EXPECT_EQ(tokens().GetTokenCount(), 2);
  EXPECT_EQ(tokens().GetToken("ada").token, "secret");

  const Refusal refusal(OpenAppDB(), "delete on qoro_conf_web_token");
  EXPECT_FALSE(tokens().DeleteToken("ada"));
  EXPECT_FALSE(tokens().ClearTokens());
  // The failed ClearTokens has emptied the list all the same, so the count is 0 while the table
  // kept its rows.
  EXPECT_EQ(tokens().GetTokenCount(), 0);
}

TEST_F(RecordsTest, ASecondAddOfAListedUserReplacesItsListedToken) {
  ASSERT_TRUE(tokens().AddToken({"ada", "first"}));
  // The result is that of the insert, which fails on the existing row; the listed token is
  // replaced nevertheless, without a second entry.
  EXPECT_FALSE(tokens().AddToken({"ada", "second"}));
  EXPECT_EQ(tokens().GetTokenCount(), 1);
  EXPECT_EQ(tokens().GetToken("ada").token, "second");
  EXPECT_TRUE(tokens().DeleteToken("ada"));
  EXPECT_EQ(tokens().GetTokenCount(), 0);
  // Loading again shows that DeleteToken removed the row as well as the list entry.
  tokens().LoadTokens();
  EXPECT_EQ(tokens().GetTokenCount(), 0);
}

TEST_F(RecordsTest, ASignInMovesTheCertificatesAllOrNothing) {
  ASSERT_TRUE(certs().AddCertInfo({1, "fp", "sn", "dns", "issuer", "ca", "host"}) &&
              certs().AddCertInfo({.certType = 0}));
  EXPECT_EQ(CertCount(0), 0u);
  EXPECT_EQ(CertCount(1), 1u);
  {
    // The trigger makes the insert into the target table fail during the restart, and both
    // certificates must then still be in the meeting's own table. The block ends the refusal
    // before the next restart, which moves them.
    const Refusal refusal(OpenAppDB(), "insert on q_cert_info");
    Restart();
    EXPECT_EQ(CertCount(3), 2u);
  }
  Restart();
  EXPECT_EQ(CertCount(3), 0u);
  std::list<CertItem> moved;
  client().GetCertStore()->QueryAllCertItems(&moved);
  // Both entries have left the old table, but only the one with values arrives; the empty one is
  // dropped.
  EXPECT_THAT(moved, ElementsAre(CertItem{.serialNumber = "sn",
                                          .issuer = "issuer",
                                          .fingerprint = "fp",
                                          .caFingerprint = "ca",
                                          .requestingHost = "host",
                                          .dnsName = "dns"}));
}

TEST_F(RecordsTest, AppsExpireAfterADay) {
  // An app expires at exactly 86,400 seconds: old is that age, young is one second short of it and
  // stays.
  const int64_t dayAgo = clock.Now().ToTimeT() - 86'400;
  const ConfAppItem_s old{"old", MakeFile("old"), dayAgo};
  const ConfAppItem_s young{"young", MakeFile("young"), dayAgo + 1};
  ASSERT_TRUE(apps().AddConfApp({"no file", "", 1}) && apps().AddConfApp(young));
  EXPECT_TRUE(apps().RemoveExpiredConfApps());
  // The entry without a file stays listed although its time, 1, is long past.
  EXPECT_NE(apps().GetConfApp("no file"), nullptr);
  ASSERT_TRUE(apps().AddConfApp(old));
  Restart();
  {
    const Refusal refusal(OpenAppDB(), "delete on qoro_conf_app_info");
    // A refused delete is reported, and the app must remain known, so that the next call can still
    // remove it and its file.
    EXPECT_FALSE(apps().RemoveExpiredConfApps());
  }
  EXPECT_TRUE(apps().RemoveExpiredConfApps());
  ASSERT_THAT(apps().GetConfApp("young"), Pointee(young));
  // The id is passed from inside the very item that is being removed. Removing an app this way
  // leaves its file, unlike expiry.
  EXPECT_TRUE(apps().RemoveConfApp(apps().GetConfApp("young")->appId));
  EXPECT_THAT(OpenAppDB().Rows("select * from qoro_conf_app_info"), IsEmpty());
  EXPECT_TRUE(FileExists(young.localPath) && !FileExists(old.localPath));
}

// The look fails once: the icon stays listed, and its file stays.
TEST_F(RecordsTest, AnIconKeepsItsRowWhileItsFileCannotBeLookedAt) {
  const IndicatorIconItem_s icon{"url", MakeFile("icon")};
  ASSERT_TRUE(icons().SetIcon(icon));
  Restart();
  {
    const FailedLooks looks("icon", 1);
    icons().LoadData();
  }
  EXPECT_EQ(icons().GetIconCount(), 1);
  EXPECT_TRUE(FileHasData(icon.localFilePath));
  // The icon could still be listed although its row was gone. Only a restart and another load show
  // that the row stayed.
  Restart();
  EXPECT_TRUE(icons().LoadData());
  IndicatorIconItem_s read;
  EXPECT_TRUE(icons().GetIconInfo("url", read));
  EXPECT_EQ(read, icon);
}

TEST_F(RecordsTest, AnIconLosesOnlyAFileThatItNoLongerNames) {
  const IndicatorIconItem_s first{"url", MakeFile("first")};
  const IndicatorIconItem_s second{"url", MakeFile("second")};
  // Setting the same path twice must not count as a replacement, or the icon would lose the file
  // it still names.
  ASSERT_TRUE(icons().SetIcon(first) && icons().SetIcon(first));
  EXPECT_TRUE(FileExists(first.localFilePath));
  ASSERT_TRUE(icons().SetIcon(second) && icons().SetIcon({"a", "/missing"}) &&
              icons().SetIcon({"b", "/missing"}));
  EXPECT_FALSE(FileExists(first.localFilePath));
  Restart();

  // The load drops "a" and "b", whose file does not exist, and only "url" remains.
  EXPECT_TRUE(icons().LoadData());
  EXPECT_EQ(icons().GetIconCount(), 1);
  IndicatorIconItem_s read;
  // The query for the dropped "a" returns true as well and leaves read as it was, so it still
  // equals second.
  EXPECT_TRUE(icons().GetIconInfo("url", read) && icons().GetIconInfo("a", read));
  EXPECT_EQ(read, second);
  EXPECT_TRUE(icons().RemoveIcon(icons().FindIconByUrl("url")->url));
  EXPECT_FALSE(FileExists(second.localFilePath));
  // Both urls can be set again, which shows that no old row stands in the way. SetIcon does not
  // need the file to exist either: first's was removed above.
  EXPECT_TRUE(icons().SetIcon(first) && icons().SetIcon({"a", "/back"}));
}

// An empty file is the icon's file as well: a removal, a replacement and the load that drops the icon take
// it, as nothing else would.
TEST_F(RecordsTest, AnIconTakesItsEmptyFile) {
  const IndicatorIconItem_s removed{"removed", MakeFile("removed", "")};
  const IndicatorIconItem_s replaced{"replaced", MakeFile("replaced", "")};
  const IndicatorIconItem_s dropped{"dropped", MakeFile("dropped", "")};
  ASSERT_TRUE(icons().SetIcon(removed) && icons().SetIcon(replaced) && icons().SetIcon(dropped));
  // RemoveIcon and the replacement take two of the empty files; the third is left for LoadData
  // after the restart.
  ASSERT_TRUE(icons().RemoveIcon("removed") && icons().SetIcon({"replaced", MakeFile("new")}));
  EXPECT_FALSE(FileExists(removed.localFilePath) || FileExists(replaced.localFilePath));
  Restart();
  EXPECT_TRUE(icons().LoadData());
  EXPECT_EQ(icons().FindIconByUrl("dropped"), nullptr);
  EXPECT_FALSE(FileExists(dropped.localFilePath));
  EXPECT_TRUE(FileHasData(icons().FindIconByUrl("replaced")->localFilePath));
}

TEST_F(RecordsTest, AfterUninitTheStoresAnswerAsWithoutADatabase) {
  ASSERT_TRUE(tokens().AddToken({"ada", "token"}));
  client().Uninit(false);
  DLPInfoItem_s info;
  // The calls are joined with "or", so the chain goes on to the next store only while the answer
  // is false; one true would fail the check.
  EXPECT_FALSE(hosts().AddHost({"a", "b"}) || names().AddAgreedInfo({}) ||
               dlp().QueryDLPInfoByUserId("a", info) || kbAuth().ClearKbAuth() || certs().AddCertInfo({}) ||
               apps().RemoveExpiredConfApps() || icons().LoadData() ||
               client().GetMeetingHistoryData()->ReassignHistoryHost("a", {}) ||
               client().GetMeetingFileToBeDeletedData()->AddFileToBeDeleted("a"));
  // Deletions of hosts and tokens succeed without a database, in contrast to the calls above.
  EXPECT_TRUE(hosts().DeleteHost({"a", "b"}) && tokens().DeleteToken("ada") && tokens().ClearTokens());
}

}  // namespace
}  // namespace qoro_data::test
