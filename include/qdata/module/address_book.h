#pragma once

#include <list>

#include "qdata/types.h"

namespace qoro_data {

// Which numbers of the user's address book belong to users of the service, and the user's own verified
// number. The host adds numbers, takes them in batches, asks the service and reports the answer. Only the
// users found outlast the run. One thread at a time.
class IQoroAddressBookBuddyData {
 public:
  virtual Text GetVerifiedNumber() = 0;
  virtual Text GetVerifiedDeviceID() = 0;
  virtual bool SetVerifiedDeviceID(const Text& deviceID) = 0;
  // Replaces `numbers`.
  virtual bool GetQoroUserNumbers(std::list<Text>& numbers) = 0;
  virtual int GetBuddyCount() = 0;
  virtual bool SetVerifiedNumberAndDevice(const Text& number, const Text& deviceID) = 0;

  virtual bool AddNumbersToCheck(const std::list<Text>& numbers) = 0;
  // Fills the batch up to `count`: first those still unanswered, then known users, then new numbers.
  virtual bool TakeNumbersToCheck(std::list<Text>& numbers, uint32_t count) = 0;
  // With code 0, `users` are those of the batch that are users. 1102 and 1104 end the verification and forget
  // all numbers for this run. Any other code leaves the batch unanswered.
  virtual bool OnNumbersChecked(int code, const std::list<Text>& users) = 0;

  virtual bool NeedValidatePhoneNumber() = 0;
  // Also marks the number as validated, even an empty one, which leaves the stored number as it is.
  virtual bool SetVerifiedNumber(const Text& number) = 0;
  virtual Text GetMyJid() = 0;
  virtual bool SetMyJid(const Text& jid) = 0;
  virtual bool ClearPendingNumbers() = 0;

 protected:
  ~IQoroAddressBookBuddyData() = default;
};

}  // namespace qoro_data
