/*
 * Times the chat module storing contacts, storing group members and loading contacts, against
 * plain SQLite statements that do the same work on a file of their own. Each round builds a fresh
 * Roster, which opens the module's account, copies its still empty contact file for the floor and
 * makes one list of contacts that both sides write. The cases then hand round.Pair two callables,
 * the module's work first and the floor's second. Filling the files for the load case happens
 * before its timing starts.
 */
#include <optional>

#include "module_host.h"
#include "platform/threads.h"
#include "qdata/chat/messenger_data.h"
#include "storage/protector.h"
#include "storage/runner/runner.h"
#include "storage/sql/sql.h"

namespace qoro_data::bench {
namespace {

constexpr char kKey[] = "the key of the contact cases";
constexpr size_t kContacts = 10'000;

// An open chat account, and for the floor a copy of its empty contact file with the same settings.
struct Roster {
  explicit Roster(const Round& round) : host(round), chat(*host.client().GetMobileMessengerData()) {
    IMTableMgrInitParam params{.secondaryId = "me@example.com", .idKind = 1, .encrypted = 1, .key = kKey};
    Text path;
    Require(chat.Init(params) && chat.GetLegacyDBPath(params, path, true), "creating the chat files");
    // Closed before the copy, so that the copy is taken of a file at rest, and opened again
    // afterwards with the same parameters.
    chat.Uninit();
    Require(CopyDBFile(path, round.Path("floor.db")) && chat.Init(params), "copying the contact file");
    // What Init has posted must not run into the timed work.
    chat.GetSQLOperationRunner()->WaitForPosted();
    // The runners are drained first and this thread's messages last, as posted work may leave
    // results for this thread.
    chat.GetIndexSQLOperationRunner()->WaitForPosted();
    ulk::run_pending_messages();
    floor.emplace(DBFile{round.Path("floor.db"), kKey});
    DBPerformanceTuning(floor->Handle(), SyncType::kNormal, nullptr, /*wal=*/true);

    for (size_t n = 0; n < kContacts; ++n) {
      // Gives scattered but distinct numbers, as 7919 shares no factor with 10,000: n = 1 gives
      // 107919 and n = 2 gives 105838. So no contact replaces another, and the jids do not arrive
      // in sorted order.
      const Text number = Dvn::UInt64ToString(100'000 + n * 7919 % kContacts);
      buddies.push_back({.jid = "contact-" + number + "@chat.example.com",
                         .phoneNo = "+1555" + number,
                         .firstName = "Ada",
                         .lastName = "Lovelace " + number,
                         .email = number + "@example.com",
                         .avatarUrl = "https://pictures.example.com/avatars/" + number + ".png",
                         .vCard_t = static_cast<int64_t>(1'700'000'000 + n),
                         .companyName = "Analytical Engines",
                         .jobTitle = "Programmer",
                         .department = "Research"});
    }
  }

  // One transaction holds all the contacts, as in StoreBare, so neither side pays for a commit per
  // contact.
  void Store() {
    Require(chat.BeginTransaction(), "begin");
    for (const auto& buddy : buddies) Require(chat.AddOrUpdateBuddies(buddy, false), "adding a contact");
    Require(chat.CommitTransaction(), "commit");
  }

  // The same statements. With a protector the store looks for each jid's encrypted form, which the host's
  // protector makes for the floor too.
  void StoreBare(bool withProtector = false) {
    // Names no columns, so the 37 values below must stand in the table's order. vCard_t goes in
    // twice: for the first contact as the text "1700000000;" and, last, as the number.
    sqlite3_stmt* insert =
        floor->Prepare("insert or replace into qoro_mm_buddy values (" + Placeholders(37) + ");");
    sqlite3_stmt* findOtherForm = floor->Prepare("select 1 from qoro_mm_buddy where jid=?;");
    floor->Run("begin;");
    for (const auto& b : buddies) {
      if (withProtector) Execute(findOtherForm, SQLEncrypt(b.jid, 0));
      Execute(insert, b.phoneNo, b.jid, b.firstName, b.lastName, b.email, b.picPath, b.avatarUrl, "0",
              std::to_string(b.vCard_t) + ";", "0", b.reserve3, b.reserve4, b.userOption, b.activePC,
              b.activeMobile, b.accList, b.activePad, b.buddyType, b.cmdPrefix, b.dl_curr_v,
              b.dl_prev_sync_time, b.meetingNumber, b.vanityUrl, b.countryCode, b.phoneNumber, b.signature,
              b.sipPhoneNO, b.pbxNO, b.securityOption, b.accountStatus, b.introduction, b.nickName,
              b.companyName, b.jobTitle, b.location, b.department, b.vCard_t);
    }
    floor->Run("commit;");
  }

  // Declared first, as chat is a reference obtained from its client; so it is also destroyed last.
  ModuleHost host;
  IQoroMobileMessengerData& chat;
  // Optional because its file exists only once the constructor has copied it.
  std::optional<BareDB> floor;
  std::vector<MMBuddyItem_s> buddies;
};

void StoreContacts(Round& round, bool withProtector) {
  Roster roster(round);
  // Comes after the roster is built, so both cases create and copy their files under the same
  // conditions.
  if (!withProtector) roster.host.client().MigrateForMeetingTrustCertData(nullptr);
  round.Pair([&] { roster.Store(); }, [&] { roster.StoreBare(withProtector); });
}

const Case kStore("chat/store contacts", 1.3, [](Round& round) { StoreContacts(round, true); });
const Case kStorePlain("chat/store contacts, no protector", 1.3,
                       [](Round& round) { StoreContacts(round, false); });

const Case kStoreMembers("chat/store group members in one call", 1.3, [](Round& round) {
  Roster roster(round);
  std::vector<GroupMemberItem_s> members;
  // The contact's vCard_t serves as the join time, 1,700,000,000 and upwards.
  for (const auto& buddy : roster.buddies) members.push_back({buddy.jid, buddy.vCard_t});
  const Text groupID = "engines@conference.example.com";
  sqlite3_stmt* insert =
      roster.floor->Prepare("insert into qoro_mm_groupmember (groupID,buddyID,jointime) values (?,?,?);");

  round.Pair([&] { Require(roster.chat.AddGroupMembers(groupID, members), "adding the members"); },
             [&] {
               roster.floor->Run("begin;");
               for (const auto& member : members) Execute(insert, groupID, member.buddyID, member.jointime);
               roster.floor->Run("commit;");
             });
});

struct LoadedBuddies : IBuddyDataCallBack {
  void OnBuddiesResult(const std::vector<MMBuddyItem_s*>& result) override {
    // Takes ownership of the raw pointers, so the contacts are freed with this object.
    buddies.emplace(result.begin(), result.end());
  }

  // Empty until the callback has run, which tells a result without contacts from one that is still
  // to come.
  std::optional<std::vector<std::unique_ptr<MMBuddyItem_s>>> buddies;
};

const Case kLoad("chat/load contacts", 1.5, [](Round& round) {
  Roster roster(round);
  roster.Store();
  roster.StoreBare();
  sqlite3_stmt* select = roster.floor->Prepare("select * from qoro_mm_buddy;");
  for (int pass = 0; pass < 3; ++pass) {
    round.Pair(
        [&] {
          // Lives inside the timed callable, so freeing the loaded contacts counts towards the
          // module's time. The loop below keeps it alive until the callback has used it.
          LoadedBuddies loaded;
          Require(roster.chat.AsynQueryAllBuddies(&loaded), "asking for the contacts");
          while (!loaded.buddies) ulk::run_pending_messages(std::chrono::seconds(1));
          Require(loaded.buddies->size() == kContacts, "loading the contacts");
        },
        [&] { Require(Drain(select) == kContacts, "loading the contacts"); });
  }
});

}  // namespace
}  // namespace qoro_data::bench
