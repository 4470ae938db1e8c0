#pragma once

#include <list>

#include "qdata/types.h"

namespace qoro_data {

struct FavBuddyItem {
  Text userid;
  Text email;
  Text firstName;
  Text lastName;
  Text spareText;  // the host's own; not stored
  Text picUrl;
  int32_t state = 0;  // rows of state 1 and 2 outlast a replace; those of state 2 are not listed

  bool operator==(const FavBuddyItem&) const = default;
};

// The active user's favourite contacts: a list in memory, loaded at login by first name, and the stored rows
// behind it. One thread at a time.
class IQoroFavoriteBuddyData {
 public:
  virtual ~IQoroFavoriteBuddyData() = default;

  // The hash of the last complete replace.
  virtual bool GetFavBuddyHash(Text& hash) = 0;
  virtual uint32_t GetFavBuddyCount() = 0;
  virtual bool GetFavBuddyAt(uint32_t index, FavBuddyItem& buddy) = 0;
  virtual bool ReservedOperation() = 0;

  // Needs userid and email. A known contact keeps its place in the list.
  virtual bool AddOrUpdateFavBuddy(const FavBuddyItem& buddy) = 0;
  // False without a userid.
  virtual bool RemoveFavBuddy(const Text& userid) = 0;
  // A replace by the empty list.
  virtual bool ClearFavBuddies() = 0;
  // Needs userid and email. Stores the whole record; the list changes only for state 2, which leaves it.
  virtual bool SetFavBuddyState(const FavBuddyItem& buddy) = 0;

  // These read the stored rows. Lists are appended to.
  virtual bool GetFavBuddiesOfState2(std::list<FavBuddyItem>& buddies) = 0;
  virtual bool GetFavBuddiesOfState1(std::list<FavBuddyItem>& buddies) = 0;
  virtual bool GetFavBuddy(const Text& userid, FavBuddyItem& buddy) = 0;

  // Does nothing when `hash` is the stored one and not empty.
  virtual bool ReplaceAllFavBuddies(const std::list<FavBuddyItem>& buddies, const Text& hash) = 0;
};

}  // namespace qoro_data
