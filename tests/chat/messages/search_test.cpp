#include "chat/messages/messages_fixture.h"
#include "storage/tokenizer/tokenizer.h"
#include "support/failing_read.h"

namespace qoro_data::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

struct NameResult : ISearchChannelMemberDataCallBack,
                    ISearchFileIndexDataCallBack,
                    IChannelIndexCacheDataCallBack,
                    ISQLOperationErrorCallBack {
  void OnSearchChannelMemberResult(const Text& id, const std::vector<BuddyIndexHitItem_s>& people,
                                   const std::vector<ChannelIndexHitItem_s>& rooms) override {
    requestID = id;
    contacts = people;
    channels = rooms;
    for (const auto& hit : people) found.push_back(hit.jid);
    for (const auto& hit : rooms) found.push_back(hit.jid);
  }
  void OnSearchFileIndexResult(const Text& id, const std::vector<FileIndexHitItem_s>& hits) override {
    requestID = id;
    for (const auto& hit : hits) found.push_back(hit.fileID);
  }
  void OnChannelIndexCacheResult(const Text& id, const std::vector<ChannelIndexCacheItem_s>& rows) override {
    requestID = id;
    for (const auto& row : rows) found.push_back(row.jid);
  }
  void OnSQLOperationResult(const Text& id, bool failed) override {
    requestID = id;
    EXPECT_FALSE(failed);
  }

  Text requestID;
  IDs found;
  std::vector<BuddyIndexHitItem_s> contacts;
  std::vector<ChannelIndexHitItem_s> channels;
};

class ChatSearch : public MessagesTest {
 protected:
  template <class Post>
  NameResult Await(Post post) {
    NameResult result;
    Text requestID;
    EXPECT_TRUE(post(requestID, &result));
    WaitForWorkers();
    EXPECT_FALSE(requestID.IsEmpty());
    EXPECT_EQ(result.requestID, requestID);
    return result;
  }

  NameResult FindNames(const IndexSearchParam_s& search) {
    return Await(
        [&](Text& id, auto* callback) { return chat().AsynSearchContactIndex(search, id, callback); });
  }

  // Whatever a test did, the full-text tables must be in step with their content.
  void TearDown() override {
    WaitForWorkers();
    RawDB index(ChatDBFile(".idx"));
    RegisterTokenizer(index.Handle());
    for (const Text table :
         {"mm_msg_index_table", "mm_file_idx_table", "mm_buddy_idx_table", "mm_channel_index_table"}) {
      index.Run("insert into " + table + "(" + table + ") values ('integrity-check');");
    }
  }
};
INSTANTIATE_TEST_SUITE_P(, ChatSearch, testing::Bool(), PartitionMode);

TEST_P(ChatSearch, FindsWordsOfSeveralScriptsAfterRestart) {
  Save({Message(kBob, "en", 1, "Meet at the Café"), Message(kBob, "ru", 2, "Привет, мир"),
        Message(kRoom, "zh", 3, "明天开会"), Message(kRoom, "mail", 4, "write to john@example.com")});
  RestartChat();
  EXPECT_EQ(chat().GetIndexDBState(), 1);
  EXPECT_THAT(FindWord("CAFÉ"), ElementsAre("en"));
  EXPECT_THAT(FindWord("привет"), ElementsAre("ru"));
  EXPECT_THAT(FindWord("开会"), ElementsAre("zh"));
  EXPECT_THAT(FindWord("joh*"), ElementsAre("mail"));
  EXPECT_THAT(FindWord("\"unbalanced"), IsEmpty());
  EXPECT_THAT(FindWord("meet"), ElementsAre("en"));
}

