#include "chat/messages/messages_fixture.h"

namespace qoro_data::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

MMMessageItem_s Root(const Text& id, int64_t time, int64_t lastComment = 0) {
  MMMessageItem_s root = Message(kRoom, id, time);
  root.local_last_comment_t = lastComment;
  return root;
}

MMMessageItem_s Comment(const Text& thread, const Text& id, int64_t time) {
  MMMessageItem_s comment = Message(kRoom, id, time);
  comment.msgSubType = MMMessageItem_s::kComment;
  comment.thread_id = thread;
  return comment;
}

IDs IDsOf(const std::vector<MMMessageItem_s>& messages) {
  IDs ids;
  for (const MMMessageItem_s& message : messages) ids.push_back(message.messageID);
  return ids;
}

class MessagePaging : public MessagesTest {
 protected:
  IDs Threads(int32_t direction, int64_t time, uint64_t limit, bool byOwnTime = false) {
    MessageResult result = Ask([&](auto* callback, Text& id) {
      return chat().AsynQueryThreads({direction, limit, time, kRoom, byOwnTime}, callback, id);
    });
    EXPECT_THAT(result.calls, ElementsAre("threads"));
    EXPECT_TRUE(result.succeeded);
    EXPECT_EQ(result.text, kRoom);
    return Keys(result.messages[kRoom]);
  }
};
INSTANTIATE_TEST_SUITE_P(, MessagePaging, testing::Bool(), PartitionMode);

TEST_P(MessagePaging, PagesNeverSplitAMillisecondAndGiveEachMessageOnce) {
  for (const auto& [id, time] : {std::pair("a", 10), {"b", 20}, {"c", 20}, {"d", 20}, {"e", 30}}) {
    MMMessageItem_s message = Message(kBob, id, time);
    message.messageOption = MMMessageItem_s::kHasExtensions;
    message.extensions = {{id, 1, 2}};
    Save({message});
  }
  std::vector<MMMessageItem_s*> page;
  EXPECT_FALSE(chat().QueryMessagesBeforeTime(kBob, page, 0, 0));
  EXPECT_TRUE(chat().QueryMessagesBeforeTime(kBob, page, 0, 3));
  EXPECT_TRUE(chat().QueryMessagesBeforeTime(kBob, page, 20, 3));
  EXPECT_TRUE(chat().QueryMessagesBeforeTime(kBob, page, 10, 3));

  const std::vector<MMMessageItem_s> messages = Take(page);
  EXPECT_THAT(IDsOf(messages), ElementsAre("b", "c", "d", "e", "a"));
  EXPECT_THAT(messages, testing::Each(testing::Field(&MMMessageItem_s::extensions, testing::SizeIs(1))));
}

TEST_P(MessagePaging, ThreadsWithoutCommentsArePagedByTheirOwnTime) {
  EXPECT_THAT(Threads(kOlderMessages, 0, 2), IsEmpty());
  for (const int time : {40, 10, 70, 20, 60, 30, 50}) Save({Root(Dvn::IntToString(time), time)});
  Save({Comment("10", "comment", 55)});

  for (const bool byOwnTime : {false, true}) {
    EXPECT_THAT(Threads(kOlderMessages, 0, 2, byOwnTime), ElementsAre("60", "70"));
    EXPECT_THAT(Threads(kOlderMessages, 60, 2, byOwnTime), ElementsAre("40", "50"));
    EXPECT_THAT(Threads(kOlderMessages, 20, 2, byOwnTime), ElementsAre("10"));
    EXPECT_THAT(Threads(kNewerMessages, 0, 2, byOwnTime), ElementsAre("10", "20"));
    EXPECT_THAT(Threads(kNewerMessages, 20, 2, byOwnTime), ElementsAre("30", "40"));
    EXPECT_THAT(Threads(kNewerMessages, 70, 2, byOwnTime), IsEmpty());
  }
}

TEST_P(MessagePaging, ThreadsWithCommentsGoByTheirLastComment) {
  Save({Root("a", 1, 90), Root("b", 2, 80), Root("c", 3, 70), Root("plain", 4)});
  EXPECT_THAT(Threads(kOlderMessages, 0, 2), ElementsAre("a", "b"));
  EXPECT_THAT(Threads(kOlderMessages, 80, 2), ElementsAre("c", "plain"));
  EXPECT_THAT(Threads(kNewerMessages, 70, 1), ElementsAre("b"));
  EXPECT_THAT(Threads(kOlderMessages, 0, 2, true), ElementsAre("c", "plain"));
}

