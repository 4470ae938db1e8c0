#include "chat/handlers/contact_handlers.h"

#include "chat/handlers/traced_handler.h"
#include "chat/tables/contacts/buddy_tables.h"
#include "chat/tables/groups/group_tables.h"

namespace qoro_data {
namespace {

// Owned until they are handed over, so that a cancelled read frees them.
using OwnedBuddies = std::vector<std::unique_ptr<MMBuddyItem_s>>;

constexpr ReadTrace kBuddyTrace{.beforeNotify = "[before_notify] opertion: ",
                                .statements = "[ParseBuddyData] statements size:",
                                .notify = "[notify] opertion "};
using AsyncReadBuddyHandler = TracedHandler<OwnedBuddies, kBuddyTrace>;

constexpr ReadTrace kBuddyGroupMemberTrace{.beforeNotify = "[before_notify] opertion: ",
                                           .statements = "[parseBuddyGroupMemberData] statements size:",
                                           .notify = "[notify] opertion "};
using AsyncReadBuddyGroupMemberDataHandler = TracedHandler<BuddyGroupMembers, kBuddyGroupMemberTrace>;

struct GroupMembers {
  std::set<Text> ids;
  std::set<GroupMemberItem_s> byJoinTime;
};
using MembersByGroup = std::map<Text, GroupMembers>;
using AsyncReadGroupMemberDataHandler = ReadHandler<MembersByGroup>;

}  // namespace

Ref<SQLOperationSink> MakeBuddyHandler(IBuddyDataCallBack* callback) {
  const auto parse = [](OwnedBuddies& buddies, const Row& row) {
    auto buddy = std::make_unique<MMBuddyItem_s>();
    if (VURBuddyTable::ReadBuddyRow(row, *buddy)) buddies.push_back(std::move(buddy));
  };
  const auto unprotect = [](OwnedBuddies& buddies) {
    for (auto& buddy : buddies) VURBuddyTable::UnprotectJid(*buddy);
  };
  return ulk::make_ref<AsyncReadBuddyHandler>(parse, unprotect, [callback](OwnedBuddies& buddies) {
    std::vector<MMBuddyItem_s*> handedOver;
    handedOver.reserve(buddies.size());
    for (auto& buddy : buddies) handedOver.push_back(buddy.release());
    callback->OnBuddiesResult(handedOver);
  });
}

Ref<SQLOperationSink> MakeBuddyGroupMemberHandler(IBuddyGroupMemberDataCallBack* callback) {
  return ulk::make_ref<AsyncReadBuddyGroupMemberDataHandler>(
      [](BuddyGroupMembers& members, const Row& row) {
        members[row.GetColumnInt64(0)].insert(row.GetColumnText(1));
      },
      [callback](const BuddyGroupMembers& members) { callback->OnBuddyGroupMembersResult(members); });
}

Ref<SQLOperationSink> MakeGroupMemberHandler(std::vector<Text> groupIDs, IGroupMemberDataCallBack* callback) {
  const auto parse = [](MembersByGroup& groups, const Row& row) {
    const Text groupID = row.GetColumnText(0);
    GroupMemberItem_s member;
    if (!DefaultColumns().Read(row, member) || groupID.IsEmpty() || member.buddyID.IsEmpty()) return;
    GroupMembers& group = groups[groupID];
    if (group.ids.insert(member.buddyID).second) group.byJoinTime.insert(std::move(member));
  };
  auto deliver = [requested = std::move(groupIDs), callback](MembersByGroup& groups) {
    // A group is asked for by its ID as it is stored, up to its first zero byte.
    for (const Text& groupID : requested) {
      const std::string_view id = groupID;
      groups.try_emplace(Text(id.substr(0, id.find('\0'))));
    }
    for (const auto& [groupID, group] : groups) callback->OnGroupMembersResult(groupID, group.byJoinTime);
  };
  return ulk::make_ref<AsyncReadGroupMemberDataHandler>(parse, std::move(deliver));
}

}  // namespace qoro_data