TEST_P(ChatSearch, HitsCarryTheirSessionAndTheIndexsCopy) {
  MMMessageItem_s message = FullRow("m");
  message.atFlag = 5'000'000'012;
  Save({message, Message(kBob, "b", 1, "a body")});
  message.sessionID = message.extend = "";

  SearchResult result = Search({.keyword = "body"});
  ASSERT_THAT(result.hits, testing::SizeIs(2));
  EXPECT_EQ(result.hits[0].sessionID, kRoom);
  EXPECT_EQ(result.hits[0].offsets, "3 0 13 4");
  EXPECT_EQ(result.hits[1].sessionID, kBob);
  EXPECT_EQ(result.messages[kRoom]["m"], message);
  EXPECT_EQ(Ask([&](auto* callback, Text& id) {
              return chat().AsynQueryMessagesByIDsInTable({"m", "", "b"}, callback, id);
            }).messages,
            result.messages);
}

TEST_P(ChatSearch, FiltersBySessionAndTimeNewestFirst) {
  Save({Message(kAlice, "a", 5), Message(kRoom, "r", 100), Message(kBob, "b", 10)});
  EXPECT_THAT(FindWord("hello"), ElementsAre("r", "b", "a"));
  EXPECT_THAT(Find({kAlice, "hello"}), ElementsAre("a"));
  EXPECT_THAT(Find({kRoom, "hello"}), ElementsAre("r"));
  EXPECT_THAT(Find({"", "hello", 5, 10}), ElementsAre("b", "a"));
  EXPECT_THAT(Find({"", "hello", 0, 10}), testing::SizeIs(3));
  EXPECT_THAT(Find({"", "hello", 10, 5}), testing::SizeIs(3));
}

TEST_P(ChatSearch, ASearchCannotBeCancelledSoItsAnswerComesOnce) {
  Save({Message(kBob, "b", 10)});
  SearchResult result;
  Text requestID;
  ASSERT_TRUE(chat().AsynSearchMessageIndex({.keyword = "hello"}, requestID, &result));
  EXPECT_FALSE(chat().CancelOperation(requestID));
  EXPECT_FALSE(chat().CancelOperation(""));
  WaitForWorkers();
  EXPECT_EQ(result.requestID, requestID);
  ASSERT_THAT(result.hits, testing::SizeIs(1));
  EXPECT_EQ(result.hits[0].messageID, "b");
}

TEST_P(ChatSearch, ExactRankingTakesTheKeywordLiterally) {
  Save({Message(kBob, "exact", 1, "done 50% today"), Message(kBob, "loose", 2, "50 % done")});
  EXPECT_THAT(FindWord("50%"), ElementsAre("loose", "exact"));
  EXPECT_THAT(Find({.keyword = "50%", .rankExactFirst = true}), ElementsAre("exact", "loose"));
}

TEST_P(ChatSearch, GivesTheNewestThousandWithAllTheirCopies) {
  SQLExecParams inserts;
  IDs ids;
  for (int i = 1; i <= 1010; ++i) {
    ids.push_back(Dvn::IntToString(i));
    ASSERT_TRUE(chat().MakeMessageIndexCacheSQL(Message(kBob, ids.back(), i), inserts));
  }
  ASSERT_TRUE(chat().ExecMessageIndexCacheSQLs(inserts));
  SearchResult result = Search({.keyword = "hello"});
  ASSERT_EQ(result.hits.size(), 1000u);
  EXPECT_EQ(result.hits.back().messageID, "11");
  EXPECT_EQ(result.messages[kBob].size(), 1000u);

  EXPECT_TRUE(chat().DeleteMessageIndexes(IDs(ids.begin() + 3, ids.end())));
  EXPECT_TRUE(chat().DeleteMessageIndexBefore(2));
  EXPECT_THAT(FindWord("hello"), ElementsAre("3", "2"));
}

