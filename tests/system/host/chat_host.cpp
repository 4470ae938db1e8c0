#include "system/host/chat_host.h"

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <sstream>

#include "platform/log.h"
#include "system/host/chat_host_media.h"
#include "system/other_process.h"

namespace qoro_data::test {
namespace {

// Hears a posted read of the latest messages.
struct LatestMessages : IMsgDataCallBack {
  void OnMessagesResult(const Text& /*id*/, bool success, const MessagesBySession& found) override {
    messages = found;
    succeeded = success;
  }
  void OnThreadsResult(const Text&, bool, const Text&, const MessagesByID&,
                       const CommentsByThread&) override {}
  void OnThreadCommentsResult(const Text&, bool, const Text&, const CommentsByThread&) override {}
  void OnMessagePartsResult(const Text&, bool, const PartsByMessage&) override {}
  void OnMessagePartsKind6Result(const Text&, bool, const Text&, const PartsByMessage&) override {}
  void OnMessagePartsKind7Result(const Text&, bool, const Text&, const PartsByMessage&) override {}
  void OnSessionExpiredMessagesResult(const Text&, bool, const MessagesBySession&) override {}

  std::optional<MessagesBySession> messages;
  bool succeeded = false;
};

// Hears a search of the message index.
struct SearchAnswer : ISearchMSGIndexDataCallBack {
  void OnSearchMSGIndexResult(const Text& /*id*/, const std::vector<MsgIndexHitItem_s>& found,
                              const MessagesBySession& copies) override {
    hits = found;
    messages = copies;
    heard = true;
  }

  std::vector<MsgIndexHitItem_s> hits;
  MessagesBySession messages;
  bool heard = false;
};

// What the promises hold of a message: its row, and which companion rows are stored for its ID.
struct StoredMessage {
  Text body;
  int64_t ms = 0;
  int64_t server = 0;
  int32_t state = 3;
  uint32_t option = 0;
  Text thread;
  int64_t emoji = 0;
  bool spans = false;
  bool e2ePart = false;
  bool preview = false;
  int32_t type = 0;
  // The app data, its three texts joined, or empty where none is stored.
  Text app;

