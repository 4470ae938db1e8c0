#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "chat/saved_messages.h"
#include "support/failing_read.h"
#include "support/file_checks.h"

namespace qoro_data::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kSecret[] = "very-private-text";

// An account in plain files, with a little of everything that a migration carries over.
class MigrationTest : public SavedMessagesTest, public IEncDBCallBack {
 protected:
  void FillOldAccount(const SecretText& key = {}) {
    params.encrypted = !key.IsEmpty();
    params.key = key;
    OpenChat();
    old = {ChatDBFile(""), ChatDBFile(".asyn"), ChatDBFile(".sync")};
    chat().AddOrUpdateBuddies(Buddy("1", "o'hara-x@x"), false);
    chat().AddSession({.sessionID = "o'hara-x@x", .lastUpdateTime = 5});
    chat().InsertMessage(rich);
    chat().SetKeyValueMM("e2e_my_private_pem", kSecret);
    chat().SetThreadSortType(2);
    chat().AddPrivateStoreItem({.id = "r",
                                .root_ns = "jabber:iq:private",
                                .store_tag = "qoro:iq:recentchat",
                                .store_ns = "recentchat",
                                .store_value = "list"});
    IMSGE2EKeyMgr& keys = *chat().GetE2EKeyMgr();
    keys.AddKey({.tid = "t1", .key = kSecret});
    keys.SaveDHConfig({.clientid = "client", .jid = "a@x", .dh = kSecret, .my_csn = "csn"});
    for (const char* jid : {"a@x", "b@x"}) keys.AddActiveDevice({.jid = jid, .csn = "1", .cert = "cert"});
    chat().AddSubscribeRequest({.requestid = "req@x", .requestMsg = "old request"});
    chat().Uninit();

    params.encrypted = 1;
    params.oldKey = key;
    params.key = kChatKey;
    params.keyMode = 1;
  }

  void ExpectAllCarriedOver() {
    MMBuddyItem_s buddy;
    EXPECT_TRUE(chat().QueryBuddyByPhoneNo("1", buddy));
    EXPECT_EQ(Stored("o'hara-x@x", "rich"), rich);
    E2EDHConfigItem_s config{.clientid = "client", .my_csn = "csn"};
    EXPECT_TRUE(chat().GetE2EKeyMgr()->GetDHConfig(config));
    EXPECT_EQ(
        OpenMessageDB().Value(
            "select (select key from q_c_d_k_111 where tid='t1'), (select count(*) from msg_active_devices), "
            "(select group_concat(value) from mmkv where key='e2e_my_private_pem'), "
            "(select value from mmkv where key='mm_thr_sort_type'), (select store_value from qoro_mm_private_store), "
            "(select lastUpdateTime from qoro_mm_session where sessionID like 'o_hara%')"),
        kSecret + std::string("|2|") + kSecret + "|2|list|5");
    HeartBeat();
    for (const DBFile& file : old) {
      if (file.path != old[2].path || file.key.IsEmpty()) {
        EXPECT_FALSE(FileExists(file.path)) << file.path;
      }
    }
    EXPECT_THAT(folder.FilesContaining(kSecret), IsEmpty());
    EXPECT_FALSE(log.Contains(kSecret));
    EXPECT_FALSE(log.Contains("chat's key") || log.Contains("chat''s key"));
  }

  // Each unlink of `path` fails meanwhile.
  void EncryptAtOnceWhileTheRemovalFails(const std::string& path) {
    static std::string stuck;
    stuck = path;
    SetNameChangeFailsHook([](const char* from, const char* to) { return !to && from == stuck; });
    uint32_t inPlace = 0;
    ASSERT_TRUE(chat().NeedToEncryptDB(params));
    const bool encrypted = chat().GenDBEncCtx(params, this, &inPlace, nullptr);
    SetNameChangeFailsHook(nullptr);
    ASSERT_TRUE(encrypted);
  }

  // The encrypted Init refuses the files that are there and keeps every old one; the encryption then starts
  // again from the plain files.
  void ExpectRefusedAndEncryptedAgain() {
    EXPECT_FALSE(chat().Init(params));
    HeartBeat();
    for (const DBFile& file : old) EXPECT_TRUE(FileHasData(file.path)) << file.path;
    uint32_t inPlace = 0;
    ASSERT_TRUE(chat().NeedToEncryptDB(params));
    ASSERT_TRUE(chat().GenDBEncCtx(params, this, &inPlace, nullptr));
    OpenChat();
    ExpectAllCarriedOver();
  }

  // An old plain account whose files are copied for an encryption in the background, with the store open on
  // the plain files and noting the messages saved meanwhile; `encrypted` is the form of the encrypted Init.
  void EncryptInTheBackground(IMTableMgrInitParam& encrypted) {
    FillOldAccount();
    encrypted = params;
    params.encrypted = 0;
    params.key = {};
    OpenChat();
    std::filesystem::resize_file(old[2].path.str(), 100 << 20);
    uint32_t inPlace = 1;
    ASSERT_TRUE(chat().NeedToEncryptDB(encrypted));
    ASSERT_TRUE(chat().GenDBEncCtx(encrypted, this, &inPlace, nullptr));
    ASSERT_EQ(inPlace, 0u);
    chat().CreateMessageTmpTable();
  }

  // The host's steps on the road of the recent history.
  void MigrateRecentHistory() {
    ASSERT_TRUE(chat().CheckLegacyDBFileSizes(params));
    ASSERT_TRUE(chat().GenEncContactDB(params));
    chat().GenEncSyncOnlyDB(params);
    ASSERT_TRUE(chat().CheckAsynFrequentDBFileSizes(params));
    ASSERT_TRUE(chat().MigrateDataToEncDB(params));
  }

  // For each case of a test.
  void UseAnotherAccount() {
    params = {.secondaryId = "user" + Dvn::IntToString(++accounts_) + "@example.com", .idKind = 1};
  }

  // What a host writes at some point of a road, with the answers that it got.
  struct Written {
    Text tag;
    bool contact = false;
    bool request = false;
    bool message = false;
  };
  Written WriteAsTheHost(const Text& tag) {
    Written written{.tag = tag};
    written.contact = chat().AddOrUpdateBuddies(Buddy(tag, tag + "@x"), false);
    written.request = chat().AddSubscribeRequest({.requestid = tag + "@x", .requestMsg = tag}) > 0;
    written.message = chat().InsertMessage(Message("o'hara-x@x", tag));
    WaitForWorkers();
    return written;
  }
  // Every write that answered true reads back.
  void ExpectReadBack(const Written& written) {
    SCOPED_TRACE("written as " + written.tag.str());
    MMBuddyItem_s buddy;
    if (written.contact) {
      EXPECT_TRUE(chat().QueryBuddyByPhoneNo(written.tag, buddy));
    }
    if (written.request) {
      EXPECT_TRUE(HasRequest(written.tag));
    }
    if (written.message) {
      EXPECT_TRUE(Stored("o'hara-x@x", written.tag));
    }
  }
  // The recent and the starred list.
  static PrivateStoreItemIndex_s ListOf(const char* name) {
    return {.root_ns = "jabber:iq:private", .store_tag = Text("qoro:iq:") + name, .store_ns = name};
  }
  static PrivateStoreItem_s ListItem(const char* name, const Text& id, const Text& value) {
    const PrivateStoreItemIndex_s list = ListOf(name);
    return {.id = id,
            .root_ns = list.root_ns,
            .store_tag = list.store_tag,
            .store_ns = list.store_ns,
            .store_value = value};
  }
  // As "id=value", sorted.
  std::vector<std::string> ItemsOf(const char* name) {
    std::vector<PrivateStoreItem_s> found;
    EXPECT_TRUE(chat().QueryPrivateStoreItems(ListOf(name), &found));
    std::vector<std::string> items;
    for (const PrivateStoreItem_s& item : found) items.push_back((item.id + "=" + item.store_value).str());
    std::ranges::sort(items);
    return items;
  }
  // The tids, sorted, with a "+" where the key is bound.
  std::vector<std::string> KeysHeld() {
    std::vector<E2EKeyItem_s> loaded;
    EXPECT_TRUE(chat().GetE2EKeyMgr()->LoadAllKeys(&loaded));
    std::vector<std::string> tids;
    for (const E2EKeyItem_s& key : loaded) tids.push_back((key.tid + (key.ck_binded ? "+" : "")).str());
    std::ranges::sort(tids);
    return tids;
  }
  bool HasRequest(const Text& message) {
    std::vector<SubscribeRequestItem_s*> requests;
    chat().QueryAllSubscribeRequests(requests);
    const bool found =
        std::ranges::any_of(requests, [&](auto* request) { return request->requestMsg == message; });
    for (SubscribeRequestItem_s* request : requests) delete request;
    return found;
  }

  void OnContactDBEncrypted(const Text& id, int result) override { Heard("contacts", id, result); }
  void OnAsynDBEncrypted(const Text& id, int result) override { Heard("messages", id, result); }
  void OnSyncDBEncrypted(const Text& id, int result) override { Heard("sync", id, result); }
  void Heard(const char* file, const Text& id, int result) {
    results.push_back(file + std::to_string(result));
    heardIDs.push_back(id);
  }

  const MMMessageItem_s rich = WithParts(Message("o'hara-x@x", "rich", kSecret));
  std::vector<DBFile> old;
  std::vector<std::string> results;
  std::vector<Text> heardIDs;
  int accounts_ = 0;
};

TEST_F(MigrationTest, SmallFilesAreEncryptedAtOnceAndAFailureLosesNothing) {
  FillOldAccount();
  const Text blocked = ChatDBFile(".asyn").path + ".converting";
  std::filesystem::create_directory(blocked.str());
  uint32_t inPlace = 0;
  ASSERT_TRUE(chat().NeedToEncryptDB(params));
  EXPECT_FALSE(chat().GenDBEncCtx(params, this, &inPlace, nullptr));
  EXPECT_FALSE(chat().CheckIfHasEncContectDB(params));
  std::filesystem::remove(blocked.str());

  // As after a crash between two files.
  ASSERT_TRUE(ExportDatabase(old[0], ChatDBFile("")));
  ASSERT_TRUE(chat().NeedToEncryptDB(params));
  ASSERT_TRUE(chat().GenDBEncCtx(params, this, &inPlace, nullptr));
  EXPECT_EQ(inPlace, 1u);
  EXPECT_FALSE(chat().NeedToEncryptDB(params));
  OpenChat();
  ExpectAllCarriedOver();
}

// The state that the encryption noted in the plain message file is what lets the encrypted Init remove an old
// file that stayed, so that file stays while another does.
TEST_F(MigrationTest, AnOldFileThatCouldNotBeRemovedAfterAnEncryptionAtOnceGoesAtTheNextOpening) {
  std::string stuck;
  for (const char* infix : {"", ".sync", ".idx"}) {
    SCOPED_TRACE(infix);
    UseAnotherAccount();
    FillOldAccount();
    params.encrypted = 0;
    stuck = ChatDBFile(infix).path.str();
    params.encrypted = 1;
    ASSERT_TRUE(FileHasData(stuck));
    EncryptAtOnceWhileTheRemovalFails(stuck);
    ASSERT_TRUE(FileHasData(stuck));

    EXPECT_FALSE(chat().NeedToEncryptDB(params));
    OpenChat();
    ExpectAllCarriedOver();
    EXPECT_FALSE(FileExists(stuck));
    chat().Uninit();
  }
}

