/*
 * Opens the phone store with changing sets of key records and checks which file and key it ends up
 * with, and that the calls survive the change. A test usually leaves a filled, closed database
 * through CreateWithCalls, opens it again with other records from KeysUpTo, and lets
 * ExpectEverythingIn judge the result and close the store. The fixture's members carry the state
 * in between: keyInUse is set by Open, appliedTags collects the tags reported to the host, and
 * onKeyApplied gives the host's answer. Other tests put a fault between the two openings, such as
 * a size limit, a directory in the way or a damaged table.
 */
#include <filesystem>

#include "phone_fixture.h"
#include "platform/files.h"
#include "support/failing_read.h"
#include "support/file_checks.h"

namespace qoro_data::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr char kEnc[] = "qoro.sip.enc.db";
constexpr char kEnc2[] = "qoro.sip.enc2.db";
constexpr char kEnc3[] = "qoro.sip.enc3.db";

// `generations` holds the digits of the records to give: 2 for "enc2", 3 for "enc3", 4 for the next key.
class PhoneKeys : public PhoneTest {
 protected:
  // Starts from one key of each generation and takes away what the digits don't name; the enc
  // record stays in any case. "34" thus gives enc, enc3 and the next key without enc2, and ""
  // gives enc alone.
  SipDBInitInfo KeysUpTo(std::string_view generations) {
    SipDBInitInfo init = Keys();
    if (generations.find('2') == std::string_view::npos) init.enc2KeyInfo = {};
    if (generations.find('4') != std::string_view::npos)
      init.enc3NextKeyInfo = Enc3Key("next", "next-secret");
    if (generations.find('3') == std::string_view::npos) init.enc3KeyInfo = {};
    return init;
  }

  // Leaves a closed database that is larger than SQLite's shared-memory file.
  void CreateWithCalls(std::string_view generations) {
    ASSERT_TRUE(Open(KeysUpTo(generations)) && Phone().BeginTransaction());
    qSipCallHistoryItemDataNew call;
    // 200 calls of 500 characters make 100,000 bytes of text, which also puts the file above the
    // 64 KiB limit that AFailedCopyKeepsTheSourceInUse sets.
    call.personFrom = std::string(500, 'x');
    for (int n = 0; n < kCalls; ++n) {
      call.id = Dvn::IntToString(n);
      ASSERT_TRUE(Phone().AddCallLogNew(call, false));
    }
    ASSERT_TRUE(Phone().CommitTransaction() && Phone().Release());
    // Creating an enc3 file already reports "current". Forgetting it here lets the tests compare
    // only the tags of the later openings.
    appliedTags.clear();
  }

  size_t CallCount() {
    RecordList<qSipCallHistoryItemDataNew> calls;
    EXPECT_TRUE(Phone().QueryAllCallLogNew(calls, false));
    return calls.size();
  }

  // Closes the database, which must hold every call, be the user's only file and have no copy left over.
  void ExpectEverythingIn(const char* file, const char* key) {
    // keyInUse still holds what the last Open wrote, so this has to be called before another
    // opening.
    EXPECT_EQ(keyInUse, key);
    EXPECT_EQ(CallCount(), kCalls);
    // The files are listed after the close, because an open database may have its log and
    // shared-memory files beside it.
    Phone().Release();
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(PhoneRoot().str())) {
      // Directories are passed over, which lets a test block a file name with a directory and
      // still use this check.
      if (entry.is_regular_file()) files.push_back(entry.path().filename());
    }
    EXPECT_THAT(files, ElementsAre(file));
    // Reads the file with the given key through a connection of its own, so the answer doesn't
    // depend on what the store believes about its key.
    EXPECT_EQ(RawDB({PhonePath(file), key}).Value("pragma integrity_check;"), "ok");
  }

  static constexpr int kCalls = 200;
};

// One reopening: the records before and after it, the host's answer, and the file, key and
// reported tags that must come of it. `before` and `after` are digits for KeysUpTo.
struct Road {
  const char* name;
  const char* before;
  const char* after;
  bool hostAccepts;
  const char* file;
  const char* key;
  std::vector<Text> tags;
};

