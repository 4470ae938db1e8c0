#include "chat/tables/contacts/buddy_group_tables.h"

namespace qoro_data {
namespace {

constexpr char kSection[] = "mm";

// The file keeps a key up to its first zero byte, and the cache goes by the key as the file keeps it: one
// that begins with a zero byte is the empty key, which none of these takes.
Text AsFileKeeps(const Text& key) { return Text(key.c_str()); }

}  // namespace

void CMSGBuddyGroupDataProvider::Attach(DBHandles handles) {
  ClearCache();
  EnsureSchema({.sync = handles.sync},
               {.create = "create table if not exists qoro_msg_buddygroup_kv (key text, value text, "
                          "section text, primary key (key, value, section) );"});
}

bool CMSGBuddyGroupDataProvider::GetValue(const Text& key, Text& value) {
  return CQoroKeyValueTable::GetValue(AsFileKeeps(key), value, kSection, /*useCache=*/true);
}

bool CMSGBuddyGroupDataProvider::SetValue(const Text& key, const Text& value) {
  return CQoroKeyValueTable::SetValue(AsFileKeeps(key), value, kSection);
}

bool CMSGBuddyGroupDataProvider::DeleteValue(const Text& key) {
  const Text stored = AsFileKeeps(key);
  return !stored.IsEmpty() && CQoroKeyValueTable::DeleteValue(stored, kSection);
}

void CMSGBuddyGroupTable::Attach(DBHandles handles) {
  SetHandles(handles);
  const Schema schema{
      .create =
          "create table if not exists qoro_msg_buddygroup(id integer primary key, name text, "
          "groupType integer, hash text, groupID text, groupOption integer,  "
          "reserveJson text default '');",
      .addedColumns = {{"groupOption", "integer default 0"}, {"reserveJson", "text default ''"}},
  };
  ApplySchema(schema);
}

void CBuddyGroupTransitionTable::Attach(DBHandles handles) {
  SetHandles(handles);
  const Schema schema{
      .create =
          "create table if not exists qoro_msg_buddygroup_transition(id integer primary key, "
          "name text, groupType integer, hash text, groupID text, groupOption integer, "
          "reserveJson text default '');",
      .addedColumns = {{"reserveJson", "text default ''"}},
  };
  ApplySchema(schema);
}

void CMSGBuddyGroupMemberTable::Attach(DBHandles handles) {
  SetHandles(handles);
  const Schema schema{
      .create = "create table if not exists qoro_msg_buddygroupmember(groupID integer, buddyID text);",
  };
  ApplySchema(schema);
}

bool CMSGBuddyGroupMemberTable::DeleteByGroupId(uint32_t groupID) {
  if (groupID == kNoBuddyGroupID) return false;
  return Run(Sql("delete from qoro_msg_buddygroupmember where groupID=?;", groupID));
}

void CBuddyGroupMemberTransitionTable::Attach(DBHandles handles) {
  SetHandles(handles);
  const Schema schema{
      .create =
          "create table if not exists qoro_msg_buddygroupmember_transition(groupID integer, "
          "buddyID text, action integer, PRIMARY KEY(groupID, buddyID) );",
  };
  ApplySchema(schema);
}

bool CBuddyGroupMemberTransitionTable::QueryTransitions(SQLExecParam statement,
                                                        BuddyGroupMemberTransitions& out) {
  return ForEachRow(std::move(statement), [&](const Row& row) {
    BuddyGroupMemberTransitionItem_s change;
    if (DefaultColumns().Read(row, change)) out[change.groupID].push_back(change);
  });
}

}  // namespace qoro_data
