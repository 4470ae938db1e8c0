#include "chat/tables/groups/mention_group_table.h"

namespace qoro_data {

void VURMentionGroupTable::Attach(DBHandles handles) {
  const Schema schema{
      .create =
          "create table if not exists qoro_mm_mention_group_table (channelId text, ownerId text, "
          "id text primary key, name text, desc text, spare text, version text, "
          "count integer default 0, members text);",
  };
  EnsureSchema(handles, schema);
}

}  // namespace qoro_data