TEST_P(ChatSearch, IndexesOnlySettledTextsAndFollowsEdits) {
  const struct {
    int type, state;
    uint32_t option;
    const char* body;
    bool indexed;
  } cases[] = {{0, 3, 0, "", true},   {0, 7, 0, "x", false}, {0, 7, 2, "x", true},   {0, 3, 2, "x", false},
               {19, 2, 0, "", false}, {87, 3, 0, "x", true}, {83, 1, 0, "x", false}, {5, 2, 0, "x", false}};
  for (const auto& kind : cases) {
    const MMMessageItem_s message{.buddyID = kBob,
                                  .msgType = kind.type,
                                  .body = kind.body,
                                  .msgState = kind.state,
                                  .messageID = "kind",
                                  .messageOption = kind.option};
    EXPECT_EQ(chat().AddMessageIndexCaches({message}), kind.indexed) << kind.type << " " << kind.state;
  }

  Save({Message(kBob, "m", 1, "before")});
  ASSERT_TRUE(chat().UpdateMessage(Message(kBob, "m", 1, "after"), false, nullptr));
  EXPECT_THAT(FindWord("before"), IsEmpty());
  EXPECT_THAT(FindWord("after"), ElementsAre("m"));
  ASSERT_TRUE(chat().DeleteMessage(kBob, "m"));
  EXPECT_THAT(FindWord("after"), IsEmpty());
}

// A failed read ends the message batch's transaction, and the index runner writes apart from it.
// A failed read may strike the message's row or its index's: search finds it exactly where reading does.
TEST_P(ChatSearch, AMessageIsFoundOnlyAndAlwaysWhereItIsStored) {
  int round = 0;
  const auto id = [&] { return Dvn::IntToString(round); };
  Save({Message(kBob, "m0", 0, "word0")});
  // A read cut short or a failed cipher context marks the index as damaged until a check finds it sound.
  for (const Strike& strike : kStrikes) {
    // Each try finds the pages on the disk again.
    RestartChat();
    StrikeEach(
        strike,
        [&] {
          ++round;
          chat().InsertMessage(Message(kBob, "m" + id(), round, "word" + id()));
          chat().InsertMessage(Message(kRoom, "n" + id(), round, "word" + id()));
          WaitForWorkers();
        },
        [&] {
          const std::vector<Text> found = FindWord("word" + id());
          for (const auto& [session, message] : {std::pair{kBob, "m" + id()}, std::pair{kRoom, "n" + id()}}) {
            EXPECT_EQ(Stored(session, message).has_value(), std::ranges::count(found, message) == 1)
                << message;
          }
          RestartChat();
        });
  }
}

// Search finds a text exactly where a read of its session finds it, whatever the table took or let go.
TEST_P(ChatSearch, FindsWhatTheTablesHoldAndNothingElse) {
  constexpr char kAnnA[] = "ann@a.example";
  constexpr char kAnnB[] = "ann@b.example";
  MMMessageItem_s sending = Message(kBob, "kept", 1, "first");
  sending.msgState = 1;
  MMMessageItem_s sendingApp = Message(kBob, "kept-app", 1, "first");
  sendingApp.msgState = 1;
  Save({sending, sendingApp, Message(kBob, "b", 2, "other"), Message(kAnnA, "a", 3, "shared"),
        Message(kAnnB, "c", 4, "shared")});

  // An update without a stored row stores none.
  ASSERT_TRUE(chat().UpdateMessage(Message(kBob, "missing", 5, "ghost"), false, nullptr));
  // A second insert of a stored ID leaves the first, which the index does not take.
  ASSERT_TRUE(chat().InsertMessage(Message(kBob, "kept", 6, "second")));
  // Also where the second brings app data, whose row is written ahead of the message's.
  MMMessageItem_s withApp = Message(kBob, "kept-app", 6, "appsecond");
  withApp.qappAppId = "app";
  withApp.extraDataJsonStr = "{}";
  ASSERT_TRUE(chat().InsertMessage(withApp));
  // Also where the first is indexed and the second comes through a session whose ID differs in case, which
  // shares its table.
  ASSERT_TRUE(chat().InsertMessage(Message("Bob@chat.example", "b", 6, "duplicate")));
  // The message is in another session's table.
  ASSERT_TRUE(chat().DeleteMessage(kAlice, "b"));
  chat().UpdateMessage(Message(kAlice, "b", 7, "stolen"), false, nullptr);
  WaitForWorkers();
  EXPECT_FALSE(Stored(kBob, "missing"));
  EXPECT_EQ(Stored(kBob, "kept")->body, "first");
  EXPECT_TRUE(Stored(kBob, "b"));
  EXPECT_THAT(FindWord("ghost OR stolen"), IsEmpty());
  EXPECT_EQ(Stored(kBob, "kept-app")->body, "first");
  EXPECT_THAT(FindWord("second OR first OR duplicate OR appsecond"), IsEmpty());
  EXPECT_THAT(FindWord("other"), ElementsAre("b"));

  // The two share one table, which either of them empties.
  ASSERT_TRUE(chat().DeleteSessionMessages(kAnnA));
  EXPECT_FALSE(Stored(kAnnB, "c"));
  EXPECT_THAT(FindWord("shared"), IsEmpty());
}

