#include "meeting/records/user_record_stores.h"

#include "storage/protector.h"

namespace qoro_data {
namespace {

using Host = AllowedUnmuteHostItem_s;
using Agreed = AgreedCollectCustomInfoItem_s;
using Cert = MeetingCertInfoItem_s;

// Nothing when the protector fails. A text ends at its first zero byte, as one stored in the clear does: the
// cipher would keep the bytes past it, and a key with them would find no row.
std::optional<Text> Protected(const Text& value, int mode = 0) {
  return TrySQLEncrypt(Text(value.c_str()), mode);
}

bool IsPresent(const std::optional<Text>& value) { return value.has_value(); }
bool IsPresent(int64_t /*value*/) { return true; }

// Takes numbers and Protected texts. Not valid when the protector has failed, so nothing is stored in the
// clear.
template <class... Values>
SQLExecParam ProtectedSql(Text text, const Values&... values) {
  if (!(IsPresent(values) && ...)) return {};
  return Sql(std::move(text), Sensitive(values)...);
}

// A key always has mode 0, so that finding its row does not depend on the protector's answer.
int KbValueMode() { return DataProtectorSupportsMode(1) ? 1 : 0; }

bool SameHost(const Host& a, const Host& b) { return a.myUserID == b.myUserID && a.hostID == b.hostID; }

constexpr auto kHostColumns =
    Columns(&Host::myUserID, &Host::hostID, &Host::hostName, &Host::timeStamp).AtLeast(4);
constexpr auto kAgreedColumns =
    Columns(&Agreed::loginUserID, &Agreed::hostAccountID, &Agreed::name).AtLeast(3);
constexpr auto kDLPColumns =
    Columns(&DLPInfoItem_s::userID, &DLPInfoItem_s::userEmail, &DLPInfoItem_s::enabled,
            &DLPInfoItem_s::version, &DLPInfoItem_s::DLPData)
        .AtLeast(5);
constexpr auto kTokenColumns = Columns(&WebTokenItem_s::userID, &WebTokenItem_s::token).AtLeast(2);
constexpr auto kCertColumns = Columns(&Cert::certType, &Cert::fingerPrint, &Cert::serialNum, &Cert::dnsName,
                                      &Cert::issuer, &Cert::CAFingerPrint, &Cert::host)
                                  .AtLeast(7);

void Unprotect(std::initializer_list<Text*> texts) {
  for (Text* text : texts) *text = SQLDecrypt(*text, 0);
}

}  // namespace

CQoroAllowedUnmutePrivacyHostInfoData::CQoroAllowedUnmutePrivacyHostInfoData()
    : TableStore(
          "qoro_conf_allow_to_unmute_host_info",
          {.create =
               "create table qoro_conf_allow_to_unmute_host_info (myUserID text, hostID text, hostName text, timeStamp integer64);"}) {
}

void CQoroAllowedUnmutePrivacyHostInfoData::LoadHosts(const Text& myUserID) {
  std::vector<Host> rows;
  table_.ReadRows(ProtectedSql("select * from qoro_conf_allow_to_unmute_host_info where myUserID=?;",
                               Protected(myUserID)),
                  &rows, kHostColumns);
  for (Host& host : rows) Unprotect({&host.myUserID, &host.hostID, &host.hostName});
  hosts_ = Own(std::move(rows));
}

bool CQoroAllowedUnmutePrivacyHostInfoData::AddHost(const Host& host) {
  hosts_.push_back(std::make_unique<Host>(host));
  return table_.Run(ProtectedSql(
      "insert into qoro_conf_allow_to_unmute_host_info     (myUserID, hostID, hostName, timeStamp) values (?, ?, ?, ?);",
      Protected(host.myUserID), Protected(host.hostID), Protected(host.hostName), host.timeStamp));
}

bool CQoroAllowedUnmutePrivacyHostInfoData::DeleteHost(const Host& host) {
  if (!IsHostAllowed(host)) return false;
  const bool deleted = table_.RunIfAttached(
      ProtectedSql("delete from qoro_conf_allow_to_unmute_host_info where myUserID=? and hostID=?;",
                   Protected(host.myUserID), Protected(host.hostID)));
  // A copy, since `host` may be one of those that go.
  std::erase_if(hosts_, [key = host](const auto& listed) { return SameHost(*listed, key); });
  return deleted;
}

bool CQoroAllowedUnmutePrivacyHostInfoData::UpdateHost(const Host& host) {
  for (const auto& listed : hosts_) {
    if (SameHost(*listed, host)) *listed = host;
  }
  return table_.Run(ProtectedSql(
      "update qoro_conf_allow_to_unmute_host_info set     hostName=?, timeStamp=? where myUserID=? and hostID=?;",
      Protected(host.hostName), host.timeStamp, Protected(host.myUserID), Protected(host.hostID)));
}

bool CQoroAllowedUnmutePrivacyHostInfoData::IsHostAllowed(const Host& host) {
  return std::ranges::any_of(hosts_, [&](const auto& listed) { return SameHost(*listed, host); });
}

CMeetingAgreedCollectCustomInfoData::CMeetingAgreedCollectCustomInfoData()
    : TableStore(
          "qoro_conf_agreed_collect_custom_info",
          {.create =
               "create table qoro_conf_agreed_collect_custom_info (loginUserID text, hostAccountID text, name text);"}) {
}

bool CMeetingAgreedCollectCustomInfoData::AddAgreedInfo(const Agreed& info) {
  return table_.Run(Sql(
      "insert into qoro_conf_agreed_collect_custom_info     (loginUserID, hostAccountID, name) values (?, ?, ?);",
      Fields(info, kAgreedColumns)));
}

bool CMeetingAgreedCollectCustomInfoData::DeleteAgreedInfo(const Agreed& info) {
  return table_.Run(
      Sql("delete from qoro_conf_agreed_collect_custom_info where loginUserID=? and hostAccountID=?;",
          info.loginUserID, info.hostAccountID));
}

bool CMeetingAgreedCollectCustomInfoData::UpdateAgreedInfo(const Agreed& info) {
  return table_.Run(Sql(
      "update qoro_conf_agreed_collect_custom_info set     name=? where loginUserID=? and hostAccountID=?;",
      info.name, info.loginUserID, info.hostAccountID));
}

bool CMeetingAgreedCollectCustomInfoData::QueryAgreedInfo(const Agreed& key, Agreed& out) {
  return table_.ReadInto(
      Sql("select * from qoro_conf_agreed_collect_custom_info where loginUserID=? and hostAccountID=?;",
          key.loginUserID, key.hostAccountID),
      out, kAgreedColumns);
}

CMeetingDLPData::CMeetingDLPData()
    : TableStore(
          "qoro_conf_dlp_info",
          {.create =
               "create table qoro_conf_dlp_info (userID text primary key, userEmail text, enabled integer, version text, DLPData text);",
           .markers = {"userEmail"}}) {}

bool CMeetingDLPData::AddDLPInfo(const DLPInfoItem_s& info) {
  return table_.Run(ProtectedSql(
      "insert into qoro_conf_dlp_info(userID, userEmail, enabled, version, DLPData) values (?, ?, ?, ?, ?);",
      Protected(info.userID), Protected(info.userEmail), info.enabled, Protected(info.version),
      Protected(info.DLPData)));
}

bool CMeetingDLPData::UpdateDLPInfo(const DLPInfoItem_s& info) {
  return table_.Run(ProtectedSql(
      "update qoro_conf_dlp_info set userEmail=?, enabled=?, version=?, DLPData=? where userID=?;",
      Protected(info.userEmail), info.enabled, Protected(info.version), Protected(info.DLPData),
      Protected(info.userID)));
}

bool CMeetingDLPData::QueryDLPInfoByUserId(const Text& userID, DLPInfoItem_s& out) {
  return Query(ProtectedSql("select * from qoro_conf_dlp_info where userID=?;", Protected(userID)), out);
}

bool CMeetingDLPData::QueryDLPInfoByEmail(const Text& userEmail, DLPInfoItem_s& out) {
  return Query(ProtectedSql("select * from qoro_conf_dlp_info where userEmail=?;", Protected(userEmail)),
               out);
}

bool CMeetingDLPData::Query(SQLExecParam statement, DLPInfoItem_s& out) {
  DLPInfoItem_s info;
  if (!table_.ReadInto(std::move(statement), info, kDLPColumns)) return false;
  Unprotect({&info.userID, &info.userEmail, &info.version, &info.DLPData});
  info.enabled = info.enabled == 1;
  out = std::move(info);
  return true;
}

CMeetingKbAuthData::CMeetingKbAuthData()
    : TableStore("qoro_conf_kb_auth",
                 {.create = "create table qoro_conf_kb_auth (key text primary key, value text);"}) {}

bool CMeetingKbAuthData::AddKbAuth(const KbAuthItem_s& item) {
  return table_.Run(ProtectedSql("insert into qoro_conf_kb_auth (key, value) values (?, ?);",
                                 Protected(item.key), Protected(item.value, KbValueMode())));
}

bool CMeetingKbAuthData::UpdateKbAuth(const KbAuthItem_s& item) {
  return table_.Run(ProtectedSql("update qoro_conf_kb_auth set value=? where key=? ;",
                                 Protected(item.value, KbValueMode()), Protected(item.key)));
}

bool CMeetingKbAuthData::DeleteKbAuth(const Text& key) {
  return table_.Run(ProtectedSql("delete from qoro_conf_kb_auth where key=? ;", Protected(key)));
}

bool CMeetingKbAuthData::QueryKbAuth(const Text& key, KbAuthItem_s& out) {
  // Decrypted once the rows are read: the protector may wait for a thread that waits for the handle.
  std::optional<Text> storedKey, storedValue;
  const bool read = table_.ForEachRow(
      ProtectedSql("select * from qoro_conf_kb_auth where key=?;", Protected(key)), [&](const Row& row) {
        if (!row.Has(1)) return;
        storedKey = row.GetColumnText(0);
        if (!row.IsNull(1)) storedValue = row.GetColumnText(1);
      });
  if (storedKey) out.key = SQLDecrypt(*storedKey, 0);
  if (storedValue) out.value = SQLDecrypt(*storedValue, KbValueMode());
  return read;
}

bool CMeetingKbAuthData::ClearKbAuth() { return table_.Run(Sql("delete from qoro_conf_kb_auth;")); }

CMeetingWebTokenData::CMeetingWebTokenData()
    : TableStore("qoro_conf_web_token",
                 {.create = "create table qoro_conf_web_token (userID text PRIMARY KEY, token text);"}) {}

void CMeetingWebTokenData::LoadTokens() {
  tokens_.clear();
  table_.ReadRows(Sql("select * from qoro_conf_web_token;"), &tokens_, kTokenColumns);
}

WebTokenItem_s CMeetingWebTokenData::GetToken(const Text& userID) {
  const WebTokenItem_s* listed = FindBy(tokens_, &WebTokenItem_s::userID, userID);
  return listed ? *listed : WebTokenItem_s();
}

bool CMeetingWebTokenData::AddToken(const WebTokenItem_s& token) {
  // The user is the key: a second entry would hide this token from GetToken.
  if (WebTokenItem_s* listed = FindBy(tokens_, &WebTokenItem_s::userID, token.userID)) {
    *listed = token;
  } else {
    tokens_.push_back(token);
  }
  return table_.Run(Sql("insert into qoro_conf_web_token     (userID, token) values (?, ?);",
                        Sensitive(token.userID), Sensitive(token.token)));
}

bool CMeetingWebTokenData::DeleteToken(const Text& userID) {
  return std::erase_if(tokens_, [&](const WebTokenItem_s& listed) { return listed.userID == userID; }) > 0 &&
         table_.RunIfAttached(Sql("delete from qoro_conf_web_token where userID=?;", Sensitive(userID)));
}

bool CMeetingWebTokenData::ClearTokens() {
  tokens_.clear();
  return table_.RunIfAttached(Sql("delete from qoro_conf_web_token;"));
}

bool CMeetingWebTokenData::UpdateToken(const WebTokenItem_s& token) {
  WebTokenItem_s* listed = FindBy(tokens_, &WebTokenItem_s::userID, token.userID);
  if (!listed) return false;
  *listed = token;
  return table_.Run(Sql("update qoro_conf_web_token set     token=? where userID=?;", Sensitive(token.token),
                        Sensitive(token.userID)));
}

CMeetingCertInfoData::CMeetingCertInfoData()
    : TableStore(
          "qoro_conf_cert_info",
          {.create =
               "create table qoro_conf_cert_info(certType integer, fingerPrint text, serialNum text, dnsName text, issuer text, CAFingerPrint text, host text);"}) {
}

bool CMeetingCertInfoData::AddCertInfo(const Cert& cert) {
  return table_.Run(Sql(
      "insert into qoro_conf_cert_info(certType, fingerPrint, serialNum, dnsName, issuer, CAFingerPrint, host) values(?, ?, ?, ?, ?, ?, ?);",
      Fields(cert, kCertColumns)));
}

bool CMeetingCertInfoData::QueryCertInfo(std::list<Cert>& out, int certType) {
  if (certType == kNoCertType) return table_.IsAttached();
  return table_.QueryAll(certType == kEveryCertType
                             ? Sql("select* from qoro_conf_cert_info;")
                             : Sql("select* from qoro_conf_cert_info where certType=?;", certType),
                         out, kCertColumns);
}

bool CMeetingCertInfoData::ClearAllItems() { return table_.Run(Sql("delete from qoro_conf_cert_info;")); }

}  // namespace qoro_data
