/*
 * Describes the rows of the three shared space tables and the class that sets them up. In each
 * create statement the mapped columns come first, in the order given here; the key idx and, for
 * members and channels, the combined unique text follow them and have no field in the mappings.
 */
#pragma once

#include "qdata/chat/groups.h"
#include "storage/table.h"

namespace qoro_data {

template <>
inline constexpr auto kColumns<SharedSpaceIndexItem_s> = Columns(&SharedSpaceIndexItem_s::sharedspaceID,
                                                                 &SharedSpaceIndexItem_s::createdTimeStamp,
                                                                 &SharedSpaceIndexItem_s::version,
                                                                 &SharedSpaceIndexItem_s::property,
                                                                 &SharedSpaceIndexItem_s::reserved)
                                                             .AtLeast(5);

// One field fewer than for a channel, as the members table has no property column.
template <>
inline constexpr auto kColumns<SharedSpaceMemberItem_s> = Columns(&SharedSpaceMemberItem_s::memberID,
                                                                  &SharedSpaceMemberItem_s::sharedspaceID,
                                                                  &SharedSpaceMemberItem_s::addedTimeStamp,
                                                                  &SharedSpaceMemberItem_s::version,
                                                                  &SharedSpaceMemberItem_s::reserved)
                                                              .AtLeast(5);

// version, property and reserved are neighbouring text columns, so two of them swapped here would
// still fit by type and put values under the wrong name.
template <>
inline constexpr auto kColumns<SharedSpaceChannelItem_s> = Columns(&SharedSpaceChannelItem_s::channelID,
                                                                   &SharedSpaceChannelItem_s::sharedspaceID,
                                                                   &SharedSpaceChannelItem_s::addedTimeStamp,
                                                                   &SharedSpaceChannelItem_s::version,
                                                                   &SharedSpaceChannelItem_s::property,
                                                                   &SharedSpaceChannelItem_s::reserved)
                                                               .AtLeast(6);

// Three tables: the spaces, their members and their channels.
class VURSharedSpacesTable : public Table {
 public:
  // The base gets the name of the index table only; the names of the member and channel tables are
  // spelled out in Attach.
  VURSharedSpacesTable() : Table("qoro_mm_shared_spaces_index") {}
  void Attach(DBHandles handles);
};

}  // namespace qoro_data
