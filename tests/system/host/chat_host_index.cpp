// The chat host's file, channel and contact indexes and their searches, and the contact index's pending
// changes.
#include <algorithm>
#include <memory>
#include <sstream>

#include "system/host/chat_host.h"

namespace qoro_data::test {
namespace {

// Model keys, packed rows and most comparisons go through this stored form, so a drawn text and
// what comes back from the store compare equal where the store changed it on the way in.
std::string S(const Text& text) { return AsStored(text).str(); }
std::string N(int64_t number) { return std::to_string(number); }

// The words of a stored text, which the drawn texts part by spaces, folded as the tokenizer folds the few
// letters that the searches draw in another case.
std::vector<std::string> Words(const std::string& stored) {
  std::vector<std::string> words;
  // The store joins the numbers of a contact's row by commas, where the tokenizer parts words too.
  std::string spaced = stored;
  // With commas turned to spaces one whitespace split serves all fields: "101,202," gives the
  // words "101" and "202", and the trailing comma adds no empty word.
  std::ranges::replace(spaced, ',', ' ');
  std::istringstream in(spaced);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Whether a field's stored text matches the keyword, of the forms that the searches draw: a marker, in any
// case, "hmark1*" for the markers that begin so, or a word of a script as the texts hold it (`word`).
struct Keyword {
  Text query;
  // What it finds: a marker or the beginning of one, or a word of the texts.
  std::string word;
  // Set when the query ended in "*"; `word` then holds the text without the star and is compared
  // with the beginning of each stored word.
  bool prefix = false;
  // Malformed, or empty: it finds nothing.
  bool none = false;
};

// One field at a time, so a match cannot span two fields. An empty field has no words and matches
// nothing, even with a prefix. For the query "hmark1*" both "hmark1" and "hmark12" match; for
// "hmark1" only the first does.
bool Matches(const Keyword& keyword, const std::string& stored) {
  if (keyword.none) return false;
  for (const std::string& word : Words(stored)) {
    if (keyword.prefix ? word.starts_with(keyword.word) : word == keyword.word) return true;
  }
  return false;
}

// The keyword of a query that the commands draw, as docs/hosting.md cuts a text at its first zero byte.
Keyword KeywordOf(const Text& query) {
  // Maps the form a search draws to the form the texts hold. Matches compares bytes and folds no
  // case, so a drawn query in another case or spelling needs its entry here, or the model would
  // expect no hit.
  static const std::map<std::string, std::string> kOtherForms = {{"LUNCH", "lunch"},
                                                                 {"STRASSE", "Straße"},
                                                                 {"école", "ÉCOLE"},
                                                                 {"привет", "Привет"},
                                                                 {"ΕΛΛΗΝΙΚΆ", "ελληνικά"}};
  std::string text = S(query);
  Keyword keyword{.query = query};
  // Tested before anything is stripped. Such a query must still be posted and answered by the
  // host, only without hits.
  if (text.empty() || text.find_first_of("\"(") != std::string::npos) {
    keyword.none = true;
    return keyword;
  }
  // The star has to go before the steps below: "HMARK1*" becomes the prefix "HMARK1" and then
  // "hmark1", and the table lookup compares whole words without a star.
  if (text.ends_with("*")) {
    keyword.prefix = true;
    text.pop_back();
  }
  if (text.starts_with("HMARK")) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes outside ASCII would give where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  const auto other = kOtherForms.find(text);
  keyword.word = other == kOtherForms.end() ? text : other->second;
  return keyword;
}

// Files, channels and contacts share the one model `indexes_`, so the prefix keeps equal IDs of
// different kinds apart and lets a check or a mass erase pick out one kind. Pending changes use
// the same scheme in a model of their own, `pendings_`.
Text FileKey(const Text& id) { return "file/" + AsStored(id); }
Text ChannelKey(const Text& jid) { return "channel/" + AsStored(jid); }
Text ContactKey(const Text& jid) { return "contact/" + AsStored(jid); }
Text PendingKey(const Text& id) { return "pending/" + AsStored(id); }

// The checks read a packed row by position: 0 the ID, 1 the name, 2 the channel as decimal text, 3
// the owner. Changing this order means changing the file search's predicates too.
Text FileText(const Text& id, const Text& name, int64_t channel, const Text& owner) {
  return Pack({S(id), S(name), N(channel), S(owner)});
}
// Positions for checkChannels: 0 the JID, 1 the name, 2 the members, 3 the members by nickname, 4
// the member IDs.
Text ChannelText(const ChannelIndexItem_s& c) {
  return Pack({S(c.jid), S(c.name), S(c.member), S(c.memberByNickName), S(c.memberIDs)});
}
// Positions for checkContacts: 0 the JID, 1 the full name, 2 the nickname, 3 the email, 4 the
// numbers. The email is kept here because a search may match it, though a hit must not show it.
Text ContactText(const BuddyIndexItem_s& b) {
  return Pack({S(b.jid), S(b.firstNameAndLastName), S(b.nickName), S(b.email), S(b.number)});
}

// The `offsets` of a hit: groups of four numbers, one group at least.
bool OffsetsOfAHit(const Text& offsets) {
  std::istringstream in(offsets.str());
  int count = 0;
  // The loop ends at the first thing that is not a number. Only reaching the end of the text sets
  // eof, so "0 0 0 5" passes, "0 0 5" fails on the count and "0 0 x 5" fails on eof.
  for (long long number = 0; in >> number;) ++count;
  return in.eof() && count > 0 && count % 4 == 0;
}

// Indexed directly by `IndexCall::kind`, so the order must be that of the enumerators; a new kind
// needs its name at the same position, or later calls are reported under wrong names.
constexpr const char* kIndexNames[] = {"AddFileIndexCache",
                                       "AddFileIndexCacheByName",
                                       "AddFileIndexCaches",
                                       "DeleteFileIndexCache",
                                       "DeleteFileIndexCaches",
                                       "AsynSearchFileIndex",
                                       "AddBuddyIndexCaches",
                                       "AddChannelIndexCache",
                                       "UpdateChannelIndexCache",
                                       "AddChannelIndexCaches",
                                       "UpdateChannelIndexCaches",
                                       "AsynQueryChannelIndexCache",
                                       "AsynSearchChannelIndex",
                                       "AsynSearchContactIndex",
                                       "AsynSearchChannelsByMember",
                                       "AddContactIndexPending",
                                       "UpdateContactIndexPending",
                                       "DeleteContactIndexPending",
                                       "QueryContactIndexPending",
                                       "QueryAllContactIndexPendings",
                                       "SetHasIndexContact",
                                       "GetHasIndexContact",
                                       "GetIndexDBState"};

// Hears the answers of the index's posted calls and of its lists that report.
struct IndexAnswer : ISearchChannelMemberDataCallBack,
                     ISearchFileIndexDataCallBack,
                     IChannelIndexCacheDataCallBack,
                     ISQLOperationErrorCallBack {
  void OnSearchChannelMemberResult(const Text&, const std::vector<BuddyIndexHitItem_s>& found,
                                   const std::vector<ChannelIndexHitItem_s>& channelsFound) override {
    // Each answer replaces the lists of the one before, while the counter keeps growing, which is
    // how a second answer to one call is noticed.
    contacts = found;
    channels = channelsFound;
    ++heard;
  }
  void OnSearchFileIndexResult(const Text&, const std::vector<FileIndexHitItem_s>& found) override {
    files = found;
    ++heard;
  }
  void OnChannelIndexCacheResult(const Text&, const std::vector<ChannelIndexCacheItem_s>& found) override {
    rows = found;
    ++heard;
  }
  void OnSQLOperationResult(const Text&, bool failed) override {
    // Counted apart from `heard`: a list's report is checked against whether it had anything to
    // write, a search's answer against exactly one.
    ++reports;
    // Sticky: a later report of success does not hide an earlier failure.
    anyFailed = anyFailed || failed;
  }
  std::vector<BuddyIndexHitItem_s> contacts;
  std::vector<ChannelIndexHitItem_s> channels;
  std::vector<FileIndexHitItem_s> files;
  std::vector<ChannelIndexCacheItem_s> rows;
  int heard = 0;
  int reports = 0;
  bool anyFailed = false;
};

}  // namespace

// Prints the arguments that matter for the call's kind, so that a failing sequence can be read and
// repeated. Arguments a kind ignores are left out.
std::ostream& operator<<(std::ostream& out, const IndexCall& call) {
  out << kIndexNames[call.kind] << "(";
  const auto file = [&](const MMWebFileInfoItem_s& f) {
    out << "{" << Quoted(f.webFileID) << ", " << Quoted(f.name) << ", channel " << f.channel << ", owner "
        << Quoted(f.owner) << "}";
  };
  const auto channel = [&](const ChannelIndexItem_s& c) {
    out << "{" << Quoted(c.jid) << ", " << Quoted(c.name) << ", member " << Quoted(c.member) << ", by nick "
        << Quoted(c.memberByNickName) << ", IDs " << Quoted(c.memberIDs) << "}";
  };
  // The flags appear only when set, so a search printed without ", email" did not ask to match
  // emails.
  const auto search = [&] {
    const IndexSearchParam_s& s = call.search;
    out << Quoted(s.keyword) << ", limit " << s.limit << (s.searchContacts ? ", contacts" : "")
        << (s.searchChannels ? ", channels" : "") << (s.matchMembers ? ", members" : "")
        << (s.matchEmail ? ", email" : "");
  };
  switch (call.kind) {
    case IndexCall::kAddFile:
    case IndexCall::kAddFileByName:
      // An empty list prints as an empty item, which is what Indexes passes to the host in that
      // case.
      file(call.files.empty() ? MMWebFileInfoItem_s{} : call.files.front());
      break;
    case IndexCall::kAddFiles:
      for (const MMWebFileInfoItem_s& f : call.files) file(f);
      break;
    case IndexCall::kDeleteFile:
      out << Quoted(call.files.empty() ? Text() : call.files.front().webFileID);
      break;
    case IndexCall::kDeleteFiles:
      for (const Text& id : call.fileIDs) out << Quoted(id) << " ";
      break;
    case IndexCall::kSearchFiles:
      out << Quoted(call.fileSearch.keyword) << ", owner " << Quoted(call.fileSearch.owner)
          << (call.fileSearch.channelBitOnly ? ", channel bit 2" : "");
      break;
    case IndexCall::kAddBuddies:
      // The map key is printed beside the JID since the two may differ, and the row goes by the
      // JID.
      for (const auto& [key, b] : call.buddies)
        out << Quoted(key) << ": {" << Quoted(b.jid) << ", " << Quoted(b.firstNameAndLastName) << ", "
            << Quoted(b.nickName) << ", " << Quoted(b.email) << ", " << Quoted(b.number) << "} ";
      out << (call.report ? "reported" : "unreported");
      break;
    case IndexCall::kAddChannel:
    case IndexCall::kUpdateChannel:
      channel(call.channels.empty() ? ChannelIndexItem_s{} : call.channels.front());
      break;
    case IndexCall::kAddChannels:
    case IndexCall::kUpdateChannels:
      for (const ChannelIndexItem_s& c : call.channels) channel(c);
      out << (call.report ? " reported" : " unreported");
      break;
    case IndexCall::kQueryChannel:
    case IndexCall::kSearchByMember:
      out << Quoted(call.search.keyword);
      break;
    case IndexCall::kSearchChannels:
    case IndexCall::kSearchContacts:
      search();
      break;
    case IndexCall::kAddPending:
    case IndexCall::kUpdatePending:
      out << Quoted(call.pending.buddyID) << ", " << Quoted(call.pending.changeData);
      break;
    case IndexCall::kDeletePending:
    case IndexCall::kQueryPending:
      out << Quoted(call.pending.buddyID);
      break;
    case IndexCall::kSetHasIndexContact:
      out << call.value;
      break;
    // The remaining kinds take no argument and print as a bare name with empty parentheses.
    default:
      break;
  }
  return out << ")";
}

void ChatHost::IndexesRenewed() {
  // The records are not dropped from the model but marked as possibly gone, so that the next read
  // of each settles whether it survived.
  indexes_.InDoubt();
  for (const Text& key : indexes_.Keys()) indexes_.MayBeGone(key);
}

// Makes one call on the chat and holds its answer against the model. An accepted write is entered
// in the model only after the call gave true; a search first waits for the workers, then compares
// its hits with every record the model knows. A refused call leaves the model's records as they
// were.
void ChatHost::Indexes(const IndexCall& call) {
  const std::string name = kIndexNames[call.kind];
  // A new index that a start made since the last look.
  NoteIndexRenewal();
  // True means the call gave false and there is nothing to record. That is an error unless a fault
  // may have caused it or the input may be refused.
  const auto refused = [&](bool given, bool mayRefuse) {
    if (given) return false;
    if (!MayFail() && !mayRefuse) RC_FAIL(name + " refused");
    return true;
  };
  // Stricter than `refused`: with `mayRefuse` set the call must give false, even when faults are
  // possible. A true result tells the case to go on and record the write.
  const auto answered = [&](bool given, bool mayRefuse) {
    if (given && mayRefuse) RC_FAIL(name + " answered true for what it cannot store");
    return !refused(given, mayRefuse);
  };
  // A posted call has answered once, behind every write queued before it. False where a fault may have cost
  // the answer or what it read.
  const auto heardBehindTheQueue = [&](bool posted, const IndexAnswer& answer) {
    // The answer is a local of the calling case, handed to the host by pointer, so the workers
    // must be done before it is read or goes out of scope.
    WaitForWorkers();
    // Two answers are an error even under faults; only a missing answer or a refusal can be put
    // down to one.
    if (posted && answer.heard > 1) RC_FAIL(name + " answered " + N(answer.heard) + " times");
    if (!posted || answer.heard == 0 || MayFail()) {
      if (!MayFail()) RC_FAIL(name + (posted ? " never answered" : " refused"));
      // The same fault may have cost writes that were queued earlier, so the model stops relying
      // on them.
      indexes_.InDoubt();
      return false;
    }
    // The answer came from behind the queue, so the writes before it have run. They must count as
    // committed before the hits are compared, or a missing record could still pass as merely
    // queued.
    indexes_.Committed();
    // A new index made since holds none of it.
    NoteIndexRenewal();
    return !MayFail();
  };
  // A list that reports has run, where it had anything to write.
  const auto reported = [&](bool wrote, const IndexAnswer& answer) {
    // Waits before looking at faults, since the callback object must not go away while a worker
    // may still report to it.
    WaitForWorkers();
    if (MayFail()) return;
    // Exactly one report where a callback was given and at least one entry was valid, otherwise
    // none. A reported list whose JIDs are all empty therefore expects 0.
    if (answer.reports != (wrote && call.report ? 1 : 0))
      RC_FAIL(name + " reported " + N(answer.reports) + " times");
    if (answer.anyFailed) RC_FAIL(name + " reported a failure");
  };
  // Every stored record of `prefix` that `asked` takes, and nothing else: `found` holds what each hit shows,
  // which `shown` makes of a stored record. With `full`, the limit cut the hits, which need not be all.
  const auto checkHits = [&](const std::string& prefix, const std::map<Text, Text>& found, bool full,
                             const std::function<bool(const std::vector<std::string>&)>& asked,
                             const std::function<Text(const std::vector<std::string>&)>& shown) {
    // The union of known and found keys: known ones reveal a missed record, found ones a hit the
    // model never heard of.
    std::set<Text> keys = indexes_.Keys();
    for (const auto& [key, text] : found) keys.insert(key);
    for (const Text& key : keys) {
      if (!key.str().starts_with(prefix)) continue;
      const auto hit = found.find(key);
      // A record absent from a cut result proves nothing, so its state stays unsettled. A record
      // that was found is still checked.
      if (hit == found.end() && full) continue;
      // Tells whether a possible stored state of the record would give this outcome: the query
      // must match it and, where there is a hit, the hit must show the same fields. An absent
      // record agrees with no hit.
      const auto agrees = [&](const std::optional<Text>& stored) {
        if (!stored || !asked(Unpack(*stored))) return false;
        return hit == found.end() || shown(Unpack(*stored)) == hit->second;
      };
      // The outcome has to fit something the model still allows. If a row named "hmark1" is
      // certain and "hmark*" did not find it, the state says hit and the answer says none, which
      // fails as missed.
      if (!indexes_.SettleBy(key, hit != found.end(), agrees))
        RC_FAIL(name + "(" +
                Quoted(call.kind == IndexCall::kSearchFiles ? call.fileSearch.keyword : call.search.keyword) +
                ") " + (hit == found.end() ? "missed " : "found " + Shown(hit->second) + " of ") +
                Quoted(key) + ", promised " + Shown(indexes_, key));
    }
  };
  // A negative limit cuts nothing. A result that exactly fills the limit counts as cut, because
  // more may have matched: with limit 3, three hits excuse a missing record and two do not.
  const auto limitCut = [&](size_t hits) {
    const int64_t limit = call.search.limit;
    return limit >= 0 && hits >= static_cast<size_t>(limit);
  };
  const auto checkContacts = [&](const IndexAnswer& answer, const Keyword& keyword) {
    std::map<Text, Text> found;
    for (const BuddyIndexHitItem_s& hit : answer.contacts) {
      // The email must come back empty even when it was the field that matched, which is why the
      // expected row below leaves out position 3.
      if (!hit.email.IsEmpty()) RC_FAIL(name + " gave an email");
      if (!OffsetsOfAHit(hit.offsets)) RC_FAIL(name + " gave offsets " + Quoted(hit.offsets));
      // A failed emplace means the same JID came twice, so each contact may give one hit however
      // many of its fields match.
      if (!found
               .emplace(ContactKey(hit.jid),
                        Pack({S(hit.jid), S(hit.firstNameAndLastName), S(hit.nickName), S(hit.number)}))
               .second)
        RC_FAIL(name + " found contact " + Quoted(hit.jid) + " twice");
    }
    if (call.search.limit >= 0 && answer.contacts.size() > static_cast<size_t>(call.search.limit))
      RC_FAIL(name + " found " + N(answer.contacts.size()) + " contacts past its limit");
    checkHits(
        "contact/", found, limitCut(answer.contacts.size()),
        [&](const std::vector<std::string>& f) {
          // Name, nickname and numbers are searched in any case; the email counts only when the
          // search asks for it.
          return Matches(keyword, f[1]) || Matches(keyword, f[2]) || Matches(keyword, f[4]) ||
                 (call.search.matchEmail && Matches(keyword, f[3]));
        },
        [](const std::vector<std::string>& f) {
          return Pack({f[0], f[1], f[2], f[4]});
        });
  };
  const auto checkChannels = [&](const IndexAnswer& answer, const Keyword& keyword, bool byMember) {
    std::map<Text, Text> found;
    for (const ChannelIndexHitItem_s& hit : answer.channels) {
      // A search by member must leave both offsets and name empty; the other channel searches must
      // give offsets in whole groups.
      if (byMember ? !hit.offsets.IsEmpty() || !hit.name.IsEmpty() : !OffsetsOfAHit(hit.offsets))
        RC_FAIL(name + " gave name " + Quoted(hit.name) + " and offsets " + Quoted(hit.offsets));
      if (!found.emplace(ChannelKey(hit.jid), Pack({S(hit.jid), S(hit.name), S(hit.memberIDs)})).second)
        RC_FAIL(name + " found channel " + Quoted(hit.jid) + " twice");
    }
    // The call by member is given only the keyword, so the limit drawn into `call.search` has no
    // bearing on it and every matching channel must be there.
    const bool limited = !byMember && call.search.limit >= 0;
    if (limited && answer.channels.size() > static_cast<size_t>(call.search.limit))
      RC_FAIL(name + " found " + N(answer.channels.size()) + " channels past its limit");
    checkHits(
        "channel/", found, limited && limitCut(answer.channels.size()),
        [&](const std::vector<std::string>& f) {
          // The two searches read different fields: by member only the member IDs, otherwise the
          // name and, with `matchMembers`, the two member lists but not the IDs.
          if (byMember) return Matches(keyword, f[4]);
          return Matches(keyword, f[1]) ||
                 (call.search.matchMembers && (Matches(keyword, f[2]) || Matches(keyword, f[3])));
        },
        [&](const std::vector<std::string>& f) {
          // Hits by member carry no name, so the stored name is blanked before the comparison.
          return Pack({f[0], byMember ? "" : f[1], f[4]});
        });
  };
  // An empty list becomes an item without ID, which the single calls below must refuse.
  const MMWebFileInfoItem_s file = call.files.empty() ? MMWebFileInfoItem_s{} : call.files.front();
  const ChannelIndexItem_s channel = call.channels.empty() ? ChannelIndexItem_s{} : call.channels.front();
  Text requestID;
  switch (call.kind) {
    case IndexCall::kAddFile:
    case IndexCall::kAddFileByName: {
      const bool byName = call.kind == IndexCall::kAddFileByName;
      MMFileItem_s named;
      named.webFileID = file.webFileID;
      named.name = file.name;
      const bool given = byName ? chat()->AddFileIndexCacheByName(named) : chat()->AddFileIndexCache(file);
      // It needs the ID and the name; a stored ID keeps its row.
      if (!answered(given, file.webFileID.IsEmpty() || file.name.IsEmpty())) return;
      // The call by name hands over only ID and name, so its row is expected with channel 0 and no
      // owner. Such a row is not found by a search for channel bit 2 or for an owner.
      indexes_.Queued(FileKey(file.webFileID), Write::kSetIfAbsent,
                      byName ? FileText(file.webFileID, file.name, 0, {})
                             : FileText(file.webFileID, file.name, file.channel, file.owner));
      Mark(file.name);
      return;
    }
    case IndexCall::kAddFiles: {
      // One complete entry is enough for the list to be accepted. The incomplete ones are then
      // skipped, and must be skipped in the model too.
      const bool none = std::ranges::none_of(
          call.files, [](const auto& f) { return !f.webFileID.IsEmpty() && !f.name.IsEmpty(); });
      if (!answered(chat()->AddFileIndexCaches(call.files), none)) return;
      for (const MMWebFileInfoItem_s& f : call.files) {
        if (f.webFileID.IsEmpty() || f.name.IsEmpty()) continue;
        // Channel 0 and no owner, whatever the entries carry: unlike the single add, the list
        // stores only ID and name.
        indexes_.Queued(FileKey(f.webFileID), Write::kSetIfAbsent, FileText(f.webFileID, f.name, 0, {}));
        Mark(f.name);
      }
      return;
    }
    case IndexCall::kDeleteFile:
      // Deleting an ID that is not stored must still give true; only an empty ID is refused.
      if (!answered(chat()->DeleteFileIndexCache(file.webFileID), file.webFileID.IsEmpty())) return;
      indexes_.Queued(FileKey(file.webFileID), Write::kErase);
      return;
    case IndexCall::kDeleteFiles: {
      // As with the list of adds, a single usable ID makes the call succeed and empty ones are
      // passed over.
      const bool none = std::ranges::none_of(call.fileIDs, [](const Text& id) { return !id.IsEmpty(); });
      if (!answered(chat()->DeleteFileIndexCaches(call.fileIDs), none)) return;
      for (const Text& id : call.fileIDs) {
        if (!id.IsEmpty()) indexes_.Queued(FileKey(id), Write::kErase);
      }
      return;
    }
    case IndexCall::kSearchFiles: {
      const FileIndexSearchParam_s& search = call.fileSearch;
      IndexAnswer answer;
      const bool posted = chat()->AsynSearchFileIndex(search, requestID, &answer);
      if (search.keyword.IsEmpty()) {
        if (posted) RC_FAIL(name + " answered true for an empty keyword");
        return;
      }
      // A malformed keyword goes this way as well: the call must accept it and answer once, and
      // KeywordOf then lets no record match.
      if (!heardBehindTheQueue(posted, answer)) return;
      const Keyword keyword = KeywordOf(search.keyword);
      std::map<Text, Text> found;
      for (const FileIndexHitItem_s& hit : answer.files) {
        if (!OffsetsOfAHit(hit.offsets)) RC_FAIL(name + " gave offsets " + Quoted(hit.offsets));
        if (!found.emplace(FileKey(hit.fileID), Pack({S(hit.fileID), S(hit.fileName)})).second)
          RC_FAIL(name + " found " + Quoted(hit.fileID) + " twice");
      }
      // This search has no limit, so a matching record that is missing is an error.
      checkHits(
          "file/", found, false,
          [&](const std::vector<std::string>& f) {
            // The channel is tested as a bit mask: 3 & 2 is 2 and passes, 1 & 2 is 0 and does not.
            // The owner must be equal as a whole, and an empty one in the search leaves owners out
            // of account.
            return Matches(keyword, f[1]) && (!search.channelBitOnly || (std::stoll(f[2]) & 2)) &&
                   (search.owner.IsEmpty() || f[3] == S(search.owner));
          },
          [](const std::vector<std::string>& f) {
            return Pack({f[0], f[1]});
          });
      return;
    }
    case IndexCall::kAddBuddies: {
      IndexAnswer answer;
      // Decides only whether a report is due. A list without any JID is accepted, unlike the file
      // lists, which must refuse when nothing is usable.
      const bool wrote =
          std::ranges::any_of(call.buddies, [](const auto& entry) { return !entry.second.jid.IsEmpty(); });
      // With nothing to write it answers true.
      if (!answered(chat()->AddBuddyIndexCaches(call.buddies, requestID, call.report ? &answer : nullptr),
                    false))
        return;
      // Each by its own JID, whatever its key; a stored one keeps its row.
      for (const auto& [key, buddy] : call.buddies) {
        if (buddy.jid.IsEmpty()) continue;
        // Entries are queued in the map's order, so when two carry the same JID the first one
        // queued keeps the row.
        indexes_.Queued(ContactKey(buddy.jid), Write::kSetIfAbsent, ContactText(buddy));
        Mark(buddy.firstNameAndLastName);
        Mark(buddy.nickName);
      }
      reported(wrote, answer);
      return;
    }
    case IndexCall::kAddChannel:
      // Adding needs both JID and name, while updating needs the JID alone.
      if (!answered(chat()->AddChannelIndexCache(channel), channel.jid.IsEmpty() || channel.name.IsEmpty()))
        return;
      indexes_.Queued(ChannelKey(channel.jid), Write::kSetIfAbsent, ChannelText(channel));
      Mark(channel.name);
      return;
    case IndexCall::kUpdateChannel:
      if (!answered(chat()->UpdateChannelIndexCache(channel), channel.jid.IsEmpty())) return;
      // It adds none.
      indexes_.Queued(ChannelKey(channel.jid), Write::kUpdate, ChannelText(channel));
      Mark(channel.name);
      return;
    case IndexCall::kAddChannels:
    case IndexCall::kUpdateChannels: {
      const bool add = call.kind == IndexCall::kAddChannels;
      // The rule of the single calls applied to each entry. The list itself is accepted even if no
      // entry passes; then nothing is queued and no report is due.
      const auto valid = [add](const ChannelIndexItem_s& c) {
        return !c.jid.IsEmpty() && (!add || !c.name.IsEmpty());
      };
      IndexAnswer answer;
      ISQLOperationErrorCallBack* callback = call.report ? &answer : nullptr;
      const bool given = add ? chat()->AddChannelIndexCaches(call.channels, requestID, callback)
                             : chat()->UpdateChannelIndexCaches(call.channels, requestID, callback);
      if (!answered(given, false)) return;
      for (const ChannelIndexItem_s& c : call.channels) {
        if (!valid(c)) continue;
        indexes_.Queued(ChannelKey(c.jid), add ? Write::kSetIfAbsent : Write::kUpdate, ChannelText(c));
        Mark(c.name);
      }
      reported(std::ranges::any_of(call.channels, valid), answer);
      return;
    }
    case IndexCall::kQueryChannel: {
      // This kind carries its JID in the search's keyword.
      const Text& jid = call.search.keyword;
      IndexAnswer answer;
      const bool posted = chat()->AsynQueryChannelIndexCache(jid, requestID, &answer);
      if (jid.IsEmpty()) {
        if (posted) RC_FAIL(name + " answered true for an empty JID");
        return;
      }
      if (!heardBehindTheQueue(posted, answer)) return;
      if (answer.rows.size() > 1) RC_FAIL(name + " found " + N(answer.rows.size()) + " rows");
      for (const ChannelIndexCacheItem_s& row : answer.rows) {
        if (row.jid != AsStored(jid) || row.reserved != 0)
          RC_FAIL(name + " found " + Quoted(row.jid) + ", reserved " + N(row.reserved));
      }
      // Only the row's presence is settled. Apart from the JID and `reserved`, the row's contents
      // are not compared here.
      if (!indexes_.SettleBy(ChannelKey(jid), !answer.rows.empty(),
                             [](const std::optional<Text>& stored) { return stored.has_value(); }))
        RC_FAIL(name + " found " + N(answer.rows.size()) + " rows, promised " +
                Shown(indexes_, ChannelKey(jid)));
      return;
    }
    case IndexCall::kSearchChannels:
    case IndexCall::kSearchContacts:
    case IndexCall::kSearchByMember: {
      const IndexSearchParam_s& search = call.search;
      IndexAnswer answer;
      // The two flags count only for the contact search. A channel search looks for channels even
      // with `searchChannels` off, and the search by member does likewise.
      const bool contacts = call.kind == IndexCall::kSearchContacts && search.searchContacts;
      const bool channels = call.kind != IndexCall::kSearchContacts || search.searchChannels;
      const bool posted = call.kind == IndexCall::kSearchChannels
                              ? chat()->AsynSearchChannelIndex(search, requestID, &answer)
                          : call.kind == IndexCall::kSearchContacts
                              ? chat()->AsynSearchContactIndex(search, requestID, &answer)
                              : chat()->AsynSearchChannelsByMember(search.keyword, requestID, &answer);
      // Nothing was posted in these cases, so there is no answer to wait for; accepting the call
      // is the error.
      if (search.keyword.IsEmpty() || (!contacts && !channels)) {
        if (posted) RC_FAIL(name + " answered true for an empty keyword or for neither kind");
        return;
      }
      if (!heardBehindTheQueue(posted, answer)) return;
      const Keyword keyword = KeywordOf(search.keyword);
      // Both lists arrive in one callback, so the one that was not asked for must be empty.
      if (!contacts && !answer.contacts.empty()) RC_FAIL(name + " found contacts it was not asked for");
      if (!channels && !answer.channels.empty()) RC_FAIL(name + " found channels it was not asked for");
      if (contacts) checkContacts(answer, keyword);
      if (channels) checkChannels(answer, keyword, call.kind == IndexCall::kSearchByMember);
      return;
    }
    case IndexCall::kAddPending: {
      const ContactIndexPendingItem_s& p = call.pending;
      const bool given = chat()->AddContactIndexPending(p);
      if (p.buddyID.IsEmpty()) {
        if (given) RC_FAIL(name + " answered true without buddy");
        return;
      }
      // A stored change stays, and the add gives false.
      const Text key = PendingKey(p.buddyID);
      // True fits only a buddy without a stored change, false only one with. A false that does not
      // fit is excused by a possible fault, a true over a stored change is not.
      if (!pendings_.SettleBy(key, given, [](const std::optional<Text>& stored) { return !stored; })) {
        if (given || !MayFail())
          RC_FAIL(name + (given ? " answered true over " : " refused beside ") + Shown(pendings_, key));
        return;
      }
      if (given) {
        // Recorded as stored at once, not as queued: these calls go into the model without waiting
        // for a worker.
        pendings_.Stored(key, Write::kSet, AsStored(p.changeData));
        Mark(p.changeData);
      }
      return;
    }
    case IndexCall::kUpdatePending:
      // Updating or deleting the change of a buddy that has none must still give true; only an
      // empty buddy ID is refused.
      if (!answered(chat()->UpdateContactIndexPending(call.pending), call.pending.buddyID.IsEmpty())) return;
      pendings_.Stored(PendingKey(call.pending.buddyID), Write::kUpdate, AsStored(call.pending.changeData));
      Mark(call.pending.changeData);
      return;
    case IndexCall::kDeletePending:
      if (!answered(chat()->DeleteContactIndexPending(call.pending.buddyID), call.pending.buddyID.IsEmpty()))
        return;
      pendings_.Stored(PendingKey(call.pending.buddyID), Write::kErase);
      return;
    case IndexCall::kQueryPending: {
      // Filled beforehand so that a true answer that leaves the record alone shows up as a wrong
      // buddy ID.
      ContactIndexPendingItem_s change{.buddyID = "untouched", .changeData = "untouched"};
      const bool read = chat()->QueryContactIndexPending(call.pending.buddyID, change);
      if (call.pending.buddyID.IsEmpty()) {
        if (read) RC_FAIL(name + " answered true without buddy");
        return;
      }
      // Under a possible fault a false says nothing about the record. Without one it means that no
      // change is stored, and it is settled as that.
      if (!read && MayFail()) return;
      const Text key = PendingKey(call.pending.buddyID);
      if (read && change.buddyID != AsStored(call.pending.buddyID))
        RC_FAIL(name + " found " + Quoted(change.buddyID));
      const std::optional<Text> shown = read ? std::optional(change.changeData) : std::nullopt;
      if (!pendings_.Settle(key, shown))
        RC_FAIL(name + " found " + Shown(shown) + ", promised " + Shown(pendings_, key));
      return;
    }
    case IndexCall::kQueryAllPendings:
      // That check calls back into Indexes, but only with search kinds, so it does not come round
      // to this case again.
      CheckAllIndexes();
      return;
    case IndexCall::kSetHasIndexContact:
      if (!answered(chat()->SetHasIndexContact(call.value), false)) return;
      hasIndexContact_ = call.value;
      return;
    case IndexCall::kGetHasIndexContact: {
      // Starts away from zero, because even a false answer has to set the value to 0, and one that
      // left it alone would go unnoticed.
      int64_t value = -7;
      const bool read = chat()->GetHasIndexContact(value);
      if (MayFail()) return;
      if (!read && value != 0) RC_FAIL(name + " gave false and " + N(value));
      // Only two values are possible: the one last set, or 0 where a new index has lost it.
      // Anything else fails below.
      if (value == hasIndexContact_) return;
      // The store made a new index.
      if (value != 0) RC_FAIL(name + " gave " + N(value) + ", set " + N(hasIndexContact_));
      NoteIndexRenewal();
      return;
    }
    case IndexCall::kGetIndexDBState:
      // The index's worker tries the tokenizer after Init: it is known once the worker has run.
      WaitForWorkers();
      if (const int32_t state = chat()->GetIndexDBState(); state != 1 && !MayFail())
        RC_FAIL(name + " gave " + N(state));
      return;
  }
}

// Enters a row in the model without calling the chat, as do the functions after it, for index
// writes that come about through other operations. This one keeps channel and owner, as the single
// add does, and a file without a name gets no row.
void ChatHost::WebFileIndexed(const MMWebFileInfoItem_s& file) {
  if (file.name.IsEmpty()) return;
  indexes_.Queued(FileKey(file.webFileID), Write::kSetIfAbsent,
                  FileText(file.webFileID, file.name, file.channel, file.owner));
}

void ChatHost::WebFileUnindexed(const Text& webFileID) { indexes_.Queued(FileKey(webFileID), Write::kErase); }

void ChatHost::FileIndexEmptied() {
  for (const Text& key : indexes_.Keys()) {
    // Channels and contacts live in the same model and must stay.
    if (key.str().starts_with("file/")) indexes_.Queued(key, Write::kErase);
  }
}

void ChatHost::ChannelIndexed(const ChannelIndexItem_s& channel) {
  if (channel.jid.IsEmpty() || channel.name.IsEmpty()) return;
  indexes_.Queued(ChannelKey(channel.jid), Write::kSetIfAbsent, ChannelText(channel));
}

void ChatHost::ChannelUnindexed(const Text& jid) { indexes_.Queued(ChannelKey(jid), Write::kErase); }

void ChatHost::ContactIndexed(const MMBuddyItem_s& buddy) {
  // The JID is tested in its stored form, since the record's key is built from that form.
  if (AsStored(buddy.jid).IsEmpty()) return;
  // The space is there even if a part is empty. "Ann" and "Lee" give "Ann Lee", which also stands
  // in for a missing nickname below.
  const Text names = buddy.firstName + " " + buddy.lastName;
  Text numbers;
  // Each number is followed by a comma: "101", an empty one and the list {"202"} give "101,202,".
  // A contact hit is compared with the whole string, so the trailing comma matters although the
  // word split ignores it.
  for (const Text& number : {buddy.sipPhoneNO, buddy.extraPhoneNumber}) {
    if (!number.IsEmpty()) numbers += number + ",";
  }
  for (const Text& number : buddy.extraPhoneNumbers) numbers += number + ",";
  // Replaces a stored row, unlike AddBuddyIndexCaches, whose rows give way to one already there.
  indexes_.Queued(ContactKey(buddy.jid), Write::kSet,
                  ContactText({.jid = buddy.jid,
                               .firstNameAndLastName = names,
                               .nickName = buddy.nickName.IsEmpty() ? names : buddy.nickName,
                               .email = buddy.email,
                               .number = numbers + buddy.indexExtraText}));
}

void ChatHost::ContactUnindexed(const Text& jid) { indexes_.Queued(ContactKey(jid), Write::kErase); }

void ChatHost::CheckAllIndexes() {
  // Reads back everything the models know and settles it: first the pending changes, then the
  // three indexes by searching for the markers. With no pending change known, that read is left
  // out.
  const std::set<Text> pendings = pendings_.Keys();
  if (!pendings.empty()) {
    // It appends, and the caller deletes the records.
    std::vector<ContactIndexPendingItem_s*> changes = {new ContactIndexPendingItem_s{.buddyID = "held"}};
    const bool read = chat()->QueryAllContactIndexPendings(changes);
    std::vector<std::unique_ptr<ContactIndexPendingItem_s>> owned;
    // Ownership is taken straight after the call, before any check can fail, so the records are
    // freed on every way out.
    for (ContactIndexPendingItem_s* change : changes) owned.emplace_back(change);
    if (owned.empty() || owned.front()->buddyID != Text("held"))
      RC_FAIL("QueryAllContactIndexPendings did not append");
    if (read) {
      std::map<Text, Text> found;
      // Starts at 1 to pass over the record put in beforehand.
      for (size_t at = 1; at < owned.size(); ++at) {
        if (!found.emplace(PendingKey(owned[at]->buddyID), owned[at]->changeData).second)
          RC_FAIL("QueryAllContactIndexPendings found " + Quoted(owned[at]->buddyID) + " twice");
      }
      // Again the union, so that both a lost change and an unexpected one are noticed; a known key
      // missing from the answer is settled as not stored.
      std::set<Text> all = pendings;
      for (const auto& [key, text] : found) all.insert(key);
      for (const Text& key : all) {
        const auto hit = found.find(key);
        const std::optional<Text> shown = hit == found.end() ? std::nullopt : std::optional(hit->second);
        if (!pendings_.Settle(key, shown))
          RC_FAIL("QueryAllContactIndexPendings of " + Quoted(key) + " found " + Shown(shown) +
                  ", promised " + Shown(pendings_, key));
      }
    } else if (!MayFail()) {
      RC_FAIL("QueryAllContactIndexPendings gave false");
    }
  }
  if (indexes_.Keys().empty()) return;
  // Every marker: all that the searches find.
  Indexes({.kind = IndexCall::kSearchFiles, .fileSearch = {.keyword = "hmark*"}});
  // With no limit and with members and emails included, no record is excused and a marker in any
  // field these searches can read must lead to its row.
  Indexes({.kind = IndexCall::kSearchContacts,
           .search = {.keyword = "hmark*",
                      .limit = -1,
                      .searchContacts = true,
                      .searchChannels = true,
                      .matchMembers = true,
                      .matchEmail = true}});
  // The member IDs are read by this search alone, so the one before cannot stand in for it.
  Indexes({.kind = IndexCall::kSearchByMember, .search = {.keyword = "hmark*"}});
}

}  // namespace qoro_data::test