  static constexpr const char* kApart = "\001\002";
  Text Encode() const {
    return body + kApart + Dvn::Int64ToString(ms) + "," + Dvn::Int64ToString(server) + "," +
           Dvn::IntToString(state) + "," + Dvn::Int64ToString(option) + "," + Dvn::Int64ToString(emoji) +
           "," + (spans ? "1" : "0") + (e2ePart ? "1" : "0") + (preview ? "1" : "0") + "," +
           Dvn::IntToString(type) + "," + app + "," + thread;
  }
  static StoredMessage Decode(const Text& text) {
    const std::string whole = text.str();
    const size_t apart = whole.find(kApart);
    StoredMessage out{.body = Text(whole.substr(0, apart))};
    std::istringstream fields(whole.substr(apart + 2));
    char comma = 0;
    std::string flags;
    fields >> out.ms >> comma >> out.server >> comma >> out.state >> comma >> out.option >> comma >>
        out.emoji >> comma;
    std::getline(fields, flags, ',');
    std::string app;
    fields >> out.type >> comma;
    std::getline(fields, app, ',');
    out.app = Text(app);
    std::string thread;
    std::getline(fields, thread);
    out.spans = flags.size() == 3 && flags[0] == '1';
    out.e2ePart = flags.size() == 3 && flags[1] == '1';
    out.preview = flags.size() == 3 && flags[2] == '1';
    out.thread = Text(thread);
    return out;
  }
  // What a read by ID shows: the companions that the options announce, and the app data of an app message.
  StoredMessage Shown() const {
    StoredMessage shown = *this;
    if (type != MMMessageItem_s::kAppMessage) shown.app = "";
    shown.spans = spans && (option & MMMessageItem_s::kHasExtensions);
    shown.e2ePart = e2ePart && (option & MMMessageItem_s::kHasE2EPart);
    shown.preview = preview && (option & MMMessageItem_s::kHasE2EPart);
    return shown;
  }
  bool Indexed() const;
  bool operator==(const StoredMessage&) const = default;
};

// Whether the index takes a message, as the header says.
bool Indexable(int32_t type, int32_t state, uint32_t option, const Text& body) {
  if (type == 0) return state == 2 || state == (option & MMMessageItem_s::kHasE2EPart ? 7 : 3);
  const bool ofText = type == 17 || type == 19 || type == 83 || type == 87;
  return ofText && !body.IsEmpty() && (state == 2 || state == 3);
}
bool Indexable(const MMMessageItem_s& message) {
  return Indexable(message.msgType, message.msgState, message.messageOption, message.body);
}
bool StoredMessage::Indexed() const { return Indexable(type, state, option, body); }

Text AppOf(const MMMessageItem_s& message) {
  if (message.qappAppId.IsEmpty()) return {};
  return message.qappAppId + "\003" + message.qappCurrentUrl + "\003" + message.extraDataJsonStr;
}

StoredMessage Read(const MMMessageItem_s& message) {
  return {.body = message.body,
          .ms = message.msgTime.ToTimeTInMS(),
          .server = std::strtoll(message.messageTimestamp.c_str(), nullptr, 10),
          .state = message.msgState,
          .option = message.messageOption,
          .thread = message.thread_id,
          .emoji = message.last_emoji_t,
          .spans = !message.extensions.empty(),
          .e2ePart = !message.e2ePart.encrypt.IsEmpty(),
          .preview = !message.e2ePart.preview.IsEmpty(),
          .type = message.msgType,
          .app = AppOf(message)};
}

// A message as SavedMessagesTest::Message makes it.
Text Plain(const Text& body, int64_t ms) {
  return StoredMessage{.body = AsStored(body), .ms = ms, .state = 3}.Encode();
}

std::string Call(const char* name, const Text& first, const Text& second = {}) {
  return std::string(name) + "(" + ::testing::PrintToString(first.str()) + ", " +
         ::testing::PrintToString(second.str()) + ")";
}

// The key of the former key mode's files, which the host changes for the store's own.
const SecretText kOldChatKey("the former chat key");

// Large files go to a thread of their own; these are small and encrypted at once.
struct NoEncryption : IEncDBCallBack {
  void OnContactDBEncrypted(const Text&, int) override {}
  void OnAsynDBEncrypted(const Text&, int) override {}
  void OnSyncDBEncrypted(const Text&, int) override {}
};

// A queued change of a stored message; a missing one stays missing.
void ChangeQueued(Promises<ChatHost::MessageKey>& messages, const ChatHost::MessageKey& key,
                  std::function<void(StoredMessage&)> change) {
  messages.Queued(key,
                  [change = std::move(change)](const std::optional<Text>& before) -> std::optional<Text> {
                    if (!before) return std::nullopt;
                    StoredMessage stored = StoredMessage::Decode(*before);
                    change(stored);
                    return stored.Encode();
                  });
}

}  // namespace

std::ostream& operator<<(std::ostream& out, RoadStep step) {
  static constexpr const char* kNames[] = {"NeedToEncryptDB",
                                           "GenDBEncCtx",
                                           "CheckLegacyDBFileSizes",
                                           "GenEncContactDB",
                                           "GenEncSyncOnlyDB",
                                           "CheckAsynFrequentDBFileSizes",
                                           "MigrateDataToEncDB",
                                           "Init(encrypted)",
                                           "Init(plain or old key)",
                                           "Uninit",
                                           "MigrateE2EDataToEncDB",
                                           "DeleteOldKeyDBFiles",
                                           "GenDBEncCtx in the background"};
  return out << kNames[static_cast<int>(step)];
}

ChatHost::ChatHost() {
  logging::SetMinLogLevel(logging::kError);
  Stop();
  FaultInjector::Install();
  Start();
}

void ChatHost::Open(bool partitions, bool encrypted) {
  params.enablePartitionDB = partitions;
  params.encrypted = encrypted;
  RC_ASSERT(chat()->Init(params));
  usedSinceInit_.clear();
  open_ = true;
  onNewForm_ = encrypted;
  NoteIndexRenewal();
}

void SettleFoundRecords(Promises<Text>& records, const std::string& name, std::string_view prefix,
                        const std::map<Text, Text>& found,
                        const std::function<bool(const std::optional<Text>&)>& wanted) {
  std::set<Text> all = records.Keys();
  for (const auto& [key, text] : found) all.insert(key);
  for (const Text& key : all) {
    if (!Starts(key, prefix)) continue;
    const auto hit = found.find(key);
    const std::optional<Text> shown = hit == found.end() ? std::nullopt : std::optional(hit->second);
    const auto agrees = [&](const std::optional<Text>& stored) {
      return wanted(stored) ? shown == stored : !shown;
    };
    if (!(wanted ? records.SettleBy(key, true, agrees) : records.Settle(key, shown)))
      RC_FAIL(name + " of " + Quoted(key) + " found " + Shown(shown) + ", promised " + Shown(records, key));
  }
}

void ChatHost::FoundOnce(const std::string& name, std::map<Text, Text>& found, const Text& key,
                         const Text& text) {
  if (!found.emplace(key, text).second) RC_FAIL(name + " found " + Quoted(key) + " twice");
}

bool ChatHost::RefusedAsClosed(bool accepted, Refusal refusal, const std::string& call) {
  if (accepted && refusal == Refusal::kMust) RC_FAIL(call + " answered true on a store that a step closed");
  return !accepted && refusal != Refusal::kNone;
}

MMMessageItem_s ChatHost::Drawn(const Text& session, const Text& id, const Text& body,
                                const MessageForm& form) {
  MMMessageItem_s message = Message(session, id, body, form.ms);
  message.messageTimestamp = Dvn::Int64ToString(form.server);
  message.thread_id = form.thread;
  message.msgState = form.state;
  message.messageOption = form.option;
  if (form.option & MMMessageItem_s::kHasExtensions) {
    MsgExtensionItem_s& span = message.extensions.emplace_back();
    span.messageID = id;
    // A span of its own, which an edit adds to the stored ones.
    span.posStart = static_cast<int32_t>(form.editActionTime);
    span.posEnd = span.posStart + 4;
    span.repstr = "span";
  }
  if (form.option & MMMessageItem_s::kHasE2EPart) {
    message.e2ePart.messageID = id;
    if (form.partKey) message.e2ePart.tid = "tid";
    message.e2ePart.encrypt = "cipher text";
    message.e2ePart.preview = "preview";
  }
  message.editActionTime = form.editActionTime;
  message.msgType = form.type;
  if (form.app) {
    message.qappAppId = "app." + id;
    message.qappCurrentUrl = "https://app.example/" + id;
    message.extraDataJsonStr = "{\"of\":\"" + id + "\"}";
  }
  return message;
}

void ChatHost::InsertMessage(const Text& session, const Text& id, const Text& body, bool parts,
                             const MessageForm& drawn) {
  MessageForm form = drawn;
  if (parts) form.option |= MMMessageItem_s::kHasExtensions | MMMessageItem_s::kHasE2EPart;
  const MMMessageItem_s message = Drawn(session, id, body, form);
  const bool accepted = chat()->InsertMessage(message);
  AddSession({.sessionID = session, .lastUpdateTime = ++time_});
  Used(session);
  if (RefusedAsClosed(accepted, messagesRefused_, Call("InsertMessage", session, id))) return;
  if (!accepted) {
    if (!MayFail() && !id.IsEmpty()) RC_FAIL(Call("InsertMessage refused", session, id));
    return;
  }
  // It takes a message without ID, but promises nothing of it: no read by ID finds it.
  if (id.IsEmpty()) {
    emptyIDTables_.insert(TableOf(session));
    return;
  }
  const MessageKey key{TableOf(session), id};
  // The table keeps a row of the ID that it holds, and the index may take the second text until a read on
  // this thread has set it to what is stored.
  const std::set<std::optional<Text>> before = messages_.Possible(key);
  const bool mayBeHeld = std::ranges::any_of(before, [](const auto& value) { return value.has_value(); });
  StoredMessage stored = Read(message);
  stored.body = AsStored(body);
  stored.spans = message.messageOption & MMMessageItem_s::kHasExtensions;
  stored.e2ePart = (message.messageOption & MMMessageItem_s::kHasE2EPart) && form.partKey;
  stored.preview = message.messageOption & MMMessageItem_s::kHasE2EPart;
  messages_.Queued(key, Write::kSetIfAbsent, stored.Encode());
  if (mayBeHeld) Doubt(key);
  Wrote(key);
  Took(session, id, body);
}

void ChatHost::Took(const Text& session, const Text& id, const Text& text) {
  markers_.insert(MarkerOf(text));
  Used(session);
  tablesOfID_[id].insert(TableOf(session));
}

void ChatHost::Wrote(const MessageKey& key) {
  // The index follows the table again, once the write has settled.
  if (const auto set = hostIndex_.find(key); set != hostIndex_.end()) {
    if (!set->second) {
      searchDoubt_.insert(key);
    } else if (*set->second) {
      formerHostEntries_.insert_or_assign(key, **set->second);
    }
  }
  hostIndex_.erase(key);
  hostIndexThreads_.erase(key);
  sinceIdle_.insert(key);
  // A write of the message sets its index to what is stored again, once it has settled.
  unindexedWaiting_.erase(key);
  if (unindexed_.erase(key)) searchDoubt_.insert(key);
  if (MayFail()) {
    Doubt(key);
  } else {
    settling_.insert(key);
  }
}

void ChatHost::Idle() {
  // A fault may have struck the index's return to what is stored.
  if (MayFail()) {
    settling_.clear();
    return;
  }
  sinceIdle_.clear();
  settled_.merge(settling_);
  settling_.clear();
}

void ChatHost::NoteIndexRenewal() {
  if (MayFail()) return;
  int64_t indexed = 0;
  if (chat()->GetHasIndexContact(indexed) && indexed == 1) return;
  for (const MessageKey& key : messages_.Keys()) mayBeUnindexed_.insert(key);
  IndexInDoubt();
  for (const MessageKey& key : std::exchange(unindexed_, {})) Doubt(key);
  unindexedWaiting_.clear();
  IndexesRenewed();
  if (chat()->SetHasIndexContact(1)) hasIndexContact_ = 1;
}

void ChatHost::DeleteMessage(const Text& session, const Text& id) {
  const bool accepted = chat()->DeleteMessage(session, id);
  Used(session);
  if (RefusedAsClosed(accepted, messagesRefused_, Call("DeleteMessage", session, id))) return;
  if (!accepted) {
    if (!MayFail() && !id.IsEmpty() && sessionsUsed_.contains(session))
      RC_FAIL(Call("DeleteMessage refused", session, id));
    return;
  }
  messages_.Queued({TableOf(session), id}, Write::kErase);
  // With all its companion rows.
  orphans_.erase({TableOf(session), id});
  Wrote({TableOf(session), id});
}

void ChatHost::UpdateMessage(const Text& session, const Text& id, const Text& body, const MessageForm& form) {
  const MMMessageItem_s message = Drawn(session, id, body, form);
  const bool accepted = chat()->UpdateMessage(message, form.dropEmptyPart,
                                              form.editActionTime % 2 ? &form.replaceSpans : nullptr);
  Used(session);
  if (RefusedAsClosed(accepted, messagesRefused_, Call("UpdateMessage", session, id))) return;
  if (!accepted) {
    if (!MayFail() && !id.IsEmpty() && sessionsUsed_.contains(session))
      RC_FAIL(Call("UpdateMessage refused", session, id));
    return;
  }
  if (id.IsEmpty()) return;
  const bool replaceSpans = form.editActionTime % 2 && form.replaceSpans;
  StoredMessage written = Read(message);
  written.body = AsStored(body);
  // Without a stored row it stores none.
  messages_.Queued({TableOf(session), id}, [=](const std::optional<Text>& before) -> std::optional<Text> {
    if (!before) return std::nullopt;
    const StoredMessage stored = StoredMessage::Decode(*before);
    StoredMessage after = written;
    // The companion rows are the stored ones, but for what an edit and a part without key text change.
    after.spans = stored.spans;
    after.e2ePart = stored.e2ePart;
    after.preview = stored.preview;
    // App data that it brings replaces the stored one's.
    if (after.app.IsEmpty()) after.app = stored.app;
    // An end-to-end message of type 0, 1 or 5 received again in state 3, not an edit, leaves a decrypted
    // one's body and state.
    const bool again = (form.option & MMMessageItem_s::kHasE2EPart) && form.state == 3 &&
                       form.editActionTime == 0 && (form.type == 0 || form.type == 1 || form.type == 5);
    if (again && stored.state == 7) {
      after.body = stored.body;
      after.state = stored.state;
    }
    if (form.editActionTime != 0) {
      if (replaceSpans) after.spans = false;
      if (form.option & MMMessageItem_s::kHasExtensions) after.spans = true;
    }
    if (form.dropEmptyPart && !((form.option & MMMessageItem_s::kHasE2EPart) && form.partKey))
      after.e2ePart = false;
    return after.Encode();
  });
  Wrote({TableOf(session), id});
  markers_.insert(MarkerOf(body));
}

void ChatHost::SaveMessageE2EPart(const Text& session, const Text& id, bool withKey) {
  MsgE2EPartItem_s part{.messageID = id, .encrypt = "cipher text"};
  if (withKey) part.tid = "tid";
  const bool accepted = chat()->SaveMessageE2EPart(session, id, part);
  // One that it refused has not used the session.
  const bool usedBefore = usedSinceInit_.contains(session);
  if (accepted) Used(session);
  if (RefusedAsClosed(accepted, messagesRefused_, Call("SaveMessageE2EPart", session, id))) return;
  if (!accepted) {
    if (!MayFail() && !id.IsEmpty() && usedBefore) RC_FAIL(Call("SaveMessageE2EPart refused", session, id));
    return;
  }
  if (id.IsEmpty() || !withKey) return;
  const MessageKey key{TableOf(session), id};
  // A part of no stored message stays for the next one of its ID.
  orphans_.insert(key);
  ChangeQueued(messages_, key, [](StoredMessage& stored) { stored.e2ePart = true; });
}

void ChatHost::UpdateMessageState(const Text& session, const Text& id, int32_t state) {
  const bool accepted = chat()->UpdateMessageState(session, id, state);
  // One of an empty ID is refused before it uses the session.
  if (!id.IsEmpty()) Used(session);
  if (RefusedAsClosed(accepted, messagesRefused_, Call("UpdateMessageState", session, id))) return;
  if (!accepted) {
    if (!MayFail() && !id.IsEmpty()) RC_FAIL(Call("UpdateMessageState refused", session, id));
    return;
  }
  if (id.IsEmpty()) return;
  const MessageKey key{TableOf(session), id};
  ChangeQueued(messages_, key, [state](StoredMessage& stored) {
    const bool allowed = stored.state != 7 && (stored.state != 8 || state == 7 || state == 9) &&
                         (stored.state != 9 || state == 7);
    if (allowed) stored.state = state;
  });
  // The index is left to UpdateMessageIndex.
  Doubt(key);
}

void ChatHost::DeleteMessageImagePreview(const Text& session, const Text& id) {
  const bool accepted = chat()->DeleteMessageImagePreview(Message(session, id));
  Used(session);
  if (RefusedAsClosed(accepted, messagesRefused_, Call("DeleteMessageImagePreview", session, id))) return;
  if (!accepted) {
    if (!MayFail() && !id.IsEmpty()) RC_FAIL(Call("DeleteMessageImagePreview refused", session, id));
    return;
  }
  if (id.IsEmpty()) return;
  ChangeQueued(messages_, {TableOf(session), id}, [](StoredMessage& stored) { stored.preview = false; });
}

void ChatHost::UpdateMessageLastEmojiTime(const Text& session, const Text& id, int64_t time) {
  const bool accepted = chat()->UpdateMessageLastEmojiTime(session, id, time);
  Used(session);
  if (RefusedAsClosed(accepted, messagesRefused_, Call("UpdateMessageLastEmojiTime", session, id))) return;
  if (!accepted) {
    if (!MayFail() && !id.IsEmpty()) RC_FAIL(Call("UpdateMessageLastEmojiTime refused", session, id));
    return;
  }
  if (id.IsEmpty()) return;
  ChangeQueued(messages_, {TableOf(session), id}, [time](StoredMessage& stored) { stored.emoji = time; });
}

void ChatHost::DeleteThreadMessages(const Text& session, const Text& thread) {
  const bool accepted = chat()->DeleteThreadMessages(session, thread);
  // An empty thread is refused before the session is used, as an empty ID of UpdateMessageState is.
  if (!thread.IsEmpty()) Used(session);
  if (RefusedAsClosed(accepted, messagesRefused_, Call("DeleteThreadMessages", session, thread))) return;
  if (!accepted) {
    if (!MayFail() && !thread.IsEmpty()) RC_FAIL(Call("DeleteThreadMessages refused", session, thread));
    return;
  }
  if (thread.IsEmpty()) RC_FAIL(Call("DeleteThreadMessages took an empty thread", session, thread));
  for (const Text& id : kChatMessageIDs) {
    if (id.IsEmpty()) continue;
    const MessageKey key{TableOf(session), id};
    const auto ofThread = [thread](const std::optional<Text>& value) {
      return value && StoredMessage::Decode(*value).thread == thread;
    };
    if (!std::ranges::any_of(messages_.Possible(key), ofThread)) continue;
    // Their companion rows stay; their texts go from the search.
    orphans_.insert(key);
    messages_.Queued(key, [ofThread](const std::optional<Text>& before) {
      return ofThread(before) ? std::nullopt : before;
    });
    Wrote(key);
  }
  // The index lets go of the thread's texts of the table, also of those that the host's own writes of the
  // index set without a row.
  for (auto& [key, entry] : hostIndex_) {
    if (key.first != TableOf(session)) continue;
    const auto taken = hostIndexThreads_.find(key);
    if (taken == hostIndexThreads_.end()) {
      entry.reset();
    } else if (taken->second == AsStored(thread)) {
      entry = MayFail() ? std::nullopt : std::optional(IndexEntry());
    }
  }
}

void ChatHost::DeleteMessageSet(const Text& session, const std::vector<Text>& ids, bool expired,
                                int64_t before) {
  MessagesBySession set;
  for (const Text& id : ids) set[session][id] = Message(session, id, "", time_);
  const bool accepted =
      expired ? chat()->DeleteExpiredMessages(set, before, before, session) : chat()->DeleteMessages(set);
  Used(session);
  const char* call = expired ? "DeleteExpiredMessages" : "DeleteMessages";
  if (RefusedAsClosed(accepted, messagesRefused_, Call(call, session))) return;
  if (!accepted) {
    if (!MayFail()) RC_FAIL(Call((std::string(call) + " refused").c_str(), session));
    return;
  }
  for (const Text& id : ids) {
    if (id.IsEmpty()) continue;
    messages_.Queued({TableOf(session), id}, Write::kErase);
    // Its record announces no companion rows, which stay.
    orphans_.insert({TableOf(session), id});
    Wrote({TableOf(session), id});
  }
}

void ChatHost::DeleteSessionMessages(const Text& session) {
  const bool accepted = chat()->DeleteSessionMessages(session);
  Used(session);
  if (RefusedAsClosed(accepted, messagesRefused_, Call("DeleteSessionMessages", session))) return;
  if (!accepted) {
    if (!MayFail()) RC_FAIL(Call("DeleteSessionMessages refused", session));
    return;
  }
  // The table of every session that shares it, with its companions.
  emptyIDTables_.erase(TableOf(session));
  for (const Text& id : kChatMessageIDs) {
    if (id.IsEmpty()) continue;
    orphans_.erase({TableOf(session), id});
    messages_.Queued({TableOf(session), id}, Write::kErase);
    Wrote({TableOf(session), id});
  }
}

namespace {

// Whether a message of `body` at the server time `server` is among what `search` asks for, as
// MsgIndexSearchParam_s says; the keyword is a text's marker.
bool Asked(const MsgIndexSearchParam_s& search, const Text& body, int64_t server) {
  if (MarkerOf(body) != search.keyword) return false;
  return !(0 < search.startTime && search.startTime < search.endTime) ||
         (search.startTime <= server && server <= search.endTime);
}

std::string Call(const MsgIndexSearchParam_s& search, const char* what = "") {
  std::ostringstream out;
  out << "AsynSearchMessageIndex" << what << "(" << ::testing::PrintToString(search.sessionID.str()) << ", "
      << ::testing::PrintToString(search.keyword.str()) << ", " << search.startTime << ", " << search.endTime
      << (search.rankExactFirst ? ", exact first)" : ")");
  return out.str();
}

}  // namespace

std::optional<std::vector<std::pair<ChatHost::MessageKey, SearchHit>>> ChatHost::SearchOnce(
    const MsgIndexSearchParam_s& search) {
  SearchAnswer answer;
  Text requestID;
  const bool posted = chat()->AsynSearchMessageIndex(search, requestID, &answer);
  WaitForWorkers();
  Idle();
  if (RefusedAsClosed(posted, messagesRefused_, Call(search))) return std::nullopt;
  if (!posted || !answer.heard) {
    if (!MayFail()) RC_FAIL(Call(search, posted ? " never answered" : " refused"));
    return std::nullopt;
  }
  if (MayFail()) return std::nullopt;
  std::vector<std::pair<MessageKey, SearchHit>> hits;
  std::set<MessageKey> keys;
  for (const MsgIndexHitItem_s& hit : answer.hits) {
    const MessageKey key{TableOf(hit.sessionID), hit.messageID};
    if (!keys.insert(key).second) RC_FAIL(Call(search, " found twice") + " " + Quoted(hit.messageID));
    const auto session = answer.messages.find(hit.sessionID);
    const auto copy = session == answer.messages.end() ? nullptr : &session->second;
    const auto message = copy ? copy->find(hit.messageID) : MessagesByID::const_iterator();
    SearchHit found{.session = hit.sessionID};
    if (copy && message != copy->end())
      found.copy = {message->second.body,
                    std::strtoll(message->second.messageTimestamp.c_str(), nullptr, 10)};
    hits.emplace_back(key, std::move(found));
  }
  // Newest first by the copies' times; with rankExactFirst, the bodies that hold the keyword as it is
  // written before the others.
  const auto rank = [&](const SearchHit& hit) {
    const bool exact = search.rankExactFirst && hit.copy &&
                       hit.copy->first.str().find(search.keyword.str()) != std::string::npos;
    return std::pair(exact ? 1 : 0, hit.copy ? hit.copy->second : 0);
  };
  for (size_t i = 1; i < hits.size(); ++i) {
    if (!hits[i - 1].second.copy || !hits[i].second.copy) continue;
    if (rank(hits[i - 1].second) < rank(hits[i].second))
      RC_FAIL(Call(search, " out of order") + ": " + Quoted(hits[i - 1].first.second) + " at " +
              std::to_string(hits[i - 1].second.copy->second) + " before " + Quoted(hits[i].first.second) +
              " at " + std::to_string(hits[i].second.copy->second));
  }
  return hits;
}

void ChatHost::Search(const MsgIndexSearchParam_s& drawn) {
  for (const MessageKey& key : std::exchange(settled_, {})) {
    searchDoubt_.erase(key);
    mayBeUnindexed_.erase(key);
    formerHostEntries_.erase(key);
  }
  // The search over all sessions, checked both ways against the promises; one of a session then finds
  // exactly its hits of that session, as the index gives a hit's session.
  MsgIndexSearchParam_s all = drawn;
  all.sessionID = "";
  const auto hits = SearchOnce(all);
  if (!hits) return;
  // The search went behind the queued deletes of the index.
  unindexedWaiting_.clear();
  NoteIndexRenewal();
  std::map<MessageKey, std::optional<std::pair<Text, int64_t>>> found;
  for (const auto& [key, hit] : *hits) found[key] = hit.copy;
  std::set<MessageKey> keys = messages_.Keys();
  for (const auto& [key, copy] : found) keys.insert(key);
  for (const auto& [key, entry] : hostIndex_) keys.insert(key);
  for (const MessageKey& key : keys) {
    const auto hit = found.find(key);
    // An entry that the host set: found as the index holds it, whatever the table holds.
    if (const auto set = hostIndex_.find(key); set != hostIndex_.end()) {
      if (!set->second || searchDoubt_.contains(key)) continue;
      const IndexEntry& entry = *set->second;
      const bool expected = entry && Asked(all, entry->first, entry->second);
      if (expected != (hit != found.end()))
        RC_FAIL(
            Call(all) + (expected ? " missed " : " found ") + Quoted(key.second) + " in table " +
            Quoted(key.first) +
            (entry ? ", whose index entry is " + Shown(entry->first) + " at " + std::to_string(entry->second)
                   : ", which the index does not hold"));
      continue;
    }
    if (searchDoubt_.contains(key) || (hit == found.end() && mayBeUnindexed_.contains(key))) continue;
    if (const auto former = formerHostEntries_.find(key);
        former != formerHostEntries_.end() && hit != found.end() && hit->second == former->second)
      continue;
    if (unindexed_.contains(key)) {
      if (hit != found.end())
        RC_FAIL(Call(all) + " found " + Quoted(key.second) + " in table " + Quoted(key.first) +
                ", whose index entry was deleted");
      continue;
    }
    // A text of the marker of a message that the index takes, within the bounds.
    const auto matches = [&](const std::optional<Text>& stored) {
      if (!stored) return false;
      const StoredMessage message = StoredMessage::Decode(*stored);
      if (!message.Indexed() || !Asked(all, message.body, message.server)) return false;
      return hit == found.end() || hit->second == std::pair(message.body, message.server);
    };
    // The index has one entry for an ID, which the first table that it was indexed for keeps, and which goes
    // with that table's message: an ID that two tables took may stay unfound in the other.
    if (hit == found.end() && tablesOfID_[key.second].size() > 1) continue;
    if (!messages_.SettleBy(key, hit != found.end(), matches)) {
      RC_FAIL(Call(all) + " " + Quoted(key.second) + " in table " + Quoted(key.first) +
              (hit == found.end() ? " found nothing"
               : hit->second
                   ? " found " + Shown(hit->second->first) + " at " + std::to_string(hit->second->second)
                   : " found no copy") +
              ", promised " + Shown(messages_, key));
    }
  }
  if (drawn.sessionID.IsEmpty()) return;
  const auto ofSession = SearchOnce(drawn);
  if (!ofSession) return;
  std::multiset<std::pair<Text, Text>> expected, got;
  for (const auto& [key, hit] : *hits) {
    if (hit.session == drawn.sessionID) expected.emplace(hit.session, key.second);
  }
  for (const auto& [key, hit] : *ofSession) got.emplace(hit.session, key.second);
  if (expected != got) {
    std::string shown;
    for (const auto& [session, id] : got) shown += " " + Quoted(session) + "/" + Quoted(id);
    shown += " where all sessions' hits of it are";
    for (const auto& [session, id] : expected) shown += " " + Quoted(session) + "/" + Quoted(id);
    RC_FAIL(Call(drawn) + " found" + shown);
  }
}

void ChatHost::DeleteIndex(IndexDelete kind, const std::vector<Text>& ids, int64_t before,
                           int64_t buddyBefore, const Text& buddy) {
  // What the index holds of each message is settled first, so that the delete goes behind it.
  WaitForWorkers();
  Idle();
  const bool accepted = kind == IndexDelete::kOne    ? chat()->DeleteMessageIndex(ids.front())
                        : kind == IndexDelete::kSome ? chat()->DeleteMessageIndexes(ids)
                        : kind == IndexDelete::kBefore
                            ? chat()->DeleteMessageIndexBefore(before)
                            : chat()->DeleteExpiredMessageIndex(before, buddyBefore, buddy);
  const std::string call =
      kind == IndexDelete::kBefore ? "DeleteMessageIndexBefore(" + std::to_string(before) + ")"
      : kind == IndexDelete::kExpired
          ? "DeleteExpiredMessageIndex(" + std::to_string(before) + ", " + std::to_string(buddyBefore) +
                ", " + Quoted(buddy) + ")"
          : Call(kind == IndexDelete::kOne ? "DeleteMessageIndex" : "DeleteMessageIndexes",
                 ids.empty() ? Text() : ids.front());
  if (RefusedAsClosed(accepted, messagesRefused_, call)) return;
  // False for an empty ID, an empty list and the time 0, as the header says.
  const bool refusable = kind == IndexDelete::kOne    ? ids.front().IsEmpty()
                         : kind == IndexDelete::kSome ? ids.empty()
                         : kind == IndexDelete::kBefore
                             ? before == 0
                             : buddy.IsEmpty() || (before == 0 && buddyBefore == 0);
  if (refusable) {
    if (accepted) RC_FAIL(call + " answered true");
    return;
  }
  if (!accepted) {
    if (!MayFail()) RC_FAIL(call + " refused");
    return;
  }
  for (const Text& session : kChatSessions) {
    for (const Text& id : kChatMessageIDs) {
      if (id.IsEmpty()) continue;
      const MessageKey key{TableOf(session), id};
      // The bound of the entry's time: that of the one-to-one messages of `buddy`, which the drawn ones all
      // are, where the entry may be of that session.
      int64_t bound = before;
      if (kind == IndexDelete::kExpired && TableOf(buddy) == key.first) {
        if (session != buddy) continue;
        bound = buddyBefore;
      }
      const auto removesAt = [&](int64_t server) {
        if (kind == IndexDelete::kExpired && TableOf(buddy) == key.first && before != buddyBefore) {
          // The entry's session may be the buddy's or the other one of the table.
          const bool asBuddy = server < buddyBefore, asOther = server < before;
          if (asBuddy != asOther) return std::optional<bool>();
        }
        return std::optional(server < bound);
      };
      if (const auto set = hostIndex_.find(key); set != hostIndex_.end()) {
        if (!set->second || !*set->second) continue;
        std::optional<bool> removes = true;
        if (kind == IndexDelete::kBefore || kind == IndexDelete::kExpired)
          removes = removesAt((*set->second)->second);
        else
          removes = std::ranges::find(ids, id) != ids.end();
        if (MayFail() || !removes)
          set->second.reset();
        else if (*removes)
          *set->second = std::nullopt;
        continue;
      }
      bool removes = false;
      if (kind == IndexDelete::kBefore || kind == IndexDelete::kExpired) {
        // The index's one entry of an ID that two tables took has either message's time.
        const std::optional<std::optional<Text>> known = messages_.Known(key);
        if (!known || tablesOfID_[id].size() > 1) {
          Doubt(key);
          continue;
        }
        const std::optional<bool> at =
            *known ? removesAt(StoredMessage::Decode(**known).server) : std::optional(true);
        if (!at) {
          Doubt(key);
          continue;
        }
        removes = *at;
      } else {
        removes = std::ranges::find(ids, id) != ids.end();
        // A message whose write waits may have its index entry set behind the delete.
        if (removes && !messages_.Known(key)) {
          Doubt(key);
          continue;
        }
      }
      if (!removes) continue;
      if (MayFail()) {
        Doubt(key);
      } else {
        unindexed_.insert(key);
        unindexedWaiting_.insert(key);
      }
    }
  }
}

std::optional<ChatHost::IndexEntry> ChatHost::EntryOf(const MessageKey& key) const {
  if (const auto set = hostIndex_.find(key); set != hostIndex_.end()) return set->second;
  const auto tables = tablesOfID_.find(key.second);
  // No table took the ID yet.
  if (tables == tablesOfID_.end() || tables->second.empty()) return IndexEntry();
  if (tables->second.size() > 1 || searchDoubt_.contains(key) || settling_.contains(key) ||
      mayBeUnindexed_.contains(key) || unindexedWaiting_.contains(key))
    return std::nullopt;
  if (unindexed_.contains(key)) return IndexEntry();
  const auto known = messages_.Known(key);
  if (!known) return std::nullopt;
  if (!*known) return IndexEntry();
  const StoredMessage stored = StoredMessage::Decode(**known);
  if (!stored.Indexed()) return IndexEntry();
  return IndexEntry(std::pair(stored.body, stored.server));
}

void ChatHost::IndexTook(const MessageKey& key, const MMMessageItem_s& message, bool overAnEntry) {
  const std::optional<IndexEntry> before = EntryOf(key);
  tablesOfID_[key.second].insert(key.first);
  markers_.insert(MarkerOf(message.body));
  for (const Text& table : tablesOfID_[key.second]) {
    if (const auto other = hostIndex_.find({table, key.second});
        table != key.first && other != hostIndex_.end())
      other->second.reset();
  }
  std::optional<IndexEntry>& entry = hostIndex_[key];
  hostIndexThreads_[key] = AsStored(message.thread_id);
  // One entry for an ID: where another table took it, either may hold it.
  if (MayFail() || !before || tablesOfID_[key.second].size() > 1 || (*before && !overAnEntry)) {
    entry.reset();
    return;
  }
  entry = IndexEntry(
      std::pair(AsStored(message.body), std::strtoll(message.messageTimestamp.c_str(), nullptr, 10)));
}

void ChatHost::WriteBySQL(const std::vector<ListedMessage>& listed, bool replace, bool index) {
  // What the index holds of each message is settled first, so that the lists go behind it.
  WaitForWorkers();
  Idle();
  const char* make = replace ? "MakeReplaceMessageSQL" : "MakeInsertMessageSQL";
  SQLExecParams statements, indexStatements;
  std::vector<std::pair<MMMessageItem_s, bool>> made;
  for (const ListedMessage& one : listed) {
    MessageForm form = one.form;
    if (one.parts) form.option |= MMMessageItem_s::kHasExtensions | MMMessageItem_s::kHasE2EPart;
    const MMMessageItem_s message = Drawn(one.session, one.id, one.body, form);
    const bool appended = replace ? chat()->MakeReplaceMessageSQL(message, statements)
                                  : chat()->MakeInsertMessageSQL(message, statements);
    Used(one.session);
    if (RefusedAsClosed(appended, messagesRefused_, Call(make, one.session, one.id))) return;
    if (!appended) {
      if (!MayFail()) RC_FAIL(Call((std::string(make) + " refused").c_str(), one.session, one.id));
      return;
    }
    bool indexed = false;
    if (index) {
      indexed = chat()->MakeMessageIndexCacheSQL(message, indexStatements);
      // False when it cannot be indexed.
      if (!MayFail() && indexed != Indexable(message))
        RC_FAIL(Call("MakeMessageIndexCacheSQL", one.session, one.id) + " answered " +
                (indexed ? "true" : "false") + " for a message of type " + std::to_string(message.msgType) +
                " in state " + std::to_string(message.msgState));
    }
    made.emplace_back(message, indexed);
  }
  const bool ran = chat()->ExecThreadTimeBlockSQLs(statements);
  if (RefusedAsClosed(ran, messagesRefused_, "ExecThreadTimeBlockSQLs")) return;
  if (!ran) {
    if (!MayFail()) RC_FAIL("ExecThreadTimeBlockSQLs refused");
    return;
  }
  for (const auto& [message, indexed] : made) {
    const MessageKey key{TableOf(message.buddyID), message.messageID};
    if (message.messageID.IsEmpty()) {
      emptyIDTables_.insert(key.first);
      continue;
    }
    StoredMessage stored = Read(message);
    stored.body = AsStored(message.body);
    stored.spans = message.messageOption & MMMessageItem_s::kHasExtensions;
    stored.e2ePart = (message.messageOption & MMMessageItem_s::kHasE2EPart) && !message.e2ePart.tid.IsEmpty();
    stored.preview = message.messageOption & MMMessageItem_s::kHasE2EPart;
    // A replace takes the companion rows that it brings; those that it does not bring may stay.
    if (replace && std::ranges::any_of(messages_.Possible(key), [](const auto& v) { return v.has_value(); }))
      orphans_.insert(key);
    messages_.Queued(key, replace ? Write::kSet : Write::kSetIfAbsent, stored.Encode());
    sinceIdle_.insert(key);
    Used(message.buddyID);
    // The list leaves the index as it was, but for what its own list of the index writes.
    if (!indexed) {
      const std::optional<IndexEntry> before = EntryOf(key);
      tablesOfID_[key.second].insert(key.first);
      markers_.insert(MarkerOf(message.body));
      hostIndex_[key] = MayFail() || tablesOfID_[key.second].size() > 1 ? std::nullopt : before;
    }
  }
  if (!index) return;
  const bool indexRan = chat()->ExecMessageIndexCacheSQLs(indexStatements);
  if (RefusedAsClosed(indexRan, messagesRefused_, "ExecMessageIndexCacheSQLs")) return;
  if (!indexRan && !MayFail()) RC_FAIL("ExecMessageIndexCacheSQLs refused");
  for (const auto& [message, indexed] : made) {
    if (!indexed || message.messageID.IsEmpty()) continue;
    const MessageKey key{TableOf(message.buddyID), message.messageID};
    if (!indexRan) {
      hostIndex_[key].reset();
      continue;
    }
    IndexTook(key, message, /*overAnEntry=*/false);
  }
}

void ChatHost::WriteIndex(IndexWrite kind, const std::vector<ListedMessage>& listed) {
  WaitForWorkers();
  Idle();
  std::vector<MMMessageItem_s> messages;
  for (const ListedMessage& one : listed) {
    MessageForm form = one.form;
    if (one.parts) form.option |= MMMessageItem_s::kHasExtensions | MMMessageItem_s::kHasE2EPart;
    messages.push_back(Drawn(one.session, one.id, one.body, form));
  }
  if (kind == IndexWrite::kAddCaches) {
    const bool added = chat()->AddMessageIndexCaches(messages);
    if (RefusedAsClosed(added, messagesRefused_, "AddMessageIndexCaches")) return;
    // False when none of them can be indexed.
    const bool someIndexable = std::ranges::any_of(messages, [](const auto& m) { return Indexable(m); });
    if (!MayFail() && added != someIndexable)
      RC_FAIL(std::string("AddMessageIndexCaches answered ") + (added ? "true" : "false") + " for " +
              std::to_string(messages.size()) + " messages");
    if (!added) return;
    for (const MMMessageItem_s& message : messages) {
      if (!Indexable(message) || message.messageID.IsEmpty()) continue;
      IndexTook({TableOf(message.buddyID), message.messageID}, message, false);
    }
    return;
  }
  for (const MMMessageItem_s& message : messages) {
    const bool updated = chat()->UpdateMessageIndex(message);
    const std::string call = Call("UpdateMessageIndex", message.buddyID, message.messageID);
    if (RefusedAsClosed(updated, messagesRefused_, call)) return;
    // Also true when the message cannot be indexed.
    if (!updated) {
      if (!MayFail()) RC_FAIL(call + " refused");
      continue;
    }
    if (message.messageID.IsEmpty()) continue;
    const MessageKey key{TableOf(message.buddyID), message.messageID};
    // An end-to-end message of another type than 0 keeps its first entry; every other one replaces it.
    const bool keepsFirst = message.msgType != 0 && (message.messageOption & MMMessageItem_s::kHasE2EPart);
    if (Indexable(message)) {
      IndexTook(key, message, /*overAnEntry=*/!keepsFirst);
      continue;
    }
    if (keepsFirst) {
      const std::optional<IndexEntry> before = EntryOf(key);
      hostIndex_[key] = MayFail() ? std::nullopt : before;
      continue;
    }
    tablesOfID_[key.second].insert(key.first);
    hostIndex_[key] =
        MayFail() || tablesOfID_[key.second].size() > 1 ? std::nullopt : std::optional(IndexEntry());
  }
}

void ChatHost::QueryMessage(const Text& session, const Text& id) {
  MMMessageItem_s message;
  const bool read = chat()->QueryMessage(session, id, message, true);
  Used(session);
  // A read by ID takes none that is empty, though the insert stores such a message: the posted reads find it.
  if (id.IsEmpty()) {
    if (read) RC_FAIL(Call("QueryMessage read a message", session, id));
    return;
  }
  if (RefusedAsClosed(read, messagesRefused_, Call("QueryMessage", session, id))) return;
  if (!read && MayFail()) return;
  const MessageKey key{TableOf(session), id};
  const std::optional<Text> found = read ? std::optional(Read(message).Encode()) : std::nullopt;
  if (!messages_.SettleBy(key, true, [&](const auto& stored) { return ShownAllows(key, stored, found); })) {
    RC_FAIL(Call("QueryMessage", session, id) + " found " + Shown(found) + ", promised " +
            Shown(messages_, key));
  }
}

bool ChatHost::ShownAllows(const MessageKey& key, const std::optional<Text>& stored,
                           const std::optional<Text>& read, bool withApp) const {
  if (!stored || !read) return stored == read;
  StoredMessage shown = StoredMessage::Decode(*stored).Shown();
  if (!withApp) shown.app = "";
  StoredMessage found = StoredMessage::Decode(*read);
  // Companion rows that an earlier message of the ID left may come with it.
  if (orphans_.contains(key)) {
    found.spans = shown.spans;
    found.e2ePart = shown.e2ePart;
    found.preview = shown.preview;
    found.app = shown.app;
  }
  return found == shown;
}

std::optional<std::vector<std::pair<Text, Text>>> ChatHost::KnownTable(const Text& table) const {
  if (MayFail() || messages_.HasQueued() || emptyIDTables_.contains(table)) return std::nullopt;
  std::vector<std::pair<Text, Text>> stored;
  for (const Text& id : kChatMessageIDs) {
    if (id.IsEmpty()) continue;
    const auto known = messages_.Known({table, id});
    if (!known) return std::nullopt;
    if (*known) stored.emplace_back(id, **known);
  }
  return stored;
}

void ChatHost::QueryPage(const Text& session, int64_t timeMs, uint32_t limit) {
  std::vector<MMMessageItem_s*> page;
  const bool read = chat()->QueryMessagesBeforeTime(session, page, timeMs, limit);
  std::vector<std::unique_ptr<MMMessageItem_s>> owned(page.begin(), page.end());
  Used(session);
  const std::string call =
      Call("QueryMessagesBeforeTime", session, Dvn::Int64ToString(timeMs)) + " of " + std::to_string(limit);
  if (RefusedAsClosed(read, messagesRefused_, call)) return;
  if (!read) {
    // The first read of a session that has no table yet can give false: one that holds a message has one.
    const auto stored = KnownTable(TableOf(session));
    if (stored && !stored->empty()) RC_FAIL(call + " refused");
    return;
  }
  const auto stored = KnownTable(TableOf(session));
  if (!stored) return;
  // The newest `limit` before the time, and all others of the oldest one's millisecond.
  std::vector<StoredMessage> before;
  std::map<Text, StoredMessage> byID;
  for (const auto& [id, value] : *stored) {
    const StoredMessage message = StoredMessage::Decode(value);
    if (timeMs == 0 || message.ms < timeMs) {
      before.push_back(message);
      byID[id] = message;
    }
  }
  std::ranges::sort(before, std::greater{}, &StoredMessage::ms);
  const int64_t oldest = before.empty() ? 0 : before[std::min<size_t>(limit, before.size()) - 1].ms;
  std::set<Text> expected;
  for (const auto& [id, message] : byID) {
    if (message.ms >= oldest) expected.insert(id);
  }
  std::set<Text> found;
  int64_t last = 0;
  for (const auto& message : owned) {
    const MessageKey key{TableOf(session), message->messageID};
    if (message->msgTime.ToTimeTInMS() < last)
      RC_FAIL(call + " is not oldest first at " + Quoted(key.second));
    last = message->msgTime.ToTimeTInMS();
    if (!found.insert(message->messageID).second) RC_FAIL(call + " found twice " + Quoted(key.second));
    const auto promised = messages_.Known(key);
    if (!promised || !ShownAllows(key, *promised, Read(*message).Encode(), /*withApp=*/false))
      RC_FAIL(call + " found " + Shown(Read(*message).Encode()) + ", promised " + Shown(messages_, key));
  }
  if (found != expected) {
    RC_FAIL(call + " found " +
            ::testing::PrintToString(std::vector<std::string>(found.begin(), found.end())) + " of " +
            ::testing::PrintToString(std::vector<std::string>(expected.begin(), expected.end())));
  }
}

namespace {

using SettingForm = ChatHost::SettingForm;

// The key of the promises: the forms that reach one row share one.
Text SettingKey(SettingForm form, const Text& key) {
  switch (form) {
    case SettingForm::kText:
      return "host/" + key;
    case SettingForm::kMM:
    case SettingForm::kMM2:
    case SettingForm::kClearMM:
      return "mm/" + key;
    case SettingForm::kNumber:
      return "number/" + key;
    case SettingForm::kInt64:
      return "int64/" + key;
  }
  return key;
}

// The keys of section "mm" are the host's own by a prefix, beside the store's.
int64_t NumberOf(const Text& value) {
  int64_t number = 0;
  Dvn::StringToInt64(value.view(), number);
  return number;
}

Text MMKey(SettingForm form, const Text& key) {
  return (form == SettingForm::kInt64 ? "host64." : "host.") + key;
}

std::string SettingCall(SettingForm form, bool set) {
  static constexpr const char* kSetters[] = {"SetKeyValueEx",   "SetKeyValueMM", "SetKeyValueMM2",
                                             "ClearKeyValueMM", "SetKeyValue",   "SetInt64KeyValue"};
  static constexpr const char* kGetters[] = {"GetKeyValueEx", "GetKeyValueMM", "GetKeyValueMM2",
                                             "GetKeyValueMM", "GetKeyValue",   "GetInt64KeyValue"};
  return (set ? kSetters : kGetters)[static_cast<int>(form)];
}

}  // namespace

void ChatHost::SetSetting(SettingForm form, const Text& key, const Text& value) {
  bool set = false;
  switch (form) {
    case SettingForm::kText:
      set = chat()->SetKeyValueEx("host", key, value);
      break;
    case SettingForm::kMM:
      set = chat()->SetKeyValueMM(MMKey(form, key), value);
      break;
    case SettingForm::kMM2:
      set = chat()->SetKeyValueMM2(MMKey(form, key), value);
      break;
    case SettingForm::kClearMM:
      set = chat()->ClearKeyValueMM(MMKey(form, key));
      break;
    case SettingForm::kNumber:
      set = chat()->SetKeyValue("host numbers", key, static_cast<int32_t>(NumberOf(value)));
      break;
    case SettingForm::kInt64:
      set = chat()->SetInt64KeyValue(MMKey(form, key), NumberOf(value));
      break;
  }
  if (!set) {
    if (!MayFail()) RC_FAIL(Call((SettingCall(form, true) + " refused").c_str(), key, value));
    return;
  }
  // Writing an empty text deletes a stored value; where there is none it stores the empty text.
  const bool empty = form == SettingForm::kClearMM || value.IsEmpty();
  settings_.Queued(SettingKey(form, key), empty ? Write::kEmpty : Write::kSet,
                   empty ? Text() : AsStored(value));
  if (!empty && (form == SettingForm::kText || form == SettingForm::kMM || form == SettingForm::kMM2))
    markers_.insert(MarkerOf(value));
}

void ChatHost::DeleteEmptySettings() {
  if (!chat()->DeleteEmptyKeyValues()) {
    if (!MayFail()) RC_FAIL("DeleteEmptyKeyValues refused");
    return;
  }
  for (const Text& key : settings_.Keys()) {
    settings_.Queued(key, [](const Promises<Text>::Value& value) {
      return value && value->IsEmpty() ? std::nullopt : value;
    });
  }
}

void ChatHost::GetSetting(SettingForm form, const Text& key) {
  // Set apart from what the getters may give, to see what they leave.
  constexpr int64_t kUntouched = 0x5eed;
  const Text untouchedText = "untouched";
  Text value = untouchedText;
  int64_t number = kUntouched;
  bool read = true;
  switch (form) {
    case SettingForm::kText:
      read = chat()->GetKeyValueEx("host", key, value);
      break;
    case SettingForm::kMM:
    case SettingForm::kClearMM:
      read = chat()->GetKeyValueMM(MMKey(form, key), value);
      break;
    case SettingForm::kMM2:
      read = chat()->GetKeyValueMM2(MMKey(form, key), value);
      break;
    case SettingForm::kNumber:
      // 0 when no number is stored.
      number = chat()->GetKeyValue("host numbers", key);
      break;
    case SettingForm::kInt64:
      read = chat()->GetInt64KeyValue(MMKey(form, key), number);
      break;
  }
  const bool isNumber = form == SettingForm::kNumber || form == SettingForm::kInt64;
  const std::string call = Call(SettingCall(form, false).c_str(), key);
  if (!read && MayFail()) return;
  // A getter that is false as nothing is stored empties a text and leaves a number alone.
  if (!read && !isNumber && !value.IsEmpty()) RC_FAIL(call + " gave false and left " + Quoted(value));
  if (!read && isNumber && number != kUntouched) RC_FAIL(call + " gave false and changed the number");
  const Text modelKey = SettingKey(form, key);
  const std::optional<Text> found =
      !read ? std::nullopt : std::optional(isNumber ? Dvn::Int64ToString(number) : value);
  // A read of a setting answers as if its queued writes had run. GetKeyValue tells no number from 0.
  const auto agreesWith = [&](const std::optional<Text>& promised) {
    if (form == SettingForm::kNumber && found == Text("0")) return !promised || promised == Text("0");
    return found == promised;
  };
  const auto latest = settings_.Latest(modelKey);
  const bool agrees =
      latest && !struck_
          ? agreesWith(*latest)
          : settings_.SettleBy(modelKey, true, [&](const auto& stored) { return agreesWith(stored); });
  if (!agrees) {
    RC_FAIL(call + " found " + Shown(found) + ", promised " +
            (latest && !struck_ ? Shown(*latest) : Shown(settings_, modelKey)));
  }
}

void ChatHost::PostReadLatest(uint32_t limit) {
  LatestMessages answer;
  Text requestID;
  const bool posted = chat()->AsynQueryLatestMessages(kChatSessions, &answer, limit, requestID);
  WaitForWorkers();
  Idle();
  // The close sent off what was queued.
  if (RefusedAsClosed(posted, messagesRefused_, "AsynQueryLatestMessages")) return;
  if (!posted || !answer.messages) {
    if (!MayFail())
      RC_FAIL(posted ? "AsynQueryLatestMessages never answered" : "AsynQueryLatestMessages refused");
    messages_.InDoubt();
    IndexInDoubt();
    settings_.InDoubt();
    keys_.InDoubt();
    records_.InDoubt();
    return;
  }
  if (MayFail()) {
    messages_.InDoubt();
    IndexInDoubt();
    settings_.InDoubt();
    keys_.InDoubt();
    records_.InDoubt();
  } else {
    messages_.Committed();
    settings_.Committed();
    keys_.Committed();
    records_.Committed();
  }
  // By table: sessions that share one see the same messages.
  std::map<Text, std::map<Text, MMMessageItem_s>> tables;
  for (const auto& [session, found] : *answer.messages) {
    for (const auto& [id, message] : found) tables[TableOf(session)][id] = message;
  }
  if (limit < 1000) {
    // Each table's newest `limit` by the server's time, those of one time in any order.
    std::set<Text> drawnTables;
    for (const Text& session : kChatSessions) drawnTables.insert(TableOf(session));
    for (const Text& table : drawnTables) {
      const auto found = tables.find(table);
      if (found == tables.end() && !answer.succeeded) continue;
      const auto stored = KnownTable(table);
      if (!stored) continue;
      std::vector<int64_t> times;
      for (const auto& [id, value] : *stored) times.push_back(StoredMessage::Decode(value).server);
      std::ranges::sort(times, std::greater{});
      const size_t count = std::min<size_t>(limit, times.size());
      const std::string call =
          "AsynQueryLatestMessages(" + std::to_string(limit) + ") in table " + Quoted(table);
      const size_t got = found == tables.end() ? 0 : found->second.size();
      if (got != count)
        RC_FAIL(call + " found " + std::to_string(got) + ", promised " + std::to_string(count));
      if (count == 0) continue;
      for (const auto& [id, value] : *stored) {
        const StoredMessage message = StoredMessage::Decode(value);
        const auto read = found->second.find(id);
        if (read == found->second.end()) {
          if (message.server > times[count - 1]) RC_FAIL(call + " missed " + Quoted(id));
          continue;
        }
        StoredMessage shown = Read(read->second);
        shown.spans = shown.e2ePart = shown.preview = false;
        StoredMessage promised = message.Shown();
        promised.spans = promised.e2ePart = promised.preview = false;
        if (orphans_.contains({table, id})) promised.app = shown.app;
        if (!(shown == promised))
          RC_FAIL(call + " found " + Shown(shown.Encode()) + ", promised " + Shown(value));
      }
      for (const auto& [id, message] : found->second) {
        if (!std::ranges::any_of(*stored, [&](const auto& one) { return one.first == id; }))
          RC_FAIL(call + " found " + Quoted(id) + ", which is not stored");
      }
    }
    return;
  }
  for (const Text& session : kChatSessions) {
    const Text table = TableOf(session);
    // A session without a table fails its statement, and reads nothing.
    if (!answer.succeeded && !tables.contains(table)) continue;
    for (const Text& id : kChatMessageIDs) {
      if (id.IsEmpty()) continue;
      const auto found = tables[table].find(id);
      std::optional<StoredMessage> read;
      if (found != tables[table].end()) read = Read(found->second);
      // It reads no companion rows.
      const auto same = [&](const std::optional<Text>& stored) {
        if (!stored || !read) return !stored && !read;
        StoredMessage promised = StoredMessage::Decode(*stored).Shown();
        promised.spans = promised.e2ePart = promised.preview = false;
        if (orphans_.contains({table, id})) promised.app = read->app;
        return promised == *read;
      };
      if (!messages_.SettleBy({table, id}, true, same)) {
        RC_FAIL(Call("AsynQueryLatestMessages", session, id) + " found " +
                Shown(read ? std::optional(read->Encode()) : std::nullopt) + ", promised " +
                Shown(messages_, MessageKey{table, id}));
      }
    }
  }
}

void ChatHost::HeartBeatOnly(int seconds) {
  clock.Advance(std::chrono::seconds(seconds));
  chat()->ReportSQLStatistics();
}

void ChatHost::AppInActive() { chat()->NotifyAppInActive(); }

void ChatHost::WaitAndSettle() {
  if (MayFail()) {
    messages_.InDoubt();
    IndexInDoubt();
    settings_.InDoubt();
    keys_.InDoubt();
    records_.InDoubt();
    indexes_.InDoubt();
  } else {
    messages_.Committed();
    settings_.Committed();
    keys_.Committed();
    records_.Committed();
    indexes_.Committed();
  }
}

void ChatHost::OpenAgain() {
  usedSinceInit_.clear();
  if (chat()->Init(params)) {
    if (!striking_) struck_ = false;
    // The close before it ran what the workers had.
    Idle();
    return;
  }
  // While the fault lasts, the calls after it may fail as well.
  if (striking_) return;
  if (!struck_) RC_FAIL("Init failed with no fault");
  // The second start.
  RC_ASSERT(RestartModuleAsHost());
  RC_ASSERT(chat()->Init(params));
  struck_ = false;
  Idle();
}

void ChatHost::RestartStore() {
  chat()->Uninit();
  WaitAndSettle();
  OpenAgain();
  CheckContents();
}

void ChatHost::RestartModule() {
  if (!RestartModuleAsHost() && !MayFail()) RC_FAIL("the module did not start with no fault");
  WaitAndSettle();
  OpenAgain();
  CheckContents();
}

void ChatHost::KilledWhileWriting(Fault end, int64_t at, const Text& session, const Text& id,
                                  const Text& text) {
  Stop();
  WaitAndSettle();
  const Text phone = BuddyPhone(0);
  const bool ended = RunAndEnd(end, at, [&] {
    Start();
    if (chat()->Init(params)) {
      chat()->InsertMessage(Message(session, id, text, ++time_));
      chat()->AddSession({.sessionID = session, .lastUpdateTime = time_});
      MMBuddyItem_s buddy = Buddy(phone, BuddyJid(0));
      buddy.firstName = text;
      chat()->AddOrUpdateBuddies(buddy, false);
    }
    Stop();
  });
  RC_ASSERT(ended);
  ++time_;
  RC_ASSERT(StartModuleAsHost());
  // One without ID may be stored as well.
  if (id.IsEmpty()) emptyIDTables_.insert(TableOf(session));
  messages_.Queued({TableOf(session), id}, Write::kSetIfAbsent, Plain(text, time_));
  messages_.InDoubt();
  AddSession({.sessionID = session, .lastUpdateTime = time_}, /*byChild=*/true);
  IndexInDoubt();
  // Its row and its index entry, in two files, each may have been stored without the other.
  Doubt({TableOf(session), id});
  MMBuddyItem_s buddy = Buddy(phone, BuddyJid(0));
  buddy.firstName = text;
  buddies_.Queued(AsStored(buddy.jid), Write::kSet, BuddyText(buddy));
  buddies_.InDoubt();
  Took(session, id, text);
  struck_ = true;
  OpenAgain();
  CheckContents();
}

void ChatHost::DamagedFile(bool messages) {
  Stop();
  WaitAndSettle();
  const DBFile file = ChatDBFile(messages ? ".asyn" : "");
  WriteFile(file.path, std::string(std::max<size_t>(ReadFile(file.path).size(), 4096), 'x'));
  if (messages) {
    // The settings live there; with partitions, the messages of the sessions that it holds.
    settings_.Empty();
    keys_.Empty();
    records_.Empty();
    if (params.enablePartitionDB) {
      for (const MessageKey& key : messages_.Keys()) messages_.MayBeGone(key);
    } else {
      messages_.Empty();
    }
  } else {
    buddies_.Empty();
    groups_.Empty();
    pendings_.Empty();
    unnamedBuddyGroups_.clear();
  }
  struck_ = true;
  if (!RestartModuleAsHost()) RC_FAIL("the module did not start beside a damaged chat file");
  OpenAgain();
  CheckContents();
}

// A write lock is let go at the module's pause number `letGoAt` between the tries of the file (0: at none),
// or by the host before its heart beat (`letGoBeforeBeat`). The worker waits for it as long as a host's
// thread waits for a transaction, and a batch still refused then waits, with every read behind it, the
// module's own included, until a heart beat or Uninit stores it: no read answers before. Only a lock that
// Uninit does not outlast may leave the message out.
void ChatHost::WriteBesideAnotherProcess(bool writeLock, int letGoAt, bool letGoBeforeBeat,
                                         const Text& session, const Text& id, const Text& text) {
  Stop();
  WaitAndSettle();
  // A repair of the file that an earlier fault damaged gives up what waits for it.
  bool letGone = (!writeLock || letGoBeforeBeat) && !MayFail();
  {
    OtherProcess other(ChatDBFile(".asyn"),
                       writeLock ? "begin immediate;" : "begin; select count(*) from sqlite_master;");
    if (!other.Holds()) RC_FAIL("the other process could not hold the message file");
    {
      const BusyPauses pauses(clock, other, letGoAt);
      if (!RestartModuleAsHost()) RC_FAIL("the module did not start beside another process");
      if (!chat()->Init(params)) {
        // Its tables may need the write lock.
        if (!writeLock) RC_FAIL("Init refused beside another process's read");
        letGone = false;
      } else {
        const bool accepted = chat()->InsertMessage(Message(session, id, text, ++time_));
        AddSession({.sessionID = session, .lastUpdateTime = time_});
        if (accepted && id.IsEmpty()) emptyIDTables_.insert(TableOf(session));
        if (accepted && !id.IsEmpty()) {
          messages_.Queued({TableOf(session), id}, Write::kSetIfAbsent, Plain(text, time_));
          Doubt({TableOf(session), id});
          Took(session, id, text);
        }
        bool queued = true;
        // Each answer says that what was queued before it is stored. A late one comes until Uninit.
        std::deque<LatestMessages> answers;
        const auto read = [&] {
          LatestMessages& answer = answers.emplace_back();
          Text requestID;
          const bool posted = chat()->AsynQueryLatestMessages(kChatSessions, &answer, 1000, requestID);
          WaitForWorkers();
          if (posted && answer.messages && answer.succeeded) {
            messages_.Committed();
            settings_.Committed();
            keys_.Committed();
            records_.Committed();
            queued = false;
          } else if (!writeLock && queued) {
            messages_.InDoubt();
            IndexInDoubt();
            settings_.InDoubt();
            keys_.InDoubt();
            records_.InDoubt();
            queued = false;
          }
        };
        read();
        // The index's own read of what it was sent goes behind them too.
        chat()->NotifyAppInActive();
        if (letGoBeforeBeat) other.LetGo();
        HeartBeatOnly(5);
        WaitForWorkers();
        read();
        // Where it lets go only as the store closes, the writes may be given up just before.
        letGone = letGone || (letGoAt > 0 && pauses.Pauses() >= letGoAt && !MayFail());
        if (queued && !letGone) {
          messages_.InDoubt();
          IndexInDoubt();
          settings_.InDoubt();
          keys_.InDoubt();
          records_.InDoubt();
        }
        // It stores what is queued.
        chat()->Uninit();
        WaitAndSettle();
      }
    }
    other.LetGo();
  }
  if (!RestartModuleAsHost()) RC_FAIL("the module did not start once the other process let go");
  OpenAgain();
  CheckContents();
}

IMTableMgrInitParam ChatHost::Form(bool encrypted) const {
  if (!encrypted) return OldForm();
  IMTableMgrInitParam form = params;
  form.encrypted = 1;
  form.key = SecretText(kChatKey);
  if (oldKey_) {
    form.oldKey = kOldChatKey;
    form.keyMode = 1;
    form.oldDBKeyed = 1;
  }
  return form;
}

IMTableMgrInitParam ChatHost::OldForm() const {
  IMTableMgrInitParam form = params;
  form.encrypted = oldKey_;
  form.key = oldKey_ ? kOldChatKey : SecretText(kChatKey);
  form.oldKey = SecretText();
  form.keyMode = 0;
  form.oldDBKeyed = 0;
  return form;
}

void ChatHost::BeginPlain() { Open(/*partitions=*/false, /*encrypted=*/false); }

void ChatHost::BeginOldKey() {
  oldKey_ = true;
  params = OldForm();
  params.enablePartitionDB = 0;
  RC_ASSERT(chat()->Init(params));
  open_ = true;
  onNewForm_ = false;
}

void ChatHost::StepOnOpenFiles(bool plainOpen, bool done) {
  if (!plainOpen) return;
  // A step that answered false may have closed the store before it failed.
  const Refusal refusal = done ? Refusal::kMust : Refusal::kMay;
  messagesRefused_ = std::max(messagesRefused_, refusal);
  contactsRefused_ = std::max(contactsRefused_, refusal);
}

bool ChatHost::OpenEncrypted() {
  open_ = chat()->Init(Form(true));
  messagesRefused_ = contactsRefused_ = requestsRefused_ = Refusal::kNone;
  if (!open_) return false;
  RecentHistoryCopied(/*surely=*/true);
  // It removes the plain files, or gave false, as they were not vouched for.
  messagesMoved_ = contactsMoved_ = true;
  params = Form(true);
  onNewForm_ = true;
  if (!striking_) struck_ = false;
  CheckMessagesAndContacts();
  return true;
}

void ChatHost::TakeRoadStep(RoadStep step) {
  // The host knows its writes are in before it takes a road.
  if (open_ && (messages_.HasQueued() || settings_.HasQueued() || keys_.HasQueued() || records_.HasQueued()))
    PostRead();
  const IMTableMgrInitParam encrypted = Form(true);
  NoEncryption callback;
  uint32_t inPlace = 0;
  // Only the plain files close the store when they are copied: those of the old key stay until
  // DeleteOldKeyDBFiles.
  const bool oldOpen = open_ && !onNewForm_;
  const bool plainOpen = oldOpen && !oldKey_;
  switch (step) {
    case RoadStep::kNeedToEncrypt:
      mayEncryptWholeFiles_ = chat()->NeedToEncryptDB(encrypted);
      break;
    case RoadStep::kEncryptWholeFiles: {
      if (!mayEncryptWholeFiles_) break;
      const bool done = chat()->GenDBEncCtx(encrypted, &callback, &inPlace, nullptr) && inPlace == 1;
      WaitForWorkers();
      if (done) messagesMoved_ = contactsMoved_ = true;
      // The whole message file is in the encrypted one, whatever the recent history's road noted.
      if (done) recentCopyNoted_ = false;
      StepOnOpenFiles(plainOpen, done);
      break;
    }
    case RoadStep::kCheckLegacySizes: {
      IMTableMgrInitParam checked = encrypted;
      legacyChecked_.reset();
      if (chat()->CheckLegacyDBFileSizes(checked)) legacyChecked_ = checked;
      break;
    }
    case RoadStep::kCopyContacts: {
      if (!legacyChecked_) break;
      const bool done = chat()->GenEncContactDB(*legacyChecked_);
      if (done) contactsMoved_ = true;
      StepOnOpenFiles(plainOpen, done);
      break;
    }
    case RoadStep::kCopySyncOnly: {
      const bool done = chat()->GenEncSyncOnlyDB(encrypted);
      if (done) syncMoved_ = true;
      StepOnOpenFiles(plainOpen, done);
      break;
    }
    case RoadStep::kCheckMessageSizes: {
      IMTableMgrInitParam checked = encrypted;
      messagesChecked_.reset();
      if (chat()->CheckAsynFrequentDBFileSizes(checked)) messagesChecked_ = checked;
      break;
    }
    case RoadStep::kCopyMessages:
      if (messagesChecked_ && chat()->MigrateDataToEncDB(*messagesChecked_)) recentCopyNoted_ = true;
      break;
    case RoadStep::kOpenEncrypted: {
      const bool recent = recentCopyNoted_;
      if (OpenEncrypted() && recent) DeleteBackupAfterRecentCopy();
      break;
    }
    case RoadStep::kOpenPlain:
      // A host that goes on with the old files: what it finds there is no matter, as the roads may have
      // carried it off. No plain file is made again where a step moved one into an encrypted file.
      OpenedPlain(chat()->Init(Form(false)));
      break;
    case RoadStep::kClose:
      chat()->Uninit();
      WaitAndSettle();
      open_ = false;
      messagesRefused_ = contactsRefused_ = Refusal::kNone;
      break;
    case RoadStep::kCopyKeysAgain:
      chat()->MigrateE2EDataToEncDB(encrypted);
      break;
    case RoadStep::kDeleteOldKeyFiles:
      // What it removes, the encrypted files hold: the next encrypted start finds every promise kept.
      StepOnOpenFiles(oldOpen && oldKey_, chat()->DeleteOldKeyDBFiles(encrypted));
      break;
    case RoadStep::kEncryptInTheBackground:
      EncryptInTheBackground();
      break;
  }
}

void ChatHost::OpenedPlain(bool opened) {
  open_ = opened;
  messagesRefused_ = Refusal::kNone;
  // The old key's contacts file stays after its copy, and a later start copies it again, unless
  // DeleteOldKeyDBFiles has removed it since.
  contactsRefused_ = contactsMoved_          ? (oldKey_ ? Refusal::kMay : Refusal::kMust)
                     : contactsMayHaveMoved_ ? Refusal::kMay
                                             : Refusal::kNone;
  requestsRefused_ = syncMoved_          ? (oldKey_ ? Refusal::kMay : Refusal::kMust)
                     : syncMayHaveMoved_ ? Refusal::kMay
                                         : Refusal::kNone;
  if (open_ && messagesMoved_) {
    RC_FAIL(oldKey_ ? "an old key's Init opened once its message file went into one of key mode 1"
                    : "a plain Init opened once its message file went into an encrypted one");
  }
  if (!open_ && !messagesMoved_ && !messagesMayHaveMoved_ && !MayFail())
    RC_FAIL("a plain Init refused with its message file there");
  if (open_) {
    // It would have refused on a message file that a step had moved.
    messagesMayHaveMoved_ = false;
    params = Form(false);
    onNewForm_ = false;
  }
}

void ChatHost::KilledInRoadStep(Fault end, int64_t at, RoadStep step) {
  // The stop stores what the host queued; the child finds it in the files.
  Stop();
  WaitAndSettle();
  open_ = false;
  messagesRefused_ = contactsRefused_ = Refusal::kNone;
  // A step that needs a check is taken only after that check answered true.
  if ((step == RoadStep::kEncryptWholeFiles && !mayEncryptWholeFiles_) ||
      (step == RoadStep::kCopyContacts && !legacyChecked_) ||
      (step == RoadStep::kCopyMessages && !messagesChecked_) || step == RoadStep::kClose ||
      (step == RoadStep::kEncryptInTheBackground && oldKey_)) {
    RC_ASSERT(StartModuleAsHost());
    return;
  }
  // What the child answered, and what the checks set.
  struct Answer {
    char given = 0;
    uint32_t inPlace = 0;
    int needMigrate = 0;
    int oldDBKeyed = 0;
  };
  int answers[2] = {-1, -1};
  RC_ASSERT(pipe(answers) == 0);
  const std::shared_ptr<void> closed(nullptr, [&](void*) {
    for (const int open : answers) {
      if (open >= 0) close(open);
    }
  });
  const IMTableMgrInitParam encrypted = Form(true);
  if (step == RoadStep::kEncryptInTheBackground) MakeFilesLarge();
  const bool ended = RunAndEnd(end, at, [&] {
    StartModuleAsHost();
    Answer answer;
    IMTableMgrInitParam checked = encrypted;
    bool given = false;
    NoEncryption callback;
    switch (step) {
      case RoadStep::kNeedToEncrypt:
        given = chat()->NeedToEncryptDB(encrypted);
        break;
      case RoadStep::kEncryptWholeFiles:
        given = chat()->GenDBEncCtx(encrypted, &callback, &answer.inPlace, nullptr);
        WaitForWorkers();
        break;
      case RoadStep::kCheckLegacySizes:
        given = chat()->CheckLegacyDBFileSizes(checked);
        break;
      case RoadStep::kCopyContacts:
        given = chat()->GenEncContactDB(*legacyChecked_);
        break;
      case RoadStep::kCopySyncOnly:
        given = chat()->GenEncSyncOnlyDB(encrypted);
        break;
      case RoadStep::kCheckMessageSizes:
        given = chat()->CheckAsynFrequentDBFileSizes(checked);
        break;
      case RoadStep::kCopyMessages:
        given = chat()->MigrateDataToEncDB(*messagesChecked_);
        break;
      case RoadStep::kOpenEncrypted:
        given = chat()->Init(encrypted);
        WaitForWorkers();
        break;
      case RoadStep::kOpenPlain:
        given = chat()->Init(Form(false));
        WaitForWorkers();
        break;
      case RoadStep::kClose:
        break;
      case RoadStep::kCopyKeysAgain:
        given = chat()->MigrateE2EDataToEncDB(encrypted);
        break;
      case RoadStep::kDeleteOldKeyFiles:
        given = chat()->DeleteOldKeyDBFiles(encrypted);
        break;
      case RoadStep::kEncryptInTheBackground:
        given = EncryptInTheBackgroundAsChild();
        break;
    }
    answer.given = given ? 'y' : 'n';
    answer.needMigrate = checked.needMigrate;
    answer.oldDBKeyed = checked.oldDBKeyed;
    if (write(answers[1], &answer, sizeof answer) != sizeof answer) _exit(3);
    Stop();
  });
  RC_ASSERT(ended);
  close(std::exchange(answers[1], -1));
  Answer answer;
  const bool heard = read(answers[0], &answer, sizeof answer) == sizeof answer;
  const bool given = heard && answer.given == 'y';
  if (!StartModuleAsHost()) RC_FAIL("the module did not start after a child was cut in a step");
  const auto checkedAs = [&]() -> std::optional<IMTableMgrInitParam> {
    if (!given) return std::nullopt;
    IMTableMgrInitParam checked = encrypted;
    checked.needMigrate = answer.needMigrate;
    checked.oldDBKeyed = answer.oldDBKeyed;
    return checked;
  };
  switch (step) {
    case RoadStep::kNeedToEncrypt:
      mayEncryptWholeFiles_ = given;
      break;
    case RoadStep::kEncryptWholeFiles:
      if (given && answer.inPlace == 1) {
        messagesMoved_ = contactsMoved_ = true;
        recentCopyNoted_ = false;
      } else if (!heard) {
        messagesMayHaveMoved_ = contactsMayHaveMoved_ = true;
      }
      break;
    case RoadStep::kCheckLegacySizes:
      legacyChecked_ = checkedAs();
      break;
    case RoadStep::kCopyContacts:
      if (given) contactsMoved_ = true;
      if (!heard) contactsMayHaveMoved_ = true;
      break;
    case RoadStep::kCheckMessageSizes:
      messagesChecked_ = checkedAs();
      break;
    case RoadStep::kOpenEncrypted:
      // It removes the plain files, or takes the message file over.
      if (given || !heard) RecentHistoryCopied(/*surely=*/given);
      if (given) {
        messagesMoved_ = contactsMoved_ = true;
        params = encrypted;
        onNewForm_ = true;
      } else if (!heard) {
        messagesMayHaveMoved_ = contactsMayHaveMoved_ = true;
      }
      break;
    case RoadStep::kOpenPlain:
      if (heard) {
        OpenedPlain(given);
        open_ = false;
      }
      break;
    case RoadStep::kCopyMessages:
      if (given || !heard) recentCopyNoted_ = true;
      break;
    case RoadStep::kEncryptInTheBackground:
      // The encrypted Init at its end removes the plain files; a cut before it may have left them or not.
      if (given) {
        messagesMoved_ = contactsMoved_ = true;
        recentCopyNoted_ = false;
        params = encrypted;
        onNewForm_ = true;
      } else {
        messagesMayHaveMoved_ = contactsMayHaveMoved_ = true;
      }
      break;
    case RoadStep::kCopySyncOnly:
      if (given) syncMoved_ = true;
      if (!heard) syncMayHaveMoved_ = true;
      break;
    case RoadStep::kClose:
    case RoadStep::kCopyKeysAgain:
    case RoadStep::kDeleteOldKeyFiles:
      break;
  }
}

void ChatHost::RecentHistoryCopied(bool surely) {
  if (!recentCopyNoted_) return;
  // What the header promises of that road: the recent messages, the keys and the two lists. The sessions,
  // histories, files, drafts and the other records of the message file may stay behind in the old one.
  // Its messages are the newest of the sessions whose record has a time of its last update above 0, which go
  // with them: a table that no such record surely names may be left behind.
  std::set<Text> named, carried;
  for (const Text& key : records_.Keys()) {
    if (!key.str().starts_with("session/")) continue;
    const std::set<std::optional<Text>> values = records_.Possible(key);
    if (std::ranges::all_of(values, [](const std::optional<Text>& value) {
          return value && std::stoll(Unpack(*value)[2]) > 0;
        })) {
      named.insert(TableOf(Text(Unpack(**values.begin())[0])));
      carried.insert(key);
    }
  }
  for (const MessageKey& key : messages_.Keys()) {
    if (!named.contains(key.first)) messages_.MayBeGone(key);
  }
  for (const Text& key : records_.Keys()) {
    if (!carried.contains(key) && !OnACarriedList(key, records_.Possible(key))) records_.MayBeGone(key);
  }
  // Of the settings, it carries the end-to-end keys and the thread order. (The contact groups' values, which
  // the contacts file keeps, are among the groups' promises.)
  for (const Text& key : settings_.Keys()) {
    const std::string& k = key.str();
    if (k.find("e2e") == std::string::npos && k.find("mm_thr_sort_type") == std::string::npos &&
        k != "option/GetThreadSortType")
      settings_.MayBeGone(key);
  }
  // A start that was cut may have left the copy to the next one.
  if (surely) recentCopyNoted_ = false;
}

void ChatHost::RestartBetweenSteps() {
  open_ = false;
  messagesRefused_ = contactsRefused_ = Refusal::kNone;
  if (!RestartModuleAsHost() && !MayFail()) RC_FAIL("the module did not start with no fault");
  // The stop stored what was queued, unless a fault refused it.
  WaitAndSettle();
}

void ChatHost::DamagedPlainFile(bool messages) {
  open_ = false;
  messagesRefused_ = contactsRefused_ = Refusal::kNone;
  Stop();
  WaitAndSettle();
  const IMTableMgrInitParam form = params;
  params = Form(false);
  const DBFile file = ChatDBFile(messages ? ".asyn" : "");
  params = form;
  if (const std::string bytes = ReadFile(file.path); !bytes.empty()) {
    WriteFile(file.path, std::string(std::max<size_t>(bytes.size(), 4096), 'x'));
    if (messages && !messagesMoved_) {
      for (const MessageKey& key : messages_.Keys()) messages_.MayBeGone(key);
      for (const Text& key : settings_.Keys()) settings_.MayBeGone(key);
      for (const Text& key : keys_.Keys()) keys_.MayBeGone(key);
      for (const Text& key : records_.Keys()) records_.MayBeGone(key);
    }
    if (!messages && !contactsMoved_) {
      for (const Text& key : buddies_.Keys()) buddies_.MayBeGone(key);
      for (const Text& key : pendings_.Keys()) pendings_.MayBeGone(key);
      for (const Text& key : groups_.Keys()) groups_.MayBeGone(key);
    }
    // The old key does not open it: as it may be the wrong key, the file stays.
    if (oldKey_) damagedOldFile_ = std::filesystem::path(file.path.str()).filename().string();
    struck_ = true;
  }
  if (!RestartModuleAsHost()) RC_FAIL("the module did not start beside a damaged chat file");
}

void ChatHost::FinishRoads() {
  // Uninit stores what is queued.
  chat()->Uninit();
  WaitAndSettle();
  open_ = false;
  messagesRefused_ = contactsRefused_ = Refusal::kNone;
  if (!OpenEncrypted()) {
    IMTableMgrInitParam checked = Form(true);
    if (chat()->CheckLegacyDBFileSizes(checked)) chat()->GenEncContactDB(checked);
    chat()->GenEncSyncOnlyDB(Form(true));
    checked = Form(true);
    if (chat()->CheckAsynFrequentDBFileSizes(checked) && chat()->MigrateDataToEncDB(checked))
      recentCopyNoted_ = true;
  }
  if (!OpenEncrypted()) {
    NoEncryption callback;
    uint32_t inPlace = 0;
    if (chat()->NeedToEncryptDB(Form(true)) && !oldKey_ && chat()->Init(Form(false))) {
      // Files that a cut left large go in the background.
      if (chat()->GenDBEncCtx(Form(true), &callback, &inPlace, nullptr) && !inPlace) {
        chat()->CreateMessageTmpTable();
        WaitForWorkers();
        chat()->SetDBEncState(kEncStateContactsDone | kEncStateMessagesDone);
      }
      chat()->Uninit();
    } else if (chat()->NeedToEncryptDB(Form(true))) {
      chat()->GenDBEncCtx(Form(true), &callback, &inPlace, nullptr);
    }
    WaitForWorkers();
    if (!OpenEncrypted()) RC_FAIL("the encrypted account did not open at the end of both roads");
  }
  // The old message file goes four seconds after the start that copied it.
  for (int beat = 0; beat < 2; ++beat) HeartBeat();
  if (oldKey_) {
    // The host gives the old key up: nothing may be left that it opens.
    if (!chat()->DeleteOldKeyDBFiles(Form(true)) && !MayFail() && damagedOldFile_.empty())
      RC_FAIL("DeleteOldKeyDBFiles kept an old key's file at the end of the roads");
    // In the account's folder: the module's own files have keys of their own.
    for (const auto& entry : std::filesystem::directory_iterator((DataDir() + params.secondaryId).str())) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && name.ends_with(".enc.db") && entry.file_size() > 0 &&
          name != damagedOldFile_ && !MayFail())
        RC_FAIL(name + " of the old key is left at the end of the roads");
    }
  }
  CheckContents();
}

void ChatHost::CheckMessagesAndContacts() {
  for (const Text& session : kChatSessions) {
    for (const Text& id : kChatMessageIDs) QueryMessage(session, id);
  }
  CheckAllContacts();
}

void ChatHost::CheckContents() {
  CheckMessagesAndContacts();
  for (const Text& key : kChatSettingKeys) {
    for (const SettingForm form :
         {SettingForm::kText, SettingForm::kMM, SettingForm::kNumber, SettingForm::kInt64})
      GetSetting(form, key);
  }
  CheckAllRequests();
  CheckKeyStore();
  CheckAllDrafts();
  CheckAllSessions();
  CheckAllHistories();
  CheckAllExtras();
  CheckAllFiles();
  CheckAllIndexes();
  CheckAllGroups();
  CheckAllMedia();
  CheckAllAsyncBuddies();
  CheckAllTypedSettings();
  CheckAllOptions();
  CheckAllSpaces();
  if (!params.encrypted) return;
  const std::vector<std::string> inTheClear = FilesHoldingMarkers(DataDir(), markers_);
  if (!inTheClear.empty()) RC_FAIL("in the clear: " + ::testing::PrintToString(inTheClear));
}

}  // namespace qoro_data::test
