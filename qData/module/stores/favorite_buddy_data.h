#pragma once

#include "module/stores/single_table_data.h"
#include "qdata/module/favorites.h"

namespace qoro_data {

class CQoroFavoriteBuddyData final : public IQoroFavoriteBuddyData, public SingleTableData {
 public:
  CQoroFavoriteBuddyData();

  bool GetFavBuddyHash(Text& hash) override;
  uint32_t GetFavBuddyCount() override { return static_cast<uint32_t>(list_.size()); }
  bool GetFavBuddyAt(uint32_t index, FavBuddyItem& buddy) override;
  bool ReservedOperation() override { return true; }
  bool AddOrUpdateFavBuddy(const FavBuddyItem& buddy) override;
  bool RemoveFavBuddy(const Text& userid) override;
  bool ClearFavBuddies() override { return ReplaceAllFavBuddies({}, {}); }
  bool SetFavBuddyState(const FavBuddyItem& buddy) override;
  bool GetFavBuddiesOfState2(std::list<FavBuddyItem>& buddies) override { return QueryByState(2, buddies); }
  bool GetFavBuddiesOfState1(std::list<FavBuddyItem>& buddies) override { return QueryByState(1, buddies); }
  bool GetFavBuddy(const Text& userid, FavBuddyItem& buddy) override;
  bool ReplaceAllFavBuddies(const std::list<FavBuddyItem>& buddies, const Text& hash) override;

  bool SetDataProvider(IQoroInternelDataProvider* provider, bool isOwner) override;
  bool OnBeforeTerm() override { return SetDataProvider(nullptr, false); }
  bool OnUserLogout(const Text& userID) override;
  bool OnUserLogin(const Text& userID) override;
  void DetachDB() override;

 private:
  // Ask before touching the list: finding the user can send the login notice, which reloads it.
  Text ActiveUser() { return provider_ ? provider_->GetActiveUserId() : Text(); }
  bool WriteHash(const Text& owner, const Text& hash);
  void Unlist(const Text& userid);
  bool QueryByState(int state, std::list<FavBuddyItem>& buddies);
  bool ReplaceFavContact(const Text& owner, const FavBuddyItem& buddy);

  IQoroInternelDataProvider* provider_ = nullptr;
  std::vector<FavBuddyItem> list_;
};

}  // namespace qoro_data