class PhoneKeyRoads : public PhoneKeys, public testing::WithParamInterface<Road> {};

TEST_P(PhoneKeyRoads, KeepEveryRow) {
  CreateWithCalls(GetParam().before);
  // Set after CreateWithCalls, so a refusal meets the second opening only and the first file is
  // still created under the default answer, true.
  onKeyApplied = [] { return GetParam().hostAccepts; };
  ASSERT_TRUE(Open(KeysUpTo(GetParam().after)));
  ExpectEverythingIn(GetParam().file, GetParam().key);
  EXPECT_EQ(appliedTags, GetParam().tags);
}

// A refused key is in the tags too, since the host is told of it before it answers; the file and
// key then stay those of `before`. Moves to enc2 report nothing, as its record has no callback.
// The next key changes the key but not the file name: "Enc3ToNextKey" ends in the enc3 file with
// "next-secret".
INSTANTIATE_TEST_SUITE_P(
    , PhoneKeyRoads,
    testing::Values(Road{"EncStays", "", "", true, kEnc, kEncKey, {}},
                    Road{"EncToEnc2", "", "2", true, kEnc2, kEnc2Key, {}},
                    Road{"EncToEnc3", "", "23", true, kEnc3, kEnc3Key, {"current"}},
                    Road{"EncToEnc3Refused", "", "23", false, kEnc, kEncKey, {"current"}},
                    Road{"Enc2Stays", "2", "2", true, kEnc2, kEnc2Key, {}},
                    Road{"Enc2ToEnc3", "2", "23", true, kEnc3, kEnc3Key, {"current"}},
                    Road{"Enc2ToEnc3Refused", "2", "23", false, kEnc2, kEnc2Key, {"current"}},
                    Road{"Enc3Stays", "3", "23", true, kEnc3, kEnc3Key, {}},
                    Road{"Enc3ToNextKey", "3", "34", true, kEnc3, "next-secret", {"next"}},
                    Road{"Enc3ToNextKeyRefused", "3", "34", false, kEnc3, kEnc3Key, {"next"}}),
    [](const auto& test) { return test.param.name; });

TEST_F(PhoneKeys, AHostMayDropItsRecordsOnceToldOfTheNewKey) {
  CreateWithCalls("3");
  SipDBInitInfo init = KeysUpTo("34");
  // `init` is the very object that Open was given by reference. Emptying it releases the records
  // in the middle of the opening, so the store can't go back to them for the key or the callback
  // afterwards.
  onKeyApplied = [&init] {
    init = {};
    return true;
  };
  ASSERT_TRUE(Open(init));
  ExpectEverythingIn(kEnc3, "next-secret");
}

TEST_F(PhoneKeys, AFailedCopyKeepsTheSourceInUse) {
  CreateWithCalls("");
  for (const char* generations : {"2", "23"}) {
    // 64 KiB is less than the 100,000 bytes of call text, so no full copy can be written. SQLite's
    // shared-memory file, 32 KiB at first, still fits, and so the source itself can be opened.
    const FileSizeLimit fullDisk(64 * 1024);
    ASSERT_TRUE(Open(KeysUpTo(generations)));
    ExpectEverythingIn(kEnc, kEncKey);
  }
  // The second pass would move to enc3, whose record has a callback. The host must not hear of a
  // key whose copy was never finished.
  EXPECT_THAT(appliedTags, IsEmpty());
}

TEST_F(PhoneKeys, AFailedRenameKeepsTheSourceInUse) {
  CreateWithCalls("");
  // A file can't be renamed over a directory, and the inner directory keeps the outer one from
  // being removed as an empty one.
  for (const char* target : {kEnc2, kEnc3})
    std::filesystem::create_directories(PhonePath(target).str() + "/in the way");
  for (const char* generations : {"2", "23"}) {
    ASSERT_TRUE(Open(KeysUpTo(generations)));
    ExpectEverythingIn(kEnc, kEncKey);
  }
  EXPECT_THAT(appliedTags, IsEmpty());
}

