// The chat host's mention groups and shared spaces: the groups by their id, the spaces by theirs, and their
// members and channels by their own id and the space's.
#include <algorithm>
#include <list>
#include <memory>

#include "system/host/chat_host.h"

namespace qoro_data::test {
namespace {

using namespace std::string_literals;
using Call = ChatHost::SpaceCall;

// Brings a text to the form in which the store keeps it before it goes into a key or a record
// text. The promise and the read then compare equal whichever form was drawn: "s0" and "s0" with a
// zero byte and a tail give one text.
std::string S(const Text& text) { return AsStored(text).str(); }
std::string N(int64_t number) { return std::to_string(number); }

// The records as they read back, and as the promises keep them.
Text GroupKey(const Text& id) { return "mgroup/" + AsStored(id); }
// The order of these nine fields is a contract. The positions below, the number lists that Spaces
// hands to fieldsOf and the nine elements that fieldsOf packs again all count on it, so a field
// added or moved here must be changed there too.
Text GroupText(const MentionGroupItem_s& g) {
  return Pack({S(g.channelId), S(g.ownerId), S(g.id), S(g.name), S(g.desc), S(g.spare), S(g.version),
               N(g.count), S(g.members)});
}
// Positions in the list that GroupText packs. Position 2, the id, is in none of the lists of
// changed fields, as the record's key is made of it.
constexpr size_t kGroupChannel = 0, kGroupSpare = 5, kGroupVersion = 6, kGroupCount = 7, kGroupMembers = 8;

// A space's key holds its bare id and is not packed, unlike the keys of members and channels, so
// SpaceOf must not be given one.
Text SpaceKey(const Text& id) { return "space/" + AsStored(id); }
Text SpaceText(const SharedSpaceIndexItem_s& s) {
  return Pack({S(s.sharedspaceID), N(s.createdTimeStamp), S(s.version), S(s.property), S(s.reserved)});
}
// The member comes first and the space second. SpaceOf takes element 1 of the unpacked pair, so
// swapping the two would make eraseAll compare member ids with the space's.
Text MemberKey(const Text& member, const Text& space) { return "smember/" + Pack({S(member), S(space)}); }
Text MemberText(const SharedSpaceMemberItem_s& m) {
  return Pack({S(m.memberID), S(m.sharedspaceID), N(m.addedTimeStamp), S(m.version), S(m.reserved)});
}
// Built as MemberKey is, with the space second, so that SpaceOf reads both kinds of key. The
// prefix alone tells a channel's key from a member's.
Text ChannelKey(const Text& channel, const Text& space) { return "schannel/" + Pack({S(channel), S(space)}); }
Text ChannelText(const SharedSpaceChannelItem_s& c) {
  return Pack(
      {S(c.channelID), S(c.sharedspaceID), N(c.addedTimeStamp), S(c.version), S(c.property), S(c.reserved)});
}
// The space of a member's or a channel's key.
std::string SpaceOf(const Text& key) { return Unpack(Text(key.str().substr(key.str().find('/') + 1)))[1]; }

// Judged on the stored form: an id that begins with a zero byte has text in it as drawn but lacks
// here, as nothing is left of it once stored.
bool Lacks(const Text& id) { return AsStored(id).IsEmpty(); }
bool Lacks(const SharedSpaceIndexItem_s& s) { return Lacks(s.sharedspaceID); }
// A member is known by the pair, so either id missing makes it an item that the store has to
// refuse or skip.
bool Lacks(const SharedSpaceMemberItem_s& m) { return Lacks(m.memberID) || Lacks(m.sharedspaceID); }
bool Lacks(const SharedSpaceChannelItem_s& c) { return Lacks(c.channelID) || Lacks(c.sharedspaceID); }

// Indexed by the call's kind, so the names must stand in the order of the enumerators of
// SpaceCall::Kind. The uneven spellings are those of the store's own calls, so a printed sequence
// names what was really called.
constexpr const char* kNames[] = {"QueryMentionGroupVersion",
                                  "UpdateMentionGroupVersion",
                                  "CreateMentionGroup",
                                  "DeleteMentionGroup",
                                  "UpdateMentionGroup",
                                  "UpdateWholeMentionGroup",
                                  "UpdateMentionGroupMembers",
                                  "UpdateMentionGroups",
                                  "QueryAllMentionGroups",
                                  "QueryAllSharedSpacesIndexData",
                                  "QueryAllSharedSpacesMemberData",
                                  "QueryAllSharedSpacesChannelData",
                                  "CreateSharedSpaceIndexData",
                                  "CreateSharedSpaceMemberData",
                                  "CreateSharedSpaceChannelData",
                                  "UpdateSharedSpaceIndexData",
                                  "UpdateSharedSpaceMemberData",
                                  "UpdateShatedSpaceChannelData",
                                  "CreateShareSpaceMemberData",
                                  "CreateSharedSpaceIndexDataList",
                                  "CreateSharedSpaceChannelDataList",
                                  "deleteSharedSpaceIndexData",
                                  "deleteSharedSpaceMemberData",
                                  "deleteSharedSpacChannelData",
                                  "DeleteSharedSpaceIndexData",
                                  "DeleteSharedSpaceMembers",
                                  "DeleteSharedSpaceChannels"};

struct GroupsRead : IMentionGroupDataCallBack, Heard<std::list<MentionGroupItem_s>> {
  void OnMentionGroupsResult(const std::list<MentionGroupItem_s>& found) override { Take(found); }
};
// Each read of the spaces answers through one of the three.
struct SpacesRead : ISharedSpacesDataCallBack {
  // Each callback fills a slot of its own. With one shared slot, Spaces could not tell that an
  // answer came through the wrong callback.
  void OnSharedSpaceIndexResult(const std::list<SharedSpaceIndexItem_s>& found) override {
    spaces.Take(found);
  }
  void OnSharedSpaceMembersResult(const std::list<SharedSpaceMemberItem_s>& found) override {
    members.Take(found);
  }
  void OnSharedSpaceChannelsResult(const std::list<SharedSpaceChannelItem_s>& found) override {
    channels.Take(found);
  }
  Heard<std::list<SharedSpaceIndexItem_s>> spaces;
  Heard<std::list<SharedSpaceMemberItem_s>> members;
  Heard<std::list<SharedSpaceChannelItem_s>> channels;
};

// Ids that differ only in case, hostile, with a zero byte (stored as the id before it), empty, and ones that
// make the same text when a member's or a channel's id is put before its space's: "u" and "0s0", "u0" and
// "s0".
rc::Gen<Text> GenSpaceID() {
  // The weights are 6, 1, 1 and 1, so two draws in three give one of four plain ids. Such a small
  // pool makes later calls meet records that earlier ones stored.
  return rc::gen::weightedOneOf<Text>({{6, rc::gen::element<Text>("s0", "s1", "S0", "0s0")},
                                       {1, rc::gen::just(Text("x' or '1'='1"))},
                                       {1, rc::gen::just(Text())},
                                       {1, rc::gen::just(Text("s0\0x"s))}});
}
// Takes a lower-case letter: for 'u' the ids are "u0", "u1", "U0", "u" and "it's", then the empty
// one and "u0" with a zero byte after it. Another kind of character would break the step to the
// capital, which adds the distance from 'a' to 'A'.
rc::Gen<Text> GenOwnID(char first) {
  const std::string a = first + "0"s;
  return rc::gen::weightedOneOf<Text>(
      {{6, rc::gen::element<Text>(a, first + "1"s, static_cast<char>(first - 'a' + 'A') + "0"s,
                                  std::string(1, first), "it's")},
       {1, rc::gen::just(Text())},
       {1, rc::gen::just(Text(a + "\0x"s))}});
}
// The last one is stored as "v", so a version read back is compared in its stored form and not as
// drawn.
rc::Gen<Text> GenVersion() { return rc::gen::element<Text>("", "1", "v2", Text("v\0x"s)); }

}  // namespace

// Draws the kind first, then fills all four record lists to the same length whatever the kind is.
// Spaces and the printing below pick the list that the kind uses and leave the others alone.
ChatHost::SpaceCall ChatHost::DrawSpaceCall(int serial) {
  Call call;
  // The creates weigh 2 to 4 and each delete 1, so that records pile up and the updates, reads and
  // deletes find something to work on.
  call.kind = *rc::gen::weightedElement<Call::Kind>(
      {{2, Call::kQueryGroupVersion},  {1, Call::kUpdateGroupVersion}, {4, Call::kCreateGroup},
       {1, Call::kDeleteGroup},        {1, Call::kUpdateGroup},        {1, Call::kUpdateWholeGroup},
       {1, Call::kUpdateGroupMembers}, {1, Call::kUpdateGroups},       {2, Call::kQueryGroups},
       {1, Call::kQuerySpaces},        {1, Call::kQueryMembers},       {1, Call::kQueryChannels},
       {2, Call::kCreateSpace},        {3, Call::kCreateMember},       {3, Call::kCreateChannel},
       {1, Call::kUpdateSpaces},       {1, Call::kUpdateMembers},      {1, Call::kUpdateChannels},
       {2, Call::kCreateMembers},      {2, Call::kCreateSpaces},       {2, Call::kCreateChannels},
       {1, Call::kDeleteSpace},        {1, Call::kDeleteMember},       {1, Call::kDeleteChannel},
       {1, Call::kDeleteSpaces},       {1, Call::kDeleteSpaceMembers}, {1, Call::kDeleteSpaceChannels}});
  // The middle test is a range over the enumerators from kUpdateSpaces to kCreateChannels, which
  // takes in the three updates and the three list creates. A kind put between them would be drawn
  // as a list too.
  const bool list = call.kind == Call::kUpdateGroups ||
                    (call.kind >= Call::kUpdateSpaces && call.kind <= Call::kCreateChannels) ||
                    call.kind == Call::kDeleteSpaces;
  // The upper bound is exclusive, so a list has none to three items. The empty list matters:
  // Spaces expects the store to refuse it.
  const int count = list ? *rc::gen::inRange(0, 4) : 1;
  const auto number = [] { return *rc::gen::element<uint32_t>(0, 1, 2, UINT32_MAX); };
  for (int at = 0; at < count; ++at) {
    // Each item has eight numbers of its own for its texts. With three items from serial 0 they
    // start at 0, 8 and 16 and end at 23, within the 32 by which the Spaces command moves the
    // serial on, so two calls never share a number.
    const int s = serial + 8 * at;
    call.groups.push_back({.channelId = *rc::gen::element<Text>("c0", "C0", "", Text("c0\0x"s)),
                           .ownerId = *rc::gen::element<Text>("b0@x.example", "B0@x.example", ""),
                           .id = *GenRecordID(s, 'g'),
                           .name = *GenRecordField(s + 1),
                           .desc = *GenRecordField(s + 2),
                           .spare = *GenRecordField(s + 3),
                           .version = *GenVersion(),
                           .count = number(),
                           .members = *GenRecordField(s + 4)});
    // Spaces and channels both use the numbers s + 5 and s + 6. They do not meet, as one call
    // writes only one kind of record.
    call.spaces.push_back({.sharedspaceID = *GenSpaceID(),
                           .createdTimeStamp = *GenRecordTime(),
                           .version = *GenVersion(),
                           .property = *GenRecordField(s + 5),
                           .reserved = *GenRecordField(s + 6)});
    call.members.push_back({.memberID = *GenOwnID('u'),
                            .sharedspaceID = *GenSpaceID(),
                            .addedTimeStamp = *GenRecordTime(),
                            .version = *GenVersion(),
                            .reserved = *GenRecordField(s + 7)});
    call.channels.push_back({.channelID = *GenOwnID('c'),
                             .sharedspaceID = *GenSpaceID(),
                             .addedTimeStamp = *GenRecordTime(),
                             .version = *GenVersion(),
                             .property = *GenRecordField(s + 5),
                             .reserved = *GenRecordField(s + 6)});
  }
  return call;
}

std::ostream& operator<<(std::ostream& out, const ChatHost::SpaceCall& call) {
  out << kNames[call.kind] << "(";
  // Captured by reference and changed inside the loop, so the first item gets no separator and
  // each later one "; ". An empty list prints as "{}", which tells it from a read that takes no
  // list.
  const char* between = "";
  const auto each = [&](const auto& items, const auto& show) {
    out << "{";
    for (const auto& item : items) {
      out << between;
      show(item);
      between = "; ";
    }
    out << "}";
  };
  // Counts on kQueryGroups being the last of the group kinds. The reads of all groups, spaces,
  // members or channels match no branch that prints records, and show as the name with "()".
  if (call.kind <= Call::kQueryGroups) {
    if (call.kind != Call::kQueryGroups) {
      // Prints the whole record even where the call takes only some of its fields, as a delete
      // takes only the id.
      each(call.groups, [&](const MentionGroupItem_s& g) {
        out << Quoted(g.channelId) << ", " << Quoted(g.ownerId) << ", " << Quoted(g.id) << ", "
            << Quoted(g.name) << ", " << Quoted(g.desc) << ", " << Quoted(g.spare) << ", "
            << Quoted(g.version) << ", " << g.count << ", " << Quoted(g.members);
      });
    }
  } else if (call.kind == Call::kCreateSpace || call.kind == Call::kUpdateSpaces ||
             call.kind == Call::kCreateSpaces || call.kind == Call::kDeleteSpace ||
             call.kind == Call::kDeleteSpaces || call.kind == Call::kDeleteSpaceMembers ||
             call.kind == Call::kDeleteSpaceChannels) {
    each(call.spaces, [&](const SharedSpaceIndexItem_s& s) {
      out << Quoted(s.sharedspaceID) << ", " << s.createdTimeStamp << ", " << Quoted(s.version) << ", "
          << Quoted(s.property) << ", " << Quoted(s.reserved);
    });
  } else if (call.kind == Call::kCreateMember || call.kind == Call::kUpdateMembers ||
             call.kind == Call::kCreateMembers || call.kind == Call::kDeleteMember) {
    each(call.members, [&](const SharedSpaceMemberItem_s& m) {
      out << Quoted(m.memberID) << ", " << Quoted(m.sharedspaceID) << ", " << m.addedTimeStamp << ", "
          << Quoted(m.version) << ", " << Quoted(m.reserved);
    });
  } else if (call.kind == Call::kCreateChannel || call.kind == Call::kUpdateChannels ||
             call.kind == Call::kCreateChannels || call.kind == Call::kDeleteChannel) {
    each(call.channels, [&](const SharedSpaceChannelItem_s& c) {
      out << Quoted(c.channelID) << ", " << Quoted(c.sharedspaceID) << ", " << c.addedTimeStamp << ", "
          << Quoted(c.version) << ", " << Quoted(c.property) << ", " << Quoted(c.reserved);
    });
  }
  return out << ")";
}

// Each case makes the real call first, holds its answer against what the arguments allow, and only
// then queues the same change on records_, the promises that later reads are checked against. A
// refused call returns before anything is queued, so the promises stay as they were.
void ChatHost::Spaces(const SpaceCall& call) {
  // From here on CheckAllSpaces reads the four kinds back at its checks.
  spacesDrawn_ = true;
  const std::string name = kNames[call.kind];
  // False only where `mayRefuse`; true where it must refuse is a failure.
  const auto refused = [&](bool given, bool mayRefuse) {
    // Looks only into a false answer. A true one is held against missing ids by listRefused and by
    // kCreateGroup themselves, before they come here.
    if (given) return false;
    // A false answer is let pass where a fault may have caused it or where the arguments allow it.
    // In both cases the caller gets true and must queue nothing.
    if (!MayFail() && !mayRefuse) RC_FAIL(name + " refused");
    return true;
  };
  // A write of a list: false when no item with its ids is left, true otherwise.
  const auto listRefused = [&](bool given, bool noneLeft) {
    // The callers work out `noneLeft` with all_of, which is true of an empty range, so an empty
    // list has to be refused just as one whose items all lack an id.
    if (given && noneLeft) RC_FAIL(name + " answered true for a list with no item that has its ids");
    return refused(given, noneLeft);
  };
  // A change of the fields at `fields` of a stored record to those of `text`.
  const auto fieldsOf = [&](const Text& key, const Text& text, std::vector<size_t> fields) {
    // The change is queued as a function of the record as it stands when its turn comes, as writes
    // queued earlier may still alter it. The text and the positions are copied into it because it
    // may run after this call has returned.
    records_.Queued(key, [text, fields](const std::optional<Text>& before) {
      // An update adds no group: where none is stored, none is there afterwards.
      if (!before) return before;
      std::vector<std::string> b = Unpack(*before);
      const std::vector<std::string> n = Unpack(text);
      // Only the listed positions are taken from the new text. With kGroupVersion alone, element 6
      // changes and the other eight keep what was stored.
      for (const size_t at : fields) b[at] = n[at];
      return std::optional<Text>(Pack({b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8]}));
    });
  };
  const auto eraseAll = [&](const char* prefix, const Text& space) {
    for (const Text& key : records_.Keys()) {
      // The prefix must be tested first: SpaceOf unpacks a pair, and the keys of other records
      // need not hold one. The space is compared in its stored form, as the keys hold it.
      if (Starts(key, prefix) && SpaceOf(key) == S(space)) records_.Queued(key, Write::kErase);
    }
  };
  const auto markGroup = [&](const MentionGroupItem_s& g) {
    for (const Text* text : {&g.name, &g.desc, &g.spare, &g.members}) Mark(*text);
  };

