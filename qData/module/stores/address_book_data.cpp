/*
 * Keeps the phone numbers known to belong to users, in memory and in one table, and checks further
 * numbers in batches. Numbers wait in `pending_`, are given to the caller and noted in
 * `handedOut_` by `TakeNumbersToCheck`, and are settled by `OnNumbersChecked`, which stores only
 * the differences. The verified number, the device, the jid and the count are application
 * properties reached through the provider, so `SetDataProvider` has to come first.
 */
#include "module/stores/address_book_data.h"

#include "storage/text_util.h"
#include "storage/transaction.h"

namespace qoro_data {
namespace {

constexpr char kVerifiedNumberKey[] = "com.qoro.client.ab.verifiedNumber";
constexpr char kVerifiedDeviceKey[] = "com.qoro.client.ab.verifiedDeviceID";
constexpr char kNeedValidateKey[] = "com.qoro.client.ab.needValidatePhoneNumber";
constexpr char kBuddyCountKey[] = "com.qoro.client.ab.buddyCount";
constexpr char kMyJidKey[] = "com.qoro.client.mm.myjid";

// Bounds the parameters of one statement: 250 removed numbers make three statements, of 100, 100
// and 50.
constexpr size_t kNumbersPerStatement = 100;

bool EndsVerification(int code) { return code == 1102 || code == 1104; }

}  // namespace

bool NumberList::Add(const Text& number) {
  // The set turns duplicates away while the list keeps the order of arrival, so the two must
  // always hold the same numbers.
  if (number.IsEmpty() || !index_.insert(number).second) return false;
  numbers_.push_back(number);
  return true;
}

CQoroAddressBookBuddyData::CQoroAddressBookBuddyData()
    : SingleTableData(
          "qoro_ab_buddy",
          {
              .create =
                  "create table qoro_ab_buddy (number text primary key, state integer, isQoroUser integer)",
          }) {}

bool CQoroAddressBookBuddyData::SetDataProvider(IQoroInternelDataProvider* provider, bool /*isOwner*/) {
  provider_ = provider;
  // Starts afresh, so users from an earlier provider don't mix with the rows loaded now.
  users_ = {};
  return table_.ForEachRow(Sql("select * from qoro_ab_buddy where isQoroUser = 1;"),
                           [this](const Row& row) { users_.Add(row.GetColumnText(0)); });
}

void CQoroAddressBookBuddyData::DetachDB() {
  SingleTableData::DetachDB();
  provider_ = nullptr;
  // These values came from the database now detached and must not be served for the next one.
  users_ = {};
  verifiedNumber_.Clear();
  myJid_.Clear();
  ClearPendingNumbers();
}

Text CQoroAddressBookBuddyData::Read(const Text& key) {
  Text value;
  if (provider_) provider_->GetAppPropData()->GetKeyValue(key, value, kAppSection, false, false);
  return value;
}

bool CQoroAddressBookBuddyData::Write(const Text& key, const Text& value) {
  return provider_ && provider_->GetAppPropData()->SetKeyValue(key, value, kAppSection, false);
}

Text CQoroAddressBookBuddyData::GetVerifiedNumber() {
  // Empty stands for "not read yet", so an empty stored number is looked up again at each call.
  if (verifiedNumber_.IsEmpty()) verifiedNumber_ = Read(kVerifiedNumberKey);
  return verifiedNumber_;
}

Text CQoroAddressBookBuddyData::GetVerifiedDeviceID() { return Read(kVerifiedDeviceKey); }

bool CQoroAddressBookBuddyData::SetVerifiedDeviceID(const Text& deviceID) {
  return Write(kVerifiedDeviceKey, deviceID);
}

bool CQoroAddressBookBuddyData::SetVerifiedNumberAndDevice(const Text& number, const Text& deviceID) {
  verifiedNumber_ = number;
  const bool numberStored = Write(kVerifiedNumberKey, number);
  // The device is written before the first result is looked at, so a failed write of the number
  // doesn't skip it.
  return SetVerifiedDeviceID(deviceID) && numberStored;
}

bool CQoroAddressBookBuddyData::NeedValidatePhoneNumber() {
  // Any value but "no", an empty one included, asks for validation; without a provider none is
  // asked for.
  return provider_ && Read(kNeedValidateKey) != "no";
}

bool CQoroAddressBookBuddyData::SetVerifiedNumber(const Text& number) {
  verifiedNumber_ = number;
  const bool numberStored = number.IsEmpty() || Write(kVerifiedNumberKey, number);
  return Write(kNeedValidateKey, "no") && numberStored;
}

Text CQoroAddressBookBuddyData::GetMyJid() {
  if (myJid_.IsEmpty()) myJid_ = Read(kMyJidKey);
  return myJid_;
}

bool CQoroAddressBookBuddyData::SetMyJid(const Text& jid) {
  if (provider_) myJid_ = jid;
  return Write(kMyJidKey, jid);
}

int CQoroAddressBookBuddyData::GetBuddyCount() {
  int count = 0;
  Dvn::StringToInt(Read(kBuddyCountKey), count);
  return count;
}

void CQoroAddressBookBuddyData::WriteBuddyCount() {
  Write(kBuddyCountKey, Dvn::UInt64ToString(users_.Numbers().size()));
}

bool CQoroAddressBookBuddyData::GetQoroUserNumbers(std::list<Text>& numbers) {
  numbers = users_.Numbers();
  return true;
}

bool CQoroAddressBookBuddyData::AddNumbersToCheck(const std::list<Text>& numbers) {
  for (const Text& number : numbers) pending_.Add(number);
  return true;
}

bool CQoroAddressBookBuddyData::TakeNumbersToCheck(std::list<Text>& numbers, uint32_t count) {
  if (count == 0) return true;
  // A batch not yet answered is given out again and then filled up to `count`. With `a` handed
  // out, `b`, `c`, `d` pending, `c` a known user and a count of 3, the caller gets `a`, `c`, `b`,
  // and `d` waits. Known users go first.
  if (!handedOut_.Numbers().empty()) numbers = handedOut_.Numbers();
  const auto handOut = [&](const Text& number) {
    if (handedOut_.Numbers().size() >= count) return false;
    if (handedOut_.Add(number)) numbers.push_back(number);
    return true;
  };
  pending_.RemoveIf([&](const Text& number) { return users_.Contains(number) && handOut(number); });
  pending_.RemoveIf(handOut);
  return true;
}

bool CQoroAddressBookBuddyData::OnNumbersChecked(int code, const std::list<Text>& users) {
  // Forgets the users in memory but leaves their rows. Other failures keep the batch in
  // `handedOut_`, so the next take gives it out again.
  if (EndsVerification(code)) {
    users_ = {};
    SetVerifiedNumberAndDevice({}, {});
    ClearPendingNumbers();
    WriteBuddyCount();
  }
  if (code != 0) return true;

  const std::unordered_set<Text> confirmed(users.begin(), users.end());
  std::vector<Text> removed;
  users_.RemoveIf([&](const Text& number) {
    // Only a number that was asked about can lose its place. With users `a`, `b`, batch `a`, `c`
    // and answer `c`, `a` is removed, `b` stays and `c` is added.
    if (!handedOut_.Contains(number) || confirmed.contains(number)) return false;
    removed.push_back(number);
    return true;
  });
  std::vector<Text> added;
  for (const Text& number : users) {
    if (users_.Add(number)) added.push_back(number);
  }
  handedOut_ = {};
  WriteBuddyCount();
  return (removed.empty() && added.empty()) || StoreUsers(removed, added);
}

// A statement that fails does not stop the others.
bool CQoroAddressBookBuddyData::StoreUsers(const std::vector<Text>& removed, const std::vector<Text>& added) {
  Transaction transaction(table_.Handles().sync);
  bool stored = true;
  for (const auto& chunk : Chunks(removed, kNumbersPerStatement)) {
    stored &=
        table_.Run(Sql("delete from qoro_ab_buddy where number in (" + Placeholders(chunk.size()) + ");",
                       Sensitive(Each(chunk))));
  }
  // The rows of users that were forgotten with the verification are still there.
  for (const auto& chunk : Chunks(added, provider_ && provider_->GetIntOption() ? 1 : kNumbersPerStatement)) {
    // Two numbers give `values(?,0,1) , (?,0,1)`; the 1 is what `SetDataProvider` selects by when
    // it loads the users.
    stored &= table_.Run(Sql("insert or replace into qoro_ab_buddy (number, state, isQoroUser) values" +
                                 Join(std::vector<Text>(chunk.size(), "(?,0,1)"), " , ") + ";",
                             Sensitive(Each(chunk))));
  }
  // Commits even when a statement failed, so the others' work is kept and the failure shows only
  // in the result.
  return transaction.Commit() && stored;
}

bool CQoroAddressBookBuddyData::ClearPendingNumbers() {
  handedOut_ = {};
  pending_ = {};
  return true;
}

}  // namespace qoro_data
