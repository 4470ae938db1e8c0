#include "chat/handlers/contact_handlers.h"
#include "chat/mobile_message_data.h"

namespace qoro_data {
namespace {

using AsyncReadBuddyDataHandler = RowsHandler<std::list<AsyncBuddyItem_s>>;

BuddyIndexItem_s IndexRowOf(const MMBuddyItem_s& buddy) {
  const Text name = buddy.firstName + " " + buddy.lastName;
  Text numbers;
  if (!buddy.sipPhoneNO.IsEmpty()) numbers += buddy.sipPhoneNO + ",";
  if (!buddy.extraPhoneNumber.IsEmpty()) numbers += buddy.extraPhoneNumber + ",";
  for (const Text& number : buddy.extraPhoneNumbers) numbers += number + ",";
  return {.jid = buddy.jid,
          .firstNameAndLastName = name,
          .nickName = buddy.nickName.IsEmpty() ? name : buddy.nickName,
          .email = buddy.email,
          .number = numbers + buddy.indexExtraText};
}

// A delete and an insert, because "insert or replace" would not fire the trigger that removes the old words.
void RenewIndexRow(BuddyIndexCacheTable& index, const MMBuddyItem_s& buddy) {
  if (buddy.jid.IsEmpty()) return;
  index.Queue(
      SQLExecParams{index.MakeDeleteSQLParam(buddy.jid), index.MakeInsertSQLParam(IndexRowOf(buddy))});
}

}  // namespace

// The index follows a write of the contacts only once it was stored, so that a search finds no contact that
// the table refused, and misses none that it kept.
bool CQoroMobileMessageData::AddOrUpdateBuddies(const MMBuddyItem_s& buddy, bool addToIndex) {
  if (!Tables().buddies.AddOrReplaceBuddy(buddy)) return false;
  if (addToIndex) RenewIndexRow(Tables().index.buddyCache, buddy);
  return true;
}

bool CQoroMobileMessageData::UpdateBuddies(const MMBuddyItem_s& buddy, bool removeFromIndex) {
  if (!Tables().buddies.UpdateBuddy(buddy, /*byPhoneNo=*/false)) return false;
  if (removeFromIndex) {
    Tables().index.buddyCache.DeleteByJid(buddy.jid);
  } else {
    RenewIndexRow(Tables().index.buddyCache, buddy);
  }
  return true;
}

bool CQoroMobileMessageData::QueryBuddyByPhoneNo(const Text& phoneNo, MMBuddyItem_s& out) {
  return Tables().buddies.QueryBuddyByPhoneNo(phoneNo, out);
}

bool CQoroMobileMessageData::QueryAllBuddies(std::vector<MMBuddyItem_s*>& out) {
  return Tables().buddies.QueryBuddies(Sql("select * from qoro_mm_buddy;"), out);
}

bool CQoroMobileMessageData::HasBuddyVCardIndex() {
  Text name;
  return Tables().buddies.QueryOne(
      Sql("select name from sqlite_master where type='index' and name='qoro_mm_buddy_vCard_t_index';"), name);
}

bool CQoroMobileMessageData::GetBuddyCount(int64_t& count) {
  if (IsOpen()) count = 0;
  return Tables().buddies.QueryOne(Sql("select count(*) from qoro_mm_buddy;"), count);
}

bool CQoroMobileMessageData::AsynQueryAllBuddies(IBuddyDataCallBack* callback) {
  if (!callback) return false;
  return Tables().buddies.PostReadTo(MakeBuddyHandler(callback), {Sql("select * from qoro_mm_buddy;")});
}

bool CQoroMobileMessageData::QueryTopBuddiesByVCardTime(int64_t limit, std::vector<MMBuddyItem_s*>& out) {
  if (limit < 1) return false;
  return Tables().buddies.QueryBuddies(
      Sql("select * from qoro_mm_buddy order by vCard_t desc limit ?;", limit), out);
}

bool CQoroMobileMessageData::DeleteBuddyByPhoneNo(const Text& phoneNo) {
  if (phoneNo.IsEmpty()) return false;
  return Tables().buddies.Run(Sql("delete from qoro_mm_buddy where phoneNo=?;", phoneNo));
}

bool CQoroMobileMessageData::DeleteBuddyByJid(const Text& jid) {
  if (!Tables().buddies.DeleteBuddyByJid(jid)) return false;
  Tables().index.buddyCache.DeleteByJid(jid);
  return true;
}

bool CQoroMobileMessageData::DeleteAllBuddies() {
  return Tables().buddies.Run(Sql("delete from qoro_mm_buddy;"));
}

bool CQoroMobileMessageData::AddAsyncBuddy(const AsyncBuddyItem_s& buddy) {
  if (buddy.jid.IsEmpty()) return false;
  return Tables().asyncBuddies.Queue(
      Sql("insert or replace into qoro_mm_async_buddy (jid,bitValues,reserved1,reserved2,reserved3,reserved4)"
          " values (?,?,?,?,?,?);",
          AsyncBuddyItem_s{.jid = buddy.jid, .bitValues = buddy.bitValues}));
}

bool CQoroMobileMessageData::AsynQueryAllAsyncBuddies(IAsyncBuddyDataCallBack* callback) {
  if (!callback) return false;
  return Tables().asyncBuddies.PostRead<AsyncReadBuddyDataHandler>(
      Sql("select * from qoro_mm_async_buddy;"),
      [callback](const auto& buddies) { callback->OnAsyncBuddiesResult(buddies); });
}

}  // namespace qoro_data