TEST_F(PhoneKeys, TheHostIsToldOfTheOldKeyAgainWhenTheRekeyedCopyCannotBeMovedIntoPlace) {
  CreateWithCalls("3");
  // Takes the new copy away after the store has made it and before it is moved into place. By then
  // the host has been told "next", so the store has to report "current" again, or the host would
  // keep a key that doesn't open the file.
  onKeyApplied = [this] {
    RemoveDatabase(PhonePath(kEnc3) + ".rekeyed");
    return true;
  };
  ASSERT_TRUE(Open(KeysUpTo("34")));
  ExpectEverythingIn(kEnc3, kEnc3Key);
  EXPECT_THAT(appliedTags, ElementsAre("next", "current"));
}

TEST_F(PhoneKeys, AChangeOfKeyThatEndedWhileTheHostWasAskedKeepsEveryRowWhicheverKeyTheHostNoted) {
  namespace fs = std::filesystem;
  CreateWithCalls("3");
  const std::string atTheEnd = folder.Path("at the end").str();
  // fs::copy returns void, hence the comma before `true`. The copy holds the folder as it is while
  // the host is being asked, which is what a process that ended at this moment would leave.
  onKeyApplied = [&] { return fs::copy(PhoneRoot().str(), atTheEnd, fs::copy_options::recursive), true; };
  ASSERT_TRUE(Open(KeysUpTo("34")) && Phone().Release());
  // A further call of the old callback would copy onto files that already exist, which fs::copy
  // reports as an error.
  onKeyApplied = [] { return true; };

  // The host may have saved the new key before the end or not. Both cases start from the same
  // saved folder, and the record then names only the key that the host noted.
  for (const char* noted : {"next-secret", kEnc3Key}) {
    fs::remove_all(PhoneRoot().str());
    fs::copy(atTheEnd, PhoneRoot().str(), fs::copy_options::recursive);
    SipDBInitInfo init = Keys();
    init.enc3KeyInfo->key = noted;
    ASSERT_TRUE(OpenOnceTheCheckTells(init));
    ExpectEverythingIn(kEnc3, noted);
  }
}

TEST_F(PhoneKeys, RowsThatAreOnlyInTheWriteAheadLogAreCarriedOverToo) {
  CreateWithCalls("");
  // This connection stays open to the end of the test. Closing the last connection would let
  // SQLite move the row from the log into the database file, and a carry-over that copies the file
  // alone would then pass as well.
  RawDB otherProcess({PhonePath(kEnc), kEncKey});
  otherProcess.Run("insert into call_history_new (id) values ('late');");
  ASSERT_TRUE(Open());
  EXPECT_EQ(keyInUse, kEnc3Key);
  EXPECT_EQ(CallCount(), kCalls + 1);
}

TEST_F(PhoneKeys, AFileThatCannotBeReadForNowIsNeitherReplacedNorHidden) {
  CreateWithCalls("");
  const std::string inTheWay = PhonePath(kEnc).str() + "-wal";
  // With a directory in the place of the log, SQLite can't read the database although the file is
  // sound. Open has to fail here; taking the file for damaged, or starting a newer one, would lose
  // the calls that the last check counts.
  std::filesystem::create_directory(inTheWay);
  EXPECT_FALSE(Open());
  std::filesystem::remove(inTheWay);
  ASSERT_TRUE(Open());
  ExpectEverythingIn(kEnc3, kEnc3Key);
}

TEST_F(PhoneKeys, TheModulesUninitClosesTheFileAndKeepsADamagedOne) {
  CreateWithCalls("3");
  DamageTable({PhonePath(kEnc3), kEnc3Key}, "call_history_new");
  ASSERT_TRUE(Open());
  // Fetched before the damage is met and used again after Uninit, where the object must still
  // answer with false.
  IPBXMessageTable* const messages = Phone().GetLocalMessageTable();
  // The clear is the first call to touch the damaged table. It must fail and also leave the store
  // invalid.
  EXPECT_FALSE(Phone().ClearAllCallLogNew(false) || Phone().IsDBValid());
  client().Uninit(false);
  EXPECT_FALSE(messages->AddMessage(Message("m", "s", "late").get()));
  EXPECT_TRUE(FileHasData(PhonePath(kEnc3)));
  // A log left beside the file would show that the database was not closed.
  EXPECT_FALSE(FileExists(PhonePath(kEnc3) + "-wal"));
}