TEST_F(MigrationTest, LargeFilesAreEncryptedInTheBackgroundAndCatchUpAfterwards) {
  FillOldAccount();
  const IMTableMgrInitParam encrypted = params;
  params.encrypted = 0;
  OpenChat();
  std::filesystem::resize_file(old[2].path.str(), 100 << 20);
  Save("o'hara-x@x", "only in the log of the file");

  // The first attempt is cut short before the host has noted its end.
  std::vector<Text> requestIDs;
  for (int attempt = 0; attempt < 2; ++attempt) {
    results.clear();
    heardIDs.clear();
    uint32_t inPlace = 1;
    ASSERT_TRUE(chat().NeedToEncryptDB(encrypted));
    ASSERT_TRUE(chat().GenDBEncCtx(encrypted, this, &inPlace, &requestIDs));
    EXPECT_EQ(inPlace, 0u);
    WaitForWorkers();
    EXPECT_THAT(results, ElementsAre("contacts1", "sync1", "messages1"));
    EXPECT_EQ(heardIDs, requestIDs);
  }
  chat().CreateMessageTmpTable();
  const MMMessageItem_s late = WithParts(Message("late@x", "late"));
  chat().InsertMessage(late);
  chat().GetE2EKeyMgr()->AddKey({.tid = "late", .key = "key"});
  ASSERT_TRUE(chat().SetDBEncState(kEncStateContactsDone | kEncStateMessagesDone));

  Restart();
  params = encrypted;
  EXPECT_FALSE(chat().NeedToEncryptDB(params));
  // A failed read must not pass for "nothing to carry over".
  bool carried = false;
  FailEachRead([&] { carried = chat().MigrateE2EDataToEncDB(params); },
               [&] {
                 const Text late = "select count(*) from q_c_d_k_111 where tid='late'";
                 if (carried) {
                   EXPECT_EQ(OpenMessageDB().Value(late), "1");
                 }
                 OpenMessageDB().Run("delete from q_c_d_k_111 where tid='late'");
               });
  EXPECT_TRUE(chat().MigrateE2EDataToEncDB(params));
  OpenChat();
  EXPECT_EQ(Stored("late@x", "late"), late);
  EXPECT_TRUE(Body("o'hara-x@x", "only in the log of the file"));
  EXPECT_EQ(OpenMessageDB().Value("select count(*) from q_c_d_k_111"), "2");
  clock.Advance(3s);
  EXPECT_FALSE(chat().DeleteBackupDB());
  ExpectAllCarriedOver();
}

// The plain message file and its copy for the background go after the encryption's end, while the copy
// cannot be looked at for a moment: the plain file stays with it, so that the next start removes both.
TEST_F(MigrationTest, APlainFileGoesOnlyWithItsCopyForTheBackground) {
  static std::string unseen;
  FillOldAccount();
  const IMTableMgrInitParam encrypted = params;
  std::filesystem::resize_file(old[2].path.str(), 100 << 20);
  uint32_t inPlace = 1;
  ASSERT_TRUE(chat().NeedToEncryptDB(encrypted));
  ASSERT_TRUE(chat().GenDBEncCtx(encrypted, this, &inPlace, nullptr));
  ASSERT_EQ(inPlace, 0u);
  WaitForWorkers();
  ASSERT_THAT(results, ElementsAre("contacts1", "sync1", "messages1"));
  params.encrypted = 0;
  params.key = {};
  OpenChat();
  ASSERT_TRUE(chat().SetDBEncState(kEncStateContactsDone | kEncStateMessagesDone));
  Restart();
  params = encrypted;
  const std::string copy = old[1].path.str() + ".bak.db";
  ASSERT_TRUE(FileHasData(copy.c_str()));
  unseen = copy;
  SetStatFailsHook([](const char* path) { return path == unseen; });
  OpenChat();
  HeartBeat();
  SetStatFailsHook(nullptr);
  EXPECT_TRUE(FileHasData(old[1].path));

  RestartChat();
  HeartBeat();
  EXPECT_FALSE(FileExists(copy.c_str()));
  ExpectAllCarriedOver();
}

// A job that failed after it had made its new file, while the others went through: the host heard of the
// failure and noted no end.
TEST_F(MigrationTest, ACopyThatFailedInTheBackgroundIsMadeAgainWhateverItLeft) {
  for (const bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "an empty copy" : "a copy with data");
    FillOldAccount();
    const IMTableMgrInitParam encrypted = params;
    ASSERT_TRUE(ExportDatabase(old[1], ChatDBFile(".asyn")));
    ASSERT_TRUE(ExportDatabase(old[2], ChatDBFile(".sync")));
    if (empty) {
      WriteFile(ChatDBFile("").path, "");
    } else {
      ASSERT_TRUE(ExportDatabase(old[2], ChatDBFile("")));
    }

    ASSERT_TRUE(chat().NeedToEncryptDB(params));
    uint32_t inPlace = 0;
    ASSERT_TRUE(chat().GenDBEncCtx(params, this, &inPlace, nullptr));
    EXPECT_FALSE(chat().NeedToEncryptDB(params));
    OpenChat();
    ExpectAllCarriedOver();

    chat().Uninit();
    std::filesystem::remove_all(std::filesystem::path(old[0].path.str()).parent_path());
    params = encrypted;
  }
}

// A job in the background failed, so the host noted no end in the state, and at the next start one read of
// that state fails. The host goes on to the encrypted Init all the same; a later start encrypts again.
TEST_F(MigrationTest, AnUnfinishedEncryptionKeepsEveryFileWhenItsStateCannotBeRead) {
  namespace fs = std::filesystem;
  for (const char* failedJob : {"", ".asyn"}) {
    SCOPED_TRACE(*failedJob ? "the messages' job failed" : "the contacts' job failed");
    FillOldAccount();
    const std::string account = fs::path(old[0].path.str()).parent_path();
    const char* infixes[] = {"", ".asyn", ".sync"};
    for (int i = 0; i < 3; ++i) {
      if (infixes[i] == std::string_view(failedJob)) continue;
      ASSERT_TRUE(ExportDatabase(old[i], ChatDBFile(infixes[i])));
    }
    const TempFolder saved;
    fs::copy(account, saved.Path("account").str(), fs::copy_options::recursive);

    bool encryptAgain = false;
    FailEachRead([&] { encryptAgain = chat().NeedToEncryptDB(params); },
                 [&] {
                   if (!encryptAgain) {
                     OpenChat();
                     HeartBeat();
                     chat().Uninit();
                     ASSERT_TRUE(chat().NeedToEncryptDB(params));
                   }
                   uint32_t inPlace = 0;
                   ASSERT_TRUE(chat().GenDBEncCtx(params, this, &inPlace, nullptr));
                   OpenChat();
                   ExpectAllCarriedOver();
                   chat().Uninit();
                   fs::remove_all(account);
                   fs::copy(saved.Path("account").str(), account, fs::copy_options::recursive);
                 });
    fs::remove_all(account);
  }
}

// Parameters of an earlier start name an old-key file that is gone, or was never filled: an export of
// nothing is no copy of the plain contacts, which hold the newest and are carried over in its place.
TEST_F(MigrationTest, AContactsFileIsNotDeletedForAnExportOfNothing) {
  for (const bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "empty" : "gone");
    UseAnotherAccount();
    FillOldAccount();
    const std::string plain = old[0].path.str();
    if (empty) WriteFile(plain.substr(0, plain.size() - 3) + ".enc.db", "");
    params.oldDBKeyed = 1;
    params.oldKey = "the old key";
    EXPECT_TRUE(chat().GenEncContactDB(params));
    EXPECT_TRUE(chat().CheckIfHasEncContectDB(params));
    chat().GenEncSyncOnlyDB(params);
    ASSERT_TRUE(chat().MigrateDataToEncDB(params));
    OpenChat();
    ExpectAllCarriedOver();
    chat().Uninit();
  }
}

TEST_F(MigrationTest, AFailedEncryptionInTheBackgroundIsReportedAsFailed) {
  FillOldAccount();
  const DBEncCtx_s context{params.key,
                           old[0].path,
                           ChatDBFile("").path,
                           old[1].path,
                           DataPath("no folder/file"),
                           old[2].path,
                           ChatDBFile(".sync").path};
  ASSERT_TRUE(ExportDatabase(old[2], ChatDBFile(".sync")));
  ASSERT_TRUE(chat().AsynEncryptDBs(context, this, nullptr));
  WaitForWorkers();
  EXPECT_THAT(results, ElementsAre("contacts1", "sync0", "messages0"));
}

// The disk fills while the message file is exported in the background: the new file holds nothing of it,
// the settings with the record of a whole copy least of all.
TEST_F(MigrationTest, AnExportInTheBackgroundThatStopsMidwayLeavesNothingOfTheCopy) {
  FillOldAccount();
  params.encrypted = 0;
  OpenChat();
  for (int i = 0; i < 200; ++i) Save("o'hara-x@x", "long" + Dvn::IntToString(i), std::string(2000, 'x'));
  chat().Uninit();
  params.encrypted = 1;
  const DBFile messages = ChatDBFile(".asyn");
  const DBEncCtx_s context{params.key,    old[0].path, ChatDBFile("").path,     old[1].path,
                           messages.path, old[2].path, ChatDBFile(".sync").path};
  {
    const FileSizeLimit fullDisk(128 * 1024);
    ASSERT_TRUE(chat().AsynEncryptDBs(context, this, nullptr));
    WaitForWorkers();
  }
  EXPECT_THAT(results, ElementsAre("contacts1", "sync1", "messages0"));
  if (FileHasData(messages.path)) {
    EXPECT_EQ(RawDB(messages).Value("select count(*) from sqlite_master"), "0");
  }
}

TEST_F(MigrationTest, TheRecentHistoryIsCopiedEvenWhenTheProcessEndsFirst) {
  FillOldAccount();
  params.encrypted = 0;
  OpenChat();
  chat().AddSession({.sessionID = "busy@x", .lastUpdateTime = 9});
  for (int i = 0; i < 150; ++i) {
    // The 100th and the 101st newest share their time.
    MMMessageItem_s message = Message("busy@x", Dvn::IntToString(i), "text", i == 49 ? 50 : i);
    message.msgType = i == 149 ? 20 : i == 148 ? 2 : 0;
    chat().InsertMessage(message);
    MMFileItem_s file;
    file.messageID = message.messageID;
    file.sessionid = "busy@x";
    file.name = file.localPath = "file";
    if (i >= 147) chat().AddFile(file);
  }
  chat().Uninit();
  params.encrypted = 1;
  params.enablePartitionDB = 1;
  MigrateRecentHistory();

  RestartChat();
  EXPECT_EQ(RawDB(FileOfTable("msg_t_busy"))
                .Value("select count(*), min(0 + messageID), max(0 + messageID) from msg_t_busy"),
            "100|49|148");
  EXPECT_THAT(OpenMessageDB().Rows("select messageID from qoro_mm_file"), ElementsAre("148"));
  ExpectAllCarriedOver();
}

