#pragma once

#include <list>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "qdata/types.h"

// The roster, and the groups into which the user sorts it.
namespace qoro_data {

struct MMBuddyItem_s {
  Text jid;
  Text phoneNo;
  Text firstName;
  Text lastName;
  Text email;
  Text picPath;
  Text avatarUrl;
  int32_t buddyTag = 0;
  int64_t buddyType = 0;
  int64_t vCard_t = 0;
  Text reserved1Text;
  int32_t reserved2Flag = 0;  // comes back as 1 or 0
  Text reserve4;
  Text reserve3;
  int32_t userOption = 0;
  Text activePC;
  Text activeMobile;
  Text activePad;
  Text accList;
  int64_t dl_prev_sync_time = 0;
  Text dl_curr_v;
  Text cmdPrefix;
  int64_t meetingNumber = 0;
  Text vanityUrl;
  Text countryCode;
  Text phoneNumber;
  Text signature;
  Text sipPhoneNO;
  Text pbxNO;
  // These two are not stored, but the search finds the contact by them.
  Text extraPhoneNumber;
  std::vector<Text> extraPhoneNumbers;
  // Not 0, with a buddyTag of 0 or 1, makes the contact secure: its jid is stored through the data protector.
  // Comes back as 17 for a secure contact, else as 0.
  int64_t securityOption = 0;
  int64_t accountStatus = 0;
  Text introduction;
  Text nickName;
  Text companyName;
  Text jobTitle;
  Text location;
  Text department;
  // The rest is the host's and is not stored. The search finds the contact by indexExtraText.
  int64_t hostValue = 0;
  Text hostText1;
  Text hostText2;
  Text indexExtraText;
  Text hostText4;
  Text hostText5;
  Text hostText6;
  Text hostText7;

  bool operator==(const MMBuddyItem_s&) const = default;
};

struct AsyncBuddyItem_s {
  Text jid;
  Text reserved1;
  Text reserved2;
  Text reserved3;
  Text reserved4;
  int64_t bitValues = 0;

  bool operator==(const AsyncBuddyItem_s&) const = default;
};
using MMAsyncBuddyItem_s = AsyncBuddyItem_s;

// Every operation refuses this id.
inline constexpr uint32_t kNoBuddyGroupID = UINT32_MAX;

// A contact group, or a change to one that is still pending.
struct MSGBuddyGroupItem_s {
  uint32_t id = kNoBuddyGroupID;  // local; the operations name a group by it
  Text name;
  Text groupID;  // the server's
  Text hash;
  int32_t groupType = 0;
  int32_t groupOption = 0;
  Text reserveJson;

  bool operator==(const MSGBuddyGroupItem_s&) const = default;
};

// A pending change to the members of a contact group.
struct BuddyGroupMemberTransitionItem_s {
  uint32_t groupID = kNoBuddyGroupID;
  Text buddyID;
  int32_t action = 0;

  bool operator==(const BuddyGroupMemberTransitionItem_s&) const = default;
};
using MSGBuddyGroupMemberTransitionItem_s = BuddyGroupMemberTransitionItem_s;

// By the local id of the group.
using BuddyGroupMemberTransitions = std::map<uint32_t, std::vector<BuddyGroupMemberTransitionItem_s>>;
using BuddyGroupMembers = std::unordered_map<int64_t, std::set<Text>>;

class IBuddyDataCallBack {
 public:
  virtual ~IBuddyDataCallBack() = default;
  // The callee takes the records over and deletes them.
  virtual void OnBuddiesResult(const std::vector<MMBuddyItem_s*>& buddies) = 0;
};

class IAsyncBuddyDataCallBack {
 public:
  virtual ~IAsyncBuddyDataCallBack() = default;
  virtual void OnAsyncBuddiesResult(const std::list<AsyncBuddyItem_s>& buddies) = 0;
};

class IBuddyGroupMemberDataCallBack {
 public:
  virtual ~IBuddyGroupMemberDataCallBack() = default;
  virtual void OnBuddyGroupMembersResult(const BuddyGroupMembers& members) = 0;
};

}  // namespace qoro_data
