/*
 * Tests the store that decides which phone numbers to ask a server about and remembers which
 * belong to users. AddNumbersToCheck queues numbers, TakeNumbersToCheck hands out a batch, and
 * OnNumbersChecked gives the answer for that batch. The order matters: an answer is judged against
 * the numbers taken last, so a number that was taken but is missing from a successful answer is no
 * user any more.
 */
#include "qdata/module/address_book.h"

#include "support/module_fixture.h"

namespace qoro_data::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

class AddressBookTest : public ModuleTest {
 protected:
  IQoroAddressBookBuddyData& book() { return *client().GetAddressBookBuddyData(); }

  std::list<Text> Take(uint32_t count) {
    std::list<Text> numbers;
    EXPECT_TRUE(book().TakeNumbersToCheck(numbers, count));
    return numbers;
  }
  std::list<Text> Users() {
    std::list<Text> numbers;
    EXPECT_TRUE(book().GetQoroUserNumbers(numbers));
    return numbers;
  }
};

TEST_F(AddressBookTest, HandsOutUnansweredNumbersThenKnownUsersThenNewNumbers) {
  ASSERT_TRUE(book().OnNumbersChecked(0, {"2", "4", "9"}));
  book().AddNumbersToCheck({"1", "2", "3", "4", "5", "1"});
  EXPECT_THAT(Take(0), IsEmpty());
  // 2 and 4 are known users among the queued numbers and come before 1. The known user 9 was not
  // queued and is not handed out.
  EXPECT_THAT(Take(3), ElementsAre("2", "4", "1"));
  EXPECT_TRUE(book().OnNumbersChecked(500, {}));
  // The failed answer leaves the batch of three open, so it comes first again, and 3 fills the
  // fourth place.
  EXPECT_THAT(Take(4), ElementsAre("2", "4", "1", "3"));

  // Of the batch 2, 4, 1, 3 only 4 and 3 are confirmed: 2 stops being a user, and 9 stays because
  // nobody asked about it.
  EXPECT_TRUE(book().OnNumbersChecked(0, {"4", "3"}));
  EXPECT_THAT(Take(4), ElementsAre("5"));

  Restart();
  EXPECT_THAT(Users(), ElementsAre("4", "9", "3"));
  EXPECT_EQ(book().GetBuddyCount(), 3);
  bool isNew = false;
  // A second Init of the running client must not list the users twice.
  client().Init(DataDir(), true, isNew);
  EXPECT_THAT(Users(), ElementsAre("4", "9", "3"));
}

TEST_F(AddressBookTest, StoresAndRemovesManyUsersWithEitherOption) {
  std::list<Text> numbers;
  for (int i = 0; i < 250; ++i) numbers.push_back(Dvn::IntToString(i));
  for (const int option : {0, 1}) {
    client().SetIntOption(option);
    ASSERT_TRUE(book().OnNumbersChecked(0, numbers));
    Restart();
    EXPECT_THAT(Users(), UnorderedElementsAreArray(numbers));

    // Taking all 250 and answering with none removes them all, so the next option starts from an
    // empty table.
    book().AddNumbersToCheck(numbers);
    Take(250);
    ASSERT_TRUE(book().OnNumbersChecked(0, {}));
    Restart();
    EXPECT_THAT(Users(), IsEmpty());
  }
}

TEST_F(AddressBookTest, AnEndedVerificationForgetsTheUsersWhoCanThenBeFoundAgain) {
  EXPECT_TRUE(book().NeedValidatePhoneNumber());
  // Setting an empty number succeeds but does not erase the stored "+1555".
  ASSERT_TRUE(book().SetVerifiedNumberAndDevice("+1555", "device") && book().SetVerifiedNumber("") &&
              book().SetMyJid("me@chat") && book().OnNumbersChecked(0, {"1"}));
  Restart();
  EXPECT_FALSE(book().NeedValidatePhoneNumber());
  EXPECT_EQ(book().GetVerifiedNumber() + " " + book().GetVerifiedDeviceID() + " " + book().GetMyJid(),
            "+1555 device me@chat");

  book().AddNumbersToCheck({"2"});
  // Unlike the failure 500 above, this result ends the verification: users, the queued "2", number
  // and device are all gone.
  EXPECT_TRUE(book().OnNumbersChecked(1102, {}));
  EXPECT_THAT(Users(), IsEmpty());
  EXPECT_THAT(Take(5), IsEmpty());
  EXPECT_EQ(book().GetVerifiedNumber() + book().GetVerifiedDeviceID(), "");
  EXPECT_EQ(book().GetBuddyCount(), 0);

  EXPECT_TRUE(book().OnNumbersChecked(0, {"1", "2"}));
  Restart();
  EXPECT_THAT(Users(), ElementsAre("1", "2"));
}

}  // namespace
}  // namespace qoro_data::test
