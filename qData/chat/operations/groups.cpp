#include "chat/handlers/contact_handlers.h"
#include "chat/mobile_message_data.h"
#include "chat/operations/member_lists.h"
#include "storage/text_util.h"

namespace qoro_data {

bool CQoroMobileMessageData::AddGroup(const MMGroupItem_s& group, bool addToIndex) {
  if (IsEmptyAsStored(group.groupID)) return false;
  if (addToIndex) AddChannelIndexCache({.jid = group.groupID, .name = group.name});
  return Tables().groups.Run(
      Sql("insert into qoro_mm_group (groupID,name,ownerID,hash,goption,groupAdmins,groupDesc,"
          "groupAnnouncers,reserveJson) values (?,?,?,?,?,?,?,?,?);",
          group));
}

bool CQoroMobileMessageData::UpdateGroup(const MMGroupItem_s& group) {
  if (IsEmptyAsStored(group.groupID)) return false;
  return Tables().groups.Run(
      Sql("update qoro_mm_group set name=?, ownerID=?, hash=?, goption=?, groupAdmins=?, groupDesc=?,"
          " groupAnnouncers=?, reserveJson=? where groupID=?;",
          Fields(group, kColumns<MMGroupItem_s>.Slice<1>()), group.groupID));
}

bool CQoroMobileMessageData::UpdateAllGroupsHash(const Text& hash) {
  return Tables().groups.Run(Sql("update qoro_mm_group set hash= ?", hash));
}

bool CQoroMobileMessageData::QueryGroup(const Text& groupID, MMGroupItem_s& out) {
  if (IsEmptyAsStored(groupID)) return false;
  return Tables().groups.QueryOne(Sql("select * from qoro_mm_group where groupID=?;", groupID), out);
}

bool CQoroMobileMessageData::QueryAllGroups(std::vector<MMGroupItem_s*>& out) {
  return Tables().groups.QueryAll(Sql("select * from qoro_mm_group;"), out);
}

bool CQoroMobileMessageData::DeleteGroup(const Text& groupID) {
  if (IsEmptyAsStored(groupID)) return false;
  Tables().index.channelCache.Queue(Sql("delete from mm_channel_idx_cache_table where jid=?;", groupID));
  if (!Tables().groups.Run(Sql("delete from qoro_mm_group where groupID=?;", groupID))) return false;
  runner_.Flush();
  return true;
}

bool CQoroMobileMessageData::DeleteAllGroups() {
  if (!Tables().groups.Run(Sql("delete from qoro_mm_group;"))) return false;
  runner_.Flush();
  return true;
}

bool CQoroMobileMessageData::AddGroupMember(const Text& groupID, const Text& buddyID, int64_t jointime) {
  if (IsEmptyAsStored(groupID) || IsEmptyAsStored(buddyID)) return false;
  return Tables().groupMembers.Run(
      Sql("insert into qoro_mm_groupmember (groupID,buddyID,jointime) values (?,?,?);", groupID, buddyID,
          jointime));
}

bool CQoroMobileMessageData::AddGroupMembers(const Text& groupID,
                                             const std::vector<GroupMemberItem_s>& members) {
  if (IsEmptyAsStored(groupID)) return false;
  std::map<std::string_view, int64_t> joinTimes;
  // By the IDs as they are stored, up to their first zero byte.
  for (const GroupMemberItem_s& member : members) {
    const std::string_view buddyID = member.buddyID;
    if (!IsEmptyAsStored(buddyID))
      joinTimes.try_emplace(buddyID.substr(0, buddyID.find('\0')), member.jointime);
  }
  const auto appendRow = [&](SQLExecParam& insert, const auto& member) {
    Append(insert, "(?,?,?)", groupID, member.first, member.second);
  };
  return InsertMembers(Tables().groupMembers, provider_,
                       "insert into qoro_mm_groupmember (groupID,buddyID,jointime) values", joinTimes,
                       appendRow);
}

bool CQoroMobileMessageData::UpdateGroupMember(const Text& groupID, const GroupMemberItem_s& member) {
  if (IsEmptyAsStored(groupID) || IsEmptyAsStored(member.buddyID)) return false;
  return Tables().groupMembers.Run(
      Sql("update qoro_mm_groupmember set jointime=?, reserveJson=? where groupID=? AND buddyID=?;",
          member.jointime, member.reserveJson, groupID, member.buddyID));
}

bool CQoroMobileMessageData::DeleteGroupMembersByGroup(const Text& groupID) {
  if (IsEmptyAsStored(groupID)) return false;
  return Tables().groupMembers.Run(Sql("delete from qoro_mm_groupmember where groupID=?;", groupID));
}

bool CQoroMobileMessageData::DeleteAllGroupMembers() {
  return Tables().groupMembers.Run(Sql("delete from qoro_mm_groupmember;"));
}

bool CQoroMobileMessageData::DeleteGroupMember(const Text& groupID, const Text& buddyID) {
  if (IsEmptyAsStored(groupID) || IsEmptyAsStored(buddyID)) return false;
  return Tables().groupMembers.Run(
      Sql("delete from qoro_mm_groupmember where groupID=? AND buddyID=?;", groupID, buddyID));
}

bool CQoroMobileMessageData::DeleteGroupMembers(const Text& groupID, const std::vector<Text>& buddyIDs) {
  if (IsEmptyAsStored(groupID)) return false;
  return DeleteMembers(Tables().groupMembers,
                       Sql("delete from qoro_mm_groupmember where groupID=? AND buddyID in (", groupID),
                       buddyIDs);
}

bool CQoroMobileMessageData::QueryGroupMembers(const Text& groupID, std::map<Text, GroupMemberItem_s>& out) {
  if (IsEmptyAsStored(groupID)) return false;
  std::vector<GroupMemberItem_s> members;
  if (!Tables().groupMembers.QueryAll(Sql("select * from qoro_mm_groupmember where groupID=?;", groupID),
                                      members))
    return false;
  for (const GroupMemberItem_s& member : members) {
    if (!IsEmptyAsStored(member.buddyID)) out.try_emplace(member.buddyID, member);
  }
  return true;
}

bool CQoroMobileMessageData::AsynQueryGroupsOfBuddy(const Text& buddyID, IGroupMemberDataCallBack* callback) {
  if (!callback || IsEmptyAsStored(buddyID)) return false;
  return Tables().groupMembers.PostRead<RowsHandler<std::set<Text>>>(
      Sql("select groupID from qoro_mm_groupmember where buddyID=?;", buddyID),
      [buddyID, callback](const auto& groupIDs) { callback->OnBuddyGroupsResult(buddyID, groupIDs); });
}

bool CQoroMobileMessageData::AsynQueryGroupMembersOfGroup(const Text& groupID,
                                                          IGroupMemberDataCallBack* callback) {
  return AsynQueryGroupMembers({groupID}, callback);
}

bool CQoroMobileMessageData::AsynQueryGroupMembers(const std::vector<Text>& groupIDs,
                                                   IGroupMemberDataCallBack* callback) {
  if (!callback || groupIDs.empty()) return false;
  return Tables().groupMembers.PostReadTo(
      MakeGroupMemberHandler(groupIDs, callback),
      SqlForIDs(Sql("select * from qoro_mm_groupmember where groupID in ("), groupIDs));
}

}  // namespace qoro_data