// An app message comes over with its app data, as a read by ID gives it.
TEST_F(MigrationTest, TheRecentHistoryCarriesAnAppMessageOverWithItsAppData) {
  FillOldAccount();
  params.encrypted = 0;
  OpenChat();
  MMMessageItem_s app = Message("o'hara-x@x", "app", "text", 7);
  app.msgType = MMMessageItem_s::kAppMessage;
  app.qappAppId = "app id";
  app.qappCurrentUrl = "https://app.example/page";
  app.extraDataJsonStr = "{}";
  ASSERT_TRUE(chat().InsertMessage(app));
  ASSERT_EQ(Stored("o'hara-x@x", "app"), app);
  chat().Uninit();
  params.encrypted = 1;
  MigrateRecentHistory();

  RestartChat();
  EXPECT_EQ(Stored("o'hara-x@x", "app"), app);
  ExpectAllCarriedOver();
}

// A device list's status goes with the list, as UpdateDeviceList wrote them together: both from the copy of
// the recent history, and as the plain store took it after that copy.
TEST_F(MigrationTest, TheRecentHistoryCarriesTheDeviceListsStatusWithTheList) {
  FillOldAccount();
  params.encrypted = 0;
  OpenChat();
  const E2EDeviceStatusItem_s before{.jid = "a@x", .dl_prev_sync_time = 7, .dl_curr_v = "v1"};
  ASSERT_TRUE(chat().GetE2EKeyMgr()->UpdateDeviceList({}, {}, before));
  chat().Uninit();
  params.encrypted = 1;
  MigrateRecentHistory();
  params.encrypted = 0;
  OpenChat();
  const E2EDeviceStatusItem_s after{.jid = "b@x", .dl_prev_sync_time = 8, .dl_curr_v = "v2"};
  ASSERT_TRUE(chat().GetE2EKeyMgr()->UpdateDeviceList({}, {}, after));
  chat().Uninit();
  params.encrypted = 1;

  RestartChat();
  for (const E2EDeviceStatusItem_s& written : {before, after}) {
    E2EDeviceStatusItem_s status;
    EXPECT_TRUE(chat().GetE2EKeyMgr()->GetDeviceStatus(written.jid, status));
    EXPECT_EQ(status, written);
  }
  ExpectAllCarriedOver();
}

// The export of the sync-only file fails for a moment, and the host goes on to the encrypted Init, which must
// not make a new sync-only file that keeps the plain one out of every later export.
TEST_F(MigrationTest, ASyncOnlyFileWhoseExportFailedIsCopiedByTheEncryptedInit) {
  static std::string unseen;
  FillOldAccount();
  unseen = old[2].path.str();
  SetStatFailsHook([](const char* path) { return path == unseen; });
  ASSERT_TRUE(chat().CheckLegacyDBFileSizes(params));
  ASSERT_TRUE(chat().GenEncContactDB(params));
  EXPECT_FALSE(chat().GenEncSyncOnlyDB(params));
  SetStatFailsHook(nullptr);
  ASSERT_TRUE(chat().CheckAsynFrequentDBFileSizes(params));
  ASSERT_TRUE(chat().MigrateDataToEncDB(params));
  OpenChat();
  EXPECT_TRUE(HasRequest("old request"));
  ExpectAllCarriedOver();
  EXPECT_FALSE(FileExists(old[2].path));
  chat().Uninit();
  EXPECT_FALSE(chat().GenEncSyncOnlyDB(params));
}

TEST_F(MigrationTest, FilesOfTheOldKeyStayUntilThatKeyHasOpenedThem) {
  FillOldAccount("the old key");
  IMTableMgrInitParam wrong = params;
  wrong.oldKey = "not the old key";
  ASSERT_TRUE(chat().CheckLegacyDBFileSizes(wrong));
  EXPECT_EQ(wrong.oldDBKeyed, 1);
  EXPECT_FALSE(chat().GenEncContactDB(wrong));
  EXPECT_FALSE(chat().MigrateDataToEncDB(wrong));

  MigrateRecentHistory();
  chat().Init(wrong);
  HeartBeat();
  EXPECT_TRUE(FileHasData(old[1].path));

  OpenChat();
  ExpectAllCarriedOver();
}

// The note of the copied history stays while an old file does, and has the next start remove it.
TEST_F(MigrationTest, AnOldKeyFileThatCouldNotBeRemovedAfterTheRecentHistoryGoesAtTheNextStart) {
  static std::string stuck;
  for (const char* infix : {"", ".asyn", ".sync", ".idx"}) {
    SCOPED_TRACE(infix);
    UseAnotherAccount();
    FillOldAccount("the old key");
    params.keyMode = 0;
    stuck = ChatDBFile(infix).path.str();
    params.keyMode = 1;
    ASSERT_TRUE(FileHasData(stuck));
    MigrateRecentHistory();
    SetNameChangeFailsHook([](const char* from, const char* to) { return !to && from == stuck; });
    OpenChat();
    HeartBeat();
    SetNameChangeFailsHook(nullptr);
    ASSERT_TRUE(FileHasData(stuck));

    RestartChat();
    ExpectAllCarriedOver();
    EXPECT_FALSE(FileExists(stuck));
    chat().Uninit();
  }
}

TEST_F(MigrationTest, ACopyThatCannotBeWrittenKeepsTheOldFileAndGoesOnNextTime) {
  FillOldAccount();
  params.enablePartitionDB = 1;
  MigrateRecentHistory();
  const Text table = "\"msg_t_o'hara_minus_replace_x\"";
  OpenMessageDB().Run("create table " + table + " (msgSubType)");
  OpenChat();
  HeartBeat();
  EXPECT_TRUE(FileHasData(old[1].path));

  chat().Uninit();
  OpenMessageDB().Run("drop table " + table);
  OpenChat();
  ExpectAllCarriedOver();
}

TEST_F(MigrationTest, TheHostsFlagsAreReadFromThePlainFile) {
  EXPECT_FALSE(chat().GetNeedMigrateDB(params));
  params.encrypted = 0;
  OpenChat();
  EXPECT_TRUE(chat().SetNeedMigrateDB(true));
  EXPECT_TRUE(chat().SetNeverRemindMigrateDB(false));
  WaitForWorkers();
  EXPECT_TRUE(chat().GetNeedMigrateDB(params));
  EXPECT_FALSE(chat().GetNeverRemindMigrateDB(params));

  chat().Uninit();
  std::filesystem::resize_file(ChatDBFile("").path.str(), 41943041);
  EXPECT_FALSE(chat().CheckLegacyDBFileSizes(params));
}

// Encrypted files that a start in this key mode did not make, or that an interrupted encryption in the
// background left, are no store to go on with while the plain files are there: the encrypted Init refuses
// them and keeps every file, and the encryption then starts again from the plain files.
// Every fresh connection finds it no database: the store salvages nothing from it, the contacts get their
// copy and chat opens. A look that fails for a moment keeps it.
TEST_F(MigrationTest, ADamagedPlainMessageFileGoesAndChatOpens) {
  FillOldAccount();
  const std::string bytes = ReadFile(old[1].path);
  WriteFile(old[1].path, std::string(bytes.size(), 'x'));
  uint32_t inPlace = 0;
  if (chat().NeedToEncryptDB(params)) chat().GenDBEncCtx(params, this, &inPlace, nullptr);
  OpenChat();
  MMBuddyItem_s buddy;
  EXPECT_TRUE(chat().QueryBuddyByPhoneNo("1", buddy));
  EXPECT_FALSE(Stored("o'hara-x@x", "rich"));
  Save("o'hara-x@x", "new");
  RestartChat();
  EXPECT_TRUE(Body("o'hara-x@x", "new"));
  HeartBeat();
  for (const DBFile& file : {old[0], old[1]}) EXPECT_FALSE(FileExists(file.path)) << file.path;
}

TEST_F(MigrationTest, ADamagedPlainMessageFileGoesOnTheRoadOfTheRecentHistory) {
  FillOldAccount();
  const std::string bytes = ReadFile(old[1].path);
  WriteFile(old[1].path, std::string(bytes.size(), 'x'));
  MigrateRecentHistory();
  OpenChat();
  MMBuddyItem_s buddy;
  EXPECT_TRUE(chat().QueryBuddyByPhoneNo("1", buddy));
}

TEST_F(MigrationTest, AnEncryptedInitRefusesFilesThatNothingVouchesFor) {
  for (const bool otherKeyMode : {true, false}) {
    SCOPED_TRACE(otherKeyMode ? "encrypted at once in key mode 0" : "cut short in the background");
    UseAnotherAccount();
    FillOldAccount();
    if (otherKeyMode) {
      params.keyMode = 0;
      EncryptAtOnceWhileTheRemovalFails(old[0].path.str());
      params.keyMode = 1;
    } else {
      // The contacts' job went through and the host noted it; the messages' job never ended.
      ASSERT_TRUE(ExportDatabase(old[0], ChatDBFile("")));
      ASSERT_TRUE(ExportDatabase(old[2], ChatDBFile(".sync")));
      params.encrypted = 0;
      OpenChat();
      ASSERT_TRUE(chat().SetDBEncState(kEncStateContactsDone));
      chat().Uninit();
      params.encrypted = 1;
    }
    ExpectRefusedAndEncryptedAgain();
    EXPECT_TRUE(log.Contains("keep all plain db files"));
    chat().Uninit();
  }
}

// The checkpoint after the end state fails, so the encryption at once answers false; a second one is then cut
// short after the contacts' export. Neither leaves a state that passes for the end.
TEST_F(MigrationTest, AFailedEncryptionAtOnceLeavesNoStateThatPassesForItsEnd) {
  FillOldAccount();
  {
    RawDB reader(old[1]);
    reader.Run("begin; select count(*) from mmkv;");
    uint32_t inPlace = 0;
    ASSERT_TRUE(chat().NeedToEncryptDB(params));
    EXPECT_FALSE(chat().GenDBEncCtx(params, this, &inPlace, nullptr));
  }
  ASSERT_TRUE(chat().NeedToEncryptDB(params));
  ASSERT_TRUE(ExportDatabase(old[0], ChatDBFile("")));

  EXPECT_TRUE(chat().NeedToEncryptDB(params));
  ExpectRefusedAndEncryptedAgain();
}

// The recent history was copied and the store went on in the new files, while the plain message file and,
// as a removal failed, the plain contacts stayed.
TEST_F(MigrationTest, AFinishedCopyOfTheRecentHistoryIsNotEncryptedAgain) {
  FillOldAccount();
  const TempFolder saved;
  std::filesystem::copy(old[0].path.str(), saved.Path("contacts").str());
  MigrateRecentHistory();
  OpenChat();
  Save("o'hara-x@x", "new", "written in the new files");
  chat().Uninit();
  std::filesystem::copy(saved.Path("contacts").str(), old[0].path.str());

  EXPECT_FALSE(chat().NeedToEncryptDB(params));
  OpenChat();
  EXPECT_EQ(Body("o'hara-x@x", "new"), "written in the new files");
}