// Each removal takes from the search the texts that the tables let go, and no other: it goes by the session's
// table, which sessions share whose IDs agree up to "@" or differ there only in case, and a message of the
// same ID in another table keeps the one entry that the index has for it.
TEST_P(ChatSearch, ARemovalTakesFromTheSearchWhatTheTablesLetGoAndNoMore) {
  constexpr char kAnnA[] = "ann@a.example";
  constexpr char kAnnB[] = "ann@b.example";
  constexpr char kCarol[] = "carol@chat.example";
  constexpr char kCarolInCapitals[] = "CAROL@chat.example";
  const auto set = [](const Text& session, const Text& id) {
    return MessagesBySession{{session, {{id, Message(session, id, 1)}}}};
  };
  const struct {
    const char* removal;
    // Saved in this order, each with a word of its own; the first has the entry of their ID.
    std::vector<std::pair<Text, Text>> saved;
    std::function<bool()> remove;
  } cases[] = {
      {"DeleteMessages of an ID that another table had indexed",
       {{kBob, "d1"}, {kAlice, "d1"}},
       [&] { return chat().DeleteMessages(set(kAlice, "d1")); }},
      {"DeleteMessages of the indexed one of an ID in two tables",
       {{kAlice, "d2"}, {kBob, "d2"}},
       [&] { return chat().DeleteMessages(set(kAlice, "d2")); }},
      {"DeleteMessages through the other session of a shared table",
       {{kAnnB, "d3"}},
       [&] { return chat().DeleteMessages(set(kAnnA, "d3")); }},
      {"DeleteMessages through a session that differs in case",
       {{kCarol, "d4"}},
       [&] { return chat().DeleteMessages(set(kCarolInCapitals, "d4")); }},
      // Older than both times, but not in the set.
      {"DeleteExpiredMessages of one of two old messages",
       {{kBob, "e1"}, {kBob, "e2"}},
       [&] { return chat().DeleteExpiredMessages(set(kBob, "e1"), 1000, 1000, kBob); }},
      {"DeleteExpiredMessages of the indexed one of an ID in two tables, with no times",
       {{kAlice, "e3"}, {kBob, "e3"}},
       [&] { return chat().DeleteExpiredMessages(set(kAlice, "e3"), 0, 0, kBob); }},
      {"DeleteExpiredMessages through the other session of a shared table",
       {{kAnnA, "e4"}},
       [&] { return chat().DeleteExpiredMessages(set(kAnnB, "e4"), 1000, 1000, kBob); }},
      {"DeleteMessage through a session that differs in case",
       {{kCarol, "c1"}},
       [&] { return chat().DeleteMessage(kCarolInCapitals, "c1"); }},
      {"DeleteSessionMessages through a session that differs in case",
       {{kCarol, "c2"}},
       [&] { return chat().DeleteSessionMessages(kCarolInCapitals); }},
  };
  for (const auto& removal : cases) {
    SCOPED_TRACE(removal.removal);
    const auto word = [&](size_t saved) {
      return "word" + removal.saved[saved].second + "x" + Dvn::IntToString(saved);
    };
    for (size_t i = 0; i < removal.saved.size(); ++i) {
      const auto& [session, id] = removal.saved[i];
      Save({Message(session, id, 1, word(i))});
    }
    ASSERT_TRUE(removal.remove());
    WaitForWorkers();
    bool anyGone = false;
    for (size_t i = 0; i < removal.saved.size(); ++i) {
      const auto& [session, id] = removal.saved[i];
      const bool stored = Stored(session, id).has_value();
      anyGone = anyGone || !stored;
      // The other of an ID in two tables may go unfound, as the index has one entry for an ID.
      if (i == 0 || !stored) {
        EXPECT_EQ(FindWord(word(i)).size(), stored ? 1u : 0u) << session << " " << id;
      }
    }
    EXPECT_TRUE(anyGone);
  }
}

