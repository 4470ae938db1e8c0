/*
 * Stores a conversation of five messages, a presence text and extra search entries, then pages
 * through the messages and searches them after the restart. Store and ReadBack each open the chat
 * data anew and share no memory, so what is printed comes from what the module kept. The paging is
 * direct, while the searches answer through HitPrinter, for which Search runs the host's message
 * loop.
 */
#include "chat_account.h"

namespace example {
namespace {

using namespace qoro_data;

constexpr char kGrace[] = "grace@chat.example.com";

// One sink takes both kinds of answer, so Search can wait on the same two fields for either. A
// search without hits still sets done, which is why found alone could not end the wait.
struct HitPrinter : ISearchMSGIndexDataCallBack, ISearchFileIndexDataCallBack {
  void OnSearchMSGIndexResult(const Text& /*requestID*/, const std::vector<MsgIndexHitItem_s>& hits,
                              const MessagesBySession& messages) override {
    // A hit is resolved by session id and then by message id. at() throws when a hit has no
    // message, so such a hit cannot pass unnoticed.
    for (const MsgIndexHitItem_s& hit : hits) Say("  ", messages.at(hit.sessionID).at(hit.messageID).body);
    found = hits.size();
    done = true;
  }
  void OnSearchFileIndexResult(const Text& /*requestID*/,
                               const std::vector<FileIndexHitItem_s>& hits) override {
    for (const FileIndexHitItem_s& hit : hits) Say("  ", hit.fileName);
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
    // Each message is one millisecond later than the last, which gives the pages a clear order and
    // each message of the loop its own id. From a clock of 1000 the ids run from "message-1001" to
    // "message-1005".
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
  // An empty page has to end the program here, because front() below needs an element.
  Check(chat.QueryMessagesBeforeTime(kGrace, page, before, 3) && !page.empty(), "reading a page");
  // The query hands out raw pointers that the caller has to delete. The unique_ptrs take them over
  // and free them when the function returns.
  const std::vector<std::unique_ptr<MMMessageItem_s>> owned(page.begin(), page.end());
  for (const auto& message : owned) Say("  ", message->senderName, ": ", message->body);
  return owned.front()->msgTime.ToTimeTInMS();
}

// The search also takes what the host indexes itself: a message that it keeps elsewhere, and files by name.
void IndexMore(IQoroMobileMessageData& chat) {
  Check(chat.AddMessageIndexCache({.buddyID = kGrace,
                                   .msgType = 0,
                                   .body = "Lunch moves to Friday.",
                                   .msgState = 2,
                                   .messageID = "message-elsewhere",
                                   .messageTimestamp = "1"}),
        "indexing a message");
  // Five files go in, through the single, the by-name and the batch call. A false from one call
  // stops the chain and ends the program.
  Check(chat.AddFileIndexCache({.name = "lunch menu.pdf", .webFileID = "file-menu", .owner = kGrace}) &&
            chat.AddFileIndexCacheByName({.name = "lunch photo.jpg", .webFileID = "file-photo"}) &&
            chat.AddFileIndexCaches({{.name = "lunch receipt.png", .webFileID = "file-receipt"},
                                     {.name = "lunch draft 1.txt", .webFileID = "file-draft-1"},
                                     {.name = "lunch draft 2.txt", .webFileID = "file-draft-2"}}),
        "indexing files");
  // Both drafts have "lunch" in their names, so the later search would count five files instead of
  // three if they stayed.
  Check(chat.DeleteFileIndexCache("file-draft-1") && chat.DeleteFileIndexCaches({"file-draft-2"}),
        "taking files out of the index");
}

void Store(Host& host) {
  IQoroMobileMessageData& chat = OpenChat(host);
  SaveConversation(chat);
  Check(chat.SetPresenceText("Out for lunch"), "setting the presence text");
  IndexMore(chat);
  Say("A conversation of five messages, one more message and three files in the search index.");
}

// The callable only posts the search; its answer comes while RunUntil delivers messages. The
// printer lives on this stack frame and must not be left before the answer: RunUntil either sees
// done or ends the program after its 30 seconds.
size_t Search(Host& host, const char* what, const std::function<bool(Text&, HitPrinter*)>& post) {
  Say(what, ":");
  HitPrinter printer;
  Text requestID;
  Check(post(requestID, &printer), "searching");
  host.RunUntil([&] { return printer.done; });
  return printer.found;
}

void ReadBack(Host& host) {
  IQoroMobileMessageData& chat = OpenChat(host);
  Say("The newest page:");
  // A time of 0 sets no bound and gives the newest page. With messages at 1001 to 1005, that page
  // starts at 1003, and 1003 becomes the bound of the next one.
  const int64_t oldest = PrintPage(chat, 0);
  Say("The page before it:");
  PrintPage(chat, oldest);

  Text presence;
  Check(chat.GetPresenceText(presence) && presence == "Out for lunch", "reading the presence text");
  Say("The presence text: ", presence);

  // "Lunch today?", "Thanks for lunch!" and "Lunch moves to Friday." match, so case must not
  // matter. The check is for at least three because message ids come from the clock, and a folder
  // used before can hold more.
  Check(Search(host, "Messages with \"lunch\"",
               [&](Text& id, HitPrinter* printer) {
                 return chat.AsynSearchMessageIndex({.keyword = "lunch"}, id, printer);
               }) >= 3,
        "finding the messages");
  // The file ids are fixed, so the count is exact: the menu, the photo and the receipt.
  Check(Search(host, "Files with \"lunch\"",
               [&](Text& id, HitPrinter* printer) {
                 return chat.AsynSearchFileIndex({.keyword = "lunch"}, id, printer);
               }) == 3,
        "finding the files");
}

const Step kStep(20, "Chat messages", Store, ReadBack);

}  // namespace
}  // namespace example
