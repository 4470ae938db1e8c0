#pragma once

#include <functional>
#include <list>

#include "account/google_profile_table.h"

namespace qoro_data {

inline constexpr char kAccountTable[] = "qoro_user_account_enc";
inline constexpr char kPlainAccountTable[] = "qoro_user_account";

// Empty for an account without one.
Text LoginKeyOf(const UserAccountInfo_s& account);

// The pattern for "LIKE ? ESCAPE '\'" that matches every url ending in the last two labels of `url`.
Text FormatUrlForQuery(const Text& url);

// The accounts, with their profiles. In every operation an empty login key or url is no filter.
class CQoroUserAccountTable : public ProtectedTable {
 public:
  using Accounts = std::list<UserAccountInfo_s>;

  // Creates or upgrades both tables. A null handle detaches them.
  bool Init(sqlite3* handle, const Text& name, bool encrypted);
  // `version` is the application database's.
  bool UpgradeTable(int version);
  bool CreateTable();
  static bool TableExists(sqlite3* handle, const Text& name);
  // These change the profiles' mode too.
  void SetProtectorMode(int mode);
  void NoteProtector(const Dvn::IDataProtector* protector, bool hasMode1) const;
  void BeginModeChange(int mode);
  void EndModeChange();

  // These append. The first has the newest token first.
  bool QueryAllAccounts(Accounts& accounts);
  bool QueryAccountsBySnsType(int snsType, Accounts& accounts);
  bool QueryUserAccount(int snsType, const Text& uid, const Text& url, UserAccountInfo_s& account);

  // All or nothing. A new account is always saved with its profile.
  bool SaveUserAccount(const UserAccountInfo_s& account, bool saveProfile);
  // Whether SaveUserAccount would change a stored account rather than add one. Nothing when the table cannot
  // be read.
  std::optional<bool> HoldsAccountLike(const UserAccountInfo_s& account);
  // Lets `change` alter each account, and writes what it altered back into that account's own row. Without
  // the data protector, `change` sees the texts as stored and may only empty them.
  bool ChangeEachAccount(const std::function<void(UserAccountInfo_s&)>& change);

  bool DeleteUserAccount(int snsType, const Text& uid, const Text& url);
  bool DeleteAllAccounts();

 private:
  struct StoredAccount {
    int64_t rowid = 0;
    UserAccountInfo_s account;
    // The mode in which the row was stored, read with it.
    int mode = 0;
  };
  using StoredAccounts = std::vector<StoredAccount>;

  Schema MakeSchema() const;
  // The stored account that a save of `account` changes.
  static SQLExecParam SameAccount(const UserAccountInfo_s& account);
  // `filter` is the text that follows the table's name, with its values. A save compares what it reads
  // with what it stores, so it may take undecryptable text as it is; a read for the host must be `whole`.
  bool Select(SQLExecParam filter, StoredAccounts& rows, bool whole = false);
  bool Select(SQLExecParam filter, Accounts& accounts);
  // The row as it is stored, and its login key apart.
  static void ReadAccountRow(const Row& row, UserAccountInfo_s& account, Text& uid);
  // Decrypts what was read as stored, and reads the profile. False for a text that cannot be decrypted,
  // after RefuseUndecryptable.
  bool UnprotectRead(UserAccountInfo_s& account, const Text& uid, int mode, bool whole);

  // What a save reads before it asks the protector, as stored: the accounts, and the profile that it saves.
  std::optional<std::vector<std::string>> StoredBasis(const UserAccountInfo_s& account);
  // The statements of a save, which ask the protector. Nothing when it or a read fails.
  std::optional<SQLExecParams> SaveSteps(const UserAccountInfo_s& account, bool saveProfile);
  std::optional<SQLExecParams> MakeRoomSteps();
  std::optional<SQLExecParams> InsertSteps(const UserAccountInfo_s& account) const;
  // `keepsProtected`: the protected texts that it leaves as they were may stay in the rows' mode, as they
  // were read from there.
  std::optional<SQLExecParams> UpdateSteps(const StoredAccount& stored, const UserAccountInfo_s& account,
                                           bool keepsProtected = true) const;
  bool Update(const StoredAccount& stored, const UserAccountInfo_s& account);
  // Binds the columns in which `account` differs from `stored`, or all when that is null, and gives their
  // names; without `keepsProtected` every protected one. Nothing when the protector fails.
  std::optional<std::vector<Text>> BindColumns(SQLExecParam& statement, const UserAccountInfo_s& account,
                                               const UserAccountInfo_s* stored,
                                               bool keepsProtected = true) const;

  CGoogleUserProfileTable profiles_;
};

}  // namespace qoro_data
