// What the module client does after sign-in, when there is a data protector at last.

#include <utility>

#include "module/module_client.h"
#include "module/module_records.h"
#include "platform/log.h"
#include "platform/process.h"
#include "storage/protector.h"
#include "storage/transaction.h"

namespace qoro_data {
namespace {

using Accounts = CQoroUserAccountTable::Accounts;
using KeyList = CQoroAppPropData::KeyList;

constexpr int kEnhancedKeyMode = 1;

// Older versions protected it in the accounts' mode of their time, which the switch to the enhanced key may
// have changed since. Text that no mode decrypts was stored in the clear.
Text DecryptLoginKey(const Text& key, int accountsMode) {
  std::optional<Text> plain = TrySQLDecrypt(key, accountsMode);
  if (!plain && accountsMode != 0) plain = TrySQLDecrypt(key, 0);
  return std::move(plain).value_or(key);
}

}  // namespace

void CQoroDataModuleClient::MigrateForMeetingTrustCertData(Dvn::IDataProtector* protector) {
  // Asked here, outside the steps' transactions, so that the accounts' reads need not ask it there.
  accounts_.AccountTable().NoteProtector(protector, protector && protector->SupportsMode(kEnhancedKeyMode));
  SetDataProtector(protector);
  if (!protector) return;

  // A step whose protector is handed over meanwhile, even to none, fails and is rolled back; the steps after
  // it wait for the next sign-in. A sign-in from inside its calls goes on here with its protector.
  const ProtectorBinding binding(protector);
  const std::function<void()> steps[] = {
      [this] {
        MigrateOnce(
            kSensitiveCacheFlag,
            [this] { return properties_.EncryptPlainValues(KeyList::kSensitiveCacheKeys); }, {},
            [this] { properties_.AskForPlainValues(KeyList::kSensitiveCacheKeys); });
      },
      [this, &binding] {
        if (DataProtectorSupportsMode(kEnhancedKeyMode)) {
          SwitchToEnhancedKey();
        } else {
          MigrateOnce(
              kPlainDataFlag, [this] { return ProtectPlainData(); }, {},
              [this] { properties_.AskForPlainValues(KeyList::kEncryptedKeys); });
        }
        if (std::exchange(validateAccounts_, false) && binding.Holds()) accounts_.DoDataValidation();
      },
      // What was set under a protected name while there was no protector.
      [this] {
        Migrate([this] { return properties_.EncryptPlainValues(KeyList::kEncryptedKeys); }, {},
                [this] { properties_.AskForPlainValues(KeyList::kEncryptedKeys); });
      },
      [this] { MigrateOnce(kLoginKeysFlag, [this] { return DecryptLoginKeys(); }); },
      [this] { Migrate([this] { return MoveMeetingCerts(); }); },
      [this] { MigrateOnce(kDeviceIdsFlag, [this] { return ClearDeviceIds(); }); },
  };
  for (const auto& step : steps) {
    step();
    if (!binding.Holds()) return;
  }

  cloudPolicies_.LoadLists();
  userPolicies_[1].ApplyPendingChanges();
  userPolicies_[0].ApplyPendingChanges();
}

bool CQoroDataModuleClient::Migrate(const std::function<bool()>& step, const std::function<void()>& onCommit,
                                    const std::function<void()>& prepare) {
  CommitTransaction();
  // The protector runs between tries, in no transaction: it may wait for a thread that reads a property.
  // A try ends at its first call that has no answer yet and takes the answers of those before it, so that
  // a step takes a try for each value that it protects or decrypts, and one more, but for the calls that
  // `prepare` makes: those are asked for at once, before the first try.
  constexpr int kTries = 256;
  ProtectorAnswers answers;
  if (prepare) {
    prepare();
    answers.AskForMissing();
  }
  for (int attempt = 0; attempt < kTries; ++attempt) {
    {
      // onCommit runs in the turn of the commit, before another thread's statement.
      const HandleTurn turn(database_.Main());
      // A step that ends without its protector may have stored what it protected in the clear.
      if (turn.IsHeld() && RunAllOrNothing(database_.Main(), [&] {
            return step() && !answers.Missing() && ProtectorBinding::InnermostHolds();
          })) {
        if (onCommit) onCommit();
        return true;
      }
    }
    properties_.ClearCache();
    if (!answers.Missing() || !ProtectorBinding::InnermostHolds()) return false;
    answers.AskForMissing();
  }
  QLOG(kError) << "[CQoroDataModuleClient::Migrate] the step still asks the protector after " << kTries
               << " tries";
  return false;
}

// False when the step was due and failed, or when its flag cannot be read: a step that is not known to be
// done has not run.
bool CQoroDataModuleClient::MigrateOnce(const Text& flag, const std::function<bool()>& step,
                                        const std::function<void()>& onCommit,
                                        const std::function<void()>& prepare) {
  const std::optional<bool> done = properties_.ReadFlag(flag);
  if (!done) return false;
  return *done || Migrate([&] { return properties_.SetBoolValue(flag, true, kAppSection, false) && step(); },
                          onCommit, prepare);
}

void CQoroDataModuleClient::SwitchToEnhancedKey() {
  // Unknown: the accounts stay in the mode that the start read.
  const std::optional<bool> switched = properties_.ReadFlag(kEnhancedKeyFlag);
  if (!switched) return;
  CQoroUserAccountTable& table = accounts_.AccountTable();
  if (*switched) return table.SetProtectorMode(kEnhancedKeyMode);
  // Other threads read the rows in the former mode until the step that stores them in the new one has
  // committed; a step that fails leaves them in the former mode, in which new ones are stored too.
  table.BeginModeChange(kEnhancedKeyMode);
  MigrateOnce(
      kEnhancedKeyFlag, [this] { return ProtectAccountsWithEnhancedKey(); },
      [&table] { table.SetProtectorMode(kEnhancedKeyMode); });
  table.EndModeChange();
}

// The accounts are in the mode that the last sign-in left them in, whatever protector there is now or comes
// later. False when that cannot be told.
bool CQoroDataModuleClient::TakeAccountsMode(bool isNew) {
  CQoroUserAccountTable& table = accounts_.AccountTable();
  if (isNew) {
    table.SetProtectorMode(0);
    return true;
  }
  const std::optional<bool> enhanced = properties_.ReadFlag(kEnhancedKeyFlag);
  if (!enhanced) return false;
  table.SetProtectorMode(*enhanced ? kEnhancedKeyMode : 0);
  return true;
}

bool CQoroDataModuleClient::SaveAccounts(const Accounts& accounts) {
  return std::ranges::all_of(accounts, [this](const auto& account) {
    return SaveAccountUnlessStored(account,
                                   [this](const auto& older) { return accounts_.SaveAccount(older, false); });
  });
}

bool CQoroDataModuleClient::SaveAccountUnlessStored(
    const UserAccountInfo_s& account, const std::function<bool(const UserAccountInfo_s&)>& save) {
  const std::optional<bool> stored = accounts_.AccountTable().HoldsAccountLike(account);
  return stored && (*stored || save(account));
}

bool CQoroDataModuleClient::ProtectPlainData() {
  CQoroUserAccountTable plain;
  plain.Init(database_.Main(), kPlainAccountTable, false);
  Accounts accounts;
  if (plain.QueryAllAccounts(accounts) && !(SaveAccounts(accounts) && plain.DeleteAllAccounts()))
    return false;
  if (!properties_.EncryptPlainValues(KeyList::kEncryptedKeys)) return false;
  validateAccounts_ = true;
  return true;
}

bool CQoroDataModuleClient::ProtectAccountsWithEnhancedKey() {
  // These table objects read in the former mode. Plain rows that the first step has carried over are left
  // over, and count only when there are no protected ones; those that no step has carried are the only copy.
  const std::optional<bool> plainCarried = properties_.ReadFlag(kPlainDataFlag);
  if (!plainCarried) return false;
  Accounts accounts;
  for (const bool encrypted : {true, false}) {
    const Text name = encrypted ? kAccountTable : kPlainAccountTable;
    if (!CQoroUserAccountTable::TableExists(database_.Main(), name)) continue;
    CQoroUserAccountTable table;
    table.Init(database_.Main(), name, encrypted);
    // What it reads is stored again, in the new mode.
    table.RefuseUndecryptable();
    const bool counts = accounts.empty() || !*plainCarried;
    if ((counts && !table.QueryAllAccounts(accounts)) || !table.DeleteAllAccounts()) return false;
  }
  if (!SaveAccounts(accounts)) return false;
  validateAccounts_ = true;
  return true;
}

// Older versions stored the login keys protected.
bool CQoroDataModuleClient::DecryptLoginKeys() {
  Accounts accounts;
  // What it reads is stored again.
  CQoroUserAccountTable& table = accounts_.AccountTable();
  table.RefuseUndecryptable();
  const bool read = table.QueryAllAccounts(accounts);
  table.RefuseUndecryptable(false);
  if (!read) return false;
  if (accounts.empty()) return true;
  if (!accounts_.AccountTable().DeleteAllAccounts()) return false;

  // It is stored again, so it must be read whole.
  const std::optional<Text> storedActiveKey = properties_.ReadProtectedValue(kActiveLoginKey, kAppSection);
  if (!storedActiveKey) return false;
  Text activeKey = *storedActiveKey;
  Text activeSnsType;
  properties_.GetKeyValue(kActiveSnsTypeKey, activeSnsType, kAppSection, Dvn::IsPTProcess(), false);

  for (UserAccountInfo_s& account : accounts) {
    Text storedKey;
    if (!GetAccountLoginKey(account, storedKey)) continue;
    const Text plainKey = DecryptLoginKey(storedKey, table.ProtectorMode());
    SetAccountLoginKey(account, plainKey);
    // The records come newest first.
    if (!SaveAccountUnlessStored(
            account, [this](const auto& older) { return accounts_.SaveAccountLogin(older, false); }))
      return false;

    if (activeKey.IsEmpty() ? account.snsType == accounts_.SnsTypeFromString(activeSnsType)
                            : activeKey == storedKey) {
      activeKey = plainKey;
      if (!properties_.SetKeyValue(kActiveLoginKey, activeKey, kAppSection, false)) return false;
    }
  }
  return true;
}

// Certificates that the certificate store refuses are dropped.
bool CQoroDataModuleClient::MoveMeetingCerts() {
  CMeetingCertInfoData meetingCerts;
  meetingCerts.AttachDB(database_.Main());
  std::list<MeetingCertInfoItem_s> rows;
  if (!meetingCerts.QueryCertInfo(rows, IConfCertInfoData::kEveryCertType)) return false;
  if (rows.empty()) return true;

  QLOG(kInfo) << "CQoroDataModuleClient::MigrateForMeetingTrustCertData ClearAllItems";
  return meetingCerts.ClearAllItems() && std::ranges::all_of(rows, [this](const MeetingCertInfoItem_s& row) {
           const CertItem cert{.serialNumber = row.serialNum,
                               .issuer = row.issuer,
                               .fingerprint = row.fingerPrint,
                               .caFingerprint = row.CAFingerPrint,
                               .requestingHost = row.host,
                               .dnsName = row.dnsName};
           return !CQoroCertStore::IsComplete(cert) || certs_.AddCertItem(cert);
         });
}

bool CQoroDataModuleClient::ClearDeviceIds() {
  // The second is misspelt in stored files.
  constexpr const char* kKeys[] = {"com.qoro.client.did", "com.qoro.client.fingerpring",
                                   "com.qoro.client.cid2"};
  return std::ranges::all_of(
      kKeys, [this](const char* key) { return properties_.SetKeyValue(key, "", kAppSection, false); });
}

}  // namespace qoro_data
