/*
 * Writes contacts through the chat interface and checks the outcome by reading them back and by
 * raw SQL on the contacts and index files. BuddyTest can reopen the store on a chosen key mode and
 * table layout, and BuddyKeyModeTest runs a test once for each of the two modes. Posted reads,
 * searches and index writes are done by workers, so a test calls WaitForWorkers before it looks at
 * their results. Several tests follow the secure form of a contact, whose jid column goes through
 * the protector, and two of them swap that protector to watch how threads share it.
 */
#include <gmock/gmock.h>

#include <atomic>
#include <future>
#include <thread>

#include "chat/chat_fixture.h"
#include "chat/receiver.h"
#include "support/test_protector.h"

namespace qoro_data::test {
namespace {

using testing::ElementsAre;
using testing::Field;
using testing::IsEmpty;
using testing::SizeIs;
using testing::UnorderedElementsAre;

// These go into params.idKind and choose what identifies a row. They matter when the store opens,
// so a test sets one and then opens the chat again.
constexpr int kKeyedByPhoneNo = 0;
constexpr int kKeyedByJid = 1;
// With this securityOption the jid column holds something other than the plain jid, and reads
// still have to return the plain one.
constexpr int64_t kSecure = 17;

// Another value in every stored field.
MMBuddyItem_s FullBuddy() {
  // The numbers from 5'000'000'001 upwards do not fit into 32 bits, so a column or a bind that
  // cuts them shows up on reading back. The semicolon in reserved1Text is deliberate too, because
  // that text shares its column with a number that a semicolon separates from it.
  return {.jid = "ann@example.com",
          .phoneNo = "100",
          .firstName = "Ann",
          .lastName = "Lee",
          .email = "mail",
          .picPath = "pic",
          .avatarUrl = "avatar",
          .buddyTag = 1,
          .buddyType = 5'000'000'001,
          .vCard_t = 5'000'000'002,
          .reserved1Text = "a;b",
          .reserved2Flag = 1,
          .reserve4 = "r4",
          .reserve3 = "r3",
          .userOption = -3,
          .activePC = "pc",
          .activeMobile = "mobile",
          .activePad = "pad",
          .accList = "accounts",
          .dl_prev_sync_time = 5'000'000'003,
          .dl_curr_v = "v",
          .cmdPrefix = "/",
          .meetingNumber = 5'000'000'004,
          .vanityUrl = "vanity",
          .countryCode = "49",
          .phoneNumber = "555",
          .signature = "sig",
          .sipPhoneNO = "sip",
          .pbxNO = "pbx",
          .accountStatus = 6,
          .introduction = "intro",
          .nickName = "nick",
          .companyName = "company",
          .jobTitle = "job",
          .location = "here",
          .department = "dept"};
}

// Tests that need a certain key mode or an old table call StartWith first; the others work on the
// store as the base fixture opened it.
class BuddyTest : public ChatTest {
 protected:
  // Both key modes then use the same files.
  BuddyTest() { params.primaryId = kJid; }

  // A new contact table, or the one that `oldTable` makes.
  void StartWith(int idKind, const Text& oldTable = {}) {
    // The store must be closed before its table is dropped, and idKind must be set before
    // OpenChat, which creates the missing table or upgrades the one that the SQL left behind.
    chat().Uninit();
    OpenContactDB().Run("drop table qoro_mm_buddy;" + oldTable);
    params.idKind = idKind;
    OpenChat();
  }

  // Reads by the synchronous route, which hands out raw pointers; Receiver::Take turns them into
  // values that matchers can compare. A failed read fails the test but does not end it.
  std::vector<MMBuddyItem_s> All() {
    std::vector<MMBuddyItem_s*> buddies;
    EXPECT_TRUE(chat().QueryAllBuddies(buddies));
    return Receiver::Take(buddies);
  }

