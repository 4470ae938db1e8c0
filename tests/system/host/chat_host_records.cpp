// The chat host's small records: drafts and reply drafts, and the session list.
#include <algorithm>
#include <list>
#include <memory>

#include "system/host/chat_host.h"

namespace qoro_data::test {
namespace {

// Makes one draft, reply draft or session call on the chat and keeps in records_ what its answer
// promises about the stored data. In Drafts and Sessions the chat is called first; an accepted
// write then queues a packed text, or a function from the old text to the new, under a "draft/",
// "reply/" or "session/" key. Reads pack what came back in the same field order and settle it
// against records_ key by key, and a mismatch ends the case through RC_FAIL. Where MayFail()
// holds, refusals are let through and uncertain outcomes are put in doubt. The stream operators
// print a call with its arguments for failure messages.
std::string S(const Text& text) { return text.str(); }
std::string N(int64_t number) { return std::to_string(number); }

// What a store keeps of a draft: its texts up to their first zero byte.
DraftItem_s StoredDraft(DraftItem_s d) {
  // These are all the text fields that DraftText packs, and DraftText cuts nothing itself. A text
  // field added there has to be added here too, or a promise would hold bytes behind a zero byte
  // that this function says are not kept.
  for (Text* text : {&d.draftId, &d.sessionId, &d.threadId, &d.threadOwner, &d.draftJson,
                     &d.inputs.giphyIDListJson, &d.inputs.msgAtInfoListJson, &d.inputs.msgInputsExtJson})
    *text = AsStored(*text);
  return d;
}

// A draft as it reads back, and as the promises keep it: its session and thread first.
Text DraftText(const DraftItem_s& d) {
  const DraftInputs_s& i = d.inputs;
  // DraftOf takes fields 0 and 1 by position; the others are compared only as part of the whole
  // text. Promises and read-backs both pass through here, so a field added to this list is
  // compared from then on.
  return Pack({S(d.sessionId),         S(d.threadId),         S(d.draftId),           N(d.draftType),
               N(d.threadServerTime),  S(d.threadOwner),      N(d.createdTime),       N(d.lastEditedTime),
               N(d.activeDraft),       S(d.draftJson),        N(d.serverCreatedTime), N(d.serverModifiedTime),
               N(d.isCloudEnabled),    N(i.msgType),          N(i.isScreenShot),      S(i.giphyIDListJson),
               S(i.msgAtInfoListJson), S(i.msgInputsExtJson), N(d.draftSyncStage),    N(d.errorCode),
               N(d.scheduledTime),     N(d.isLegacyDraft)});
}

// A stored draft of this session, and of this thread where one is given.
bool DraftOf(const std::optional<Text>& stored, const Text& session, const std::optional<Text>& thread) {
  // No stored draft belongs to no session, so callers may pass the state of an erased key without
  // checking it first.
  if (!stored) return false;
  const std::vector<std::string> f = Unpack(*stored);
  // Without a thread, all drafts of the session match. A thread that is given but empty is still
  // compared: it matches only drafts whose own thread is empty. The arguments are cut like the
  // stored fields, so an ID with a zero byte in it still finds its draft.
  return f[0] == AsStored(session).str() && (!thread || f[1] == AsStored(*thread).str());
}

// The ID is cut before it becomes a key, so two IDs that differ only behind a zero byte share one
// record, and the later write replaces the earlier.
Text DraftKey(const Text& id) { return "draft/" + AsStored(id); }

// Cuts its texts itself, unlike DraftText, so given and read-back items can both be passed as they
// are. The users of Unpack rely on the channel being field 0 and the time being field 3.
Text ReplyText(const ReplyDraftItem_s& r) {
  return Pack({S(AsStored(r.channel)), S(AsStored(r.thread)), S(AsStored(r.draft)), N(r.draftTime)});
}
// The channel is not part of the key: a thread has one reply draft at a time, and setting one for
// another channel replaces it. Whoever cares about the channel has to look at field 0 of the
// record.
Text ReplyKey(const Text& thread) { return "reply/" + AsStored(thread); }

// Indexed by DraftCall's kind, so the names must stay in the order of its enumerators; a new kind
// needs its name at the same place.
constexpr const char* kDraftNames[] = {
    "StoreMessageDraft", "AsynWriteDrafts",     "DeleteDrafts",       "DeleteSessionDrafts",
    "DeleteDraft",       "DeleteDraftByID",     "QueryAllDrafts",     "QuerySessionDrafts",
    "QueryDraft",        "QueryDraftByID",      "AsynQueryAllDrafts", "SetReplyDraft",
    "QueryReplyDrafts",  "QueryAllReplyDrafts", "DeleteReplyDrafts",  "DeleteReplyDraftsBefore"};

// Keeps the latest answer and counts the surplus ones, so that a second answer can be reported
// instead of passing unnoticed.
struct DraftsRead : IDraftReadCallBack {
  void OnDraftsResult(const std::list<DraftItem_s>& found) override {
    if (drafts) ++more;
    drafts = found;
  }
  // Empty until the callback runs, which tells "never answered" apart from an answer with an empty
  // list.
  std::optional<std::list<DraftItem_s>> drafts;
  int more = 0;
};

// Counts instead of setting a flag, since the write must be answered exactly once: both 0 and 2
// are failures.
struct DraftsWritten : IDraftWriteCallBack {
  void OnDraftsWritten() override { ++heard; }
  int heard = 0;
};

// A draft that a read leaves as it is.
const DraftItem_s kUntouched{.draftId = "untouched", .draftJson = "untouched"};

// A session as it reads back, and as the promises keep it.
Text SessionText(const MMSessionItem_s& s) {
  // The texts are cut here, so the same function serves for a session that is given and one that
  // is read back. Field 6 is readedMsgTime, which kReadUpTo names; moving the fields means
  // changing that constant.
  return Pack({S(AsStored(s.sessionID)), N(s.isGroup), N(s.lastUpdateTime), S(AsStored(s.lastMsgID)),
               S(AsStored(s.reserveStr)), N(s.unreadMsgCount), N(s.readedMsgTime), N(s.lastMsgDraftTime)});
}
Text SessionKey(const Text& id) { return "session/" + AsStored(id); }
// Place of readedMsgTime in SessionText, counted from 0.
constexpr size_t kReadUpTo = 6;

// Indexed by SessionCall's kind, and bound to the order of its enumerators in the same way as
// kDraftNames.
constexpr const char* kSessionNames[] = {
    "AddSession",    "UpdateSession",      "DeleteAllSessions",     "QueryAllSessions",
    "DeleteSession", "MarkSessionAllRead", "MarkSessionReadInRange"};

}  // namespace

// Prints only the arguments that the kind of call uses, so fields that are set but play no part do
// not mislead the reader of a failure.
std::ostream& operator<<(std::ostream& out, const DraftCall& call) {
  out << kDraftNames[call.kind] << "(";
  const auto draft = [&](const DraftItem_s& d) {
    out << "{" << Quoted(d.draftId) << ", session " << Quoted(d.sessionId) << ", thread "
        << Quoted(d.threadId) << ", " << Quoted(d.draftJson) << ", owner " << Quoted(d.threadOwner)
        << ", type " << d.draftType << ", edited " << d.lastEditedTime << ", legacy " << d.isLegacyDraft
        << "}";
  };
  // Most kinds read their IDs from the first draft. An empty list stands for a draft with default
  // values, so front() is not called on it.
  const DraftItem_s first = call.drafts.empty() ? DraftItem_s{} : call.drafts.front();
  switch (call.kind) {
    case DraftCall::kStore:
      draft(first);
      break;
    case DraftCall::kWriteAll:
    case DraftCall::kDeleteSome:
      for (const DraftItem_s& d : call.drafts) {
        // Compares addresses, not values: a draft equal to the first one still gets its comma.
        if (&d != &call.drafts.front()) out << ", ";
        draft(d);
      }
      break;
    case DraftCall::kDeleteSession:
    case DraftCall::kQuerySession:
      out << Quoted(first.sessionId);
      break;
    case DraftCall::kDelete:
    case DraftCall::kQuery:
      out << Quoted(first.sessionId) << ", " << Quoted(first.threadId);
      break;
    case DraftCall::kDeleteByID:
    case DraftCall::kQueryByID:
      out << Quoted(first.draftId);
      break;
    case DraftCall::kSetReply:
      out << Quoted(call.reply.channel) << ", " << Quoted(call.reply.thread) << ", "
          << Quoted(call.reply.draft) << ", " << call.reply.draftTime;
      break;
    case DraftCall::kQueryReplies:
    case DraftCall::kDeleteReplies:
      out << Quoted(call.reply.channel);
      break;
    case DraftCall::kDeleteRepliesBefore:
      out << call.before;
      break;
    // The kinds without arguments print just their name and empty brackets.
    default:
      break;
  }
  return out << ")";
}

// Each case makes the call, judges its answer, and only then changes or checks records_. A refused
// write that returns early leaves the promises as they were. The single-draft kinds take their IDs
// from the first draft of the list.
void ChatHost::Drafts(const DraftCall& call) {
  const std::string name = kDraftNames[call.kind];
  const DraftItem_s first = call.drafts.empty() ? DraftItem_s{} : call.drafts.front();
  // True means that the case should stop. A refusal fails the test unless a fault may be at work
  // or the arguments themselves allow it, which the case says through `mayRefuse`.
  const auto refused = [&](bool given, bool mayRefuse) {
    if (given) return false;
    if (!MayFail() && !mayRefuse) RC_FAIL(name + " refused");
    return true;
  };
  // The queued deletes of every draft that `test` picks.
  const auto deleteDrafts = [&](std::function<bool(const std::optional<Text>&)> test) {
    for (const Text& key : records_.Keys()) {
      if (!key.str().starts_with("draft/")) continue;
      // The function holds its own copy of `test`, so it does not depend on this call's locals
      // still being there when it runs. It decides on the state it is handed, not on the one seen
      // while the keys were listed; a draft that does not match passes through unchanged.
      records_.Queued(key, [test](const std::optional<Text>& before) -> std::optional<Text> {
        return test(before) ? std::nullopt : before;
      });
    }
  };
  const auto deleteThread = [&](const DraftItem_s& d) {
    // Session and thread are copied into the function for the same reason. The draft's own ID
    // plays no part: every draft of that session and thread goes.
    deleteDrafts([session = d.sessionId, thread = d.threadId](const auto& stored) {
      return DraftOf(stored, session, thread);
    });
  };
  // The counterpart of `refused` for reads: true means there is nothing to compare, and no
  // argument excuses the false answer here. Cases where one does handle it before they get here.
  const auto readFailed = [&](bool read) {
    if (read) return false;
    if (!MayFail()) RC_FAIL(name + " gave false");
    return true;
  };
  switch (call.kind) {
    case DraftCall::kStore: {
      const bool given = chat()->StoreMessageDraft(first);
      // A draft needs its session, and one without text deletes its thread's.
      if (refused(given, first.sessionId.IsEmpty())) return;
      if (first.sessionId.IsEmpty()) RC_FAIL(name + " took a draft without session");
      // Judged on the text as given, before it is cut. This is the one write of a draft where
      // missing text means deletion; kWriteAll stores such a draft.
      if (first.draftJson.IsEmpty()) {
        deleteThread(first);
      } else {
        records_.Queued(DraftKey(first.draftId), Write::kSet, DraftText(StoredDraft(first)));
        Mark(first.draftJson);
      }
      return;
    }
    case DraftCall::kWriteAll: {
      auto written = std::make_shared<DraftsWritten>();
      // The chat gets a raw pointer, so answers_ takes a share first and the callback object
      // outlives this block.
      answers_.push_back(written);
      const bool given = chat()->AsynWriteDrafts({call.drafts.begin(), call.drafts.end()}, written.get());
      // True for an empty list as well, so that call has to be refused just like one in which
      // every draft lacks its session.
      const bool none =
          std::ranges::none_of(call.drafts, [](const auto& d) { return !d.sessionId.IsEmpty(); });
      if (given && none) RC_FAIL(name + " answered true with no draft to write");
      if (refused(given, none)) return;
      // Those without a session are left out; the others are stored as they are, also without text.
      for (const DraftItem_s& d : call.drafts) {
        if (d.sessionId.IsEmpty()) continue;
        records_.Queued(DraftKey(d.draftId), Write::kSet, DraftText(StoredDraft(d)));
        Mark(d.draftJson);
      }
      // The count below means something only once the workers are through, so the wait must come
      // before `heard` is read.
      WaitForWorkers();
      if (MayFail()) {
        // With a possible fault even an accepted write may not have landed, and the callback count
        // is not checked. The promises made above stay, but in doubt.
        records_.InDoubt();
        return;
      }
      if (written->heard != 1) RC_FAIL(name + " called back " + N(written->heard) + " times");
      // Reached only after exactly one callback and without possible faults, so what was queued up
      // to here counts as written.
      records_.Committed();
      return;
    }
    case DraftCall::kDeleteSome: {
      // This answer does not go through `refused`, because false does not end the case: with three
      // drafts of which one lacks its session, false is right and the other two are still deleted.
      const bool given = chat()->DeleteDrafts({call.drafts.begin(), call.drafts.end()});
      const bool lacks =
          std::ranges::any_of(call.drafts, [](const auto& d) { return d.sessionId.IsEmpty(); });
      if (given && lacks) RC_FAIL(name + " answered true for a draft without session");
      if (!given && !lacks && !MayFail()) RC_FAIL(name + " refused");
      // False for one without session; each of the others is deleted all the same.
      for (const DraftItem_s& d : call.drafts) {
        if (!d.sessionId.IsEmpty()) deleteThread(d);
      }
      // Where a fault refused one, the others may have been queued or not.
      if (!given && MayFail()) records_.InDoubt();
      return;
    }
    case DraftCall::kDeleteSession: {
      if (refused(chat()->DeleteSessionDrafts(first.sessionId), false)) return;
      // An empty session picks every stored draft. Any other picks its own drafts, in whatever
      // thread they are.
      deleteDrafts([session = first.sessionId](const auto& stored) {
        return stored && (session.IsEmpty() || DraftOf(stored, session, std::nullopt));
      });
      return;
    }
    case DraftCall::kDelete:
      if (refused(chat()->DeleteDraft(first.sessionId, first.threadId), first.sessionId.IsEmpty())) return;
      if (first.sessionId.IsEmpty()) RC_FAIL(name + " answered true without session");
      deleteThread(first);
      return;
    case DraftCall::kDeleteByID:
      if (refused(chat()->DeleteDraftByID(first.draftId), first.draftId.IsEmpty())) return;
      // Goes by key alone, so the draft is erased whatever session or thread its record names.
      records_.Queued(DraftKey(first.draftId), Write::kErase);
      return;
    case DraftCall::kQueryAll:
    case DraftCall::kPostedQueryAll:
      // Both kinds first make the direct read; the posted one then reads again through the
      // callback and settles the same keys a second time.
      CheckAllDrafts();
      if (call.kind == DraftCall::kQueryAll) return;
      {
        auto read = std::make_shared<DraftsRead>();
        answers_.push_back(read);
        const bool posted = chat()->AsynQueryAllDrafts(read.get());
        WaitForWorkers();
        // Two different failures meet here: the call was not accepted, or it was and no result
        // came. Either is let through only where a fault is possible, and then what was queued is
        // in doubt.
        if (!posted || !read->drafts) {
          if (!MayFail()) RC_FAIL(posted ? name + " never answered" : name + " refused");
          records_.InDoubt();
          return;
        }
        if (read->more) RC_FAIL(name + " answered more than once");
        // Behind every queued write.
        if (MayFail()) {
          records_.InDoubt();
        } else {
          // This must come before the drafts are settled below, since the posted read ran after
          // the queued writes and so shows their outcome.
          records_.Committed();
        }
        std::map<Text, Text> found;
        for (const DraftItem_s& d : *read->drafts) {
          // The key is made from the cut ID, so a failed insertion means that two results stand
          // for the same record.
          if (!found.emplace(DraftKey(d.draftId), DraftText(d)).second)
            RC_FAIL(name + " found " + Quoted(d.draftId) + " twice");
        }
        // Promised and found keys are both needed. With "a" and "b" promised and "b" and "c"
        // found, "a" is settled as missing, "b" with its text, and "c" as a draft nobody promised;
        // either set alone would overlook one of them.
        std::set<Text> all = records_.Keys();
        for (const auto& [key, text] : found) all.insert(key);
        for (const Text& key : all) {
          if (!key.str().starts_with("draft/")) continue;
          const auto hit = found.find(key);
          const std::optional<Text> shown = hit == found.end() ? std::nullopt : std::optional(hit->second);
          if (!records_.Settle(key, shown))
            RC_FAIL(name + " of " + Quoted(key) + " found " + Shown(shown) + ", promised " +
                    Shown(records_, key));
        }
      }
      return;
    case DraftCall::kQuerySession: {
      // It appends.
      std::list<DraftItem_s> drafts = {kUntouched};
      const bool read = chat()->QuerySessionDrafts(first.sessionId, drafts);
      if (drafts.empty() || drafts.front() != kUntouched) RC_FAIL(name + " did not append");
      // Without a session, false is a proper answer, but then the marker must be all that the list
      // holds.
      if (!read && first.sessionId.IsEmpty()) {
        if (drafts.size() != 1) RC_FAIL(name + " gave false and read drafts");
        return;
      }
      if (readFailed(read)) return;
      drafts.pop_front();
      std::map<Text, Text> found;
      for (const DraftItem_s& d : drafts) {
        if (!found.emplace(DraftKey(d.draftId), DraftText(d)).second)
          RC_FAIL(name + " found " + Quoted(d.draftId) + " twice");
      }
      std::set<Text> all = records_.Keys();
      for (const auto& [key, text] : found) all.insert(key);
      for (const Text& key : all) {
        if (!key.str().starts_with("draft/")) continue;
        const auto hit = found.find(key);
        const std::optional<Text> shown = hit == found.end() ? std::nullopt : std::optional(hit->second);
        // Every draft of the session, and nothing else.
        const auto agrees = [&](const std::optional<Text>& stored) {
          // A state in which the draft belongs to this session must be shown exactly as stored. A
          // state in which it is gone or belongs to another session must show nothing.
          return DraftOf(stored, first.sessionId, std::nullopt) ? shown == stored : !shown;
        };
        if (!records_.SettleBy(key, true, agrees))
          RC_FAIL(name + " of " + Quoted(key) + " found " + Shown(shown) + ", promised " +
                  Shown(records_, key));
      }
      return;
    }
    case DraftCall::kQuery:
    case DraftCall::kQueryByID: {
      const bool byID = call.kind == DraftCall::kQueryByID;
      // Starting from a known draft tells two answers apart: true with the draft unchanged means
      // that none was found, and false must leave it unchanged too.
      DraftItem_s draft = kUntouched;
      const bool read = byID ? chat()->QueryDraftByID(first.draftId, draft)
                             : chat()->QueryDraft(first.sessionId, first.threadId, 0, draft);
      const bool mayRefuse = byID ? first.draftId.IsEmpty() : first.sessionId.IsEmpty();
      if (!read && draft != kUntouched) RC_FAIL(name + " gave false and changed the draft");
      if (!read && mayRefuse) return;
      if (readFailed(read)) return;
      // By ID it is enough that the key holds a draft, as the key already is the ID. Otherwise
      // session and thread must both fit, and an empty thread fits only drafts without one.
      const auto matches = [&](const std::optional<Text>& stored) {
        return byID ? stored.has_value() : DraftOf(stored, first.sessionId, first.threadId);
      };
      if (draft == kUntouched) {
        // None is stored there.
        for (const Text& key : byID ? std::set<Text>{DraftKey(first.draftId)} : records_.Keys()) {
          if (!key.str().starts_with("draft/")) continue;
          if (!records_.SettleBy(key, false, matches))
            RC_FAIL(name + " found none, promised " + Quoted(key) + " " + Shown(records_, key));
        }
        return;
      }
      // Only the draft that came back is settled. Where several drafts share a session and thread,
      // any of them is accepted as long as its text is the promised one.
      const Text key = DraftKey(draft.draftId);
      if (byID && key != DraftKey(first.draftId)) RC_FAIL(name + " found " + Quoted(draft.draftId));
      const Text shown = DraftText(draft);
      if (!records_.SettleBy(key, true,
                             [&](const auto& stored) { return matches(stored) && stored == shown; }))
        RC_FAIL(name + " found " + Shown(shown) + ", promised " + Shown(records_, key));
      return;
    }
    case DraftCall::kSetReply: {
      const ReplyDraftItem_s& r = call.reply;
      const bool given = chat()->SetReplyDraft(r.channel, r.thread, r.draft, r.draftTime);
      const bool lacks = r.channel.IsEmpty() || r.thread.IsEmpty();
      if (given && lacks) RC_FAIL(name + " answered true without channel or thread");
      if (refused(given, lacks)) return;
      // Emptiness is judged after cutting, so a text that begins with a zero byte deletes as well.
      if (AsStored(r.draft).IsEmpty()) {
        // Deletes the thread's draft of that channel.
        records_.Queued(ReplyKey(r.thread),
                        [channel = AsStored(r.channel)](const std::optional<Text>& before) {
                          // As the key is the thread alone, the channel has to be compared here.
                          // If channel "a" holds the draft of thread "t", an empty text for
                          // channel "b" and thread "t" leaves it in place.
                          return before && Unpack(*before)[0] == channel.str() ? std::nullopt : before;
                        });
      } else {
        records_.Queued(ReplyKey(r.thread), Write::kSet, ReplyText(r));
        Mark(r.draft);
      }
      return;
    }
    case DraftCall::kQueryReplies:
    case DraftCall::kQueryAllReplies: {
      const bool all = call.kind == DraftCall::kQueryAllReplies;
      // They append.
      std::vector<ReplyDraftItem_s> drafts = {{.channel = "held"}};
      const bool read =
          all ? chat()->QueryAllReplyDrafts(drafts) : chat()->QueryReplyDrafts(call.reply.channel, drafts);
      if (drafts.empty() || drafts.front().channel != Text("held")) RC_FAIL(name + " did not append");
      if (!read && !all && call.reply.channel.IsEmpty()) return;
      if (readFailed(read)) return;
      std::map<Text, Text> found;
      // Starts behind the marker at 0, which stays in the list but must not count as a found
      // draft.
      for (size_t at = 1; at < drafts.size(); ++at) {
        if (!found.emplace(ReplyKey(drafts[at].thread), ReplyText(drafts[at])).second)
          RC_FAIL(name + " found thread " + Quoted(drafts[at].thread) + " twice");
      }
      std::set<Text> keys = records_.Keys();
      for (const auto& [key, text] : found) keys.insert(key);
      const std::string channel = AsStored(call.reply.channel).str();
      for (const Text& key : keys) {
        if (!key.str().starts_with("reply/")) continue;
        const auto hit = found.find(key);
        const std::optional<Text> shown = hit == found.end() ? std::nullopt : std::optional(hit->second);
        const auto agrees = [&](const std::optional<Text>& stored) {
          // The whole `||` is the condition of the `?`. A reply draft that the call covers must be
          // shown as stored; one of another channel, or none at all, must not be shown.
          return all || (stored && Unpack(*stored)[0] == channel) ? shown == stored : !shown;
        };
        if (!records_.SettleBy(key, true, agrees))
          RC_FAIL(name + " of " + Quoted(key) + " found " + Shown(shown) + ", promised " +
                  Shown(records_, key));
      }
      return;
    }
    case DraftCall::kDeleteReplies:
    case DraftCall::kDeleteRepliesBefore: {
      const bool before = call.kind == DraftCall::kDeleteRepliesBefore;
      const bool given = before ? chat()->DeleteReplyDraftsBefore(call.before)
                                : chat()->DeleteReplyDrafts(call.reply.channel);
      const bool none = before ? call.before == 0 : call.reply.channel.IsEmpty();
      if (given && none) RC_FAIL(name + " answered true for " + (before ? "time 0" : "no channel"));
      if (refused(given, none)) return;
      for (const Text& key : records_.Keys()) {
        if (!key.str().starts_with("reply/")) continue;
        // `[=]` copies the whole DraftCall although `call` is a reference, so the function still
        // has its time when it runs after this call.
        records_.Queued(key,
                        [=, channel = AsStored(call.reply.channel)](
                            const std::optional<Text>& stored) -> std::optional<Text> {
                          if (!stored) return std::nullopt;
                          const std::vector<std::string> f = Unpack(*stored);
                          // The bound itself is excluded: with `before` at 100, a draft of time 99
                          // goes and one of time 100 stays. Field 3 was written by N, so it always
                          // parses as a number.
                          const bool goes = before ? std::stoll(f[3]) < call.before : f[0] == channel.str();
                          return goes ? std::nullopt : stored;
                        });
      }
      return;
    }
  }
}

// Reads all drafts directly and settles each key, then has Drafts do the same for the reply
// drafts. That call does not come back here, as only the two kinds that query all drafts do.
void ChatHost::CheckAllDrafts() {
  std::list<DraftItem_s> drafts = {kUntouched};
  const bool read = chat()->QueryAllDrafts(drafts);
  if (drafts.empty() || drafts.front() != kUntouched) RC_FAIL("QueryAllDrafts did not append");
  if (read) {
    drafts.pop_front();
    std::map<Text, Text> found;
    for (const DraftItem_s& d : drafts) {
      if (!found.emplace(DraftKey(d.draftId), DraftText(d)).second)
        RC_FAIL("QueryAllDrafts found " + Quoted(d.draftId) + " twice");
    }
    std::set<Text> all = records_.Keys();
    for (const auto& [key, text] : found) all.insert(key);
    for (const Text& key : all) {
      if (!key.str().starts_with("draft/")) continue;
      const auto hit = found.find(key);
      const std::optional<Text> shown = hit == found.end() ? std::nullopt : std::optional(hit->second);
      if (!records_.Settle(key, shown))
        RC_FAIL("QueryAllDrafts of " + Quoted(key) + " found " + Shown(shown) + ", promised " +
                Shown(records_, key));
    }
  } else if (!MayFail()) {
    RC_FAIL("QueryAllDrafts gave false");
  }
  // Reached also when the read above failed under a possible fault, so the reply drafts are
  // checked either way.
  Drafts({.kind = DraftCall::kQueryAllReplies});
}

// Prints the arguments each kind uses; DeleteAllSessions and QueryAllSessions have none and get
// empty brackets.
std::ostream& operator<<(std::ostream& out, const SessionCall& call) {
  out << kSessionNames[call.kind] << "(";
  const MMSessionItem_s& s = call.session;
  switch (call.kind) {
    case SessionCall::kAdd:
    case SessionCall::kUpdate:
      out << "{" << Quoted(s.sessionID) << ", group " << s.isGroup << ", updated " << s.lastUpdateTime
          << ", last " << Quoted(s.lastMsgID) << ", " << Quoted(s.reserveStr) << ", unread "
          << s.unreadMsgCount << ", read " << s.readedMsgTime << ", draft " << s.lastMsgDraftTime << "}";
      break;
    case SessionCall::kDelete:
    case SessionCall::kMarkAllRead:
      out << Quoted(s.sessionID);
      break;
    case SessionCall::kMarkReadInRange:
      out << Quoted(s.sessionID) << ", " << call.after << ", " << call.upTo
          << (call.fromStart ? ", from the start" : "");
      break;
    default:
      break;
  }
  return out << ")";
}

// For `byChild` the chat is not called here: only the promise is noted. Otherwise a refusal is no
// failure, even without a possible fault, and simply leaves no promise; the kAdd case of Sessions
// is stricter.
void ChatHost::AddSession(const MMSessionItem_s& session, bool byChild) {
  if (byChild) {
    // It may have been stored or not.
    records_.Queued(SessionKey(session.sessionID), Write::kSetIfAbsent, SessionText(session));
    records_.InDoubt();
    return;
  }
  const bool given = chat()->AddSession(session);
  if (given && session.sessionID.IsEmpty()) RC_FAIL("AddSession took a session without ID");
  if (given) {
    records_.Queued(SessionKey(session.sessionID), Write::kSetIfAbsent, SessionText(session));
  }
}

// Follows the pattern of Drafts: call, judge the answer, then queue the change. An empty ID
// excuses a refusal wherever the call takes an ID and gives an answer.
void ChatHost::Sessions(const SessionCall& call) {
  const std::string name = kSessionNames[call.kind];
  const MMSessionItem_s& s = call.session;
  const bool noID = s.sessionID.IsEmpty();
  const auto refused = [&](bool given, bool mayRefuse) {
    if (given) return false;
    if (!MayFail() && !mayRefuse) RC_FAIL(name + " refused");
    return true;
  };
  const auto forEachSession = [&](const std::function<void(const Text&)>& each) {
    for (const Text& key : records_.Keys()) {
      if (key.str().starts_with("session/")) each(key);
    }
  };
  switch (call.kind) {
    case SessionCall::kAdd: {
      const bool given = chat()->AddSession(s);
      // A session needs its ID; one that is stored stays as it is.
      if (given && noID) RC_FAIL(name + " took a session without ID");
      if (refused(given, noID)) return;
      records_.Queued(SessionKey(s.sessionID), Write::kSetIfAbsent, SessionText(s));
      Mark(s.lastMsgID);
      return;
    }
    case SessionCall::kUpdate: {
      const bool given = chat()->UpdateSession(s);
      if (refused(given, noID)) return;
      // Without an ID either answer is accepted, and no promise is made under the bare "session/"
      // key.
      if (noID) return;
      // It adds none.
      records_.Queued(SessionKey(s.sessionID), Write::kUpdate, SessionText(s));
      Mark(s.lastMsgID);
      return;
    }
    case SessionCall::kDeleteAll:
      chat()->DeleteAllSessions();
      forEachSession([&](const Text& key) { records_.Queued(key, Write::kErase); });
      return;
    case SessionCall::kDelete:
      chat()->DeleteSession(s.sessionID);
      // The call gives no answer to judge. An empty ID erases no record, though FilesOfSessionGo
      // is still told.
      if (!noID) records_.Queued(SessionKey(s.sessionID), Write::kErase);
      FilesOfSessionGo(s.sessionID);
      return;
    case SessionCall::kMarkAllRead:
      // It marks the messages, which leaves the session's record as it is.
      refused(chat()->MarkSessionAllRead(s.sessionID), noID);
      return;
    case SessionCall::kMarkReadInRange: {
      const bool given = chat()->MarkSessionReadInRange(s.sessionID, call.after, call.upTo, call.fromStart);
      if (refused(given, noID) || noID) return;
      // `upTo` is the session's readedMsgTime from then on.
      records_.Queued(SessionKey(s.sessionID), [upTo = call.upTo](const std::optional<Text>& before) {
        // A session that is not stored stays absent: marking it read creates no record.
        if (!before) return before;
        std::vector<std::string> f = Unpack(*before);
        f[kReadUpTo] = N(upTo);
        // Lists all eight fields of SessionText again. A field added there must be added here, or
        // this would drop it from the promise.
        return std::optional<Text>(Pack({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]}));
      });
      return;
    }
    case SessionCall::kQueryAll:
      CheckAllSessions();
      return;
  }
}

