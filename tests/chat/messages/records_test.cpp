// The small tables around the messages: each record survives a restart, and each change meets the right rows.
#include "chat/messages/messages_fixture.h"
#include "support/test_protector.h"

namespace qoro_data::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr int64_t kBig = 5'000'000'000;

struct Results : IAtEventDataCallBack,
                 ISearchHistoryDataCallBack,
                 IMessageSendInfoCallBack,
                 IEmojiCountCallBack,
                 IMeetCardEditInfoDataCallBack,
                 IMissedCallDataCallBack,
                 IDraftReadCallBack,
                 IDraftWriteCallBack {
  void OnAtEventsResult(const std::list<MMAtEventItem_s>& rows) override { events = rows; }
  void OnSearchHistoryResult(const std::list<MMSearchItem_s>& rows) override { searches = rows; }
  void OnMessageSendInfosResult(const std::vector<MessageSendInfoItem_s>& rows) override { queue = rows; }
  void OnEmojiCountsResult(const Text& id, const Text& channel, const ReactionsByMessage& rows,
                           bool complete) override {
    EXPECT_EQ(id, requestID);
    EXPECT_EQ(channel, kRoom);
    EXPECT_TRUE(complete);
    reactions = rows;
  }
  void OnMeetCardEditInfosResult(const std::vector<MeetCardEditInfoItem_s>& rows) override { cards = rows; }
  void OnMissedCallsResult(const std::list<MissedCallItem_s>& rows) override { missed = rows; }
  void OnDraftsResult(const std::list<DraftItem_s>& rows) override { drafts = rows; }
  void OnDraftsWritten() override { ++writes; }

  Text requestID;
  std::list<MMAtEventItem_s> events;
  std::list<MMSearchItem_s> searches;
  std::vector<MessageSendInfoItem_s> queue;
  ReactionsByMessage reactions;
  std::vector<MeetCardEditInfoItem_s> cards;
  std::list<MissedCallItem_s> missed;
  std::list<DraftItem_s> drafts;
  int writes = 0;
};

class ChatRecords : public MessagesTest {
 protected:
  // All the posted reads, after a restart.
  Results Reopened() {
    RestartChat();
    Results results;
    EXPECT_TRUE(chat().AsynQueryAtEvents(&results));
    EXPECT_TRUE(chat().AsynQuerySearchHistory(&results));
    EXPECT_TRUE(chat().AsynQueryAllMessageSendInfos(&results));
    EXPECT_TRUE(chat().AsynQueryEmojiCounts(kRoom, results.requestID, &results));
    EXPECT_TRUE(chat().AsynQueryAllMeetCardEditInfos(&results));
    EXPECT_TRUE(chat().AsynQueryAllMissedCalls(&results));
    EXPECT_TRUE(chat().AsynQueryAllDrafts(&results));
    WaitForWorkers();
    return results;
  }

  template <class Record>
  std::vector<Record> Reopened(bool (IQoroMobileMessengerData::*query)(std::vector<Record>*)) {
    RestartChat();
    std::vector<Record> records;
    EXPECT_TRUE((chat().*query)(&records));
    return records;
  }

  template <class Record>
  std::vector<Record> Reopened(bool (IQoroMobileMessengerData::*query)(std::vector<Record*>&)) {
    RestartChat();
    std::vector<Record*> records;
    EXPECT_TRUE((chat().*query)(records));
    return Take(records);
  }
};
INSTANTIATE_TEST_SUITE_P(, ChatRecords, testing::Bool(), PartitionMode);

