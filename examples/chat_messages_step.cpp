#include "chat_account.h"

namespace example {
namespace {

using namespace qoro_data;

constexpr char kGrace[] = "grace@chat.example.com";

struct HitPrinter : ISearchMSGIndexDataCallBack {
  void OnSearchMSGIndexResult(const Text& /*requestID*/, const std::vector<MsgIndexHitItem_s>& hits,
                              const MessagesBySession& messages) override {
    for (const MsgIndexHitItem_s& hit : hits) Say("  ", messages.at(hit.sessionID).at(hit.messageID).body);
    found = hits.size();
    done = true;
  }

  size_t found = 0;
  bool done = false;
};

void SaveConversation(IQoroMobileMessengerData& chat) {
  int64_t time = Dvn::Time::Now().ToTimeTInMS();
  bool mine = true;
  for (const char* body : {"Lunch today?", "Gladly. Where?", "The café by the river.", "See you at noon.",
                           "Thanks for lunch!"}) {
    const Text stamp = Dvn::Int64ToString(++time);
    Check(chat.InsertMessage({.msgTime = Dvn::Time::FromTimeTInMS(time),
                              .senderName = mine ? "Ada" : "Grace",
                              .buddyID = kGrace,
                              .sentByMe = mine,
                              .msgType = 0,
                              .body = body,
                              .msgState = 2,
                              .messageID = "message-" + stamp,
                              .messageTimestamp = stamp}),
          "saving a message");
    mine = !mine;
  }
}

// Gives the time of the page's oldest message, where the next page ends.
int64_t PrintPage(IQoroMobileMessengerData& chat, int64_t before) {
  std::vector<MMMessageItem_s*> page;
  Check(chat.QueryMessagesBeforeTime(kGrace, page, before, 3) && !page.empty(), "reading a page");
  const std::vector<std::unique_ptr<MMMessageItem_s>> owned(page.begin(), page.end());
  for (const auto& message : owned) Say("  ", message->senderName, ": ", message->body);
  return owned.front()->msgTime.ToTimeTInMS();
}

void Store(Host& host) {
  SaveConversation(OpenChat(host));
  Say("A conversation of five messages.");
}

void ReadBack(Host& host) {
  IQoroMobileMessengerData& chat = OpenChat(host);
  Say("The newest page:");
  const int64_t oldest = PrintPage(chat, 0);
  Say("The page before it:");
  PrintPage(chat, oldest);

  Say("Messages with \"lunch\":");
  HitPrinter printer;
  Text requestID;
  Check(chat.AsynSearchMessageIndex({.keyword = "lunch"}, requestID, &printer), "searching");
  host.RunUntil([&] { return printer.done; });
  Check(printer.found >= 2, "finding the messages");
}

const Step kStep(20, "Chat messages", Store, ReadBack);

}  // namespace
}  // namespace example
