#include "account/account_table.h"

#include <algorithm>
#include <iterator>

#include "platform/log.h"
#include "storage/text_util.h"
#include "storage/transaction.h"

namespace qoro_data {
namespace {

using Account = UserAccountInfo_s;

constexpr int kCurrentVersion = 10;
constexpr size_t kMaxAccounts = 5;
constexpr int kMinColumns = 35;
constexpr char kNewestFirst[] = " order by tokenCreateTime desc";
// A save whose rows another thread changes while it asks the protector starts again, this often at most.
constexpr int kSaveAttempts = 3;

// Columns are found by name, because tables of different ages have them in different orders. The login key is
// no field of its own, and "reserve2" is unused.
constexpr auto kPlainColumns = Columns(
    Col("snsType", &Account::snsType), Col("role", &Account::role),
    Col("tokenCreateTime",
        Computed<int64_t>([](const Account& a) { return a.tokenCreateTime.ToTimeT(); },
                          [](Account& a, int64_t t) { a.tokenCreateTime = Dvn::Time::FromTimeT(t); })),
    Col("expireInSeconds", &Account::expireInSeconds), Col("userType", &Account::userType),
    Col("accountType", &Account::accountType), Col("canUpgrade", &Account::canUpgrade),
    Col("reserve1", &Account::reserve1), Col("pbxOptions", &Account::pbxOptions),
    Col("offlineTag", &Account::offlineTag));

constexpr auto kProtectedColumns = Columns(
    Col("uname", &Account::uname), Col("qoro_uid", &Account::qoro_uid),
    Col("account_id", &Account::account_id), Col("credential", &Account::credential),
    Col("credForNOS", &Account::credForNOS), Col("recommendEmailSubject", &Account::recommendEmailSubject),
    Col("recommendEmailBody", &Account::recommendEmailBody), Col("ggAccessToken", &Account::ggAccessToken),
    Col("ggRefreshToken", &Account::ggRefreshToken), Col("FBAccessToken", &Account::FBAccessToken),
    Col("qoroEmail", &Account::qoroEmail), Col("bigPicUrl", &Account::bigPicUrl),
    Col("smallPicUrl", &Account::smallPicUrl), Col("localPicPath", &Account::localPicPath),
    Col("snsID", &Account::snsID), Col("ssoToken", &Account::ssoToken),
    Col("tvAccessToken", &Account::tvAccessToken), Col("tvRefreshToken", &Account::tvRefreshToken),
    Col("tvPhoneNumber", &Account::tvPhoneNumber), Col("tvExt", &Account::tvExt),
    Col("tvEmail", &Account::tvEmail), Col("firstName", &Account::firstName),
    Col("lastName", &Account::lastName), Col("asToken", &Account::asToken),
    Col("IMkmsToken", &Account::IMkmsToken), Col("IMkmsRefreshToken", &Account::IMkmsRefreshToken),
    Col("qoroJID", &Account::qoroJID), Col("offLineEncKey", &Account::offLineEncKey),
    Col("offLineEncIMKey", &Account::offLineEncIMKey),
    Col("googleRefreshTokenUrl", &Account::googleRefreshTokenUrl));

// The refresh token has a protector operation of its own, and the password is never written.
constexpr auto kEncryptedColumns =
    kProtectedColumns +
    Columns(Col("qoroRefreshToken", &Account::qoroRefreshToken), Col("qoroPsw", &Account::qoroPsw));

constexpr auto kReadColumns = (kPlainColumns + kEncryptedColumns).ByName();

void AddCondition(SQLExecParam& filter, const char* condition, const Text& value) {
  filter.SetSQL(filter.GetSQL() + condition);
  BindNext(filter, Sensitive(value));
}

SQLExecParam OnServer(SQLExecParam filter, const Text& url) {
  if (!url.IsEmpty()) AddCondition(filter, " AND reserve1 LIKE? ESCAPE '\\'", FormatUrlForQuery(url));
  return filter;
}

SQLExecParam AccountFilter(int snsType, const Text& uid, const Text& url) {
  SQLExecParam filter = Sql(" where snsType=?", snsType);
  if (!uid.IsEmpty()) AddCondition(filter, " AND uid=?", uid);
  return OnServer(std::move(filter), url);
}

SQLExecParam WithFilter(const Text& head, SQLExecParam filter) {
  filter.SetSQL(head + filter.GetSQL() + ";");
  return filter;
}

}  // namespace

Text LoginKeyOf(const Account& account) {
  Text key;
  GetAccountLoginKey(account, key);
  return key;
}

Text FormatUrlForQuery(const Text& url) {
  constexpr std::string_view kScheme = "https://";
  std::string_view rest = url;
  if (rest.starts_with(kScheme)) rest.remove_prefix(kScheme.size());
  const size_t lastDot = rest.rfind('.');
  if (lastDot == rest.find('.') || lastDot + 1 == rest.size()) return "%" + EscapeLike(rest);
  Text pattern = "%" + EscapeLike(rest.substr(rest.rfind('.', lastDot - 1) + 1));
  QLOG(kInfo) << "FormatUrlForQuery url for query account: " << pattern;
  return pattern;
}

bool CQoroUserAccountTable::Init(sqlite3* handle, const Text& name, bool encrypted) {
  Attach(handle, name, encrypted);
  profiles_.Init(handle, encrypted ? "gg_user_profile_enc" : "gg_user_profile", encrypted);
  return UpgradeTable(kCurrentVersion);
}

Schema CQoroUserAccountTable::MakeSchema() const {
  constexpr char kText[] = "text default ''";
  return {
      .create =
          "create table if not exists " + Name() +
          " (uid text, snsType integer, uname text,qoro_uid text, account_id text, role integer,credential text, credForNOS text, tokenCreateTime integer64,expireInSeconds integer, recommendEmailSubject text, recommendEmailBody text,ggAccessToken text, ggRefreshToken text, FBAccessToken text, qoroRefreshToken text, qoroEmail text, qoroPsw text,bigPicUrl text, smallPicUrl text, localPicPath text,snsID text, userType integer, accountType integer,canUpgrade integer, ssoToken text,tvAccessToken text, tvRefreshToken text, tvPhoneNumber text, tvExt text, tvEmail text,firstName text default '', lastName text default '', reserve1 text default '', reserve2 text default '',asToken text default '',IMkmsToken text default '',IMkmsRefreshToken text default '',qoroJID text default '',pbxOptions integer64,offlineTag integer,offLineEncKey text default '',offlineEncIMKey text default '', googleRefreshTokenUrl text default '');",
      .addedColumns = {{"tvAccessToken", kText},
                       {"tvRefreshToken", kText},
                       {"tvPhoneNumber", kText},
                       {"tvExt", kText},
                       {"tvEmail", kText},
                       {"firstName", kText},
                       {"lastName", kText},
                       {"reserve1", kText},
                       {"reserve2", kText},
                       {"asToken", kText},
                       {"IMkmsToken", kText},
                       {"IMkmsRefreshToken", kText},
                       {"qoroJID", kText},
                       {"pbxOptions", "integer64 default 0"},
                       {"offlineTag", "integer default 0"},
                       {"offLineEncKey", kText},
                       {"offLineEncIMKey", kText},
                       {"googleRefreshTokenUrl", kText}},
  };
}

bool CQoroUserAccountTable::UpgradeTable(int version) {
  if (version <= 0) return false;
  return (version > 1 || AddColumnIfMissing({"accountType", "integer default 0"})) &&
         (version > 3 || AddColumnIfMissing({"canUpgrade", "integer default 1"})) &&
         (version > 4 || AddColumnIfMissing({"ssoToken", "text default ''"})) && ApplySchema(MakeSchema());
}

bool CQoroUserAccountTable::CreateTable() { return profiles_.CreateTable() && Run(Sql(MakeSchema().create)); }

bool CQoroUserAccountTable::TableExists(sqlite3* handle, const Text& name) {
  return Table(handle, name).Exists();
}

void CQoroUserAccountTable::SetProtectorMode(int mode) {
  ProtectedTable::SetProtectorMode(mode);
  profiles_.SetProtectorMode(mode);
}

void CQoroUserAccountTable::NoteProtector(const Dvn::IDataProtector* protector, bool hasMode1) const {
  ProtectedTable::NoteProtector(protector, hasMode1);
  profiles_.NoteProtector(protector, hasMode1);
}

void CQoroUserAccountTable::BeginModeChange(int mode) {
  ProtectedTable::BeginModeChange(mode);
  profiles_.BeginModeChange(mode);
}

void CQoroUserAccountTable::EndModeChange() {
  ProtectedTable::EndModeChange();
  profiles_.EndModeChange();
}

void CQoroUserAccountTable::ReadAccountRow(const Row& row, Account& account, Text& uid) {
  kReadColumns.Read(row, account);
  uid = row.GetColumnText(row.IndexOf("uid"));
}

bool CQoroUserAccountTable::UnprotectRead(Account& account, const Text& uid, int mode, bool whole) {
  bool decrypted = true;
  kEncryptedColumns.ForEach([&](const auto& column) {
    Text& text = account.*column.access.member;
    std::optional<Text> plain = TryUnprotect(text, mode, whole);
    decrypted = decrypted && plain.has_value();
    text = std::move(plain).value_or(Text());
  });
  if (!decrypted) return false;
  SetAccountLoginKey(account, uid);
  if (account.snsType != kSnsTypeGoogle) return true;
  // The profile is stored again with the account.
  profiles_.RefuseUndecryptable(RefusesUndecryptable());
  return profiles_.QueryProfile(uid, account.googleProfile, whole).has_value();
}

bool CQoroUserAccountTable::Select(SQLExecParam filter, StoredAccounts& rows, bool whole) {
  // Decrypted once the rows are read: the protector may wait for a thread that waits for the handle's turn.
  const size_t first = rows.size();
  std::vector<Text> uids;
  const bool read =
      ForEachRow(WithFilter("select rowid, * from " + Name(), std::move(filter)), [&](const Row& row) {
        if (row.ColumnCount() < 1 + kMinColumns) return false;
        rows.push_back({.rowid = row.GetColumnInt64(0), .mode = ProtectorMode()});
        ReadAccountRow(row, rows.back().account, uids.emplace_back());
        return true;
      });
  for (size_t index = 0; index < uids.size(); ++index) {
    StoredAccount& stored = rows[first + index];
    if (UnprotectRead(stored.account, uids[index], stored.mode, whole)) continue;
    // The rows before it are whole.
    rows.resize(first + index);
    return false;
  }
  return read;
}

bool CQoroUserAccountTable::Select(SQLExecParam filter, Accounts& accounts) {
  StoredAccounts rows;
  const bool read = Select(std::move(filter), rows, true);
  for (auto& row : rows) accounts.push_back(std::move(row.account));
  return read;
}

bool CQoroUserAccountTable::QueryAllAccounts(Accounts& accounts) {
  return Select(Sql(kNewestFirst), accounts);
}

bool CQoroUserAccountTable::QueryAccountsBySnsType(int snsType, Accounts& accounts) {
  return Select(AccountFilter(snsType, {}, {}), accounts);
}

bool CQoroUserAccountTable::QueryUserAccount(int snsType, const Text& uid, const Text& url,
                                             Account& account) {
  if (!IsAttached()) return false;
  QLOG(kInfo) << "[CQoroUserAccountTable::QueryUserAccount] SnsType:" << snsType
              << " uid:" << MaskHalfForLog(uid) << " url: " << url << " ";
  Accounts found;
  const bool read = Select(AccountFilter(snsType, uid, url), found);
  QLOG(kInfo) << "[CQoroUserAccountTable::QueryUserAccount] return size: " << found.size();
  if (found.empty()) return false;
  account = std::move(found.front());
  QLOG(kInfo) << "[CQoroUserAccountTable::QueryUserAccount] qoroRtk Size: "
              << account.qoroRefreshToken.GetLength();
  return read;
}

bool CQoroUserAccountTable::SaveUserAccount(const Account& account, bool saveProfile) {
  // The protector is asked before the transaction takes the handle's turn, as it may wait for a thread that
  // waits for that turn; the transaction stores the steps only while the rows are still those they were
  // made from.
  for (int attempt = 0; attempt < kSaveAttempts; ++attempt) {
    const Dvn::IDataProtector* const protector = GetDataProtector();
    const std::optional<std::vector<std::string>> basis = StoredBasis(account);
    if (!basis) return false;
    std::optional<SQLExecParams> steps = SaveSteps(account, saveProfile);
    if (!steps) return false;
    // Handed over meanwhile, also from inside its own call: some texts may be the former one's, which the
    // new one cannot read. They are made again with the new one, if any.
    if (GetDataProtector() != protector) continue;
    Transaction transaction(Handles().sync);
    if (!transaction.IsOpen()) return false;
    const std::optional<std::vector<std::string>> now = StoredBasis(account);
    if (!now) return false;
    if (*now == *basis) return RunAll(std::move(*steps)) && transaction.Commit();
  }
  QLOG(kError) << "[CQoroUserAccountTable::SaveUserAccount] the accounts kept changing meanwhile";
  return false;
}

std::optional<std::vector<std::string>> CQoroUserAccountTable::StoredBasis(const Account& account) {
  std::optional<std::vector<std::string>> rows = StoredRows(Sql("select rowid, * from " + Name() + ";"));
  // The steps are protected in the mode that the rows had then.
  if (rows) rows->push_back("mode:" + std::to_string(ProtectorMode()) + "/" + std::to_string(StoringMode()));
  if (!rows || account.googleProfile.email.IsEmpty()) return rows;
  const std::optional<std::vector<std::string>> profile =
      profiles_.StoredProfile(account.googleProfile.email);
  if (!profile) return std::nullopt;
  rows->insert(rows->end(), profile->begin(), profile->end());
  return rows;
}

std::optional<SQLExecParams> CQoroUserAccountTable::SaveSteps(const Account& account, bool saveProfile) {
  StoredAccounts found;
  if (!Select(SameAccount(account), found)) return std::nullopt;
  const bool isNew = found.empty();
  std::optional<SQLExecParams> steps = isNew ? MakeRoomSteps() : SQLExecParams();
  if (steps && (isNew || saveProfile) && !account.googleProfile.email.IsEmpty()) {
    std::optional<SQLExecParams> profile = profiles_.SaveProfileSteps(account.googleProfile);
    if (!profile) return std::nullopt;
    std::ranges::move(*profile, std::back_inserter(*steps));
  }
  // The caller's texts are whole: a protector that lacks the rows' mode stores all of them in its own.
  std::optional<SQLExecParams> row =
      isNew ? InsertSteps(account) : UpdateSteps(found.front(), account, found.front().mode == StoringMode());
  if (!steps || !row) return std::nullopt;
  std::ranges::move(*row, std::back_inserter(*steps));
  return steps;
}

SQLExecParam CQoroUserAccountTable::SameAccount(const Account& account) {
  // By login key and not by kind: that is how an account changes its kind.
  const Text key = LoginKeyOf(account);
  return key.IsEmpty() ? AccountFilter(account.snsType, {}, account.reserve1)
                       : OnServer(Sql(" where uid=?", Sensitive(key)), account.reserve1);
}

std::optional<bool> CQoroUserAccountTable::HoldsAccountLike(const Account& account) {
  StoredAccounts found;
  if (!Select(SameAccount(account), found)) return std::nullopt;
  return !found.empty();
}

bool CQoroUserAccountTable::ChangeEachAccount(const std::function<void(Account&)>& change) {
  StoredAccounts rows;
  if (!Select(Sql(kNewestFirst), rows)) return false;
  bool saved = true;
  for (const StoredAccount& stored : rows) {
    Account account = stored.account;
    change(account);
    saved = Update(stored, account) && saved;
  }
  return saved;
}

std::optional<SQLExecParams> CQoroUserAccountTable::MakeRoomSteps() {
  StoredAccounts rows;
  if (!Select(Sql(kNewestFirst), rows)) return std::nullopt;
  SQLExecParams steps;
  if (rows.size() < kMaxAccounts) return steps;
  const StoredAccount& newest = rows.front();
  steps.push_back(Sql("delete from " + Name() + " where rowid=?;", newest.rowid));
  if (newest.account.snsType == kSnsTypeGoogle)
    steps.push_back(profiles_.DeleteProfileStep(LoginKeyOf(newest.account)));
  return steps;
}

std::optional<std::vector<Text>> CQoroUserAccountTable::BindColumns(SQLExecParam& statement,
                                                                    const Account& account,
                                                                    const Account* stored,
                                                                    bool keepsProtected) const {
  std::vector<Text> names;
  const auto takes = [&](const char* name, auto get) {
    if (stored && get(*stored) == get(account)) return false;
    names.emplace_back(name);
    return true;
  };
  const auto takesColumn = [&](const auto& column) {
    return takes(column.name, [&](const Account& a) -> decltype(auto) { return column.access.Get(a); });
  };
  const auto takesProtected = [&](const auto& column) {
    if (keepsProtected) return takesColumn(column);
    names.emplace_back(column.name);
    return true;
  };

  if (takes("uid", LoginKeyOf)) BindNext(statement, Sensitive(LoginKeyOf(account)));
  kPlainColumns.ForEach([&](const auto& column) {
    if (takesColumn(column)) BindNext(statement, column.access.Get(account));
  });
  bool bound = true;
  kProtectedColumns.ForEach([&](const auto& column) {
    if (takesProtected(column)) bound = bound && BindProtected(statement, column.access.Get(account));
  });
  if (takesProtected(Col("qoroRefreshToken", &Account::qoroRefreshToken))) {
    bound = bound && BindProtected(statement, account.qoroRefreshToken, [](const Text& text, int mode) {
              return TrySQLEncryptEx(text, true, mode);
            });
  }
  return bound ? std::optional(std::move(names)) : std::nullopt;
}

std::optional<SQLExecParams> CQoroUserAccountTable::InsertSteps(const Account& account) const {
  SQLExecParam statement;
  const auto names = BindColumns(statement, account, nullptr);
  if (!names) return std::nullopt;
  statement.SetSQL("insert into " + Name() + " (" + Join(*names, ",") + ",qoroPsw,reserve2) values (" +
                   Placeholders(names->size()) + ",'','');");
  SQLExecParams steps;
  steps.push_back(std::move(statement));
  return steps;
}

std::optional<SQLExecParams> CQoroUserAccountTable::UpdateSteps(const StoredAccount& stored,
                                                                const Account& account,
                                                                bool keepsProtected) const {
  SQLExecParam statement;
  const auto names = BindColumns(statement, account, &stored.account, keepsProtected);
  if (!names) return std::nullopt;
  SQLExecParams steps;
  if (names->empty()) return steps;
  statement.SetSQL("update " + Name() + " set " + Join(*names, " = ? ,") + " = ? where rowid=?;");
  BindNext(statement, stored.rowid);
  steps.push_back(std::move(statement));
  return steps;
}

bool CQoroUserAccountTable::Update(const StoredAccount& stored, const Account& account) {
  const std::optional<SQLExecParams> steps = UpdateSteps(stored, account);
  return steps && RunAll(*steps);
}

bool CQoroUserAccountTable::DeleteUserAccount(int snsType, const Text& uid, const Text& url) {
  const bool deleted = Run(WithFilter("delete from " + Name(), AccountFilter(snsType, uid, url)));
  if (deleted && snsType == kSnsTypeGoogle && !uid.IsEmpty()) profiles_.DeleteProfile(uid);
  return deleted;
}

bool CQoroUserAccountTable::DeleteAllAccounts() {
  if (!Run(Sql("delete from " + Name() + ";"))) return false;
  profiles_.DeleteAllProfiles();
  return true;
}

}  // namespace qoro_data