// A look at a file that the system cannot answer for a moment is no answer that the file is missing or empty.
TEST_F(MigrationTest, AFileThatCannotBeExaminedIsNeitherTakenForEmptyNorRemoved) {
  static std::string unseen;
  SetStatFailsHook([](const char* path) { return path == unseen; });
  FillOldAccount("the old key");
  unseen = old[1].path.str();
  EXPECT_FALSE(chat().DeleteOldKeyDBFiles(params));
  params.keyMode = 0;
  EXPECT_FALSE(chat().IsDBPassPhraseCorrect(params, "any key"));
  params.keyMode = 1;
  unseen.clear();
  EXPECT_TRUE(FileHasData(old[1].path));
  // The same account in plain files.
  params = {.secondaryId = "plain@example.com", .idKind = 1};
  FillOldAccount();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(old[i].path);
    ASSERT_TRUE(chat().NeedToEncryptDB(params));
    unseen = old[i].path.str();
    uint32_t inPlace = 0;
    EXPECT_FALSE(chat().GenDBEncCtx(params, this, &inPlace, nullptr));
    unseen.clear();
    for (const DBFile& file : old) EXPECT_TRUE(FileHasData(file.path)) << file.path;
  }
  SetStatFailsHook(nullptr);
  uint32_t inPlace = 0;
  ASSERT_TRUE(chat().NeedToEncryptDB(params));
  ASSERT_TRUE(chat().GenDBEncCtx(params, this, &inPlace, nullptr));
  OpenChat();
  ExpectAllCarriedOver();
}

// The recent history was copied from the old key's files, and the process ended before they went. At the
// next start one read fails: the files go, or stay with the copy's record that lets the next start remove
// them.
TEST_F(MigrationTest, AFailedReadOfTheCopysNoteNeitherRemovesNorKeepsTheOldKeysFilesForGood) {
  namespace fs = std::filesystem;
  FillOldAccount("the old key");
  params.keyMode = 0;
  std::vector<std::string> oldKeyed;
  for (const char* infix : {"", ".asyn", ".sync", ".idx"}) oldKeyed.push_back(ChatDBFile(infix).path.str());
  params.keyMode = 1;
  MigrateRecentHistory();
  OpenChat();
  chat().Uninit();
  const std::string account = fs::path(oldKeyed[0]).parent_path();
  const TempFolder saved;
  fs::copy(account, saved.Path("account").str());
  const std::string record = "oldkey:" + fs::path(oldKeyed[1]).filename().string();
  FailEachRead(
      [&] {
        if (chat().Init(params)) HeartBeat();
        chat().Uninit();
      },
      [&] {
        if (std::ranges::none_of(oldKeyed, [](const std::string& path) { return FileExists(path.c_str()); }))
          return fs::remove_all(account), fs::copy(saved.Path("account").str(), account);
        EXPECT_EQ(
            OpenMessageDB().Value("select (select value from mmkv where key = 'mm_split_pending') || ',' "
                                  "|| (select value from mmkv where key = 'mm_copied_whole_from')"),
            "copied," + record);
      });
  OpenChat();
  HeartBeat();
  ExpectAllCarriedOver();
  for (const std::string& path : oldKeyed) EXPECT_FALSE(FileExists(path.c_str())) << path;
}

// The removals after the exports of the recent history's road fail, as when the process ends before them.
TEST_F(MigrationTest, APlainFileThatStayedAfterItsExportGoesAtTheNextStart) {
  static std::vector<std::string> stuck;
  FillOldAccount();
  params.encrypted = 0;
  stuck = {old[0].path.str(), old[2].path.str(), ChatDBFile(".idx").path.str()};
  params.encrypted = 1;
  SetNameChangeFailsHook(
      [](const char* from, const char* to) { return !to && std::ranges::count(stuck, from); });
  MigrateRecentHistory();
  SetNameChangeFailsHook(nullptr);
  for (const std::string& path : stuck) ASSERT_TRUE(FileHasData(path)) << path;

  OpenChat();
  ExpectAllCarriedOver();
  for (const std::string& path : stuck) EXPECT_FALSE(FileExists(path)) << path;
}

// An encryption in the background into the old key's files was cut short before its end was noted; the host
// then takes the road of the recent history from the old key's files, while the plain ones hold the newest.
TEST_F(MigrationTest, TheRecentHistoryIsCopiedFromTheFilesThatHoldTheNewest) {
  FillOldAccount();
  params.encrypted = 0;
  IMTableMgrInitParam oldKey = params;
  oldKey.encrypted = 1;
  oldKey.key = "the old key";
  oldKey.keyMode = 0;
  for (const char* infix : {"", ".asyn", ".sync"}) {
    params = oldKey;
    const DBFile copy = ChatDBFile(infix);
    params.encrypted = 0;
    ASSERT_TRUE(ExportDatabase(ChatDBFile(infix), copy));
  }
  OpenChat();
  Save("o'hara-x@x", "newest", "only in the plain files");
  chat().Uninit();
  params = oldKey;
  params.oldKey = oldKey.key;
  params.key = kChatKey;
  params.keyMode = 1;
  MigrateRecentHistory();
  EXPECT_EQ(params.oldDBKeyed, 1);
  OpenChat();
  EXPECT_EQ(Body("o'hara-x@x", "newest"), "only in the plain files");
  ExpectAllCarriedOver();
}

// An encryption at once into the old key's files came to its end, and the removal of the plain message file
// and index failed; then the recent history is copied from the old key's files while the plain index still
// cannot be removed. The plain message file's state is what lets the index go, so it stays until the index
// has gone.
TEST_F(MigrationTest, ThePlainMessageFileGoesOnlyAfterThePlainFilesThatItsStateVouchesFor) {
  static std::vector<std::string> stuck;
  SetNameChangeFailsHook(
      [](const char* from, const char* to) { return !to && std::ranges::count(stuck, from); });
  FillOldAccount();
  IMTableMgrInitParam oldKey = params;
  oldKey.key = "the old key";
  oldKey.keyMode = 0;
  const IMTableMgrInitParam next = std::exchange(params, oldKey);
  params.encrypted = 0;
  const std::string plainIndex = ChatDBFile(".idx").path.str();
  stuck = {plainIndex, ChatDBFile(".asyn").path.str()};
  params = oldKey;
  uint32_t inPlace = 0;
  ASSERT_TRUE(chat().NeedToEncryptDB(params));
  ASSERT_TRUE(chat().GenDBEncCtx(params, this, &inPlace, nullptr));
  ASSERT_EQ(inPlace, 1u);
  for (const std::string& path : stuck) ASSERT_TRUE(FileHasData(path.c_str())) << path;

  params = next;
  params.oldKey = oldKey.key;
  stuck = {plainIndex};
  MigrateRecentHistory();
  EXPECT_EQ(params.oldDBKeyed, 1);
  OpenChat();
  HeartBeat();
  stuck.clear();
  ASSERT_TRUE(FileHasData(plainIndex.c_str()));

  RestartChat();
  HeartBeat();
  SetNameChangeFailsHook(nullptr);
  EXPECT_FALSE(FileExists(plainIndex.c_str()));
  ExpectAllCarriedOver();
}

// A host on the road of the recent history may skip the optional steps, or they may fail. Once the grace has
// passed, no file holds a message text in the clear; the encrypted Init copies the contacts and the subscribe
// requests that no step copied.
TEST_F(MigrationTest, TheRecentHistoryRoadLeavesNoMessageTextInTheClearWhicheverStepsTheHostRan) {
  struct Road {
    bool contacts;
    bool syncOnly;
    bool partitions;
  };
  for (const Road road : {Road{false, false, false}, Road{false, false, true}, Road{true, false, false},
                          Road{false, true, true}, Road{true, true, false}}) {
    SCOPED_TRACE(testing::Message() << road.contacts << road.syncOnly << road.partitions);
    UseAnotherAccount();
    FillOldAccount();
    params.enablePartitionDB = road.partitions;
    params.encrypted = 0;
    const std::string plainIndex = ChatDBFile(".idx").path.str();
    params.encrypted = 1;
    ASSERT_TRUE(FileHasData(plainIndex));
    ASSERT_TRUE(chat().CheckAsynFrequentDBFileSizes(params));
    EXPECT_EQ(params.oldDBKeyed, 0);
    ASSERT_TRUE(!road.contacts || (chat().CheckLegacyDBFileSizes(params) && chat().GenEncContactDB(params)));
    ASSERT_TRUE(!road.syncOnly || chat().GenEncSyncOnlyDB(params));
    ASSERT_TRUE(chat().MigrateDataToEncDB(params));
    for (int start = 0; start < 3; ++start) {
      OpenChat();
      HeartBeat();
      EXPECT_EQ(Stored("o'hara-x@x", "rich"), rich);
      MMBuddyItem_s buddy;
      EXPECT_TRUE(chat().QueryBuddyByPhoneNo("1", buddy));
      EXPECT_TRUE(HasRequest("old request"));
      chat().Uninit();
    }
    EXPECT_FALSE(FileExists(old[1].path));
    EXPECT_FALSE(FileExists(plainIndex));
    EXPECT_FALSE(FileExists(old[0].path));
    EXPECT_FALSE(FileExists(old[2].path));
    EXPECT_THAT(folder.FilesContaining(kSecret), IsEmpty());
  }
}

// On the road from the old key's files, each of them goes only once its copy holds it. The encrypted Init
// copies the contacts and the subscribe requests that no step copied.
TEST_F(MigrationTest, TheOldKeysFilesGoOnlyWithTheirCopies) {
  struct Road {
    bool contacts;
    bool syncOnly;
    // Init gets the host's own parameters, not those that the checks filled in.
    bool ownParams = false;
  };
  for (const Road road :
       {Road{false, false}, Road{true, false}, Road{true, true}, Road{false, false, true}}) {
    SCOPED_TRACE(testing::Message() << road.contacts << road.syncOnly << road.ownParams);
    UseAnotherAccount();
    FillOldAccount("the old key");
    params.keyMode = 0;
    const DBFile oldContacts{ChatDBFile("").path, "the old key"};
    const DBFile oldSyncOnly{ChatDBFile(".sync").path, "the old key"};
    params.keyMode = 1;
    RawDB(oldSyncOnly)
        .Run("create table subscribe_requests (who text); insert into subscribe_requests values ('a@x');");
    IMTableMgrInitParam checked = params;
    ASSERT_TRUE(chat().CheckAsynFrequentDBFileSizes(checked));
    EXPECT_EQ(checked.oldDBKeyed, 1);
    ASSERT_TRUE(!road.contacts ||
                (chat().CheckLegacyDBFileSizes(checked) && chat().GenEncContactDB(checked)));
    ASSERT_TRUE(!road.syncOnly || chat().GenEncSyncOnlyDB(checked));
    ASSERT_TRUE(chat().MigrateDataToEncDB(checked));
    if (!road.ownParams) params = checked;
    OpenChat();
    HeartBeat();
    EXPECT_EQ(Stored("o'hara-x@x", "rich"), rich);
    MMBuddyItem_s buddy;
    EXPECT_TRUE(chat().QueryBuddyByPhoneNo("1", buddy));
    chat().Uninit();
    EXPECT_FALSE(FileHasData(oldContacts.path));
    EXPECT_FALSE(FileHasData(oldSyncOnly.path));
    EXPECT_EQ(OpenSyncOnlyDB().Value("select who from subscribe_requests"), "a@x");
  }
}

