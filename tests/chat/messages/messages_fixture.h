/*
 * Supplies the message tests with sample messages, callback objects that record what they are
 * told, and a fixture that runs its tests in two storage modes. A test builds messages with
 * Message, FullRow or RichMessage, saves them, and reads them back through Stored, Ask or Search.
 * Ask and Search keep the callback object on their own stack, so they must wait for the workers
 * before they return. Results are expected on the thread that created the callback object.
 */
#pragma once

#include <gmock/gmock.h>

#include <thread>

#include "chat/chat_fixture.h"
#include "qdata/chat/messenger_data.h"

namespace qoro_data::test {

inline constexpr char kAlice[] = "alice@chat.example";
inline constexpr char kBob[] = "bob@chat.example";
inline constexpr char kRoom[] = "room-1@conference.example";

using IDs = std::vector<Text>;

// A text that the index takes. Its own time in milliseconds and the server's time are both `time`.
inline MMMessageItem_s Message(const Text& session, const Text& id, int64_t time,
                               const Text& body = "hello") {
  // The session ID alone decides the kind of chat. With kRoom the message comes from kAlice and
  // carries the room as its group. With kBob the buddy is kBob himself and the group stays empty.
  const bool group = session.Contains("@conference");
  return {.msgTime = Dvn::Time::FromTimeTInMS(time),
          .buddyID = group ? kAlice : session,
          .groupID = group ? session : "",
          .sentByMe = 0,
          .msgType = 0,
          .body = body,
          .msgState = 2,
          .messageID = id,
          .messageTimestamp = Dvn::Int64ToString(time),
          .sessionID = session};
}

// With a different value in every column of the message table.
inline MMMessageItem_s FullRow(const Text& id) {
  // The numbers from 5,000,000,001 on do not fit in 32 bits, so a column or variable that is too
  // narrow gives itself away: 5,000,000,003 would come back as 705,032,707. The value 0x80000000
  // does the same for a signed 32-bit messageOption.
  return {.msgTime = Dvn::Time::FromTimeTInMS(1'700'000'000'123),
          .senderName = "Sender Name",
          .buddyID = kAlice,
          .groupID = kRoom,
          .sentByMe = 0,
          .msgType = 17,
          .body = "confidential body",
          .msgState = 2,
          .readed = 1,
          .messageID = id,
          .messageTimestamp = "5000000001",
          .messageAtList = "at list",
          .senderResource = "resource",
          .messageOption = 0x80000000,
          .prevTimeStamp = 5'000'000'002,
          .editActionTime = 5'000'000'003,
          .feature = 5'000'000'004,
          .giphyID = "giphy",
          .sessionID = kRoom,
          .msgSubType = 2,
          .local_last_comment_t = 5'000'000'005,
          .last_comment_t = 5'000'000'006,
          .thread_id = "thread",
          .comments_count = 5'000'000'007,
          .last_emoji_t = 5'000'000'008,
          .followed = 5'000'000'009,
          .thread_owner = "owner",
          .thread_t = 5'000'000'010,
          .expire_t = 5'000'000'011,
          .extend = "extend"};
}

// With rows in all four companion tables.
inline MMMessageItem_s RichMessage(const Text& id) {
  MMMessageItem_s message = FullRow(id);
  message.msgType = MMMessageItem_s::kAppMessage;
  // Replaces the option value from FullRow instead of adding to it. These flags go with the
  // companion data filled in below.
  message.messageOption =
      MMMessageItem_s::kHasExtensions | MMMessageItem_s::kHasE2EPart | MMMessageItem_s::kHasImagePreview;
  // The extensions and the encrypted part repeat the message's ID as their first value, so the
  // whole record must be built anew for another ID rather than renamed.
  message.extensions = {{id, 0, 4, 1, 2, "@al", "confidential span"}, {id, -1, -1, 3, 4, ":)", "smile"}};
  message.e2ePart = {id,          "tid",         "confidential cipher",
                     "iv",        "key owner",   1,
                     "kms tid",   "kms encrypt", "kms iv",
                     "alias",     "scsn",        "sig",
                     "sig 2",     "preview",     "",
                     "it cm",     "it iv",       "it sig",
                     "it sig 2",  "kms preview", "",
                     "kms it cm", "kms it iv"};
  message.qappCurrentUrl = "https://app.example/confidential";
  message.qappAppId = "app";
  message.extraDataJsonStr = "{}";
  return message;
}

inline IDs Keys(const MessagesByID& messages) {
  IDs ids;
  for (const auto& [id, message] : messages) ids.push_back(id);
  return ids;
}

// Copies the records that an operation has handed over, and deletes them.
template <class Record>
std::vector<Record> Take(std::vector<Record*>& handedOver) {
  std::vector<Record> records;
  // std::exchange empties the caller's vector first, so no pointer to a deleted record stays
  // behind. The temporary unique_ptr then deletes the record once it is copied. The pointers must
  // therefore come from new, belong to the caller and not be null.
  for (Record* record : std::exchange(handedOver, {})) records.push_back(*std::unique_ptr<Record>(record));
  return records;
}

// Serves several kinds of query with one object. `calls` grows with each result, while the other
// fields hold only the latest one, so use a fresh object for each request, as Ask does.
struct MessageResult : IMsgDataCallBack {
  void OnMessagesResult(const Text& id, bool ok, const MessagesBySession& all) override {
    Heard("messages", id, ok);
    messages = all;
  }
  void OnThreadsResult(const Text& id, bool ok, const Text& session, const MessagesByID& roots,
                       const CommentsByThread& /*comments*/) override {
    Heard("threads", id, ok, session);
    // Thread roots are filed under their session, in the same map as ordinary messages. The
    // comments are dropped here and are kept only by OnThreadCommentsResult.
    messages[session] = roots;
  }
  void OnThreadCommentsResult(const Text& id, bool ok, const Text& session,
                              const CommentsByThread& all) override {
    Heard("comments", id, ok, session);
    comments = all;
  }
  void OnMessagePartsResult(const Text& id, bool ok, const PartsByMessage& all) override {
    Heard("parts", id, ok);
    parts = all;
  }
  void OnMessagePartsKind6Result(const Text& id, bool ok, const Text& tag,
                                 const PartsByMessage& all) override {
    Heard("parts 6", id, ok, tag);
    parts = all;
  }
  void OnMessagePartsKind7Result(const Text& id, bool ok, const Text& tag,
                                 const PartsByMessage& all) override {
    Heard("parts 7", id, ok, tag);
    parts = all;
  }
  void OnSessionExpiredMessagesResult(const Text& id, bool ok, const MessagesBySession& all) override {
    Heard("expired", id, ok);
    messages = all;
  }

