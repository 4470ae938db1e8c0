#include <algorithm>
#include <iterator>

#include "chat/handlers/contact_handlers.h"
#include "chat/mobile_message_data.h"
#include "chat/operations/member_lists.h"
#include "storage/text_util.h"

namespace qoro_data {
namespace {

constexpr size_t kMaxListedIDs = 999;
constexpr auto kAllButID = kColumns<MSGBuddyGroupItem_s>.Slice<1>();

bool IsUsableList(const std::vector<uint32_t>& ids) { return !ids.empty() && ids.size() <= kMaxListedIDs; }

// `head` ends in "in (". A usable list takes one statement.
SQLExecParam SqlIn(const char* head, const std::vector<uint32_t>& ids) {
  return SqlForIDs(Sql(head), ids).front();
}

}  // namespace

int CQoroMobileMessageData::AddBuddyGroup(const MSGBuddyGroupItem_s& group) {
  Table& groups = Tables().buddyGroups;
  if (IsEmptyAsStored(group.name)) return -1;
  const std::optional<int64_t> id = groups.WriteRow(
      Sql("insert into qoro_msg_buddygroup (id,name,groupType,hash, groupID, groupOption, reserveJson)"
          " values (null,?,?,?,?,?,?) returning id;",
          Fields(group, kAllButID)));
  return id ? static_cast<int>(*id) : -1;
}

bool CQoroMobileMessageData::UpdateBuddyGroup(const MSGBuddyGroupItem_s& group) {
  if (group.id == kNoBuddyGroupID) return false;
  return Tables().buddyGroups.Run(
      Sql("update qoro_msg_buddygroup set name=?, groupType=?, hash=?, groupID=?, groupOption=?,"
          " reserveJson=? where id=?;",
          Fields(group, kAllButID), group.id));
}

bool CQoroMobileMessageData::QueryAllBuddyGroups(std::vector<MSGBuddyGroupItem_s*>& out) {
  return Tables().buddyGroups.QueryAll(Sql("select * from qoro_msg_buddygroup;"), out);
}

bool CQoroMobileMessageData::DeleteBuddyGroup(uint32_t id) {
  if (id == kNoBuddyGroupID) return false;
  return Tables().buddyGroups.RunEach({Sql("delete from qoro_msg_buddygroup where id=?;", id),
                                       Sql("delete from qoro_msg_buddygroupmember where groupID=?;", id)});
}

// The ids will be handed out again, so no member may stay behind.
bool CQoroMobileMessageData::DeleteAllBuddyGroups() {
  return Tables().buddyGroups.RunEach(
      {Sql("delete from qoro_msg_buddygroup;"), Sql("delete from qoro_msg_buddygroupmember;")});
}

bool CQoroMobileMessageData::DeleteBuddyGroupMembersByGroup(uint32_t id) {
  return Tables().buddyGroupMembers.DeleteByGroupId(id);
}

int CQoroMobileMessageData::ReplaceBuddyGroupTransition(const MSGBuddyGroupItem_s& group) {
  if (!IsOpen()) return 0;
  if (group.id == kNoBuddyGroupID || IsEmptyAsStored(group.name)) return -1;
  const bool replaced = Tables().buddyGroupTransitions.Run(
      Sql("replace into qoro_msg_buddygroup_transition"
          " (id,name,groupType,hash, groupID, groupOption, reserveJson) values (?,?,?,?,?,?,?);",
          group));
  return replaced ? 1 : -1;
}

bool CQoroMobileMessageData::DeleteBuddyGroupTransition(uint32_t id) {
  if (id == kNoBuddyGroupID) return false;
  return Tables().buddyGroupTransitions.RunEach(
      {Sql("delete from qoro_msg_buddygroup_transition where id=?;", id),
       Sql("delete from qoro_msg_buddygroupmember_transition where groupID=?;", id)});
}

bool CQoroMobileMessageData::DeleteBuddyGroupTransitions(const std::vector<uint32_t>& ids) {
  if (!IsUsableList(ids)) return false;
  return Tables().buddyGroupTransitions.RunEach(
      {SqlIn("delete from qoro_msg_buddygroup_transition where id in (", ids),
       SqlIn("delete from qoro_msg_buddygroupmember_transition where groupID in (", ids)});
}

bool CQoroMobileMessageData::QueryBuddyGroupTransitions(const std::vector<uint32_t>& ids,
                                                        std::vector<MSGBuddyGroupItem_s*>& out) {
  if (!IsUsableList(ids)) return false;
  return Tables().buddyGroupTransitions.QueryAll(
      SqlIn("select * from qoro_msg_buddygroup_transition where id in (", ids), out);
}

bool CQoroMobileMessageData::QueryAllBuddyGroupTransitions(std::vector<MSGBuddyGroupItem_s*>& out) {
  return Tables().buddyGroupTransitions.QueryAll(Sql("select * from qoro_msg_buddygroup_transition;"), out);
}

bool CQoroMobileMessageData::DeleteAllBuddyGroupTransitions() {
  return Tables().buddyGroupTransitions.Run(Sql("delete from qoro_msg_buddygroup_transition;"));
}

bool CQoroMobileMessageData::ReplaceBuddyGroupMemberTransition(
    const BuddyGroupMemberTransitionItem_s& change) {
  if (change.groupID == kNoBuddyGroupID || IsEmptyAsStored(change.buddyID)) return false;
  return Tables().buddyGroupMemberTransitions.Run(Sql(
      "replace into qoro_msg_buddygroupmember_transition (groupID,buddyID, action) values (?,?,?);", change));
}

bool CQoroMobileMessageData::QueryBuddyGroupMemberTransitions(const std::vector<uint32_t>& ids,
                                                              BuddyGroupMemberTransitions& out) {
  if (!IsUsableList(ids)) return false;
  return Tables().buddyGroupMemberTransitions.QueryTransitions(
      SqlIn("select * from qoro_msg_buddygroupmember_transition where groupID in (", ids), out);
}

bool CQoroMobileMessageData::QueryAllBuddyGroupMemberTransitions(BuddyGroupMemberTransitions& out) {
  return Tables().buddyGroupMemberTransitions.QueryTransitions(
      Sql("select * from qoro_msg_buddygroupmember_transition;"), out);
}

bool CQoroMobileMessageData::DeleteAllBuddyGroupMemberTransitions() {
  return Tables().buddyGroupMemberTransitions.Run(Sql("delete from qoro_msg_buddygroupmember_transition;"));
}

bool CQoroMobileMessageData::AddBuddyGroupMember(uint32_t id, const Text& buddyID) {
  if (id == kNoBuddyGroupID || IsEmptyAsStored(buddyID)) return false;
  return Tables().buddyGroupMembers.Run(
      Sql("insert into qoro_msg_buddygroupmember (groupID,buddyID) values (?,?);", id, buddyID));
}

bool CQoroMobileMessageData::AddBuddyGroupMembers(uint32_t id, const std::set<Text>& buddyIDs) {
  if (id == kNoBuddyGroupID) return false;
  // One without ID is left out, as AddBuddyGroupMember refuses it.
  std::vector<Text> listed;
  std::ranges::copy_if(buddyIDs, std::back_inserter(listed),
                       [](const Text& buddyID) { return !IsEmptyAsStored(buddyID); });
  return InsertMembers(
      Tables().buddyGroupMembers, provider_, "insert into qoro_msg_buddygroupmember (groupID,buddyID) values",
      listed, [id](SQLExecParam& insert, const Text& buddyID) { Append(insert, "(?,?)", id, buddyID); });
}

bool CQoroMobileMessageData::DeleteBuddyGroupMember(uint32_t id, const Text& buddyID) {
  if (id == kNoBuddyGroupID || IsEmptyAsStored(buddyID)) return false;
  return Tables().buddyGroupMembers.Run(
      Sql("delete from qoro_msg_buddygroupmember where groupID=? AND buddyID=?;", id, buddyID));
}

bool CQoroMobileMessageData::DeleteBuddyGroupMembers(uint32_t id, const std::vector<Text>& buddyIDs) {
  if (id == kNoBuddyGroupID) return false;
  return DeleteMembers(Tables().buddyGroupMembers,
                       Sql("delete from qoro_msg_buddygroupmember where groupID=? AND buddyID in (", id),
                       buddyIDs);
}

bool CQoroMobileMessageData::QueryBuddyGroupMembers(uint32_t id, std::set<Text>& out) {
  if (id == kNoBuddyGroupID) return false;
  const auto collect = [&](const Row& row) {
    if (!row.IsNull(1)) out.insert(row.GetColumnText(1));
  };
  return Tables().buddyGroupMembers.ForEachRow(
      Sql("select * from qoro_msg_buddygroupmember where groupID=?;", id), collect);
}

bool CQoroMobileMessageData::AsynQueryAllBuddyGroupMembers(IBuddyGroupMemberDataCallBack* callback) {
  if (!callback) return false;
  return Tables().buddyGroupMembers.PostReadTo(MakeBuddyGroupMemberHandler(callback),
                                               {Sql("select * from qoro_msg_buddygroupmember;")});
}

}  // namespace qoro_data
