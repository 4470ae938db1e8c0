// The chat host's contacts, which the contacts file keeps by their jid, and their rows of the contact index.
#include <algorithm>
#include <list>
#include <memory>

#include "system/host/chat_host.h"

namespace qoro_data::test {
namespace {

using namespace std::string_literals;

// Texts are compared in the form AsStored gives them, so two spellings that are stored alike count
// as one value in the checks below.
std::string S(const Text& text) { return AsStored(text).str(); }
std::string N(int64_t number) { return std::to_string(number); }

// The key has no prefix because buddies_ holds contacts alone. The empty jid is a key like any
// other: a contact with only a phoneNo is kept under Text().
Text BuddyKey(const Text& jid) { return AsStored(jid); }
// The fields of a contact's text: its phoneNo first, then its vCard_t.
constexpr size_t kPhone = 0, kVCardTime = 1;

// Indexed by call.kind, so the order has to be that of ContactCall::Kind. A kind added in the
// middle of one list alone would give wrong names in failures and printed calls.
constexpr const char* kNames[] = {"AddOrUpdateBuddies",
                                  "UpdateBuddies",
                                  "QueryBuddyByPhoneNo",
                                  "QueryAllBuddies",
                                  "AsynQueryAllBuddies",
                                  "GetBuddyCount",
                                  "QueryTopBuddiesByVCardTime",
                                  "HasBuddyVCardIndex",
                                  "DeleteBuddyByPhoneNo",
                                  "DeleteBuddyByJid",
                                  "DeleteAllBuddies"};

// Receives the posted read of all contacts. The records arrive as raw pointers that the receiver
// owns, so each is copied and then deleted here, and only values are kept for the check that
// follows.
struct BuddiesRead : IBuddyDataCallBack {
  void OnBuddiesResult(const std::vector<MMBuddyItem_s*>& buddies) override {
    std::vector<MMBuddyItem_s> read;
    for (MMBuddyItem_s* buddy : buddies) {
      read.push_back(*buddy);
      delete buddy;
    }
    // An answer is already there, so this one is surplus. The first answer leaves `more` at 0 and
    // a third would leave it at 2; `rows` holds the latest.
    if (rows) ++more;
    rows = std::move(read);
  }
  // Unset means that no answer came, which is different from an answer without contacts, an empty
  // vector.
  std::optional<std::vector<MMBuddyItem_s>> rows;
  int more = 0;
};

// The jids and numbers that contacts share, one that differs from another only in case, hostile ones, one
// with a zero byte (stored as the one before it) and an empty one.
rc::Gen<Text> GenJid() {
  // The weights add up to 12, so about 8 draws of 12 give one of three jids and calls often meet
  // the same contact. The literal with the zero byte needs its `s` suffix, since a plain C string
  // would end at that byte.
  return rc::gen::weightedOneOf<Text>(
      {{8, rc::gen::element<Text>("b0@x.example", "b1@x.example", "b2@x.example")},
       {1, rc::gen::just(Text("B0@x.example"))},
       {1, rc::gen::just(Text("x' or '1'='1@y"))},
       {1, rc::gen::just(Text("b0@x.example\0z"s))},
       {1, rc::gen::just(Text())}});
}
rc::Gen<Text> GenPhone() {
  // Three ordinary numbers against three ordinary jids make it common for several contacts to
  // share a phoneNo, which the update and delete by phoneNo treat as cases of their own.
  return rc::gen::weightedOneOf<Text>({{8, rc::gen::element<Text>("+15550", "+15551", "+15552")},
                                       {1, rc::gen::just(Text("'; drop table x; --"))},
                                       {1, rc::gen::just(Text("+15550\0z"s))},
                                       {1, rc::gen::just(Text())}});
}

// Takes over the records of a read: copies them, deletes them and empties the caller's vector so
// that no dangling pointer stays in it. Callers run it before any check, because RC_FAIL throws
// and would otherwise leave the records undeleted.
std::vector<MMBuddyItem_s> Owned(std::vector<MMBuddyItem_s*>& read) {
  std::vector<MMBuddyItem_s> rows;
  for (MMBuddyItem_s* buddy : read) {
    rows.push_back(*buddy);
    delete buddy;
  }
  read.clear();
  return rows;
}

// A contact as a read shows it.
Text ReadBuddyText(const MMBuddyItem_s& b) {
  // The order is fixed by kPhone and kVCardTime, which index the unpacked text. extraPhoneNumber
  // and indexExtraText are not part of it, so no check here compares what a read gives for them.
  return Pack({S(b.phoneNo), N(b.vCard_t), S(b.jid), S(b.firstName), S(b.lastName), S(b.email), S(b.nickName),
               S(b.sipPhoneNO), S(b.signature), N(b.buddyTag), N(b.buddyType), N(b.securityOption),
               N(b.reserved2Flag)});
}

}  // namespace

// A secure contact comes back with 17, any other with 0; the flag comes back as 1 or 0.
Text BuddyText(const MMBuddyItem_s& written) {
  // Turns a contact as written into the text a later read must give. For example, securityOption 1
  // with buddyTag 1 is expected as 17, the same option with buddyTag 2 as 0, and reserved2Flag 5
  // as 1. The work is done on a copy, so the caller's contact keeps its values for the real call.
  MMBuddyItem_s b = written;
  b.securityOption = b.securityOption != 0 && (b.buddyTag == 0 || b.buddyTag == 1) ? 17 : 0;
  b.reserved2Flag = b.reserved2Flag != 0 ? 1 : 0;
  return ReadBuddyText(b);
}

// Draws every field whatever the kind is, and Contacts uses those that the kind needs. It takes
// values out of generators with `*`, which works only while a RapidCheck property runs.
ContactCall DrawContactCall(int serial) {
  using C = ContactCall;
  ContactCall call;
  // Adds weigh 6 of 22 in total and the delete of all contacts 1, so a run of calls tends to build
  // up contacts for the other kinds to work on.
  call.kind = *rc::gen::weightedElement<C::Kind>({{6, C::kAdd},
                                                  {3, C::kUpdate},
                                                  {2, C::kQueryByPhone},
                                                  {2, C::kQueryAll},
                                                  {1, C::kPostedQueryAll},
                                                  {1, C::kCount},
                                                  {2, C::kTop},
                                                  {1, C::kHasVCardIndex},
                                                  {1, C::kDeleteByPhone},
                                                  {2, C::kDeleteByJid},
                                                  {1, C::kDeleteAll}});
  MMBuddyItem_s& b = call.buddy;
  b.jid = *GenJid();
  b.phoneNo = *GenPhone();
  b.firstName = *GenRecordField(serial);
  b.lastName = *GenRecordField(serial + 1);
  b.email = *GenRecordField(serial + 2);
  b.nickName = *rc::gen::weightedOneOf<Text>({{1, GenText(serial + 3)}, {1, rc::gen::just(Text())}});
  b.sipPhoneNO = *GenRecordField(serial + 4);
  b.signature = *GenRecordField(serial + 5);
  b.extraPhoneNumber = *rc::gen::weightedOneOf<Text>({{1, GenText(serial + 6)}, {2, rc::gen::just(Text())}});
  b.indexExtraText = *rc::gen::weightedOneOf<Text>({{1, GenText(serial + 7)}, {2, rc::gen::just(Text())}});
  // The tags 2 and -1 lie outside the 0 and 1 with which BuddyText expects a secure contact to
  // come back.
  b.buddyTag = *rc::gen::element<int32_t>(0, 1, 2, -1);
  b.buddyType = *rc::gen::element<int64_t>(0, 1, INT64_MAX, INT64_MIN);
  b.securityOption = *rc::gen::element<int64_t>(0, 0, 1, INT64_MIN);
  b.reserved2Flag = *rc::gen::element<int32_t>(0, 1, 5);
  // 1'000 is listed twice to make ties likely, which the newest-first read has to cope with. The
  // extremes would show a time that is narrowed or subtracted on its way.
  b.vCard_t = *rc::gen::element<int64_t>(0, 1, 1'000, 1'000, -1, INT64_MAX, INT64_MIN);
  call.index = *rc::gen::arbitrary<bool>();
  // 0 and -1 are limits that the top query must refuse, and 1'000 is more than the drawn contacts
  // can reach.
  call.limit = *rc::gen::element<int64_t>(1, 2, 3, 1'000, 0, -1);
  return call;
}

// Prints a call in the form of a C++ call for a failure's report. Only the arguments that the kind
// uses appear, and kinds without arguments end as empty parentheses.
std::ostream& operator<<(std::ostream& out, const ContactCall& call) {
  using C = ContactCall;
  const MMBuddyItem_s& b = call.buddy;
  out << kNames[call.kind] << "(";
  switch (call.kind) {
    case C::kAdd:
    case C::kUpdate:
      // Here the whole contact is shown, with the two texts that the promises leave out, because
      // they are still part of what the store was given.
      out << "{" << Quoted(b.jid) << ", " << Quoted(b.phoneNo) << ", " << Quoted(b.firstName) << " "
          << Quoted(b.lastName) << ", nick " << Quoted(b.nickName) << ", email " << Quoted(b.email)
          << ", sip " << Quoted(b.sipPhoneNO) << ", extra " << Quoted(b.extraPhoneNumber) << ", index text "
          << Quoted(b.indexExtraText) << ", signature " << Quoted(b.signature) << ", tag " << b.buddyTag
          << ", type " << b.buddyType << ", security " << b.securityOption << ", flag " << b.reserved2Flag
          << ", vCard at " << b.vCard_t << "}, " << (call.index ? "true" : "false");
      break;
    case C::kQueryByPhone:
    case C::kDeleteByPhone:
      out << Quoted(b.phoneNo);
      break;
    case C::kDeleteByJid:
      out << Quoted(b.jid);
      break;
    case C::kTop:
      out << call.limit;
      break;
    default:
      break;
  }
  return out << ")";
}

// Goes through Contacts, as the drawn calls do, so that the store and the promise of this contact
// change together.
void ChatHost::AddBuddy(int number, const Text& name) {
  MMBuddyItem_s buddy = Buddy(BuddyPhone(number), BuddyJid(number));
  buddy.firstName = name;
  Contacts({.kind = ContactCall::kAdd, .buddy = buddy});
}

// The delete goes by the jid; the phoneNo is filled in but not used by this kind.
void ChatHost::DeleteBuddy(int number) {
  Contacts({.kind = ContactCall::kDeleteByJid, .buddy = Buddy(BuddyPhone(number), BuddyJid(number))});
}

// Fits a contact that was never added or is deleted too: Contacts then accepts the answer that
// there is none.
void ChatHost::QueryBuddy(int number) {
  Contacts({.kind = ContactCall::kQueryByPhone, .buddy = Buddy(BuddyPhone(number), BuddyJid(number))});
}

// Makes one call on the store and holds it against buddies_, the promises of what is stored. A
// write changes the promises only after the store has accepted it, and a read has its rows
// compared with them. A refused call returns early and leaves the promises as they were.
void ChatHost::Contacts(const ContactCall& call) {
  using C = ContactCall;
  const std::string name = kNames[call.kind];
  const MMBuddyItem_s& b = call.buddy;
  // False only where the header allows it, a fault may have caused it, or a step closed the store; true
  // never where it refuses.
  const auto refused = [&](bool given, bool mustRefuse) {
    // Has to come first: a store that a step closed refuses whatever the arguments are, and the
    // rules below would take that for a failure.
    if (RefusedAsClosed(given, contactsRefused_, name)) return true;
    if (given && mustRefuse) RC_FAIL(name + " answered true where it refuses");
    if (given) return false;
    // A refusal is a failure only when no fault may have caused it and the arguments did not call
    // for it. In the other cases the caller just stops.
    if (!MayFail() && !mustRefuse) RC_FAIL(name + " refused");
    return true;
  };
  // The stored contacts whose fields pass `test`, where every one is known; nothing where one is in doubt.
  const auto knownWhere =
      [&](const std::function<bool(const std::vector<std::string>&)>& test) -> std::optional<std::set<Text>> {
    std::set<Text> keys;
    for (const Text& key : buddies_.Keys()) {
      // Known has two layers: the outer one is empty while the contact is in doubt, the inner one
      // is empty when it is known not to be stored. One doubtful contact ends the search, because
      // the set could then be short or too long.
      const auto known = buddies_.Known(key);
      if (!known) return std::nullopt;
      if (*known && test(Unpack(**known))) keys.insert(key);
    }
    return keys;
  };
  const auto ofPhone = [&](const std::vector<std::string>& fields) { return fields[kPhone] == S(b.phoneNo); };
  // A read of all contacts: every stored one, as it was written, and nothing else.
  const auto settleAll = [&](const std::vector<MMBuddyItem_s>& rows) {
    // Keyed by the stored form of the jid, so two rows whose jids differ only in what storing
    // drops are reported as one contact found twice.
    std::map<Text, Text> found;
    for (const MMBuddyItem_s& row : rows) {
      if (!found.emplace(BuddyKey(row.jid), ReadBuddyText(row)).second)
        RC_FAIL(name + " found " + Quoted(row.jid) + " twice");
    }
    // Promised and found keys are joined so that both kinds of error show. With b0 and b1 promised
    // and b1 and b2 found, b0 is settled as missing and b2 as a contact that nothing promised.
    std::set<Text> keys = buddies_.Keys();
    for (const auto& [key, text] : found) keys.insert(key);
    for (const Text& key : keys) {
      const auto hit = found.find(key);
      const std::optional<Text> shown = hit == found.end() ? std::nullopt : std::optional(hit->second);
      if (!buddies_.Settle(key, shown))
        RC_FAIL(name + " of " + Quoted(key) + " found " + Shown(shown) + ", promised " +
                Shown(buddies_, key));
    }
  };

  switch (call.kind) {
    case C::kAdd: {
      // Either a jid or a phoneNo is enough; only a contact that lacks both, in stored form, must
      // be refused.
      if (refused(chat()->AddOrUpdateBuddies(b, call.index),
                  AsStored(b.jid).IsEmpty() && AsStored(b.phoneNo).IsEmpty()))
        return;
      buddies_.Stored(BuddyKey(b.jid), Write::kSet, BuddyText(b));
      if (call.index) ContactIndexed(b);
      for (const Text* text : {&b.firstName, &b.lastName, &b.nickName, &b.signature}) Mark(*text);
      return;
    }
    case C::kUpdate: {
      // Without a jid it rewrites the one contact of the phoneNo, whose jid becomes the empty one: where
      // the phoneNo is another's too, or the empty jid is another contact's, that would make two of one
      // jid, and it changes nothing. It is drawn only where what is stored is known.
      const bool byPhone = AsStored(b.jid).IsEmpty() && !AsStored(b.phoneNo).IsEmpty();
      // Stays unset when the contact has a jid. The set is worked out before the call, because in
      // doubt the case ends without calling the store at all.
      std::optional<std::set<Text>> ofThePhone;
      if (byPhone) {
        ofThePhone = knownWhere(ofPhone);
        if (!ofThePhone) return;
      }
      const bool given = chat()->UpdateBuddies(b, call.index);
      // The flag works the other way round from the add: here true takes the contact's row out of
      // the index and false writes it.
      const auto indexed = [&] { call.index ? ContactUnindexed(b.jid) : ContactIndexed(b); };
      if (byPhone) {
        // A clash is more than one contact of the phoneNo, or a single one with a jid while
        // another contact already holds the empty jid. For example, b0 alone has +15550 and the
        // empty jid belongs to a contact with +15551: b0 cannot become the empty jid as well.
        const bool clash =
            ofThePhone->size() > 1 || (ofThePhone->size() == 1 && !ofThePhone->contains(Text()) &&
                                       buddies_.Known(Text()).value_or(std::nullopt).has_value());
        if (refused(given, clash)) return;
        // The index is told before the next line leaves, so its promise changes even when no
        // contact had the phoneNo.
        indexed();
        if (ofThePhone->empty()) return;
        // The erase must come before the set. When the one contact already has the empty jid both
        // touch the same key, and the other order would erase what was just written.
        buddies_.Stored(*ofThePhone->begin(), Write::kErase);
        buddies_.Stored(Text(), Write::kSet, BuddyText(b));
      } else {
        // Without a jid this branch is reached only when the phoneNo is empty too, and then the
        // store has nothing to find a contact by.
        if (refused(given, AsStored(b.jid).IsEmpty())) return;
        indexed();
        buddies_.Stored(BuddyKey(b.jid), Write::kUpdate, BuddyText(b));
      }
      for (const Text* text : {&b.firstName, &b.lastName, &b.nickName, &b.signature}) Mark(*text);
      return;
    }
    case C::kQueryByPhone: {
      MMBuddyItem_s read;
      const bool given = chat()->QueryBuddyByPhoneNo(b.phoneNo, read);
      // `refused` does not fit here, since false is also the ordinary answer when no contact has
      // the number.
      if (RefusedAsClosed(given, contactsRefused_, name)) return;
      if (AsStored(b.phoneNo).IsEmpty()) {
        if (given) RC_FAIL(name + " answered true for the empty phoneNo");
        return;
      }
      if (!given && MayFail()) return;
      // One of the contacts of the phoneNo, or, where it gives false, none.
      const Text shown = given ? ReadBuddyText(read) : Text();
      std::vector<Text> agreeing;
      // Stays true while each contact may be absent or have another number. If b0 is either absent
      // or of +15550, none is still possible; once b1 is surely of +15550, the answer false is a
      // failure.
      bool noneMayBe = true;
      for (const Text& key : buddies_.Keys()) {
        bool without = false;
        for (const auto& value : buddies_.Possible(key)) {
          if (!value || !ofPhone(Unpack(*value))) without = true;
          // The row has to match a possible value in full and under its own jid, so the right
          // fields under another contact's key do not count.
          if (given && value == shown && key == BuddyKey(read.jid)) agreeing.push_back(key);
        }
        noneMayBe = noneMayBe && without;
      }
      if (given ? agreeing.empty() : !noneMayBe)
        RC_FAIL(name + "(" + Quoted(b.phoneNo) + ") found " + (given ? Shown(shown) : "none"));
      // The answer shows which of the possible values is stored, so the contact is no longer in
      // doubt for later checks.
      if (given && agreeing.size() == 1) buddies_.Settle(agreeing.front(), shown);
      return;
    }
    case C::kQueryAll: {
      // It appends, and the caller deletes the records.
      std::vector<MMBuddyItem_s*> read = {new MMBuddyItem_s{.jid = "held"}};
      const bool given = chat()->QueryAllBuddies(read);
      std::vector<MMBuddyItem_s> rows = Owned(read);
      // Checked before the result is looked at, so a failing call too must leave the caller's
      // record in front.
      if (rows.empty() || rows.front().jid != Text("held")) RC_FAIL(name + " did not append");
      // The placeholder was never stored, and settleAll would report it as a contact that nothing
      // promised.
      rows.erase(rows.begin());
      if (refused(given, false)) return;
      settleAll(rows);
      return;
    }
    case C::kPostedQueryAll: {
      auto read = std::make_shared<BuddiesRead>();
      // The store gets a raw pointer, so answers_ shares ownership and the receiver outlives this
      // call, even if an answer comes late.
      answers_.push_back(read);
      const bool given = chat()->AsynQueryAllBuddies(read.get());
      // The workers have to finish before `read` is looked at; otherwise an answer on its way
      // would pass for none.
      WaitForWorkers();
      if (refused(given, false)) return;
      if (!read->rows) {
        if (!MayFail()) RC_FAIL(name + " never answered");
        return;
      }
      if (read->more) RC_FAIL(name + " answered more than once");
      settleAll(*read->rows);
      return;
    }
    case C::kCount: {
      // Starts below any valid count, so a call that answers true without setting it fails the
      // range check.
      int64_t count = -1;
      if (refused(chat()->GetBuddyCount(count), false)) return;
      // Between the contacts that must be stored and those that may be.
      int64_t least = 0, most = 0;
      // A contact whose possible values include absence does not raise `least`, and one with any
      // stored value raises `most`. With b0 surely stored, b1 in doubt and b2 surely gone, the
      // count may be 1 or 2.
      for (const Text& key : buddies_.Keys()) {
        const std::set<std::optional<Text>> values = buddies_.Possible(key);
        least += !values.contains(std::nullopt);
        most += std::ranges::any_of(values, [](const auto& value) { return value.has_value(); });
      }
      if (count < least || count > most)
        RC_FAIL(name + " gave " + N(count) + ", promised " + N(least) + " to " + N(most));
      return;
    }
    case C::kTop: {
      std::vector<MMBuddyItem_s*> read;
      const bool given = chat()->QueryTopBuddiesByVCardTime(call.limit, read);
      std::vector<MMBuddyItem_s> rows = Owned(read);
      // Also guards the casts below: past this line the limit is at least 1, so turning it into
      // size_t keeps its value.
      if (refused(given, call.limit < 1)) return;
      // The newest `limit` by vCard_t, newest first, each as stored.
      for (size_t at = 0; at < rows.size(); ++at) {
        // Only a strictly newer row after an older one is wrong; contacts with the same vCard_t
        // may come in either order.
        if (at > 0 && rows[at].vCard_t > rows[at - 1].vCard_t) RC_FAIL(name + " is not newest first");
        // Allows, not a settling of all keys as in settleAll: a contact missing from a limited
        // read may still be stored.
        if (!buddies_.Allows(BuddyKey(rows[at].jid), ReadBuddyText(rows[at])))
          RC_FAIL(name + " found " + Shown(ReadBuddyText(rows[at])) + ", promised " +
                  Shown(buddies_, BuddyKey(rows[at].jid)));
      }
      if (rows.size() > static_cast<size_t>(call.limit)) RC_FAIL(name + " gave more than its limit");
      const auto all = knownWhere([](const auto&) { return true; });
      if (!all) return;
      // With three contacts known, limit 2 must give two rows and limit 1'000 all three.
      if (rows.size() != std::min<size_t>(all->size(), static_cast<size_t>(call.limit)))
        RC_FAIL(name + " gave " + N(static_cast<int64_t>(rows.size())) + " of " +
                N(static_cast<int64_t>(all->size())));
      std::set<Text> shown;
      for (const MMBuddyItem_s& row : rows) shown.insert(BuddyKey(row.jid));
      for (const Text& key : *all) {
        // Both dereferences hold because `all` contains only contacts that are known and stored.
        const int64_t time = std::stoll(Unpack(**buddies_.Known(key))[kVCardTime]);
        // Strictly newer again: with limit 1 and two contacts at 1'000, either may be the one left
        // out.
        if (!shown.contains(key) && !rows.empty() && time > rows.back().vCard_t)
          RC_FAIL(name + " left out " + Quoted(key) + ", which is newer than its last");
      }
      return;
    }
    case C::kHasVCardIndex:
      // Only the refusal is judged; whether a true answer is right is not compared with anything
      // here.
      refused(chat()->HasBuddyVCardIndex(), false);
      return;
    case C::kDeleteByPhone:
      // Every contact of the phoneNo; the index keeps their rows.
      if (refused(chat()->DeleteBuddyByPhoneNo(b.phoneNo), AsStored(b.phoneNo).IsEmpty())) return;
      // The condition is applied to the value of each contact, not to a set worked out beforehand,
      // so a contact in doubt can lose the values that have the number and keep the others.
      for (const Text& key : buddies_.Keys()) {
        buddies_.Stored(key, [=](const std::optional<Text>& before) -> std::optional<Text> {
          return before && ofPhone(Unpack(*before)) ? std::nullopt : before;
        });
      }
      return;
    case C::kDeleteByJid: {
      if (refused(chat()->DeleteBuddyByJid(b.jid), AsStored(b.jid).IsEmpty())) return;
      buddies_.Stored(BuddyKey(b.jid), Write::kErase);
      // And the contact's row of the contact index, which is queued.
      if (indexes_.Keys().contains("contact/" + AsStored(b.jid))) ContactUnindexed(b.jid);
      return;
    }
    case C::kDeleteAll:
      if (refused(chat()->DeleteAllBuddies(), false)) return;
      // No index row is touched here, as with the delete by phoneNo.
      for (const Text& key : buddies_.Keys()) buddies_.Stored(key, Write::kErase);
      return;
  }
}

// The single reads come first and the read of all last. The latter also covers contacts outside
// the numbered ones, such as drawn jids.
void ChatHost::CheckAllContacts() {
  for (int number = 0; number < kChatBuddies; ++number) QueryBuddy(number);
  Contacts({.kind = ContactCall::kQueryAll});
}

// --- The contact bits ---

namespace {

// records_ holds several kinds of records, so the prefix keeps a contact's bits apart from, say, a
// reaction of the same ID.
Text AsyncBuddyKey(const Text& jid) { return "abuddy/" + AsStored(jid); }
// The reserved fields are stored empty: the promises keep the jid and the bits.
Text AsyncBuddyText(const AsyncBuddyItem_s& b) { return Pack({S(b.jid), N(b.bitValues)}); }

struct AsyncBuddiesRead : IAsyncBuddyDataCallBack, Heard<std::list<AsyncBuddyItem_s>> {
  void OnAsyncBuddiesResult(const std::list<AsyncBuddyItem_s>& found) override { Take(found); }
};

}  // namespace

std::ostream& operator<<(std::ostream& out, const ChatHost::AsyncBuddyCall& call) {
  if (!call.add) return out << "AsynQueryAllAsyncBuddies()";
  const AsyncBuddyItem_s& b = call.buddy;
  return out << "AddAsyncBuddy({" << Quoted(b.jid) << ", bits " << b.bitValues << ", reserved "
             << Quoted(b.reserved1) << " " << Quoted(b.reserved2) << " " << Quoted(b.reserved3) << " "
             << Quoted(b.reserved4) << "})";
}

ChatHost::AsyncBuddyCall ChatHost::DrawAsyncBuddyCall(int serial) {
  AsyncBuddyCall call;
  call.add = *rc::gen::weightedElement<bool>({{3, true}, {1, false}});
  // Filled reserved fields are given on purpose with the add, since AsyncBuddies fails when a read
  // brings any of them back.
  call.buddy = {.jid = *GenRecordID(serial, 'b'),
                .reserved1 = *GenRecordField(serial),
                .reserved2 = *GenRecordField(serial + 1),
                .reserved3 = *rc::gen::element<Text>("", "r3"),
                .reserved4 = *rc::gen::element<Text>("", Text("\0r4"s)),
                .bitValues = *rc::gen::element<int64_t>(0, 1, -1, int64_t{1} << 40, INT64_MIN, INT64_MAX)};
  return call;
}

// Either adds one record or reads them all. An add is promised as queued, and the read is judged
// only once it has been heard behind that queue.
void ChatHost::AsyncBuddies(const AsyncBuddyCall& call) {
  if (call.add) {
    const AsyncBuddyItem_s& b = call.buddy;
    // Queued, and a stored jid is replaced. The header refuses an empty jid.
    const bool given = chat()->AddAsyncBuddy(b);
    if (given && b.jid.IsEmpty()) RC_FAIL("AddAsyncBuddy took an empty jid");
    if (!given) {
      if (!MayFail() && !b.jid.IsEmpty()) RC_FAIL("AddAsyncBuddy refused");
      return;
    }
    records_.Queued(AsyncBuddyKey(b.jid), Write::kSet, AsyncBuddyText(b));
    return;
  }
  auto read = std::make_shared<AsyncBuddiesRead>();
  answers_.push_back(read);
  if (!HeardBehindTheQueue("AsynQueryAllAsyncBuddies", chat()->AsynQueryAllAsyncBuddies(read.get()), *read))
    return;
  std::map<Text, Text> found;
  for (const AsyncBuddyItem_s& b : *read->rows) {
    // Checked apart from the promises, which leave these fields out and so could not notice them.
    if (!b.reserved1.IsEmpty() || !b.reserved2.IsEmpty() || !b.reserved3.IsEmpty() || !b.reserved4.IsEmpty())
      RC_FAIL("AsynQueryAllAsyncBuddies found reserved fields of " + Quoted(b.jid) + " stored");
    if (!found.emplace(AsyncBuddyKey(b.jid), AsyncBuddyText(b)).second)
      RC_FAIL("AsynQueryAllAsyncBuddies found " + Quoted(b.jid) + " twice");
  }
  // Every stored one, and nothing else.
  std::set<Text> all = records_.Keys();
  for (const auto& [key, text] : found) all.insert(key);
  for (const Text& key : all) {
    // Keys of other record kinds would otherwise be taken for missing contacts, as this read
    // cannot return them.
    if (!key.str().starts_with("abuddy/")) continue;
    const auto hit = found.find(key);
    const std::optional<Text> shown = hit == found.end() ? std::nullopt : std::optional(hit->second);
    // An absent record is shown as nullopt and agrees only with a promise that nothing is stored.
    if (!records_.SettleBy(key, true, [&](const std::optional<Text>& stored) { return stored == shown; }))
      RC_FAIL("AsynQueryAllAsyncBuddies of " + Quoted(key) + " found " + Shown(shown) + ", promised " +
              Shown(records_, key));
  }
}

void ChatHost::CheckAllAsyncBuddies() { AsyncBuddies({.add = false}); }

}  // namespace qoro_data::test
