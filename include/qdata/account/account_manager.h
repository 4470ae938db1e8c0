#pragma once

#include <list>

#include "qdata/account/account.h"

namespace qoro_data {

// The accounts that have signed in on this machine, at most five, and which of them is active. Queries and
// saves need the data protector. One thread at a time; the other data objects hear of a login or logout
// before the call returns.
//
// An empty login key or url is no filter, and a url matches every server that ends in its last two labels.
// When the owner process starts or ends, accounts lose their user id and credentials but keep their tokens:
// the host signs in again and saves the account.
class IQoroAccountManager {
 public:
  virtual ~IQoroAccountManager() = default;

  // These append. The first has the newest token first.
  virtual bool QueryAllAccounts(std::list<UserAccountInfo_s>& accounts) = 0;
  virtual bool QueryAccountsBySnsType(int snsType, std::list<UserAccountInfo_s>& accounts) = 0;
  virtual bool QueryUserAccount(int snsType, const Text& loginKey, const Text& url,
                                UserAccountInfo_s& account) = 0;

  // Text that is not protected comes back as it is.
  virtual Text DecryptAccountText(const Text& text) = 0;
  // kSnsTypeNone for an unknown text.
  virtual int SnsTypeFromString(const Text& text) = 0;

  virtual bool RemoveAccount(int snsType, const Text& loginKey, const Text& url) = 0;
  virtual bool RemoveAllAccounts() = 0;
  // Updates the account of that login key and url, or adds it. A sixth takes the place of the one with the
  // newest token.
  virtual bool SaveAccount(const UserAccountInfo_s& account, bool makeActive) = 0;

  virtual bool SetAccountAsActive(int snsType, const Text& loginKey, const Text& url) = 0;
  // Without the protector it gives only the login kind.
  virtual bool GetActiveAccount(UserAccountInfo_s& account) = 0;
  // Saves without touching the active account.
  virtual bool SaveLastAccount(const UserAccountInfo_s& account) = 0;
  virtual bool ReservedOperation() = 0;
  virtual bool ClearActiveAccountCache() = 0;
  virtual bool GetActiveSnsType(int& snsType) = 0;
  virtual bool GetActiveUserId(Text& userID) = 0;
  // SaveAccount that never sends a logout notice.
  virtual bool SaveAccountLogin(const UserAccountInfo_s& account, bool makeActive) = 0;
};

}  // namespace qoro_data
