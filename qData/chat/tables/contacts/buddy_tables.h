#pragma once

#include "qdata/chat/contacts.h"
#include "storage/table.h"

namespace qoro_data {

// The roster. The jid of a secure contact is stored encrypted, and a contact can turn secure and back, so
// whatever looks for a jid looks for both forms.
class VURBuddyTable : public Table {
 public:
  VURBuddyTable() : Table("qoro_mm_buddy") {}

  // Before Attach. With 1 a new table is keyed by jid, else by phoneNo.
  void SetKeyMode(int idKind) { wantsJidKey_ = idKind == 1; }
  void Attach(DBHandles handles);

  bool AddOrReplaceBuddy(const MMBuddyItem_s& buddy);
  // Finds the row by phoneNo when that is asked for and there is one, or when there is no jid.
  bool UpdateBuddy(const MMBuddyItem_s& buddy, bool byPhoneNo);
  bool DeleteBuddyByJid(const Text& jid);
  // In one transaction, the contact of `oldJid` goes and `moved` takes its place.
  bool MoveBuddy(const Text& oldJid, const MMBuddyItem_s& moved);

  // These are true only when a row was read.
  bool QueryBuddyByPhoneNo(const Text& phoneNo, MMBuddyItem_s& out);
  bool QueryBuddyByJid(const Text& jid, MMBuddyItem_s& out);
  // Appends records that the caller must delete.
  bool QueryBuddies(SQLExecParam statement, std::vector<MMBuddyItem_s*>& out);

  // False for a row without a phoneNo. Any thread may call it. The jid stays as stored: UnprotectJid then
  // decrypts it, outside the handle's turn, since the protector may wait for a thread that waits for it.
  static bool ReadBuddyRow(const Row& row, MMBuddyItem_s& buddy);
  static void UnprotectJid(MMBuddyItem_s& buddy);

 private:
  bool SetPhoneKeyedTableAside();
  Schema MakeSchema();

  bool wantsJidKey_ = false;
  // Of the table as it is stored, which need not be what was wanted.
  bool keyedByJid_ = false;
};

template <>
inline constexpr auto kColumns<AsyncBuddyItem_s> =
    Columns(&AsyncBuddyItem_s::jid, &AsyncBuddyItem_s::bitValues, &AsyncBuddyItem_s::reserved1,
            &AsyncBuddyItem_s::reserved2, &AsyncBuddyItem_s::reserved3, &AsyncBuddyItem_s::reserved4)
        .AtLeast(6);

class VURBuddyAsyncTable : public Table {
 public:
  VURBuddyAsyncTable() : Table("qoro_mm_async_buddy") {}
  void Attach(DBHandles handles);
};

}  // namespace qoro_data