// The host's check of the messages failed for a moment, and it went on to Init with its own parameters.
TEST_F(MigrationTest, TheOldKeysMessagesAreNotLeftOutByAnInitThatNoCopyPreceded) {
  params = {.secondaryId = "user@example.com", .idKind = 1};
  FillOldAccount("the old key");
  params.keyMode = 1;
  EXPECT_FALSE(chat().Init(params));
  EXPECT_FALSE(FileExists(ChatDBFile(".asyn").path));

  IMTableMgrInitParam checked = params;
  ASSERT_TRUE(chat().CheckAsynFrequentDBFileSizes(checked));
  EXPECT_EQ(checked.oldDBKeyed, 1);
  ASSERT_TRUE(chat().MigrateDataToEncDB(checked));
  OpenChat();
  HeartBeat();
  EXPECT_EQ(Stored("o'hara-x@x", "rich"), rich);
  MMBuddyItem_s buddy;
  EXPECT_TRUE(chat().QueryBuddyByPhoneNo("1", buddy));
}

// The sessions of a plain account with partitions live in partition files, which neither road carries over.
TEST_F(MigrationTest, NoRoadStartsWhilePartitionsOfTheOldFormAreThere) {
  params.enablePartitionDB = 1;
  FillOldAccount();
  params.encrypted = 0;
  const Text partitions[] = {ChatDBFile(".meta").path, ChatDBFile(".im_part0").path};
  params.encrypted = 1;
  for (const Text& path : partitions) ASSERT_TRUE(FileHasData(path)) << path;
  uint32_t inPlace = 0;
  EXPECT_FALSE(chat().GenDBEncCtx(params, this, &inPlace, nullptr));
  EXPECT_FALSE(chat().GenEncContactDB(params));
  EXPECT_FALSE(chat().GenEncSyncOnlyDB(params));
  EXPECT_FALSE(chat().MigrateDataToEncDB(params));
  for (const DBFile& file : old) EXPECT_TRUE(FileHasData(file.path)) << file.path;
  for (const Text& path : partitions) EXPECT_TRUE(FileHasData(path)) << path;
  EXPECT_FALSE(chat().CheckIfHasEncContectDB(params));
  EXPECT_FALSE(FileExists(ChatDBFile(".asyn").path));
}

// The host goes on with the plain store while its copies are encrypted in the background, and after they are:
// what it wrote into each of its files is in the encrypted ones once it has noted the end.
TEST_F(MigrationTest, WritesDuringAnEncryptionInTheBackgroundAreInTheEncryptedFiles) {
  IMTableMgrInitParam encrypted;
  ASSERT_NO_FATAL_FAILURE(EncryptInTheBackground(encrypted));
  const Written during = WriteAsTheHost("during");
  WaitForWorkers();
  ASSERT_THAT(results, ElementsAre("contacts1", "sync1", "messages1"));
  const Written after = WriteAsTheHost("after");
  ASSERT_TRUE(chat().SetDBEncState(kEncStateContactsDone | kEncStateMessagesDone));

  Restart();
  params = encrypted;
  ASSERT_FALSE(chat().NeedToEncryptDB(params));
  ASSERT_TRUE(chat().MigrateE2EDataToEncDB(params));
  OpenChat();
  for (const Written& written : {during, after}) {
    EXPECT_TRUE(written.contact && written.request && written.message) << written.tag;
    ExpectReadBack(written);
  }
  EXPECT_TRUE(HasRequest("old request"));
  RestartChat();
  HeartBeat();
  ExpectReadBack(during);
  ExpectReadBack(after);
  ExpectAllCarriedOver();
}

// A session that the host records while its files are encrypted in the background, beside its first
// messages: the encrypted store has its record as the host wrote it, or none, never one of empty fields.
TEST_F(MigrationTest, ASessionRecordedDuringAnEncryptionInTheBackgroundKeepsItsFields) {
  IMTableMgrInitParam encrypted;
  ASSERT_NO_FATAL_FAILURE(EncryptInTheBackground(encrypted));
  ASSERT_TRUE(chat().AddSession({.sessionID = "new@x", .lastUpdateTime = 77, .unreadMsgCount = 3}));
  ASSERT_TRUE(chat().InsertMessage(Message("new@x", "first")));
  WaitForWorkers();
  ASSERT_TRUE(chat().SetDBEncState(kEncStateContactsDone | kEncStateMessagesDone));

  Restart();
  params = encrypted;
  OpenChat();
  EXPECT_TRUE(Stored("new@x", "first"));
  std::vector<MMSessionItem_s*> sessions;
  ASSERT_TRUE(chat().QueryAllSessions(sessions));
  for (const MMSessionItem_s* session : sessions) {
    if (session->sessionID != "new@x") continue;
    EXPECT_EQ(session->lastUpdateTime, 77);
    EXPECT_EQ(session->unreadMsgCount, 3);
  }
  for (MMSessionItem_s* session : sessions) delete session;
}

// On the road of the recent history from the old key's files, for hosts that take the optional steps late,
// or skip one, or restart between them.
// A message that the host inserts during an encryption in the background under an ID that the plain store
// holds: the stored one stays there, and so it does in the encrypted store.
TEST_F(MigrationTest, AnInsertDuringAnEncryptionInTheBackgroundThatTheTableRefusedIsNotCarriedOver) {
  IMTableMgrInitParam encrypted;
  ASSERT_NO_FATAL_FAILURE(EncryptInTheBackground(encrypted));
  ASSERT_TRUE(chat().InsertMessage(Message("o'hara-x@x", "rich", "another body")));
  ASSERT_TRUE(chat().InsertMessage(Message("o'hara-x@x", "new", "meanwhile")));
  EXPECT_EQ(Stored("o'hara-x@x", "rich"), rich);
  ASSERT_TRUE(chat().SetDBEncState(kEncStateContactsDone | kEncStateMessagesDone));

  Restart();
  params = encrypted;
  OpenChat();
  EXPECT_EQ(Stored("o'hara-x@x", "rich"), rich);
  EXPECT_EQ(Body("o'hara-x@x", "new"), Text("meanwhile"));
}

// Once a step of the recent history's road has moved the sync-only file into its encrypted form, that file
// is the only copy of the requests: the check of the whole files' road keeps it, and every other file.
TEST_F(MigrationTest, TheCheckOfTheWholeFilesRoadKeepsTheSyncOnlyFileThatAStepMoved) {
  FillOldAccount();
  ASSERT_TRUE(chat().GenEncSyncOnlyDB(params));
  EXPECT_FALSE(chat().NeedToEncryptDB(params));
  for (const DBFile& file : {old[0], old[1]}) EXPECT_TRUE(FileHasData(file.path)) << file.path;
  MigrateRecentHistory();
  OpenChat();
  EXPECT_TRUE(HasRequest("old request"));
}

TEST_F(MigrationTest, TheOldKeysSubscribeRequestsAreCopiedWhicheverOrderTheHostTakes) {
  enum class Order { kOptionalStepsFromTheSecondStart, kContactsTooLarge, kRestartBetweenTheSteps };
  for (const Order order :
       {Order::kOptionalStepsFromTheSecondStart, Order::kContactsTooLarge, Order::kRestartBetweenTheSteps}) {
    SCOPED_TRACE(static_cast<int>(order));
    UseAnotherAccount();
    FillOldAccount("the old key");
    params.keyMode = 0;
    const Text oldContacts = ChatDBFile("").path;
    params.keyMode = 1;
    if (order == Order::kContactsTooLarge) std::filesystem::resize_file(oldContacts.str(), 41 << 20);
    const auto start = [&](bool optionalSteps) {
      IMTableMgrInitParam checked = params;
      if (optionalSteps) {
        if (chat().CheckLegacyDBFileSizes(checked)) chat().GenEncContactDB(checked);
        chat().GenEncSyncOnlyDB(checked);
      }
      if (chat().CheckAsynFrequentDBFileSizes(checked)) chat().MigrateDataToEncDB(checked);
      chat().Init(checked);
      HeartBeat();
      Restart();
    };
    if (order == Order::kRestartBetweenTheSteps) {
      IMTableMgrInitParam checked = params;
      ASSERT_TRUE(chat().CheckLegacyDBFileSizes(checked));
      ASSERT_TRUE(chat().GenEncContactDB(checked));
      Restart();
    }
    start(order != Order::kOptionalStepsFromTheSecondStart);
    start(true);
    OpenChat();
    EXPECT_TRUE(HasRequest("old request"));
    MMBuddyItem_s buddy;
    EXPECT_TRUE(chat().QueryBuddyByPhoneNo("1", buddy));
    EXPECT_EQ(Stored("o'hara-x@x", "rich"), rich);
    chat().Uninit();
  }
}

// One failed look makes the last step fail; the host goes on with the old key's files for that start, and
// takes the road again at the next.
TEST_F(MigrationTest, WritesToTheOldFilesAfterTheirCopyAreCarriedOverAtTheNextStart) {
  static std::string unseen;
  params = {.secondaryId = "user@example.com", .idKind = 1};
  FillOldAccount("the old key");
  IMTableMgrInitParam checked = params;
  ASSERT_TRUE(chat().CheckLegacyDBFileSizes(checked));
  ASSERT_TRUE(chat().GenEncContactDB(checked));
  ASSERT_TRUE(chat().GenEncSyncOnlyDB(checked));
  ASSERT_TRUE(chat().CheckAsynFrequentDBFileSizes(checked));
  unseen = ChatDBFile(".asyn").path.str();
  SetStatFailsHook([](const char* path) { return path == unseen; });
  const bool migrated = chat().MigrateDataToEncDB(checked);
  SetStatFailsHook(nullptr);
  ASSERT_FALSE(migrated);
  const IMTableMgrInitParam encrypted = params;
  params.keyMode = 0;
  params.key = params.oldKey;
  OpenChat();
  const Written between = WriteAsTheHost("between");
  chat().AddSession({.sessionID = "o'hara-x@x", .lastUpdateTime = 6});
  Restart();

  params = encrypted;
  checked = params;
  if (chat().CheckLegacyDBFileSizes(checked)) {
    ASSERT_TRUE(chat().GenEncContactDB(checked));
  }
  chat().GenEncSyncOnlyDB(checked);
  ASSERT_TRUE(chat().CheckAsynFrequentDBFileSizes(checked));
  ASSERT_TRUE(chat().MigrateDataToEncDB(checked));
  params = checked;
  OpenChat();
  HeartBeat();
  EXPECT_TRUE(between.contact && between.request && between.message);
  ExpectReadBack(between);
  RestartChat();
  ExpectReadBack(between);
  EXPECT_TRUE(HasRequest("old request"));
}

