#pragma once

#include <unordered_set>

#include "module/stores/single_table_data.h"
#include "qdata/module/address_book.h"
#include "qdata/module/app_properties.h"

namespace qoro_data {

// Phone numbers in the order in which they were added, each once and none empty.
class NumberList {
 public:
  const std::list<Text>& Numbers() const { return numbers_; }
  bool Contains(const Text& number) const { return index_.contains(number); }

  // False when it is not new.
  bool Add(const Text& number);
  // Removes the numbers that take(number) accepts, in order.
  template <class Take>
  void RemoveIf(Take take) {
    numbers_.remove_if([&](const Text& number) { return take(number) && index_.erase(number); });
  }

 private:
  std::list<Text> numbers_;
  std::unordered_set<Text> index_;
};

class CQoroAddressBookBuddyData final : public IQoroAddressBookBuddyData, public SingleTableData {
 public:
  CQoroAddressBookBuddyData();

  Text GetVerifiedNumber() override;
  Text GetVerifiedDeviceID() override;
  bool SetVerifiedDeviceID(const Text& deviceID) override;
  bool GetQoroUserNumbers(std::list<Text>& numbers) override;
  int GetBuddyCount() override;
  bool SetVerifiedNumberAndDevice(const Text& number, const Text& deviceID) override;
  bool AddNumbersToCheck(const std::list<Text>& numbers) override;
  bool TakeNumbersToCheck(std::list<Text>& numbers, uint32_t count) override;
  bool OnNumbersChecked(int code, const std::list<Text>& users) override;
  bool NeedValidatePhoneNumber() override;
  bool SetVerifiedNumber(const Text& number) override;
  Text GetMyJid() override;
  bool SetMyJid(const Text& jid) override;
  bool ClearPendingNumbers() override;

  bool SetDataProvider(IQoroInternelDataProvider* provider, bool isOwner) override;
  void DetachDB() override;

 private:
  Text Read(const Text& key);
  bool Write(const Text& key, const Text& value);
  void WriteBuddyCount();
  bool StoreUsers(const std::vector<Text>& removed, const std::vector<Text>& added);

  IQoroInternelDataProvider* provider_ = nullptr;
  NumberList users_;
  NumberList pending_;
  // Given to the host and not yet answered.
  NumberList handedOut_;
  Text verifiedNumber_;
  Text myJid_;
};

}  // namespace qoro_data