TEST_P(MessagePaging, CommentsIncludeTheirAnchorAndKeepTheirOrder) {
  Save({Root("t", 1), Comment("t", "z", 10), Comment("t", "y", 20), Comment("t", "x", 30),
        Comment("u", "w", 25)});
  const auto comments = [&](int32_t direction, int64_t time) {
    return IDsOf(Ask([&](auto* callback, Text& id) {
                   return chat().AsynQueryThreadComments({direction, 2, time, "t", kRoom}, callback, id);
                 })
                     .comments["t"]
                     .comments);
  };
  EXPECT_THAT(comments(kOlderMessages, 0), ElementsAre("x", "y"));
  EXPECT_THAT(comments(kOlderMessages, 20), ElementsAre("y", "z"));
  EXPECT_THAT(comments(kNewerMessages, 0), ElementsAre("z", "y"));
  EXPECT_THAT(comments(kNewerMessages, 20), ElementsAre("y", "x"));

  MessageResult latest = Ask([&](auto* callback, Text& id) {
    return chat().AsynQueryLatestThreadComments({kRoom, 1, {"t", "u", "none"}}, callback, id = "mine");
  });
  EXPECT_EQ(latest.text, kRoom);
  EXPECT_THAT(latest.comments, testing::SizeIs(2));
  EXPECT_THAT(IDsOf(latest.comments["t"].comments), ElementsAre("x"));
  EXPECT_EQ(latest.comments["u"].thread_id, "u");
}

TEST_P(MessagePaging, ReadsByTimeAndType) {
  for (const int time : {10, 20, 30, 40, 50}) {
    MMMessageItem_s message = Root(Dvn::IntToString(time), time, 100 - time);
    message.msgType = time == 30 ? 0 : 5;
    Save({message});
  }
  EXPECT_THAT(Keys(Latest(kRoom, 2)), ElementsAre("40", "50"));
  EXPECT_THAT(Keys(Ask([&](auto* callback, Text& id) {
                     return chat().AsynQueryMessagesAroundTime(kRoom, 20, 1, callback, id);
                   }).messages[kRoom]),
              ElementsAre("20", "30"));

  const auto ofTypes = [&](int32_t direction, int64_t time, bool byOwnTime) {
    return Keys(Ask([&](auto* callback, Text& id) {
                  return chat().AsynQueryMessagesOfTypes(kRoom, time, 2, direction, byOwnTime, callback, id);
                }).messages[kRoom]);
  };
  EXPECT_THAT(ofTypes(kNewerMessages, 20, true), ElementsAre("20", "40"));
  EXPECT_THAT(ofTypes(kOlderMessages, 0, true), ElementsAre("40", "50"));
  EXPECT_THAT(ofTypes(kOlderMessages, 60, false), ElementsAre("40", "50"));
  EXPECT_THAT(ofTypes(kNewerMessages, 80, false), ElementsAre("10", "20"));
  EXPECT_THAT(ofTypes(0, 0, true), ElementsAre("10", "20", "40", "50"));
}

TEST_P(MessagePaging, ReadsByIDSpanSessionsAndReportAMissingTable) {
  Save({Message(kBob, "msg_t_b", 1), Message(kBob, "other", 2), Message(kRoom, "r", 3)});
  MessageResult result = Ask([&](auto* callback, Text& id) {
    return chat().AsynQuerySessionMessagesByIDs({{kBob, {"msg_t_b", ""}}, {kRoom, {"r"}}}, callback, id);
  });
  EXPECT_TRUE(result.succeeded);
  const MessagesBySession expected = {{kBob, {{"msg_t_b", Message(kBob, "msg_t_b", 1)}}},
                                      {kRoom, {{"r", Message(kRoom, "r", 3)}}}};
  EXPECT_EQ(result.messages, expected);

  for (const bool ensure : {false, true}) {
    result = Ask([&](auto* callback, Text& id) {
      return chat().AsynQueryMessagesByIDs({{"new@x", "n"}, {kBob, "msg_t_b"}, {"", "n"}, {kRoom, "r"}},
                                           callback, id, ensure);
    });
    EXPECT_EQ(result.succeeded, ensure);
    EXPECT_EQ(result.messages, expected);
  }
}