// The host skipped the contacts' step, and an empty file lies where their copy goes.
TEST_F(MigrationTest, AnEmptyEncryptedContactsFileIsNoCopy) {
  FillOldAccount();
  WriteFile(ChatDBFile("").path, "");
  IMTableMgrInitParam checked = params;
  ASSERT_TRUE(chat().CheckAsynFrequentDBFileSizes(checked));
  ASSERT_TRUE(chat().MigrateDataToEncDB(checked));
  params = checked;
  OpenChat();
  HeartBeat();
  ExpectAllCarriedOver();
}

// Its copies came to their end and the host noted it; then the plain message file is found damaged.
TEST_F(MigrationTest, ADamagedSourceAfterTheEndOfAnEncryptionCostsNothing) {
  for (const bool asksFirst : {true, false}) {
    SCOPED_TRACE(asksFirst ? "NeedToEncryptDB first" : "Init at once");
    UseAnotherAccount();
    FillOldAccount();
    const IMTableMgrInitParam encrypted = params;
    std::filesystem::resize_file(old[2].path.str(), 100 << 20);
    uint32_t inPlace = 1;
    ASSERT_TRUE(chat().NeedToEncryptDB(encrypted));
    results.clear();
    ASSERT_TRUE(chat().GenDBEncCtx(encrypted, this, &inPlace, nullptr));
    WaitForWorkers();
    ASSERT_THAT(results, ElementsAre("contacts1", "sync1", "messages1"));
    params.encrypted = 0;
    params.key = {};
    OpenChat();
    ASSERT_TRUE(chat().SetDBEncState(kEncStateContactsDone | kEncStateMessagesDone));
    chat().Uninit();
    params = encrypted;
    const std::string bytes = ReadFile(old[1].path);
    WriteFile(old[1].path, std::string(bytes.size(), 'x'));
    if (asksFirst) {
      EXPECT_FALSE(chat().NeedToEncryptDB(params));
    }
    OpenChat();
    EXPECT_TRUE(HasRequest("old request"));
    ExpectAllCarriedOver();
    chat().Uninit();
  }
}

// The disk answers the host's thread slowly, as a folder on the network may.
// Its first `slowFailures` reads fail first, as for a moment.
std::thread::id slowThread;
std::atomic<int> slowFailures = 0;
std::atomic<int> slowReads = 0;
bool ReadSlowlyOnTheSlowThread() {
  if (std::this_thread::get_id() != slowThread) return false;
  ++slowReads;
  if (slowFailures-- > 0) return true;
  std::this_thread::sleep_for(1ms);
  return false;
}

// A plain message file that a step cannot read goes only once a check of the whole file has found it damaged,
// which on a slow disk would hold the host's thread for seconds: the step reads for about as long as an
// ordinary call, keeps every file and gives false, and the one after the index's worker has told goes on.
// The settings of the file may be damaged, or its open fail for a moment.
TEST_F(MigrationTest, APlainMessageFileThatLooksDamagedHoldsNotTheHostsThreadAtTheStepThatChecksIt) {
  struct Case {
    const char* name;
    bool damagedSettings;
    int failedReads;
    // Or NeedToEncryptDB.
    bool copiesRecentHistory;
  };
  const Case cases[] = {
      {"encryption asked for", true, 0, false},
      {"recent history", false, 2, true},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    UseAnotherAccount();
    FillOldAccount();
    RawDB(old[1]).Run(
        "create table ballast (b blob); with recursive n(i) as (select 1 union all select i + 1 from n where "
        "i < 15000) insert into ballast select zeroblob(1200) from n;");
    if (each.damagedSettings) DamageTable(old[1], "mmkv");
    const auto step = [&] {
      return each.copiesRecentHistory ? chat().MigrateDataToEncDB(params) : chat().NeedToEncryptDB(params);
    };
    if (each.copiesRecentHistory) {
      ASSERT_TRUE(chat().CheckLegacyDBFileSizes(params));
      ASSERT_TRUE(chat().GenEncContactDB(params));
      chat().GenEncSyncOnlyDB(params);
      ASSERT_TRUE(chat().CheckAsynFrequentDBFileSizes(params));
    }

    slowThread = std::this_thread::get_id();
    slowFailures = each.failedReads;
    slowReads = 0;
    SetReadFailsHook(&ReadSlowlyOnTheSlowThread);
    EXPECT_FALSE(step());
    SetReadFailsHook(nullptr);
    // A check of the whole file would read each of its pages; each read takes a millisecond at least, and a
    // brief check stops within a few hundred, however slowly the machine runs it.
    EXPECT_LT(slowReads, LookAtFile(old[1].path).size / 4096 / 2);
    EXPECT_TRUE(FileHasData(old[1].path));
    WaitForWorkers();
    EXPECT_TRUE(step());
    if (!each.copiesRecentHistory) {
      uint32_t inPlace = 0;
      ASSERT_TRUE(chat().GenDBEncCtx(params, this, &inPlace, nullptr));
    }
    OpenChat();
    MMBuddyItem_s buddy;
    EXPECT_TRUE(chat().QueryBuddyByPhoneNo("1", buddy));
    if (!each.damagedSettings) {
      EXPECT_EQ(Stored("o'hara-x@x", "rich"), rich);
    }
    chat().Uninit();
  }
}

// The host's plain store is open on the files that a step removes or replaces: what it writes after the step
// is refused, or is in the encrypted files.
TEST_F(MigrationTest, AStepOnTheFilesOfTheOpenStoreLosesNoWriteThatAnsweredTrue) {
  for (const bool atOnce : {true, false}) {
    SCOPED_TRACE(atOnce ? "whole files at once" : "recent history");
    UseAnotherAccount();
    FillOldAccount();
    const IMTableMgrInitParam encrypted = params;
    params.encrypted = 0;
    params.key = {};
    OpenChat();
    IMTableMgrInitParam checked = encrypted;
    if (atOnce) {
      uint32_t inPlace = 0;
      ASSERT_TRUE(chat().NeedToEncryptDB(checked));
      ASSERT_TRUE(chat().GenDBEncCtx(checked, this, &inPlace, nullptr));
      ASSERT_EQ(inPlace, 1u);
    } else {
      ASSERT_TRUE(chat().CheckLegacyDBFileSizes(checked));
      ASSERT_TRUE(chat().GenEncContactDB(checked));
    }
    const Written afterFirst = WriteAsTheHost("after the first step");
    Written afterSecond;
    if (!atOnce) {
      chat().GenEncSyncOnlyDB(checked);
      afterSecond = WriteAsTheHost("after the second step");
      ASSERT_TRUE(chat().CheckAsynFrequentDBFileSizes(checked));
      ASSERT_TRUE(chat().MigrateDataToEncDB(checked));
    }
    params = checked;
    OpenChat();
    ExpectReadBack(afterFirst);
    ExpectReadBack(afterSecond);
    EXPECT_TRUE(HasRequest("old request"));
    chat().Uninit();
  }
}

// The host asks for the old key's files to go before anything copied them, then after the road.
TEST_F(MigrationTest, TheOldKeysFilesThatTheHostDeletesGoOnlyWithTheirCopies) {
  params = {.secondaryId = "user@example.com", .idKind = 1};
  FillOldAccount("the old key");
  params.keyMode = 0;
  const Text oldFiles[] = {ChatDBFile("").path, ChatDBFile(".asyn").path, ChatDBFile(".sync").path};
  params.keyMode = 1;
  EXPECT_FALSE(chat().DeleteOldKeyDBFiles(params));
  for (const Text& path : oldFiles) EXPECT_TRUE(FileHasData(path)) << path;

  IMTableMgrInitParam checked = params;
  ASSERT_TRUE(chat().CheckAsynFrequentDBFileSizes(checked));
  ASSERT_TRUE(chat().MigrateDataToEncDB(checked));
  params = checked;
  OpenChat();
  chat().Uninit();
  EXPECT_TRUE(chat().DeleteOldKeyDBFiles(params));
  for (const Text& path : oldFiles) EXPECT_FALSE(FileHasData(path)) << path;
  OpenChat();
  EXPECT_TRUE(HasRequest("old request"));
  MMBuddyItem_s buddy;
  EXPECT_TRUE(chat().QueryBuddyByPhoneNo("1", buddy));
  EXPECT_EQ(Stored("o'hara-x@x", "rich"), rich);
}

// The host opens its plain store again after a step moved a plain file into an encrypted one: no new plain
// file takes the writes that the copy then stands for, and what it accepts is there at the end.
TEST_F(MigrationTest, APlainInitAfterAStepOpensNoNewPlainFileBesideTheCopy) {
  for (const bool atOnce : {true, false}) {
    SCOPED_TRACE(atOnce ? "whole files at once" : "recent history");
    UseAnotherAccount();
    FillOldAccount();
    IMTableMgrInitParam plain = params;
    plain.encrypted = 0;
    plain.key = {};
    IMTableMgrInitParam checked = params;
    if (atOnce) {
      uint32_t inPlace = 0;
      ASSERT_TRUE(chat().NeedToEncryptDB(checked));
      ASSERT_TRUE(chat().GenDBEncCtx(checked, this, &inPlace, nullptr));
      EXPECT_FALSE(chat().Init(plain));
      EXPECT_FALSE(FileExists(old[1].path));
    } else {
      ASSERT_TRUE(chat().CheckLegacyDBFileSizes(checked));
      ASSERT_TRUE(chat().GenEncContactDB(checked));
      ASSERT_TRUE(chat().Init(plain));
      const Written between = WriteAsTheHost("between");
      EXPECT_FALSE(between.contact);
      EXPECT_TRUE(between.request && between.message);
      chat().Uninit();
      EXPECT_FALSE(FileExists(old[0].path));
      ASSERT_TRUE(chat().CheckAsynFrequentDBFileSizes(checked));
      ASSERT_TRUE(chat().MigrateDataToEncDB(checked));
      params = checked;
      OpenChat();
      ExpectReadBack(between);
      chat().Uninit();
    }
    ASSERT_FALSE(chat().NeedToEncryptDB(params));
    OpenChat();
    EXPECT_TRUE(HasRequest("old request"));
    ExpectAllCarriedOver();
    chat().Uninit();
  }
}