TEST_F(PhoneKeys, TheFlagsDecideWhetherAKeyIsAppliedAndReported) {
  SipDBInitInfo init = KeysUpTo("234");
  // With neither enc3 key allowed, enc2 is the newest one that may be used, and it has no callback
  // to report to.
  init.enc3KeyInfo->canApply = init.enc3NextKeyInfo->canApply = false;
  ASSERT_TRUE(Open(init));
  EXPECT_EQ(keyInUse, kEnc2Key);
  EXPECT_THAT(appliedTags, IsEmpty());

  // These records allow enc3, so the file moves there and "current" is reported once. The next
  // opening changes nothing, and the second "current" comes from notifyIfCurrent alone, even
  // though canApply is still false in `init`.
  ASSERT_TRUE(Open());
  init.enc3KeyInfo->notifyIfCurrent = true;
  ASSERT_TRUE(Open(init));
  EXPECT_EQ(keyInUse, kEnc3Key);
  EXPECT_THAT(appliedTags, ElementsAre("current", "current"));
}

TEST_F(PhoneKeys, AFileThatNoKeyOpensIsReplaced) {
  CreateWithCalls("3");
  SipDBInitInfo init = Keys();
  init.enc3KeyInfo = Enc3Key("fresh", "fresh-secret");
  // The opening may be tried several times, yet "fresh" must be reported only once.
  ASSERT_TRUE(OpenOnceTheCheckTells(init));
  EXPECT_EQ(CallCount(), 0u);
  EXPECT_EQ(Phone().GetJid(), kJid);
  EXPECT_THAT(appliedTags, ElementsAre("fresh"));
}

TEST_F(PhoneKeys, TheFinalPhraseOpensTheOldestFileAndCreatesNone) {
  EXPECT_FALSE(Phone().InitializeWithFinalPhrase(kJid, kEncKey));
  CreateWithCalls("");
  // The enc3 file now holds plain text. The phrase has to open the enc file all the same, without
  // being stopped by a newer name.
  WriteFile(PhonePath(kEnc3), "newer");
  ASSERT_TRUE(Phone().InitializeWithFinalPhrase(kJid, kEncKey));
  EXPECT_EQ(CallCount(), kCalls);
  EXPECT_EQ(Phone().GetDBDir(), PhonePath(""));
}

TEST_F(PhoneKeys, ACarryOverThatEndedBeforeTheOlderFileWentIsFinishedAtTheNextStart) {
  // The hook's lambda captures nothing, so it reaches the name through static storage.
  static std::string older;
  const struct {
    const char* before;
    const char* after;
    const char* from;
    const char* to;
    const char* key;
  } roads[] = {{"", "2", kEnc, kEnc2, kEnc2Key},
               {"2", "23", kEnc2, kEnc3, kEnc3Key},
               {"", "3", kEnc, kEnc3, kEnc3Key}};
  for (const auto& road : roads) {
    SCOPED_TRACE(road.to);
    std::filesystem::remove_all(PhoneRoot().str());
    CreateWithCalls(road.before);
    older = road.from;
    // Only a change without a target name fails, and only for the older file. Renames go on, so
    // the new file gets into place while the old one stays.
    SetNameChangeFailsHook(
        [](const char* from, const char* to) { return !to && std::string_view(from).ends_with(older); });
    ASSERT_TRUE(Open(KeysUpTo(road.after)));
    SetNameChangeFailsHook(nullptr);
    EXPECT_EQ(CallCount(), kCalls);
    ASSERT_TRUE(FileHasData(PhonePath(road.from)));

    // A phrase that opens neither file deletes none of them.
    EXPECT_FALSE(Phone().InitializeWithFinalPhrase(kJid, "another phrase"));
    EXPECT_TRUE(FileHasData(PhonePath(road.from)) && FileHasData(PhonePath(road.to)));

    // The second start finds both files. It has to ask the host again for an enc3 target, then
    // remove the older file, which ExpectEverythingIn checks by allowing one file only.
    appliedTags.clear();
    ASSERT_TRUE(Open(KeysUpTo(road.after)));
    if (road.to == std::string_view(kEnc3)) {
      EXPECT_THAT(appliedTags, ElementsAre("current"));
    }
    ExpectEverythingIn(road.to, road.key);
  }
}

