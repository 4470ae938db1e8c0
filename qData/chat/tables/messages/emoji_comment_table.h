/*
 * Describes how one emoji's tally on a message is stored and creates or upgrades its table. The
 * column list is matched to the row by position, so its order has to follow the create statement.
 */
#pragma once

#include "platform/log.h"
#include "qdata/chat/message_extras.h"
#include "storage/table.h"

namespace qoro_data {

// The first two columns are the channel and the message.
template <>
inline constexpr auto kColumns<EmojiCommentItem_s> = [] {
  using E = EmojiCommentItem_s;
  // contain_mine goes through a bool in both directions: a value of 3 is stored as true and read
  // back as 1.
  return Columns(Ignored(), Ignored(), &E::emoji, &E::first_emoji_t, &E::count,
                 Computed<bool>([](const E& e) { return e.contain_mine != 0; },
                                [](E& e, bool mine) { e.contain_mine = mine; }),
                 &E::file_id, &E::custom_emoji_name);
}();

class EmojiCommentTable : public Table {
 public:
  EmojiCommentTable() : Table("emoji_comment_table") {}

  void Attach(DBHandles handles) {
    if (handles.worker) QLOG(kInfo) << "[EmojiCommentTable::CreateIndex] " << Name();
    // A message has one row for each emoji, whatever its channel, so the channel needs an index of
    // its own.
    EnsureSchema(
        handles,
        {.create = "create table if not exists emoji_comment_table (channel text default '', "
                   "msg_id text default '', emoji text default '', first_emoji_t integer64 default 0, "
                   "count integer64 default 0, contain_mine integer default 0, file_id text default '',"
                   "custom_emoji_name text default '',primary key (msg_id, emoji));",
         .addedColumns = {{"file_id", "text default ''"}, {"custom_emoji_name", "text default ''"}},
         .indexes = {
             "create index if not exists emoji_comment_table_channelIndex on emoji_comment_table(channel);"}});
  }
};

}  // namespace qoro_data
