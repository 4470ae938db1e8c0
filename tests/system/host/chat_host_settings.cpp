// The chat host's typed settings: of the network, of groups, blocked users, muted sessions, the client,
// stickers, notifications, the window and presence, and the last do-not-disturb period. The promises keep
// each of them as the text that it stores, under "typed/" and its name; a list or a keyed setting under its
// name and the stored ID.
#include <algorithm>
#include <functional>

#include "system/host/chat_host.h"

namespace qoro_data::test {
namespace {

using namespace std::string_literals;
using T = TypedSettingCall;

// Set apart from what the getters may give, to see what they leave.
constexpr int32_t kUntouched = 0x5eed;
// No ID in kTypedIDs equals this text, so an entry of a read can't be taken for it.
const Text kUntouchedText = "untouched";

// A setting of one value: a text, or a number of 32 bits whose getter gives false when none is stored, or
// (`zeroWhenNone`) gives the number itself, 0 when none is stored.
struct Single {
  const char* setter;
  const char* getter;
  // The name after "typed/"; SingleKey joins the two. The same key is what a List names in
  // `clearedWith`, so a change here has to be made there too.
  const char* key;
  // Chooses which of the two arguments of `set` and `get` carries the value: the text when true,
  // the number when false. The other one is passed all the same and ignored.
  bool isText;
  bool zeroWhenNone;
  // Both kinds share one signature, so that TypedSettings can run any row of the table without
  // knowing the type of its value.
  std::function<bool(ChatHost&, const Text&, int32_t)> set;
  std::function<bool(ChatHost&, Text&, int32_t&)> get;
};

// Takes the two members as pointers and captures them by value, so the returned functions stay
// valid after this one returns. `->*` is applied to the plain pointer that `operator->` gives.
Single TextSetting(const char* setter, const char* getter, const char* key,
                   bool (IQoroMobileMessageData::*set)(const Text&),
                   bool (IQoroMobileMessageData::*get)(Text&)) {
  return {setter,
          getter,
          key,
          true,
          false,
          [set](ChatHost& h, const Text& text, int32_t) { return (h.chat().operator->()->*set)(text); },
          [get](ChatHost& h, Text& text, int32_t&) { return (h.chat().operator->()->*get)(text); }};
}
// The getter returns the number itself and has no way to say that none is stored, so `get` answers
// true each time and `zeroWhenNone` tells the check to read 0 as either case.
Single StateSetting(const char* setter, const char* getter, const char* key,
                    bool (IQoroMobileMessageData::*set)(int32_t), int (IQoroMobileMessageData::*get)()) {
  return {setter,
          getter,
          key,
          false,
          true,
          [set](ChatHost& h, const Text&, int32_t number) { return (h.chat().operator->()->*set)(number); },
          [get](ChatHost& h, Text&, int32_t& number) {
            number = (h.chat().operator->()->*get)();
            return true;
          }};
}

using M = IQoroMobileMessageData;
// Built once, at the first call. `TypedSettingCall::which` is a position in this table, as is
// kAccountList, so a new row belongs at the end. Presence is spelled out by hand because its
// getter gives a number by reference and false when there is none, which fits neither helper.
const std::vector<Single>& Singles() {
  static const std::vector<Single> singles = {
      TextSetting("SetConnectPrimaryDomainWifiSSID", "GetConnectPrimaryDomainWifiSSID", "ssid",
                  &M::SetConnectPrimaryDomainWifiSSID, &M::GetConnectPrimaryDomainWifiSSID),
      TextSetting("SetBlockedUsersVersion", "GetBlockedUsersVersion", "blocked version",
                  &M::SetBlockedUsersVersion, &M::GetBlockedUsersVersion),
      TextSetting("SetClientResource", "GetClientResource", "client resource", &M::SetClientResource,
                  &M::GetClientResource),
      TextSetting("SetClientClassifications", "GetClientClassifications", "classifications",
                  &M::SetClientClassifications, &M::GetClientClassifications),
      TextSetting("SetLastUsedRobotCommand", "GetLastUsedRobotCommand", "robot command",
                  &M::SetLastUsedRobotCommand, &M::GetLastUsedRobotCommand),
      TextSetting("SetMyAccountList", "GetMyAccountList", "account list", &M::SetMyAccountList,
                  &M::GetMyAccountList),
      TextSetting("SetMySignatureCfg", "GetMySignatureCfg", "signature", &M::SetMySignatureCfg,
                  &M::GetMySignatureCfg),
      TextSetting("SetMyWorkLocation", "GetMyWorkLocation", "work location", &M::SetMyWorkLocation,
                  &M::GetMyWorkLocation),
      TextSetting("SetPresenceSaySay", "GetPresenceSaySay", "presence saysay", &M::SetPresenceSaySay,
                  &M::GetPresenceSaySay),
      StateSetting("SetBlockedUsersState", "GetBlockedUsersState", "blocked state", &M::SetBlockedUsersState,
                   &M::GetBlockedUsersState),
      StateSetting("SetPrivateStickersState", "GetPrivateStickersState", "stickers state",
                   &M::SetPrivateStickersState, &M::GetPrivateStickersState),
      {"SetPresence", "GetPresence", "presence", false, false,
       [](ChatHost& h, const Text&, int32_t number) { return h.chat()->SetPresence(number); },
       [](ChatHost& h, Text&, int32_t& number) { return h.chat()->GetPresence(number); }},
  };
  return singles;
}
// The position of "account list" in Singles(), counted from 0. A row put in before it would make
// the check of DeleteMyAccountList erase another key from the expectation.
constexpr int kAccountList = 5;
Text SingleKey(const Single& single) { return "typed/"s + single.key; }

// A set of IDs: the stored text of each entry; whether a read gives them in the order of their keys, added
// to the caller's; and the settings that its clear takes with it.
struct List {
  // The part of the key between "typed/" and the stored ID; ListPrefix builds the prefix from it.
  const char* name;
  const char* adder;
  const char* remover;
  // Null, together with an empty `clear`, for a list that can't be cleared. NameOf must not be
  // asked for the clear of such a list, as a std::string can't be made from null.
  const char* clearer;
  const char* reader;
  // The value stored under each entry's key. A read gives only IDs, so the check pairs each ID
  // with this mark before it compares it with what is stored.
  Text mark;
  bool ordered;
  // Keys of single settings, without "typed/". They lie outside the list's own prefix, so a clear
  // has to name them one by one.
  std::vector<const char*> clearedWith;
  std::function<bool(ChatHost&, const Text&)> add, remove;
  std::function<bool(ChatHost&)> clear;
  // For a list that isn't `ordered` this replaces the caller's entries and sorts them, which gives
  // up the order that the host returned. Only an `ordered` list passes the caller's vector
  // straight through.
  std::function<bool(ChatHost&, std::vector<Text>&)> read;
};
// Serves the getters that fill a set; both types are deduced from the member pointer. It suits
// only lists that aren't `ordered`, since `assign` drops what the caller had in `out`.
template <class Set, class Store>
std::function<bool(ChatHost&, std::vector<Text>&)> ReadSet(bool (Store::*get)(Set&)) {
  return [get](ChatHost& h, std::vector<Text>& out) {
    Set found;
    const bool read = (h.chat().operator->()->*get)(found);
    out.assign(found.begin(), found.end());
    std::sort(out.begin(), out.end());
    // The answer is handed on even when false. `out` then holds whatever was found, and the reader
    // of the list leaves without comparing it.
    return read;
  };
}
// `which` is a position here for the add, remove, clear and read kinds. Each row ties four calls
// to one prefix, so a row whose calls touch different lists would fail as soon as an entry is
// added and read.
const std::vector<List>& Lists() {
  static const std::vector<List> lists = {
      {"expanded",
       "SetExpandedGroup(true)",
       "SetExpandedGroup(false)",
       "ClearExpandedGroups",
       "GetExpandedGroups",
       "1",
       true,
       {},
       [](ChatHost& h, const Text& id) { return h.chat()->SetExpandedGroup(id, true); },
       [](ChatHost& h, const Text& id) { return h.chat()->SetExpandedGroup(id, false); },
       [](ChatHost& h) { return h.chat()->ClearExpandedGroups(); },
       [](ChatHost& h, std::vector<Text>& out) { return h.chat()->GetExpandedGroups(out); }},
      {"expanded chats",
       "SetExpandedGroupChat(true)",
       "SetExpandedGroupChat(false)",
       "ClearExpandedGroupChats",
       "GetExpandedGroupChats",
       "1",
       true,
       {},
       [](ChatHost& h, const Text& id) { return h.chat()->SetExpandedGroupChat(id, true); },
       [](ChatHost& h, const Text& id) { return h.chat()->SetExpandedGroupChat(id, false); },
       [](ChatHost& h) { return h.chat()->ClearExpandedGroupChats(); },
       [](ChatHost& h, std::vector<Text>& out) { return h.chat()->GetExpandedGroupChats(out); }},
      {"blocked",
       "AddBlockedUser",
       "RemoveBlockedUser",
       "ClearBlockedUsers",
       "GetBlockedUsers",
       "1",
       false,
       {"blocked state", "blocked version"},
       [](ChatHost& h, const Text& id) { return h.chat()->AddBlockedUser(id); },
       [](ChatHost& h, const Text& id) { return h.chat()->RemoveBlockedUser(id); },
       [](ChatHost& h) { return h.chat()->ClearBlockedUsers(); },
       [](ChatHost& h, std::vector<Text>& out) {
         // Read into a vector of its own and sorted, because nothing is required of the order of
         // this list or of what happens to entries the caller already had.
         std::vector<Text> found;
         const bool read = h.chat()->GetBlockedUsers(found);
         out = found;
         std::sort(out.begin(), out.end());
         return read;
       }},
      {"stickers",
       "AddPrivateSticker",
       "RemovePrivateSticker",
       "ClearPrivateStickers",
       "GetPrivateStickers",
       "1",
       false,
       {"stickers state"},
       [](ChatHost& h, const Text& id) { return h.chat()->AddPrivateSticker(id); },
       [](ChatHost& h, const Text& id) { return h.chat()->RemovePrivateSticker(id); },
       [](ChatHost& h) { return h.chat()->ClearPrivateStickers(); },
       [](ChatHost& h, std::vector<Text>& out) {
         std::vector<Text> found;
         const bool read = h.chat()->GetPrivateStickers(found);
         out = found;
         std::sort(out.begin(), out.end());
         return read;
       }},
      {"muted",
       "AddMutedSession",
       "RemoveMutedSessions",
       nullptr,
       "GetMutedSessions",
       "1",
       false,
       {},
       [](ChatHost& h, const Text& id) { return h.chat()->AddMutedSession(id); },
       [](ChatHost& h, const Text& id) { return h.chat()->RemoveMutedSessions(id); },
       nullptr,
       ReadSet(&M::GetMutedSessions)},
      {"deleted sessions",
       "AddMarkAsDeletedSession",
       "RemoveMarkAsDeletedSession",
       "ClearMarkAsDeletedSessions",
       "GetMarkAsDeletedSessions",
       "session",
       false,
       {},
       [](ChatHost& h, const Text& id) { return h.chat()->AddMarkAsDeletedSession(id); },
       [](ChatHost& h, const Text& id) { return h.chat()->RemoveMarkAsDeletedSession(id); },
       [](ChatHost& h) { return h.chat()->ClearMarkAsDeletedSessions(); },
       ReadSet(&M::GetMarkAsDeletedSessions)},
  };
  return lists;
}
// The closing slash keeps lists apart whose names begin alike: "typed/expanded/" doesn't match a
// key of "typed/expanded chats/", and "typed/blocked/" doesn't match "typed/blocked state".
std::string ListPrefix(const List& list) { return "typed/"s + list.name + "/"; }

// The keyed settings and the pairs.
const std::string kSyncTimes = "typed/sync time/", kNotifications = "typed/notification/",
                  kGroupOptions = "typed/group option/", kTmpPresence = "typed/tmp presence/";
// The version is kept outside "typed/tmp presence/", or the walk over that prefix would take it
// for an ID.
const Text kTmpVersion = "typed/tmp version", kWidth = "typed/window width", kHeight = "typed/window height",
           kDNDFrom = "typed/dnd from", kDNDTo = "typed/dnd to";

// The IDs and keys that the calls share, one that differs from them only in case, hostile ones, of other
// scripts and empty; and one with a zero byte, which is the ID before it.
const std::vector<Text> kTypedIDs = {"g0", "g1", "G0", "x' or '1'='1", "日本語", "Ωμέγα", ""};
// One draw in nine has the zero byte. The `s` suffix is needed, as a plain literal would end at
// the zero and give "g0" itself. Since it is stored as "g0", it meets the entries of that ID under
// one key.
rc::Gen<Text> GenTypedID() {
  return rc::gen::weightedOneOf<Text>(
      {{8, rc::gen::elementOf(kTypedIDs)}, {1, rc::gen::just(Text("g0\0x"s))}});
}
// A text: a drawn one, an empty one, one with a zero byte, and one that begins with it, which is empty.
rc::Gen<Text> GenValue(int serial) {
  // Half of the draws come from GenText; the other three share the rest. Two of those, the empty
  // text and "\0v", are both stored as empty and so take the deleting branch of a write.
  return rc::gen::weightedOneOf<Text>({{3, GenText(serial)},
                                       {1, rc::gen::just(Text())},
                                       {1, rc::gen::just(Text("cut\0tail"s))},
                                       {1, rc::gen::just(Text("\0v"s))}});
}
// The zero matters most: it is refused as a window size, clears the bit of a group option, and is
// what a state getter gives when nothing is stored. kUntouched must not be added here, or a stored
// value would look like one that was left alone.
rc::Gen<int32_t> GenNumber() { return rc::gen::element<int32_t>(0, 1, 2, -1, 800, INT32_MAX, INT32_MIN); }

// The two parts are joined as they are, without padding or a range: {-1, 800} becomes "-1:800".
// The drawn periods need not be times of day.
Text DNDText(const DNDTime& time) {
  return Dvn::IntToString(time.first) + ":" + Dvn::IntToString(time.second);
}

// Indexed by the value of `T::Kind`, so the order has to follow that enum. "Set", "Get", "Add",
// "Remove", "Clear" and "Read" only hold their places, since NameOf takes those names from the
// tables.
constexpr const char* kNames[] = {"Set",
                                  "Get",
                                  "DeleteMyAccountList",
                                  "Add",
                                  "Remove",
                                  "Clear",
                                  "Read",
                                  "SetLastForceSyncGroupTime",
                                  "GetLastForceSyncGroupTime",
                                  "DeleteLastForceSyncGroupTime",
                                  "SetSystemNotificationData",
                                  "GetSystemNotificationData",
                                  "SetGroupOptions",
                                  "GetGroupOption",
                                  "GetGroupOptions",
                                  "SetChatWndSize",
                                  "GetChatWndSize",
                                  "SetLastDNDSetting",
                                  "GetLastDNDSetting",
                                  "SetTmpPresence",
                                  "GetTmpPresence"};

// `which` must lie within the table that belongs to the kind, as the index isn't checked. The
// kinds outside both tables ignore it.
std::string NameOf(const TypedSettingCall& call) {
  switch (call.kind) {
    case T::kSet:
      return Singles()[call.which].setter;
    case T::kGet:
      return Singles()[call.which].getter;
    case T::kAddEntry:
      return Lists()[call.which].adder;
    case T::kRemoveEntry:
      return Lists()[call.which].remover;
    case T::kClearList:
      return Lists()[call.which].clearer;
    case T::kReadList:
      return Lists()[call.which].reader;
    default:
      return kNames[call.kind];
  }
}

}  // namespace

// Fills in the fields whatever the kind, so a call is complete and each kind picks out what it
// needs. The weights favour writes, so that the reads find something stored.
TypedSettingCall DrawTypedSettingCall(int serial) {
  TypedSettingCall call;
  call.kind = *rc::gen::weightedElement<T::Kind>({{6, T::kSet},
                                                  {4, T::kGet},
                                                  {1, T::kDeleteAccountList},
                                                  {6, T::kAddEntry},
                                                  {3, T::kRemoveEntry},
                                                  {1, T::kClearList},
                                                  {3, T::kReadList},
                                                  {2, T::kSetSyncTime},
                                                  {1, T::kGetSyncTime},
                                                  {1, T::kDeleteSyncTime},
                                                  {2, T::kSetNotification},
                                                  {1, T::kGetNotification},
                                                  {3, T::kSetGroupOption},
                                                  {1, T::kGetGroupOption},
                                                  {1, T::kGetGroupOptions},
                                                  {1, T::kSetWindowSize},
                                                  {1, T::kGetWindowSize},
                                                  {1, T::kSetDND},
                                                  {1, T::kGetDND},
                                                  {2, T::kSetTmpPresence},
                                                  {1, T::kGetTmpPresence}});
  // Only these two kinds index Singles(); the rest draw from the shorter Lists(). The upper end of
  // `inRange` is excluded, so `which` is at most 11 for a single setting and 5 for a list.
  const bool single = call.kind == T::kSet || call.kind == T::kGet;
  call.which = *rc::gen::inRange<int>(0, static_cast<int>(single ? Singles().size() : Lists().size()));
  // The clear of a list that has none is drawn as a read.
  if (call.kind == T::kClearList && !Lists()[call.which].clear) call.kind = T::kReadList;
  // Adds, removes, and the keyed settings share one small pool of IDs, so that later calls often
  // hit what earlier ones stored.
  call.id = *GenTypedID();
  call.text = *GenValue(serial);
  call.number = *GenNumber();
  call.second = *GenNumber();
  call.flag = *rc::gen::arbitrary<bool>();
  // Replaces the 32-bit number drawn above, because a time needs the full width of the field. The
  // other kinds narrow it to 32 bits, which loses nothing of what they were given.
  if (call.kind == T::kSetSyncTime || call.kind == T::kGetSyncTime) {
    // Microseconds: the null time, within a second of it, whole and broken seconds, before 1970, the edges.
    call.number = *rc::gen::element<int64_t>(0, 1, 999'999, -1, 1'000'000, 1'700'000'000'500'000, -1'500'000,
                                             INT64_MAX, INT64_MIN);
  }
  call.from = {*GenNumber(), *GenNumber()};
  call.to = {*GenNumber(), *GenNumber()};
  call.presence.version = *GenNumber();
  // Zero to two IDs, and below none or one removed, from the same pool. One call may therefore add
  // an ID twice, or add and remove the same one, which shows in which order the host works.
  call.presence.ids = *rc::gen::container<std::vector<Text>>(*rc::gen::inRange(0, 3), GenTypedID());
  call.presence.removedIds = *rc::gen::container<std::vector<Text>>(*rc::gen::inRange(0, 2), GenTypedID());
  return call;
}

// Writes the call as it would look in source, with only the arguments that its kind uses; a kind
// without any ends in "()".
std::ostream& operator<<(std::ostream& out, const TypedSettingCall& call) {
  out << NameOf(call) << "(";
  const auto ids = [&](const std::vector<Text>& list) {
    out << "{";
    // The first element is known by its address, not its value, so {"g0", "g0"} still gets its
    // comma. An empty list never reaches `front()`.
    for (const Text& id : list) out << (&id == &list.front() ? "" : ", ") << Quoted(id);
    out << "}";
  };
  switch (call.kind) {
    case T::kSet:
      if (Singles()[call.which].isText) {
        out << Quoted(call.text);
      } else {
        out << static_cast<int32_t>(call.number);
      }
      break;
    case T::kAddEntry:
    case T::kRemoveEntry:
    case T::kGetSyncTime:
    case T::kDeleteSyncTime:
    case T::kGetNotification:
    case T::kGetGroupOption:
      out << Quoted(call.id);
      break;
    case T::kSetSyncTime:
      out << Quoted(call.id) << ", " << call.number << " µs";
      break;
    case T::kSetNotification:
      out << Quoted(call.id) << ", " << call.flag;
      break;
    case T::kSetGroupOption:
      out << Quoted(call.id) << ", " << static_cast<int32_t>(call.number);
      break;
    case T::kSetWindowSize:
      out << static_cast<int32_t>(call.number) << ", " << static_cast<int32_t>(call.second);
      break;
    case T::kSetDND:
      out << DNDText(call.from) << ", " << DNDText(call.to);
      break;
    case T::kSetTmpPresence:
      out << "{";
      ids(call.presence.ids);
      out << ", removed ";
      ids(call.presence.removedIds);
      out << ", version " << call.presence.version << "}";
      break;
    default:
      break;
  }
  return out << ")";
}

// Makes one call on the host and holds it against `settings_`, which keeps what should be stored.
// A write is recorded there only after the host has accepted it; a read changes nothing there and
// is compared with it. A refused write returns early, so that nothing is expected of it.
void ChatHost::TypedSettings(const TypedSettingCall& call) {
  const std::string name = NameOf(call);
  // False only where the header allows it, or a fault may have caused it; true never where it refuses.
  const auto refused = [&](bool given, bool mustRefuse) {
    // Checked before anything else, so that even a possible fault doesn't excuse it:
    // AddMutedSession with an empty ID must never answer true.
    if (given && mustRefuse) RC_FAIL(name + " answered true where it refuses");
    if (given) return false;
    // A refusal that was due, or one that a fault may explain, gives true and the case returns.
    // Any other refusal fails the test here.
    if (!MayFail() && !mustRefuse) RC_FAIL(name + " refused");
    return true;
  };
  // A read of one stored text, or of none, checked as every read of a setting is.
  const auto check = [&](const Text& key, const std::optional<Text>& found) {
    // The predicate is asked about a stored value. Two empty optionals are equal, but none and an
    // empty text are not, so a read has to tell those apart.
    CheckSettingRead(name + " of " + Quoted(key), key, found,
                     [&](const std::optional<Text>& stored) { return stored == found; });
  };
  // The entries of `prefix` that a read found by their stored IDs: every one that is stored, and nothing
  // else.
  const auto checkAll = [&](const std::string& prefix, const std::map<Text, Text>& found) {
    // Joins the keys that should be there with those that were read, since either side alone would
    // miss an error. With g0 and g1 stored and g1 and x read, g0 is checked as missing, g1 by its
    // value, and x as a value that nothing stored.
    std::set<Text> all;
    for (const Text& key : settings_.Keys()) {
      if (Starts(key, prefix)) all.insert(key);
    }
    for (const auto& [id, value] : found) all.insert(prefix + id);
    for (const Text& key : all) {
      // Each key in `all` begins with the prefix, so cutting its length off leaves the ID as the
      // read gives it.
      const auto hit = found.find(Text(key.str().substr(prefix.size())));
      check(key, hit == found.end() ? std::nullopt : std::optional(hit->second));
    }
  };
  // A write of a text: the empty one deletes a stored value, and is stored where there is none.
  const auto write = [&](const Text& key, const Text& value) {
    // Decided on the stored form: "\0v" isn't empty as drawn but is once stored. The text of a
    // number is never empty and so takes the other branch.
    if (AsStored(value).IsEmpty()) {
      settings_.Queued(key, Write::kEmpty);
    } else {
      settings_.Queued(key, Write::kSet, AsStored(value));
      Mark(value);
    }
  };
  // The host is given the ID as drawn, while the keys of `settings_` use the stored form: "g0\0x"
  // goes into the call and "g0" into the key.
  const Text id = AsStored(call.id);
  // A sync time doesn't fit in here, so its case uses `call.number` itself.
  const int32_t number = static_cast<int32_t>(call.number), second = static_cast<int32_t>(call.second);

  switch (call.kind) {
    case T::kSet: {
      const Single& single = Singles()[call.which];
      if (refused(single.set(*this, call.text, number), false)) return;
      // A number is expected as its decimal text, so -1 is looked for as "-1" and 0 as "0", which
      // is a stored value and not a deletion.
      write(SingleKey(single), single.isText ? call.text : Dvn::IntToString(number));
      return;
    }
    case T::kGet: {
      const Single& single = Singles()[call.which];
      // Both start from values that the draws don't store, so the checks below can see whether the
      // getter wrote to them.
      Text text = kUntouchedText;
      int32_t found = kUntouched;
      const bool read = single.get(*this, text, found);
      if (!read && MayFail()) return;
      if (single.zeroWhenNone) {
        // 0 when none is stored, or where a fault kept it from the read.
        if (found == 0 && MayFail()) return;
        // Here 0 agrees with a stored "0" and with nothing stored; any other number needs its
        // exact text. An untouched number can't occur, as `get` assigns the returned value.
        CheckSettingRead(name, SingleKey(single), Dvn::IntToString(found),
                         [&](const std::optional<Text>& stored) {
                           return stored ? *stored == Dvn::IntToString(found) : found == 0;
                         });
        return;
      }
      // False when none is stored, which empties a text and leaves a number alone.
      if (!read && single.isText && !text.IsEmpty()) RC_FAIL(name + " gave false and left " + Quoted(text));
      if (!read && !single.isText && found != kUntouched)
        RC_FAIL(name + " gave false and changed the number");
      if (!read) return check(SingleKey(single), std::nullopt);
      return check(SingleKey(single), single.isText ? text : Dvn::IntToString(found));
    }
    case T::kDeleteAccountList: {
      if (refused(chat()->DeleteMyAccountList(), false)) return;
      // At once, and behind what is queued.
      const Text key = SingleKey(Singles()[kAccountList]);
      // One delete is recorded twice. The first takes away the value already stored; the second
      // stands behind the writes still waiting, without which a list set shortly before would be
      // expected to come back.
      settings_.Stored(key, Write::kErase);
      settings_.Queued(key, Write::kErase);
      return;
    }
    case T::kAddEntry:
    case T::kRemoveEntry: {
      const List& list = Lists()[call.which];
      const bool add = call.kind == T::kAddEntry;
      // Nothing is stored under an empty ID.
      if (refused((add ? list.add : list.remove)(*this, call.id), id.IsEmpty())) return;
      // Adding an ID again expects the same mark under the same key, so a repeat changes nothing.
      // For muted sessions, "g0\0x" ends up as "typed/muted/g0" with "1".
      settings_.Queued(ListPrefix(list) + id, add ? Write::kSet : Write::kErase, list.mark);
      Mark(id);
      return;
    }
    case T::kClearList: {
      const List& list = Lists()[call.which];
      // `clear` is an empty function for muted sessions, and calling it would throw.
      // DrawTypedSettingCall turns such a call into a read; a call built by hand must keep to that
      // as well.
      if (refused(list.clear(*this), false)) return;
      for (const Text& key : settings_.Keys()) {
        if (Starts(key, ListPrefix(list))) settings_.Queued(key, Write::kErase);
      }
      // For blocked users this erases "typed/blocked state" and "typed/blocked version", which the
      // loop over "typed/blocked/" doesn't reach.
      for (const char* with : list.clearedWith) settings_.Queued("typed/"s + with, Write::kErase);
      return;
    }
    case T::kReadList: {
      const List& list = Lists()[call.which];
      // The caller's entries stay before those read.
      std::vector<Text> out;
      if (list.ordered) out.push_back(kUntouchedText);
      const bool read = list.read(*this, out);
      // Comes before the look at `read`, so a read that fails must keep the caller's entry too.
      // `empty()` is asked first because `front()` needs an element.
      if (list.ordered && (out.empty() || out.front() != kUntouchedText)) RC_FAIL(name + " did not add");
      if (list.ordered) out.erase(out.begin());
      if (!read) {
        if (!MayFail()) RC_FAIL(name + " gave false");
        return;
      }
      // Tested only for ordered lists; the others were sorted by their reader, where this would
      // prove nothing.
      if (list.ordered && !std::is_sorted(out.begin(), out.end()))
        RC_FAIL(name + " gave its entries out of the order of their keys");
      std::map<Text, Text> found;
      for (const Text& entry : out) {
        // `emplace` refuses a key it already has, which is how a doubled entry is noticed; a map
        // filled by assignment would hide it.
        if (!found.emplace(entry, list.mark).second) RC_FAIL(name + " found " + Quoted(entry) + " twice");
      }
      checkAll(ListPrefix(list), found);
      return;
    }
    case T::kSetSyncTime: {
      const Dvn::Time time = Dvn::Time::FromInternalValue(call.number);
      // Whole seconds; the null time, and an empty key, are refused.
      if (refused(chat()->SetLastForceSyncGroupTime(call.id, time), time.IsNull() || id.IsEmpty())) return;
      // What is expected is the count that ToTimeT gives, so a broken part of a second is gone
      // from the stored text.
      settings_.Queued(kSyncTimes + id, Write::kSet, Dvn::Int64ToString(time.ToTimeT()));
      Mark(id);
      return;
    }
    case T::kGetSyncTime: {
      // 0x5eed is 24301 microseconds, not a whole second, so no time that the getter may rightly
      // give can equal it.
      const Dvn::Time untouched = Dvn::Time::FromInternalValue(kUntouched);
      Dvn::Time time = untouched;
      const bool read = chat()->GetLastForceSyncGroupTime(call.id, time);
      if (!read && MayFail()) return;
      if (!read && time != untouched) RC_FAIL(name + " gave false and changed the time");
      // A remainder in either direction is caught, as it is negative for a time below zero:
      // -1'500'000 leaves -500'000.
      if (read && time.ToInternalValue() % 1'000'000 != 0) RC_FAIL(name + " gave a time of broken seconds");
      return check(kSyncTimes + id, read ? std::optional(Dvn::Int64ToString(time.ToTimeT())) : std::nullopt);
    }
    case T::kDeleteSyncTime:
      if (refused(chat()->DeleteLastForceSyncGroupTime(call.id), id.IsEmpty())) return;
      settings_.Queued(kSyncTimes + id, Write::kErase);
      return;
    case T::kSetNotification:
      if (refused(chat()->SetSystemNotificationData(call.id, call.flag), id.IsEmpty())) return;
      // False is stored as "0" and not erased, so the key exists after either flag.
      settings_.Queued(kNotifications + id, Write::kSet, call.flag ? "1" : "0");
      Mark(id);
      return;
    case T::kGetNotification: {
      // The flag itself: false also when none is stored, or a fault kept it from the read.
      const bool flag = chat()->GetSystemNotificationData(call.id);
      if (!flag && MayFail()) return;
      // The comparison is false for no value as well as for "0", which matches a getter that can't
      // tell them apart. A true flag needs exactly "1".
      CheckSettingRead(name + " of " + Quoted(call.id), kNotifications + id, flag ? "1" : "0",
                       [&](const std::optional<Text>& stored) { return (stored == Text("1")) == flag; });
      return;
    }
    case T::kSetGroupOption: {
      // The word of a group that has one gets bit 0 set, unless `option` is 0; one that has none gets its
      // word, 0, only where the bit is cleared. An empty ID has none, and is refused where it would get one.
      if (refused(chat()->SetGroupOptions(call.id, number), id.IsEmpty() && number == 0)) return;
      // An empty ID with a number other than 0 is accepted but stores nothing, so there is nothing
      // to record.
      if (id.IsEmpty()) return;
      // Given as a function of the value before it, because the result depends on the word that
      // earlier writes leave. Computing it now could start from a word that a waiting write is
      // about to change.
      settings_.Queued(kGroupOptions + id,
                       [number](const std::optional<Text>& before) -> std::optional<Text> {
                         // With no word, 1 leaves it missing and 0 creates "0". A later 1 then
                         // finds that word and makes it "1".
                         if (!before) return number == 0 ? std::optional<Text>("0") : std::nullopt;
                         int32_t word = 0;
                         Dvn::StringToInt(before->view(), word);
                         // Only bit 0 changes and the others are kept: a word of 3 with 0 becomes
                         // 2, and a word of 2 with 800 becomes 3, since any number but 0 counts as
                         // set.
                         return Dvn::IntToString((word & ~1) | (number != 0 ? 1 : 0));
                       });
      Mark(id);
      return;
    }
    case T::kGetGroupOption: {
      // The check below relies on this default being neither 0 nor 1, the two values that a stored
      // word can give.
      uint32_t option = kUntouched;
      const bool read = chat()->GetGroupOption(call.id, option);
      if (!read) {
        if (!MayFail()) RC_FAIL(name + " gave false");
        return;
      }
      // True also for a group without a word, which leaves the caller's default.
      CheckSettingRead(name + " of " + Quoted(call.id), kGroupOptions + id, Dvn::Int64ToString(option),
                       [&](const std::optional<Text>& stored) {
                         if (!stored) return option == static_cast<uint32_t>(kUntouched);
                         int32_t word = 0;
                         Dvn::StringToInt(stored->view(), word);
                         // Bit 0 alone is given, not the word: "3" reads as 1 and "2" as 0.
                         return option == static_cast<uint32_t>(word & 1);
                       });
      return;
    }
    case T::kGetGroupOptions: {
      std::map<Text, int32_t> words;
      if (!chat()->GetGroupOptions(words)) {
        if (!MayFail()) RC_FAIL(name + " gave false");
        return;
      }
      std::map<Text, Text> found;
      // This getter gives whole words, so they are compared as text with what is stored, without
      // masking out the bit.
      for (const auto& [group, word] : words) found.emplace(group, Dvn::IntToString(word));
      checkAll(kGroupOptions, found);
      return;
    }
    case T::kSetWindowSize:
      // One zero refuses the pair, so (0, 800) must store neither width nor height. Negative sizes
      // are accepted.
      if (refused(chat()->SetChatWndSize(number, second), number == 0 || second == 0)) return;
      settings_.Queued(kWidth, Write::kSet, Dvn::IntToString(number));
      settings_.Queued(kHeight, Write::kSet, Dvn::IntToString(second));
      return;
    case T::kGetWindowSize: {
      int32_t width = kUntouched, height = kUntouched;
      if (!chat()->GetChatWndSize(width, height)) {
        if (!MayFail()) RC_FAIL(name + " gave false");
        return;
      }
      // Zeros when none is stored: no stored size is 0.
      for (const auto& [key, size] : {std::pair(kWidth, width), std::pair(kHeight, height)}) {
        // Skips only this dimension, as the fault that may explain a 0 says nothing about the
        // other one.
        if (size == 0 && MayFail()) continue;
        check(key, size == 0 ? std::nullopt : std::optional(Dvn::IntToString(size)));
      }
      return;
    }
    case T::kSetDND:
      if (refused(chat()->SetLastDNDSetting(call.from, call.to), false)) return;
      // The begin is recorded before the end. The read accepts a begin without an end, so the two
      // keys are checked one by one and not as a pair.
      settings_.Queued(kDNDFrom, Write::kSet, DNDText(call.from));
      settings_.Queued(kDNDTo, Write::kSet, DNDText(call.to));
      return;
    case T::kGetDND: {
      const DNDTime untouched{kUntouched, kUntouched};
      DNDTime from = untouched, to = untouched;
      const bool read = chat()->GetLastDNDSetting(from, to);
      if (!read && MayFail()) return;
      if (read) {
        check(kDNDFrom, DNDText(from));
        return check(kDNDTo, DNDText(to));
      }
      // False when none is stored, which leaves both alone.
      if (to != untouched) RC_FAIL(name + " gave false and changed the end");
      // A begin that was changed though the call gave false must be the one stored, and then the
      // end must be missing. With both untouched, the missing begin is enough to explain the
      // answer.
      if (from == untouched) return check(kDNDFrom, std::nullopt);
      check(kDNDFrom, DNDText(from));
      return check(kDNDTo, std::nullopt);
    }
    case T::kSetTmpPresence: {
      // True whenever an account is open: it adds the IDs, then removes the removed ones, and stores the
      // version. Nothing is stored under an empty ID.
      if (refused(chat()->SetTmpPresence(call.presence), false)) return;
      settings_.Queued(kTmpVersion, Write::kSet, Dvn::IntToString(call.presence.version));
      for (const Text& added : call.presence.ids) {
        // Only the empty ID is passed over; the rest of the same call is still stored.
        if (!AsStored(added).IsEmpty()) settings_.Queued(kTmpPresence + AsStored(added), Write::kSet, "1");
        Mark(added);
      }
      // Recorded after the added ones, so an ID in both lists ends up erased: adding {"g0"} and
      // removing {"g0"} leaves no "typed/tmp presence/g0".
      for (const Text& removed : call.presence.removedIds) {
        if (!AsStored(removed).IsEmpty()) settings_.Queued(kTmpPresence + AsStored(removed), Write::kErase);
      }
      return;
    }
    case T::kGetTmpPresence: {
      // `removedIds` starts with an entry of its own, as the getter has to leave that field alone;
      // `ids` starts empty, so whatever is in it later came from the read.
      TmpPresenceInfo_s out{.removedIds = {kUntouchedText}, .version = kUntouched};
      if (!chat()->GetTmpPresence(out)) {
        if (!MayFail()) RC_FAIL(name + " gave false");
        return;
      }
      if (out.removedIds != std::vector<Text>{kUntouchedText}) RC_FAIL(name + " changed the removed IDs");
      // Nothing of it when no version is stored, which leaves the caller's alone.
      if (out.version == kUntouched) {
        if (!out.ids.empty()) RC_FAIL(name + " gave IDs without a version");
        return check(kTmpVersion, std::nullopt);
      }
      check(kTmpVersion, Dvn::IntToString(out.version));
      std::map<Text, Text> found;
      for (const Text& entry : out.ids) {
        if (!found.emplace(entry, "1").second) RC_FAIL(name + " found " + Quoted(entry) + " twice");
      }
      checkAll(kTmpPresence, found);
      return;
    }
  }
}

// Sends each kind of read through TypedSettings, so the same checks apply as for drawn calls. It
// stores nothing itself, and fields not named here keep their defaults.
void ChatHost::CheckAllTypedSettings() {
  for (int which = 0; which < static_cast<int>(Singles().size()); ++which)
    TypedSettings({.kind = T::kGet, .which = which});
  for (int which = 0; which < static_cast<int>(Lists().size()); ++which)
    TypedSettings({.kind = T::kReadList, .which = which});
  // Sync times and notifications have no call here that lists them all, so they are read ID by ID.
  // The pool covers each stored key, as "g0\0x" is stored as "g0"; the empty ID must find nothing.
  for (const Text& id : kTypedIDs) {
    for (const T::Kind kind : {T::kGetSyncTime, T::kGetNotification, T::kGetGroupOption})
      TypedSettings({.kind = kind, .id = id});
  }
  // These take no ID. GetGroupOptions reads the words whole, where the loop above saw only bit 0
  // of each.
  for (const T::Kind kind : {T::kGetGroupOptions, T::kGetWindowSize, T::kGetDND, T::kGetTmpPresence})
    TypedSettings({.kind = kind});
}

}  // namespace qoro_data::test