TEST_P(ChatRecords, Sessions) {
  const auto stored = [&] { return Reopened(&IQoroMobileMessengerData::QueryAllSessions); };
  const MMSessionItem_s first{kRoom, 1, kBig, "last", "reserve", 4'000'000'000, kBig + 1, kBig + 2};
  const MMSessionItem_s changed{kBob, 2, kBig + 3, "other", "more", 7, kBig + 4, kBig + 5};
  EXPECT_FALSE(chat().AddSession({}));
  EXPECT_TRUE(chat().AddSession(first));
  EXPECT_TRUE(chat().AddSession({.sessionID = kBob}));
  EXPECT_TRUE(chat().UpdateSession(changed));
  EXPECT_TRUE(chat().UpdateSession({.sessionID = "missing"}));
  EXPECT_THAT(stored(), ElementsAre(first, changed));

  Save({Message(kBob, "m", 1)});
  chat().DeleteSession(kBob);
  EXPECT_THAT(stored(), ElementsAre(first));
  EXPECT_TRUE(Stored(kBob, "m"));
  chat().DeleteAllSessions();
  EXPECT_THAT(stored(), IsEmpty());
}

TEST_P(ChatRecords, AtEvents) {
  const MMAtEventItem_s kept{kRoom, "kept", "event", "thread", "at", kBig, kBig + 1};
  for (const MMAtEventItem_s& event : {{.messageID = "kept"},
                                       kept,
                                       {.messageID = "message", .msgtime = kBig},
                                       {.sessionID = kBob, .messageID = "session", .msgtime = kBig},
                                       {.messageID = "thread", .threadID = "t", .msgtime = kBig},
                                       {.messageID = "time", .msgtime = 10}}) {
    EXPECT_TRUE(chat().AddAtEvent(event));
  }
  EXPECT_FALSE(chat().DeleteAtEventsBySession(""));
  EXPECT_TRUE(chat().DeleteAtEventByMessage("message"));
  EXPECT_TRUE(chat().DeleteAtEventsBySession(kBob));
  EXPECT_TRUE(chat().DeleteAtEventsByThread("any session", "t"));
  EXPECT_TRUE(chat().DeleteAtEventsBeforeTime(10));
  EXPECT_THAT(Reopened().events, ElementsAre(kept));
}

TEST_P(ChatRecords, SearchHistory) {
  const MMSearchItem_s kept{-2, "word", kBig};
  EXPECT_FALSE(chat().AddSearchHistory({1, "", 1}));
  for (const MMSearchItem_s& search : {kept, {1, "same time", kBig}, {1, "gone", 5}}) {
    EXPECT_TRUE(chat().AddSearchHistory(search));
  }
  EXPECT_TRUE(chat().DeleteSearchHistory(5));
  EXPECT_THAT(Reopened().searches, ElementsAre(kept));
  EXPECT_TRUE(chat().DeleteAllSearchHistory());
  EXPECT_THAT(Reopened().searches, IsEmpty());
}

TEST_P(ChatRecords, Marks) {
  const auto stored = [&] { return Reopened(&IQoroMobileMessengerData::QueryAllMarkMessages); };
  MMMarkMessageItem_s mark{kRoom, "guid", "thread", kBig, kBig + 1, 3};
  const MMMarkMessageItem_s otherThread{kRoom, "guid", "other", kBig, kBig + 1, 3};
  for (const MMMarkMessageItem_s& added : {mark, otherThread, {.session = kBob, .svr_time = 5}}) {
    EXPECT_TRUE(chat().AddMarkMessage(added));
  }
  mark.option = 4;
  EXPECT_TRUE(chat().UpdateMarkMessageOption(mark));
  EXPECT_TRUE(chat().DeleteMarkMessage({.svr_time = 5}));
  EXPECT_TRUE(chat().SetMarkUnreadVersion("v2"));
  EXPECT_THAT(stored(), ElementsAre(mark, otherThread));
  Text version;
  EXPECT_TRUE(chat().GetMarkUnreadVersion(version));
  EXPECT_EQ(version, "v2");
  EXPECT_TRUE(chat().DeleteAllMarkMessages());
  EXPECT_THAT(stored(), IsEmpty());
}

TEST_P(ChatRecords, CallHistory) {
  const auto stored = [&] { return Reopened(&IQoroMobileMessengerData::QueryAllCallHistory); };
  const MMCallHistoryItem_s call{kBig, kBig + 1, "1",  "555",    "a", "a@x",   "Ann",
                                 "b",  "b@x",    "Bo", kBig + 2, 3,   kBig + 4};
  MMCallHistoryItem_s updated = call;
  updated.call_id = "2";
  for (const MMCallHistoryItem_s& added : {call, {.call_id = "2"}, {.call_id = "3"}}) {
    EXPECT_TRUE(chat().AddCallHistory(added));
  }
  EXPECT_TRUE(chat().UpdateCallHistory(updated));
  EXPECT_TRUE(chat().DeleteCallHistory({.call_id = "3"}));
  EXPECT_EQ(chat().GetCallHistoryState(), 0);
  EXPECT_TRUE(chat().SetCallHistoryState(3));
  EXPECT_THAT(stored(), ElementsAre(call, updated));
  EXPECT_EQ(chat().GetCallHistoryState(), 3);
  EXPECT_TRUE(chat().DeleteAllCallHistory());
  EXPECT_THAT(stored(), IsEmpty());
}

TEST_P(ChatRecords, MissedCalls) {
  const auto call = [](const Text& id, const Text& session, int unread) {
    return MissedCallItem_s{id, session, 54, unread, kBig};
  };
  for (const auto& [id, session] :
       {std::pair("1", kBob), {"2", kBob}, {"3", kBob}, {"4", kAlice}, {"5", kRoom}}) {
    EXPECT_TRUE(chat().AddMissedCall(call(id, session, 1)));
  }
  EXPECT_TRUE(chat().UpdateMissedCallsUnread({}));
  EXPECT_TRUE(chat().UpdateMissedCallUnread("1"));
  EXPECT_TRUE(chat().UpdateMissedCallsUnread({"2", "missing"}));
  EXPECT_TRUE(chat().UpdateSessionMissedCallsUnread(kAlice));
  EXPECT_TRUE(chat().DeleteSessionMissedCalls(kRoom));
  EXPECT_THAT(Reopened().missed,
              ElementsAre(call("1", kBob, 0), call("2", kBob, 0), call("3", kBob, 1), call("4", kAlice, 0)));
}

TEST_P(ChatRecords, SendQueueKeepsItsOrder) {
  const auto at = Dvn::Time::FromTimeT;
  for (const char* id : {"z", "y", "x", "w", "z"}) EXPECT_TRUE(chat().AddMessageSendInfo(id, kBob, at(kBig)));
  EXPECT_TRUE(chat().UpdateMessageSendInfoTime("w", Dvn::Time::FromTimeTInMS(7'900)));
  EXPECT_FALSE(chat().DeleteMessageSendInfos({"", ""}));
  EXPECT_TRUE(chat().DeleteMessageSendInfos({"", "y"}));
  EXPECT_TRUE(chat().DeleteMessageSendInfo("x"));
  EXPECT_THAT(Reopened().queue, ElementsAre(MessageSendInfoItem_s{"z", kBob, at(kBig)},
                                            MessageSendInfoItem_s{"w", kBob, at(7)}));
  EXPECT_TRUE(chat().DeleteAllMessageSendInfos());
  EXPECT_THAT(Reopened().queue, IsEmpty());
}

TEST_P(ChatRecords, Reactions) {
  for (const char* emoji : {"a", "b", "c", "d", "e"}) {
    EXPECT_TRUE(chat().AddEmojiComment(kRoom, "m", emoji, kBig, true, "file", "name"));
  }
  EXPECT_TRUE(chat().AddEmojiComment(kRoom, "gone", "a", 1, true, "", ""));
  EXPECT_TRUE(chat().AddEmojiComment(kBob, "elsewhere", "a", 1, true, "", ""));
  EXPECT_TRUE(chat().UpdateEmojiCommentCount(kRoom, "m", "b", 3, false, false));
  EXPECT_TRUE(chat().UpdateEmojiCommentCount(kRoom, "m", "c", 4, false, true));
  EXPECT_TRUE(chat().UpdateEmojiCommentCount(kRoom, "m", "d", 0, true, true));
  EXPECT_TRUE(chat().ReplaceEmojiComment(kRoom, "m", "e", 8, 9, false, "f", "n"));
  EXPECT_TRUE(chat().DeleteMessageEmojiComments(kRoom, "gone"));
  EXPECT_TRUE(chat().DeleteMessageEmojiComments(kBob, "m"));
  const ReactionsByMessage expected = {{"m",
                                        {{"a", kBig, 1, 1, "file", "name"},
                                         {"b", kBig, 3, 1, "file", "name"},
                                         {"c", kBig, 4, 0, "file", "name"},
                                         {"e", 8, 9, 0, "f", "n"}}}};
  EXPECT_EQ(Reopened().reactions, expected);
}

TEST_P(ChatRecords, MeetingCardsComeOldestFirst) {
  const MeetCardEditInfoItem_s late{"1", "meet", 2, "thread", kBig, "owner", kRoom, kBig + 2, "name", "type"};
  MeetCardEditInfoItem_s early = late;
  early.message_id = "2";
  early.server_time = kBig + 1;
  EXPECT_FALSE(chat().AddMeetCardEditInfo({"no meeting"}));
  for (const MeetCardEditInfoItem_s& card : {late, {"2", "x"}, {"3", "x"}})
    EXPECT_TRUE(chat().AddMeetCardEditInfo(card));
  EXPECT_TRUE(chat().UpdateMeetCardEditInfo(early));
  EXPECT_TRUE(chat().DeleteMeetCardEditInfos({"", "3"}));
  EXPECT_THAT(Reopened().cards, ElementsAre(early, late));
}

TEST_P(ChatRecords, DraftsAreStoredWholeAndNeverLogged) {
  const DraftItem_s draft{
      "id",     1, kRoom,         "thread", kBig,     "owner", kBig + 1,
      kBig + 2, 2, "unsent text", kBig + 3, kBig + 4, 3,       {4, 5, "gifs", "unsent at", "unsent ext"},
      6,        7, kBig + 5,      8};
  Results written;
  EXPECT_FALSE(chat().AsynWriteDrafts({{.draftId = "no session"}}, &written));
  EXPECT_TRUE(chat().AsynWriteDrafts({{.draftId = "id", .sessionId = kBob}, draft}, &written));
  WaitForWorkers();
  EXPECT_EQ(written.writes, 1);
  EXPECT_THAT(Reopened().drafts, ElementsAre(draft));

  DraftItem_s byThread;
  DraftItem_s byID;
  std::list<DraftItem_s> all;
  EXPECT_TRUE(chat().QueryDraft(kRoom, "thread", 0, byThread));
  EXPECT_TRUE(chat().QueryDraftByID("id", byID));
  EXPECT_TRUE(chat().QueryDraft(kRoom, "other thread", 0, byID));
  EXPECT_TRUE(chat().QuerySessionDrafts(kBob, all));
  EXPECT_TRUE(chat().QuerySessionDrafts(kRoom, all));
  EXPECT_TRUE(chat().QueryAllDrafts(all));
  EXPECT_EQ(byThread, draft);
  EXPECT_EQ(byID, draft);
  EXPECT_THAT(all, ElementsAre(draft, draft));
  EXPECT_FALSE(log.Contains("unsent"));
  EXPECT_FALSE(log.Contains(kRoom));
}

TEST_P(ChatRecords, AWriteStillQueuedAtUninitIsStoredButNeverCallsBack) {
  Results written;
  ASSERT_TRUE(chat().AsynWriteDrafts({{.draftId = "queued", .sessionId = kBob}}, &written));
  chat().Uninit();
  WaitForWorkers();
  EXPECT_EQ(written.writes, 0);
  OpenChat();
  EXPECT_THAT(Reopened().drafts, ElementsAre(DraftItem_s{.draftId = "queued", .sessionId = kBob}));
  EXPECT_EQ(written.writes, 0);
}

TEST_P(ChatRecords, DraftDeletes) {
  const auto draft = [](const Text& id, const Text& session, const Text& thread, const Text& text = "{}") {
    return DraftItem_s{.draftId = id, .sessionId = session, .threadId = thread, .draftJson = text};
  };
  for (const char* id : {"kept", "emptied", "listed", "by thread", "by ID"}) {
    EXPECT_TRUE(chat().StoreMessageDraft(draft(id, kRoom, id)));
  }
  EXPECT_TRUE(chat().StoreMessageDraft(draft("by session", kBob, "")));
  EXPECT_TRUE(chat().StoreMessageDraft(draft("another ID", kRoom, "emptied", "")));
  EXPECT_FALSE(chat().DeleteDrafts({draft("", "", ""), draft("", kRoom, "listed")}));
  EXPECT_TRUE(chat().DeleteDraft(kRoom, "by thread"));
  EXPECT_TRUE(chat().DeleteDraftByID("by ID"));
  EXPECT_TRUE(chat().DeleteSessionDrafts(kBob));
  EXPECT_THAT(Reopened().drafts, ElementsAre(draft("kept", kRoom, "kept")));
  EXPECT_TRUE(chat().DeleteSessionDrafts(""));
  EXPECT_THAT(Reopened().drafts, IsEmpty());
}

TEST_P(ChatRecords, ReplyDrafts) {
  for (const char* thread : {"kept", "emptied"})
    EXPECT_TRUE(chat().SetReplyDraft(kRoom, thread, "unsent", kBig));
  EXPECT_TRUE(chat().SetReplyDraft(kRoom, "old", "unsent", 9));
  EXPECT_TRUE(chat().SetReplyDraft(kBob, "bob", "unsent", kBig));
  EXPECT_TRUE(chat().SetReplyDraft(kRoom, "emptied", "", 0));
  EXPECT_TRUE(chat().SetReplyDraft(kAlice, "kept", "", 0));
  EXPECT_TRUE(chat().DeleteReplyDrafts(kBob));
  RestartChat();
  EXPECT_TRUE(chat().DeleteReplyDraftsBefore(10));
  WaitForWorkers();

  const ReplyDraftItem_s kept{kRoom, "kept", "unsent", kBig};
  std::vector<ReplyDraftItem_s> drafts;
  EXPECT_TRUE(chat().QueryAllReplyDrafts(drafts));
  EXPECT_TRUE(chat().QueryReplyDrafts(kAlice, drafts));
  EXPECT_TRUE(chat().QueryReplyDrafts(kRoom, drafts));
  EXPECT_THAT(drafts, ElementsAre(kept, kept));
  EXPECT_FALSE(log.Contains("unsent"));
}

// A reply draft that waits in the queue, as another process holds the message file, is older than the bound
// all the same: the delete goes behind it.
TEST_P(ChatRecords, ADeleteOfOldReplyDraftsMeetsTheOnesStillQueued) {
  {
    RawDB other = OpenMessageDB();
    other.Run("begin immediate;");
    clock.OnSleep([] {});
    EXPECT_TRUE(chat().SetReplyDraft(kRoom, "old", "unsent", 9));
    EXPECT_TRUE(chat().DeleteReplyDraftsBefore(10));
    WaitForWorkers();
    other.Run("rollback;");
    clock.OnSleep(nullptr);
  }
  HeartBeat();
  std::vector<ReplyDraftItem_s> drafts;
  EXPECT_TRUE(chat().QueryAllReplyDrafts(drafts));
  EXPECT_THAT(drafts, IsEmpty());
}

TEST_P(ChatRecords, SubscribeRequests) {
  const auto stored = [&] { return Reopened(&IQoroMobileMessengerData::QueryAllSubscribeRequests); };
  SubscribeRequestItem_s request{-1, kAlice, "please", "note", 2, Dvn::Time::FromTimeT(kBig), 1, 0};
  SubscribeRequestItem_s plain{-1, kBob, "", "first note", 1, {}, 1, 0};
  EXPECT_EQ(chat().AddSubscribeRequest({}), 0);
  request.id = chat().AddSubscribeRequest(request);
  plain.id = chat().AddSubscribeRequest(plain);
  EXPECT_TRUE(chat().DeleteSubscribeRequest(chat().AddSubscribeRequest(plain)));
  EXPECT_THAT(stored(), ElementsAre(request, plain));
  EXPECT_THAT(
      RawDB(ChatDBFile(".sync"))
          .Rows("select securityOption, requestid like '%@chat.example' from qoro_mm_subscribe_request;"),
      ElementsAre("17|0", "0|1"));

  SubscribeRequestItem_s record = request;
  record.id = 99;
  EXPECT_FALSE(chat().QuerySubscribeRequest(99, record));
  EXPECT_TRUE(chat().UpdateSubscribeRequestReadStatus(request.id));
  EXPECT_TRUE(chat().QuerySubscribeRequest(request.id, record));
  request.readedStatus = 1;
  EXPECT_EQ(record, request);

  request.readedStatus = 2;
  request.requestStatus = 3;
  EXPECT_TRUE(chat().UpdateSubscribeRequest(request));
  EXPECT_TRUE(chat().MarkAllSubscribeRequestsRead());
  plain.readedStatus = 1;
  EXPECT_THAT(stored(), ElementsAre(request, plain));
  EXPECT_TRUE(chat().DeleteAllSubscribeRequests());
  EXPECT_THAT(stored(), IsEmpty());
}

TEST_P(ChatRecords, SubscribeRequestIsNotStoredWhenItsIDCannotBeProtected) {
  TestProtector failing;
  failing.refusedValue = kAlice;
  client().MigrateForMeetingTrustCertData(&failing);
  EXPECT_EQ(chat().AddSubscribeRequest({.requestid = kAlice, .requestType = 1}), -1);
  client().MigrateForMeetingTrustCertData(&protector());
  EXPECT_THAT(Reopened(&IQoroMobileMessengerData::QueryAllSubscribeRequests), IsEmpty());
}

TEST_P(ChatRecords, PendingContactIndexChanges) {
  EXPECT_TRUE(chat().AddContactIndexPending({kAlice, "added"}));
  EXPECT_FALSE(chat().AddContactIndexPending({kAlice, "twice"}));
  EXPECT_TRUE(chat().AddContactIndexPending({kBob, "added"}));
  EXPECT_TRUE(chat().UpdateContactIndexPending({kAlice, "changed"}));
  EXPECT_TRUE(chat().DeleteContactIndexPending(kBob));
  EXPECT_TRUE(chat().SetHasIndexContact(kBig));

  ContactIndexPendingItem_s change;
  EXPECT_TRUE(chat().QueryContactIndexPending(kAlice, change));
  EXPECT_FALSE(chat().QueryContactIndexPending(kBob, change));
  EXPECT_EQ(change.changeData, "changed");
  EXPECT_THAT(Reopened(&IQoroMobileMessengerData::QueryAllContactIndexPendings), ElementsAre(change));
  int64_t indexed = 0;
  EXPECT_TRUE(chat().GetHasIndexContact(indexed));
  EXPECT_EQ(indexed, kBig);
}

TEST_P(ChatRecords, TimeBlocksHoldForOneSortType) {
  const ThreadTimeBlockItem_s block{kRoom, "threads", 1, kBig, kBig + 1, 2};
  const ThreadTimeBlockItem_s deleted{kRoom, "threads", 1, 5, 6, 2};
  const ThreadTimeBlockItem_s ofBob{kBob, "threads", 1, 7, 8, 2};
  SQLExecParams statements(5);
  EXPECT_TRUE(chat().MakeInsertThreadTimeBlockSQL(block, statements[0]));
  EXPECT_TRUE(chat().MakeInsertThreadTimeBlockSQL(deleted, statements[1]));
  EXPECT_FALSE(chat().MakeInsertThreadTimeBlockSQL({}, statements[2]));
  EXPECT_TRUE(chat().MakeInsertThreadTimeBlockSQL(ofBob, statements[3]));
  EXPECT_TRUE(chat().MakeDeleteThreadTimeBlockSQL(deleted, statements[4]));
  const auto stored = [&] {
    RestartChat();
    std::vector<ThreadTimeBlockItem_s> blocks;
    EXPECT_TRUE(chat().QueryThreadTimeBlocksByCategory("threads", &blocks));
    EXPECT_TRUE(chat().QueryThreadTimeBlocks(kRoom, 2, &blocks));
    EXPECT_TRUE(chat().QueryThreadTimeBlocks(kRoom, 1, &blocks));
    return blocks;
  };

  EXPECT_TRUE(chat().ExecThreadTimeBlockSQLs(statements));
  EXPECT_TRUE(chat().DeleteThreadTimeBlocksByChannel(kBob));
  EXPECT_THAT(stored(), ElementsAre(block, block));
  EXPECT_TRUE(chat().DeleteAllThreadTimeBlocks());
  EXPECT_THAT(stored(), IsEmpty());

  int64_t sortType = 9;
  EXPECT_TRUE(chat().GetThreadSortType(sortType));
  EXPECT_EQ(sortType, 1);
  EXPECT_TRUE(chat().ExecThreadTimeBlockSQLs(statements));
  EXPECT_TRUE(chat().SetThreadSortType(2));
  EXPECT_TRUE(chat().SetThreadSortType(1));
  EXPECT_THAT(stored(), IsEmpty());
  sortType = 2;
  EXPECT_TRUE(chat().GetThreadSortType(sortType));
  EXPECT_EQ(sortType, 1);
}

}  // namespace
}  // namespace qoro_data::test