// The host checked the message file's size, then another step moved that file into the encrypted one. The
// copy of the messages on that check makes no new old message file in its place: a plain Init would open a
// store without the account's history on it, and a later encryption would export that over the encrypted
// files.
TEST_F(MigrationTest, ACopyOfTheMessagesOnACheckFromBeforeMakesNoNewOldFile) {
  enum class Road { kWholeFiles, kRecentPlain, kRecentOldKey };
  for (const Road road : {Road::kWholeFiles, Road::kRecentPlain, Road::kRecentOldKey}) {
    SCOPED_TRACE(static_cast<int>(road));
    UseAnotherAccount();
    FillOldAccount(road == Road::kRecentOldKey ? SecretText("old key") : SecretText());
    IMTableMgrInitParam checked = params;
    ASSERT_TRUE(chat().CheckAsynFrequentDBFileSizes(checked));
    if (road == Road::kWholeFiles) {
      uint32_t inPlace = 0;
      ASSERT_TRUE(chat().NeedToEncryptDB(params));
      ASSERT_TRUE(chat().GenDBEncCtx(params, this, &inPlace, nullptr));
      ASSERT_EQ(inPlace, 1u);
    } else {
      MigrateRecentHistory();
      OpenChat();
      HeartBeat();
      chat().Uninit();
    }
    ASSERT_FALSE(FileExists(old[1].path));

    EXPECT_FALSE(chat().MigrateDataToEncDB(checked));
    EXPECT_FALSE(FileExists(old[1].path));
    IMTableMgrInitParam plain = params;
    plain.encrypted = 0;
    plain.key = {};
    EXPECT_FALSE(chat().Init(plain));
    EXPECT_FALSE(chat().NeedToEncryptDB(params));
    OpenChat();
    ExpectAllCarriedOver();
    chat().Uninit();
  }
}

// The plain message file went, as a damaged one goes, before its encryption in the background was noted as
// ended: the copy that the encryption read goes once the new message file is opened, as that holds it whole.
TEST_F(MigrationTest, TheCopyForTheBackgroundGoesWithItsDamagedSource) {
  FillOldAccount();
  std::filesystem::resize_file(old[2].path.str(), 100 << 20);
  uint32_t inPlace = 1;
  ASSERT_TRUE(chat().NeedToEncryptDB(params));
  ASSERT_TRUE(chat().GenDBEncCtx(params, this, &inPlace, nullptr));
  WaitForWorkers();
  ASSERT_THAT(results, ElementsAre("contacts1", "sync1", "messages1"));
  ASSERT_TRUE(FileHasData(old[1].path + ".bak.db"));
  ASSERT_TRUE(RemoveDatabase(old[1].path));
  OpenChat();
  HeartBeat();
  EXPECT_FALSE(FileExists(old[1].path + ".bak.db"));
  EXPECT_EQ(Stored("o'hara-x@x", "rich"), rich);
  MMBuddyItem_s buddy;
  EXPECT_TRUE(chat().QueryBuddyByPhoneNo("1", buddy));
  EXPECT_TRUE(HasRequest("old request"));
}

// The encrypted store opened on the copies and took writes; an old file could not be removed, and the host
// opened the old files once more, which made a new old-key sync-only file. No source is copied over a copy
// that took writes of its own, and the old files go at the next start.
TEST_F(MigrationTest, ACopyThatTookWritesOfItsOwnIsNeverReplacedByItsSource) {
  enum class Road { kInTheBackground, kRecentPlain, kRecentOldKey };
  static std::string stuck;
  for (const Road road : {Road::kInTheBackground, Road::kRecentPlain, Road::kRecentOldKey}) {
    SCOPED_TRACE(static_cast<int>(road));
    UseAnotherAccount();
    const bool oldKey = road == Road::kRecentOldKey;
    FillOldAccount(oldKey ? "the old key" : "");
    IMTableMgrInitParam oldFiles = params;
    oldFiles.encrypted = oldKey;
    oldFiles.keyMode = 0;
    oldFiles.key = params.oldKey;
    params.keyMode = 0;
    params.encrypted = oldKey;
    stuck = ChatDBFile("").path.str();
    params = oldFiles;
    params.encrypted = 1;
    params.key = kChatKey;
    params.keyMode = 1;
    const IMTableMgrInitParam encrypted = params;
    SetNameChangeFailsHook([](const char* from, const char* to) { return !to && from == stuck; });
    if (road == Road::kInTheBackground) {
      params = oldFiles;
      OpenChat();
      std::filesystem::resize_file(old[2].path.str(), 100 << 20);
      uint32_t inPlace = 1;
      ASSERT_TRUE(chat().NeedToEncryptDB(encrypted));
      ASSERT_TRUE(chat().GenDBEncCtx(encrypted, this, &inPlace, nullptr));
      chat().CreateMessageTmpTable();
      WriteAsTheHost("during");
      ASSERT_TRUE(chat().SetDBEncState(kEncStateContactsDone | kEncStateMessagesDone));
      chat().Uninit();
      params = encrypted;
    } else {
      MigrateRecentHistory();
    }
    OpenChat();
    clock.Advance(5s);
    HeartBeat();
    const Written own = WriteAsTheHost("own");
    ASSERT_TRUE(own.contact && own.request);
    chat().Uninit();
    SetNameChangeFailsHook(nullptr);
    ASSERT_TRUE(FileHasData(stuck));
    chat().Init(oldFiles);
    chat().Uninit();

    OpenChat();
    clock.Advance(5s);
    HeartBeat();
    ExpectReadBack(own);
    chat().Uninit();
    EXPECT_FALSE(FileHasData(stuck));
  }
}

// The copies in the background came to their end, but the plain message file went, as damaged, before the
// host noted it: the plain contacts and sync-only file go where their copies hold them as they are, and where
// they took writes after the copies, once the encrypted Init has copied them again.
TEST_F(MigrationTest, PlainFilesGoWithoutTheEndStateWhereTheirCopiesInTheBackgroundHoldThem) {
  for (const bool writtenAfter : {false, true}) {
    SCOPED_TRACE(writtenAfter ? "written after the copies" : "as copied");
    UseAnotherAccount();
    FillOldAccount();
    const IMTableMgrInitParam encrypted = params;
    params.encrypted = 0;
    params.key = {};
    OpenChat();
    std::filesystem::resize_file(old[2].path.str(), 100 << 20);
    uint32_t inPlace = 1;
    ASSERT_TRUE(chat().NeedToEncryptDB(encrypted));
    results.clear();
    ASSERT_TRUE(chat().GenDBEncCtx(encrypted, this, &inPlace, nullptr));
    WaitForWorkers();
    ASSERT_THAT(results, ElementsAre("contacts1", "sync1", "messages1"));
    Written after;
    if (writtenAfter) after = WriteAsTheHost("after");
    chat().Uninit();
    for (const char* side : {"", "-wal", "-shm"}) std::filesystem::remove(old[1].path.str() + side);

    params = encrypted;
    OpenChat();
    clock.Advance(5s);
    HeartBeat();
    EXPECT_TRUE(HasRequest("old request"));
    MMBuddyItem_s buddy;
    EXPECT_TRUE(chat().QueryBuddyByPhoneNo("1", buddy));
    if (writtenAfter) {
      EXPECT_TRUE(after.contact && after.request);
      EXPECT_TRUE(chat().QueryBuddyByPhoneNo("after", buddy));
      EXPECT_TRUE(HasRequest("after"));
    }
    chat().Uninit();
    for (const DBFile& file : {old[0], old[2]}) {
      EXPECT_FALSE(FileExists(file.path)) << file.path;
      EXPECT_FALSE(FileExists(file.path + ".bak.db")) << file.path;
    }
  }
}

// An encrypted start keeps the plain message file that it took over until a heart beat four seconds later.
// A plain start meanwhile opens nothing on it: what it took would go with that file, as no copy is made of it
// again.
TEST_F(MigrationTest, APlainInitOpensNoMessageFileThatTheEncryptedStoreTookOver) {
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "whole files in the background" : "recent history");
    UseAnotherAccount();
    FillOldAccount();
    const IMTableMgrInitParam encrypted = params;
    IMTableMgrInitParam plain = params;
    plain.encrypted = 0;
    plain.key = {};
    if (background) {
      params = plain;
      OpenChat();
      std::filesystem::resize_file(old[2].path.str(), 100 << 20);
      uint32_t inPlace = 1;
      ASSERT_TRUE(chat().NeedToEncryptDB(encrypted));
      ASSERT_TRUE(chat().GenDBEncCtx(encrypted, this, &inPlace, nullptr));
      ASSERT_EQ(inPlace, 0u);
      WaitForWorkers();
      ASSERT_TRUE(chat().SetDBEncState(kEncStateContactsDone | kEncStateMessagesDone));
      chat().Uninit();
      params = encrypted;
    } else {
      MigrateRecentHistory();
    }
    OpenChat();
    chat().Uninit();
    ASSERT_TRUE(FileHasData(old[1].path));

    Written plainStart{.tag = "plain start"};
    const bool opened = chat().Init(plain);
    if (opened) plainStart = WriteAsTheHost(plainStart.tag);
    EXPECT_FALSE(opened);
    chat().Uninit();
    OpenChat();
    HeartBeat();
    ExpectReadBack(plainStart);
    ExpectAllCarriedOver();
    chat().Uninit();
  }
}

// The note of the take-over went with the damage, and a step that starts an empty plain file in its place
// must say it again.
TEST_F(MigrationTest, APlainInitOpensNoEmptyMessageFileThatTookThePlaceOfADamagedOneTakenOver) {
  FillOldAccount();
  IMTableMgrInitParam plain = params;
  plain.encrypted = 0;
  plain.key = {};
  ASSERT_TRUE(chat().CheckAsynFrequentDBFileSizes(params));
  ASSERT_TRUE(chat().MigrateDataToEncDB(params));
  WriteFile(old[1].path, std::string(ReadFile(old[1].path).size(), 'x'));
  OpenChat();
  Save("o'hara-x@x", "new");
  chat().Uninit();

  EXPECT_FALSE(chat().MigrateDataToEncDB(params));
  const bool opened = chat().Init(plain);
  if (opened) Save("o'hara-x@x", "lost");
  EXPECT_FALSE(opened);
  chat().Uninit();
  OpenChat();
  HeartBeat();
  EXPECT_TRUE(Body("o'hara-x@x", "new"));
  EXPECT_FALSE(FileExists(old[1].path));
}

// The process ended while the copies were made: each new file is empty, with the journal of its export.
// NeedToEncryptDB leaves nothing of them, and the road goes on.
TEST_F(MigrationTest, AnEncryptionThatTheEndOfTheProcessCutShortLeavesNothingOnceItIsTakenAgain) {
  for (const bool large : {false, true}) {
    SCOPED_TRACE(large ? "in the background" : "at once");
    UseAnotherAccount();
    FillOldAccount();
    if (large) std::filesystem::resize_file(old[2].path.str(), 100 << 20);
    std::vector<Text> copies;
    for (const char* infix : {"", ".asyn", ".sync"}) {
      const DBFile copy = ChatDBFile(infix);
      LeaveHotJournal(copy);
      std::filesystem::resize_file(copy.path.str(), 0);
      copies.push_back(copy.path);
    }
    ASSERT_TRUE(chat().NeedToEncryptDB(params));
    for (const Text& copy : copies) {
      EXPECT_FALSE(FileExists(copy)) << copy;
      EXPECT_FALSE(FileExists(copy + "-journal")) << copy;
    }
    uint32_t inPlace = 0;
    ASSERT_TRUE(chat().GenDBEncCtx(params, this, &inPlace, nullptr));
    WaitForWorkers();
    if (large) {
      EXPECT_THAT(results, ElementsAre("contacts1", "sync1", "messages1"));
      results.clear();
      IMTableMgrInitParam plain = params;
      plain.encrypted = 0;
      plain.key = {};
      ASSERT_TRUE(chat().Init(plain));
      ASSERT_TRUE(chat().SetDBEncState(kEncStateContactsDone | kEncStateMessagesDone));
      chat().Uninit();
    }
    OpenChat();
    ExpectAllCarriedOver();
    chat().Uninit();
  }
}