  // Returns the jids that the index finds for the keyword. The search is posted and answers into a
  // local object, so the wait has to come before the return: otherwise a worker could call an
  // object that is gone.
  std::vector<Text> Search(const Text& keyword) {
    struct : ISearchChannelMemberDataCallBack {
      void OnSearchChannelMemberResult(const Text&, const std::vector<BuddyIndexHitItem_s>& contacts,
                                       const std::vector<ChannelIndexHitItem_s>&) override {
        for (const auto& hit : contacts) jids.push_back(hit.jid);
      }
      std::vector<Text> jids;
    } found;
    Text requestID;
    EXPECT_TRUE(chat().AsynSearchContactIndex({.keyword = keyword, .limit = 9, .searchContacts = true},
                                              requestID, &found));
    WaitForWorkers();
    return found.jids;
  }
};

class BuddyKeyModeTest : public BuddyTest, public testing::WithParamInterface<int> {
 protected:
  // GetParam is already valid in the constructor, so each parameterised test body begins with an
  // empty table of its mode.
  BuddyKeyModeTest() { StartWith(GetParam()); }
};

// A further key mode has to be listed here to be covered by the tests written with TEST_P.
INSTANTIATE_TEST_SUITE_P(BothModes, BuddyKeyModeTest, testing::Values(kKeyedByPhoneNo, kKeyedByJid));

TEST_P(BuddyKeyModeTest, EveryFieldSurvivesRestarts) {
  MMBuddyItem_s buddy = FullBuddy();
  ASSERT_TRUE(chat().AddOrUpdateBuddies(buddy, false));
  RestartChat();
  EXPECT_THAT(All(), ElementsAre(buddy));
  EXPECT_TRUE(chat().HasBuddyVCardIndex());
  // The column reserved1 holds vCard_t, a semicolon and then reserved1Text: 5000000002 and "a;b"
  // become "5000000002;a;b". Reading must therefore split at the first semicolon and leave the
  // second one in the text.
  EXPECT_EQ(OpenContactDB().Value("select buddyTag, reserved1, reserved2, vCard_t from qoro_mm_buddy"),
            "1|5000000002;a;b|1|5000000002");

  // In the mode keyed by phone number this changes the key itself. The update has to find the row
  // by its jid and move it from 100 to 101, not leave a second contact behind.
  buddy.phoneNo = "101";
  buddy.department = "other";
  ASSERT_TRUE(chat().UpdateBuddies(buddy, true));
  RestartChat();
  Receiver receiver;
  // The first half read the contacts synchronously; this half uses the posted read, which must
  // return the same fields.
  ASSERT_TRUE(chat().AsynQueryAllBuddies(&receiver));
  WaitForWorkers();
  EXPECT_THAT(receiver.buddies, ElementsAre(buddy));
}

TEST_P(BuddyKeyModeTest, AContactKeepsOneRowWhileItTurnsSecureAndBack) {
  MMBuddyItem_s buddy = FullBuddy();
  // Both writing calls have the same signature, so a member pointer runs the same sequence through
  // each. The second round starts on the secure row that the first one left.
  for (const auto write :
       {&IQoroMobileMessengerData::AddOrUpdateBuddies, &IQoroMobileMessengerData::UpdateBuddies}) {
    // The sequence covers plain to secure, secure to secure, secure to plain and plain to secure.
    // The stored jid differs between the forms, so a lookup by one form alone would miss the row
    // and add another.
    for (const int64_t option : {int64_t{0}, kSecure, kSecure, int64_t{0}, kSecure}) {
      buddy.securityOption = option;
      // The name grows by one letter with each write, so a row left over from the step before
      // cannot pass for the new one.
      buddy.firstName += "n";
      ASSERT_TRUE((chat().*write)(buddy, false));
      EXPECT_THAT(All(), ElementsAre(buddy));
      // The left side is true when the column does not hold the plain jid, which has to be the
      // case exactly for the secure option.
      EXPECT_EQ(OpenContactDB().Value("select jid from qoro_mm_buddy") != buddy.jid.str(), option == kSecure);
    }
  }
  RestartChat();
  // The last write was a secure one, so the delete has to find the encrypted row from the plain
  // jid.
  EXPECT_TRUE(chat().DeleteBuddyByJid(buddy.jid));
  EXPECT_THAT(All(), IsEmpty());
}

TEST_P(BuddyKeyModeTest, AnUpdateWithoutJidGoesByPhoneNumber) {
  ASSERT_TRUE(chat().AddOrUpdateBuddies({.phoneNo = "1", .firstName = "old"}, false));
  // No row has the number 2. The call still succeeds, but an update does not insert, so the
  // stranger must not appear.
  ASSERT_TRUE(chat().UpdateBuddies({.phoneNo = "2", .firstName = "stranger"}, false));
  EXPECT_THAT(All(), ElementsAre(MMBuddyItem_s{.phoneNo = "1", .firstName = "old"}));
  ASSERT_TRUE(chat().UpdateBuddies({.phoneNo = "1", .firstName = "new"}, false));
  EXPECT_THAT(All(), ElementsAre(MMBuddyItem_s{.phoneNo = "1", .firstName = "new"}));
  // Without a jid and a phone number there is nothing to identify a contact by, and both calls
  // refuse it.
  EXPECT_FALSE(chat().UpdateBuddies({}, false));
  EXPECT_FALSE(chat().AddOrUpdateBuddies({}, false));
}

TEST_F(BuddyTest, OnlyTheTagsZeroAndOneMakeAContactSecure) {
  for (const int tag : {-1, 0, 1, 2}) {
    // The jid and the phone number get the same text, so comparing the two columns in SQL tells
    // whether the jid was stored plainly.
    const Text id = Dvn::IntToString(tag);
    ASSERT_TRUE(
        chat().AddOrUpdateBuddies({.jid = id, .phoneNo = id, .buddyTag = tag, .securityOption = 5}, false));
  }
  // Each row reads number, stored option, and 1 for a plain jid. The option 5 that was passed in
  // is not stored for any of them: tag 2 gives "2|0|1", while tag 1 gives "1|17|0".
  EXPECT_THAT(OpenContactDB().Rows("select phoneNo, securityOption, jid=phoneNo from qoro_mm_buddy"),
              UnorderedElementsAre("-1|0|1", "0|17|0", "1|17|0", "2|0|1"));
}

TEST_F(BuddyTest, AnUpdateMergesTheTwoRowsThatAnOlderFileHasForOneContact) {
  StartWith(kKeyedByJid);
  ASSERT_TRUE(chat().AddOrUpdateBuddies({.jid = "ann", .securityOption = kSecure}, false));
  // In this mode the key is the stored jid, so the encrypted row and this plain one can stand side
  // by side although they mean the same contact.
  OpenContactDB().Run("insert into qoro_mm_buddy (phoneNo, jid) values ('', 'ann');");
  const MMBuddyItem_s changed{.jid = "ann", .firstName = "Ann"};
  // The update has to deal with both forms of the jid. If it changed just the row that matches the
  // new form, the list below would hold two contacts.
  ASSERT_TRUE(chat().UpdateBuddies(changed, false));
  EXPECT_THAT(All(), ElementsAre(changed));
}

TEST_P(BuddyKeyModeTest, TheSearchFollowsAContact) {
  // Index rows are written by workers, so the wait belongs in front of the query and is kept
  // inside the helper.
  const auto indexRows = [&] {
    WaitForWorkers();
    return OpenIndexDB().Rows(
        "select jid, firstNameAndLastName, nickName, number from mm_buddy_index_cache_table");
  };
  MMBuddyItem_s buddy{.jid = "j",
                      .phoneNo = "1",
                      .firstName = "Ann",
                      .sipPhoneNO = "100",
                      .extraPhoneNumbers = {"200", ""},
                      .indexExtraText = "x"};
  ASSERT_TRUE(chat().AddOrUpdateBuddies(buddy, true));
  // The first column after the jid is first name, space and last name, so an empty last name
  // leaves "Ann ". An empty nickname is filled with that same text. The number column joins
  // sipPhoneNO, the extra numbers and indexExtraText with commas, and the empty extra number
  // yields the double comma.
  EXPECT_THAT(indexRows(), ElementsAre("j|Ann |Ann |100,200,,x"));

  // Name and stored form change in one write. The index must go on using the plain jid and replace
  // its row, so that the old name finds nothing.
  buddy.firstName = "Berta";
  buddy.securityOption = kSecure;
  ASSERT_TRUE(chat().AddOrUpdateBuddies(buddy, true));
  EXPECT_THAT(Search("Berta"), ElementsAre("j"));
  EXPECT_THAT(Search("Ann"), IsEmpty());

  // With true the update takes the contact out of the index while the table keeps it; the next
  // update, with false, puts it back under its new nickname.
  ASSERT_TRUE(chat().UpdateBuddies(buddy, /*removeFromIndex=*/true));
  EXPECT_THAT(indexRows(), IsEmpty());
  buddy.nickName = "Clara";
  ASSERT_TRUE(chat().UpdateBuddies(buddy, /*removeFromIndex=*/false));
  EXPECT_THAT(Search("Clara"), ElementsAre("j"));
  ASSERT_TRUE(chat().DeleteBuddyByJid("j"));
  EXPECT_THAT(indexRows(), IsEmpty());
}

TEST_F(BuddyTest, ContactsAreCountedRankedAndFoundByPhoneNumber) {
  // The times are inserted out of order, so the ranking below cannot come from the order of
  // insertion.
  for (const int time : {20, 30, 10}) {
    const Text id = Dvn::IntToString(time);
    ASSERT_TRUE(chat().AddOrUpdateBuddies({.jid = id, .phoneNo = id, .vCard_t = time}, false));
  }
  std::vector<MMBuddyItem_s*> top;
  // A limit of zero is refused and does not count as a request for an empty list.
  EXPECT_FALSE(chat().QueryTopBuddiesByVCardTime(0, top));
  ASSERT_TRUE(chat().QueryTopBuddiesByVCardTime(2, top));
  EXPECT_THAT(Receiver::Take(top),
              ElementsAre(Field(&MMBuddyItem_s::jid, "30"), Field(&MMBuddyItem_s::jid, "20")));

  // The record starts with a flag that the stored contact does not have, so the query has to
  // overwrite fields that are empty in the row. The failed query after the delete must then leave
  // the record as it was.
  MMBuddyItem_s reused{.reserved2Flag = 1};
  ASSERT_TRUE(chat().QueryBuddyByPhoneNo("10", reused));
  ASSERT_TRUE(chat().DeleteBuddyByPhoneNo("10"));
  EXPECT_FALSE(chat().QueryBuddyByPhoneNo("10", reused));
  EXPECT_EQ(reused, (MMBuddyItem_s{.jid = "10", .phoneNo = "10", .vCard_t = 10}));

  int64_t count = 0;
  ASSERT_TRUE(chat().GetBuddyCount(count));
  EXPECT_EQ(count, 2);
  // A row of an older writer, with NULL where this one writes texts.
  OpenContactDB().Run("insert into qoro_mm_buddy (phoneNo) values ('sparse');");
  // The record still holds jid "10" and time 10. NULL columns must reset such fields to their
  // defaults, or the old contact would shine through.
  ASSERT_TRUE(chat().QueryBuddyByPhoneNo("sparse", reused));
  EXPECT_EQ(reused, (MMBuddyItem_s{.phoneNo = "sparse"}));
  ASSERT_TRUE(chat().DeleteAllBuddies());
  EXPECT_THAT(All(), IsEmpty());
}

// Another process holds the contacts file's write lock, so that the writes of the contacts are refused:
// the index keeps what the table keeps.
TEST_F(BuddyTest, TheIndexFollowsOnlyTheContactsThatTheTableKept) {
  ASSERT_TRUE(chat().AddOrUpdateBuddies({.jid = "kept@x", .firstName = "kept"}, true));
  {
    // A second connection stands in for the other process. In SQLite "begin immediate" takes the
    // write lock at once, without a write, so reads by the store still work while its writes fail.
    RawDB other = OpenContactDB();
    other.Run("begin immediate;");
    clock.OnSleep([] {});
    EXPECT_FALSE(chat().AddOrUpdateBuddies({.jid = "refused@x", .firstName = "refused"}, true));
    // The flag is false, which would put the new name into the index; just the refused table write
    // keeps it out.
    EXPECT_FALSE(chat().UpdateBuddies({.jid = "kept@x", .firstName = "renamed"}, false));
    EXPECT_FALSE(chat().DeleteBuddyByJid("kept@x"));
    other.Run("rollback;");
    clock.OnSleep(nullptr);
  }
  EXPECT_THAT(Search("refused"), IsEmpty());
  EXPECT_THAT(Search("renamed"), IsEmpty());
  // This also shows that the refused delete left the index row in place.
  EXPECT_THAT(Search("kept"), ElementsAre("kept@x"));
  EXPECT_THAT(All(), ElementsAre(MMBuddyItem_s{.jid = "kept@x", .firstName = "kept"}));
}

TEST_F(BuddyTest, ARowWithoutPhoneNumberEndsAListButNotAPostedRead) {
  OpenContactDB().Run("insert into qoro_mm_buddy (phoneNo, jid) values ('1', 'a'), (null, 'b'), ('3', 'c');");
  std::vector<MMBuddyItem_s*> listed;
  // The synchronous list stops at the row with the NULL number and returns false, yet the contact
  // read before it has been handed out. A caller has to take over the items even after a failure.
  EXPECT_FALSE(chat().QueryAllBuddies(listed));
  EXPECT_THAT(Receiver::Take(listed), SizeIs(1));
  Receiver receiver;
  ASSERT_TRUE(chat().AsynQueryAllBuddies(&receiver));
  WaitForWorkers();
  // The posted read skips the row and goes on, so contacts 1 and 3 arrive.
  EXPECT_THAT(receiver.buddies, SizeIs(2));
}

TEST_F(BuddyTest, OldTablesAreUpgradedWithTheirContacts) {
  // The oldest layout, and one whose upgrade stopped half-way.
  for (const char* laterColumns : {"", ", buddyTag text default '', reserved1 text default ''"}) {
    StartWith(kKeyedByPhoneNo,
              Text("create table qoro_mm_buddy (phoneNo text primary key, jid text, firstName text,"
                   " lastName text, email text, picPath text, avatarUrl text") +
                  laterColumns + "); insert into qoro_mm_buddy (phoneNo, jid) values ('1', 'old');");
    // Writing a full contact needs all the later columns, so it fails if the upgrade left one out.
    ASSERT_TRUE(chat().AddOrUpdateBuddies(FullBuddy(), false));
    EXPECT_THAT(All(), ElementsAre(MMBuddyItem_s{.jid = "old", .phoneNo = "1"}, FullBuddy()));
  }
}

TEST_F(BuddyTest, AChangeToJidKeysSetsTheOldTableAsideAndIndexesTheNewOne) {
  StartWith(kKeyedByPhoneNo);
  ASSERT_TRUE(chat().AddOrUpdateBuddies(FullBuddy(), false));
  params.idKind = kKeyedByJid;
  RestartChat();
  EXPECT_THAT(All(), IsEmpty());
  // A second start in the same mode must change nothing more: the old table stays set aside under
  // its new name, with its contact.
  RestartChat();
  EXPECT_EQ(OpenContactDB().Value("select firstName from qoro_mm_buddy_v25"), "Ann");
  // In SQLite an index stays with a renamed table and its name is unique in the file. The old
  // table therefore has to give up this index before the new table can get it.
  EXPECT_EQ(
      OpenContactDB().Value("select tbl_name from sqlite_master where name='qoro_mm_buddy_vCard_t_index'"),
      "qoro_mm_buddy");
}

TEST_F(BuddyTest, ContactBitsAreReplacedAndStoredWithoutTheReservedTexts) {
  EXPECT_FALSE(chat().AddAsyncBuddy({}));
  ASSERT_TRUE(chat().AddAsyncBuddy({.jid = "a", .bitValues = 1}));
  // The second write replaces the bits and does not combine them, so bit 0 is gone afterwards. Bit
  // 40 shows that the value is kept in more than 32 bits.
  ASSERT_TRUE(chat().AddAsyncBuddy({.jid = "a", .reserved2 = "dropped", .bitValues = 1LL << 40}));
  RestartChat();
  Receiver receiver;
  ASSERT_TRUE(chat().AsynQueryAllAsyncBuddies(&receiver));
  WaitForWorkers();
  EXPECT_THAT(receiver.asyncBuddies, ElementsAre(AsyncBuddyItem_s{.jid = "a", .bitValues = 1LL << 40}));
}

TEST_F(BuddyTest, TheProtectorDecryptsWhereAnotherThreadCanReadTheContacts) {
  StartWith(kKeyedByJid);
  ServedElsewhere keys;
  // Despite its name, this call is how the tests hand the client a protector, here and further
  // down.
  client().MigrateForMeetingTrustCertData(&keys);
  ASSERT_TRUE(chat().AddOrUpdateBuddies({.jid = "ann", .phoneNo = "100", .securityOption = kSecure}, false));
  const int id = chat().AddSubscribeRequest({.requestid = "bob", .requestStatus = 0, .requestType = 1});
  ASSERT_GT(id, 0);
  // Each call waits for another thread to count the contacts and mark the request read.
  keys.beside = [chat = &chat(), id] {
    // If a read held the store's lock while it decrypts, these two calls could not finish beside
    // it. One reads and one writes, so a shared lock would not do either. The hook is set after
    // the writes above, since it needs the request's number.
    int64_t count = 0;
    return chat->GetBuddyCount(count) && chat->UpdateSubscribeRequestReadStatus(id);
  };

  EXPECT_THAT(All(), ElementsAre(Field(&MMBuddyItem_s::jid, "ann")));
  MMBuddyItem_s buddy;
  ASSERT_TRUE(chat().QueryBuddyByPhoneNo("100", buddy));
  EXPECT_EQ(buddy.jid, "ann");
  SubscribeRequestItem_s request;
  ASSERT_TRUE(chat().QuerySubscribeRequest(id, request));
  EXPECT_EQ(request.requestid, "bob");
  std::vector<SubscribeRequestItem_s*> requests;
  ASSERT_TRUE(chat().QueryAllSubscribeRequests(requests));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]->requestid, "bob");
  // The caller owns the items of a list; the other lists leave this to Receiver::Take.
  delete requests[0];
  Receiver receiver;
  ASSERT_TRUE(chat().AsynQueryAllBuddies(&receiver));
  WaitForWorkers();
  EXPECT_THAT(receiver.buddies, ElementsAre(Field(&MMBuddyItem_s::jid, "ann")));

