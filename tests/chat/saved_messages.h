#pragma once

#include <optional>

#include "chat/chat_fixture.h"

namespace qoro_data::test {

// For tests of the files, which need only some messages and contacts to look for. It opens no account.
class SavedMessagesTest : public ChatTest {
 protected:
  SavedMessagesTest() : ChatTest(NotOpened()) {}

  static MMMessageItem_s Message(const Text& sessionID, const Text& id, const Text& body = "text",
                                 int64_t timeMs = 1000) {
    return {.msgTime = Dvn::Time::FromTimeTInMS(timeMs),
            .buddyID = sessionID,
            .sentByMe = 0,
            .msgType = 0,
            .body = body,
            .msgState = 3,
            .messageID = id,
            .messageTimestamp = "0",
            .sessionID = sessionID};
  }
  static MMMessageItem_s WithParts(MMMessageItem_s message) {
    message.messageOption = MMMessageItem_s::kHasExtensions | MMMessageItem_s::kHasE2EPart;
    MsgExtensionItem_s& span = message.extensions.emplace_back();
    span.messageID = message.e2ePart.messageID = message.messageID;
    span.posEnd = 4;
    span.repstr = "span";
    message.e2ePart.tid = "tid";
    message.e2ePart.encrypt = "cipher text";
    message.e2ePart.preview = "preview";
    return message;
  }
  static MMBuddyItem_s Buddy(const Text& phoneNo, const Text& jid) {
    MMBuddyItem_s buddy;
    buddy.phoneNo = phoneNo;
    buddy.jid = jid;
    return buddy;
  }

  void Save(const Text& sessionID, const Text& id, const Text& body = "text") {
    EXPECT_TRUE(chat().InsertMessage(Message(sessionID, id, body)));
  }
  std::optional<MMMessageItem_s> Stored(const Text& sessionID, const Text& id) {
    WaitForWorkers();
    MMMessageItem_s message;
    return chat().QueryMessage(sessionID, id, message, true) ? std::optional(message) : std::nullopt;
  }
  std::optional<Text> Body(const Text& sessionID, const Text& id) {
    const auto message = Stored(sessionID, id);
    return message ? std::optional(message->body) : std::nullopt;
  }
};

}  // namespace qoro_data::test
