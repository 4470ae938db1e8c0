#include "account/user_profile_data.h"

#include "platform/log.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "qdata/module/app_properties.h"
#include "storage/text_util.h"

namespace qoro_data {
namespace {

using Account = UserAccountInfo_s;

bool MatchesAccount(const Account& account, int snsType, const Text& loginKey, const Text& url) {
  if (loginKey.IsEmpty() && account.snsType == snsType) return true;
  const Text key = LoginKeyOf(account);
  return key.IsEmpty() || (key == loginKey && account.snsType == snsType && account.reserve1 == url);
}

// Login key, tokens, names and url stay.
void ClearIdentityFields(Account& account) {
  for (Text* text : {&account.qoro_uid, &account.account_id, &account.credential, &account.credForNOS,
                     &account.recommendEmailSubject, &account.recommendEmailBody}) {
    text->Clear();
  }
  const Account fresh;
  account.role = fresh.role;
  account.userType = fresh.userType;
  account.accountType = fresh.accountType;
  account.canUpgrade = fresh.canUpgrade;
}

// The kinds that the user can choose not to have remembered.
bool NeedsRemembering(int snsType) { return snsType == 11 || snsType == 24 || snsType == 100; }

bool WebServiceKeepsAccounts() {
  const auto commandLine = Dvn::CommandLine::ForCurrentProcess();
  if (!commandLine) return false;
  const Text url = commandLine->GetSwitchValue("url");
  // It can carry a sign-in token or a meeting's password.
  QLOG(kError) << "[CQoroUserProfileData::DoDataValidation] m_paramUrl: " << (url.IsEmpty() ? "" : kMasked)
               << " ";
  if (url.IsEmpty()) return false;
  const auto service = Dvn::UseWebService();
  if (!service) return false;
  Dvn::IUrlLookup::Reply reply;
  if (Dvn::IUrlLookup* lookup = service->GetUrlLookup()) lookup->Lookup(url, reply);
  QLOG(kError) << "[CQoroUserProfileData::DoDataValidation] keep qoro account: " << reply.keepAccount << " ";
  return reply.keepAccount == "true";
}

}  // namespace

bool CQoroUserProfileData::QueryAllAccounts(std::list<Account>& accounts) {
  return HasDataProtector() && table_.QueryAllAccounts(accounts);
}

bool CQoroUserProfileData::QueryAccountsBySnsType(int snsType, std::list<Account>& accounts) {
  return HasDataProtector() && table_.QueryAccountsBySnsType(snsType, accounts);
}

bool CQoroUserProfileData::QueryUserAccount(int snsType, const Text& loginKey, const Text& url,
                                            Account& account) {
  return HasDataProtector() && table_.QueryUserAccount(snsType, loginKey, url, account);
}

int CQoroUserProfileData::SnsTypeFromString(const Text& text) {
  if (text == "1") return kSnsTypeGoogle;
  for (const int snsType : {0, 2, 11, 24, 27, 28, 97, 99, 100, 101}) {
    if (text == Dvn::IntToString(snsType)) return snsType;
  }
  return kSnsTypeNone;
}

bool CQoroUserProfileData::RemoveAccount(int snsType, const Text& loginKey, const Text& url) {
  if (MatchesAccount(active_, snsType, loginKey, url)) DropActiveAccount();
  return table_.DeleteUserAccount(snsType, loginKey, url);
}

bool CQoroUserProfileData::RemoveAllAccounts() {
  DropActiveAccount();
  return table_.DeleteAllAccounts();
}

bool CQoroUserProfileData::SaveAccount(const Account& account, bool makeActive) {
  if (!HasDataProtector()) return false;
  if ((makeActive || IsActive(account)) && account.qoro_uid.IsEmpty()) NotifyLogout(active_.qoro_uid);
  return SaveAccountLogin(account, makeActive);
}

bool CQoroUserProfileData::SaveAccountLogin(const Account& account, bool makeActive) {
  if (!HasDataProtector() || !table_.IsAttached()) return false;
  if (makeActive || IsActive(account)) {
    if (active_.qoro_uid.IsEmpty()) NotifyLogin(account.qoro_uid);
    active_ = account;
  }
  // Then the stored keys may still name the former account, which the next look-up finds again.
  if (makeActive && !SetAccountAsActive(account.snsType, LoginKeyOf(account), account.reserve1)) {
    DropActiveAccount();
    return false;
  }
  return table_.SaveUserAccount(account, true);
}

bool CQoroUserProfileData::SaveLastAccount(const Account& account) {
  return HasDataProtector() && table_.SaveUserAccount(account, true);
}

bool CQoroUserProfileData::SetAccountAsActive(int snsType, const Text& loginKey, const Text& url) {
  if (LoginKeyOf(active_) != loginKey || active_.reserve1 != url || active_.snsType != snsType)
    DropActiveAccount();
  IQoroAppPropData* properties = Properties();
  if (!properties || !properties->SetKeyValue(kActiveLoginKey, loginKey, kAppSection, false)) return false;
  QLOG(kInfo) << "SetAccountAsActive set active account id: " << MaskHalfForLog(loginKey) << " ";
  const bool urlStored = properties->SetKeyValue(kActiveUrlKey, url, kAppSection, false);
  QLOG(kInfo) << "SetAccountAsActive set active account url: " << url << " ";
  return urlStored && properties->SetKeyValue(kActiveSnsTypeKey, Dvn::IntToString(snsType), kAppSection,
                                              Dvn::IsPTProcess());
}

bool CQoroUserProfileData::GetActiveAccount(Account& account) {
  if (!provider_) return false;
  if (active_.snsType != kSnsTypeNone) {
    account = active_;
    return true;
  }

  const std::optional<int> snsType = StoredActiveSnsType();
  Text loginKey;
  if (!snsType || !Properties()->GetKeyValue(kActiveLoginKey, loginKey, kAppSection, false, false) ||
      loginKey.IsEmpty()) {
    return false;
  }
  Text url;
  if (!Properties()->GetKeyValue(kActiveUrlKey, url, kAppSection, false, false) || url.IsEmpty()) {
    QLOG(kWarning)
        << "[CQoroUserProfileData::GetActiveAccount] no active account url db, maybe just upgrade from old version.";
  }

  account.snsType = *snsType;
  if (!HasDataProtector()) return true;
  if (!table_.QueryUserAccount(*snsType, loginKey, url, account)) return false;
  active_ = account;
  NotifyLogin(active_.qoro_uid);
  return true;
}

bool CQoroUserProfileData::ClearActiveAccountCache() {
  active_ = {};
  return true;
}

bool CQoroUserProfileData::GetActiveSnsType(int& snsType) {
  Account account;
  if (!GetActiveAccount(account)) return false;
  snsType = account.snsType;
  return true;
}

bool CQoroUserProfileData::GetActiveUserId(Text& userID) {
  // The other stores ask before most of their operations, so spare them the copy of the record.
  if (provider_ && active_.snsType != kSnsTypeNone) {
    userID = active_.qoro_uid;
    return true;
  }
  Account account;
  if (!GetActiveAccount(account)) return false;
  userID = account.qoro_uid;
  return true;
}

bool CQoroUserProfileData::SetDataProvider(IQoroInternelDataProvider* provider, bool isOwner) {
  provider_ = provider;
  isOwner_ = isOwner;
  DoDataValidation();
  return true;
}

bool CQoroUserProfileData::OnBeforeTerm() {
  DoDataValidation();
  return true;
}

bool CQoroUserProfileData::ReplacePathPrefix(const Text& oldPrefix, const Text& newPrefix,
                                             sqlite3* legacyDB) {
  if (!legacyDB) return false;
  CQoroUserAccountTable legacy;
  legacy.Init(legacyDB, kPlainAccountTable, false);
  legacy.ChangeEachAccount(
      [&](Account& account) { account.localPicPath.Replace(oldPrefix.c_str(), newPrefix.c_str()); });
  return true;
}

bool CQoroUserProfileData::AttachDB(sqlite3* mainDB, sqlite3* /*tempDB*/) {
  table_.Init(mainDB, kAccountTable, true);
  return true;
}

void CQoroUserProfileData::DetachDB() {
  AttachDB(nullptr, nullptr);
  ClearActiveAccountCache();
}

void CQoroUserProfileData::DoDataValidation() {
  if (!isOwner_ || !table_.IsAttached()) return;
  const bool keep = WebServiceKeepsAccounts();
  IQoroAppPropData* properties = Properties();
  bool remember = !properties;
  if (properties) properties->GetBoolValue("com.qoro.account.rememberQoro", remember, kAppSection, false);

  std::vector<int> kindsToDelete;
  const bool validated = table_.ChangeEachAccount([&](Account& account) {
    const bool forget = !remember && NeedsRemembering(account.snsType);
    if (account.snsType == 99 || (forget && account.snsType != 100)) {
      kindsToDelete.push_back(account.snsType);
    } else if (forget || !keep) {
      ClearIdentityFields(account);
    }
  });
  for (const int snsType : kindsToDelete) table_.DeleteUserAccount(snsType, {}, {});

  if (validated && !remember && NeedsRemembering(StoredActiveSnsType().value_or(kSnsTypeNone))) {
    properties->SetKeyValue(kActiveSnsTypeKey, Dvn::IntToString(kSnsTypeNone), kAppSection,
                            Dvn::IsPTProcess());
    properties->SetKeyValue(kActiveLoginKey, "", kAppSection, false);
    properties->SetKeyValue(kActiveUrlKey, "", kAppSection, false);
  }
}

std::optional<int> CQoroUserProfileData::StoredActiveSnsType() {
  IQoroAppPropData* properties = Properties();
  Text text;
  if (!properties ||
      !properties->GetKeyValue(kActiveSnsTypeKey, text, kAppSection, Dvn::IsPTProcess(), false)) {
    return std::nullopt;
  }
  int snsType = kSnsTypeNone;
  Dvn::StringToInt(text, snsType);
  return snsType;
}

bool CQoroUserProfileData::IsActive(const Account& account) const {
  // An account without login key and url must not pass for the cache that is not loaded.
  return active_.snsType != kSnsTypeNone && LoginKeyOf(account) == LoginKeyOf(active_) &&
         account.reserve1 == active_.reserve1;
}

void CQoroUserProfileData::NotifyLogin(const Text& userID) {
  if (provider_ && !userID.IsEmpty()) provider_->NotifyUserLogin(Text(userID));
}

void CQoroUserProfileData::NotifyLogout(const Text& userID) {
  if (provider_ && !userID.IsEmpty()) provider_->NotifyUserLogout(Text(userID));
}

void CQoroUserProfileData::DropActiveAccount() {
  NotifyLogout(active_.qoro_uid);
  active_ = {};
}

}  // namespace qoro_data
