#pragma once

#include <list>
#include <set>
#include <tuple>
#include <vector>

#include "qdata/types.h"

// Chat groups (channels), the mention groups within them and the shared spaces around them.
namespace qoro_data {

struct MMGroupItem_s {
  Text groupID;
  Text name;
  Text groupDesc;
  Text ownerID;
  Text hash;
  int64_t goption = 0;
  // An id in these two must not hold a ";", which separates them in the file; an empty one is not kept.
  std::set<Text> groupAdmins;
  std::vector<Text> groupAnnouncers;
  Text reserveJson;

  bool operator==(const MMGroupItem_s&) const = default;
};

struct GroupMemberItem_s {
  Text buddyID;
  int64_t jointime = 0;
  Text reserveJson;

  bool operator==(const GroupMemberItem_s&) const = default;
  bool operator<(const GroupMemberItem_s& other) const {
    return std::tie(jointime, buddyID) < std::tie(other.jointime, other.buddyID);
  }
};
using MMGroupMemberItem_s = GroupMemberItem_s;

class IGroupMemberDataCallBack {
 public:
  virtual ~IGroupMemberDataCallBack() = default;
  // Once for each group asked for, also one without members, sorted by id. A read that
  // failed looks like groups without members.
  virtual void OnGroupMembersResult(const Text& groupID, const std::set<GroupMemberItem_s>& members) = 0;
  virtual void OnBuddyGroupsResult(const Text& buddyID, const std::set<Text>& groupIDs) = 0;
};

struct MentionGroupItem_s {
  Text channelId;
  Text ownerId;
  Text id;
  Text name;
  Text desc;
  Text spare;
  Text version;
  uint32_t count = 0;
  Text members;  // in the host's encoding

  bool operator==(const MentionGroupItem_s&) const = default;
};

struct MentionGroupInfo_s {
  Text ownerId;
  Text id;
  Text name;
  Text desc;
  Text spare;
  Text version;
  uint32_t count = 0;
  Text members;
};

struct MentionGroupMembers_s {
  Text id;
  Text version;
  uint32_t count = 0;
  Text members;
};

class IMentionGroupDataCallBack {
 public:
  virtual ~IMentionGroupDataCallBack() = default;
  virtual void OnMentionGroupsResult(const std::list<MentionGroupItem_s>& groups) = 0;
};

struct SharedSpaceIndexItem_s {
  Text sharedspaceID;
  int64_t createdTimeStamp = 0;
  Text version;
  Text property;
  Text reserved;

  bool operator==(const SharedSpaceIndexItem_s&) const = default;
};
using SharedSpaceItem = SharedSpaceIndexItem_s;

struct SharedSpaceMemberItem_s {
  Text memberID;
  Text sharedspaceID;
  int64_t addedTimeStamp = 0;
  Text version;
  Text reserved;

  bool operator==(const SharedSpaceMemberItem_s&) const = default;
};
using SharedSpaceMemberItem = SharedSpaceMemberItem_s;

struct SharedSpaceChannelItem_s {
  Text channelID;
  Text sharedspaceID;
  int64_t addedTimeStamp = 0;
  Text version;
  Text property;
  Text reserved;

  bool operator==(const SharedSpaceChannelItem_s&) const = default;
};
using SharedSpaceChannelItem = SharedSpaceChannelItem_s;

class ISharedSpacesDataCallBack {
 public:
  virtual ~ISharedSpacesDataCallBack() = default;
  // Never called; it holds its position.
  virtual void OnReserved() {}
  virtual void OnSharedSpaceIndexResult(const std::list<SharedSpaceIndexItem_s>& spaces) = 0;
  virtual void OnSharedSpaceMembersResult(const std::list<SharedSpaceMemberItem_s>& members) = 0;
  virtual void OnSharedSpaceChannelsResult(const std::list<SharedSpaceChannelItem_s>& channels) = 0;
};

}  // namespace qoro_data
