/*
 * Feeds awkward texts to every store as ids, contents, session ids and account names, and checks
 * that each is either refused or kept exactly. The fixture first writes a bystander entry under
 * "id0" in each store. Every test ends by restarting the stores and reading those entries back, so
 * damage to a neighbour shows even when the call itself looked fine.
 */
#include <filesystem>
#include <set>

#include "qdata/calendar/calendar_data.h"
#include "qdata/mail/mail_data.h"
#include "qdata/phone/pbx_data.h"
#include "qdata/phone/sip_call_data_storage.h"
#include "system/all_stores.h"

namespace qoro_data::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Taken as LIKE patterns, "%" and "_d0" would both match the bystander's "id0". The s suffix keeps
// the bytes after the zero, which a plain literal would lose on conversion.
const std::vector<Text> kHostileTexts = {
    "it's \"quoted\" `thrice`",
    "x' or '1'='1",
    "x\"; delete from sqlite_master; --",
    "%",
    "_d0",
    "../../escape",
    "cut\0tail"s,
    "\xff\xfe\xc0\xaf\xe2\x82",
    "%s%n%s%d",
    "(* NEAR/ OR \"",
    std::string(1 << 20, 'm'),
};

// Cut to 40 bytes so that the text of 1,048,576 bytes does not flood the failure output.
Text Shown(const Text& text) { return ::testing::PrintToString(text.str().substr(0, 40)); }

class HostileTextTest : public AllStoresTest {
 protected:
  HostileTextTest() {
    StartAll();
    for (const StoreProbe& store : stores) store.write("id0", "bystander");
    WaitForWorkers();
  }

  // Stopping first means the files are checked while closed, and the values then come from disk
  // and not from memory.
  void ExpectBystandersAfterRestart() {
    Stop();
    ExpectSoundFiles();
    StartAll();
    for (const StoreProbe& store : stores) EXPECT_EQ(store.read("id0"), "bystander") << store.name;
  }

  std::set<std::string> FilesOutsideTheDataFolder() const {
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder.Path().str())) {
      // The added slash lets the data folder's own entry match a DataDir() that ends in one.
      if (!(entry.path().string() + "/").starts_with(DataDir().str())) paths.insert(entry.path());
    }
    return paths;
  }
};

TEST_F(HostileTextTest, IsRefusedOrStoredFaithfully) {
  int number = 0;
  for (const Text& hostile : kHostileTexts) {
    const Text id = "plain" + Dvn::IntToString(++number);
    for (const StoreProbe& store : stores) {
      SCOPED_TRACE(store.name + (" with " + Shown(hostile)));
      // Nothing has this id yet, so any value found means that the text was read as a pattern or
      // as SQL.
      EXPECT_EQ(store.read(hostile), std::nullopt);
      const bool tookID = store.write(hostile, id);
      const bool tookText = store.write(id, hostile);
      store.search(hostile);
      WaitForWorkers();
      EXPECT_EQ(store.read(hostile), tookID ? std::optional(id) : std::nullopt);
      // An accepted "cut\0tail" must read back as "cut", and a refused write must leave no entry.
      const std::optional<Text> stored = store.read(id);
      // A text ends at its first zero byte.
      EXPECT_TRUE(tookText ? stored == hostile.c_str() : !stored) << Shown(stored.value_or("nothing"));
    }
  }
  ExpectBystandersAfterRestart();
}

// These become the names of tables.
TEST_F(HostileTextTest, ASessionIDReachesOnlyItsOwnSession) {
  for (const Text& session : kHostileTexts) {
    SCOPED_TRACE(Shown(session));
    MMMessageItem_s message = RichMessage("id0", "hostile");
    message.buddyID = message.sessionID = session;
    const bool took = chat().InsertMessage(message);
    WaitForWorkers();
    EXPECT_EQ(chat().QueryMessage(session, "id0", message, false), took);

    qSipMessageItemData sms;
    sms.message_id = "id0";
    sms.session_id = session;
    sms.msg_text = "hostile";
    IPBXMessageTable& table = *client().GetSipCallDataStorage()->GetMessageTableOfSession(session);
    const bool added = table.AddMessage(&sms);
    EXPECT_EQ(table.QueryMessage("id0", &sms), added);
  }
  ExpectBystandersAfterRestart();
}

// These become the names of folders and files.
TEST_F(HostileTextTest, AnAccountNameStaysInsideTheDataFolder) {
  const std::set<std::string> before = FilesOutsideTheDataFolder();
  // In "x/../../escape" the first ".." only cancels "x"; the second one climbs out.
  for (const Text name : {"..", "../escape", "x/../../escape", "/../escape", "../../../data"}) {
    IMTableMgrInitParam account = params;
    account.primaryId = account.secondaryId = name;
    // Results are ignored from here on: a name may be refused or accepted, as long as no path
    // outside changes.
    chat().Init(account);

    SipDBInitInfo keys = PhoneKeys(kSipMainDB);
    keys.encKeyInfo->jid = keys.enc2KeyInfo->jid = keys.enc3KeyInfo->jid = name;
    SecretText keyInUse;
    client().GetSipCallDataStorage()->Release();
    client().GetSipCallDataStorage()->Initialize(keys, keyInUse);

    client().GetMailData()->Init("", name, name, "passphrase");
    client().GetMailData()->Init(name, kJid, "U2", "passphrase");
    client().GetCalendarDBData()->Init(name);
    client().MoveUserFolder(kJid, kJid, name);
    WaitForWorkers();
    ASSERT_EQ(FilesOutsideTheDataFolder(), before) << name;
  }
  ExpectBystandersAfterRestart();
}

}  // namespace
}  // namespace qoro_data::test