void ChatHost::CheckAllSessions() {
  // It appends, and the caller deletes the records.
  std::vector<MMSessionItem_s*> sessions = {new MMSessionItem_s{.sessionID = "held"}};
  const bool read = chat()->QueryAllSessions(sessions);
  std::vector<std::unique_ptr<MMSessionItem_s>> owned;
  // Ownership is taken before anything is checked, as RC_FAIL leaves the method by throwing and
  // the records would otherwise leak. This also covers a read that gave false.
  for (MMSessionItem_s* session : sessions) owned.emplace_back(session);
  if (owned.empty() || owned.front()->sessionID != Text("held")) RC_FAIL("QueryAllSessions did not append");
  if (!read) {
    if (!MayFail()) RC_FAIL("QueryAllSessions gave false");
    return;
  }
  std::map<Text, Text> found;
  // Index 0 is the marker. Two results with the same cut ID fail here instead of one hiding the
  // other.
  for (size_t at = 1; at < owned.size(); ++at) {
    if (!found.emplace(SessionKey(owned[at]->sessionID), SessionText(*owned[at])).second)
      RC_FAIL("QueryAllSessions found " + Quoted(owned[at]->sessionID) + " twice");
  }
  std::set<Text> all = records_.Keys();
  for (const auto& [key, text] : found) all.insert(key);
  for (const Text& key : all) {
    if (!key.str().starts_with("session/")) continue;
    const auto hit = found.find(key);
    // A promised session that was not found is settled as absent, and one found without a promise
    // with its text, so both kinds of mismatch come up.
    const std::optional<Text> shown = hit == found.end() ? std::nullopt : std::optional(hit->second);
    if (!records_.Settle(key, shown))
      RC_FAIL("QueryAllSessions of " + Quoted(key) + " found " + Shown(shown) + ", promised " +
              Shown(records_, key));
  }
}

}  // namespace qoro_data::test