  // The list is empty where a list call drew no items, or where only the kind was set, as in
  // CheckAllSpaces. The reference then holds a blank record for the rest of the call, so every
  // case may use `g` without asking; the same goes for the three below.
  const MentionGroupItem_s& g = call.groups.empty() ? MentionGroupItem_s{} : call.groups.front();
  const SharedSpaceIndexItem_s& s = call.spaces.empty() ? SharedSpaceIndexItem_s{} : call.spaces.front();
  const SharedSpaceMemberItem_s& m = call.members.empty() ? SharedSpaceMemberItem_s{} : call.members.front();
  const SharedSpaceChannelItem_s& c =
      call.channels.empty() ? SharedSpaceChannelItem_s{} : call.channels.front();
  switch (call.kind) {
    case Call::kQueryGroupVersion: {
      // A name that no group it finds keeps, to see that it leaves the group as it was.
      MentionGroupItem_s asked = g;
      asked.name = "untouched";
      // The store writes into `group`, while `asked` stays as the copy to compare with.
      MentionGroupItem_s group = asked;
      const bool read = chat()->QueryMentionGroupVersion(group);
      if (!read && group != asked) RC_FAIL(name + " gave false and changed the group");
      // Without an id a false answer is right, and there is no record to check it against.
      if (!read && Lacks(g.id)) return;
      if (!read) {
        if (!MayFail()) RC_FAIL(name + " gave false");
        return;
      }
      const Text key = GroupKey(g.id);
      // A true answer that left the group alone says that no such group is stored, so the promises
      // must allow the record to be absent. The name set above makes this certain, as a group that
      // was found comes back without it.
      if (group == asked) {
        if (!records_.SettleBy(key, false, [](const auto& stored) { return stored.has_value(); }))
          RC_FAIL(name + " found none, promised " + Shown(records_, key));
        return;
      }
      // A group that was found must come back with the id as stored, the version, and all else
      // blank. The version is copied into the expected record, so this test does not judge it; the
      // next one does, against the promises.
      if (group != MentionGroupItem_s{.id = AsStored(g.id), .version = group.version})
        RC_FAIL(name + " left more than the id and version: " + Quoted(group.id) + ", " + Quoted(group.name));
      if (!records_.SettleBy(key, true, [&](const std::optional<Text>& stored) {
            return stored && Unpack(*stored)[kGroupVersion] == group.version.str();
          }))
        RC_FAIL(name + " found version " + Quoted(group.version) + ", promised " + Shown(records_, key));
      return;
    }
    case Call::kUpdateGroupVersion:
      if (refused(chat()->UpdateMentionGroupVersion(g), Lacks(g.id))) return;
      fieldsOf(GroupKey(g.id), GroupText(g), {kGroupVersion});
      return;
    case Call::kCreateGroup: {
      // It needs an id and a name; creating replaces.
      const bool lacks = Lacks(g.id) || Lacks(g.name);
      const bool given = chat()->CreateMentionGroup(g);
      if (given && lacks) RC_FAIL(name + " took a group without id or name");
      if (refused(given, lacks)) return;
      // Sets the whole record, so nothing of an earlier group with this id is left, unlike the
      // updates, which go through fieldsOf.
      records_.Queued(GroupKey(g.id), Write::kSet, GroupText(g));
      markGroup(g);
      return;
    }
    case Call::kDeleteGroup:
      if (refused(chat()->DeleteMentionGroup(g.id), Lacks(g.id))) return;
      records_.Queued(GroupKey(g.id), Write::kErase);
      return;
    case Call::kUpdateGroup:
    case Call::kUpdateGroups: {
      const std::list<MentionGroupItem_s> groups(call.groups.begin(), call.groups.end());
      // Both calls share the checks and the fields; the single one sends the first group only.
      const bool given = call.kind == Call::kUpdateGroup ? chat()->UpdateMentionGroup(g)
                                                         : chat()->UpdateMentionGroups(groups);
      if (refused(given, std::ranges::all_of(call.groups, [](const auto& one) { return Lacks(one.id); })))
        return;
      // Everything but the members.
      for (const MentionGroupItem_s& one : call.kind == Call::kUpdateGroup ? std::vector{g} : call.groups) {
        // An item without an id needs no skipping: its key is the bare prefix, under which
        // kCreateGroup never queues a record, so the change finds nothing. Where an id is listed
        // twice, both changes are queued in the order of the list and the later one decides.
        fieldsOf(GroupKey(one.id), GroupText(one), {0, 1, 3, 4, 5, 6, 7});
        markGroup(one);
      }
      return;
    }
    case Call::kUpdateWholeGroup: {
      // `spare` is handed over although the stored one is promised to stay, so a store that wrote
      // it would be caught by the next read.
      const bool given = chat()->UpdateWholeMentionGroup({.ownerId = g.ownerId,
                                                          .id = g.id,
                                                          .name = g.name,
                                                          .desc = g.desc,
                                                          .spare = g.spare,
                                                          .version = g.version,
                                                          .count = g.count,
                                                          .members = g.members});
      if (refused(given, Lacks(g.id))) return;
      // Everything but the channel and `spare`.
      fieldsOf(GroupKey(g.id), GroupText(g), {1, 3, 4, 6, 7, 8});
      markGroup(g);
      return;
    }
    case Call::kUpdateGroupMembers: {
      const bool given = chat()->UpdateMentionGroupMembers(
          {.id = g.id, .version = g.version, .count = g.count, .members = g.members});
      if (refused(given, Lacks(g.id))) return;
      // Elements 6, 7 and 8, the same three that the call above was given beside the id.
      fieldsOf(GroupKey(g.id), GroupText(g), {kGroupVersion, kGroupCount, kGroupMembers});
      Mark(g.members);
      return;
    }
    case Call::kQueryGroups: {
      auto read = std::make_shared<GroupsRead>();
      // The store was given a bare pointer, and the answer may come after this function has
      // returned early. `answers_` shares the ownership, so the callback's object outlives the
      // call.
      answers_.push_back(read);
      // Must come before `rows` is read: where no answer was heard there are no rows to look at,
      // and nothing is checked.
      if (!HeardBehindTheQueue(name, chat()->QueryAllMentionGroups(read.get()), *read)) return;
      std::map<Text, Text> found;
      // Turns each row into the key and text that the writes queue, so that SettleFound can hold
      // the whole answer against the promised records of this prefix.
      for (const MentionGroupItem_s& one : *read->rows)
        FoundOnce(name, found, GroupKey(one.id), GroupText(one));
      SettleFound(name, "mgroup/", found);
      return;
    }
    case Call::kQuerySpaces:
    case Call::kQueryMembers:
    case Call::kQueryChannels: {
      auto read = std::make_shared<SpacesRead>();
      answers_.push_back(read);
      std::map<Text, Text> found;
      const auto others = [&](const auto&... heard) {
        // Folds over the slots that this read must not fill. It runs only after the right answer
        // was heard, and a list in another slot is a failure even if it is empty.
        if (((heard.rows.has_value()) || ...)) RC_FAIL(name + " answered through another callback");
      };
      if (call.kind == Call::kQuerySpaces) {
        if (!HeardBehindTheQueue(name, chat()->QueryAllSharedSpacesIndexData(read.get()), read->spaces))
          return;
        others(read->members, read->channels);
        for (const auto& one : *read->spaces.rows)
          FoundOnce(name, found, SpaceKey(one.sharedspaceID), SpaceText(one));
        SettleFound(name, "space/", found);
      } else if (call.kind == Call::kQueryMembers) {
        if (!HeardBehindTheQueue(name, chat()->QueryAllSharedSpacesMemberData(read.get()), read->members))
          return;
        others(read->spaces, read->channels);
        for (const auto& one : *read->members.rows)
          FoundOnce(name, found, MemberKey(one.memberID, one.sharedspaceID), MemberText(one));
        SettleFound(name, "smember/", found);
      } else {
        if (!HeardBehindTheQueue(name, chat()->QueryAllSharedSpacesChannelData(read.get()), read->channels))
          return;
        others(read->spaces, read->members);
        for (const auto& one : *read->channels.rows)
          FoundOnce(name, found, ChannelKey(one.channelID, one.sharedspaceID), ChannelText(one));
        SettleFound(name, "schannel/", found);
      }
      return;
    }
    case Call::kCreateSpace:
    case Call::kCreateSpaces:
    case Call::kUpdateSpaces: {
      // The calls take a std::list, while the draws are kept in vectors.
      const std::list<SharedSpaceIndexItem_s> spaces(call.spaces.begin(), call.spaces.end());
      const bool noneLeft = std::ranges::all_of(call.spaces, [](const auto& one) { return Lacks(one); });
      if (call.kind == Call::kCreateSpace) {
        // The single create is judged by its one item and goes through `refused`; the list forms
        // go through listRefused, which also fails on a true answer for a list with nothing to
        // store.
        if (refused(chat()->CreateSharedSpaceIndexData(s), Lacks(s))) return;
      } else if (listRefused(call.kind == Call::kCreateSpaces ? chat()->CreateSharedSpaceIndexDataList(spaces)
                                                              : chat()->UpdateSharedSpaceIndexData(spaces),
                             noneLeft)) {
        return;
      }
      for (const auto& one : call.kind == Call::kCreateSpace ? std::vector{s} : call.spaces) {
        // A list may be taken although some items lack their id: of one without an id and one for
        // "s0", only "s0" is promised.
        if (Lacks(one)) continue;
        // One write for each item in the order of the list, so where two items have the same
        // stored id the later one is queued behind the earlier.
        records_.Queued(SpaceKey(one.sharedspaceID),
                        call.kind == Call::kUpdateSpaces ? Write::kUpdate : Write::kSet, SpaceText(one));
        Mark(one.property);
        Mark(one.reserved);
      }
      return;
    }
    case Call::kCreateMember:
    case Call::kCreateMembers:
    case Call::kUpdateMembers: {
      const std::list<SharedSpaceMemberItem_s> members(call.members.begin(), call.members.end());
      // A member counts as left only with both ids, so a list whose members have either no id of
      // their own or no space must be refused as a whole.
      const bool noneLeft = std::ranges::all_of(call.members, [](const auto& one) { return Lacks(one); });
      if (call.kind == Call::kCreateMember) {
        if (refused(chat()->CreateSharedSpaceMemberData(m), Lacks(m))) return;
      } else if (listRefused(call.kind == Call::kCreateMembers ? chat()->CreateShareSpaceMemberData(members)
                                                               : chat()->UpdateSharedSpaceMemberData(members),
                             noneLeft)) {
        return;
      }
      for (const auto& one : call.kind == Call::kCreateMember ? std::vector{m} : call.members) {
        // Skips by the pair, as the store must: a member "u0" without a space is not promised,
        // while its neighbours in the list are.
        if (Lacks(one)) continue;
        records_.Queued(MemberKey(one.memberID, one.sharedspaceID),
                        call.kind == Call::kUpdateMembers ? Write::kUpdate : Write::kSet, MemberText(one));
        Mark(one.reserved);
      }
      return;
    }
    case Call::kCreateChannel:
    case Call::kCreateChannels:
    case Call::kUpdateChannels: {
      const std::list<SharedSpaceChannelItem_s> channels(call.channels.begin(), call.channels.end());
      // The same rule as for members: three channels that each lack one of the two ids leave none,
      // and the list must be refused.
      const bool noneLeft = std::ranges::all_of(call.channels, [](const auto& one) { return Lacks(one); });
      if (call.kind == Call::kCreateChannel) {
        if (refused(chat()->CreateSharedSpaceChannelData(c), Lacks(c))) return;
      } else if (listRefused(call.kind == Call::kCreateChannels
                                 ? chat()->CreateSharedSpaceChannelDataList(channels)
                                 : chat()->UpdateShatedSpaceChannelData(channels),
                             noneLeft)) {
        return;
      }
      for (const auto& one : call.kind == Call::kCreateChannel ? std::vector{c} : call.channels) {
        if (Lacks(one)) continue;
        // The key is made of both ids, so one channel id listed under two spaces gives two
        // records, and neither write touches the other.
        records_.Queued(ChannelKey(one.channelID, one.sharedspaceID),
                        call.kind == Call::kUpdateChannels ? Write::kUpdate : Write::kSet, ChannelText(one));
        Mark(one.property);
        Mark(one.reserved);
      }
      return;
    }
    case Call::kDeleteSpace:
      // Deleting a space leaves its members and channels.
      if (refused(chat()->deleteSharedSpaceIndexData(s.sharedspaceID), Lacks(s))) return;
      records_.Queued(SpaceKey(s.sharedspaceID), Write::kErase);
      return;
    case Call::kDeleteSpaces: {
      std::vector<Text> ids;
      // The ids go to the store as drawn, empty ones and those with a zero byte among them; the
      // loop below leaves the empty ones out of the promises.
      for (const auto& one : call.spaces) ids.push_back(one.sharedspaceID);
      // Refusing is right only if no id is left. With no ids at all the store must answer false.
      if (listRefused(chat()->DeleteSharedSpaceIndexData(ids),
                      std::ranges::all_of(ids, [](const Text& id) { return Lacks(id); })))
        return;
      for (const Text& id : ids) {
        if (!Lacks(id)) records_.Queued(SpaceKey(id), Write::kErase);
      }
      return;
    }
    case Call::kDeleteMember:
      if (refused(chat()->deleteSharedSpaceMemberData(m.memberID, m.sharedspaceID), Lacks(m))) return;
      // Erases the one pair; the same member in another space has another key and stays.
      records_.Queued(MemberKey(m.memberID, m.sharedspaceID), Write::kErase);
      return;
    case Call::kDeleteChannel:
      if (refused(chat()->deleteSharedSpacChannelData(c.channelID, c.sharedspaceID), Lacks(c))) return;
      records_.Queued(ChannelKey(c.channelID, c.sharedspaceID), Write::kErase);
      return;
    case Call::kDeleteSpaceMembers:
      if (refused(chat()->DeleteSharedSpaceMembers(s.sharedspaceID), Lacks(s))) return;
      // The call names only a space, so the promised keys are searched for its members. The
      // space's own record is not touched, nor need there be one.
      eraseAll("smember/", s.sharedspaceID);
      return;
    case Call::kDeleteSpaceChannels:
      if (refused(chat()->DeleteSharedSpaceChannels(s.sharedspaceID), Lacks(s))) return;
      eraseAll("schannel/", s.sharedspaceID);
      return;
  }
}

void ChatHost::CheckAllSpaces() {
  // Nothing is read back in a case that has made no call of this kind.
  if (!spacesDrawn_) return;
  for (const SpaceCall::Kind kind : {SpaceCall::kQueryGroups, SpaceCall::kQuerySpaces,
                                     SpaceCall::kQueryMembers, SpaceCall::kQueryChannels})
    Spaces({.kind = kind});
}

}  // namespace qoro_data::test
