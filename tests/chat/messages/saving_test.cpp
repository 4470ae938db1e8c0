/*
 * Stores messages through the chat store and checks what comes back: the row, and the companion
 * rows kept apart from it for spans, end-to-end part, preview and app data. The usual path is to
 * build a message with the fixture's helpers, write it by an insert, update or statement list, and
 * compare what Stored, Latest or Parts read, often after RestartChat so that the data comes from a
 * reopened store. Other tests break the path on purpose, with a delete between two reads, a cipher
 * failure, a stopped runner or a closed store, and expect a message to be whole or absent. The
 * search index is checked along with the tables, since a removal has to reach both.
 */
#include "chat/messages/messages_fixture.h"
#include "chat/tables/per_session/table_names.h"
#include "storage/runner/runner.h"
#include "support/failing_read.h"

namespace qoro_data::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

using MessageSaving = MessagesTest;
// Each test runs twice, with the parameter false and true, so an expectation has to hold in both
// modes.
INSTANTIATE_TEST_SUITE_P(, MessageSaving, testing::Bool(), PartitionMode);

TEST_P(MessageSaving, MessageWithAllCompanionsComesBackAfterRestart) {
  const MMMessageItem_s message = RichMessage("m");
  MMMessageItem_s saved = message;
  // Whole-message reads do not return this field: they are compared with message, which lacks the
  // change, while Parts further down is compared with saved, which has it.
  saved.e2ePart.preview_ext = "png";
  Save({saved});
  RestartChat();

  EXPECT_EQ(Stored(kRoom, "m"), message);
  MMMessageItem_s byTime;
  // The time is above 4,294,967,295, so a lookup that cut it to 32 bits would miss the message.
  EXPECT_TRUE(chat().QueryMessageByTimestamp(kRoom, 5'000'000'001, byTime));
  EXPECT_EQ(byTime, message);

  RestartChat();
  // Latest gives rows without spans and end-to-end part; a caller that needs them asks for them by
  // message, as Parts does below.
  MMMessageItem_s withoutParts = message;
  withoutParts.extensions = {};
  withoutParts.e2ePart = {};
  EXPECT_EQ(Latest(kRoom)["m"], withoutParts);
  PartsByMessage parts = Parts(kRoom, "m");
  EXPECT_EQ(parts["m"].extensions, saved.extensions);
  EXPECT_EQ(parts["m"].e2ePart, saved.e2ePart);
}

TEST_P(MessageSaving, NothingThatTheUserWroteIsLoggedOrStoredInTheClear) {
  MMMessageItem_s message = RichMessage("m");
  Save({message, FullRow("indexed")});
  ASSERT_TRUE(chat().UpdateMessage(message, false, nullptr));
  message.msgType = 1;
  message.msgState = 3;
  message.editActionTime = 0;
  ASSERT_TRUE(chat().UpdateMessage(message, false, nullptr));
  Save({message});  // fails on the key, and the failure is logged
  ASSERT_TRUE(chat().AddSearchHistory({.searchKey = "confidential"}));
  // The hit proves that the word did reach the store, so the empty file scan below cannot come
  // from nothing having been written.
  EXPECT_THAT(Find({.keyword = "confidential", .rankExactFirst = true}), ElementsAre("indexed"));

  EXPECT_FALSE(log.Contains("confidential"));
  EXPECT_FALSE(log.Contains("Sender Name"));
  EXPECT_THAT(folder.FilesContaining("confidential"), IsEmpty());
}

TEST_P(MessageSaving, OddSessionIDsAreStoredLikeAnyOtherAndTouchNoOtherTable) {
  // Quotes, comment openers, a semicolon and names that look like tables would each change a
  // statement that took the ID unquoted.
  const IDs sessions = {
      "v/*",    "john.doe@x", "+4912@x", "o'neil@x", "say \"hi\"@x", "v where ?1 is not null/*",
      "李雷@x", "a;--b@x",    "@only",   "extended", "msg_t_a@x"};
  Save({Message("v", "m", 1), Message("v", "other", 2)});
  for (const Text& session : sessions) {
    MMMessageItem_s message = RichMessage("m");
    message.groupID = message.sessionID = session;
    Save({message});
    EXPECT_EQ(Stored(session, "m"), message) << session;
    EXPECT_THAT(Keys(Latest(session)), ElementsAre("m")) << session;
    EXPECT_TRUE(chat().MarkSessionAllRead(session));
    EXPECT_TRUE(chat().DeleteMessage(session, "m"));
    EXPECT_FALSE(Stored(session, "m")) << session;
  }
  EXPECT_THAT(Keys(Latest("v")), ElementsAre("m", "other"));
  // The explicit length of 3 keeps the zero byte and the "x" in the ID; built from the bare
  // literal it would be just "v", which is a valid session.
  EXPECT_FALSE(chat().InsertMessage(Message(std::string("v\0x", 3), "m", 1)));
  EXPECT_FALSE(chat().InsertMessage({.messageID = "m", .sessionID = "neither group nor contact"}));
}

TEST_P(MessageSaving, MissLeavesTheRecordAloneAndHitReplacesItsSpans) {
  Save({RichMessage("m")});
  // The record already holds spans and parts of its own. A miss must not clear them, and the later
  // hit must replace them, as appending would leave the stale spans in front.
  MMMessageItem_s record = RichMessage("stale");
  EXPECT_FALSE(chat().QueryMessage(kRoom, "missing", record, true));
  EXPECT_FALSE(chat().QueryMessageByTimestamp(kRoom, 77, record));
  EXPECT_EQ(record, RichMessage("stale"));
  EXPECT_TRUE(chat().QueryMessage(kRoom, "m", record, false));
  EXPECT_EQ(record, RichMessage("m"));
}

TEST_P(MessageSaving, ReplaceListReplacesTheCompanionsToo) {
  Save({RichMessage("m")});
  MMMessageItem_s changed = RichMessage("m");
  changed.body = "new";
  changed.extensions = {{"m", 0, 4, 9, 9, "x", "y"}};
  changed.e2ePart.encrypt = "new cipher";
  changed.e2ePart.preview = "new preview";
  changed.qappAppId = "new app";

  // The Make calls only append to this list, here for two sessions, and nothing is written until
  // the list is run. That is why the old message is still read in between.
  SQLExecParams statements;
  ASSERT_TRUE(chat().MakeReplaceMessageSQL(changed, statements));
  ASSERT_TRUE(chat().MakeInsertMessageSQL(Message(kBob, "b", 5), statements));
  EXPECT_EQ(Stored(kRoom, "m"), RichMessage("m"));
  ASSERT_TRUE(chat().ExecThreadTimeBlockSQLs(statements));
  EXPECT_EQ(Stored(kRoom, "m"), changed);
  EXPECT_EQ(Stored(kBob, "b"), Message(kBob, "b", 5));
  // Messages written through a statement list do not enter the search index: "b" has the default
  // text, which "hello" finds when a message is saved the usual way.
  EXPECT_THAT(FindWord("hello"), IsEmpty());
}

// A message of a stored ID is not stored, and neither are its spans, end-to-end part, preview or app data:
// the stored message keeps its own, also through the statements that a host runs itself.
TEST_P(MessageSaving, AMessageOfAStoredIDLeavesTheStoredOneWithItsOwnCompanions) {
  for (const bool byStatements : {false, true}) {
    SCOPED_TRACE(byStatements);
    // Each round has IDs of its own, so the second one does not meet rows that the first left
    // behind.
    const Text plain = byStatements ? "p2" : "p1";
    const Text rich = byStatements ? "r2" : "r1";
    Save({Message(kRoom, plain, 1), RichMessage(rich)});
    MMMessageItem_s other = RichMessage(rich);
    other.extensions = {{rich, 1, 2, 3, 4, "#", "other span"}};
    other.e2ePart.encrypt = "other cipher";
    other.e2ePart.preview = "other preview";
    other.qappAppId = "other app";
    // Two different traps: the plain message has no companions and must not gain any from a rich
    // double, and the rich one must keep its own against a double whose companions differ.
    const std::vector<MMMessageItem_s> again = {RichMessage(plain), other};
    if (byStatements) {
      SQLExecParams statements;
      for (const MMMessageItem_s& message : again)
        ASSERT_TRUE(chat().MakeInsertMessageSQL(message, statements));
      // The result is left unchecked on purpose of the comparison below, which judges by what is
      // stored and not by what the call returns.
      chat().ExecThreadTimeBlockSQLs(statements);
    } else {
      for (const MMMessageItem_s& message : again) chat().InsertMessage(message);
    }
    EXPECT_EQ(Stored(kRoom, plain), Message(kRoom, plain, 1));
    EXPECT_EQ(Stored(kRoom, rich), RichMessage(rich));
    RestartChat();
    EXPECT_EQ(Stored(kRoom, plain), Message(kRoom, plain, 1));
    EXPECT_EQ(Stored(kRoom, rich), RichMessage(rich));
  }
}

// An update of a message that is not stored stores no row, and no span or app data that a later message of
// its ID would show.
TEST_P(MessageSaving, AnUpdateOfAMissingMessageLeavesNoCompanionForALaterOne) {
  MMMessageItem_s update = RichMessage("m");
  // Spans are written only by an update with an edit time, so with 0 here the span part of the
  // test would prove nothing.
  update.editActionTime = 5;
  ASSERT_TRUE(chat().UpdateMessage(update, false, nullptr));
  EXPECT_FALSE(Stored(kRoom, "m"));
  MMMessageItem_s later = Message(kRoom, "m", 1);
  // The flag announces spans although the message has none, so a read goes looking for them and
  // would show any that the update had left.
  later.messageOption = MMMessageItem_s::kHasExtensions;
  Save({later});
  EXPECT_EQ(Stored(kRoom, "m"), later);
  EXPECT_THAT(Parts(kRoom, "m")["m"].extensions, IsEmpty());
}

// Another connection that deletes a message, with its companion rows, at the read of the reading thread that
// it is told, and then lets every read go on.
struct DeleteAtARead {
  static inline std::atomic<int> readsBefore = -1;
  static inline std::thread::id reader;
  static inline std::function<void()> remove;
  // Returning false lets the read go on; the hook serves only to pick the moment of the delete. It
  // strikes once: with readsBefore at 2, the reader's first two reads see 2 and 1, and the third
  // sees 0, runs remove and leaves -1.
  static bool Hook() {
    // Reads made by remove itself run on the reader's thread too. Without this guard they would
    // enter the hook again and be counted.
    thread_local bool inDelete = false;
    // The order of the tests matters: the counter goes down only when the first two have let the
    // call through, so reads by other threads do not shift the moment of the delete.
    if (inDelete || std::this_thread::get_id() != reader || readsBefore-- != 0) return false;
    inDelete = true;
    remove();
    inDelete = false;
    return false;
  }
};

// A delete that another connection commits while a message is being read, between the reads of its row and
// of its companion rows, say, leaves the read with the message whole, as it was, or with none.
TEST_P(MessageSaving, AMessageReadBesideADeleteThatCommitsMeanwhileComesWholeOrNotAtAll) {
  const Text table = MsgTableName(kRoom);
  // One transaction, so the other connection's deletes become visible all at once and a mix of old
  // and missing rows can only come from the reader.
  Text deletes = "begin;";
  for (const Text& name : {table, MsgExtTableName(table), MsgE2ETableName(table), MsgPreviewTableName(table),
                           MsgQappTableName(table)})
    deletes += "delete from " + QuoteIdentifier(name) + ";";
  deletes += "commit;";
  int reads = 0;
  // Each round puts the delete one read later, until the query finishes before its turn comes. A
  // failure also ends the loop, as every later round would repeat it.
  for (bool struck = true; struck && !HasFailure(); ++reads) {
    SCOPED_TRACE(reads);
    Save({RichMessage("m")});
    RawDB other(FileOfTable(table));
    DeleteAtARead::remove = [&] { other.Run(deletes); };
    DeleteAtARead::reader = std::this_thread::get_id();
    DeleteAtARead::readsBefore = reads;
    SetReadFailsHook(DeleteAtARead::Hook);
    MMMessageItem_s message;
    const bool found = chat().QueryMessage(kRoom, "m", message, false);
    // The hook has to go before the round ends: remove refers to this round's connection, and the
    // reads of the next Save must not be counted.
    SetReadFailsHook(nullptr);
    // A counter still at 0 or above means that the query made too few reads to reach the delete.
    struck = DeleteAtARead::readsBefore < 0;
    if (found) {
      EXPECT_EQ(message, RichMessage("m"));
    }
    if (!struck) other.Run(deletes);
  }
  // The count includes the last round, which did not strike. A query of two reads gives 3: struck
  // at the first, struck at the second, then not at all. A query of a single read would give 2 and
  // fail here, as there would be no gap to test.
  EXPECT_GT(reads, 2);
}

TEST_P(MessageSaving, OwnMessageKeepsNoPreviewAndPartNeedsItsKeyText) {
  MMMessageItem_s message = RichMessage("m");
  message.sentByMe = 1;
  message.e2ePart.kms_tid = "";
  Save({message});
  EXPECT_EQ(Stored(kRoom, "m")->e2ePart, MsgE2EPartItem_s());
}

TEST_P(MessageSaving, EditAddsOrReplacesSpansOnlyWithAnEditTime) {
  const MsgExtensionItem_s added{"m", 7, 9};
  const std::vector<MsgExtensionItem_s> old = RichMessage("m").extensions;
  const bool yes = true;
  const struct {
    int64_t editTime;
    const bool* replace;
    // The cases run in turn on the same row. With edit time 0 the spans stay, even with replace
    // set; with a time and no replace the new span joins them, and comes back between the old two,
    // not in order of writing; with replace it stands alone. The texts change in each case.
    std::vector<MsgExtensionItem_s> expected;
  } cases[] = {{0, &yes, old}, {9, nullptr, {old[0], added, old[1]}}, {9, &yes, {added}}};

  Save({RichMessage("m")});
  for (const auto& edit : cases) {
    MMMessageItem_s message = RichMessage("m");
    message.body = "edited";
    message.extend = "edited too";
    message.extraDataJsonStr = "[]";
    message.editActionTime = edit.editTime;
    message.extensions = {added};
    ASSERT_TRUE(chat().UpdateMessage(message, true, edit.replace));
    message.extensions = edit.expected;
    EXPECT_EQ(Stored(kRoom, "m"), message);
  }
}

TEST_P(MessageSaving, EditThatFillsABatchIsCommittedWithItsCompanions) {
  Save({RichMessage("m")});
  MMMessageItem_s edited = RichMessage("m");
  edited.body = "edited";
  edited.extensions = {{"m", 7, 9}};
  edited.extraDataJsonStr = "[]";
  // Queues one write fewer than the limit, so that the update below is the one that fills the
  // batch. A batch that closed between the row and its companions would show as a half-edited
  // message.
  for (size_t i = 1; i < kMaxPendingWrites; ++i) ASSERT_TRUE(chat().MarkSessionAllRead(kRoom));
  const bool replace = true;
  ASSERT_TRUE(chat().UpdateMessage(edited, false, &replace));

  // No flush: this is what a crash would leave.
  chat().GetSQLOperationRunner()->WaitForPosted();
  MMMessageItem_s committed;
  ASSERT_TRUE(chat().QueryMessage(kRoom, "m", committed, false));
  EXPECT_EQ(committed, edited);
}

// A failure of the moment as a message and its companion rows are written, or as their tables are set up
// for a new session, costs all of them or none.
TEST_P(MessageSaving, AFailureOfTheMomentStoresAMessageWholeOrNotAtAll) {
  int round = 0;
  const auto message = [&] {
    MMMessageItem_s rich = RichMessage("m" + Dvn::IntToString(round));
    rich.groupID = rich.sessionID = "room" + Dvn::IntToString(round) + "@conference.example";
    return rich;
  };
  StrikeEach(
      kCipherFailure,
      [&] {
        // Each try takes a new message ID and a new room, so the tables are set up again and the
        // failure can fall there as well.
        ++round;
        // The result is ignored because either outcome is allowed; what counts is the state after
        // the restart.
        chat().InsertMessage(message());
        WaitForWorkers();
      },
      [&] {
        RestartChat();
        // Finding nothing is a valid result. Only a stored message that differs from the one sent
        // is a failure.
        if (const std::optional<MMMessageItem_s> stored = Stored(message().sessionID, message().messageID)) {
          EXPECT_EQ(*stored, message());
        }
      });
}

TEST_P(MessageSaving, ArrivingEndToEndCopyDoesNotUndoTheDecryptedMessage) {
  MMMessageItem_s decrypted = FullRow("m");
  decrypted.messageOption = MMMessageItem_s::kHasE2EPart;
  decrypted.msgType = 1;
  decrypted.editActionTime = 0;
  // The two messages differ only in ID and state: 7 here and 8 in the other, which decides below
  // whether the arriving copy may replace the text.
  decrypted.msgState = 7;
  MMMessageItem_s pending = decrypted;
  pending.messageID = "p";
  pending.msgState = 8;
  Save({decrypted, pending});

  for (MMMessageItem_s arriving : {decrypted, pending}) {
    arriving.body = "cipher";
    arriving.msgState = 3;
    arriving.extend = "other";
    arriving.readed = 0;
    ASSERT_TRUE(chat().UpdateMessage(arriving, false, nullptr));
  }
  // Both rows take the read flag, and both keep their own extend. Body and state are taken only by
  // the row in state 8; the one in state 7 keeps its readable text.
  decrypted.readed = pending.readed = 0;
  pending.body = "cipher";
  pending.msgState = 3;
  EXPECT_EQ(Stored(kRoom, "m"), decrypted);
  EXPECT_EQ(Stored(kRoom, "p"), pending);
}

TEST_P(MessageSaving, EndToEndPartAndPreviewCanBeSavedAndDroppedOnTheirOwn) {
  MMMessageItem_s message = RichMessage("m");
  Save({message});
  RestartChat();
  const MsgE2EPartItem_s part{.messageID = "m", .tid = "other tid"};
  // Refused here, straight after the restart, yet the same call is accepted once the preview has
  // been deleted.
  EXPECT_FALSE(chat().SaveMessageE2EPart(kRoom, "m", part));

  ASSERT_TRUE(chat().DeleteMessageImagePreview(message));
  EXPECT_TRUE(chat().SaveMessageE2EPart(kRoom, "m", part));
  // A part without key text is answered with true but not stored: the read below still gives the
  // part saved before it.
  EXPECT_TRUE(chat().SaveMessageE2EPart(kRoom, "m", {.iv = "no key text"}));
  EXPECT_EQ(Stored(kRoom, "m")->e2ePart, part);

  message.e2ePart = {};
  // An empty part in an update leaves the stored one alone when the second argument is false, and
  // drops it when it is true.
  ASSERT_TRUE(chat().UpdateMessage(message, false, nullptr));
  EXPECT_EQ(Stored(kRoom, "m")->e2ePart, part);
  ASSERT_TRUE(chat().UpdateMessage(message, true, nullptr));
  EXPECT_EQ(Stored(kRoom, "m")->e2ePart, MsgE2EPartItem_s());
}

TEST_P(MessageSaving, StateFollowsItsRuleAndSeesQueuedWrites) {
  const struct {
    int from, to, expected;
  } cases[] = {{1, 2, 2}, {7, 2, 7}, {7, 9, 7}, {8, 3, 8}, {8, 7, 7}, {8, 9, 9}, {9, 8, 9}, {9, 7, 7}};
  for (const auto& change : cases) {
    // The ID is made from both states, so 7 to 9 becomes "79" and no two cases share a row.
    MMMessageItem_s message = Message(kBob, Dvn::IntToString(change.from * 10 + change.to), 1);
    message.msgState = change.from;
    ASSERT_TRUE(chat().InsertMessage(message));
    // Nothing waits between these calls, so the state rule must see a row whose insert may still
    // be queued, and the state write must not lose the 42.
    ASSERT_TRUE(chat().UpdateMessageLastEmojiTime(kBob, message.messageID, 42));
    EXPECT_TRUE(chat().UpdateMessageState(kBob, message.messageID, change.to));
    message.msgState = change.expected;
    message.last_emoji_t = 42;
    EXPECT_EQ(Stored(kBob, message.messageID), message) << message.messageID;
  }
}

TEST_P(MessageSaving, DeletesLeaveNoCompanionRowForALaterMessageOfTheSameID) {
  const std::function<bool()> deletes[] = {[&] { return chat().DeleteMessage(kRoom, "m"); },
                                           [&] { return chat().DeleteSessionMessages(kRoom); }};
  // Carries the type and flags of the rich message but no companions, so a row that a delete left
  // behind would be read as part of it.
  MMMessageItem_s bare = FullRow("m");
  bare.msgType = RichMessage("m").msgType;
  bare.messageOption = RichMessage("m").messageOption;
  for (const auto& remove : deletes) {
    for (const bool restart : {false, true}) {
      ASSERT_TRUE(chat().InsertMessage(RichMessage("m")));
      if (restart) RestartChat();
      EXPECT_TRUE(remove());
      EXPECT_FALSE(Stored(kRoom, "m"));
      Save({bare});
      EXPECT_EQ(Stored(kRoom, "m"), bare) << restart;
      // Clears the row again, since an insert of a stored ID would be ignored in the next round.
      ASSERT_TRUE(remove());
    }
  }
}

TEST_P(MessageSaving, BulkDeletesTakeAnnouncedCompanionsAndPruneTheIndex) {
  Save({RichMessage("m"), Message(kRoom, "r", 10), Message(kBob, "b1", 10), Message(kBob, "b2", 30),
        Message(kAlice, "a1", 10), Message(kAlice, "a2", 30)});
  RestartChat();
  EXPECT_TRUE(chat().DeleteMessages({}));
  // An empty set is refused here, while DeleteMessages above accepts one as nothing to do.
  EXPECT_FALSE(chat().DeleteExpiredMessages({}, 100, 100, kBob));

  EXPECT_TRUE(chat().DeleteMessages({{kRoom, {{"m", RichMessage("m")}, {"r", Message(kRoom, "r", 10)}}}}));
  EXPECT_THAT(Latest(kRoom), IsEmpty());
  EXPECT_THAT(Parts(kRoom, "m"), IsEmpty());
  EXPECT_THAT(FindWord("hello"), testing::UnorderedElementsAre("a1", "a2", "b1", "b2"));

  // "b1" is as old as "a1" but not in the set, so it has to stay searchable: the times alone must
  // not prune the index.
  EXPECT_TRUE(chat().DeleteExpiredMessages({{kAlice, {{"a1", Message(kAlice, "a1", 10)}}}}, 20, 5, kBob));
  EXPECT_THAT(Keys(Latest(kAlice)), ElementsAre("a2"));
  EXPECT_THAT(FindWord("hello"), testing::UnorderedElementsAre("a2", "b1", "b2"));
}

TEST_P(MessageSaving, EmptyingOneToOneSessionKeepsTheContactsGroupMessagesSearchable) {
  Save({Message(kAlice, "direct", 1), Message(kRoom, "group", 2)});
  EXPECT_TRUE(chat().DeleteSessionMessages(kAlice));
  // The index has to be pruned by session. Going by the contact would take the group message as
  // well, though its row is still stored.
  EXPECT_THAT(FindWord("hello"), ElementsAre("group"));
  EXPECT_TRUE(chat().DeleteSessionMessages(kRoom));
  EXPECT_THAT(FindWord("hello"), IsEmpty());
}

TEST_P(MessageSaving, DeletingAThreadTakesOnlyItsMessages) {
  Save({FullRow("comment"), Message(kRoom, "other", 1)});
  // An empty thread ID must be refused, as a plain comparison with it could match messages that
  // belong to no thread.
  EXPECT_FALSE(chat().DeleteThreadMessages(kRoom, ""));
  EXPECT_TRUE(chat().DeleteThreadMessages(kRoom, "thread"));
  EXPECT_THAT(Keys(Latest(kRoom)), ElementsAre("other"));
  EXPECT_THAT(FindWord("confidential OR hello"), ElementsAre("other"));
}

TEST_P(MessageSaving, ReadMarksGoByServerTime) {
  const auto read = [&] {
    IDs ids;
    for (const auto& [id, message] : Latest(kBob)) {
      if (message.readed) ids.push_back(id);
    }
    return ids;
  };
  // The IDs repeat the times, so the lists below read as times. 201 lies just past the range.
  Save({Message(kBob, "0", 0), Message(kBob, "100", 100), Message(kBob, "200", 200),
        Message(kBob, "201", 201)});
  ASSERT_TRUE(chat().AddSession({.sessionID = kBob}));

  // The end of the range counts, while the start does so only with the last argument true: 100 to
  // 200 marks just "200" first, and "100" as well in the second call.
  EXPECT_TRUE(chat().MarkSessionReadInRange(kBob, 100, 200, false));
  EXPECT_THAT(read(), ElementsAre("200"));
  EXPECT_TRUE(chat().MarkSessionReadInRange(kBob, 100, 200, true));
  EXPECT_THAT(read(), ElementsAre("100", "200"));
  EXPECT_TRUE(chat().MarkSessionAllRead(kBob));
  EXPECT_THAT(read(), testing::SizeIs(4));

  std::vector<MMSessionItem_s*> sessions;
  EXPECT_TRUE(chat().QueryAllSessions(sessions));
  // The session's read time stays at the end of the marked range; marking everything read does not
  // move it on to 201.
  EXPECT_THAT(Take(sessions), ElementsAre(MMSessionItem_s{.sessionID = kBob, .readedMsgTime = 200}));
}

TEST_P(MessageSaving, RefusedPostIsReportedAndLeavesTheIndexAlone) {
  const MMMessageItem_s message = Message(kBob, "m", 1);
  Save({message});
  // With the runner stopped, work can no longer be posted. Each call below has to report that
  // instead of answering true for work that will not happen.
  chat().GetSQLOperationRunner()->Term();
  MessageResult result;
  Text id;
  EXPECT_FALSE(chat().DeleteMessages({{kBob, {{"m", message}}}}));
  EXPECT_FALSE(chat().DeleteExpiredMessages({{kBob, {{"m", message}}}}, 5, 5, kAlice));
  EXPECT_FALSE(chat().SaveMessageE2EPart(kBob, "m", {.tid = "tid"}));
  EXPECT_FALSE(chat().AsynQueryExpiredMessages({{0, {kBob}}}, {5}, &result));
  EXPECT_FALSE(chat().AsynQueryLatestMessages({kBob}, &result, 5, id));
  EXPECT_FALSE(chat().AsynQuerySessionMessagesByIDs({{kBob, {"m"}}}, &result, id));
  EXPECT_FALSE(chat().AsynQueryMessagesAroundTime(kBob, 1, 5, &result, id));
  EXPECT_FALSE(chat().AsynQueryMessagesOfTypes(kBob, 1, 5, kOlderMessages, true, &result, id));
  EXPECT_FALSE(chat().AsynQuerySessionExpiredMessages(kBob, 5, &result));
  // The room has no tables yet, so their creation is refused along with the insert. The store must
  // not remember them as made, or the Save after Init would fail.
  EXPECT_FALSE(chat().InsertMessage(RichMessage("first of its session")));

  // The tables that could not be created then are created now.
  chat().GetSQLOperationRunner()->Init();
  Save({RichMessage("rich")});
  EXPECT_EQ(Stored(kRoom, "rich"), RichMessage("rich"));
  // The refused deletes left the row in place, so its index entry had to stay too.
  EXPECT_THAT(FindWord("hello"), ElementsAre("m"));
  EXPECT_THAT(result.calls, IsEmpty());
}

TEST_P(MessageSaving, ClosedStoreRefusesAndCallsNobodyBack) {
  Save({Message(kBob, "m", 1)});
  chat().Uninit();
  MessageResult result;
  SearchResult search;
  MMMessageItem_s message = Message(kBob, "m", 1);
  SQLExecParams statements;
  Text id;
  // A marker value: the getters below must return false and leave it as it was.
  int64_t value = 5;
  EXPECT_FALSE(chat().InsertMessage(message));
  EXPECT_FALSE(chat().MakeInsertMessageSQL(message, statements));
  EXPECT_FALSE(chat().UpdateMessageIndex(message));
  EXPECT_FALSE(chat().QueryMessage(kBob, "m", message, true));
  EXPECT_FALSE(chat().DeleteMessages({{kBob, {{"m", message}}}}));
  EXPECT_FALSE(chat().DeleteSessionMessages(kBob));
  EXPECT_FALSE(chat().AsynQueryLatestMessages({kBob}, &result, 5, id));
  EXPECT_FALSE(chat().AsynSearchMessageIndex({.keyword = "hello"}, id, &search));
  EXPECT_FALSE(chat().AddBuddyIndexCaches({}, id, nullptr));
  EXPECT_FALSE(chat().GetThreadSortType(value));
  EXPECT_FALSE(chat().GetHasIndexContact(value));
  EXPECT_EQ(value, 5);
  EXPECT_EQ(chat().AddSubscribeRequest({.requestid = "x"}), 0);
  // Gives a callback that was posted by mistake the time to arrive before the calls are counted.
  WaitForWorkers();
  EXPECT_THAT(result.calls, IsEmpty());
}

}  // namespace
}  // namespace qoro_data::test
