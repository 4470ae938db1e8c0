#include "chat/handlers/traced_handler.h"
#include "chat/mobile_message_data.h"
#include "chat/operations/statements.h"
#include "storage/text_util.h"

namespace qoro_data {
namespace {

constexpr ReadTrace kMentionGroupTrace{
    .empty = "[AsynReadMentionGroupData::ParseMentionGroupData]listData is empty"};
using AsynReadMentionGroupData = TracedHandler<std::list<MentionGroupItem_s>, kMentionGroupTrace>;

// The name is a user's own text.
void LogChange(const char* head, const auto& group) {
  QLOG(kInfo) << head << group.id << " name: " << kMasked << " version: " << group.version
              << " count: " << group.count << " ";
}

SQLExecParam UpdateAllButMembers(const MentionGroupItem_s& group) {
  return Sql(
      "update qoro_mm_mention_group_table set channelId=?, ownerId=?, name=?, desc=?, spare=?, version=?,"
      " count=? where id=?;",
      group.channelId, group.ownerId, group.name, group.desc, group.spare, group.version, group.count,
      group.id);
}

}  // namespace

bool CQoroMobileMessageData::QueryMentionGroupVersion(MentionGroupItem_s& group) {
  if (group.id.IsEmpty()) return false;
  MentionGroupItem_s stored;
  if (!QueryIfPresent(Tables().mentionGroups,
                      Sql("select * from qoro_mm_mention_group_table where id=?;", group.id), stored))
    return false;
  if (!stored.id.IsEmpty()) group = {.id = stored.id, .version = stored.version};
  return true;
}

bool CQoroMobileMessageData::UpdateMentionGroupVersion(const MentionGroupItem_s& group) {
  if (group.id.IsEmpty()) return false;
  // The group's insert may still be queued.
  runner_.Flush();
  return Tables().mentionGroups.PostNow(
      Sql("update qoro_mm_mention_group_table set version=? where id=?;", group.version, group.id));
}

bool CQoroMobileMessageData::CreateMentionGroup(const MentionGroupItem_s& group) {
  if (group.id.IsEmpty() || group.name.IsEmpty()) return false;
  LogChange("[CreateMentionGroup] adding id: ", group);
  return Tables().mentionGroups.Queue(
      Sql("insert or replace into qoro_mm_mention_group_table"
          " (channelId,ownerId,id,name,desc,spare,version,count,members) values (?,?,?,?,?,?,?,?,?);",
          group));
}

bool CQoroMobileMessageData::DeleteMentionGroup(const Text& id) {
  return Tables().mentionGroups.Queue(Sql("delete from qoro_mm_mention_group_table where id=?;", id));
}

bool CQoroMobileMessageData::UpdateMentionGroup(const MentionGroupItem_s& group) {
  LogChange("[UpdateMentionGroup] updating id: ", group);
  return Tables().mentionGroups.Queue(UpdateAllButMembers(group));
}

bool CQoroMobileMessageData::UpdateWholeMentionGroup(const MentionGroupInfo_s& group) {
  LogChange("[UpdateWholeMentionGroup] updating id: ", group);
  return Tables().mentionGroups.Queue(
      Sql("update qoro_mm_mention_group_table set ownerId=?, name=?, desc=?, version=?, count=?, members=?"
          " where id=?;",
          group.ownerId, group.name, group.desc, group.version, group.count, group.members, group.id));
}

bool CQoroMobileMessageData::UpdateMentionGroupMembers(const MentionGroupMembers_s& group) {
  if (group.id.IsEmpty()) return false;
  QLOG(kInfo) << "[UpdateMentionGroupMembers] updating id: " << group.id << " version: " << group.version
              << " count: " << group.count << " ";
  return Tables().mentionGroups.Queue(
      Sql("update qoro_mm_mention_group_table set version=?, count=?, members=? where id=?;", group.version,
          group.count, group.members, group.id));
}

bool CQoroMobileMessageData::UpdateMentionGroups(const std::list<MentionGroupItem_s>& groups) {
  for (const MentionGroupItem_s& group : groups) LogChange("[UpdateMentionGroups] updating id: ", group);
  return Tables().mentionGroups.Queue(ValidStatements(groups, UpdateAllButMembers));
}

bool CQoroMobileMessageData::QueryAllMentionGroups(IMentionGroupDataCallBack* callback) {
  if (!callback) return false;
  const auto parse = [](std::list<MentionGroupItem_s>& groups, const Row& row) {
    if (!AppendRow(row, groups)) return;
    QLOG(kVerbose) << "[AsynReadMentionGroupData::ParseMentionGroupData] msgid:" << groups.back().id
                   << ", name:" << kMasked;
  };
  return Tables().mentionGroups.PostRead<AsynReadMentionGroupData>(
      Sql("select * from qoro_mm_mention_group_table;"), parse,
      [callback](const auto& groups) { callback->OnMentionGroupsResult(groups); });
}

}  // namespace qoro_data
