#pragma once

#include "qdata/chat/groups.h"
#include "storage/table.h"
#include "storage/text_util.h"

namespace qoro_data {

// A column for a set or a vector of ids. Each is followed by ";", and ends at its first zero byte as a text
// does, so that it keeps the ones after it.
template <class Ids>
constexpr auto IdListColumn(Ids MMGroupItem_s::*member) {
  return Computed<Text>(
      [member](const MMGroupItem_s& group) {
        std::string joined;
        for (const Text& id : group.*member) {
          const std::string_view whole = id;
          joined.append(whole.substr(0, whole.find('\0'))).append(";");
        }
        return Text(joined);
      },
      [member](MMGroupItem_s& group, const Text& stored) {
        const std::vector<Text> ids = Split(stored, ";");
        group.*member = Ids(ids.begin(), ids.end());
      });
}

template <>
inline constexpr auto kColumns<MMGroupItem_s> = Columns(Col(&MMGroupItem_s::groupID).Required(),
                                                        &MMGroupItem_s::name, &MMGroupItem_s::ownerID,
                                                        &MMGroupItem_s::hash, &MMGroupItem_s::goption,
                                                        IdListColumn(&MMGroupItem_s::groupAdmins),
                                                        &MMGroupItem_s::groupDesc,
                                                        IdListColumn(&MMGroupItem_s::groupAnnouncers),
                                                        &MMGroupItem_s::reserveJson)
                                                    .AtLeast(8);

class VURGroupTable : public Table {
 public:
  VURGroupTable() : Table("qoro_mm_group") {}
  void Attach(DBHandles handles);
};

// The first column is the group.
template <>
inline constexpr auto kColumns<GroupMemberItem_s> = Columns(Ignored(), &GroupMemberItem_s::buddyID,
                                                            &GroupMemberItem_s::jointime,
                                                            &GroupMemberItem_s::reserveJson)
                                                        .AtLeast(2);

// It has no key, so a member can have several rows. The readers take the first.
class VURGroupMemberTable : public Table {
 public:
  VURGroupMemberTable() : Table("qoro_mm_groupmember") {}
  void Attach(DBHandles handles);
};

}  // namespace qoro_data
