// The chat host's per-message extras and session tabs: the send queue, reactions, meeting card edits and
// the session tabs.
#include <algorithm>
#include <list>
#include <memory>

#include "system/host/chat_host.h"

namespace qoro_data::test {
namespace {

using namespace std::string_literals;

// As with the contacts, the text is brought to its stored form before it enters a key or a
// promise, so both sides of a comparison are alike.
std::string S(const Text& text) { return AsStored(text).str(); }
std::string N(int64_t number) { return std::to_string(number); }

// The records as they read back, and as the promises keep them.
// A message being sent: its session and its time in seconds.
Text SendKey(const Text& id) { return "send/" + AsStored(id); }
// The time is kept in whole seconds. The drawn times of 1'000'000 and 1'999'999 microseconds lie
// in one second, so the promise cannot tell them apart, nor does it need to.
Text SendText(const Text& session, Dvn::Time time) { return Pack({S(session), N(time.ToTimeT())}); }
constexpr size_t kSendTime = 1;

// A reaction by its message and emoji, its channel first.
Text EmojiKey(const Text& message, const Text& emoji) { return "reaction/" + Pack({S(message), S(emoji)}); }
// kEmojiChannel, kEmojiCount and kEmojiMine index this order, and the count update packs the seven
// fields again by position. A field added or moved here has to be followed there.
Text EmojiText(const Text& channel, const EmojiCommentItem_s& e) {
  return Pack({S(channel), S(e.emoji), N(e.first_emoji_t), N(e.count), N(e.contain_mine), S(e.file_id),
               S(e.custom_emoji_name)});
}
constexpr size_t kEmojiChannel = 0, kEmojiCount = 3, kEmojiMine = 4;

// A meeting card's edit, its server time first.
Text CardKey(const Text& id) { return "card/" + AsStored(id); }
// Holds the message_id as well as the other fields, although the key has it, so a row is compared
// in full.
Text CardText(const MeetCardEditInfoItem_s& c) {
  return Pack({N(c.server_time), S(c.message_id), S(c.meet_id), N(c.action_type), S(c.thread_id),
               N(c.thread_t), S(c.thread_owner), S(c.session_id), S(c.session_name), S(c.session_type)});
}

// A session's tabs, its `session` first.
Text TabsKey(const Text& id) { return "tabs/" + AsStored(id); }
// `session` has to stay at index 0, since the update of tabs takes that one field from the stored
// text and the rest from the new one.
Text TabsText(const SessionTabsItem_s& t) {
  return Pack({S(t.session), S(t.sessionId), S(t.tabs), S(t.version), S(t.reserved)});
}

// A folder, its name, version and position first and its members last.
Text FolderKey(const Text& id) { return "folder/" + AsStored(id); }
// The two folder updates rebuild this text from parts of the old and the new one by position: name
// 0, version 1, position 2, id 3, members 4.
Text FolderText(const PersonalFolderItem_s& f) {
  return Pack({S(f.name), S(f.version), N(f.ind), S(f.id), S(f.members)});
}
constexpr size_t kFolderVersion = 1, kFolderMembers = 4;

// The uses of a session in a period, by both.
Text FrequencyKey(const Text& session, int64_t period) { return "freq/" + Pack({S(session), N(period)}); }
// The inverse of FrequencyKey: it cuts the 5 characters of "freq/" and unpacks the rest. A key of
// session "s0" and period 2 gives back {"s0", 2}. It must be given only keys with that prefix.
std::pair<std::string, int64_t> FrequencyOf(const Text& key) {
  const std::vector<std::string> k = Unpack(Text(key.str().substr(5)));
  return {k[0], std::stoll(k[1])};
}

// Indexed by call.kind, so the order has to follow ExtrasCall::Kind exactly.
constexpr const char* kNames[] = {"AddMessageSendInfo",
                                  "UpdateMessageSendInfoTime",
                                  "DeleteMessageSendInfo",
                                  "DeleteMessageSendInfos",
                                  "DeleteAllMessageSendInfos",
                                  "AsynQueryAllMessageSendInfos",
                                  "AddEmojiComment",
                                  "ReplaceEmojiComment",
                                  "DeleteMessageEmojiComments",
                                  "UpdateEmojiCommentCount",
                                  "AsynQueryEmojiCounts",
                                  "Reserved370",
                                  "AddMeetCardEditInfo",
                                  "UpdateMeetCardEditInfo",
                                  "DeleteMeetCardEditInfos",
                                  "AsynQueryAllMeetCardEditInfos",
                                  "InsertSessionTabs",
                                  "UpdateSessionTabs",
                                  "DeleteSessionTabs",
                                  "AsynQueryAllSessionTabs",
                                  "CreatePersonalFolder",
                                  "CreatePersonalFolders",
                                  "DeletePersonalFolder",
                                  "DeletePersonalFolders",
                                  "UpdatePersonalFoldersIndex",
                                  "UpdateFolderMembers",
                                  "UpdateWholePersonalFolder",
                                  "AsynQueryAllPersonalFolders",
                                  "AddSessionFrequency",
                                  "DeleteFrequentlyUsedSessionsBefore",
                                  "AsynQueryFrequentlyUsedSessions"};

// Receives one answer and passes it to Take; the check later reads it from `rows`. The other
// receivers without fields of their own work in the same way.
struct SendsRead : IMessageSendInfoCallBack, Heard<std::vector<MessageSendInfoItem_s>> {
  void OnMessageSendInfosResult(const std::vector<MessageSendInfoItem_s>& found) override { Take(found); }
};
// Keeps what comes along with the reactions too, so that the query can check that its own request
// ID and channel were handed back.
struct EmojisRead : IEmojiCountCallBack, Heard<ReactionsByMessage> {
  void OnEmojiCountsResult(const Text& id, const Text& channel, const ReactionsByMessage& found,
                           bool done) override {
    // The three fields are set before Take, so an answer is not taken while they still hold their
    // initial values.
    requestID = id;
    channelGiven = channel;
    complete = done;
    Take(found);
  }
  Text requestID, channelGiven;
  bool complete = false;
};
struct CardsRead : IMeetCardEditInfoDataCallBack, Heard<std::vector<MeetCardEditInfoItem_s>> {
  void OnMeetCardEditInfosResult(const std::vector<MeetCardEditInfoItem_s>& found) override { Take(found); }
};
struct FoldersRead : IPersonalFolderDataCallBack, Heard<std::list<PersonalFolderItem_s>> {
  void OnPersonalFoldersResult(const std::list<PersonalFolderItem_s>& found) override { Take(found); }
};
struct FrequenciesRead : IFrequentlyUsedSessionDataCallBack, Heard<std::map<Text, SessionFrequencyItem_s>> {
  void OnFrequentlyUsedSessionsResult(const std::map<Text, SessionFrequencyItem_s>& found) override {
    Take(found);
  }
};
struct TabsRead : ISessionTabsDataCallBack, Heard<std::list<SessionTabsItem_s>> {
  void OnSessionTabsResult(const std::list<SessionTabsItem_s>& found) override { Take(found); }
};

}  // namespace

// Fills the arguments of all kinds, apart from the lists of tabs and folders, whose length depends
// on the kind. The offsets added to `serial` give the fields different numbers to draw with.
ExtrasCall DrawExtrasCall(int serial) {
  using X = ExtrasCall;
  ExtrasCall call;
  // The reads of each kind of record have a weight of 2, so drawn runs compare the store with the
  // promises often and not just at the end.
  call.kind = *rc::gen::weightedElement<X::Kind>({{4, X::kAddSend},
                                                  {2, X::kUpdateSendTime},
                                                  {1, X::kDeleteSend},
                                                  {1, X::kDeleteSends},
                                                  {1, X::kDeleteAllSends},
                                                  {2, X::kQuerySends},
                                                  {4, X::kAddEmoji},
                                                  {2, X::kReplaceEmoji},
                                                  {1, X::kDeleteEmojis},
                                                  {2, X::kUpdateEmojiCount},
                                                  {2, X::kQueryEmojis},
                                                  {1, X::kReserved},
                                                  {3, X::kAddCard},
                                                  {2, X::kUpdateCard},
                                                  {1, X::kDeleteCards},
                                                  {2, X::kQueryCards},
                                                  {3, X::kInsertTabs},
                                                  {2, X::kUpdateTabs},
                                                  {1, X::kDeleteTabs},
                                                  {2, X::kQueryTabs},
                                                  {3, X::kCreateFolder},
                                                  {1, X::kCreateFolders},
                                                  {1, X::kDeleteFolder},
                                                  {1, X::kDeleteFolders},
                                                  {1, X::kUpdateFoldersIndex},
                                                  {1, X::kUpdateFolderMembers},
                                                  {1, X::kUpdateWholeFolders},
                                                  {2, X::kQueryFolders},
                                                  {3, X::kAddFrequency},
                                                  {1, X::kDeleteFrequenciesBefore},
                                                  {2, X::kQueryFrequencies}});
  call.message = *GenRecordID(serial, 'm');
  call.session = *GenRecordSession();
  // Two of the values differ by less than a second and so must read back alike; the others include
  // a negative time and both ends of the range.
  call.time = Dvn::Time::FromInternalValue(
      *rc::gen::element<int64_t>(0, 1'000'000, 1'999'999, 1'700'000'000'000'000, -1, INT64_MAX, INT64_MIN));
  // Up to three IDs, since inRange leaves out its upper bound. An empty list is one that the
  // deletes may refuse.
  call.ids = *rc::gen::container<std::vector<Text>>(*rc::gen::inRange(0, 4), GenRecordID(serial + 1, 'm'));
  // "c0" and "C0" differ only in case, so a store that compares channels without regard to it
  // would mix up their reactions.
  call.channel = *rc::gen::weightedOneOf<Text>({{6, rc::gen::element<Text>("c0", "c1", "C0", "it's")},
                                                {1, rc::gen::just(Text())},
                                                {1, rc::gen::just(Text("c0\0x"s))}});
  // "E" and "e" are a pair that differs only in case. The count 0 matters to the count update,
  // which then deletes the reaction.
  call.emoji = {
      .emoji = *rc::gen::weightedOneOf<Text>({{6, rc::gen::element<Text>("+1", "\xF0\x9F\x98\x80", "E")},
                                              {1, rc::gen::just(Text())},
                                              {1, rc::gen::just(Text("e"))},
                                              {1, rc::gen::just(Text("+1\0x"s))}}),
      .first_emoji_t = *GenRecordTime(),
      .count = *rc::gen::element<int64_t>(1, 2, 0, -1, INT64_MAX),
      .contain_mine = *rc::gen::element<int32_t>(0, 1),
      .file_id = *GenRecordField(serial + 2),
      .custom_emoji_name = *GenRecordField(serial + 3)};
  call.writeMine = *rc::gen::arbitrary<bool>();
  call.card = {.message_id = *GenRecordID(serial + 4, 'm'),
               .meet_id = *rc::gen::weightedOneOf<Text>(
                   {{5, rc::gen::element<Text>("meet0", "Meet0", "'; drop table x; --", Text("meet0\0x"s))},
                    {1, rc::gen::just(Text())}}),
               .action_type = *rc::gen::element<int32_t>(0, 1, -1, INT32_MAX, INT32_MIN),
               .thread_id = *rc::gen::element<Text>("", "t0", "T0", Text("t0\0x"s)),
               .thread_t = *GenRecordTime(),
               .thread_owner = *GenRecordField(serial + 5),
               .session_id = *GenRecordSession(),
               .server_time = *GenRecordTime(),
               .session_name = *GenRecordField(serial + 6),
               .session_type = *rc::gen::element<Text>("", "group", Text("g\0x"s))};
  // Kinds that do not take tabs get none and draw nothing for them. The others get 0 to 3, and the
  // empty list is the one case in which a refusal is accepted.
  const int count = call.kind == X::kInsertTabs || call.kind == X::kUpdateTabs || call.kind == X::kDeleteTabs
                        ? *rc::gen::inRange(0, 4)
                        : 0;
  for (int at = 0; at < count; ++at) {
    // Steps of 4 keep the entries' numbers apart: the first uses serial + 7 to 9, the second
    // serial + 11 to 13. Session IDs are drawn independently, so one list may name a session
    // twice.
    call.tabs.push_back({.sessionId = *GenRecordSession(),
                         .session = *GenRecordField(serial + 7 + 4 * at),
                         .tabs = *GenRecordField(serial + 8 + 4 * at),
                         .version = *rc::gen::element<Text>("", "1", "v2", Text("v\0x"s)),
                         .reserved = *GenRecordField(serial + 9 + 4 * at)});
  }
  const bool lists = call.kind == X::kCreateFolders || call.kind == X::kDeleteFolders ||
                     call.kind == X::kUpdateFoldersIndex || call.kind == X::kUpdateWholeFolders;
  // Calls for a single folder read the first element, so outside the list kinds there is always
  // exactly one.
  const int folders = lists ? *rc::gen::inRange(0, 4) : 1;
  for (int at = 0; at < folders; ++at) {
    // Steps of 3 leave the names and members of different entries with different numbers, while
    // the ids may repeat within a list.
    call.folders.push_back(
        {.id = *rc::gen::weightedOneOf<Text>({{6, rc::gen::element<Text>("p0", "p1", "P0", "it's")},
                                              {1, rc::gen::just(Text())},
                                              {1, rc::gen::just(Text("p0\0x"s))}}),
         .name = *GenRecordField(serial + 10 + 3 * at),
         .version = *rc::gen::element<Text>("", "1", "v2", Text("v\0x"s)),
         .ind = *rc::gen::element<int32_t>(0, 1, -1, INT32_MAX, INT32_MIN),
         .members = *GenRecordField(serial + 11 + 3 * at)});
  }
  // Period 1 is listed twice so that uses of one session in one period add up more often. 0 and -1
  // are periods that must be refused.
  call.use = {.sessionID = *GenRecordSession(),
              .collectionDate = *rc::gen::element<int64_t>(1, 1, 2, 3, 0, -1, INT64_MAX)};
  // Reaches below and above the drawn periods, so that a query or delete can cover all of them,
  // some or nearly none.
  call.since = *rc::gen::element<int64_t>(0, 1, 2, 3, 4, INT64_MAX, INT64_MIN);
  return call;
}

// Prints a call with the arguments its kind passes on, so a failing sequence can be read as code.
std::ostream& operator<<(std::ostream& out, const ExtrasCall& call) {
  using X = ExtrasCall;
  out << kNames[call.kind] << "(";
  const auto list = [&](const std::vector<Text>& ids) {
    out << "{";
    // The first element is told by its address to leave out the comma. For an empty list the loop
    // body, and with it front(), is not reached.
    for (const Text& id : ids) out << (&id == &ids.front() ? "" : ", ") << Quoted(id);
    out << "}";
  };
  const EmojiCommentItem_s& e = call.emoji;
  const MeetCardEditInfoItem_s& c = call.card;
  switch (call.kind) {
    case X::kAddSend:
      out << Quoted(call.message) << ", " << Quoted(call.session) << ", " << call.time.ToInternalValue()
          << " us";
      break;
    case X::kUpdateSendTime:
      out << Quoted(call.message) << ", " << call.time.ToInternalValue() << " us";
      break;
    case X::kDeleteSend:
      out << Quoted(call.message);
      break;
    case X::kDeleteSends:
    case X::kDeleteCards:
      list(call.ids);
      break;
    case X::kAddEmoji:
    case X::kReplaceEmoji:
      out << Quoted(call.channel) << ", " << Quoted(call.message) << ", " << Quoted(e.emoji) << ", "
          << e.first_emoji_t;
      // The count is shown for the replace alone, because the add takes none.
      if (call.kind == X::kReplaceEmoji) out << ", count " << e.count;
      out << ", mine " << e.contain_mine << ", " << Quoted(e.file_id) << ", " << Quoted(e.custom_emoji_name);
      break;
    case X::kDeleteEmojis:
      out << Quoted(call.channel) << ", " << Quoted(call.message);
      break;
    case X::kUpdateEmojiCount:
      // "written" tells that the call also passes writeMine, without which the printed `mine` does
      // not reach the record.
      out << Quoted(call.channel) << ", " << Quoted(call.message) << ", " << Quoted(e.emoji) << ", count "
          << e.count << ", mine " << e.contain_mine << (call.writeMine ? ", written" : "");
      break;
    case X::kQueryEmojis:
      out << Quoted(call.channel);
      break;
    case X::kAddCard:
    case X::kUpdateCard:
      out << "{" << Quoted(c.message_id) << ", meet " << Quoted(c.meet_id) << ", action " << c.action_type
          << ", thread " << Quoted(c.thread_id) << " at " << c.thread_t << ", owner "
          << Quoted(c.thread_owner) << ", session " << Quoted(c.session_id) << ", server time "
          << c.server_time << ", " << Quoted(c.session_name) << ", " << Quoted(c.session_type) << "}";
      break;
    case X::kInsertTabs:
    case X::kUpdateTabs:
    case X::kDeleteTabs:
      out << "{";
      for (const SessionTabsItem_s& t : call.tabs) {
        out << (&t == &call.tabs.front() ? "" : ", ") << "{" << Quoted(t.sessionId);
        // A delete passes only the session IDs, so the other drawn fields would mislead in the
        // report.
        if (call.kind != X::kDeleteTabs)
          out << ", " << Quoted(t.session) << ", " << Quoted(t.tabs) << ", " << Quoted(t.version) << ", "
              << Quoted(t.reserved);
        out << "}";
      }
      out << "}";
      break;
    case X::kCreateFolder:
    case X::kCreateFolders:
    case X::kDeleteFolder:
    case X::kDeleteFolders:
    case X::kUpdateFoldersIndex:
    case X::kUpdateFolderMembers:
    case X::kUpdateWholeFolders:
      out << "{";
      for (const PersonalFolderItem_s& f : call.folders) {
        out << (&f == &call.folders.front() ? "" : ", ") << "{" << Quoted(f.id);
        // Both deletes go by id alone, so the rest of the folder is left out of what is printed.
        if (call.kind != X::kDeleteFolder && call.kind != X::kDeleteFolders)
          out << ", " << Quoted(f.name) << ", " << Quoted(f.version) << ", at " << f.ind << ", "
              << Quoted(f.members);
        out << "}";
      }
      out << "}";
      break;
    case X::kAddFrequency:
      out << Quoted(call.use.sessionID) << ", period " << call.use.collectionDate;
      break;
    case X::kDeleteFrequenciesBefore:
    case X::kQueryFrequencies:
      out << call.since;
      break;
    default:
      break;
  }
  return out << ")";
}

// Makes one call on the store and keeps records_, the promises of the queued records, in step with
// it. Accepted writes are entered as queued changes, most of the reads are gathered into a map by
// key and settled, and a refused call changes no promise.
void ChatHost::Extras(const ExtrasCall& call) {
  using X = ExtrasCall;
  const std::string name = kNames[call.kind];
  // False only where `mayRefuse`; true where it must refuse is a failure.
  const auto refused = [&](bool given, bool mayRefuse) {
    // Unlike the contacts' version, this one does not judge a true answer. Cases in which the
    // arguments rule one out check that themselves, before they call this.
    if (given) return false;
    if (!MayFail() && !mayRefuse) RC_FAIL(name + " refused");
    return true;
  };
  // Enters a change for each record of one kind that passes `test`. The functions are taken by
  // value and copied into the queued one, so they do not depend on this call's variables. A record
  // that is absent stays absent, whatever `change` would give.
  const auto changeAll = [&](const char* prefix, std::function<bool(const std::vector<std::string>&)> test,
                             std::function<std::optional<Text>(std::vector<std::string>)> change) {
    for (const Text& key : records_.Keys()) {
      if (!Starts(key, prefix)) continue;
      records_.Queued(key, [=](const std::optional<Text>& before) -> std::optional<Text> {
        if (!before) return before;
        const std::vector<std::string> fields = Unpack(*before);
        return test(fields) ? change(fields) : before;
      });
    }
  };
  // The filter for reads that return a whole kind of record: whatever is stored under the prefix
  // must be in the answer.
  const auto any = [](const std::optional<Text>& stored) { return stored.has_value(); };
  // Tells whether a delete has no ID to work on. An empty list counts, since all_of is true for
  // it; a list of one empty ID and "m0" does not.
  const auto noneLeft = [](const std::vector<Text>& ids) {
    return std::ranges::all_of(ids, [](const Text& id) { return AsStored(id).IsEmpty(); });
  };

  const EmojiCommentItem_s& e = call.emoji;
  const MeetCardEditInfoItem_s& c = call.card;
  // A reaction needs all three parts, judged in stored form: a text that is stored as empty lacks
  // its part just as an empty one does.
  const bool noReaction =
      AsStored(call.channel).IsEmpty() || AsStored(call.message).IsEmpty() || AsStored(e.emoji).IsEmpty();
  switch (call.kind) {
    case X::kAddSend: {
      const bool given = chat()->AddMessageSendInfo(call.message, call.session, call.time);
      const bool lacks = AsStored(call.message).IsEmpty() || AsStored(call.session).IsEmpty();
      if (given && lacks) RC_FAIL(name + " took a message without ID or session");
      if (refused(given, lacks)) return;
      // A message that is there stays, in its place of the queue.
      const Text key = SendKey(call.message);
      // Has to be read before the add is queued below, or the message would seem to have been
      // there already.
      const std::optional<std::optional<Text>> latest = records_.Latest(key);
      if (!latest) {
        // Whether the message was there is in doubt, and with it its place, so the order check
        // must pass over it.
        sendOrder_.erase(key);
      } else if (!*latest) {
        // Only a message known to be absent gets a new number. After adding m0, m1 and m0 again,
        // m0 keeps 1 and m1 has 2, so a read must still give m0 first.
        sendOrder_[key] = ++sendsAdded_;
      }
      records_.Queued(key, Write::kSetIfAbsent, SendText(call.session, call.time));
      return;
    }
    case X::kUpdateSendTime: {
      const bool given = chat()->UpdateMessageSendInfoTime(call.message, call.time);
      if (refused(given, AsStored(call.message).IsEmpty())) return;
      // Replaces the time and keeps the session. A message that is not stored is not created, and
      // sendOrder_ is left alone because a new time does not move a message in the queue.
      records_.Queued(SendKey(call.message),
                      [seconds = N(call.time.ToTimeT())](const std::optional<Text>& before) {
                        if (!before) return before;
                        std::vector<std::string> f = Unpack(*before);
                        f[kSendTime] = seconds;
                        return std::optional<Text>(Pack({f[0], f[1]}));
                      });
      return;
    }
    case X::kDeleteSend:
    case X::kDeleteSends: {
      // The single delete is treated as a list of one, so both kinds share the rules below.
      const std::vector<Text> ids = call.kind == X::kDeleteSend ? std::vector<Text>{call.message} : call.ids;
      const bool given = call.kind == X::kDeleteSend ? chat()->DeleteMessageSendInfo(call.message)
                                                     : chat()->DeleteMessageSendInfos(call.ids);
      if (refused(given, noneLeft(ids))) return;
      for (const Text& id : ids) {
        // Empty IDs in a list are passed over while the rest is deleted. sendOrder_ keeps the old
        // number, which does no harm: adding the message again finds it absent and gives it a new
        // one.
        if (!AsStored(id).IsEmpty()) records_.Queued(SendKey(id), Write::kErase);
      }
      return;
    }
    case X::kDeleteAllSends:
      if (refused(chat()->DeleteAllMessageSendInfos(), false)) return;
      // Matches each send record and turns it into nothing, which is how a queued change erases.
      changeAll(
          "send/", [](const auto&) { return true; }, [](auto) { return std::optional<Text>(); });
      return;
    case X::kQuerySends: {
      auto read = std::make_shared<SendsRead>();
      answers_.push_back(read);
      // False means that there is no answer to judge, so the promises stay as they are.
      if (!HeardBehindTheQueue(name, chat()->AsynQueryAllMessageSendInfos(read.get()), *read)) return;
      std::map<Text, Text> found;
      int64_t last = 0;
      for (const MessageSendInfoItem_s& one : *read->rows) {
        const Text key = SendKey(one.messageID);
        FoundOnce(name, found, key, SendText(one.sessionID, one.timeStamp));
        // In the order in which they were added.
        if (const auto order = sendOrder_.find(key); order != sendOrder_.end()) {
          if (order->second < last) RC_FAIL(name + " gave " + Quoted(one.messageID) + " out of its order");
          last = order->second;
        }
      }
      // The prefix limits the check to send records, so that records of other kinds are not
      // reported as missing.
      SettleFound(name, "send/", found, any);
      return;
    }
    case X::kAddEmoji:
    case X::kReplaceEmoji: {
      const bool replace = call.kind == X::kReplaceEmoji;
      const bool given =
          replace ? chat()->ReplaceEmojiComment(call.channel, call.message, e.emoji, e.first_emoji_t, e.count,
                                                e.contain_mine != 0, e.file_id, e.custom_emoji_name)
                  : chat()->AddEmojiComment(call.channel, call.message, e.emoji, e.first_emoji_t,
                                            e.contain_mine != 0, e.file_id, e.custom_emoji_name);
      if (given && noReaction) RC_FAIL(name + " took a reaction without channel, message or emoji");
      if (refused(given, noReaction)) return;
      // The add has no count to pass, so the promise puts 1 in place of the drawn one. With a
      // drawn count of 2, an add is expected to store 1 and a replace 2.
      EmojiCommentItem_s stored = e;
      if (!replace) stored.count = 1;
      // The message's emoji, of whatever channel, stays where it is added again.
      records_.Queued(EmojiKey(call.message, e.emoji), replace ? Write::kSet : Write::kSetIfAbsent,
                      EmojiText(call.channel, stored));
      Mark(e.file_id);
      Mark(e.custom_emoji_name);
      return;
    }
    case X::kDeleteEmojis: {
      const bool lacks = AsStored(call.channel).IsEmpty() || AsStored(call.message).IsEmpty();
      // The delete needs a channel and a message but no emoji, so noReaction would be too strict
      // here.
      const bool given = chat()->DeleteMessageEmojiComments(call.channel, call.message);
      if (given && lacks) RC_FAIL(name + " answered true without channel or message");
      if (refused(given, lacks)) return;
      for (const Text& key : records_.Keys()) {
        if (!Starts(key, "reaction/")) continue;
        // Cuts the 9 characters of "reaction/" to get at the message and emoji in the key. The
        // channel is not in the key, so it can only be tested on the stored value, in the function
        // queued below.
        const std::vector<std::string> k = Unpack(Text(key.str().substr(9)));
        if (k[0] != S(call.message)) continue;
        records_.Queued(key, [channel = S(call.channel)](const std::optional<Text>& before) {
          // A reaction of the same message in another channel is kept.
          return before && Unpack(*before)[kEmojiChannel] == channel ? std::nullopt : before;
        });
      }
      return;
    }
    case X::kUpdateEmojiCount: {
      const bool given = chat()->UpdateEmojiCommentCount(call.channel, call.message, e.emoji, e.count,
                                                         e.contain_mine != 0, call.writeMine);
      if (given && noReaction) RC_FAIL(name + " took a reaction without channel, message or emoji");
      if (refused(given, noReaction)) return;
      // The function holds copies, also of `e` and `call`, which are references outside it, so it
      // does not depend on the caller's objects.
      records_.Queued(
          EmojiKey(call.message, e.emoji),
          [=, channel = S(call.channel)](const std::optional<Text>& before) -> std::optional<Text> {
            if (!before) return before;
            std::vector<std::string> f = Unpack(*before);
            // The key does not name the channel, so a record of another channel can be found here
            // and must stay as it is.
            if (f[kEmojiChannel] != channel) return before;
            // The count 0 deletes.
            if (e.count == 0) return std::nullopt;
            f[kEmojiCount] = N(e.count);
            // Without writeMine the stored flag is kept: a reaction with count 1 and mine 0,
            // updated to count 2 and mine 1, becomes count 2 and still mine 0.
            if (call.writeMine) f[kEmojiMine] = N(e.contain_mine);
            return Pack({f[0], f[1], f[2], f[3], f[4], f[5], f[6]});
          });
      return;
    }
    case X::kQueryEmojis: {
      auto read = std::make_shared<EmojisRead>();
      answers_.push_back(read);
      // The call is to set this. If it did not, the answer would have to carry "untouched" to pass
      // the check below.
      Text requestID = "untouched";
      const bool given = chat()->AsynQueryEmojiCounts(call.channel, requestID, read.get());
      if (given && AsStored(call.channel).IsEmpty()) RC_FAIL(name + " answered true without channel");
      // The query was rightly refused, so there is no answer to wait for.
      if (!given && AsStored(call.channel).IsEmpty()) return;
      if (!HeardBehindTheQueue(name, given, *read)) return;
      if (read->requestID != requestID) RC_FAIL(name + " handed back another request ID");
      // Compared as it was given and not in stored form, so a channel with a zero byte must come
      // back with it.
      if (read->channelGiven != call.channel) RC_FAIL(name + " handed back another channel");
      if (!read->complete) RC_FAIL(name + " answered incomplete");
      std::map<Text, Text> found;
      for (const auto& [message, reactions] : *read->rows) {
        // The rows carry no channel of their own, so the one asked for is put into their text. A
        // reaction from another channel then disagrees with its promise.
        for (const EmojiCommentItem_s& one : reactions)
          FoundOnce(name, found, EmojiKey(message, one.emoji), EmojiText(call.channel, one));
      }
      // Only promised reactions of this channel have to be in the answer. The channel is tested on
      // the value, since one key may have possible values of different channels.
      SettleFound(name, "reaction/", found, [channel = S(call.channel)](const std::optional<Text>& stored) {
        return stored && Unpack(*stored)[kEmojiChannel] == channel;
      });
      return;
    }
    case X::kReserved:
      // The calls are joined with ||, so a later one is reached only while the earlier ones answer
      // false, as they all should.
      if (chat()->Reserved370() || chat()->Reserved371() || chat()->Reserved372() || chat()->Reserved373())
        RC_FAIL("a reserved call answered true");
      return;
    case X::kAddCard:
    case X::kUpdateCard: {
      const bool add = call.kind == X::kAddCard;
      const bool given = add ? chat()->AddMeetCardEditInfo(c) : chat()->UpdateMeetCardEditInfo(c);
      const bool lacks = AsStored(c.message_id).IsEmpty() || AsStored(c.meet_id).IsEmpty();
      if (given && lacks) RC_FAIL(name + " took a card without message or meeting");
      if (refused(given, lacks)) return;
      // An add leaves a card that is already there as it was, and an update does not create one.
      // Swapping the two modes would change what is expected on a repeated message_id.
      records_.Queued(CardKey(c.message_id), add ? Write::kSetIfAbsent : Write::kUpdate, CardText(c));
      for (const Text* text : {&c.thread_owner, &c.session_name}) Mark(*text);
      return;
    }
    case X::kDeleteCards:
      if (refused(chat()->DeleteMeetCardEditInfos(call.ids), noneLeft(call.ids))) return;
      // The empty IDs of a mixed list name no card, so they get no promise.
      for (const Text& id : call.ids) {
        if (!AsStored(id).IsEmpty()) records_.Queued(CardKey(id), Write::kErase);
      }
      return;
    case X::kQueryCards: {
      auto read = std::make_shared<CardsRead>();
      answers_.push_back(read);
      if (!HeardBehindTheQueue(name, chat()->AsynQueryAllMeetCardEditInfos(read.get()), *read)) return;
      std::map<Text, Text> found;
      for (const MeetCardEditInfoItem_s& one : *read->rows) {
        // Oldest first.
        if (&one != &read->rows->front() && (&one)[-1].server_time > one.server_time)
          RC_FAIL(name + " gave " + Quoted(one.message_id) + " out of its order");
        FoundOnce(name, found, CardKey(one.message_id), CardText(one));
      }
      SettleFound(name, "card/", found, any);
      return;
    }
    case X::kInsertTabs:
    case X::kUpdateTabs:
    case X::kDeleteTabs: {
      // The calls take std::list while the drawn tabs are in a vector, hence the copies; the
      // delete gets the session IDs alone.
      const std::list<SessionTabsItem_s> tabs(call.tabs.begin(), call.tabs.end());
      std::list<Text> ids;
      for (const SessionTabsItem_s& t : call.tabs) ids.push_back(t.sessionId);
      const bool given = call.kind == X::kInsertTabs   ? chat()->InsertSessionTabs(tabs)
                         : call.kind == X::kUpdateTabs ? chat()->UpdateSessionTabs(tabs)
                                                       : chat()->DeleteSessionTabs(ids);
      // Only an empty list may be refused. Entries with an empty session ID give no right to
      // refuse and get a promise under the empty ID.
      if (refused(given, call.tabs.empty())) return;
      // Entries are promised in list order, so when an insert names a session twice, with version
      // "1" and then "v2", "v2" is expected.
      for (const SessionTabsItem_s& t : call.tabs) {
        const Text key = TabsKey(t.sessionId);
        if (call.kind == X::kInsertTabs) {
          records_.Queued(key, Write::kSet, TabsText(t));
        } else if (call.kind == X::kUpdateTabs) {
          // Everything but `session`.
          records_.Queued(key, [text = TabsText(t)](const std::optional<Text>& before) {
            if (!before) return before;
            std::vector<std::string> f = Unpack(text);
            return std::optional<Text>(Pack({Unpack(*before)[0], f[1], f[2], f[3], f[4]}));
          });
        } else {
          records_.Queued(key, Write::kErase);
        }
        for (const Text* text : {&t.session, &t.tabs, &t.reserved}) Mark(*text);
      }
      // The list is one write.
      return;
    }
    case X::kQueryTabs: {
      auto read = std::make_shared<TabsRead>();
      answers_.push_back(read);
      if (!HeardBehindTheQueue(name, chat()->AsynQueryAllSessionTabs(read.get()), *read)) return;
      std::map<Text, Text> found;
      for (const SessionTabsItem_s& one : *read->rows)
        FoundOnce(name, found, TabsKey(one.sessionId), TabsText(one));
      SettleFound(name, "tabs/", found, any);
      return;
    }
    case X::kCreateFolder:
    case X::kCreateFolders:
    case X::kDeleteFolder:
    case X::kDeleteFolders:
    case X::kUpdateFoldersIndex:
    case X::kUpdateFolderMembers:
    case X::kUpdateWholeFolders: {
      const std::list<PersonalFolderItem_s> folders(call.folders.begin(), call.folders.end());
      const PersonalFolderItem_s& f = call.folders.front();
      std::list<Text> ids;
      for (const PersonalFolderItem_s& one : call.folders) ids.push_back(one.id);
      bool given = false;
      // For the calls that take a list, a list of one may be refused but need not be, and so may
      // an empty one; two or three folders have to be taken. The cases below override this for
      // some of the single calls.
      bool mayRefuse = call.folders.size() == 1 && call.kind != X::kDeleteFolder &&
                       call.kind != X::kCreateFolder && call.kind != X::kUpdateFolderMembers;
      mayRefuse = mayRefuse || call.folders.empty();
      switch (call.kind) {
        case X::kCreateFolder: {
          // It needs an id and a name.
          const bool lacks = AsStored(f.id).IsEmpty() || AsStored(f.name).IsEmpty();
          given = chat()->CreatePersonalFolder(f);
          if (given && lacks) RC_FAIL(name + " took a folder without id or name");
          mayRefuse = lacks;
          break;
        }
        case X::kCreateFolders:
          given = chat()->CreatePersonalFolders(folders);
          break;
        case X::kDeleteFolder:
          // mayRefuse stays false here, so a delete must be accepted even for an empty id.
          given = chat()->DeletePersonalFolder(f.id);
          break;
        case X::kDeleteFolders:
          given = chat()->DeletePersonalFolders(ids);
          break;
        case X::kUpdateFoldersIndex:
          given = chat()->UpdatePersonalFoldersIndex(folders);
          break;
        case X::kUpdateFolderMembers:
          // Only the id, members and version are passed, so the drawn name and position cannot
          // reach the stored folder.
          given = chat()->UpdateFolderMembers({.id = f.id, .members = f.members, .version = f.version});
          mayRefuse = AsStored(f.id).IsEmpty();
          break;
        default:
          given = chat()->UpdateWholePersonalFolder(folders);
          break;
      }
      if (refused(given, mayRefuse)) return;
      // The single calls run the loop over one copied folder and the others over the drawn list.
      // The conditional yields a temporary vector, which the range-for keeps alive until the loop
      // ends.
      for (const PersonalFolderItem_s& one : call.kind == X::kCreateFolder || call.kind == X::kDeleteFolder ||
                                                     call.kind == X::kUpdateFolderMembers
                                                 ? std::vector<PersonalFolderItem_s>{f}
                                                 : call.folders) {
        const Text key = FolderKey(one.id);
        const Text text = FolderText(one);
        switch (call.kind) {
          case X::kCreateFolder:
          case X::kCreateFolders:
            // Creating replaces.
            records_.Queued(key, Write::kSet, text);
            break;
          case X::kDeleteFolder:
          case X::kDeleteFolders:
            records_.Queued(key, Write::kErase);
            break;
          case X::kUpdateFoldersIndex:
            // Everything but the members.
            records_.Queued(key, [text](const std::optional<Text>& before) {
              if (!before) return before;
              std::vector<std::string> n = Unpack(text);
              return std::optional<Text>(Pack({n[0], n[1], n[2], n[3], Unpack(*before)[kFolderMembers]}));
            });
            break;
          case X::kUpdateFolderMembers:
            // The reverse of the index update: the stored text is the base, and just the version
            // and members are taken from the new one, so the name and position survive.
            records_.Queued(key, [text](const std::optional<Text>& before) {
              if (!before) return before;
              std::vector<std::string> b = Unpack(*before);
              const std::vector<std::string> n = Unpack(text);
              b[kFolderVersion] = n[kFolderVersion];
              b[kFolderMembers] = n[kFolderMembers];
              return std::optional<Text>(Pack({b[0], b[1], b[2], b[3], b[4]}));
            });
            break;
          default:
            // The remaining kind, the whole update, takes all the fields including the members,
            // but like the other updates it is not a creation.
            records_.Queued(key, Write::kUpdate, text);
            break;
        }
        Mark(one.name);
        Mark(one.members);
      }
      return;
    }
    case X::kQueryFolders: {
      auto read = std::make_shared<FoldersRead>();
      answers_.push_back(read);
      if (!HeardBehindTheQueue(name, chat()->AsynQueryAllPersonalFolders(read.get()), *read)) return;
      std::map<Text, Text> found;
      for (const PersonalFolderItem_s& one : *read->rows)
        FoundOnce(name, found, FolderKey(one.id), FolderText(one));
      // A folder that is promised but missing from the answer is found here as well, not just one
      // with wrong fields.
      SettleFound(name, "folder/", found, any);
      return;
    }
    case X::kAddFrequency: {
      // The periods count from 1.
      const bool lacks = AsStored(call.use.sessionID).IsEmpty() || call.use.collectionDate < 1;
      const bool given = chat()->AddSessionFrequency(call.use);
      if (given && lacks) RC_FAIL(name + " took a use without session or period");
      if (refused(given, lacks)) return;
      // The stored value is a bare number, not a packed text, which the query below relies on when
      // it reads it with stoll. The first use gives 1, and each further use in the same period
      // adds 1.
      records_.Queued(FrequencyKey(call.use.sessionID, call.use.collectionDate),
                      [](const std::optional<Text>& before) {
                        return std::optional<Text>(N(before ? std::stoll(before->str()) + 1 : 1));
                      });
      return;
    }
    case X::kDeleteFrequenciesBefore:
      // Any bound is valid, so a refusal can only come from a fault.
      if (refused(chat()->DeleteFrequentlyUsedSessionsBefore(call.since), false)) return;
      for (const Text& key : records_.Keys()) {
        // The bound itself is kept: with `since` 2 the uses of period 1 go and those of period 2
        // stay.
        if (Starts(key, "freq/") && FrequencyOf(key).second < call.since) records_.Queued(key, Write::kErase);
      }
      return;
    // This answer sums over several records, so it cannot be settled key by key like the others.
    // The expected totals are built from the promises first and then compared in both directions.
    case X::kQueryFrequencies: {
      auto read = std::make_shared<FrequenciesRead>();
      answers_.push_back(read);
      if (!HeardBehindTheQueue(name, chat()->AsynQueryFrequentlyUsedSessions(call.since, read.get()), *read))
        return;
      // Each session with its uses in the periods from `since` on, where they are known; none without.
      std::map<std::string, std::optional<int64_t>> sums;
      // The sessions that may be in the answer at all, kept apart from the sums because a session
      // in doubt has no sum and may still appear.
      std::set<std::string> mayHave;
      for (const Text& key : records_.Keys()) {
        if (!Starts(key, "freq/")) continue;
        const auto [session, period] = FrequencyOf(key);
        // The lower bound is included. With 2 uses in period 1 and 1 in period 2, `since` 1 gives
        // 3 and `since` 2 gives 1.
        if (period < call.since) continue;
        const std::set<std::optional<Text>> values = records_.Possible(key);
        // try_emplace starts a session at 0 and leaves an existing entry alone, so a total already
        // unset by a doubtful period is not revived by a later one.
        auto& sum = sums.try_emplace(session, 0).first->second;
        // A single possible value means that the record is known, be it a number or absent. An
        // absent one adds nothing.
        if (values.size() != 1) {
          sum.reset();
        } else if (*values.begin() && sum) {
          *sum += std::stoll((*values.begin())->str());
        }
        if (std::ranges::any_of(values, [](const auto& v) { return v.has_value(); })) mayHave.insert(session);
      }
      for (const auto& [session, total] : *read->rows) {
        // The session is given both as the map's key and inside the item, and the two have to
        // agree.
        if (total.sessionID != session)
          RC_FAIL(name + " gave " + Quoted(total.sessionID) + " under " + Quoted(session));
        if (!mayHave.contains(session.str()))
          RC_FAIL(name + " gave " + Quoted(session) + " " + N(total.frequency) + " uses, promised none");
        // The entry exists already: a session gets into mayHave only after it has got one in
        // `sums`.
        const auto sum = sums[session.str()];
        if (sum && *sum != total.frequency)
          RC_FAIL(name + " gave " + Quoted(session) + " " + N(total.frequency) + " uses, promised " +
                  N(*sum));
      }
      for (const auto& [session, sum] : sums) {
        // Only a known total above 0 must be in the answer. Where the uses are known to be deleted
        // the total is 0 and the session may be missing.
        if (sum && *sum > 0 && !read->rows->contains(Text(session)))
          RC_FAIL(name + " left out " + Quoted(Text(session)) + ", promised " + N(*sum) + " uses");
      }
      return;
    }
  }
}

// Reads back each kind of record, so that what earlier calls promised is checked even if no drawn
// read followed.
void ChatHost::CheckAllExtras() {
  for (const ExtrasCall::Kind kind :
       {ExtrasCall::kQuerySends, ExtrasCall::kQueryCards, ExtrasCall::kQueryTabs, ExtrasCall::kQueryFolders})
    Extras({.kind = kind});
  // Periods below 1 are refused when they are added, so starting at 1 covers all that can be
  // stored.
  Extras({.kind = ExtrasCall::kQueryFrequencies, .since = 1});
  // Reactions can only be read by channel, so each drawn channel is asked for in turn. The empty
  // one checks that the query refuses it.
  for (const char* channel : {"c0", "c1", "C0", "it's", ""})
    Extras({.kind = ExtrasCall::kQueryEmojis, .channel = Text(channel)});
}

}  // namespace qoro_data::test
