/*
 * Declares three tables about sessions and, for two of them, the item members that stand for their
 * columns. Each constructor fixes the table's name, which has to equal the one written out in the
 * SQL of its Attach.
 */
#pragma once

#include "qdata/chat/session_extras.h"
#include "storage/table.h"

namespace qoro_data {

// The members stand in the order of the columns in the create statement: id, ind, name, version,
// members. Change both together. C++ also wants this specialization declared before the first use
// that would instantiate kColumns for the item.
template <>
inline constexpr auto kColumns<PersonalFolderItem_s> = Columns(&PersonalFolderItem_s::id,
                                                               &PersonalFolderItem_s::ind,
                                                               &PersonalFolderItem_s::name,
                                                               &PersonalFolderItem_s::version,
                                                               &PersonalFolderItem_s::members)
                                                           .AtLeast(5);

class VURPersonalFolderTable : public Table {
 public:
  VURPersonalFolderTable() : Table("qoro_mm_personal_folder") {}
  void Attach(DBHandles handles);
};

// How often each session was used in each period.
class VURFrequentlyUsedSessionTable : public Table {
 public:
  VURFrequentlyUsedSessionTable() : Table("qoro_mm_frequently_used_session") {}
  void Attach(DBHandles handles);
};

// Follows the create statement of qoro_mm_session_tabs in the same way, from sessionId to
// reserved.
template <>
inline constexpr auto kColumns<SessionTabsItem_s> = Columns(&SessionTabsItem_s::sessionId,
                                                            &SessionTabsItem_s::session,
                                                            &SessionTabsItem_s::tabs,
                                                            &SessionTabsItem_s::version,
                                                            &SessionTabsItem_s::reserved)
                                                        .AtLeast(5);

class VURSessionTabsTable : public Table {
 public:
  VURSessionTabsTable() : Table("qoro_mm_session_tabs") {}
  void Attach(DBHandles handles);
};

}  // namespace qoro_data