// The repair of a damaged file that held a session's table makes it anew: the texts of its messages go from
// the search with it, whether a heart beat repairs it with the index open, or a start, before the index
// opens.
TEST_P(ChatSearch, AFileMadeAnewTakesItsTextsFromTheSearch) {
  for (const bool atStart : {false, true}) {
    SCOPED_TRACE(atStart ? "a file overwritten whole, at a start" : "a damaged table, at a heart beat");
    const Text lost = atStart ? "lost1" : "lost0";
    Save({Message(kBob, lost, 1, "word" + lost), Message(kRoom, "r" + lost, 2, "wordr" + lost)});
    const DBFile file = FileOfTable("msg_t_bob");
    chat().Uninit();
    if (atStart) {
      WriteFile(file.path, std::string(std::max<size_t>(ReadFile(file.path).size(), 8192), 'x'));
      OpenChat();
    } else {
      DamageTable(file, "msg_t_bob");
      OpenChat();
      // The worker meets the damage.
      chat().InsertMessage(Message(kBob, "after", 3, "wordafter"));
      HeartBeat();
    }
    ASSERT_TRUE(log.Contains("[IMTableMgr::InitializeAllConnections]"));
    log.Clear();
    EXPECT_FALSE(Stored(kBob, lost));
    for (const auto& [session, id] : {std::pair{kBob, lost}, std::pair{kRoom, "r" + lost}}) {
      EXPECT_EQ(FindWord("word" + id).size(), Stored(session, id) ? 1u : 0u) << id;
    }
  }
}

// The index takes the stored row, also where the update itself gave it nothing to take, and also when the
// store closes before this thread has heard the answer that tells it.
TEST_P(ChatSearch, AnUpdateLeavesTheStoredTextInTheIndex) {
  MMMessageItem_s sending = Message(kBob, "m", 1, "draft");
  sending.msgState = 1;
  Save({sending, Message(kBob, "n", 2, "draft")});
  for (const bool restart : {false, true}) {
    const Text body = restart ? "closed" : "sent";
    ASSERT_TRUE(chat().UpdateMessage(Message(kBob, "m", 3, body), false, nullptr));
    ASSERT_TRUE(chat().UpdateMessage(Message(kBob, "n", 4, body), false, nullptr));
    // This thread runs its messages, or the store closes.
    restart ? RestartChat() : WaitForWorkers();
    EXPECT_THAT(FindWord(body), UnorderedElementsAre("m", "n")) << body;
  }
  EXPECT_THAT(FindWord("draft OR sent"), IsEmpty());
  EXPECT_EQ(Stored(kBob, "m")->body, "closed");
}

