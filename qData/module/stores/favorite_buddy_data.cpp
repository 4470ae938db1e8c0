#include "module/stores/favorite_buddy_data.h"

#include <algorithm>
#include <set>

#include "qdata/module/app_properties.h"
#include "storage/text_util.h"
#include "storage/transaction.h"

namespace qoro_data {

template <>
inline constexpr auto kColumns<FavBuddyItem> = Columns(Ignored(), &FavBuddyItem::userid, &FavBuddyItem::email,
                                                       &FavBuddyItem::firstName, &FavBuddyItem::lastName,
                                                       &FavBuddyItem::picUrl, &FavBuddyItem::state);

namespace {

// In the section that is named after the user.
constexpr char kHashKey[] = "com.qoro.client.favbuddy.hash";

constexpr int kReplacedState = 0;
constexpr int kUnlistedState = 2;

// As stored: up to each text's first zero byte.
bool IsComplete(const FavBuddyItem& buddy) {
  return !IsEmptyAsStored(buddy.userid) && !IsEmptyAsStored(buddy.email);
}

SQLExecParam InsertFavContact(const Text& owner, const FavBuddyItem& buddy) {
  return Sql(
      "insert into qoro_fav_contact (qoroUserID,userid,email,firstName,lastName,picUrl,state) values (?,?,?,?,?,?,?);",
      Sensitive(owner), Sensitive(buddy));
}

SQLExecParam DeleteFavContact(const Text& owner, const Text& userid) {
  return Sql("delete from qoro_fav_contact where qoroUserID=? AND userid =?;", Sensitive(owner),
             Sensitive(userid));
}

}  // namespace

CQoroFavoriteBuddyData::CQoroFavoriteBuddyData()
    : SingleTableData(
          "qoro_fav_contact",
          {
              .create =
                  "create table qoro_fav_contact (qoroUserID text, userid text, email text,firstName text, lastName text, picUrl text,state integer);",
          }) {}

bool CQoroFavoriteBuddyData::SetDataProvider(IQoroInternelDataProvider* provider, bool /*isOwner*/) {
  provider_ = provider;
  return true;
}

bool CQoroFavoriteBuddyData::OnUserLogout(const Text& /*userID*/) {
  list_.clear();
  return true;
}

bool CQoroFavoriteBuddyData::OnUserLogin(const Text& userID) {
  list_.clear();
  return table_.QueryAll(
      Sql("select * from qoro_fav_contact where qoroUserID = ? AND state <> ? order by firstName;",
          Sensitive(userID), kUnlistedState),
      list_);
}

void CQoroFavoriteBuddyData::DetachDB() {
  SingleTableData::DetachDB();
  list_.clear();
}

bool CQoroFavoriteBuddyData::GetFavBuddyHash(Text& hash) {
  const Text owner = ActiveUser();
  return !owner.IsEmpty() && provider_->GetAppPropData()->GetKeyValue(kHashKey, hash, owner, false, false);
}

bool CQoroFavoriteBuddyData::WriteHash(const Text& owner, const Text& hash) {
  return provider_->GetAppPropData()->SetKeyValue(kHashKey, hash, owner, false);
}

bool CQoroFavoriteBuddyData::GetFavBuddyAt(uint32_t index, FavBuddyItem& buddy) {
  if (index >= list_.size()) return false;
  buddy = list_[index];
  return true;
}

bool CQoroFavoriteBuddyData::AddOrUpdateFavBuddy(const FavBuddyItem& buddy) {
  if (!IsComplete(buddy)) return false;
  const Text owner = ActiveUser();
  if (const auto known = std::ranges::find(list_, buddy.userid, &FavBuddyItem::userid);
      known != list_.end()) {
    *known = buddy;
  } else {
    const auto comesLater = [&](const FavBuddyItem& other) {
      return other.firstName.CompareNoCase(buddy.firstName.c_str()) >= 0;
    };
    list_.insert(std::ranges::find_if(list_, comesLater), buddy);
  }
  return ReplaceFavContact(owner, buddy);
}

bool CQoroFavoriteBuddyData::RemoveFavBuddy(const Text& userid) {
  const Text owner = ActiveUser();
  Unlist(userid);
  return !owner.IsEmpty() && !IsEmptyAsStored(userid) && table_.Run(DeleteFavContact(owner, userid));
}

bool CQoroFavoriteBuddyData::SetFavBuddyState(const FavBuddyItem& buddy) {
  if (!IsComplete(buddy)) return false;
  const Text owner = ActiveUser();
  if (buddy.state == kUnlistedState) Unlist(buddy.userid);
  return ReplaceFavContact(owner, buddy);
}

void CQoroFavoriteBuddyData::Unlist(const Text& userid) {
  std::erase_if(list_, [&](const FavBuddyItem& buddy) { return buddy.userid == userid; });
}

bool CQoroFavoriteBuddyData::ReplaceFavContact(const Text& owner, const FavBuddyItem& buddy) {
  return !owner.IsEmpty() &&
         table_.RunAtomically({DeleteFavContact(owner, buddy.userid), InsertFavContact(owner, buddy)});
}

bool CQoroFavoriteBuddyData::QueryByState(int state, std::list<FavBuddyItem>& buddies) {
  const Text owner = ActiveUser();
  return !owner.IsEmpty() &&
         table_.QueryAll(Sql("select * from qoro_fav_contact where qoroUserID = ? AND state =?;",
                             Sensitive(owner), state),
                         buddies);
}

bool CQoroFavoriteBuddyData::GetFavBuddy(const Text& userid, FavBuddyItem& buddy) {
  const Text owner = ActiveUser();
  std::vector<FavBuddyItem> found;
  const bool read = !owner.IsEmpty() &&
                    table_.QueryAll(Sql("select * from qoro_fav_contact where qoroUserID = ? AND userid = ?;",
                                        Sensitive(owner), Sensitive(userid)),
                                    found);
  if (found.empty()) return false;
  buddy = std::move(found.front());
  return read;
}

bool CQoroFavoriteBuddyData::ReplaceAllFavBuddies(const std::list<FavBuddyItem>& buddies, const Text& hash) {
  if (Text stored; !hash.IsEmpty() && GetFavBuddyHash(stored) && stored == hash) return true;
  const Text owner = ActiveUser();
  list_.clear();
  if (owner.IsEmpty()) return false;
  list_.assign(buddies.begin(), buddies.end());

  // After a failure the hash stays empty, so that the next replace is carried out whatever its hash.
  Transaction transaction(table_.Handles().sync);
  std::set<Text> stored;
  const auto insert = [&](const FavBuddyItem& buddy) {
    return !stored.insert(buddy.userid).second || table_.Run(InsertFavContact(owner, buddy));
  };
  const bool replaced =
      WriteHash(owner, {}) &&
      table_.Run(Sql("delete from qoro_fav_contact where qoroUserID=? AND state = ?;", Sensitive(owner),
                     kReplacedState)) &&
      table_.QueryAll(Sql("select userid from qoro_fav_contact where qoroUserID=?;", Sensitive(owner)),
                      stored) &&
      std::ranges::all_of(buddies, insert) && WriteHash(owner, hash);
  return transaction.Commit() && replaced;
}

}  // namespace qoro_data
