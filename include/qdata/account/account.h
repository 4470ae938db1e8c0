#pragma once

#include "qdata/types.h"

namespace qoro_data {

// The login kinds that the module treats in a way of their own.
inline constexpr int32_t kSnsTypeGoogle = 2;
inline constexpr int32_t kSnsTypeNone = 102;

struct GoogleUserProfile_s {
  Text id;
  Text email;
  int32_t verifiedEmail = 1;
  Text name;
  Text givenName;
  Text familyName;
  Text picUrl;
  Text gender;
  Text locale;

  bool operator==(const GoogleUserProfile_s&) const = default;
};

// An account that has signed in on this machine. The spare fields are the host's own and are not stored.
struct UserAccountInfo_s {
  int32_t snsType = kSnsTypeNone;  // the login kind
  Text uname;
  Text snsID;
  Text qoro_uid;  // the user's id on the service
  Text account_id;
  int32_t role = -1;
  int32_t userType = 0;
  int32_t accountType = 0;
  int32_t canUpgrade = 1;
  int32_t spareInt1 = 1;
  Text credential;
  Text credForNOS;
  Dvn::Time tokenCreateTime;  // stored in whole seconds
  int32_t expireInSeconds = 0;
  Text bigPicUrl;
  Text smallPicUrl;
  Text localPicPath;
  Text recommendEmailSubject;
  Text recommendEmailBody;
  GoogleUserProfile_s googleProfile;
  Text ggAccessToken;
  Text ggRefreshToken;
  Text googleRefreshTokenUrl;
  Text FBAccessToken;
  Text snsUid;
  SecretText qoroRefreshToken;
  Text qoroEmail;
  SecretText qoroPsw;  // read from old rows, never written
  Text qoroJID;
  int64_t pbxOptions = 0;
  int32_t offlineTag = 0;
  Text offLineEncKey;
  Text ssoToken;
  Text firstName;
  Text lastName;
  int32_t spareInt2 = 0;
  Text spareText1;
  Text tvAccessToken;
  Text tvRefreshToken;
  Text tvPhoneNumber;
  Text tvExt;
  Text tvEmail;
  SecretText spareSecret;
  Text asToken;
  Text IMkmsToken;
  Text IMkmsRefreshToken;
  Text spareText2;
  Text reserve1;  // the url of the account's server
  Text offLineEncIMKey;
  int32_t spareInt3 = 0;

  bool operator==(const UserAccountInfo_s&) const = default;
};

// The login key identifies an account on its server; which field holds it depends on the login kind. Null for
// a kind without one.
template <class Account>
auto LoginKeyField(Account& account) -> decltype(&account.snsUid) {
  switch (account.snsType) {
    case 0:
      return &account.snsUid;
    case kSnsTypeGoogle:
      return &account.googleProfile.email;
    case 11:
    case 24:
    case 27:
    case 28:
    case 100:
    case 101:
      return &account.qoroEmail;
    case 98:
      return &account.tvPhoneNumber;
    default:
      return nullptr;
  }
}

// False when the account has none.
inline bool GetAccountLoginKey(const UserAccountInfo_s& account, Text& key) {
  const Text* field = LoginKeyField(account);
  if (!field) return false;
  key = account.snsType == kSnsTypeGoogle && field->IsEmpty() ? account.qoroEmail : *field;
  return !key.IsEmpty();
}

// False for a kind without one.
inline bool SetAccountLoginKey(UserAccountInfo_s& account, const Text& key) {
  Text* field = LoginKeyField(account);
  if (field) *field = key;
  return field != nullptr;
}

}  // namespace qoro_data