TEST_P(MessagePaging, ListOfMoreIDsThanOneStatementTakesIsRead) {
  Save({Message(kBob, "0", 1), Message(kBob, "39999", 2)});
  IDs ids;
  for (int i = 0; i < 40'000; ++i) ids.push_back(Dvn::IntToString(i));
  EXPECT_THAT(Keys(Ask([&](auto* callback, Text& id) {
                     return chat().AsynQuerySessionMessagesByIDs({{kBob, ids}}, callback, id);
                   }).messages[kBob]),
              ElementsAre("0", "39999"));
}

TEST_P(MessagePaging, TypesWithAForeignContactTakeTheirSessionFromTheTable) {
  MMMessageItem_s message = Message("abc-def@chat.example", "m", 1);
  message.msgType = 14;
  message.buddyID = kBob;
  MMMessageItem_s noDomain = message;
  noDomain.messageID = "newest";
  noDomain.messageTimestamp = "2";
  noDomain.buddyID = "robot";
  Save({message, noDomain});
  EXPECT_EQ(Latest("abc-def@chat.example")["m"], message);
}

TEST_P(MessagePaging, ExpiredMessagesGoByServerTimeWhereTheyHaveOne) {
  MMMessageItem_s local = Message(kBob, "local", 5);
  local.messageTimestamp = "";
  MMMessageItem_s kept = Message(kBob, "kept", 5);
  kept.messageTimestamp = "10";
  Save({local, kept, Message(kBob, "old", 9), Message(kRoom, "room", 15), Message(kAlice, "alice", 1)});

  MessageResult result = Ask([&](auto* callback, Text&) {
    return chat().AsynQueryExpiredMessages({{0, {kBob}}, {3, {kRoom}}, {4, {kAlice}}}, {10, 0, 0, 20},
                                           callback);
  });
  EXPECT_THAT(result.messages, testing::SizeIs(2));
  EXPECT_THAT(Keys(result.messages[kBob]), ElementsAre("local", "old"));
  EXPECT_EQ(result.messages[kBob]["local"].messageTimestamp, "0");

  result =
      Ask([&](auto* callback, Text&) { return chat().AsynQuerySessionExpiredMessages(kRoom, 20, callback); });
  EXPECT_THAT(result.calls, ElementsAre("expired"));
  EXPECT_THAT(Keys(result.messages[kRoom]), ElementsAre("room"));
}

TEST_P(MessagePaging, PartsComeWithTheirTagAndMissingCompanionTablesAreNoFailure) {
  Save({RichMessage("msg_t_m"), Message(kBob, "plain", 1)});
  const std::vector<MsgPartsQueryItem_s> items = {
      {kBob, "plain", 3}, {kRoom, "msg_t_m", 1}, {kRoom, "msg_t_m", 1}};
  MessageResult result = Ask([&](auto* callback, Text& id) {
    return chat().AsynQueryMessagesWithPartsKind6("tag", items, callback, id = "six");
  });
  EXPECT_THAT(result.calls, ElementsAre("parts 6"));
  EXPECT_TRUE(result.succeeded);
  EXPECT_EQ(result.text, "tag");
  ASSERT_THAT(result.parts, testing::SizeIs(1));
  EXPECT_EQ(result.parts["msg_t_m"].extensions, RichMessage("msg_t_m").extensions);
  EXPECT_EQ(result.parts["msg_t_m"].e2ePart, MsgE2EPartItem_s());

  result = Ask([&](auto* callback, Text& id) {
    return chat().AsynQueryMessagesWithPartsKind7("tag", items, callback, id = "seven");
  });
  EXPECT_THAT(result.calls, ElementsAre("parts 7"));
}

TEST_P(MessagePaging, QueriesWithNothingToPostCallNobodyBack) {
  MessageResult result;
  Text id;
  EXPECT_TRUE(chat().AsynQueryLatestMessages({kBob}, &result, 0, id));
  EXPECT_TRUE(chat().AsynQuerySessionExpiredMessages(kBob, 0, &result));
  EXPECT_FALSE(chat().AsynQueryLatestMessages({kBob}, nullptr, 1, id));
  EXPECT_FALSE(chat().AsynQueryThreads({3, 1, 0, kBob}, &result, id));
  EXPECT_FALSE(chat().AsynQueryMessagesOfTypes(kBob, 0, 1, kNewerMessages, true, &result, id));
  EXPECT_FALSE(chat().AsynQueryMessagesWithParts({{kBob, "m", 0}}, &result, "id"));
  EXPECT_FALSE(chat().AsynQueryMessagesWithPartsKind6("", {{kBob, "m", 1}}, &result, "id"));
  EXPECT_FALSE(chat().AsynQueryLatestThreadComments({kBob, 1, {"t"}}, &result, ""));
  WaitForWorkers();
  EXPECT_THAT(result.calls, IsEmpty());
}

}  // namespace
}  // namespace qoro_data::test
