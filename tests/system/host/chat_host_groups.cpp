// The chat host's groups: chat groups and their members, contact groups, their members and transitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "system/host/chat_host.h"

namespace qoro_data::test {
namespace {

// Keys and texts are built from the form that AsStored gives, so two IDs that are stored alike
// lead to the same key, and a value as it was given compares equal to the one read back.
std::string S(const Text& text) { return AsStored(text).str(); }
std::string N(int64_t number) { return std::to_string(number); }
// Emptiness is judged after AsStored, so a Text that holds bytes but is stored as nothing counts
// as missing, just like an empty one.
bool Empty(const Text& text) { return AsStored(text).IsEmpty(); }

// The list of a group's admins or announcers as it reads back: each ID up to its first zero byte, an empty
// one left out.
template <class Ids>
std::string IDList(const Ids& ids) {
  std::string packed;
  for (const Text& id : ids) {
    // Each ID is packed by itself before it is appended, so the borders between IDs stay visible:
    // the lists {ab, c} and {a, bc} give different results.
    if (!Empty(id)) packed += Pack({S(id)}).str();
  }
  return packed;
}

// Groups, members, contact groups and their transitions share one store of promises, groups_, and
// the prefix before the slash tells them apart. No prefix in use is the beginning of another:
// "bgroup/" does not start with "group/", so Prefixed cannot mix them up.
Text GroupKey(const Text& id) { return "group/" + AsStored(id); }
// The comparable content of a group. The group ID is left out because it is the key, so a reader
// that must check the ID has to do so itself, as kQuery does.
Text GroupText(const MMGroupItem_s& g) {
  // Admins pass through a set of their stored forms, so their order and repetitions do not count:
  // {b, a, b} reads like {a, b}. Announcers are packed as listed, so for them order and repetition
  // do count.
  const std::set<Text> admins = [&] {
    std::set<Text> stored;
    for (const Text& id : g.groupAdmins) stored.insert(AsStored(id));
    return stored;
  }();
  // The order of the eight fields is relied on elsewhere: kUpdateAllHash unpacks this text and
  // replaces index 3, the hash. A field added or moved here needs the same change there.
  return Pack({S(g.name), S(g.groupDesc), S(g.ownerID), S(g.hash), N(g.goption), IDList(admins),
               IDList(g.groupAnnouncers), S(g.reserveJson)});
}
// Group and buddy are packed rather than joined with a separator, since the IDs may hold any
// character that a separator could be. GroupOf and BuddyOf take the two apart again.
Text MemberKey(const Text& group, const Text& buddy) { return "member/" + Pack({S(group), S(buddy)}); }
Text MemberText(const GroupMemberItem_s& m) { return Pack({N(m.jointime), S(m.reserveJson)}); }
// The group of a member's key.
std::string GroupOf(const Text& key) { return Unpack(Text(key.str().substr(7)))[0]; }
// The 7 is the length of "member/", so this and GroupOf work on chat group member keys alone. Test
// the prefix first: "bmember/" is one character longer and would be cut in the wrong place.
std::string BuddyOf(const Text& key) { return Unpack(Text(key.str().substr(7)))[1]; }

Text BuddyGroupKey(uint32_t id) { return "bgroup/" + Text(N(id)); }
// Serves contact groups and their transitions alike. The id is left out, as it is in the key; that
// also lets a group whose id is unknown be recognised by this text.
Text BuddyGroupText(const MSGBuddyGroupItem_s& g) {
  return Pack({S(g.name), S(g.groupID), S(g.hash), N(g.groupType), N(g.groupOption), S(g.reserveJson)});
}
// The id comes first in the packed pair, which is where IDOf looks for it.
Text BuddyMemberKey(uint32_t id, const Text& buddy) { return "bmember/" + Pack({N(id), S(buddy)}); }
Text TransitionKey(uint32_t id) { return "btrans/" + Text(N(id)); }
Text MemberTransitionKey(uint32_t id, const Text& buddy) { return "bmtrans/" + Pack({N(id), S(buddy)}); }
// The group's id of a key of the contact groups' members or member transitions, or of a group's or a
// transition's own key, which is the id alone.
uint32_t IDOf(const Text& key) {
  // Cuts at the first slash, so a slash inside a buddy ID does no harm. "bgroup/12" leaves "12",
  // which has no colon and is the id itself; a packed pair has a colon, and its first part is the
  // id. std::stoul throws on text that is no number, so keys of chat groups must not come here.
  const std::string& whole = key.str();
  const std::string rest = whole.substr(whole.find('/') + 1);
  return static_cast<uint32_t>(
      std::stoul(rest.find(':') == std::string::npos ? rest : Unpack(Text(rest))[0]));
}
bool Prefixed(const Text& key, const char* prefix) { return key.str().starts_with(prefix); }

// Indexed by GroupCall's kind, so the names must stand in the order of its enumerators. A name out
// of place would print and report the wrong call.
constexpr const char* kGroupNames[] = {"AddGroup",
                                       "UpdateGroup",
                                       "UpdateAllGroupsHash",
                                       "QueryGroup",
                                       "QueryAllGroups",
                                       "DeleteGroup",
                                       "DeleteAllGroups",
                                       "AddGroupMember",
                                       "AddGroupMembers",
                                       "UpdateGroupMember",
                                       "DeleteGroupMembersByGroup",
                                       "DeleteAllGroupMembers",
                                       "DeleteGroupMember",
                                       "DeleteGroupMembers",
                                       "QueryGroupMembers",
                                       "AsynQueryGroupsOfBuddy",
                                       "AsynQueryGroupMembersOfGroup",
                                       "AsynQueryGroupMembers"};

// Indexed by BuddyGroupCall's kind, under the same rule of order as kGroupNames.
constexpr const char* kBuddyGroupNames[] = {"AddBuddyGroup",
                                            "UpdateBuddyGroup",
                                            "QueryAllBuddyGroups",
                                            "DeleteBuddyGroup",
                                            "DeleteAllBuddyGroups",
                                            "DeleteBuddyGroupMembersByGroup",
                                            "ReplaceBuddyGroupTransition",
                                            "DeleteBuddyGroupTransition",
                                            "DeleteBuddyGroupTransitions",
                                            "QueryBuddyGroupTransitions",
                                            "QueryAllBuddyGroupTransitions",
                                            "DeleteAllBuddyGroupTransitions",
                                            "ReplaceBuddyGroupMemberTransition",
                                            "QueryBuddyGroupMemberTransitions",
                                            "QueryAllBuddyGroupMemberTransitions",
                                            "DeleteAllBuddyGroupMemberTransitions",
                                            "AddBuddyGroupMember",
                                            "AddBuddyGroupMembers",
                                            "DeleteBuddyGroupMember",
                                            "DeleteBuddyGroupMembers",
                                            "QueryBuddyGroupMembers",
                                            "AsynQueryAllBuddyGroupMembers"};

// Collects what the posted chat group queries answer. Both kinds of answer are appended, not
// overwritten, so the checks can tell a missing, a repeated and a misdirected answer from a proper
// one.
struct GroupMembersRead : IGroupMemberDataCallBack {
  void OnGroupMembersResult(const Text& groupID, const std::set<GroupMemberItem_s>& found) override {
    groups.emplace_back(groupID, found);
  }
  void OnBuddyGroupsResult(const Text& buddyID, const std::set<Text>& groupIDs) override {
    buddies.emplace_back(buddyID, groupIDs);
  }
  std::vector<std::pair<Text, std::set<GroupMemberItem_s>>> groups;
  std::vector<std::pair<Text, std::set<Text>>> buddies;
};

// Keeps the latest answer and counts those after the first: one answer leaves `more` at 0, three
// leave it at 2. The optional tells an answer without groups from no answer.
struct BuddyGroupMembersRead : IBuddyGroupMemberDataCallBack {
  void OnBuddyGroupMembersResult(const BuddyGroupMembers& found) override {
    if (members) ++more;
    members = found;
  }
  std::optional<BuddyGroupMembers> members;
  int more = 0;
};

// The IDs that the checks of the contents ask for the members of: every chat group ID that is drawn.
const std::vector<Text> kCheckedGroups = {"g0", "G0", "it's", "x' or '1'='1"};

}  // namespace

// Prints a call as its name and the arguments that its kind uses, so that a failing sequence can
// be read as the calls it made. Fields that the kind ignores are left out.
std::ostream& operator<<(std::ostream& out, const GroupCall& call) {
  out << kGroupNames[call.kind] << "(";
  const MMGroupItem_s& g = call.group;
  // A call without members is stood in for by a default one, so that the member kinds below can
  // print `first` without looking at the list.
  const GroupMemberItem_s first = call.members.empty() ? GroupMemberItem_s{} : call.members.front();
  const auto ids = [&](const std::vector<Text>& list) {
    out << "{";
    // The first element is found by its address, not its value, so an ID that equals the first
    // still gets its comma. An empty list never enters the loop, so front() is not called on it.
    for (const Text& id : list) out << (&id == &list.front() ? "" : ", ") << Quoted(id);
    out << "}";
  };
  switch (call.kind) {
    case GroupCall::kAdd:
    case GroupCall::kUpdate:
      out << "{" << Quoted(g.groupID) << ", " << Quoted(g.name) << ", desc " << Quoted(g.groupDesc)
          << ", owner " << Quoted(g.ownerID) << ", hash " << Quoted(g.hash) << ", option " << g.goption
          << ", admins ";
      // The admins are a set, and the helper takes a vector, so they are copied into one for the
      // call.
      ids({g.groupAdmins.begin(), g.groupAdmins.end()});
      out << ", announcers ";
      ids(g.groupAnnouncers);
      out << ", " << Quoted(g.reserveJson) << "}";
      if (call.kind == GroupCall::kAdd) out << (call.addToIndex ? ", indexed" : ", not indexed");
      break;
    case GroupCall::kUpdateAllHash:
      out << Quoted(g.hash);
      break;
    case GroupCall::kQuery:
    case GroupCall::kDelete:
    case GroupCall::kDeleteMembersOfGroup:
    case GroupCall::kQueryMembers:
    case GroupCall::kPostedMembersOfGroup:
      out << Quoted(g.groupID);
      break;
    case GroupCall::kAddMember:
    case GroupCall::kUpdateMember:
      out << Quoted(g.groupID) << ", {" << Quoted(first.buddyID) << ", " << first.jointime << ", "
          << Quoted(first.reserveJson) << "}";
      break;
    case GroupCall::kAddMembers:
      out << Quoted(g.groupID) << ", {";
      for (const GroupMemberItem_s& m : call.members)
        out << (&m == &call.members.front() ? "" : ", ") << "{" << Quoted(m.buddyID) << ", " << m.jointime
            << ", " << Quoted(m.reserveJson) << "}";
      out << "}";
      break;
    case GroupCall::kDeleteMember:
    case GroupCall::kPostedGroupsOfBuddy:
      // The two kinds share the buddy, but the query for a buddy's groups has no group argument to
      // print.
      if (call.kind == GroupCall::kDeleteMember) out << Quoted(g.groupID) << ", ";
      out << Quoted(first.buddyID);
      break;
    case GroupCall::kDeleteMembers:
      out << Quoted(g.groupID) << ", ";
      ids(call.ids);
      break;
    case GroupCall::kPostedMembers:
      ids(call.ids);
      break;
    // Kinds without arguments, such as kQueryAll, print as the bare name with empty parentheses.
    default:
      break;
  }
  return out << ")";
}

std::ostream& operator<<(std::ostream& out, const BuddyGroupCall& call) {
  out << kBuddyGroupNames[call.kind] << "(";
  const MSGBuddyGroupItem_s& g = call.group;
  const auto ids = [&] {
    out << "{";
    // Lists may be drawn around the limit of 999, so a longer one prints as its length: {7, 8, 9}
    // is written out, while a thousand ids become {1000 ids}.
    if (call.ids.size() > 3) {
      out << call.ids.size() << " ids";
    } else {
      for (size_t at = 0; at < call.ids.size(); ++at) out << (at ? ", " : "") << call.ids[at];
    }
    out << "}";
  };
  const auto buddies = [&] {
    out << "{";
    for (const Text& b : call.buddies) out << (&b == &call.buddies.front() ? "" : ", ") << Quoted(b);
    out << "}";
  };
  const Text first = call.buddies.empty() ? Text() : call.buddies.front();
  switch (call.kind) {
    case BuddyGroupCall::kAdd:
    case BuddyGroupCall::kUpdate:
    // A transition is given as a whole contact group record, so it prints like an add or an
    // update.
    case BuddyGroupCall::kReplaceTransition:
      out << "{" << g.id << ", " << Quoted(g.name) << ", " << Quoted(g.groupID) << ", hash " << Quoted(g.hash)
          << ", type " << g.groupType << ", option " << g.groupOption << ", " << Quoted(g.reserveJson) << "}";
      break;
    case BuddyGroupCall::kDelete:
    case BuddyGroupCall::kDeleteMembersOfGroup:
    case BuddyGroupCall::kDeleteTransition:
    case BuddyGroupCall::kQueryMembers:
      out << g.id;
      break;
    case BuddyGroupCall::kDeleteTransitions:
    case BuddyGroupCall::kQueryTransitions:
    case BuddyGroupCall::kQueryMemberTransitions:
      ids();
      break;
    // The buddy and the action do not come from the group record: they are the call's own fields,
    // and the group gives just the id.
    case BuddyGroupCall::kReplaceMemberTransition:
      out << "{" << g.id << ", " << Quoted(first) << ", " << call.action << "}";
      break;
    case BuddyGroupCall::kAddMember:
    case BuddyGroupCall::kDeleteMember:
      out << g.id << ", " << Quoted(first);
      break;
    case BuddyGroupCall::kAddMembers:
    case BuddyGroupCall::kDeleteMembers:
      out << g.id << ", ";
      buddies();
      break;
    default:
      break;
  }
  return out << ")";
}

// A write answers true and is stored at once, or is refused; where a fault may have struck, each of its
// changes may have been made or not. A refusal that `mayRefuse` does not allow fails.
namespace {

// What a write is expected to do, kept as functions from the value before to the value after. They
// are collected before the call and handed to the promises afterwards, because the answer decides
// whether they count as stored or as doubtful.
struct Changes {
  std::vector<std::pair<Text, Promises<Text>::Change>> each;
  void Add(const Text& key, Promises<Text>::Change change) { each.emplace_back(key, std::move(change)); }
  void Set(const Text& key, const Text& value) {
    // The value is captured by copy, as the function lives on in the list after the caller's
    // argument is gone.
    Add(key, [value](const auto&) { return std::optional<Text>(value); });
  }
  void SetIfAbsent(const Text& key, const Text& value) {
    // A value that is there wins. With a member listed at join time 5 and again at 9, the first
    // change stores 5, and the second finds it and leaves it.
    Add(key, [value](const auto& before) { return before ? before : std::optional<Text>(value); });
  }
  void Update(const Text& key, const Text& value) {
    // An absent key stays absent: an update of a record that is not stored creates nothing. The
    // key may still be added to the list without knowing whether it is stored.
    Add(key, [value](const auto& before) { return before ? std::optional<Text>(value) : before; });
  }
  void Erase(const Text& key) {
    Add(key, [](const auto&) { return std::optional<Text>(); });
  }
};

// The answers of one call of the groups, checked against their promises: `name` is the call's, `mayFail`
// whether a fault may strike it.
struct GroupAnswers {
  // Holds references to the promises and to the caller's name, so it must not outlive the call
  // that it checks.
  Promises<Text>& groups;
  bool mayFail;
  const std::string& name;