TEST_F(PhoneKeys, InvalidRecordsCloseAndCreateNothingAndTheLogSaysWhatIsMissing) {
  const Text outside = "../outside";
  // Each entry spoils one thing in a full set of records and names the log line that it must
  // cause. The jid with a zero byte is built with its length, 3, because a plain literal would end
  // at "a".
  const struct {
    std::function<void(SipDBInitInfo&)> fault;
    const char* logged;
  } faults[] = {
      {[](SipDBInitInfo& init) { init.encKeyInfo = {}; }, "ValidateInitInfo encKeyInfo is missing"},
      {[](SipDBInitInfo& init) { init.encKeyInfo->key = ""; },
       "ValidateInitInfo encKeyInfo has no valid key"},
      {[](SipDBInitInfo& init) { init.enc2KeyInfo->jid = "someone else"; },
       "ValidateInitInfo enc2KeyInfo names another jid or dbType than encKeyInfo"},
      {[](SipDBInitInfo& init) { init.enc3KeyInfo->dbType = kSipIndexDB; },
       "ValidateInitInfo enc3KeyInfo names another jid or dbType than encKeyInfo"},
      {[](SipDBInitInfo& init) { init.enc3KeyInfo->keyTag = ""; },
       "ValidateInitInfo enc3KeyInfo has no valid keyTag"},
      {[](SipDBInitInfo& init) { init.enc3KeyInfo->onKeyApplied = {}; },
       "ValidateInitInfo enc3KeyInfo has no valid onKeyApplied"},
      {[this](SipDBInitInfo& init) { init.enc3NextKeyInfo = Enc3Key("next", ""); },
       "ValidateInitInfo enc3NextKeyInfo has no valid key"},
      {[&](SipDBInitInfo& init) { init = Keys(kSipMainDB, outside); },
       "ValidateInitInfo encKeyInfo has no valid jid"},
      {[&](SipDBInitInfo& init) { init = Keys(kSipMainDB, std::string("a\0b", 3)); },
       "ValidateInitInfo encKeyInfo has no valid jid"},
  };
  // Opened with valid records first: the store must still be valid after the refused openings
  // below.
  ASSERT_TRUE(Open());
  for (const auto& [fault, logged] : faults) {
    SipDBInitInfo init = Keys();
    fault(init);
    log.Clear();
    EXPECT_FALSE(Open(init));
    EXPECT_FALSE(Index().Init(init));
    // Two lines, one from the phone store and one from the index, which both check the records.
    EXPECT_EQ(log.Count(logged), 2u) << logged;
  }
  EXPECT_FALSE(log.Contains(kEncKey) || log.Contains(kEnc2Key) || log.Contains(kEnc3Key));
  EXPECT_FALSE(Phone().InitializeWithFinalPhrase(outside, kEncKey));
  EXPECT_TRUE(Phone().IsDBValid());
  // The jid "../outside" joined to the root and "_sip" would name this folder, beside the root
  // instead of in it.
  EXPECT_FALSE(std::filesystem::exists(PhoneRoot().str() + "/../outside_sip"));

  // Quotes and dots within a name are allowed; they become part of the folder's name as they
  // stand.
  ASSERT_TRUE(Open(Keys(kSipMainDB, "o'ne\"..")));
  EXPECT_TRUE(FileHasData(PhoneRoot() + "/o'ne\".._sip/" + kEnc3));
}