  // Five reads came before, and each has to decrypt at least one value. The count guards against a
  // test that passes because the hook was not reached.
  EXPECT_GE(keys.calls, 5);
  EXPECT_FALSE(keys.unserved);
  keys.beside = nullptr;
  // The protector under test is a local object, so the fixture's own has to be back in place
  // before it goes out of scope.
  client().MigrateForMeetingTrustCertData(&protector());
}

// A host may free its protector once it has handed over another, or null: no thread is in it any more.
TEST_F(BuddyTest, AProtectorThatIsClearedIsNoLongerInUseWhenTheCallReturns) {
  StartWith(kKeyedByJid);
  ASSERT_TRUE(chat().AddOrUpdateBuddies({.jid = "ann", .securityOption = kSecure}, false));

  // Decrypts with the fixture's protector, but first waits for `release`.
  struct HeldProtector : Dvn::IDataProtector {
    explicit HeldProtector(Dvn::IDataProtector& keys) : keys(keys) {}
    bool EncryptEx(const Text& value, Text& out, int mode) override {
      return keys.EncryptEx(value, out, mode);
    }
    bool Encrypt(const Text& value, Text& out, int mode) override { return keys.Encrypt(value, out, mode); }
    bool Decrypt(const Text& text, Text& out, int mode) override {
      // Reports that a worker is inside and then blocks. The wait returns at once if release is
      // already true, so it does not matter which thread comes first.
      entered = true;
      entered.notify_all();
      release.wait(false);
      return keys.Decrypt(text, out, mode);
    }
    bool SupportsMode(int mode) override { return keys.SupportsMode(mode); }
    bool Encode(const Text& value, Text& out, int mode) override { return keys.Encode(value, out, mode); }

    Dvn::IDataProtector& keys;
    std::atomic<bool> entered = false;
    std::atomic<bool> release = false;
  } held(protector());
  client().MigrateForMeetingTrustCertData(&held);

  Receiver receiver;
  ASSERT_TRUE(chat().AsynQueryAllBuddies(&receiver));
  // From here on a worker is known to be inside Decrypt, so the call that clears the protector has
  // something to wait for.
  held.entered.wait(false);
  std::atomic<bool> cleared = false;
  // Clearing blocks until the worker is out, and the worker waits for a release that this test
  // gives further down. On the test's own thread the two would wait for each other for ever.
  std::thread host([&] {
    client().MigrateForMeetingTrustCertData(nullptr);
    cleared = true;
  });
  // Gives the other thread up to 10,000 turns to return too early. The loop is bounded because the
  // expected outcome is that nothing happens; a slow thread can hide an early return but cannot
  // make the test fail.
  for (int turn = 0; turn < 10'000 && !cleared; ++turn) std::this_thread::yield();
  EXPECT_FALSE(cleared) << "the worker is still decrypting";
  // The release must come before the join, which would otherwise not end.
  held.release = true;
  held.release.notify_all();
  host.join();

  WaitForWorkers();
  // The read that was under way still finishes with the protector it had begun with.
  EXPECT_THAT(receiver.buddies, ElementsAre(Field(&MMBuddyItem_s::jid, "ann")));
}

// As every stored text, a contact's jid ends at its first zero byte, also where the protector encrypts it:
// the secure and the plain form of one jid are one contact, and the jid up to that byte finds it.
TEST_P(BuddyKeyModeTest, AJidEndsAtItsFirstZeroByteInEitherForm) {
  using namespace std::string_literals;
  // The s suffix keeps all eight characters; a plain literal would be cut at the zero byte before
  // the store saw it.
  const Text cut("ann\0tail"s);
  // The second write uses 17 minus the first option, so the pair is plain then secure in one round
  // and secure then plain in the other.
  for (const int64_t first : {int64_t{0}, kSecure}) {
    ASSERT_TRUE(chat().AddOrUpdateBuddies({.jid = "ann", .phoneNo = "1", .securityOption = first}, false));
    ASSERT_TRUE(
        chat().AddOrUpdateBuddies({.jid = cut, .phoneNo = "1", .securityOption = kSecure - first}, false));
    EXPECT_THAT(All(), ElementsAre(Field(&MMBuddyItem_s::jid, Text("ann")))) << first;
    // Deleting with the uncut jid must cut it in the same way, or it would look for a key that no
    // row has.
    ASSERT_TRUE(chat().DeleteBuddyByJid(cut));
    EXPECT_THAT(All(), IsEmpty()) << first;
  }
  // An update by the jid up to that byte finds the secure contact.
  ASSERT_TRUE(chat().AddOrUpdateBuddies({.jid = cut, .phoneNo = "1", .securityOption = kSecure}, false));
  const MMBuddyItem_s changed{.jid = "ann", .phoneNo = "1", .firstName = "new", .securityOption = kSecure};
  ASSERT_TRUE(chat().UpdateBuddies(changed, false));
  EXPECT_THAT(All(), ElementsAre(changed));
}

// As every stored text, a request's ID that goes through the protector ends at its first zero byte.
TEST_F(BuddyTest, AProtectedRequestIDEndsAtItsFirstZeroByte) {
  using namespace std::string_literals;
  const Text cut("cut\0tail"s);
  // The two requests differ in requestStatus alone: with 1 the ID is stored as it is, with 0 it
  // goes through the protector. Both have to read back as "cut".
  const int plain = chat().AddSubscribeRequest({.requestid = cut, .requestStatus = 1, .requestType = 1});
  const int encrypted = chat().AddSubscribeRequest({.requestid = cut, .requestStatus = 0, .requestType = 1});
  ASSERT_GT(plain, 0);
  ASSERT_GT(encrypted, 0);
  for (const int id : {plain, encrypted}) {
    SubscribeRequestItem_s request;
    ASSERT_TRUE(chat().QuerySubscribeRequest(id, request));
    EXPECT_EQ(request.requestid, Text("cut")) << id;
  }
  // The update has its own way into the table and must cut the ID too.
  ASSERT_TRUE(
      chat().UpdateSubscribeRequest({.id = plain, .requestid = cut, .requestStatus = 2, .requestType = 1}));
  SubscribeRequestItem_s updated;
  ASSERT_TRUE(chat().QuerySubscribeRequest(plain, updated));
  EXPECT_EQ(updated.requestid, Text("cut"));
}

}  // namespace
}  // namespace qoro_data::test