  // A write that gave `given`: its changes are stored, or, where a fault may have cut it, queued in doubt.
  void Apply(bool given, bool mayRefuse, const Changes& changes) const {
    // This comes before the look at mayFail: a fault can excuse a refusal, but not a true for
    // arguments that must be refused.
    if (given && mayRefuse) RC_FAIL(name + " answered true where it must refuse");
    // True is binding even while faults may strike: the changes count as made, and later reads are
    // held to them.
    if (given) {
      for (const auto& [key, change] : changes.each) groups.Stored(key, change);
      return;
    }
    // Under a fault a refusal does not tell whether the write ran, so the changes are queued and
    // marked in doubt. A refusal that was due anyway comes here too, but the callers leave its
    // list empty.
    if (mayFail) {
      for (const auto& [key, change] : changes.each) groups.Queued(key, change);
      groups.InDoubt();
      return;
    }
    // Without a fault, false is right just where the arguments call for it, and then nothing was
    // changed and there is nothing to record.
    if (!mayRefuse) RC_FAIL(name + " refused");
  }
  // True where a read gave false, as it may.
  bool ReadFailed(bool read, bool mayRefuse) const {
    if (read && mayRefuse) RC_FAIL(name + " answered true where it must refuse");
    if (read) return false;
    // Reached with a false answer, which needs a reason: either a fault or arguments that must be
    // refused.
    if (!mayFail && !mayRefuse) RC_FAIL(name + " gave false");
    return true;
  }
  std::vector<Text> Keys(const char* prefix, const std::function<bool(const Text&)>& picks) const {
    std::vector<Text> keys;
    for (const Text& key : groups.Keys()) {
      // The prefix is tested before `picks`, since the pickers cut a key apart at places that
      // depend on its kind. With the order turned round, IDOf could meet a key without a number
      // and throw.
      if (Prefixed(key, prefix) && picks(key)) keys.push_back(key);
    }
    return keys;
  }
};

}  // namespace

// Runs one drawn call on the chat and holds it against groups_. A write lists its expected changes
// and leaves the verdict to GroupAnswers; a read is compared key by key with what was promised, so
// a record too many fails as well as one missing.
void ChatHost::Groups(const GroupCall& call) {
  // Tells CheckAllGroups that there is something to check; BuddyGroups sets the same flag.
  groupsDrawn_ = true;
  const std::string name = kGroupNames[call.kind];
  const MMGroupItem_s& g = call.group;
  const GroupMemberItem_s first = call.members.empty() ? GroupMemberItem_s{} : call.members.front();
  // Judged by the stored form. Most calls below must refuse such a group, and their list of
  // changes then stays empty.
  const bool noGroup = Empty(g.groupID);
  const GroupAnswers answers{groups_, MayFail(), name};
  // What a read shows of the keys that `prefix` and `picks` take: every stored one, and nothing else.
  const auto checkFound = [&](const char* prefix, const std::function<bool(const Text&)>& picks,
                              const std::map<Text, Text>& found) {
    // Starts from the promised keys and adds the found ones, so both directions are covered. With
    // a and b promised and b and c found, a is settled as absent, b with its text, and c as a
    // record that the promises must allow.
    std::set<Text> all = groups_.Keys();
    for (const auto& [key, text] : found) {
      if (!picks(key)) RC_FAIL(name + " found " + Quoted(key) + ", which it was not asked for");
      all.insert(key);
    }
    for (const Text& key : all) {
      // The promises hold other kinds of records too. Their absence from this read means nothing,
      // so they must not be settled.
      if (!Prefixed(key, prefix) || !picks(key)) continue;
      const auto hit = found.find(key);
      const std::optional<Text> shown = hit == found.end() ? std::nullopt : std::optional(hit->second);
      // Settle gets nothing for a key that was not found, so a missing record fails here unless
      // the promises allow it to be absent.
      if (!groups_.Settle(key, shown))
        RC_FAIL(name + " of " + Quoted(key) + " found " + Shown(shown) + ", promised " + Shown(groups_, key));
    }
  };
  // The stored form is captured by value, because the predicate outlives the argument. Keys hold
  // stored forms, so comparing with the ID as given could miss its own members.
  const auto ofGroup = [](const Text& group) {
    return [stored = S(group)](const Text& key) { return GroupOf(key) == stored; };
  };
  Changes changes;
  switch (call.kind) {
    // This case does without Apply, because false has a meaning of its own here: the group is
    // there already.
    case GroupCall::kAdd: {
      const bool given = chat()->AddGroup(g, call.addToIndex);
      Mark(g.name);
      Mark(g.groupDesc);
      // Returns before the channel index is touched, as a group without ID is not expected to
      // reach it.
      if (noGroup) {
        if (given) RC_FAIL(name + " took a group without ID");
        return;
      }
      // The channel index takes it whether or not the group was there.
      if (call.addToIndex) ChannelIndexed({.jid = g.groupID, .name = g.name});
      // False for one that is there.
      const Text key = GroupKey(g.groupID);
      // True says that the group was not there, so the promises must allow its absence. If they
      // do, the whole record counts as stored.
      if (given) {
        if (!groups_.Allows(key, std::nullopt)) RC_FAIL(name + " answered true over a stored group");
        groups_.Stored(key, Write::kSet, GroupText(g));
      } else if (MayFail()) {
        // False may mean a fault or a group that was there. Setting the text only if the key is
        // absent covers both, as a stored group keeps its content.
        groups_.Queued(key, Write::kSetIfAbsent, GroupText(g));
        groups_.InDoubt();
      } else if (!groups_.SettleBy(key, true, [](const auto& stored) { return stored.has_value(); })) {
        // Without a fault, false leaves one explanation, that the group is stored. The content
        // does not matter for this, so just its presence is settled.
        RC_FAIL(name + " refused a group that is not there");
      }
      return;
    }
    case GroupCall::kUpdate:
      if (!noGroup) changes.Update(GroupKey(g.groupID), GroupText(g));
      // An update of a group that is not stored must still answer true; it may refuse a missing
      // ID, not a missing row.
      answers.Apply(chat()->UpdateGroup(g), noGroup, changes);
      Mark(g.name);
      Mark(g.groupDesc);
      return;
    case GroupCall::kUpdateAllHash:
      for (const Text& key : answers.Keys("group/", [](const Text&) { return true; })) {
        // Each group that the promises know gets its own change, computed from its value before,
        // because the other seven fields must survive and may differ from group to group.
        changes.Add(key, [hash = S(g.hash)](const std::optional<Text>& before) -> std::optional<Text> {
          // A key may be known and yet have no group, for instance after a delete; the update must
          // not bring it back.
          if (!before) return before;
          std::vector<std::string> f = Unpack(*before);
          return Pack({f[0], f[1], f[2], hash, f[4], f[5], f[6], f[7]});
        });
      }
      answers.Apply(chat()->UpdateAllGroupsHash(g.hash), false, changes);
      return;
    case GroupCall::kQuery: {
      // A record with a recognisable ID, compared as a whole after the call, shows whether a false
      // answer wrote into the caller's object.
      const MMGroupItem_s untouched{.groupID = "untouched"};
      MMGroupItem_s read = untouched;
      const bool given = chat()->QueryGroup(g.groupID, read);
      if (!given && !(read == untouched)) RC_FAIL(name + " gave false and changed the group");
      if (noGroup) {
        answers.ReadFailed(given, true);
        return;
      }
      const Text key = GroupKey(g.groupID);
      // False when there is none.
      if (!given && MayFail()) return;
      // Checked by itself, since GroupText does not hold the ID and a wrong group with equal
      // content would pass the comparison below.
      if (given && AsStored(read.groupID) != AsStored(g.groupID))
        RC_FAIL(name + " found " + Quoted(read.groupID));
      // Without a fault, false is evidence that there is no such group, and it is settled like any
      // other finding. Under a fault it proves nothing, which is why the case has returned by
      // then.
      const std::optional<Text> shown = given ? std::optional(GroupText(read)) : std::nullopt;
      if (!groups_.Settle(key, shown))
        RC_FAIL(name + " found " + Shown(shown) + ", promised " + Shown(groups_, key));
      return;
    }
    case GroupCall::kQueryAll: {
      // It appends, and the caller deletes the records.
      std::vector<MMGroupItem_s*> read = {new MMGroupItem_s{.groupID = "held"}};
      const bool given = chat()->QueryAllGroups(read);
      // The records are taken over before the first check, so they are freed also when a check
      // fails and leaves the function.
      std::vector<std::unique_ptr<MMGroupItem_s>> owned;
      for (MMGroupItem_s* one : read) owned.emplace_back(one);
      // The query must leave the entry that was there in its place at the front. This holds for a
      // failed read as well, so it is checked before the answer.
      if (owned.empty() || owned.front()->groupID != Text("held")) RC_FAIL(name + " did not append");
      if (answers.ReadFailed(given, false)) return;
      std::map<Text, Text> found;
      // Starts at 1 because index 0 is the caller's own record, which no promise knows.
      for (size_t at = 1; at < owned.size(); ++at) {
        if (!found.emplace(GroupKey(owned[at]->groupID), GroupText(*owned[at])).second)
          RC_FAIL(name + " found " + Quoted(owned[at]->groupID) + " twice");
      }
      checkFound(
          "group/", [](const Text&) { return true; }, found);
      return;
    }
    case GroupCall::kDelete:
      // It leaves the members.
      if (!noGroup) changes.Erase(GroupKey(g.groupID));
      // Its row of the channel index goes first, whatever the delete answers.
      if (!noGroup) ChannelUnindexed(g.groupID);
      answers.Apply(chat()->DeleteGroup(g.groupID), noGroup, changes);
      return;
    case GroupCall::kDeleteAll:
      // Erases just the groups. Their members have keys of their own and stay promised.
      for (const Text& key : answers.Keys("group/", [](const Text&) { return true; })) changes.Erase(key);
      answers.Apply(chat()->DeleteAllGroups(), false, changes);
      return;
    case GroupCall::kAddMember: {
      const bool lacks = noGroup || Empty(first.buddyID);
      // Of a member that is there the first row counts.
      if (!lacks)
        changes.SetIfAbsent(MemberKey(g.groupID, first.buddyID), MemberText({.jointime = first.jointime}));
      // A member that is there already is no ground for refusal: the call answers true and the
      // stored row stays. The call has no argument for reserveJson, so the expected row has its
      // default.
      answers.Apply(chat()->AddGroupMember(g.groupID, first.buddyID, first.jointime), lacks, changes);
      return;
    }
    case GroupCall::kAddMembers:
      // Without reserveJson; of a member listed twice, or there already, the first counts; one without ID is
      // left out.
      for (const GroupMemberItem_s& m : call.members) {
        // Changes are added in list order, which is what makes the first of two equal members
        // count: a buddy given with join times 5 and 9 ends up with 5.
        if (!noGroup && !Empty(m.buddyID))
          changes.SetIfAbsent(MemberKey(g.groupID, m.buddyID), MemberText({.jointime = m.jointime}));
      }
      // An empty list, or one of members without ID, must answer true and change nothing.
      // DeleteGroupMembers differs: it refuses an empty list.
      answers.Apply(chat()->AddGroupMembers(g.groupID, call.members), noGroup, changes);
      return;
    case GroupCall::kUpdateMember: {
      const bool lacks = noGroup || Empty(first.buddyID);
      // Replaces the whole row, join time and reserveJson together. For a buddy who is not a
      // member the change does nothing, and the call must still answer true.
      if (!lacks) changes.Update(MemberKey(g.groupID, first.buddyID), MemberText(first));
      answers.Apply(chat()->UpdateGroupMember(g.groupID, first), lacks, changes);
      return;
    }
    case GroupCall::kDeleteMembersOfGroup:
      if (!noGroup) {
        // The keys are taken from the promises, including those in doubt; whichever were stored,
        // none may be left after a true answer.
        for (const Text& key : answers.Keys("member/", ofGroup(g.groupID))) changes.Erase(key);
      }
      answers.Apply(chat()->DeleteGroupMembersByGroup(g.groupID), noGroup, changes);
      return;
    case GroupCall::kDeleteAllMembers:
      for (const Text& key : answers.Keys("member/", [](const Text&) { return true; })) changes.Erase(key);
      answers.Apply(chat()->DeleteAllGroupMembers(), false, changes);
      return;
    case GroupCall::kDeleteMember: {
      const bool lacks = noGroup || Empty(first.buddyID);
      // No check that the member is stored: erasing an absent key changes nothing, and the call
      // answers true either way.
      if (!lacks) changes.Erase(MemberKey(g.groupID, first.buddyID));
      answers.Apply(chat()->DeleteGroupMember(g.groupID, first.buddyID), lacks, changes);
      return;
    }
    case GroupCall::kDeleteMembers: {
      // False for an empty list.
      const bool lacks = noGroup || call.ids.empty();
      if (!lacks) {
        // IDs that are repeated or belong to no member are harmless here, since erasing twice or
        // erasing nothing gives the same state.
        for (const Text& buddy : call.ids) changes.Erase(MemberKey(g.groupID, buddy));
      }
      answers.Apply(chat()->DeleteGroupMembers(g.groupID, call.ids), lacks, changes);
      return;
    }
    case GroupCall::kQueryMembers: {
      // By buddy ID; the entries that the map has stay as they are.
      const GroupMemberItem_s held{.buddyID = "held", .jointime = -7, .reserveJson = "the caller's"};
      // The map goes in with an entry of the caller's, to show that the query adds to it and does
      // not clear it.
      std::map<Text, GroupMemberItem_s> read = {{"held", held}};
      const bool given = chat()->QueryGroupMembers(g.groupID, read);
      // If the entry was removed, the index operator makes a default one, which differs from
      // `held`, so a removal is caught like a change.
      if (read["held"] != held) RC_FAIL(name + " changed the caller's entry");
      // Taken out before the members are compared, or it would count as a member that was found
      // without a promise.
      read.erase("held");
      if (!given && !read.empty()) RC_FAIL(name + " gave false and read members");
      if (answers.ReadFailed(given, noGroup) || noGroup) return;
      std::map<Text, Text> found;
      for (const auto& [buddy, member] : read) {
        // The ID stands twice in the result, as the map's key and in the record, and the two must
        // agree.
        if (buddy != member.buddyID)
          RC_FAIL(name + " gave " + Quoted(member.buddyID) + " as " + Quoted(buddy));
        found.emplace(MemberKey(g.groupID, buddy), MemberText(member));
      }
      checkFound("member/", ofGroup(g.groupID), found);
      return;
    }
    case GroupCall::kPostedGroupsOfBuddy: {
      auto read = std::make_shared<GroupMembersRead>();
      // The chat gets a bare pointer. answers_ shares the ownership, so the object does not go
      // away with this function's own pointer.
      answers_.push_back(read);
      const bool posted = chat()->AsynQueryGroupsOfBuddy(first.buddyID, read.get());
      // The answer is written by a worker, so nothing may be read from the object before the
      // workers are done.
      WaitForWorkers();
      if (!posted && !read->buddies.empty()) RC_FAIL(name + " gave false and answered");
      if (answers.ReadFailed(posted, Empty(first.buddyID)) || Empty(first.buddyID)) return;
      // Exactly one answer is due, and through the method for a buddy's groups. Under a fault the
      // answer may also be missing.
      if (read->buddies.size() != 1 || !read->groups.empty()) {
        if (MayFail() && read->buddies.empty()) return;
        RC_FAIL(name + " answered " + N(read->buddies.size()) + " times");
      }
      const auto& [buddy, groupIDs] = read->buddies.front();
      if (AsStored(buddy) != AsStored(first.buddyID)) RC_FAIL(name + " answered for " + Quoted(buddy));
      // A fault may have emptied or shortened the list, and that looks like a buddy in fewer
      // groups, so nothing is settled from it.
      if (MayFail()) return;
      // Every group that has the buddy, and no other.
      const std::string stored = S(first.buddyID);
      std::set<Text> keys = groups_.Keys();
      // The groups found are turned into member keys and joined to the promised ones, so that a
      // group too many is looked at as well as one that was missed.
      for (const Text& group : groupIDs) keys.insert(MemberKey(group, first.buddyID));
      for (const Text& key : keys) {
        // The prefix must be tested first, as BuddyOf cuts the key at a fixed length.
        if (!Prefixed(key, "member/") || BuddyOf(key) != stored) continue;
        const bool shown = groupIDs.contains(Text(GroupOf(key)));
        // The answer names groups without join times, so presence alone can be settled, not the
        // member's text.
        if (!groups_.SettleBy(key, shown, [](const auto& v) { return v.has_value(); }))
          RC_FAIL(name + (shown ? " found " : " missed ") + Quoted(key) + ", promised " +
                  Shown(groups_, key));
      }
      return;
    }
    case GroupCall::kPostedMembersOfGroup:
    case GroupCall::kPostedMembers: {
      const bool one = call.kind == GroupCall::kPostedMembersOfGroup;
      // The query for one group is treated as a list of one, so that both kinds share the checks
      // below.
      const std::vector<Text> asked = one ? std::vector<Text>{g.groupID} : call.ids;
      auto read = std::make_shared<GroupMembersRead>();
      answers_.push_back(read);
      const bool posted = one ? chat()->AsynQueryGroupMembersOfGroup(g.groupID, read.get())
                              : chat()->AsynQueryGroupMembers(call.ids, read.get());
      WaitForWorkers();
      if (!posted && !read->groups.empty()) RC_FAIL(name + " gave false and answered");
      // Only an empty list may be refused. A single group makes a list of one, so that query must
      // answer true even for an empty ID.
      if (answers.ReadFailed(posted, asked.empty()) || asked.empty()) return;
      if (!read->buddies.empty()) RC_FAIL(name + " answered with the groups of a buddy");
      if (read->groups.empty() && MayFail()) return;
      // Once for each group asked for, sorted by ID.
      std::set<Text> expected;
      // The set drops repetitions and sorts: asked for {b, a, b}, the query must answer for a and
      // then b. Groups without members are expected too.
      for (const Text& id : asked) expected.insert(AsStored(id));
      std::vector<Text> answered;
      for (const auto& [id, members] : read->groups) answered.push_back(id);
      // Compares the whole sequence, so a missing, additional, repeated or misplaced answer fails
      // in one test.
      if (answered != std::vector<Text>(expected.begin(), expected.end()))
        RC_FAIL(name + " answered for " + ::testing::PrintToString(answered));
      for (const auto& [id, members] : read->groups) {
        // In the order in which they joined, each once.
        std::map<Text, Text> found;
        // The records come in a set, which could hold one buddy twice if the records differ, so
        // the buddy is checked for repetition by its key.
        for (const GroupMemberItem_s& member : members) {
          if (!found.emplace(MemberKey(id, member.buddyID), MemberText(member)).second)
            RC_FAIL(name + " found " + Quoted(member.buddyID) + " twice in " + Quoted(id));
        }
        // A read that failed looks like groups without members.
        if (MayFail() && members.empty()) continue;
        // Checks each group by itself. Without a fault an empty answer comes here as well, and its
        // promised members are then settled as absent.
        checkFound("member/", ofGroup(id), found);
      }
      return;
    }
  }
}

// The counterpart of Groups for contact groups, on the same promises. Two things differ: the chat
// itself chooses the id of a new group, and groups and transitions are two sets of records with
// one layout, told apart by their prefix.
void ChatHost::BuddyGroups(const BuddyGroupCall& call) {
  groupsDrawn_ = true;
  const std::string name = kBuddyGroupNames[call.kind];
  const MSGBuddyGroupItem_s& g = call.group;
  const Text first = call.buddies.empty() ? Text() : call.buddies.front();
  // One id value is reserved for "no group". Calls that name a group by id must refuse it, so no
  // changes are listed for it.
  const bool noID = g.id == kNoBuddyGroupID;
  const GroupAnswers answers{groups_, MayFail(), name};
  const auto all = [](const Text&) { return true; };
  // The id is captured by value, as the predicate is used after this function has returned it.
  const auto ofID = [](uint32_t id) { return [id](const Text& key) { return IDOf(key) == id; }; };
  const auto checkFound = [&](const char* prefix, const std::function<bool(const Text&)>& picks,
                              const std::map<Text, Text>& found) {
    // The union of promised and found keys, as in Groups: a record missing from the read and one
    // too many both get settled.
    std::set<Text> keys = groups_.Keys();
    for (const auto& [key, text] : found) {
      if (!picks(key)) RC_FAIL(name + " found " + Quoted(key) + ", which it was not asked for");
      keys.insert(key);
    }
    for (const Text& key : keys) {
      if (!Prefixed(key, prefix) || !picks(key)) continue;
      const auto hit = found.find(key);
      const std::optional<Text> shown = hit == found.end() ? std::nullopt : std::optional(hit->second);
      if (!groups_.Settle(key, shown))
        RC_FAIL(name + " of " + Quoted(key) + " found " + Shown(shown) + ", promised " + Shown(groups_, key));
    }
  };
  // A list of ids must hold 1 to 999.
  const bool unusable = call.ids.empty() || call.ids.size() > 999;
  // Used to look ids up, so repetitions vanish here. The limit above counts the list as given: a
  // thousand copies of one id are too many, although this set then holds a single id.
  const std::set<uint32_t> listed(call.ids.begin(), call.ids.end());
  const auto inList = [&](const Text& key) { return listed.contains(IDOf(key)); };
  // Shared by the reads of contact groups and of transitions; the prefix says which. It takes
  // ownership of the records, so the caller must not delete them after this call.
  const auto groupsRead = [&](const std::vector<MSGBuddyGroupItem_s*>& read, const char* prefix,
                              const std::function<bool(const Text&)>& picks) {
    std::vector<std::unique_ptr<MSGBuddyGroupItem_s>> owned;
    // Owned before the first check, so that a failing check does not leak them.
    for (MSGBuddyGroupItem_s* one : read) owned.emplace_back(one);
    if (owned.empty() || owned.front()->name != Text("held")) RC_FAIL(name + " did not append");
    std::map<Text, Text> found;
    for (size_t at = 1; at < owned.size(); ++at) {
      // Compared as string_view, because two char pointers would be compared by address.
      const bool groups = std::string_view(prefix) == "bgroup/";
      const Text key = groups ? BuddyGroupKey(owned[at]->id) : TransitionKey(owned[at]->id);
      const Text text = BuddyGroupText(*owned[at]);
      if (!found.emplace(key, text).second) RC_FAIL(name + " found " + N(owned[at]->id) + " twice");
      // A group that an add whose answer a fault cut may have stored, at an id that nobody was told.
      const auto unnamed = unnamedBuddyGroups_.find(text);
      // Three conditions keep this from hiding a stray record: it is a contact group, its text is
      // that of an add in doubt, and the promises know its id as free. In Known's nested optional
      // the inner empty one stands for a known absence.
      if (groups && unnamed != unnamedBuddyGroups_.end() &&
          groups_.Known(key) == std::optional<std::optional<Text>>(std::nullopt)) {
        // One add in doubt explains one group, so its entry is used up here. The group is then
        // promised before checkFound, which would otherwise find it without a promise.
        unnamedBuddyGroups_.erase(unnamed);
        groups_.Stored(key, Write::kSet, text);
      }
    }
    // After a read without a fault, an add that is still unmatched was not stored. It is
    // forgotten, or it could excuse an unexpected group with the same text later. A read of
    // transitions says nothing about groups and leaves the list alone.
    if (std::string_view(prefix) == "bgroup/" && !MayFail()) unnamedBuddyGroups_.clear();
    checkFound(prefix, picks, found);
  };
  const auto transitionsRead = [&](const BuddyGroupMemberTransitions& read,
                                   const std::function<bool(const Text&)>& picks) {
    std::map<Text, Text> found;
    for (const auto& [id, changes] : read) {
      // A group without changes must be missing from the map, not present with an empty entry.
      if (changes.empty()) RC_FAIL(name + " gave group " + N(id) + " without changes");
      for (const BuddyGroupMemberTransitionItem_s& change : changes) {
        // The id stands in the map's key and in the change itself, and the two must agree.
        if (change.groupID != id)
          RC_FAIL(name + " gave a change of " + N(change.groupID) + " under " + N(id));
        // Group and buddy make the key and the action is the value, so two changes for one buddy
        // of a group fail even if their actions differ.
        if (!found.emplace(MemberTransitionKey(id, change.buddyID), Text(N(change.action))).second)
          RC_FAIL(name + " found " + Quoted(change.buddyID) + " of " + N(id) + " twice");
      }
    }
    checkFound("bmtrans/", picks, found);
  };
  Changes changes;
  switch (call.kind) {
    case BuddyGroupCall::kAdd: {
      // The record's id is ignored.
      const int id = chat()->AddBuddyGroup(g);
      // The name is what an add needs; the id is not looked at, because the chat assigns it.
      const bool lacks = Empty(g.name);
      // The answer is an id, with -1 for a refusal, so Apply cannot be used: there is no key to
      // make a change for until the id is known.
      if (id == -1) {
        if (!lacks && !MayFail()) RC_FAIL(name + " refused");
        // A fault may have cut the answer of a write that ran, at an id that the host does not know.
        if (MayFail() && !lacks) unnamedBuddyGroups_.insert(BuddyGroupText(g));
        return;
      }
      if (lacks) RC_FAIL(name + " took a group without name");
      // The id must be usable in the calls that take one, so it may be neither negative nor the
      // reserved value.
      if (id < 0 || static_cast<uint32_t>(id) == kNoBuddyGroupID) RC_FAIL(name + " gave id " + N(id));
      const Text key = BuddyGroupKey(static_cast<uint32_t>(id));
      // The chat is free in its choice of id, but the promises must allow that no group is stored
      // there, or the new group would replace another.
      if (!groups_.Allows(key, std::nullopt)) RC_FAIL(name + " gave the id of a stored group, " + N(id));
      groups_.Stored(key, Write::kSet, BuddyGroupText(g));
      Mark(g.name);
      return;
    }
    case BuddyGroupCall::kUpdate:
      if (!noID) changes.Update(BuddyGroupKey(g.id), BuddyGroupText(g));
      // As with chat groups, an id that is not stored is no reason to refuse: the call answers
      // true and creates nothing.
      answers.Apply(chat()->UpdateBuddyGroup(g), noID, changes);
      Mark(g.name);
      return;
    case BuddyGroupCall::kQueryAll: {
      std::vector<MSGBuddyGroupItem_s*> read = {new MSGBuddyGroupItem_s{.name = "held"}};
      const bool given = chat()->QueryAllBuddyGroups(read);
      if (!given) {
        // Deleted before ReadFailed, which leaves the function by RC_FAIL if nothing explains the
        // false answer.
        for (size_t at = 0; at < read.size(); ++at) delete read[at];
        answers.ReadFailed(given, false);
        return;
      }
      groupsRead(read, "bgroup/", all);
      return;
    }
    case BuddyGroupCall::kDelete:
      // With its members.
      if (!noID) {
        changes.Erase(BuddyGroupKey(g.id));
        // Deleting group 4 expects "bgroup/4" to go together with the members whose key holds the
        // id 4. Its transitions are separate records and stay.
        for (const Text& key : answers.Keys("bmember/", ofID(g.id))) changes.Erase(key);
      }
      answers.Apply(chat()->DeleteBuddyGroup(g.id), noID, changes);
      return;
    case BuddyGroupCall::kDeleteAll:
      // Covers the groups and their members. Neither kind of transition is touched.
      for (const char* prefix : {"bgroup/", "bmember/"}) {
        for (const Text& key : answers.Keys(prefix, all)) changes.Erase(key);
      }
      answers.Apply(chat()->DeleteAllBuddyGroups(), false, changes);
      // Without a fault the groups at unknown ids are gone too, so no later read can show them.
      // Under a fault the delete may not have run, and they are kept.
      if (!MayFail()) unnamedBuddyGroups_.clear();
      return;
    case BuddyGroupCall::kDeleteMembersOfGroup:
      if (!noID) {
        // Just the members go; the group's own key is not in the list and must still be there on
        // the next read.
        for (const Text& key : answers.Keys("bmember/", ofID(g.id))) changes.Erase(key);
      }
      answers.Apply(chat()->DeleteBuddyGroupMembersByGroup(g.id), noID, changes);
      return;
    case BuddyGroupCall::kReplaceTransition: {
      const bool lacks = noID || Empty(g.name);
      // Set, not Update: the transition is created if there is none and overwritten if there is
      // one.
      if (!lacks) changes.Set(TransitionKey(g.id), BuddyGroupText(g));
      const int given = chat()->ReplaceBuddyGroupTransition(g);
      // This call answers with a number, not a bool. Other values than 1 and -1 fail here, so the
      // comparison with 1 below loses nothing.
      if (given != 1 && given != -1) RC_FAIL(name + " gave " + N(given) + " on an open account");
      answers.Apply(given == 1, lacks, changes);
      Mark(g.name);
      return;
    }
    case BuddyGroupCall::kDeleteTransition:
      // With its member transitions.
      if (!noID) {
        changes.Erase(TransitionKey(g.id));
        // The changes of single members hang on the transition's id and go with it, while the
        // group and its members stay.
        for (const Text& key : answers.Keys("bmtrans/", ofID(g.id))) changes.Erase(key);
      }
      answers.Apply(chat()->DeleteBuddyGroupTransition(g.id), noID, changes);
      return;
    case BuddyGroupCall::kDeleteTransitions:
      if (!unusable) {
        // Both kinds of transition go for the listed ids. Ids without a transition pick no key and
        // do not make the call refuse.
        for (const Text& key : answers.Keys("btrans/", inList)) changes.Erase(key);
        for (const Text& key : answers.Keys("bmtrans/", inList)) changes.Erase(key);
      }
      answers.Apply(chat()->DeleteBuddyGroupTransitions(call.ids), unusable, changes);
      return;
    case BuddyGroupCall::kQueryTransitions:
    case BuddyGroupCall::kQueryAllTransitions: {
      const bool some = call.kind == BuddyGroupCall::kQueryTransitions;
      std::vector<MSGBuddyGroupItem_s*> read = {new MSGBuddyGroupItem_s{.name = "held"}};
      const bool given = some ? chat()->QueryBuddyGroupTransitions(call.ids, read)
                              : chat()->QueryAllBuddyGroupTransitions(read);
      if (!given) {
        // A false answer must leave just the caller's own record in the list. The records are
        // deleted before the failure is raised, as nothing owns them yet.
        if (read.size() != 1) {
          for (MSGBuddyGroupItem_s* one : read) delete one;
          RC_FAIL(name + " gave false and read groups");
        }
        delete read.front();
        // The size of the list is a reason to refuse only for the query that takes one; the query
        // for all transitions has no list to judge.
        answers.ReadFailed(given, some && unusable);
        return;
      }
      if (some && unusable) {
        // Tested here and not through ReadFailed, so that the records can be freed before the
        // failure leaves the function.
        for (MSGBuddyGroupItem_s* one : read) delete one;
        RC_FAIL(name + " answered true for a list of " + N(call.ids.size()));
      }
      // The two predicates are lambdas of different types, so one is turned into a std::function
      // to give the conditional a common type.
      groupsRead(read, "btrans/", some ? std::function<bool(const Text&)>(inList) : all);
      return;
    }
    case BuddyGroupCall::kDeleteAllTransitions:
      // It leaves the member transitions.
      for (const Text& key : answers.Keys("btrans/", all)) changes.Erase(key);
      answers.Apply(chat()->DeleteAllBuddyGroupTransitions(), false, changes);
      return;
    case BuddyGroupCall::kReplaceMemberTransition: {
      const bool lacks = noID || Empty(first);
      // The action is stored as its number in text form, the same form that transitionsRead
      // builds. Replacing it for the same buddy overwrites the earlier action.
      if (!lacks) changes.Set(MemberTransitionKey(g.id, first), Text(N(call.action)));
      answers.Apply(chat()->ReplaceBuddyGroupMemberTransition({g.id, first, call.action}), lacks, changes);
      return;
    }
    case BuddyGroupCall::kQueryMemberTransitions:
    case BuddyGroupCall::kQueryAllMemberTransitions: {
      const bool some = call.kind == BuddyGroupCall::kQueryMemberTransitions;
      BuddyGroupMemberTransitions read;
      const bool given = some ? chat()->QueryBuddyGroupMemberTransitions(call.ids, read)
                              : chat()->QueryAllBuddyGroupMemberTransitions(read);
      // The map went in empty, so anything in it after a false answer was put there by the failed
      // read.
      if (!given && !read.empty()) RC_FAIL(name + " gave false and read changes");
      if (answers.ReadFailed(given, some && unusable)) return;
      transitionsRead(read, some ? std::function<bool(const Text&)>(inList) : all);
      return;
    }
    case BuddyGroupCall::kDeleteAllMemberTransitions:
      // Takes the member changes and leaves the transitions, the reverse of kDeleteAllTransitions.
      for (const Text& key : answers.Keys("bmtrans/", all)) changes.Erase(key);
      answers.Apply(chat()->DeleteAllBuddyGroupMemberTransitions(), false, changes);
      return;
    case BuddyGroupCall::kAddMember: {
      const bool lacks = noID || Empty(first);
      // Membership has no content, so the key with an empty text stands for it. Adding a member
      // again sets the same value and must answer true.
      if (!lacks) changes.Set(BuddyMemberKey(g.id, first), Text());
      answers.Apply(chat()->AddBuddyGroupMember(g.id, first), lacks, changes);
      return;
    }
    case BuddyGroupCall::kAddMembers: {
      // One without ID is left out, as AddBuddyGroupMember refuses it.
      if (!noID) {
        for (const Text& buddy : call.buddies) {
          if (!Empty(buddy)) changes.Set(BuddyMemberKey(g.id, buddy), Text());
        }
      }
      // Refusal depends on the id alone: an empty list, or one with nothing but empty IDs, must
      // answer true and add nothing.
      answers.Apply(chat()->AddBuddyGroupMembers(g.id, {call.buddies.begin(), call.buddies.end()}), noID,
                    changes);
      return;
    }
    case BuddyGroupCall::kDeleteMember: {
      const bool lacks = noID || Empty(first);
      if (!lacks) changes.Erase(BuddyMemberKey(g.id, first));
      answers.Apply(chat()->DeleteBuddyGroupMember(g.id, first), lacks, changes);
      return;
    }
    case BuddyGroupCall::kDeleteMembers: {
      // False for an empty list.
      const bool lacks = noID || call.buddies.empty();
      if (!lacks) {
        // As with chat group members, IDs that are repeated or not in the group change nothing and
        // are no ground for refusal.
        for (const Text& buddy : call.buddies) changes.Erase(BuddyMemberKey(g.id, buddy));
      }
      answers.Apply(chat()->DeleteBuddyGroupMembers(g.id, call.buddies), lacks, changes);
      return;
    }
    case BuddyGroupCall::kQueryMembers: {
      // It adds to the set.
      std::set<Text> read = {"held"};
      // The set goes in with one entry of the caller's, which shows whether the query adds to it
      // or replaces it.
      const bool given = chat()->QueryBuddyGroupMembers(g.id, read);
      if (!read.contains("held")) RC_FAIL(name + " emptied the caller's set");
      // Removed before the comparison, or it would be reported as a member without a promise.
      read.erase("held");
      if (!given && !read.empty()) RC_FAIL(name + " gave false and read members");
      if (answers.ReadFailed(given, noID) || noID) return;
      std::map<Text, Text> found;
      // The empty text is the value that an add promises, so presence is compared and nothing
      // else.
      for (const Text& buddy : read) found.emplace(BuddyMemberKey(g.id, buddy), Text());
      checkFound("bmember/", ofID(g.id), found);
      return;
    }
    case BuddyGroupCall::kPostedAllMembers: {
      auto read = std::make_shared<BuddyGroupMembersRead>();
      // Shared with answers_ for the same reason as in the chat group queries: the chat holds a
      // bare pointer to the object.
      answers_.push_back(read);
      const bool posted = chat()->AsynQueryAllBuddyGroupMembers(read.get());
      WaitForWorkers();
      if (!posted && read->members) RC_FAIL(name + " gave false and answered");
      // The query takes no arguments that could be wrong, so without a fault it has no ground to
      // refuse.
      if (answers.ReadFailed(posted, false)) return;
      // An answer without groups still fills the optional, so this is reached just when the
      // callback was not called.
      if (!read->members) {
        if (MayFail()) return;
        RC_FAIL(name + " never answered");
      }
      if (read->more) RC_FAIL(name + " answered more than once");
      std::map<Text, Text> found;
      for (const auto& [id, buddies] : *read->members) {
        if (id < 0 || id >= kNoBuddyGroupID) RC_FAIL(name + " gave group " + N(id));
        // Groups without members must be left out of the answer; one that is listed empty fails.
        if (buddies.empty()) RC_FAIL(name + " gave group " + N(id) + " without members");
        for (const Text& buddy : buddies)
          found.emplace(BuddyMemberKey(static_cast<uint32_t>(id), buddy), Text());
      }
      // Picks the members of all groups, so a group missing from the answer has its promised
      // members settled as absent.
      checkFound("bmember/", all, found);
      return;
    }
  }
}

// Reads the stored contents back through the same checks as the drawn calls, with one read for
// each of the six kinds of key.
void ChatHost::CheckAllGroups() {
  // While no group call has been drawn there is nothing to compare, and the reads are saved.
  if (!groupsDrawn_) return;
  Groups({.kind = GroupCall::kQueryAll});
  // The queries for chat group members need IDs, so the members are asked for by the fixed list of
  // IDs that can be drawn. An ID added to the drawn ones must be added to that list, or its
  // members go unchecked here.
  Groups({.kind = GroupCall::kPostedMembers, .ids = kCheckedGroups});
  BuddyGroups({.kind = BuddyGroupCall::kQueryAll});
  BuddyGroups({.kind = BuddyGroupCall::kPostedAllMembers});
  BuddyGroups({.kind = BuddyGroupCall::kQueryAllTransitions});
  BuddyGroups({.kind = BuddyGroupCall::kQueryAllMemberTransitions});
}

}  // namespace qoro_data::test