// As the guide for hosts has it: the oldest generation's record is always given, here with the newest key.
TEST_F(PhoneKeys, AFirstStartWithTheOldestAndTheNewestRecordCreatesTheNewestFile) {
  for (const uint32_t type : {kSipMainDB, kSipIndexDB}) {
    SipDBInitInfo init{.enc3KeyInfo = Enc3Key("current", kEnc3Key, type)};
    EXPECT_FALSE(type == kSipMainDB ? Open(init) : Index().Init(init));
    EXPECT_TRUE(log.Contains("ValidateInitInfo encKeyInfo is missing"));
    // The oldest record carries the newest key here, and the file created is still the enc3 one.
    init.encKeyInfo = std::make_shared<SipDBKeyInfo>(SipDBKeyInfo{kJid, type, kEnc3Key});
    EXPECT_TRUE(type == kSipMainDB ? Open(init) : Index().Init(init));
  }
  EXPECT_EQ(keyInUse, kEnc3Key);
  // One report from the phone store and one from the index; the refused openings add none.
  EXPECT_THAT(appliedTags, ElementsAre("current", "current"));
  EXPECT_TRUE(FileHasData(PhonePath(kEnc3)) && FileHasData(PhonePath("qoro.sip.index.enc3.db")));
}

TEST_F(PhoneKeys, WithoutAFolderFromTheHostTheFilesLieInTheDataDirectory) {
  // Undoes the folder that the fixture's constructor set, before the first opening.
  Dvn::CFileName::SetSpecialDirectory(Dvn::SpecialDirectory::kPhoneData, "");
  ASSERT_TRUE(Open());
  EXPECT_TRUE(FileHasData(DataDir() + kJid + "_sip/" + kEnc3));
}

// Either ends a statement in SQLITE_CORRUPT while the file is sound, as when a new module opens the store.
TEST_F(PhoneKeys, NoFailureOfTheMomentCostsACall) {
  CreateWithCalls("3");
  for (const Strike& strike : {kShortRead, kCipherFailure}) {
    StrikeEach(
        strike,
        [&] {
          // The results are not looked at, since a strike may fail any of these calls. What counts
          // is the check after it, which reads the file in a new module and needs all 200 calls.
          Open(KeysUpTo("3"));
          RecordList<qSipCallHistoryItemDataNew> calls;
          Phone().QueryAllCallLogNew(calls, false);
          Phone().Release();
        },
        [&] {
          Restart();
          ASSERT_TRUE(Open(KeysUpTo("3")));
          EXPECT_EQ(CallCount(), kCalls);
          Phone().Release();
          Restart();
        },
        /*every=*/13);
  }
}

TEST_F(PhoneKeys, DamageStopsTheStoreUntilTheNextInitialisationStartsAnEmptyFile) {
  CreateWithCalls("3");
  DamageTable({PhonePath(kEnc3), kEnc3Key}, "call_history_new");
  // The opening succeeds because the damage lies in a table that is only met by the read below.
  // From then on even a write to another table is refused.
  ASSERT_TRUE(Open());
  RecordList<qSipCallHistoryItemDataNew> calls;
  EXPECT_FALSE(Phone().QueryAllCallLogNew(calls, false));
  EXPECT_FALSE(Phone().IsDBValid());
  EXPECT_FALSE(Phone().SetKeyValue("a", "b"));

  // Open may succeed on the damaged file again, so the second condition asks for a call log that
  // can be read and is empty, which only the new file gives.
  ASSERT_TRUE(OpenOnceTheCheckTells(Keys(), [&] {
    RecordList<qSipCallHistoryItemDataNew> left;
    return Phone().QueryAllCallLogNew(left, false) && left.empty();
  }));
  Phone().Release();
  // After Release the operations must give false or null, and the local message table must still
  // be an object that can be called.
  EXPECT_FALSE(Phone().ClearAll());
  EXPECT_FALSE(Phone().GetLocalMessageTable()->ClearAllMessage());
  EXPECT_EQ(Phone().GetMessageTableOfSession("s"), nullptr);
}

}  // namespace
}  // namespace qoro_data::test
