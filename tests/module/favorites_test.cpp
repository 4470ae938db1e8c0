/*
 * Exercises the favourite contacts of a client through its public calls and compares two views of
 * them. Listed() walks the list that the module serves, while Stored() reads the rows of
 * qoro_fav_contact with their state, so a contact missing from the list can be told from one
 * missing from the table. The fixture signs "ada" in first, as adding a contact is refused without
 * an account.
 */
#include "qdata/module/favorites.h"

#include "qdata/account/account_manager.h"
#include "support/module_fixture.h"

namespace qoro_data::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The user ID and the e-mail derive from the name, so two items made with one name are the same
// contact: Buddy("Anna", 1) and Buddy("Anna") differ in state only.
FavBuddyItem Buddy(const Text& name, int state = 0) {
  return {.userid = "id-" + name,
          .email = name + "@example.com",
          .firstName = name,
          .lastName = "last",
          .picUrl = "pic",
          .state = state};
}

class FavoritesTest : public ModuleTest {
 protected:
  FavoritesTest() { SignIn("ada"); }

  IQoroFavoriteBuddyData& favorites() { return *client().GetFavoriteBuddyData(); }

  std::vector<Text> Listed() {
    std::vector<Text> names;
    // The number of names read so far is also the next index, so the loop ends at the first index
    // that is refused.
    for (FavBuddyItem buddy; favorites().GetFavBuddyAt(names.size(), buddy);)
      names.push_back(buddy.firstName);
    EXPECT_EQ(favorites().GetFavBuddyCount(), names.size());
    return names;
  }
  std::vector<std::string> Stored() {
    return OpenAppDB().Rows("select firstName, state from qoro_fav_contact order by 1;");
  }
};

TEST_F(FavoritesTest, TheListIsKeptByFirstNameAndFollowsTheActiveUser) {
  for (const char* name : {"Eve", "Anna", "Carl", "dora"})
    ASSERT_TRUE(favorites().AddOrUpdateFavBuddy(Buddy(name)));
  FavBuddyItem renamed = Buddy("Anna");
  renamed.firstName = "Zoe";
  EXPECT_TRUE(favorites().AddOrUpdateFavBuddy(renamed));
  EXPECT_FALSE(favorites().AddOrUpdateFavBuddy({.userid = "no e-mail"}));
  // The renamed contact keeps Anna's place until the list is loaded again. "dora" between Carl and
  // Eve shows that the order ignores case.
  EXPECT_THAT(Listed(), ElementsAre("Zoe", "Carl", "dora", "Eve"));
  EXPECT_TRUE(favorites().RemoveFavBuddy("id-dora"));
  EXPECT_TRUE(favorites().SetFavBuddyState(Buddy("Eve", 2)));
  EXPECT_THAT(Listed(), ElementsAre("Zoe", "Carl"));

  SignIn("bob");
  FavBuddyItem found;
  EXPECT_THAT(Listed(), IsEmpty());
  EXPECT_FALSE(favorites().GetFavBuddy("id-Anna", found));

  SignIn("ada");
  // Finding the account again repeats the login notice.
  client().GetAccountManager()->ClearActiveAccountCache();
  EXPECT_TRUE(favorites().GetFavBuddy("id-Anna", found));
  EXPECT_EQ(found, renamed);
  // The list has been loaded anew, so Zoe now stands where her first name sorts; dora was removed
  // and Eve has state 2.
  EXPECT_THAT(Listed(), ElementsAre("Carl", "Zoe"));

  client().GetAccountManager()->RemoveAllAccounts();
  EXPECT_THAT(Listed(), IsEmpty());
  EXPECT_FALSE(favorites().AddOrUpdateFavBuddy(Buddy("Nobody's")));
}

// A text ends at its first zero byte as it is stored, so a user ID or an e-mail address that holds only what
// follows one is none, and there is none to remove.
TEST_F(FavoritesTest, AContactWhoseIdOrEmailIsEmptyAsStoredIsRefused) {
  using namespace std::string_literals;
  for (const auto field : {&FavBuddyItem::userid, &FavBuddyItem::email}) {
    FavBuddyItem hidden = Buddy("Anna", 1);
    // The s suffix keeps the zero byte and what follows it; a plain literal would end at the zero.
    hidden.*field = "\0hidden"s;
    EXPECT_FALSE(favorites().AddOrUpdateFavBuddy(hidden));
    EXPECT_FALSE(favorites().SetFavBuddyState(hidden));
  }
  for (const Text& none : {Text(), Text("\0hidden"s)}) EXPECT_FALSE(favorites().RemoveFavBuddy(none));
  EXPECT_THAT(Listed(), IsEmpty());
  EXPECT_THAT(Stored(), IsEmpty());
}

TEST_F(FavoritesTest, AReplaceKeepsTheRowsOfOtherStatesAndDoesNotDoubleThem) {
  ASSERT_TRUE(favorites().SetFavBuddyState(Buddy("Anna", 1)) &&
              favorites().SetFavBuddyState(Buddy("Bert", 2)) &&
              favorites().AddOrUpdateFavBuddy(Buddy("Old")));
  EXPECT_TRUE(favorites().ReplaceAllFavBuddies({Buddy("Carl"), Buddy("Anna")}, "h1"));
  // The same hash as before means that the list is already held: the call succeeds and "Ignored"
  // is not stored.
  EXPECT_TRUE(favorites().ReplaceAllFavBuddies({Buddy("Ignored")}, "h1"));
  EXPECT_THAT(Listed(), ElementsAre("Carl", "Anna"));
  // Anna was in the new list with state 0, yet her row with state 1 stays and no second one is
  // added.
  EXPECT_THAT(Stored(), ElementsAre("Anna|1", "Bert|2", "Carl|0"));
  std::list<FavBuddyItem> byState;
  EXPECT_TRUE(favorites().GetFavBuddiesOfState2(byState) && favorites().GetFavBuddiesOfState1(byState));
  // Both calls append to the list they are given, so Bert from the first comes before Anna from
  // the second.
  EXPECT_THAT(byState, ElementsAre(Buddy("Bert", 2), Buddy("Anna", 1)));

  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(favorites().AddOrUpdateFavBuddy(Buddy("New")));
    EXPECT_TRUE(favorites().ClearFavBuddies());
    EXPECT_THAT(Stored(), ElementsAre("Anna|1", "Bert|2"));
  }
}

TEST_F(FavoritesTest, AFailedReplaceIsCarriedOutAgain) {
  ASSERT_TRUE(favorites().ReplaceAllFavBuddies({Buddy("Old")}, "h1"));
  OpenAppDB().Run(
      "create trigger fail before insert on qoro_fav_contact when new.firstName='Bert' begin select raise(abort, 'no'); end;");
  // Anna's insert passes the trigger and Bert's aborts, so the replacement fails partway.
  EXPECT_FALSE(favorites().ReplaceAllFavBuddies({Buddy("Anna"), Buddy("Bert")}, "h2"));
  Text hash;
  favorites().GetFavBuddyHash(hash);
  // Had "h2" been kept, the retry below would count as already done and store nothing.
  EXPECT_EQ(hash, "");

  OpenAppDB().Run("drop trigger fail;");
  EXPECT_TRUE(favorites().ReplaceAllFavBuddies({Buddy("Anna"), Buddy("Bert")}, "h2"));
  Restart();
  EXPECT_THAT(Listed(), ElementsAre("Anna", "Bert"));
  EXPECT_TRUE(favorites().GetFavBuddyHash(hash));
  EXPECT_EQ(hash, "h2");
}

}  // namespace
}  // namespace qoro_data::test