TEST_P(ChatSearch, FindsFilesByNameOwnerAndChannel) {
  ASSERT_TRUE(chat().AddWebFileInfo(
      {.name = "plan 报告.pdf", .webFileID = "a", .owner = kAlice, .channel = 6}, true));
  ASSERT_TRUE(chat().AddWebFileInfo(
      {.name = "plan of old.txt", .webFileID = "b", .owner = kBob, .channel = 1}, true));
  const auto files = [&](const FileIndexSearchParam_s& search) {
    return Await([&](Text& id, auto* callback) { return chat().AsynSearchFileIndex(search, id, callback); })
        .found;
  };
  EXPECT_THAT(files({"", "plan"}), ElementsAre("a", "b"));
  EXPECT_THAT(files({"", "报告"}), ElementsAre("a"));
  EXPECT_THAT(files({kBob, "plan"}), ElementsAre("b"));
  EXPECT_THAT(files({"", "plan", true}), ElementsAre("a"));
  ASSERT_TRUE(chat().DeleteWebFileInfo("a"));
  EXPECT_THAT(files({"", "plan"}), ElementsAre("b"));
}

TEST_P(ChatSearch, FindsContactsAndChannelsInOneRead) {
  Await([&](Text& id, auto* callback) {
    return chat().AddBuddyIndexCaches({{"1", {"ann", "Ann Lee", "offsets", "sun@mail", "555"}},
                                       {"2", {"olga", "Ольга Sun", "", "", ""}},
                                       {"3", {"ann", "a duplicate"}}},
                                      id, callback);
  });
  Await([&](Text& id, auto* callback) {
    return chat().AddChannelIndexCaches({{"solar", "Ann", "Sun team", "", "u1 offsets"}, {"nameless"}}, id,
                                        callback);
  });
  ASSERT_TRUE(chat().AddChannelIndexCache({"lunar", "Sun", "mm_buddy_idx_table", "", "u1"}));

  EXPECT_THAT(FindNames({"sun", 10, true, true}).found, ElementsAre("olga", "solar"));
  EXPECT_THAT(FindNames({"sun", 10, true, true, true, true}).found,
              UnorderedElementsAre("ann", "olga", "solar", "lunar"));
  EXPECT_THAT(FindNames({"sun", 1, false, true, true}).found, testing::SizeIs(1));
  EXPECT_THAT(FindNames({"ольга", 10, true}).found, ElementsAre("olga"));
  EXPECT_THAT(FindNames({"\"", 10, true, true}).found, IsEmpty());

  const std::vector<BuddyIndexHitItem_s> contacts = FindNames({"555", 10, true}).contacts;
  ASSERT_THAT(contacts, testing::SizeIs(1));
  EXPECT_THAT(contacts[0], testing::FieldsAre("ann", "Ann Lee", "offsets", "", "555", testing::_));

  const NameResult named = Await([&](Text& id, auto* callback) {
    return chat().AsynSearchChannelIndex({"mm_buddy_idx_table", 10}, id, callback);
  });
  EXPECT_THAT(named.channels,
              ElementsAre(testing::FieldsAre("lunar", "mm_buddy_idx_table", testing::Ne(""), "u1")));
  const NameResult byMember = Await(
      [&](Text& id, auto* callback) { return chat().AsynSearchChannelsByMember("offsets", id, callback); });
  EXPECT_THAT(byMember.channels, ElementsAre(testing::FieldsAre("solar", "", "", "u1 offsets")));
}

TEST_P(ChatSearch, ChannelUpdatesReachTheIndex) {
  ASSERT_TRUE(chat().AddChannelIndexCache({.jid = "c", .name = "first"}));
  ASSERT_TRUE(chat().UpdateChannelIndexCache({.jid = "c", .name = "second"}));
  EXPECT_THAT(FindNames({"second", 10, false, true}).found, ElementsAre("c"));
  Await([&](Text& id, auto* callback) {
    return chat().UpdateChannelIndexCaches({{.jid = "c", .name = "third"}}, id, callback);
  });
  EXPECT_THAT(FindNames({"first OR second", 10, false, true}).found, IsEmpty());
  EXPECT_THAT(Await([&](Text& id, auto* callback) {
                return chat().AsynQueryChannelIndexCache("c", id, callback);
              }).found,
              ElementsAre("c"));
}

}  // namespace
}  // namespace qoro_data::test