  void Heard(const char* result, const Text& id, bool ok, const Text& sessionOrTag = {}) {
    // A result that arrived directly on a worker thread would fail here, and could also write
    // these fields while the test reads them.
    EXPECT_EQ(std::this_thread::get_id(), thread);
    calls.emplace_back(result);
    requestID = id;
    succeeded = ok;
    text = sessionOrTag;
  }

  // Taken when the object is built, so build it on the thread that is meant to receive the
  // results.
  std::thread::id thread = std::this_thread::get_id();
  std::vector<std::string> calls;
  Text requestID;
  bool succeeded = false;
  Text text;
  MessagesBySession messages;
  CommentsByThread comments;
  PartsByMessage parts;
};

// Keeps no count and no success flag. Search relies on the request ID instead, which stays empty
// until a result arrives.
struct SearchResult : ISearchMSGIndexDataCallBack {
  void OnSearchMSGIndexResult(const Text& id, const std::vector<MsgIndexHitItem_s>& all,
                              const MessagesBySession& copies) override {
    requestID = id;
    hits = all;
    messages = copies;
  }

  Text requestID;
  std::vector<MsgIndexHitItem_s> hits;
  MessagesBySession messages;
};

// Runs with partitions off and on.
class MessagesTest : public ChatTest, public testing::WithParamInterface<bool> {
 protected:
  // The base class is told not to open the chat, because the partition setting has to be in
  // `params` before OpenChat reads it.
  MessagesTest() : ChatTest(NotOpened()) {
    params.enablePartitionDB = GetParam();
    OpenChat();
  }

  void Save(const std::vector<MMMessageItem_s>& messages) {
    // A failed insert returns from Save at once, without the wait, and the calling test goes on.
    for (const MMMessageItem_s& message : messages) ASSERT_TRUE(chat().InsertMessage(message));
    WaitForWorkers();
  }

  // After all that is queued.
  std::optional<MMMessageItem_s> Stored(const Text& session, const Text& id) {
    WaitForWorkers();
    MMMessageItem_s message;
    // A message that is not found becomes nullopt, which a test can tell apart from one with
    // default fields.
    return chat().QueryMessage(session, id, message, true) ? std::optional(message) : std::nullopt;
  }

  // Runs post(callback, request ID), and waits for its one result.
  template <class Post>
  MessageResult Ask(Post post) {
    MessageResult result;
    Text requestID;
    EXPECT_TRUE(post(&result, requestID));
    // The result must not come from within the post itself, but only while the workers are waited
    // for. Exactly one has to arrive by then.
    EXPECT_THAT(result.calls, testing::IsEmpty());
    WaitForWorkers();
    EXPECT_THAT(result.calls, testing::SizeIs(1));
    // Some posts leave the request ID empty, and then there is nothing to compare.
    if (!requestID.IsEmpty()) {
      EXPECT_EQ(result.requestID, requestID);
    }
    return result;
  }

  MessagesByID Latest(const Text& session, uint32_t limit = 1000) {
    // Indexing the map with the session gives an empty set of messages when the result has no
    // entry for it, so a test can compare without checking first.
    return Ask([&](auto* callback, Text& id) {
             return chat().AsynQueryLatestMessages({session}, callback, limit, id);
           })
        .messages[session];
  }

  PartsByMessage Parts(const Text& session, const Text& id) {
    return Ask([&](auto* callback, Text& requestID) {
             // Here the caller chooses the request ID. The assignment also hands it to Ask, which
             // then checks that the result carries the same one.
             return chat().AsynQueryMessagesWithParts({{session, id, 3}}, callback, requestID = "parts");
           })
        .parts;
  }

  SearchResult Search(const MsgIndexSearchParam_s& search) {
    SearchResult result;
    Text requestID;
    EXPECT_TRUE(chat().AsynSearchMessageIndex(search, requestID, &result));
    WaitForWorkers();
    // An empty ID would equal that of an untouched result, so this check is what makes the next
    // one prove that the callback ran.
    EXPECT_FALSE(requestID.IsEmpty());
    EXPECT_EQ(result.requestID, requestID);
    return result;
  }

  IDs Find(const MsgIndexSearchParam_s& search) {
    IDs ids;
    // Keeps the order of the hits, so a test can check the ranking as well as the matches.
    for (const MsgIndexHitItem_s& hit : Search(search).hits) ids.push_back(hit.messageID);
    return ids;
  }
  IDs FindWord(const Text& keyword) { return Find({.keyword = keyword}); }
};

// GoogleTest appends this to the test's name, so the two texts must differ and may contain only
// letters, digits and underscores.
inline std::string PartitionMode(const testing::TestParamInfo<bool>& info) {
  return info.param ? "Partitioned" : "OneFile";
}

}  // namespace qoro_data::test
