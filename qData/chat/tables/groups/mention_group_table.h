/*
 * Maps a mention group record to the nine columns of its table, in the same order as the create
 * statement in Attach, so both change together when a column is added or moved.
 */
#pragma once

#include "qdata/chat/groups.h"
#include "storage/table.h"

namespace qoro_data {

template <>
inline constexpr auto kColumns<MentionGroupItem_s> =
    Columns(&MentionGroupItem_s::channelId, &MentionGroupItem_s::ownerId, &MentionGroupItem_s::id,
            &MentionGroupItem_s::name, &MentionGroupItem_s::desc, &MentionGroupItem_s::spare,
            &MentionGroupItem_s::version, &MentionGroupItem_s::count, &MentionGroupItem_s::members)
        .AtLeast(9);

class VURMentionGroupTable : public Table {
 public:
  VURMentionGroupTable() : Table("qoro_mm_mention_group_table") {}
  void Attach(DBHandles handles);
};

}  // namespace qoro_data
