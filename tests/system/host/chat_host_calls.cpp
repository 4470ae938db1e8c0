// The chat host's histories: the call history, the missed calls, the at-events, the search history and the
// marked messages.
#include <algorithm>
#include <list>
#include <memory>

#include "system/host/chat_host.h"

namespace qoro_data::test {
namespace {

using namespace std::string_literals;

std::string S(const Text& text) { return AsStored(text).str(); }
std::string N(int64_t number) { return std::to_string(number); }

// The records as they read back, and as the promises keep them.
Text CallText(const MMCallHistoryItem_s& c) {
  return Pack({N(c.call_type), N(c.direction), S(c.call_id), S(c.number), S(c.caller), S(c.caller_jid),
               S(c.caller_name), S(c.callee), S(c.callee_jid), S(c.callee_name), N(c.time), N(c.state),
               N(c.len)});
}
Text CallKey(const Text& id) { return "call/" + AsStored(id); }

// Its session first, then its unread flag.
Text MissedText(const MissedCallItem_s& m) {
  return Pack({S(m.sessionid), N(m.unread), S(m.msgid), N(m.msgtype), N(m.servertimestamp)});
}
Text MissedKey(const Text& id) { return "missed/" + AsStored(id); }
constexpr size_t kMissedSession = 0, kMissedUnread = 1;

// Its session, its thread and its time first.
Text AtEventText(const MMAtEventItem_s& e) {
  return Pack({S(e.sessionID), S(e.threadID), N(e.msgtime), S(e.messageID), S(e.eventID), S(e.atList),
               N(e.threadTime)});
}
Text AtEventKey(const Text& id) { return "at/" + AsStored(id); }
constexpr size_t kAtSession = 0, kAtThread = 1, kAtTime = 2;

Text SearchText(const MMSearchItem_s& s) { return Pack({N(s.insertTime), S(s.searchKey), N(s.searchType)}); }
Text SearchKey(int64_t time) { return "search/" + Dvn::Int64ToString(time); }

// What a mark reads back: the low 32 bits of its option, as a number with a sign. Its session, server time,
// thread and thread time first, by which an update finds it, and its option last.
Text MarkText(const MMMarkMessageItem_s& m) {
  return Pack({S(m.session), N(m.svr_time), S(m.thread), N(m.thr_t), S(m.msg_guid),
               N(static_cast<int32_t>(static_cast<uint32_t>(m.option)))});
}
constexpr size_t kMarkSvrTime = 1, kMarkOption = 5;

// Their settings, beside the host's own.
const Text kCallStateKey = "history/call state";
const Text kMarkVersionKey = "history/mark unread version";

constexpr const char* kNames[] = {"AddCallHistory",
                                  "UpdateCallHistory",
                                  "DeleteCallHistory",
                                  "DeleteAllCallHistory",
                                  "QueryAllCallHistory",
                                  "SetCallHistoryState",
                                  "GetCallHistoryState",
                                  "AddMissedCall",
                                  "UpdateMissedCallUnread",
                                  "UpdateMissedCallsUnread",
                                  "UpdateSessionMissedCallsUnread",
                                  "DeleteSessionMissedCalls",
                                  "AsynQueryAllMissedCalls",
                                  "AddAtEvent",
                                  "AsynQueryAtEvents",
                                  "DeleteAtEventByMessage",
                                  "DeleteAtEventsBySession",
                                  "DeleteAtEventsBeforeTime",
                                  "DeleteAtEventsByThread",
                                  "AddSearchHistory",
                                  "AsynQuerySearchHistory",
                                  "DeleteSearchHistory",
                                  "DeleteAllSearchHistory",
                                  "AddMarkMessage",
                                  "DeleteMarkMessage",
                                  "UpdateMarkMessageOption",
                                  "DeleteAllMarkMessages",
                                  "QueryAllMarkMessages",
                                  "SetMarkUnreadVersion",
                                  "GetMarkUnreadVersion"};

struct MissedRead : IMissedCallDataCallBack, Heard<std::list<MissedCallItem_s>> {
  void OnMissedCallsResult(const std::list<MissedCallItem_s>& found) override { Take(found); }
};
struct AtEventsRead : IAtEventDataCallBack, Heard<std::list<MMAtEventItem_s>> {
  void OnAtEventsResult(const std::list<MMAtEventItem_s>& found) override { Take(found); }
};
struct SearchesRead : ISearchHistoryDataCallBack, Heard<std::list<MMSearchItem_s>> {
  void OnSearchHistoryResult(const std::list<MMSearchItem_s>& found) override { Take(found); }
};

rc::Gen<Text> GenThread() { return rc::gen::element<Text>("", "t0", "t1", "T0", Text("t0\0x"s)); }

}  // namespace

rc::Gen<Text> GenRecordID(int serial, char first) {
  const std::string a = first + "0"s;
  const std::vector<Text> ids = {a,      first + "1"s, a, static_cast<char>(first - 'a' + 'A') + "0"s,
                                 "it's", a + "\0x"s};
  return rc::gen::weightedOneOf<Text>({{6, rc::gen::elementOf(ids)},
                                       {1, rc::gen::just(Text("x' or '1'='1"))},
                                       {1, rc::gen::just(Text())},
                                       {1, GenText(serial)}});
}
rc::Gen<Text> GenRecordField(int serial) {
  return rc::gen::weightedOneOf<Text>(
      {{3, GenText(serial)}, {1, rc::gen::just(Text())}, {1, rc::gen::just(Text("cut\0tail"s))}});
}
rc::Gen<int64_t> GenRecordTime() {
  return rc::gen::element<int64_t>(0, 1, 999, 1'000, 1'000, -1, 1'700'000'000'000, INT64_MAX, INT64_MIN);
}
rc::Gen<Text> GenRecordSession() {
  return rc::gen::weightedOneOf<Text>({{6, rc::gen::elementOf(kChatSessions)},
                                       {1, rc::gen::just(Text("ann@a.example\0x"s))},
                                       {1, rc::gen::just(Text())}});
}

HistoryCall DrawHistoryCall(int serial) {
  using H = HistoryCall;
  HistoryCall call;
  call.kind = *rc::gen::weightedElement<H::Kind>({{4, H::kAddCall},
                                                  {2, H::kUpdateCall},
                                                  {2, H::kDeleteCall},
                                                  {1, H::kDeleteAllCalls},
                                                  {2, H::kQueryAllCalls},
                                                  {1, H::kSetCallState},
                                                  {1, H::kGetCallState},
                                                  {4, H::kAddMissed},
                                                  {2, H::kMissedSeen},
                                                  {1, H::kMissedListSeen},
                                                  {1, H::kSessionMissedSeen},
                                                  {1, H::kDeleteSessionMissed},
                                                  {2, H::kQueryMissed},
                                                  {4, H::kAddAtEvent},
                                                  {2, H::kQueryAtEvents},
                                                  {1, H::kDeleteAtEventByMessage},
                                                  {1, H::kDeleteAtEventsBySession},
                                                  {1, H::kDeleteAtEventsBefore},
                                                  {1, H::kDeleteAtEventsByThread},
                                                  {3, H::kAddSearch},
                                                  {2, H::kQuerySearches},
                                                  {1, H::kDeleteSearch},
                                                  {1, H::kDeleteAllSearches},
                                                  {3, H::kAddMark},
                                                  {1, H::kDeleteMark},
                                                  {2, H::kUpdateMarkOption},
                                                  {1, H::kDeleteAllMarks},
                                                  {2, H::kQueryAllMarks},
                                                  {1, H::kSetMarkVersion},
                                                  {1, H::kGetMarkVersion}});
  call.call = {.call_type = *rc::gen::element<int64_t>(0, 1, -1, INT64_MAX),
               .direction = *rc::gen::element<int64_t>(0, 1, INT64_MIN),
               .call_id = *GenRecordID(serial, 'c'),
               .number = *rc::gen::element<Text>("+15550", "", "'; drop table x; --"),
               .caller = *GenRecordField(serial + 1),
               .caller_jid = *rc::gen::elementOf(kChatSessions),
               .caller_name = *GenRecordField(serial + 2),
               .callee = *GenRecordField(serial + 3),
               .callee_jid = *GenRecordSession(),
               .callee_name = *GenRecordField(serial + 4),
               .time = *GenRecordTime(),
               .state = *rc::gen::element<int32_t>(0, 1, -1, INT32_MAX, INT32_MIN),
               .len = *GenRecordTime()};
  call.missed = {.msgid = *GenRecordID(serial, 'm'),
                 .sessionid = *GenRecordSession(),
                 .msgtype = *rc::gen::element<int32_t>(53, 53, 0, -1),
                 .unread = *rc::gen::element<int32_t>(1, 1, 0, 2, INT32_MIN),
                 .servertimestamp = *GenRecordTime()};
  call.ids = *rc::gen::container<std::vector<Text>>(*rc::gen::inRange(0, 4), GenRecordID(serial, 'm'));
  call.event = {.sessionID = *GenRecordSession(),
                .messageID = *GenRecordID(serial, 'm'),
                .eventID = *GenRecordField(serial + 5),
                .threadID = *GenThread(),
                .atList = *GenRecordField(serial + 6),
                .msgtime = *GenRecordTime(),
                .threadTime = *GenRecordTime()};
  call.before = *GenRecordTime();
  call.search = {.searchType = *rc::gen::element<int32_t>(0, 1, -1, INT32_MAX),
                 .searchKey = *GenRecordField(serial + 7),
                 .insertTime = *GenRecordTime()};
  call.mark = {
      .session = *GenRecordSession(),
      .msg_guid = *GenRecordID(serial, 'g'),
      .thread = *GenThread(),
      .thr_t = *GenRecordTime(),
      .svr_time = *GenRecordTime(),
      .option = *rc::gen::element<int64_t>(0, 1, 3, -1, int64_t{1} << 32 | 5, UINT32_MAX, INT64_MIN)};
  call.state = *rc::gen::element<int>(0, 1, 3, -1, INT32_MAX);
  // A setting: also a text that begins with a zero byte, which is the empty one.
  call.version =
      *rc::gen::weightedOneOf<Text>({{4, GenRecordField(serial + 8)}, {1, rc::gen::just(Text("\0v"s))}});
  return call;
}

std::ostream& operator<<(std::ostream& out, const HistoryCall& call) {
  using H = HistoryCall;
  out << kNames[call.kind] << "(";
  const MMCallHistoryItem_s& c = call.call;
  const MissedCallItem_s& m = call.missed;
  const MMAtEventItem_s& e = call.event;
  const MMMarkMessageItem_s& k = call.mark;
  switch (call.kind) {
    case H::kAddCall:
    case H::kUpdateCall:
    case H::kDeleteCall:
      out << "{" << Quoted(c.call_id) << ", type " << c.call_type << ", direction " << c.direction << ", "
          << Quoted(c.number) << ", caller " << Quoted(c.caller) << " " << Quoted(c.caller_jid) << " "
          << Quoted(c.caller_name) << ", callee " << Quoted(c.callee) << " " << Quoted(c.callee_jid) << " "
          << Quoted(c.callee_name) << ", at " << c.time << ", state " << c.state << ", length " << c.len
          << "}";
      break;
    case H::kSetCallState:
      out << call.state;
      break;
    case H::kAddMissed:
      out << "{" << Quoted(m.msgid) << ", " << Quoted(m.sessionid) << ", type " << m.msgtype << ", unread "
          << m.unread << ", at " << m.servertimestamp << "}";
      break;
    case H::kMissedSeen:
      out << Quoted(m.msgid);
      break;
    case H::kMissedListSeen:
      for (const Text& id : call.ids) out << (&id == &call.ids.front() ? "" : ", ") << Quoted(id);
      break;
    case H::kSessionMissedSeen:
    case H::kDeleteSessionMissed:
      out << Quoted(m.sessionid);
      break;
    case H::kAddAtEvent:
      out << "{" << Quoted(e.messageID) << ", " << Quoted(e.sessionID) << ", event " << Quoted(e.eventID)
          << ", thread " << Quoted(e.threadID) << ", " << Quoted(e.atList) << ", at " << e.msgtime
          << ", thread at " << e.threadTime << "}";
      break;
    case H::kDeleteAtEventByMessage:
      out << Quoted(e.messageID);
      break;
    case H::kDeleteAtEventsBySession:
      out << Quoted(e.sessionID);
      break;
    case H::kDeleteAtEventsBefore:
      out << call.before;
      break;
    case H::kDeleteAtEventsByThread:
      out << Quoted(e.sessionID) << ", " << Quoted(e.threadID);
      break;
    case H::kAddSearch:
      out << "{type " << call.search.searchType << ", " << Quoted(call.search.searchKey) << ", at "
          << call.search.insertTime << "}";
      break;
    case H::kDeleteSearch:
      out << call.search.insertTime;
      break;
    case H::kAddMark:
    case H::kDeleteMark:
    case H::kUpdateMarkOption:
      out << "{" << Quoted(k.session) << ", " << Quoted(k.msg_guid) << ", thread " << Quoted(k.thread)
          << " at " << k.thr_t << ", server time " << k.svr_time << ", option " << k.option << "}";
      break;
    case H::kSetMarkVersion:
      out << Quoted(call.version);
      break;
    default:
      break;
  }
  return out << ")";
}

void ChatHost::Histories(const HistoryCall& call) {
  using H = HistoryCall;
  const std::string name = kNames[call.kind];
  // False only where the header allows it, or a fault may have caused it; true never where it refuses.
  const auto refused = [&](bool given, bool mustRefuse) {
    if (given && mustRefuse) RC_FAIL(name + " answered true where it refuses");
    if (given) return false;
    if (!MayFail() && !mustRefuse) RC_FAIL(name + " refused");
    return true;
  };
  // A queued change of every record of `prefix` whose fields pass `test`: `change` makes the new ones, or
  // none where it deletes them.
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
  const auto erase = [](std::vector<std::string>) { return std::optional<Text>(); };
  const auto seen = [](std::vector<std::string> f) {
    f[kMissedUnread] = "0";
    return std::optional<Text>(Pack({f[0], f[1], f[2], f[3], f[4]}));
  };

  const MMCallHistoryItem_s& c = call.call;
  const MissedCallItem_s& m = call.missed;
  const MMAtEventItem_s& e = call.event;
  const MMMarkMessageItem_s& k = call.mark;
  switch (call.kind) {
    case H::kAddCall:
      // One whose call is stored changes nothing.
      if (refused(chat()->AddCallHistory(c), AsStored(c.call_id).IsEmpty())) return;
      records_.Queued(CallKey(c.call_id), Write::kSetIfAbsent, CallText(c));
      for (const Text* text : {&c.caller, &c.caller_name, &c.callee, &c.callee_name}) Mark(*text);
      return;
    case H::kUpdateCall:
      if (refused(chat()->UpdateCallHistory(c), AsStored(c.call_id).IsEmpty())) return;
      records_.Queued(CallKey(c.call_id), Write::kUpdate, CallText(c));
      for (const Text* text : {&c.caller, &c.caller_name, &c.callee, &c.callee_name}) Mark(*text);
      return;
    case H::kDeleteCall:
      if (refused(chat()->DeleteCallHistory(c), AsStored(c.call_id).IsEmpty())) return;
      records_.Queued(CallKey(c.call_id), Write::kErase);
      return;
    case H::kDeleteAllCalls:
      if (refused(chat()->DeleteAllCallHistory(), false)) return;
      changeAll(
          "call/", [](const auto&) { return true; }, erase);
      return;
    case H::kQueryAllCalls: {
      // It appends.
      std::vector<MMCallHistoryItem_s> calls = {{.call_id = "held"}};
      const bool read = chat()->QueryAllCallHistory(&calls);
      if (calls.empty() || calls.front().call_id != Text("held")) RC_FAIL(name + " did not append");
      if (!read) {
        if (!MayFail()) RC_FAIL(name + " gave false");
        if (calls.size() != 1) RC_FAIL(name + " gave false and read calls");
        return;
      }
      std::map<Text, Text> found;
      for (size_t at = 1; at < calls.size(); ++at)
        FoundOnce(name, found, CallKey(calls[at].call_id), CallText(calls[at]));
      SettleFound(name, "call/", found);
      return;
    }
    case H::kSetCallState:
      if (refused(chat()->SetCallHistoryState(call.state), false)) return;
      settings_.Queued(kCallStateKey, Write::kSet, Dvn::IntToString(call.state));
      return;
    case H::kGetCallState: {
      // 0 when none is stored, or where a fault kept it from the read.
      const int state = chat()->GetCallHistoryState();
      if (state == 0 && MayFail()) return;
      CheckSettingRead(name, kCallStateKey, Dvn::IntToString(state), [&](const std::optional<Text>& stored) {
        return stored ? *stored == Dvn::IntToString(state) : state == 0;
      });
      return;
    }
    case H::kAddMissed:
      // It replaces the call of the same message.
      if (refused(chat()->AddMissedCall(m), AsStored(m.msgid).IsEmpty())) return;
      records_.Queued(MissedKey(m.msgid), Write::kSet, MissedText(m));
      return;
    case H::kMissedSeen:
    case H::kMissedListSeen: {
      const bool one = call.kind == H::kMissedSeen;
      const std::vector<Text> ids = one ? std::vector<Text>{m.msgid} : call.ids;
      const bool given = one ? chat()->UpdateMissedCallUnread(m.msgid)
                             : chat()->UpdateMissedCallsUnread({ids.begin(), ids.end()});
      if (refused(given, false)) return;
      for (const Text& id : ids) {
        if (!AsStored(id).IsEmpty())
          records_.Queued(MissedKey(id), [seen](const std::optional<Text>& before) {
            return before ? seen(Unpack(*before)) : before;
          });
      }
      return;
    }
    case H::kSessionMissedSeen:
    case H::kDeleteSessionMissed: {
      const bool seeing = call.kind == H::kSessionMissedSeen;
      const bool given = seeing ? chat()->UpdateSessionMissedCallsUnread(m.sessionid)
                                : chat()->DeleteSessionMissedCalls(m.sessionid);
      if (refused(given, false)) return;
      const auto ofSession = [session = S(m.sessionid)](const std::vector<std::string>& f) {
        return f[kMissedSession] == session;
      };
      if (seeing) {
        changeAll("missed/", ofSession, seen);
      } else {
        changeAll("missed/", ofSession, erase);
      }
      return;
    }
    case H::kQueryMissed: {
      auto read = std::make_shared<MissedRead>();
      answers_.push_back(read);
      if (!HeardBehindTheQueue(name, chat()->AsynQueryAllMissedCalls(read.get()), *read)) return;
      std::map<Text, Text> found;
      for (const MissedCallItem_s& one : *read->rows)
        FoundOnce(name, found, MissedKey(one.msgid), MissedText(one));
      SettleFound(name, "missed/", found);
      return;
    }
    case H::kAddAtEvent:
      // It replaces the event of the same message.
      if (refused(chat()->AddAtEvent(e), AsStored(e.messageID).IsEmpty())) return;
      records_.Queued(AtEventKey(e.messageID), Write::kSet, AtEventText(e));
      Mark(e.atList);
      return;
    case H::kQueryAtEvents: {
      auto read = std::make_shared<AtEventsRead>();
      answers_.push_back(read);
      if (!HeardBehindTheQueue(name, chat()->AsynQueryAtEvents(read.get()), *read)) return;
      std::map<Text, Text> found;
      for (const MMAtEventItem_s& one : *read->rows)
        FoundOnce(name, found, AtEventKey(one.messageID), AtEventText(one));
      SettleFound(name, "at/", found);
      return;
    }
    case H::kDeleteAtEventByMessage:
      if (refused(chat()->DeleteAtEventByMessage(e.messageID), AsStored(e.messageID).IsEmpty())) return;
      records_.Queued(AtEventKey(e.messageID), Write::kErase);
      return;
    case H::kDeleteAtEventsBySession: {
      if (refused(chat()->DeleteAtEventsBySession(e.sessionID), AsStored(e.sessionID).IsEmpty())) return;
      changeAll(
          "at/", [session = S(e.sessionID)](const auto& f) { return f[kAtSession] == session; }, erase);
      return;
    }
    case H::kDeleteAtEventsBefore: {
      // Those of the time itself go too; 0 is refused.
      if (refused(chat()->DeleteAtEventsBeforeTime(call.before), call.before == 0)) return;
      changeAll(
          "at/", [before = call.before](const auto& f) { return std::stoll(f[kAtTime]) <= before; }, erase);
      return;
    }
    case H::kDeleteAtEventsByThread: {
      // By the thread alone.
      const bool given = chat()->DeleteAtEventsByThread(e.sessionID, e.threadID);
      if (refused(given, AsStored(e.threadID).IsEmpty())) return;
      changeAll(
          "at/", [thread = S(e.threadID)](const auto& f) { return f[kAtThread] == thread; }, erase);
      return;
    }
    case H::kAddSearch:
      // Of two searches with one time the first stays.
      if (refused(chat()->AddSearchHistory(call.search), AsStored(call.search.searchKey).IsEmpty())) return;
      records_.Queued(SearchKey(call.search.insertTime), Write::kSetIfAbsent, SearchText(call.search));
      Mark(call.search.searchKey);
      return;
    case H::kQuerySearches: {
      auto read = std::make_shared<SearchesRead>();
      answers_.push_back(read);
      if (!HeardBehindTheQueue(name, chat()->AsynQuerySearchHistory(read.get()), *read)) return;
      std::map<Text, Text> found;
      for (const MMSearchItem_s& one : *read->rows)
        FoundOnce(name, found, SearchKey(one.insertTime), SearchText(one));
      SettleFound(name, "search/", found);
      return;
    }
    case H::kDeleteSearch:
      if (refused(chat()->DeleteSearchHistory(call.search.insertTime), false)) return;
      records_.Queued(SearchKey(call.search.insertTime), Write::kErase);
      return;
    case H::kDeleteAllSearches:
      if (refused(chat()->DeleteAllSearchHistory(), false)) return;
      changeAll(
          "search/", [](const auto&) { return true; }, erase);
      return;
    case H::kAddMark:
      // Marks have no key: each add is one more.
      if (refused(chat()->AddMarkMessage(k), AsStored(k.session).IsEmpty())) return;
      records_.Queued("mark/" + Dvn::IntToString(marksAdded_++), Write::kSet, MarkText(k));
      return;
    case H::kDeleteMark:
      // By the server time alone; 0 is refused.
      if (refused(chat()->DeleteMarkMessage(k), k.svr_time == 0)) return;
      changeAll(
          "mark/", [time = N(k.svr_time)](const auto& f) { return f[kMarkSvrTime] == time; }, erase);
      return;
    case H::kUpdateMarkOption: {
      if (refused(chat()->UpdateMarkMessageOption(k), k.svr_time == 0)) return;
      const std::vector<std::string> by = Unpack(MarkText(k));
      changeAll(
          "mark/", [by](const auto& f) { return std::equal(f.begin(), f.begin() + 4, by.begin()); },
          [option = by[kMarkOption]](std::vector<std::string> f) {
            f[kMarkOption] = option;
            return std::optional<Text>(Pack({f[0], f[1], f[2], f[3], f[4], f[5]}));
          });
      return;
    }
    case H::kDeleteAllMarks:
      if (refused(chat()->DeleteAllMarkMessages(), false)) return;
      changeAll(
          "mark/", [](const auto&) { return true; }, erase);
      return;
    case H::kQueryAllMarks: {
      // It appends.
      std::vector<MMMarkMessageItem_s> marks = {{.session = "held"}};
      const bool read = chat()->QueryAllMarkMessages(&marks);
      if (marks.empty() || marks.front().session != Text("held")) RC_FAIL(name + " did not append");
      if (!read) {
        if (!MayFail()) RC_FAIL(name + " gave false");
        if (marks.size() != 1) RC_FAIL(name + " gave false and read marks");
        return;
      }
      std::vector<Text> found;
      for (size_t at = 1; at < marks.size(); ++at) found.push_back(MarkText(marks[at]));
      // As marks have no key, the rows must be what the adds may have left, each add's at most once, and
      // every add that must be there among them: a matching of rows to adds that covers both.
      std::vector<Text> keys;
      for (const Text& key : records_.Keys()) {
        if (Starts(key, "mark/")) keys.push_back(key);
      }
      std::vector<std::set<std::optional<Text>>> possible;
      for (const Text& key : keys) possible.push_back(records_.Possible(key));
      // Rows to adds, by augmenting paths; then adds that must be there to rows, the same way: a matching
      // that covers both exists when both do.
      const auto covers = [&](bool fromRows) {
        const size_t left = fromRows ? found.size() : keys.size();
        std::vector<int> matchOfRight(fromRows ? keys.size() : found.size(), -1);
        const auto edge = [&](size_t l, size_t r) {
          const size_t row = fromRows ? l : r, add = fromRows ? r : l;
          return possible[add].contains(found[row]);
        };
        std::function<bool(size_t, std::vector<bool>&)> augment = [&](size_t l, std::vector<bool>& visited) {
          for (size_t r = 0; r < matchOfRight.size(); ++r) {
            if (!edge(l, r) || visited[r]) continue;
            visited[r] = true;
            if (matchOfRight[r] < 0 || augment(matchOfRight[r], visited)) {
              matchOfRight[r] = static_cast<int>(l);
              return true;
            }
          }
          return false;
        };
        for (size_t l = 0; l < left; ++l) {
          if (!fromRows && possible[l].contains(std::nullopt)) continue;
          std::vector<bool> visited(matchOfRight.size(), false);
          if (!augment(l, visited)) return false;
        }
        return true;
      };
      if (!covers(true) || !covers(false)) {
        std::string promised;
        for (const Text& key : keys) promised += " " + Quoted(key) + ": " + Shown(records_, key);
        RC_FAIL(name + " found " + N(static_cast<int64_t>(found.size())) + " marks, promised" + promised);
      }
      // What is stored is known now: the rows, one add each.
      if (!records_.HasQueued()) {
        for (const Text& key : keys) records_.Copy(key, {std::nullopt});
        for (const Text& row : found) records_.Copy("mark/" + Dvn::IntToString(marksAdded_++), {row});
      }
      return;
    }
    case H::kSetMarkVersion:
      if (refused(chat()->SetMarkUnreadVersion(call.version), false)) return;
      // A setting: an empty text deletes a stored one, and is stored where there is none.
      if (AsStored(call.version).IsEmpty()) {
        settings_.Queued(kMarkVersionKey, Write::kEmpty);
      } else {
        settings_.Queued(kMarkVersionKey, Write::kSet, AsStored(call.version));
      }
      Mark(call.version);
      return;
    case H::kGetMarkVersion: {
      Text version = "untouched";
      const bool read = chat()->GetMarkUnreadVersion(version);
      if (!read && MayFail()) return;
      // False when none is stored, which empties the text.
      if (!read && !version.IsEmpty()) RC_FAIL(name + " gave false and left " + Quoted(version));
      const std::optional<Text> found = read ? std::optional(version) : std::nullopt;
      CheckSettingRead(name, kMarkVersionKey, found,
                       [&](const std::optional<Text>& stored) { return stored == found; });
      return;
    }
  }
}

void ChatHost::CheckSettingRead(const std::string& call, const Text& key, const std::optional<Text>& found,
                                const std::function<bool(const std::optional<Text>&)>& agrees) {
  // Every read of a setting answers as if its queued writes had run.
  const auto latest = settings_.Latest(key);
  if (latest && !struck_ ? agrees(*latest) : settings_.SettleBy(key, true, agrees)) return;
  RC_FAIL(call + " found " + Shown(found) + ", promised " +
          (latest && !struck_ ? Shown(*latest) : Shown(settings_, key)));
}

void ChatHost::CheckAllHistories() {
  for (const HistoryCall::Kind kind :
       {HistoryCall::kQueryAllCalls, HistoryCall::kGetCallState, HistoryCall::kQueryMissed,
        HistoryCall::kQueryAtEvents, HistoryCall::kQuerySearches, HistoryCall::kQueryAllMarks,
        HistoryCall::kGetMarkVersion})
    Histories({.kind = kind});
}

}  // namespace qoro_data::test