// A plain file that could not be removed after an encryption at once stays beside its copy until the
// encrypted Init removes it: a plain store on it would take writes that go with it.
TEST_F(MigrationTest, APlainInitAfterAnEncryptionAtOnceWhoseRemovalFailedTakesNoWriteThatGoes) {
  for (const char* infix : {"", ".sync", ".idx", ".asyn"}) {
    SCOPED_TRACE(*infix ? infix : "contacts");
    UseAnotherAccount();
    FillOldAccount();
    const IMTableMgrInitParam encrypted = params;
    params.encrypted = 0;
    params.key = {};
    const std::string stuck = ChatDBFile(infix).path.str();
    params = encrypted;
    EncryptAtOnceWhileTheRemovalFails(stuck);
    ASSERT_TRUE(FileHasData(stuck.c_str()));

    IMTableMgrInitParam plain = encrypted;
    plain.encrypted = 0;
    plain.key = {};
    Written written{.tag = "late"};
    const bool opened = chat().Init(plain);
    EXPECT_FALSE(opened);
    if (opened) written = WriteAsTheHost("late");
    chat().Uninit();
    OpenChat();
    ExpectAllCarriedOver();
    ExpectReadBack(written);
    chat().Uninit();
  }
}

// The host goes on with the plain store after it noted the end of an encryption in the background, in the
// same start and after a restart, before the encrypted Init: that Init carries what it took over.
TEST_F(MigrationTest, WritesToThePlainStoreAfterTheEndOfAnEncryptionInTheBackgroundAreCarriedOver) {
  for (const bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "after a restart" : "in the same start");
    UseAnotherAccount();
    FillOldAccount();
    const IMTableMgrInitParam encrypted = params;
    params.encrypted = 0;
    params.key = {};
    OpenChat();
    std::filesystem::resize_file(old[2].path.str(), 100 << 20);
    uint32_t inPlace = 1;
    ASSERT_TRUE(chat().NeedToEncryptDB(encrypted));
    ASSERT_TRUE(chat().GenDBEncCtx(encrypted, this, &inPlace, nullptr));
    ASSERT_EQ(inPlace, 0u);
    chat().CreateMessageTmpTable();
    WaitForWorkers();
    ASSERT_THAT(results, ElementsAre("contacts1", "sync1", "messages1"));
    results.clear();
    ASSERT_TRUE(chat().SetDBEncState(kEncStateContactsDone | kEncStateMessagesDone));
    if (restart) RestartChat();
    MMBuddyItem_s renamed = Buddy("1", "o'hara-x@x");
    renamed.firstName = "renamed";
    const bool updated = chat().AddOrUpdateBuddies(renamed, true);
    const Written after = WriteAsTheHost("after");
    chat().Uninit();

    params = encrypted;
    OpenChat();
    HeartBeat();
    ExpectReadBack(after);
    MMBuddyItem_s buddy;
    if (updated) {
      EXPECT_TRUE(chat().QueryBuddyByPhoneNo("1", buddy) && buddy.firstName == "renamed");
    }
    ExpectAllCarriedOver();
    chat().Uninit();
  }
}

// The host goes on with the old store after MigrateDataToEncDB, in the same start or after a restart: the
// keys and the items of the recent and starred lists that it takes, adds and changes alike, reach the
// encrypted store, and what that store changes itself stays at its next start.
TEST_F(MigrationTest, KeysAndListItemsThatTheOldStoreTookAfterTheirCopyAreCarriedOver) {
  for (const bool oldKey : {false, true}) {
    for (const bool restart : {false, true}) {
      SCOPED_TRACE(std::string(oldKey ? "old key" : "plain") + (restart ? ", after a restart" : ""));
      UseAnotherAccount();
      FillOldAccount(oldKey ? SecretText("the old key") : SecretText());
      MigrateRecentHistory();
      IMTableMgrInitParam old = params;
      old.keyMode = 0;
      old.key = oldKey ? params.oldKey : SecretText();
      old.encrypted = oldKey;
      ASSERT_TRUE(chat().Init(old));
      if (restart) {
        Restart();
        ASSERT_TRUE(chat().Init(old));
      }
      IMSGE2EKeyMgr& oldKeys = *chat().GetE2EKeyMgr();
      EXPECT_TRUE(oldKeys.AddKey({.tid = "t2", .key = "later key"}));
      EXPECT_TRUE(oldKeys.SetKeyBinded("t1"));
      for (const char* name : {"recentchat", "starsession"})
        EXPECT_TRUE(chat().AddPrivateStoreItem(ListItem(name, Text("later-") + name, "later")));
      EXPECT_TRUE(chat().UpdatePrivateStoreItem(ListItem("recentchat", "r", "changed")));
      WaitForWorkers();

      OpenChat();
      EXPECT_THAT(KeysHeld(), ElementsAre("t1+", "t2"));
      EXPECT_THAT(ItemsOf("recentchat"), ElementsAre("later-recentchat=later", "r=changed"));
      EXPECT_THAT(ItemsOf("starsession"), ElementsAre("later-starsession=later"));

      EXPECT_TRUE(chat().GetE2EKeyMgr()->DeleteAllKeys());
      EXPECT_TRUE(chat().DeletePrivateStoreItem(ListOf("starsession")));
      WaitForWorkers();
      RestartChat();
      EXPECT_THAT(KeysHeld(), IsEmpty());
      EXPECT_THAT(ItemsOf("recentchat"), ElementsAre("later-recentchat=later", "r=changed"));
      EXPECT_THAT(ItemsOf("starsession"), IsEmpty());
      chat().Uninit();
    }
  }
}

// The plain store takes keys and list items while its copy is encrypted in the background, and after the host
// noted the end, with or without the keys' copy that the host may ask for then: the encrypted Init carries
// them all over.
TEST_F(MigrationTest, KeysAndListItemsThatThePlainStoreTookDuringAnEncryptionInTheBackgroundAreCarriedOver) {
  for (const bool keysCopied : {false, true}) {
    SCOPED_TRACE(keysCopied ? "with MigrateE2EDataToEncDB" : "without MigrateE2EDataToEncDB");
    UseAnotherAccount();
    FillOldAccount();
    const IMTableMgrInitParam encrypted = params;
    params.encrypted = 0;
    params.key = {};
    OpenChat();
    std::filesystem::resize_file(old[2].path.str(), 100 << 20);
    uint32_t inPlace = 1;
    ASSERT_TRUE(chat().NeedToEncryptDB(encrypted));
    ASSERT_TRUE(chat().GenDBEncCtx(encrypted, this, &inPlace, nullptr));
    ASSERT_EQ(inPlace, 0u);
    chat().CreateMessageTmpTable();
    EXPECT_TRUE(chat().GetE2EKeyMgr()->AddKey({.tid = "during", .key = "key"}));
    EXPECT_TRUE(chat().AddPrivateStoreItem(ListItem("recentchat", "during", "later")));
    WaitForWorkers();
    ASSERT_THAT(results, ElementsAre("contacts1", "sync1", "messages1"));
    results.clear();
    ASSERT_TRUE(chat().SetDBEncState(kEncStateContactsDone | kEncStateMessagesDone));
    if (keysCopied) {
      EXPECT_TRUE(chat().MigrateE2EDataToEncDB(encrypted));
    }
    EXPECT_TRUE(chat().GetE2EKeyMgr()->AddKey({.tid = "after", .key = "key"}));
    EXPECT_TRUE(chat().AddPrivateStoreItem(ListItem("starsession", "after", "later")));
    chat().Uninit();

    params = encrypted;
    OpenChat();
    EXPECT_THAT(KeysHeld(), ElementsAre("after", "during", "t1"));
    EXPECT_THAT(ItemsOf("recentchat"), ElementsAre("during=later", "r=list"));
    EXPECT_THAT(ItemsOf("starsession"), ElementsAre("after=later"));
    ExpectAllCarriedOver();
    chat().Uninit();
  }
}

// The host opened the encrypted store without the old key, so that nothing took the old key's files over, and
// migrates them into it afterwards: the old keys, list items and key settings join those of the store, and
// none of its own is replaced.
TEST_F(MigrationTest, AStoreThatWasOpenedKeepsItsOwnKeysAndListItemsWhenOldOnesAreCopiedIntoIt) {
  params = {.secondaryId = "user@example.com", .idKind = 1};
  FillOldAccount("the old key");
  IMTableMgrInitParam withoutOldKey = params;
  withoutOldKey.oldKey = {};
  ASSERT_TRUE(chat().Init(withoutOldKey));
  EXPECT_TRUE(chat().GetE2EKeyMgr()->AddKey({.tid = "own", .key = "own key"}));
  EXPECT_TRUE(chat().SetKeyValueMM("e2e_my_private_pem", "own pem"));
  EXPECT_TRUE(chat().AddPrivateStoreItem(ListItem("recentchat", "own", "mine")));
  WaitForWorkers();
  chat().Uninit();

  params.needMigrate = 1;
  params.oldDBKeyed = 1;
  ASSERT_TRUE(chat().MigrateDataToEncDB(params));
  OpenChat();
  EXPECT_THAT(KeysHeld(), ElementsAre("own", "t1"));
  EXPECT_THAT(ItemsOf("recentchat"), ElementsAre("own=mine", "r=list"));
  Text pem;
  EXPECT_TRUE(chat().GetKeyValueMM("e2e_my_private_pem", pem));
  EXPECT_EQ(pem, "own pem");
  EXPECT_EQ(Stored("o'hara-x@x", "rich"), rich);
}

// An encrypted Init without the old key cannot read the old key's message file: the keys that its store took
// after their copy wait for an Init with it, beside what the encrypted store wrote meanwhile.
TEST_F(MigrationTest, KeysThatTheOldKeysStoreTookWaitForAnInitWithThatKey) {
  params = {.secondaryId = "user@example.com", .idKind = 1};
  FillOldAccount("the old key");
  MigrateRecentHistory();
  IMTableMgrInitParam old = params;
  old.keyMode = 0;
  old.key = params.oldKey;
  ASSERT_TRUE(chat().Init(old));
  EXPECT_TRUE(chat().GetE2EKeyMgr()->AddKey({.tid = "t2", .key = "later key"}));
  WaitForWorkers();
  IMTableMgrInitParam withoutOldKey = params;
  withoutOldKey.oldKey = {};
  ASSERT_TRUE(chat().Init(withoutOldKey));
  EXPECT_TRUE(chat().GetE2EKeyMgr()->AddKey({.tid = "own", .key = "own key"}));
  WaitForWorkers();
  chat().Uninit();
  OpenChat();
  EXPECT_THAT(KeysHeld(), ElementsAre("own", "t1", "t2"));
}

}  // namespace
}  // namespace qoro_data::test
