#pragma once

#include "account/account_table.h"
#include "qdata/account/account_manager.h"
#include "storage/data_object.h"

namespace qoro_data {

// The properties that name the active account.
inline constexpr char kActiveLoginKey[] = "com.qorous.account.active.uid";
inline constexpr char kActiveUrlKey[] = "com.qorous.account.active.url";
inline constexpr char kActiveSnsTypeKey[] = "com.qorous.account.active.snsID";

class CQoroUserProfileData final : public IQoroAccountManager, public DataObject {
 public:
  bool QueryAllAccounts(std::list<UserAccountInfo_s>& accounts) override;
  bool QueryAccountsBySnsType(int snsType, std::list<UserAccountInfo_s>& accounts) override;
  bool QueryUserAccount(int snsType, const Text& loginKey, const Text& url,
                        UserAccountInfo_s& account) override;
  Text DecryptAccountText(const Text& text) override { return table_.Unprotect(text); }
  int SnsTypeFromString(const Text& text) override;
  bool RemoveAccount(int snsType, const Text& loginKey, const Text& url) override;
  bool RemoveAllAccounts() override;
  bool SaveAccount(const UserAccountInfo_s& account, bool makeActive) override;
  bool SetAccountAsActive(int snsType, const Text& loginKey, const Text& url) override;
  bool GetActiveAccount(UserAccountInfo_s& account) override;
  bool SaveLastAccount(const UserAccountInfo_s& account) override;
  bool ReservedOperation() override { return false; }
  bool ClearActiveAccountCache() override;
  bool GetActiveSnsType(int& snsType) override;
  bool GetActiveUserId(Text& userID) override;
  bool SaveAccountLogin(const UserAccountInfo_s& account, bool makeActive) override;

  bool SetDataProvider(IQoroInternelDataProvider* provider, bool isOwner) override;
  bool OnBeforeTerm() override;
  bool UpgradeDB(int oldVersion) override { return table_.UpgradeTable(oldVersion); }
  bool ReplacePathPrefix(const Text& oldPrefix, const Text& newPrefix, sqlite3* legacyDB) override;
  bool AttachDB(sqlite3* mainDB, sqlite3* tempDB) override;
  bool CreateTables(bool inMainDB) override { return !inMainDB || table_.CreateTable(); }
  void DetachDB() override;

  // For the migrations of the module client.
  CQoroUserAccountTable& AccountTable() { return table_; }
  // In the owner process, forgets of the stored accounts what must not outlast a run.
  void DoDataValidation();

 private:
  IQoroAppPropData* Properties() { return provider_ ? provider_->GetAppPropData() : nullptr; }
  // Nothing when none is stored.
  std::optional<int> StoredActiveSnsType();
  bool IsActive(const UserAccountInfo_s& account) const;
  // They pass a copy on, because a listener may come back and change the active account.
  void NotifyLogin(const Text& userID);
  void NotifyLogout(const Text& userID);
  void DropActiveAccount();

  CQoroUserAccountTable table_;
  IQoroInternelDataProvider* provider_ = nullptr;
  bool isOwner_ = false;
  // Of kind kSnsTypeNone while it is not loaded.
  UserAccountInfo_s active_;
};

}  // namespace qoro_data
