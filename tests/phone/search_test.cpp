#include <atomic>
#include <chrono>
#include <thread>

#include "phone/index/sip_call_table_mgr.h"
#include "phone_fixture.h"
#include "platform/threads.h"
#include "storage/files/db_files.h"
#include "support/failing_read.h"

namespace qoro_data::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Key;
using testing::Pair;
using testing::UnorderedElementsAre;

constexpr char kIndexFile[] = "qoro.sip.index.enc3.db";

class PhoneSearch : public OpenPhoneTest, public ISipCallMsgSearchSink, public ISQLOperationErrorCallBack {
 protected:
  void SetUp() override {
    OpenPhoneTest::SetUp();
    ASSERT_TRUE(OpenIndex());
  }

  // An index whose file looks damaged as Init opens it opens at a later Init once the check has told, which a
  // busy machine may make the first miss.
  bool OpenIndex() {
    for (int tries = 0; tries < 50; ++tries) {
      if (Index().Init(Keys(kSipIndexDB)) && Index().IsIndexDBReady()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // The ids of the hits.
  std::vector<Text> Find(const Text& keyword, uint64_t from = 0, uint64_t to = 0) {
    Text requestID;
    EXPECT_TRUE(Index().SearchMessages({keyword, from, to}, requestID, this));
    WaitForWorkers();
    EXPECT_EQ(answered, requestID);
    std::vector<Text> ids;
    for (const SipCallMsgSearchHit& hit : hits) ids.push_back(hit.messageId);
    return ids;
  }

  void Add(const RecordList<qSipMessageItemData>& list) {
    for (const auto& message : list) ASSERT_TRUE(Index().AddMessageItem(message.get()));
  }

  void OnSearchResult(const Text& requestID, const std::vector<SipCallMsgSearchHit>& found,
                      const SipCallMsgSearchMessages& records) override {
    answered = requestID;
    hits = found;
    messages = records;
  }
  void OnSQLOperationResult(const Text& requestID, bool failed) override {
    loads.emplace_back(requestID, failed);
  }

  Text answered;
  std::vector<SipCallMsgSearchHit> hits;
  SipCallMsgSearchMessages messages;
  std::vector<std::pair<Text, bool>> loads;
};

// A host frees its sinks once these return.
TEST_F(PhoneSearch, NoSinkIsCalledAfterTheIndexIsClosed) {
  for (const auto close : {&IQoroPBXData::Reset, &IQoroPBXData::Term}) {
    ASSERT_TRUE(OpenIndex());
    Add({Message("m1", "s1", "lunch", 10)});
    Text requestID;
    ASSERT_TRUE(Index().SearchMessages({"lunch"}, requestID, this));
    ASSERT_TRUE(Index().AddMessageItems({Message("m2", "s1", "dinner", 20)}, this, requestID));
    (Index().*close)();
    WaitForWorkers();
    EXPECT_EQ(answered, "");
    EXPECT_THAT(loads, IsEmpty());
  }
}

TEST_F(PhoneSearch, FindsByWordAndTimeAndFilesTheMessagesBySession) {
  const auto unsent = Message("m3", "", "午饭 lunch?", 30);
  unsent->local_sid = "local";
  unsent->from_contact = "ann";
  unsent->need_upgrade = UINT32_MAX;
  Add({Message("m1", "s1", "Café or LUNCH", 10), unsent, Message("m2", "s2", "lunch at noon", 20),
       Message("m4", "s1", "dinner", 40)});

  EXPECT_THAT(Find("lunch"), ElementsAre("m3", "m2", "m1"));
  EXPECT_EQ(hits[2], (SipCallMsgSearchHit{"s1", "m1", "3 0 9 5"}));
  ASSERT_THAT(messages, ElementsAre(Pair("local", ElementsAre(Key("m3"))), Pair("s1", ElementsAre(Key("m1"))),
                                    Pair("s2", ElementsAre(Key("m2")))));
  EXPECT_EQ(*messages["local"]["m3"], *unsent);

  EXPECT_THAT(Find("午饭"), ElementsAre("m3"));
  EXPECT_THAT(Find("lun*", 10, 20), ElementsAre("m2", "m1"));
  EXPECT_THAT(Find("lunch", 20, 20), ElementsAre("m2"));
  EXPECT_THAT(Find("lunch", 30, UINT64_MAX), ElementsAre("m3"));
  EXPECT_THAT(Find("lunch", 30, 10), IsEmpty());
  EXPECT_THAT(Find("\"lunch"), IsEmpty());
  EXPECT_FALSE(log.Contains("lunch"));
  EXPECT_THAT(folder.FilesContaining("lunch"), IsEmpty());
}

TEST_F(PhoneSearch, FollowsUpdatesAndDeletes) {
  const auto unsent = Message("m4", "", "tea", 4);
  const auto sent = Message("m5", "s3", "tea", 5);
  unsent->local_sid = sent->local_sid = "local";
  Add({Message("m1", "s1", "tea", 1), Message("m2", "s1", "tea", 2), Message("m3", "s2", "tea", 3), unsent,
       sent});
  std::vector<SQLExecParam> inserts;
  ASSERT_TRUE(Index().MakeAddMessageSQL(*Message("m6", "s3", "tea", 6), inserts) &&
              Index().MakeAddMessageSQL(*Message("m7", "s3", "tea", 7), inserts));
  ASSERT_TRUE(Index().ExecAddMessageSQLs(inserts));

  ASSERT_TRUE(Index().UpdateMessage(Message("m1", "s1", "coffee", 1).get()) &&
              Index().UpdateAllReadStatus("s1", 2));
  ASSERT_TRUE(Index().DeleteMessageItem("m2") && Index().DeleteMessageItems({"", "m6"}));
  ASSERT_TRUE(Index().DeleteMessagesOfSession("s2") && Index().DeleteMessagesOfLocalSid("local"));
  EXPECT_THAT(Find("tea"), ElementsAre("m7", "m5"));
  ASSERT_THAT(Find("coffee"), ElementsAre("m1"));
  EXPECT_EQ(messages["s1"]["m1"]->read_status, 2u);
}

TEST_F(PhoneSearch, ABulkLoadRunsBehindQueuedDeletesAndASearchGivesTheNewestThousand) {
  RecordList<qSipMessageItemData> many = {nullptr, Message("empty", "s", "")};
  for (int n = 1; n <= 1001; ++n) many.push_back(Message(Dvn::IntToString(n), "s", "hello", n));
  Text requestID;
  ASSERT_TRUE(Index().DeleteMessagesOfSession("s") && Index().AddMessageItems(many, this, requestID));

  const std::vector<Text> found = Find("hello");
  ASSERT_EQ(found.size(), 1000u);
  EXPECT_EQ(found.back(), "2");
  EXPECT_EQ(messages["s"].size(), 1000u);
  EXPECT_THAT(loads, ElementsAre(Pair(requestID, false)));
}

TEST_F(PhoneSearch, TheTablesCountAndLookUpOnThePhoneRunner) {
  auto& tables = static_cast<CSipCallTableMgr&>(*Index().GetSipCallTableMgr());
  Add({Message("m1", "s", "one"), Message("m2", "s", "two"), Message("m2", "s", "again")});
  std::vector<Text> found;
  const auto sink = ulk::make_ref<RowsHandler<std::vector<Text>>>([&found](auto& ids) { found = ids; });
  Text requestID;
  ASSERT_TRUE(tables.Cache().QueryMessagesByIds({"", "m2", "m9"}, sink, requestID));
  WaitForWorkers();
  EXPECT_THAT(found, ElementsAre("m2"));
  EXPECT_EQ(tables.Cache().GetIndexCount(), 2);
  EXPECT_EQ(tables.Index().GetIndexCount(), 2);
}

TEST_F(PhoneSearch, RefusesWhatCannotBeIndexedOrAsked) {
  Text requestID;
  EXPECT_THAT(
      (std::vector{Index().AddMessageItem(nullptr), Index().UpdateMessage(nullptr),
                   Index().AddMessageItem(Message("m", "s", "").get()),
                   Index().AddMessageItem(Message("", "s", "text").get()),
                   Index().AddMessageItems({nullptr}, this, requestID), Index().DeleteMessageItems({""}),
                   Index().DeleteMessagesOfSession(""), Index().SearchMessages({""}, requestID, this),
                   Index().SearchMessages({"word"}, requestID, nullptr)}),
      testing::Each(false));
  ASSERT_TRUE(Index().SearchMessages({"word"}, requestID, this));
  EXPECT_FALSE(Index().CancelSearch(requestID));
  WaitForWorkers();
  EXPECT_EQ(answered, requestID);
  EXPECT_THAT(loads, IsEmpty());

  Index().Term();
  EXPECT_FALSE(Index().IsIndexDBReady());
  EXPECT_FALSE(Index().AddMessageItem(Message("m", "s", "text").get()));
}

TEST_F(PhoneSearch, QueuedWritesSurviveEveryWayOfStopping) {
  EXPECT_TRUE(Index().IsIndexDBNewlyCreated());
  EXPECT_EQ(Index().GetInitLeadingText(), "lead");
  ASSERT_TRUE(Index().MigrateMsgDataForLocalSearchIndex());
  const std::vector<std::function<void()>> stops = {[] {}, [this] { Index().Reset(); },
                                                    [this] { Index().Term(); }, [this] { Reopen(); }};
  size_t count = 0;
  for (const auto& stop : stops) {
    Add({Message(Dvn::UInt64ToString(++count), "s", "kept")});
    stop();
    ASSERT_TRUE(OpenIndex());
    EXPECT_EQ(Find("kept").size(), count);
  }
  EXPECT_FALSE(Index().IsIndexDBNewlyCreated());
}

TEST_F(PhoneSearch, SeveralThreadsMayWriteAtOnce) {
  {
    std::vector<std::jthread> writers;
    for (const Text session : {"a", "b", "c"}) {
      writers.emplace_back([this, session] {
        for (int n = 0; n < 100; ++n) Add({Message(session + Dvn::IntToString(n), session, "busy")});
      });
    }
  }
  EXPECT_EQ(Find("busy").size(), 300u);
}

TEST_F(PhoneSearch, AnIndexIsCarriedOverToANewKeyButRebuiltWithoutItsKeyOrVersion) {
  ASSERT_TRUE(Index().MigrateMsgDataForLocalSearchIndex());
  Add({Message("m1", "s", "hello")});
  Index().Reset();
  SipDBInitInfo init = Keys(kSipIndexDB);
  init.enc3NextKeyInfo = Enc3Key("next", "next-secret", kSipIndexDB);
  ASSERT_TRUE(Index().Init(init));
  EXPECT_FALSE(Index().IsIndexDBNewlyCreated());
  EXPECT_THAT(Find("hello"), ElementsAre("m1"));

  // First with the former key alone, then with the right key but no version.
  for (int round = 0; round < 2; ++round) {
    Index().Reset();
    if (round == 1) RawDB({PhonePath(kIndexFile), kEnc3Key}).Run("delete from sip_index_kv_table;");
    ASSERT_TRUE(OpenIndex());
    EXPECT_TRUE(Index().IsIndexDBNewlyCreated());
    const Text id = Dvn::IntToString(round);
    Add({Message(id, "s", "hello")});
    EXPECT_THAT(Find("hello"), ElementsAre(id));
  }
}

TEST_F(PhoneSearch, ADamagedIndexIsReplacedAtTheHeartBeatAndRefilled) {
  qSipMessageSessionItemData session;
  session.session_id = "s'1";
  ASSERT_TRUE(Phone().AddMessageSession(session));
  ASSERT_TRUE(Phone().GetMessageTableOfSession("s'1")->AddMessage(Message("m1", "s'1", "hello", 1).get()));
  ASSERT_TRUE(Phone().GetLocalMessageTable()->AddMessage(Message("m2", "s2", "hello", 2).get()));
  ASSERT_TRUE(Index().MigrateMsgDataForLocalSearchIndex());
  Index().Reset();
  DamageTable({PhonePath(kIndexFile), kEnc3Key}, "sms_msg_cache_table");
  ASSERT_TRUE(OpenIndex());

  Text requestID;
  ASSERT_TRUE(Index().SearchMessages({"hello"}, requestID, this));
  WaitForWorkers();
  EXPECT_EQ(answered, "");
  EXPECT_FALSE(Index().IsIndexDBReady());
  EXPECT_FALSE(Index().AddMessageItem(Message("m3", "s", "hello").get()));

  clock.Advance(std::chrono::seconds(6));
  Index().HeartBeat();
  ASSERT_TRUE(Index().IsIndexDBReady() && Index().IsIndexDBNewlyCreated());
  ASSERT_TRUE(Index().MigrateMsgDataForLocalSearchIndex());
  EXPECT_THAT(Find("hello"), ElementsAre("m2", "m1"));
  EXPECT_TRUE(log.Contains("OnSQLOperationResult] success"));
}

// A read cut short or a failed cipher context looks like damage to SQLite, but the file is sound: the index
// takes writes again at once, with no heart beat in between.
TEST_F(PhoneSearch, AFailureOfTheMomentThatLooksLikeDamageLeavesTheIndexTakingWrites) {
  int round = 0;
  const auto id = [&] { return Dvn::IntToString(round); };
  const auto restart = [&] {
    Index().Reset();
    ASSERT_TRUE(OpenIndex());
  };
  ASSERT_TRUE(Index().MigrateMsgDataForLocalSearchIndex());
  Add({Message("m0", "s", "word0")});
  for (const Strike& strike : {kShortRead, kCipherFailure}) {
    // Each try finds the pages on the disk again.
    restart();
    StrikeEach(
        strike,
        [&] {
          ++round;
          Index().AddMessageItem(Message("m" + id(), "s", "word" + id()).get());
          WaitForWorkers();
        },
        [&] {
          ASSERT_TRUE(Index().AddMessageItem(Message("n" + id(), "s", "word" + id()).get()));
          EXPECT_THAT(Find("word" + id()), testing::Contains("n" + id()));
          EXPECT_TRUE(Index().IsIndexDBReady());
          restart();
        });
  }
}

TEST_F(PhoneSearch, TheIndexForgetsWhatItsStoreNoLongerHas) {
  const auto refill = [&](const char* id) {
    ASSERT_TRUE(Phone().GetLocalMessageTable()->AddMessage(Message(id, "s", "secret words").get()));
    ASSERT_TRUE(Index().MigrateMsgDataForLocalSearchIndex());
    ASSERT_THAT(Find("secret"), ElementsAre(id));
  };
  refill("m1");
  ASSERT_TRUE(Phone().ClearAll());
  EXPECT_THAT(Find("secret"), IsEmpty());
  EXPECT_TRUE(Index().IsIndexDBNewlyCreated());

  // A main file that no key opens is replaced with an empty one.
  refill("m2");
  Phone().Release();
  WriteFile(PhonePath("qoro.sip.enc3.db"), std::string(8192, 'x'));
  ASSERT_TRUE(OpenOnceTheCheckTells());
  EXPECT_THAT(Find("secret"), IsEmpty());
  EXPECT_TRUE(Index().IsIndexDBNewlyCreated());

  // The same while the index is closed.
  refill("m3");
  Index().Reset();
  ASSERT_TRUE(Phone().ClearAll());
  ASSERT_TRUE(OpenIndex());
  EXPECT_THAT(Find("secret"), IsEmpty());
  EXPECT_TRUE(Index().IsIndexDBNewlyCreated());
}

// Each time the store keeps its texts or the index is refilled from it: a search finds what the store has.
TEST_F(PhoneSearch, TheIndexNeverAnswersForTextsThatItsStoreLost) {
  const auto fill = [&] {
    ASSERT_TRUE(Phone().GetLocalMessageTable()->AddMessage(Message("m1", "s", "secret words").get()));
    ASSERT_TRUE(Index().MigrateMsgDataForLocalSearchIndex());
    ASSERT_THAT(Find("secret"), ElementsAre("m1"));
  };
  const auto stored = [&] {
    RecordList<qSipMessageItemData> messages;
    EXPECT_TRUE(Phone().GetLocalMessageTable()->QueryAllMessages(messages));
    return messages.size();
  };
  // A restart of the index, and the refill that it asks for.
  const auto restartIndex = [&] {
    Index().Reset();
    ASSERT_TRUE(OpenIndex());
    if (Index().IsIndexDBNewlyCreated()) {
      ASSERT_TRUE(Index().MigrateMsgDataForLocalSearchIndex());
    }
    EXPECT_EQ(Find("secret").size(), stored());
  };
  const DBFile indexFile{PhonePath(kIndexFile), kEnc3Key};

  // The host's transaction rolls back around it.
  fill();
  ASSERT_TRUE(Phone().BeginTransaction());
  ASSERT_TRUE(Phone().ClearAll());
  Phone().RollbackTransaction();
  EXPECT_EQ(stored(), 1u);
  restartIndex();

  // Another connection holds the index's write lock, with a text queued for the index: it stays queued.
  {
    const auto queued = Message("m2", "s", "secret too");
    ASSERT_TRUE(Phone().GetLocalMessageTable()->AddMessage(queued.get()));
    ASSERT_TRUE(Index().AddMessageItem(queued.get()));
    RawDB other(indexFile);
    other.Run("begin immediate;");
    EXPECT_FALSE(Phone().ClearAll());
    EXPECT_EQ(stored(), 2u);
  }
  EXPECT_THAT(Find("secret"), UnorderedElementsAre("m1", "m2"));
  restartIndex();

  // Another connection reads the index for a moment: the index is as it was, or asks at once for its refill.
  {
    RawDB other(indexFile);
    other.Run("begin; select count(*) from sms_msg_index_table;");
    EXPECT_FALSE(Phone().ClearAll());
    EXPECT_EQ(stored(), 2u);
  }
  if (Index().IsIndexDBNewlyCreated()) {
    ASSERT_TRUE(Index().MigrateMsgDataForLocalSearchIndex());
  }
  EXPECT_THAT(Find("secret"), UnorderedElementsAre("m1", "m2"));
  restartIndex();
  ASSERT_TRUE(Phone().ClearAll());
  EXPECT_THAT(Find("secret"), IsEmpty());
  restartIndex();

  // The index did not open.
  fill();
  Index().Reset();
  SetReadFailsHook([] { return true; });
  EXPECT_FALSE(OpenIndex());
  SetReadFailsHook(nullptr);
  EXPECT_EQ(stored(), Phone().ClearAll() ? 0u : 1u);
  restartIndex();

  // A main file that no key opens, while the index files cannot be removed.
  fill();
  Index().Reset();
  Phone().Release();
  WriteFile(PhonePath("qoro.sip.enc3.db"), std::string(8192, 'x'));
  SetNameChangeFailsHook([](const char* from, const char* to) {
    return to == nullptr && std::string_view(from).find(".index.") != std::string_view::npos;
  });
  EXPECT_FALSE(Open());
  SetNameChangeFailsHook(nullptr);
  ASSERT_TRUE(OpenOnceTheCheckTells());
  EXPECT_EQ(stored(), 0u);
  restartIndex();
}

// A host may refill whenever the index asks for it, and the index may ask while it still holds rows: a
// search then finds what the store holds, not what the index had.
TEST_F(PhoneSearch, ARefillReplacesWhatTheIndexHeld) {
  IPBXMessageTable& local = *Phone().GetLocalMessageTable();
  // Once stored, it asks for none until the next need.
  const auto refill = [&] {
    ASSERT_TRUE(Index().MigrateMsgDataForLocalSearchIndex());
    WaitForWorkers();
    EXPECT_FALSE(Index().IsIndexDBNewlyCreated());
  };
  ASSERT_TRUE(local.AddMessage(Message("m1", "s", "old words", 1).get()) &&
              local.AddMessage(Message("m2", "s", "old words", 2).get()));
  refill();
  ASSERT_THAT(Find("old"), ElementsAre("m2", "m1"));

  // The store changes and the host refills instead of telling the index.
  ASSERT_TRUE(local.UpdateMessage(Message("m1", "s", "new words", 1).get()) && local.DeleteMessage("m2"));
  refill();
  EXPECT_THAT(Find("old"), IsEmpty());
  EXPECT_THAT(Find("new"), ElementsAre("m1"));

  // An index that lost its version asks for the refill as it opens, though another connection's write lock
  // keeps it from letting go of its rows.
  Index().Reset();
  const DBFile indexFile{PhonePath(kIndexFile), kEnc3Key};
  RawDB(indexFile).Run("delete from sip_index_kv_table;");
  clock.OnSleep([] {});
  {
    RawDB other(indexFile);
    other.Run("begin immediate;");
    ASSERT_TRUE(OpenIndex());
    WaitForWorkers();
    EXPECT_TRUE(Index().IsIndexDBNewlyCreated());
  }
  clock.OnSleep(nullptr);
  // What the lock refused runs at the next heart beat, and what comes behind it after that.
  clock.Advance(std::chrono::seconds(6));
  Index().HeartBeat();
  ASSERT_TRUE(local.UpdateMessage(Message("m1", "s", "last words", 1).get()));
  refill();
  EXPECT_THAT(Find("new"), IsEmpty());
  EXPECT_THAT(Find("last"), ElementsAre("m1"));

  // A store without texts leaves none.
  ASSERT_TRUE(local.DeleteMessage("m1"));
  refill();
  EXPECT_THAT(Find("last"), IsEmpty());
}

// The look `failAt` at the index or one of its side files, counted from 0, fails; -1 only counts them.
std::atomic<int> indexLooks = 0;
std::atomic<int> failAt = -1;
bool IndexLookFails(const char* path) {
  return std::string_view(path).find(kIndexFile) != std::string_view::npos && indexLooks++ == failAt;
}

// The index opens at the next Init, at the next heart beat, or at the next start, and each time it asks for
// the refill that brings in what was written while it was closed.
TEST_F(PhoneSearch, OneFailedLookAtTheIndexAsItOpensLeavesASearchThatFindsWhatTheStoreHas) {
  const auto stored = [&] {
    RecordList<qSipMessageItemData> messages;
    EXPECT_TRUE(Phone().GetLocalMessageTable()->QueryAllMessages(messages));
    return messages.size();
  };
  const auto write = [&](const Text& id) {
    const auto message = Message(id, "s", "secret words");
    ASSERT_TRUE(Phone().GetLocalMessageTable()->AddMessage(message.get()));
    Index().AddMessageItem(message.get());
  };
  const auto expectFound = [&] {
    if (Index().IsIndexDBNewlyCreated()) {
      ASSERT_TRUE(Index().MigrateMsgDataForLocalSearchIndex());
    }
    EXPECT_EQ(Find("secret").size(), stored());
  };
  const auto restart = [&] {
    Index().Reset();
    ASSERT_TRUE(OpenIndex());
  };
  write("m");
  ASSERT_TRUE(Index().MigrateMsgDataForLocalSearchIndex());
  Index().Reset();
  indexLooks = 0;
  SetStatFailsHook(IndexLookFails);
  ASSERT_TRUE(OpenIndex());
  SetStatFailsHook(nullptr);
  const int looks = indexLooks;
  ASSERT_GT(looks, 0);

  for (int at = 0; at < looks; ++at) {
    for (int next = 0; next < 3; ++next) {
      SCOPED_TRACE(testing::Message() << "look " << at << ", opened by " << next);
      Index().Reset();
      indexLooks = 0;
      failAt = at;
      SetStatFailsHook(IndexLookFails);
      Index().Init(Keys(kSipIndexDB));
      SetStatFailsHook(nullptr);
      failAt = -1;
      write("m" + Dvn::IntToString(at) + Dvn::IntToString(next));
      if (next == 0) {
        EXPECT_TRUE(Index().Init(Keys(kSipIndexDB)));
      } else if (next == 1) {
        clock.Advance(std::chrono::seconds(6));
        Index().HeartBeat();
        // Opened while the host did not look: its next start asks for the refill.
        write("n" + Dvn::IntToString(at));
        WaitForWorkers();
        restart();
      } else {
        restart();
      }
      ASSERT_TRUE(Index().IsIndexDBReady());
      write("o" + Dvn::IntToString(at) + Dvn::IntToString(next));
      WaitForWorkers();
      expectFound();
      restart();
      expectFound();
    }
  }
}

// A session's table holds its texts whether the host recorded the session, never did, or deleted its record.
TEST_F(PhoneSearch, ARefillFindsTheTextsOfEveryTableOfTheStore) {
  qSipMessageSessionItemData session;
  for (const Text id : {"s1", "s3"}) {
    session.session_id = id;
    ASSERT_TRUE(Phone().AddMessageSession(session));
  }
  ASSERT_TRUE(Phone().DeleteMessageSession("s3"));
  const RecordList<qSipMessageItemData> stored = {
      Message("m1", "s1", "hello", 1), Message("m2", "s2", "hello", 2), Message("m3", "s3", "hello", 3)};
  for (const auto& message : stored)
    ASSERT_TRUE(Phone().GetMessageTableOfSession(message->session_id)->AddMessage(message.get()));
  ASSERT_TRUE(Phone().GetLocalMessageTable()->AddMessage(Message("m4", "", "hello", 4).get()));
  Phone().ClearMessageTableOfSession();
  Add(stored);
  ASSERT_THAT(Find("hello"), ElementsAre("m3", "m2", "m1"));

  ASSERT_TRUE(Index().MigrateMsgDataForLocalSearchIndex());
  EXPECT_THAT(Find("hello"), ElementsAre("m4", "m3", "m2", "m1"));

  // A new index, filled from the store alone.
  Index().Reset();
  ASSERT_TRUE(RemoveDatabase(PhonePath(kIndexFile)));
  ASSERT_TRUE(OpenIndex() && Index().IsIndexDBNewlyCreated());
  ASSERT_TRUE(Index().MigrateMsgDataForLocalSearchIndex());
  EXPECT_THAT(Find("hello"), ElementsAre("m4", "m3", "m2", "m1"));
}

// A host checks after each Init and heart beat, and refills when it is asked: once for each need.
TEST_F(PhoneSearch, TheIndexAsksForARefillUntilOneIsStored) {
  const auto asks = [&] {
    WaitForWorkers();
    return Index().IsIndexDBNewlyCreated();
  };
  ASSERT_TRUE(Phone().GetLocalMessageTable()->AddMessage(Message("m1", "s", "hello").get()));
  EXPECT_TRUE(asks());
  // Not refilled, it still lacks the store's texts at its next open.
  Index().Reset();
  ASSERT_TRUE(OpenIndex());
  EXPECT_TRUE(asks());

  ASSERT_TRUE(Index().MigrateMsgDataForLocalSearchIndex());
  EXPECT_FALSE(asks());
  clock.Advance(std::chrono::seconds(6));
  Index().HeartBeat();
  EXPECT_FALSE(asks());
  Index().Reset();
  ASSERT_TRUE(OpenIndex());
  EXPECT_FALSE(asks());
  Reopen();
  ASSERT_TRUE(OpenIndex());
  EXPECT_FALSE(asks());
  EXPECT_THAT(Find("hello"), ElementsAre("m1"));

  // The next need.
  ASSERT_TRUE(Phone().ClearAll());
  EXPECT_TRUE(asks());
  ASSERT_TRUE(Index().MigrateMsgDataForLocalSearchIndex());
  EXPECT_FALSE(asks());
  EXPECT_THAT(loads, IsEmpty());
}

// From the read `hostReadsBefore` of the host's thread on, counted from 0, reads come back short.
std::thread::id hostThread;
std::atomic<int> hostReadsBefore = 0;
bool HostReadCutShort() { return std::this_thread::get_id() == hostThread && hostReadsBefore-- <= 0; }

// The index opens and then looks damaged, with a check that the worker has not told when Reset or Term
// closes it; its next open finds it sound. The texts that it refused meanwhile are only in the store.
TEST_F(PhoneSearch, AnIndexClosedWhileItLooksDamagedAsksForItsRefillOnceItOpensSound) {
  ASSERT_TRUE(Phone().GetLocalMessageTable()->AddMessage(Message("m0", "s", "kept words").get()));
  ASSERT_TRUE(Index().MigrateMsgDataForLocalSearchIndex());
  WaitForWorkers();
  hostThread = std::this_thread::get_id();
  int round = 0;
  for (const auto close : {&IQoroPBXData::Reset, &IQoroPBXData::Term}) {
    SCOPED_TRACE(++round);
    // The first reads that leave the index open, rather than its files unlooked at; each other try counts as
    // a closed time, which its refill ends.
    for (int before = 0;; ++before) {
      ASSERT_LT(before, 100) << "the index never looked damaged";
      (Index().*close)();
      hostReadsBefore = before;
      SetReadCutShortHook(&HostReadCutShort);
      Index().Init(Keys(kSipIndexDB));
      SetReadCutShortHook(nullptr);
      if (!Index().IsIndexDBReady() && Index().GetSipCallTableMgr()->GetIndexConnection()) break;
      for (int open = 0; open < 2; ++open) {
        (Index().*close)();
        ASSERT_TRUE(OpenIndex());
        if (Index().IsIndexDBNewlyCreated()) {
          ASSERT_TRUE(Index().MigrateMsgDataForLocalSearchIndex());
        }
        WaitForWorkers();
      }
      ASSERT_FALSE(Index().IsIndexDBNewlyCreated());
    }
    const auto missed = Message("m" + Dvn::IntToString(round), "s", "hello", round);
    ASSERT_TRUE(Phone().GetLocalMessageTable()->AddMessage(missed.get()));
    EXPECT_FALSE(Index().AddMessageItem(missed.get()));
    (Index().*close)();

    ASSERT_TRUE(OpenIndex());
    if (Index().IsIndexDBNewlyCreated()) {
      ASSERT_TRUE(Index().MigrateMsgDataForLocalSearchIndex());
    }
    EXPECT_EQ(Find("hello").size(), static_cast<size_t>(round));
    EXPECT_EQ(Find("words").size(), 1u);
  }
}

TEST_F(PhoneSearch, ARefillFailsWhenTheMessagesCannotAllBeRead) {
  ASSERT_TRUE(Phone().GetLocalMessageTable()->AddMessage(Message("picture", "s", "").get()));
  EXPECT_TRUE(Index().MigrateMsgDataForLocalSearchIndex());
  Phone().Release();
  EXPECT_FALSE(Index().MigrateMsgDataForLocalSearchIndex());
}

// The local messages went with their table, and the texts of the sessions are all there is to read.
TEST_F(PhoneSearch, ARefillAfterTheHostDroppedTheLocalMessagesTakesTheSessionsTexts) {
  ASSERT_TRUE(Phone().GetLocalMessageTable()->AddMessage(Message("m1", "", "hello", 1).get()));
  ASSERT_TRUE(Phone().GetMessageTableOfSession("s")->AddMessage(Message("m2", "s", "hello", 2).get()));
  ASSERT_TRUE(Index().MigrateMsgDataForLocalSearchIndex());
  ASSERT_THAT(Find("hello"), ElementsAre("m2", "m1"));

  ASSERT_TRUE(Phone().GetLocalMessageTable()->DropTable());
  ASSERT_TRUE(Phone().GetMessageTableOfSession("s")->AddMessage(Message("m3", "s", "hello", 3).get()));
  ASSERT_TRUE(Index().MigrateMsgDataForLocalSearchIndex());
  EXPECT_THAT(Find("hello"), ElementsAre("m3", "m2"));
  EXPECT_FALSE(Index().IsIndexDBNewlyCreated());
}

// A drop that the host's transaction rolled back leaves the local messages in the file, while their table
// object stays detached: the refill reads what the file holds.
TEST_F(PhoneSearch, ARefillTakesTheLocalMessagesThatADropLeftInTheFile) {
  IPBXMessageTable* local = Phone().GetLocalMessageTable();
  ASSERT_TRUE(local->AddMessage(Message("m1", "", "hello", 1).get()));
  ASSERT_TRUE(Phone().BeginTransaction());
  ASSERT_TRUE(local->DropTable());
  Phone().RollbackTransaction();
  RecordList<qSipMessageItemData> read;
  EXPECT_FALSE(local->QueryAllMessages(read));

  ASSERT_TRUE(Index().MigrateMsgDataForLocalSearchIndex());
  EXPECT_THAT(Find("hello"), ElementsAre("m1"));
  Reopen();
  ASSERT_TRUE(OpenIndex());
  EXPECT_THAT(Find("hello"), ElementsAre("m1"));
}

// A host may call the index on one thread while another is in the store. The refill reads the store as it is
// at one time, and a ClearAll or a new file on the other thread comes before the whole refill or after it:
// the index never keeps a text that the store let go of, unless it asks for its refill.
TEST_F(PhoneSearch, ARefillBesideAnotherThreadInTheStoreFindsOnlyWhatTheStoreHolds) {
  constexpr int kRounds = 60;
  std::atomic<bool> done = false;
  std::jthread store([&] {
    for (int round = 0; round < kRounds; ++round) {
      const Text id = "m" + Dvn::IntToString(round);
      for (IPBXMessageTable* table :
           {Phone().GetMessageTableOfSession("s"), Phone().GetLocalMessageTable()}) {
        EXPECT_TRUE(table && table->AddMessage(Message(id, "s", "gone", round).get()));
      }
      if (round % 3 == 2) {
        Phone().Release();
        EXPECT_TRUE(Open());
      }
      EXPECT_TRUE(Phone().ClearAll());
    }
    done = true;
  });
  while (!done) Index().MigrateMsgDataForLocalSearchIndex();
  store.join();
  WaitForWorkers();
  if (Index().IsIndexDBNewlyCreated()) {
    ASSERT_TRUE(Index().MigrateMsgDataForLocalSearchIndex());
  }
  EXPECT_THAT(Find("gone"), IsEmpty());
}

TEST_F(PhoneSearch, NothingIsDeliveredOnceTheModuleIsGone) {
  Text requestID;
  ASSERT_TRUE(Phone().GetLocalMessageTable()->AddMessage(Message("m1", "s", "hello").get()));
  ASSERT_TRUE(Index().MigrateMsgDataForLocalSearchIndex() &&
              Index().SearchMessages({"hello"}, requestID, this));
  Reopen();
  ulk::run_pending_messages();
  EXPECT_EQ(answered, "");
  EXPECT_FALSE(log.Contains("batch create index end"));

  ASSERT_TRUE(OpenIndex());
  EXPECT_THAT(Find("hello"), ElementsAre("m1"));
}

}  // namespace
}  // namespace qoro_data::test
