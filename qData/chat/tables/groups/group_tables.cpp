#include "chat/tables/groups/group_tables.h"

namespace qoro_data {

void VURGroupTable::Attach(DBHandles handles) {
  SetHandles(handles);
  const Schema schema{
      .create =
          "create table if not exists qoro_mm_group(groupID text primary key, name text, ownerID text, "
          "hash text, goption integer64 default 0, groupAdmins text default '', "
          "groupDesc text default '', groupAnnouncers text default '', reserveJson text default '');",
      .addedColumns = {{"goption", "integer default 0"},
                       {"groupAdmins", "text default ''"},
                       {"groupDesc", "text default ''"},
                       {"groupAnnouncers", "text default ''"},
                       {"reserveJson", "text default ''"}},
  };
  ApplySchema(schema);
}

void VURGroupMemberTable::Attach(DBHandles handles) {
  SetHandles(handles);
  const Schema schema{
      .create =
          "create table if not exists qoro_mm_groupmember(groupID text, buddyID text, "
          "jointime integer64 default 0, reserveJson text default '');",
      .addedColumns = {{"jointime", "integer64 default 0"}, {"reserveJson", "text default ''"}},
      .indexes =
          {"drop index if exists qoro_mm_groupmember_buddyIDIndex;",
           "create index if not exists qoro_mm_groupmember_gropuIDIndex on qoro_mm_groupmember(groupID);"},
  };
  ApplySchema(schema);
}

}  // namespace qoro_data
