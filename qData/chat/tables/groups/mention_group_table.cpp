/*
 * Creates the mention group table when a database is attached, with one row per group id and the
 * member list in a single text column, and logs the handles received and then the creation if it
 * succeeded.
 */
#include "chat/tables/groups/mention_group_table.h"

#include "platform/log.h"
#include "storage/text_util.h"

namespace qoro_data {

void VURMentionGroupTable::Attach(DBHandles handles) {
  const Schema schema{
      .create =
          "create table if not exists qoro_mm_mention_group_table (channelId text, ownerId text, "
          "id text primary key, name text, desc text, spare text, version text, "
          "count integer default 0, members text);",
  };
  QLOG(kInfo) << "[AttachDB] attached m_db " << handles.worker << " and m_sync_db " << handles.sync;
  if (EnsureSchema(handles, schema)) {
    QLOG(kInfo) << "[CreateTable] created " << kMasked << " tabel inside m_db " << handles.worker << ". ";
  }
}

}  // namespace qoro_data
