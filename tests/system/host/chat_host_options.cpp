// The chat host's typed settings: the options, the flags, the sort types, the apps' values, the
// compatibility texts and the presence text. Each is a setter and a getter of one setting, served from one
// table: what it holds, and what its getter gives when nothing is stored, as its header says.
#include <functional>
#include <map>
#include <set>
#include <stdexcept>

#include "system/host/chat_host.h"

namespace qoro_data::test {
namespace {

using OptionCall = ChatHost::OptionCall;

enum class Form { kText, kNumber, kFlag };

// What a getter gives when nothing is stored.
enum class Unset {
  kEmpties,       // false, and an empty text
  kLeavesText,    // false, and the text as it was
  kLeavesNumber,  // false, and the number as it was
  kZero,          // false, and 0
  kThreadOrder,   // the number where it is 1 or 2, else 1
  kFlagDown,      // the flag itself, down
};

// A getter's answer: whether it gave true (or, of a flag, the flag), its text and its number.
struct Read {
  bool given = false;
  Text text;
  int64_t number = 0;
};

struct OptionSetting {
  const char* setter;
  const char* getter;
  Form form;
  bool keyed;
  Unset unset;
  // The two sort types are flushed.
  bool flushed = false;
  // A flag is up where "1" is stored, or where any text but the empty one is.
  bool upForAnyText = false;
  std::function<bool(ChatHost&, const OptionCall&)> set;
  std::function<void(ChatHost&, const Text& key, Read&)> get;
  // Kept with the contact groups, and written at once.
  bool contacts = false;
  // The setter deletes the value.
  bool deletes = false;
};

// The setters of a number or a text, and the getters that give one, under a key or not.
#define OPTION_NUMBER(Name)                                                       \
  [](ChatHost& h, const OptionCall& c) { return h.chat()->Set##Name(c.number); }, \
      [](ChatHost& h, const Text&, Read& r) { r.given = h.chat()->Get##Name(r.number); }
#define OPTION_TEXT(Name)                                                       \
  [](ChatHost& h, const OptionCall& c) { return h.chat()->Set##Name(c.text); }, \
      [](ChatHost& h, const Text&, Read& r) { r.given = h.chat()->Get##Name(r.text); }
#define OPTION_KEYED_NUMBER(Name)                                                        \
  [](ChatHost& h, const OptionCall& c) { return h.chat()->Set##Name(c.key, c.number); }, \
      [](ChatHost& h, const Text& k, Read& r) { r.given = h.chat()->Get##Name(k, r.number); }
#define OPTION_KEYED_TEXT(Name)                                                        \
  [](ChatHost& h, const OptionCall& c) { return h.chat()->Set##Name(c.key, c.text); }, \
      [](ChatHost& h, const Text& k, Read& r) { r.given = h.chat()->Get##Name(k, r.text); }
#define OPTION_FLAG(Name)                                                              \
  [](ChatHost& h, const OptionCall& c) { return h.chat()->Set##Name(c.number != 0); }, \
      [](ChatHost& h, const Text&, Read& r) { r.given = h.chat()->Get##Name(); }

using enum Form;
using enum Unset;

const std::vector<OptionSetting> kOptions = {
    // Options: when nothing is stored, their getters leave a text as it is.
    {"SetWebOptions2", "GetWebOptions2", kNumber, true, kLeavesNumber, false, false,
     OPTION_KEYED_NUMBER(WebOptions2)},
    {"SetWebOptions3", "GetWebOptions3", kNumber, true, kLeavesNumber, false, false,
     OPTION_KEYED_NUMBER(WebOptions3)},
    {"SetPinMessageOption", "GetPinMessageOption", kNumber, false, kLeavesNumber, false, false,
     OPTION_NUMBER(PinMessageOption)},
    {"SetWebIMOption", "GetWebIMOption", kNumber, false, kLeavesNumber, false, false,
     OPTION_NUMBER(WebIMOption)},
    {"SetIMOptions", "GetIMOptions", kText, false, kLeavesText, false, false, OPTION_TEXT(IMOptions)},
    {"SetFeatureOption", "GetFeatureOption", kNumber, false, kLeavesNumber, false, false,
     OPTION_NUMBER(FeatureOption)},
    {"SetWebPbStr", "GetWebPbStr", kText, true, kLeavesText, false, false, OPTION_KEYED_TEXT(WebPbStr)},
    {"SetWebExStr", "GetWebExStr", kText, true, kLeavesText, false, false, OPTION_KEYED_TEXT(WebExStr)},
    {"SetChatPromoteAfterMeetingTime", "GetChatPromoteAfterMeetingTime", kNumber, false, kZero, false, false,
     OPTION_NUMBER(ChatPromoteAfterMeetingTime)},
    // Of the groups, in the message file.
    {"SetGroupHash", "GetGroupHash", kText, false, kEmpties, false, false, OPTION_TEXT(GroupHash)},
    // Recent chats: the getter says whether it has been set.
    {"SetRecentChatOption", "GetRecentChatOption", kFlag, false, kFlagDown, false, true,
     [](ChatHost& h, const OptionCall&) { return h.chat()->SetRecentChatOption(); },
     [](ChatHost& h, const Text&, Read& r) { r.given = h.chat()->GetRecentChatOption(); }},
    // Flags, and the settings beside them.
    {"SetStarMsgEverUsed", "GetStarMsgEverUsed", kFlag, false, kFlagDown, false, false,
     OPTION_FLAG(StarMsgEverUsed)},
    {"SetMyNotesEverUsed", "GetMyNotesEverUsed", kFlag, false, kFlagDown, false, false,
     OPTION_FLAG(MyNotesEverUsed)},
    {"SetDropdownOption", "GetDropdownOption", kNumber, false, kLeavesNumber, false, false,
     OPTION_NUMBER(DropdownOption)},
    {"SetReadReceiptUserSetting", "GetReadReceiptUserSetting", kText, false, kEmpties, false, false,
     OPTION_TEXT(ReadReceiptUserSetting)},
    {"SetGiphyBaselineTimestamp", "GetGiphyBaselineTimestamp", kNumber, false, kLeavesNumber, false, false,
     OPTION_NUMBER(GiphyBaselineTimestamp)},
    // Sort types.
    {"SetSearchMsgSortType", "GetSearchMsgSortType", kNumber, false, kZero, true, false,
     OPTION_NUMBER(SearchMsgSortType)},
    {"SetAllFilesSortType", "GetAllFilesSortType", kNumber, false, kZero, true, false,
     OPTION_NUMBER(AllFilesSortType)},
    {"SetHasDoExtraOperation", "GetHasDoExtraOperation", kNumber, false, kZero, false, false,
     OPTION_NUMBER(HasDoExtraOperation)},
    {"SetThreadSortType", "GetThreadSortType", kNumber, false, kThreadOrder, false, false,
     OPTION_NUMBER(ThreadSortType)},
    // Apps.
    {"SetQappKeyValue", "GetQappKeyValue", kText, true, kEmpties, false, false,
     OPTION_KEYED_TEXT(QappKeyValue)},
    // The folders', mention groups' and shared spaces' own values.
    {"SetPersonalFolderKeyValue", "GetPersonalFolderKeyValue", kText, true, kEmpties, false, false,
     OPTION_KEYED_TEXT(PersonalFolderKeyValue)},
    {"SetMentionGroupKeyValue", "GetMentionGroupKeyValue", kText, true, kEmpties, false, false,
     OPTION_KEYED_TEXT(MentionGroupKeyValue)},
    {"SetSharedSpaceIndexKeyValue", "GetSharedSpaceIndexKeyValue", kText, true, kEmpties, false, false,
     OPTION_KEYED_TEXT(SharedSpaceIndexKeyValue)},
    {"SetSharedSpaceMemberKeyValue", "GetSharedSpaceMemberKeyValue", kText, true, kEmpties, false, false,
     OPTION_KEYED_TEXT(SharedSpaceMemberKeyValue)},
    {"SetSharedSpaceChannelKeyValue", "GetSharedSpaceChannelKeyValue", kText, true, kEmpties, false, false,
     OPTION_KEYED_TEXT(SharedSpaceChannelKeyValue)},
    // Compatibility.
    {"SetMessageCompatibilityInfo", "GetMessageCompatibilityInfo", kText, false, kEmpties, false, false,
     OPTION_TEXT(MessageCompatibilityInfo)},
    {"SetMessageCompatibilityInfoVersion", "GetMessageCompatibilityInfoVersion", kText, false, kEmpties,
     false, false, OPTION_TEXT(MessageCompatibilityInfoVersion)},
    {"SetMessageCompatibilityInfoFetchTrigger", "GetMessageCompatibilityInfoFetchTrigger", kText, false,
     kEmpties, false, false, OPTION_TEXT(MessageCompatibilityInfoFetchTrigger)},
    // Kept with the contact groups. A name that ends in 2 is the same operation as the one without.
    {"SetFeatureOptionToGroupKV", "GetFeatureOptionFromGroupKV", kNumber, false, kLeavesNumber, false, false,
     [](ChatHost& h, const OptionCall& c) { return h.chat()->SetFeatureOptionToGroupKV(c.number); },
     [](ChatHost& h, const Text&, Read& r) { r.given = h.chat()->GetFeatureOptionFromGroupKV(r.number); },
     true},
    {"SetGroupHashToGroupKV", "GetGroupHashFromGroupKV", kText, false, kEmpties, false, false,
     [](ChatHost& h, const OptionCall& c) { return h.chat()->SetGroupHashToGroupKV(c.text); },
     [](ChatHost& h, const Text&, Read& r) { r.given = h.chat()->GetGroupHashFromGroupKV(r.text); }, true},
    {"SetArchiveGroupHash", "GetArchiveGroupHash", kText, false, kEmpties, false, false,
     OPTION_TEXT(ArchiveGroupHash), true},
    {"SetBuddyGroupKeyValue", "GetBuddyGroupKeyValue", kText, true, kEmpties, false, false,
     OPTION_KEYED_TEXT(BuddyGroupKeyValue), true},
    {"SetBuddyGroupKeyValue2", "GetBuddyGroupKeyValue2", kText, true, kEmpties, false, false,
     OPTION_KEYED_TEXT(BuddyGroupKeyValue2), true},
    {"DeleteBuddyGroupKeyValue", "GetBuddyGroupKeyValue", kText, true, kEmpties, false, false,
     [](ChatHost& h, const OptionCall& c) { return h.chat()->DeleteBuddyGroupKeyValue(c.key); },
     [](ChatHost& h, const Text& k, Read& r) { r.given = h.chat()->GetBuddyGroupKeyValue(k, r.text); }, true,
     true},
    // Presence text, which GetPresenceText reads back.
    {"SetPresenceText", "GetPresenceText", kText, false, kEmpties, false, false, OPTION_TEXT(PresenceText)},
};

#undef OPTION_NUMBER
#undef OPTION_TEXT
#undef OPTION_KEYED_NUMBER
#undef OPTION_KEYED_TEXT
#undef OPTION_FLAG

// The settings of which a getter reads all: a writer, and the reader of all of them, by their key.
struct OptionList {
  const char* writer;
  const char* reader;
  const char* row;
  // What the writer does: stores by the setting's rule, an empty value deleting a stored one and stored where
  // there is none; stores, or deletes with the empty value; stores a value that is not empty; deletes.
  enum Rule { kSetting, kEmptyDeletes, kNotEmpty, kDelete } rule;
  bool flushed;
  std::function<bool(ChatHost&, const OptionCall&)> write;
  std::function<bool(ChatHost&, std::vector<std::pair<Text, Text>>&)> read;
};

bool ReadDrafts(ChatHost& h, std::vector<std::pair<Text, Text>>& out) {
  std::map<Text, Text> drafts;
  if (!h.chat()->GetMessageDrafts(drafts)) return false;
  out.assign(drafts.begin(), drafts.end());
  return true;
}
bool ReadAlerts(ChatHost& h, std::vector<std::pair<Text, Text>>& out) {
  return h.chat()->GetAllBuddyAvailableAlerts(out);
}
bool ReadFolders(ChatHost& h, std::vector<std::pair<Text, Text>>& out) {
  std::map<Text, Text> folders;
  if (!h.chat()->GetAllCleanupSessionLocalFolders(folders)) return false;
  out.assign(folders.begin(), folders.end());
  return true;
}

const std::vector<OptionList> kLists = {
    // The drafts that the settings keep, by session; the reader leaves out an empty one.
    {"SetMessageDraft", "GetMessageDrafts", "draft", OptionList::kEmptyDeletes, true,
     [](ChatHost& h, const OptionCall& c) { return h.chat()->SetMessageDraft(c.key, c.text); }, ReadDrafts},
    {"AddBuddyAvailableAlert", "GetAllBuddyAvailableAlerts", "alert", OptionList::kNotEmpty, false,
     [](ChatHost& h, const OptionCall& c) {
       return h.chat()->AddBuddyAvailableAlert({c.key, c.text});
     },
     ReadAlerts},
    {"DeleteBuddyAvailableAlert", "GetAllBuddyAvailableAlerts", "alert", OptionList::kDelete, false,
     [](ChatHost& h, const OptionCall& c) { return h.chat()->DeleteBuddyAvailableAlert(c.key); }, ReadAlerts},
    {"AddCleanupSessionLocalFolder", "GetAllCleanupSessionLocalFolders", "folder", OptionList::kSetting,
     false,
     [](ChatHost& h, const OptionCall& c) { return h.chat()->AddCleanupSessionLocalFolder(c.key, c.text); },
     ReadFolders},
    {"DeleteCleanupSessionLocalFolder", "GetAllCleanupSessionLocalFolders", "folder", OptionList::kDelete,
     false, [](ChatHost& h, const OptionCall& c) { return h.chat()->DeleteCleanupSessionLocalFolder(c.key); },
     ReadFolders},
};

Text ListPrefix(const OptionList& l) { return Text("list/") + l.row + "/"; }

// The keys that the keyed ones are read by at every check of the contents: those that the calls draw.
const std::vector<Text> kOptionKeys = {"k0", "K0", "it's", "'; drop table x; --", "日本"};

// Each setting is a row of its own, under its key as stored.
Text OptionKey(const OptionSetting& s, const Text& key) {
  // The row of the getter, by its name without the 2 at its end.
  std::string row = s.getter;
  if (row.ends_with('2')) row.pop_back();
  // The three pairs of the shared spaces share their keys.
  if (row.starts_with("GetSharedSpace") && row.ends_with("KeyValue")) row = "GetSharedSpaceKeyValue";
  return Text("option/" + row) + (s.keyed ? "/" + AsStored(key) : Text());
}

// Set apart from what the getters may give, to see what they leave.
const Text kUntouchedText = "untouched";

}  // namespace

int ChatHost::OptionSettings() { return static_cast<int>(kOptions.size() + kLists.size()); }

int ChatHost::OptionNamed(const char* setter) {
  for (size_t at = 0; at < kOptions.size(); ++at) {
    if (kOptions[at].setter == std::string_view(setter)) return static_cast<int>(at);
  }
  for (size_t at = 0; at < kLists.size(); ++at) {
    if (kLists[at].writer == std::string_view(setter)) return static_cast<int>(kOptions.size() + at);
  }
  throw std::invalid_argument(setter);
}

std::ostream& operator<<(std::ostream& out, const OptionCall& call) {
  if (call.setting >= static_cast<int>(kOptions.size())) {
    const OptionList& l = kLists[call.setting - kOptions.size()];
    if (!call.set) return out << l.reader << "()";
    out << l.writer << "(" << Quoted(call.key);
    if (l.rule != OptionList::kDelete) out << ", " << Quoted(call.text);
    return out << ")";
  }
  const OptionSetting& s = kOptions[call.setting];
  out << (call.set ? s.setter : s.getter) << "(";
  const bool text = s.form == kText && call.set && !s.deletes;
  if (s.keyed) out << Quoted(call.key) << (text || s.form == kNumber ? ", " : "");
  if (text) out << Quoted(call.text);
  if (s.form == kNumber) out << call.number;
  if (s.form == kFlag && call.set && s.setter != std::string("SetRecentChatOption"))
    out << (call.number != 0 ? "true" : "false");
  return out << ")";
}

void ChatHost::Options(const OptionCall& call) {
  optionsDrawn_ = true;
  if (call.setting >= static_cast<int>(kOptions.size())) {
    const OptionList& l = kLists[call.setting - kOptions.size()];
    if (call.set) {
      const std::string name = l.writer;
      const Text value = AsStored(call.text);
      const bool refuses =
          AsStored(call.key).IsEmpty() || (l.rule == OptionList::kNotEmpty && value.IsEmpty());
      const bool given = l.write(*this, call);
      if (refuses) {
        if (given) RC_FAIL(name + " took the empty key or an empty value");
        return;
      }
      if (!given && !MayFail()) RC_FAIL(name + " refused");
      const Text key = ListPrefix(l) + AsStored(call.key);
      if (l.rule == OptionList::kDelete || (l.rule == OptionList::kEmptyDeletes && value.IsEmpty())) {
        settings_.Queued(key, Write::kErase);
      } else if (value.IsEmpty()) {
        settings_.Queued(key, Write::kEmpty);
      } else {
        settings_.Queued(key, Write::kSet, value);
        Mark(call.text);
      }
      // One that a fault made false may have been written or not.
      if (!given) {
        settings_.InDoubt();
      } else if (l.flushed && !MayFail()) {
        settings_.Committed();
      }
      return;
    }
    const std::string name = l.reader;
    std::vector<std::pair<Text, Text>> rows;
    if (!l.read(*this, rows)) {
      if (!MayFail()) RC_FAIL(name + " gave false");
      return;
    }
    // Each key once, each of them promised, and every promised one there.
    std::map<Text, Text> found;
    for (const auto& [key, value] : rows) {
      if (!found.emplace(ListPrefix(l) + key, value).second)
        RC_FAIL(name + " gave " + Quoted(key) + " twice");
    }
    const bool hidesEmpty = l.rule == OptionList::kEmptyDeletes;
    std::set<Text> keys;
    for (const Text& key : settings_.Keys()) {
      if (key.str().starts_with(ListPrefix(l).str())) keys.insert(key);
    }
    for (const auto& [key, value] : found) {
      if (!keys.contains(key)) RC_FAIL(name + " found " + Quoted(key) + ", which was never written");
    }
    for (const Text& key : keys) {
      const auto row = found.find(key);
      const std::optional<Text> shown = row == found.end() ? std::nullopt : std::optional(row->second);
      CheckSettingRead(name + " of " + Quoted(key), key, shown, [&](const std::optional<Text>& stored) {
        return (hidesEmpty && stored && stored->IsEmpty() ? std::nullopt : stored) == shown;
      });
    }
    return;
  }
  const OptionSetting& s = kOptions[call.setting];
  const Text key = OptionKey(s, call.key);
  if (call.set) {
    const std::string name = s.setter;
    const bool given = s.set(*this, call);
    // The empty key is refused, and so is one that begins with a zero byte, which is the empty key.
    if (s.keyed && AsStored(call.key).IsEmpty()) {
      if (given) RC_FAIL(name + " took the empty key");
      return;
    }
    if (!given && !MayFail()) RC_FAIL(name + " refused");
    // A number is stored as its decimal text; a flag as "1", or, down, as the empty text. An empty text
    // deletes a stored value, and is stored where there is none.
    Text value;
    switch (s.form) {
      case kText:
        value = AsStored(call.text);
        Mark(call.text);
        break;
      case kNumber:
        value = Dvn::Int64ToString(call.number);
        break;
      case kFlag:
        value = s.upForAnyText || call.number != 0 ? Text("1") : Text();
        break;
    }
    const Write write = s.deletes ? Write::kErase : value.IsEmpty() ? Write::kEmpty : Write::kSet;
    if (s.contacts) {
      // At once; one that a fault made false may have been written or not.
      if (given) {
        groups_.Stored(key, write, value);
      } else {
        groups_.Queued(key, write, value);
        groups_.InDoubt();
      }
      return;
    }
    settings_.Queued(key, write, value);
    // One that a fault made false may have been written or not; a flushed one that answered true is stored,
    // with what was queued before it.
    if (!given) {
      settings_.InDoubt();
    } else if (s.flushed && !MayFail()) {
      settings_.Committed();
    }
    return;
  }
  const std::string name = std::string(s.getter) + "(" + (s.keyed ? Quoted(call.key) : std::string()) + ")";
  Read read{.text = kUntouchedText, .number = call.number};
  s.get(*this, call.key, read);
  if (s.keyed && AsStored(call.key).IsEmpty()) {
    if (read.given || read.text != kUntouchedText || read.number != call.number)
      RC_FAIL(name + " did not refuse the empty key");
    return;
  }
  if (!read.given && MayFail()) return;
  const int64_t threadOrder = call.number == 1 || call.number == 2 ? call.number : 1;
  // Whether the answer is the one of `stored`.
  const auto agrees = [&](const std::optional<Text>& stored) {
    if (s.form == kFlag)
      return read.given == (stored && (s.upForAnyText ? !stored->IsEmpty() : *stored == "1"));
    if (stored) {
      if (s.form == kText) return read.given && read.text == *stored;
      int64_t number = 0;
      return Dvn::StringToInt64(stored->view(), number) && read.given && read.number == number;
    }
    switch (s.unset) {
      case kEmpties:
        return !read.given && read.text.IsEmpty();
      case kLeavesText:
        return !read.given && read.text == kUntouchedText;
      case kLeavesNumber:
        return !read.given && read.number == call.number;
      case kZero:
        return !read.given && read.number == 0;
      case kThreadOrder:
        // Its header says what the number becomes, not what the answer is.
        return read.number == threadOrder;
      case kFlagDown:
        return !read.given;
    }
    return false;
  };
  std::optional<Text> found;
  if (s.form == kFlag) {
    found = Text(read.given ? "up" : "down");
  } else if (read.given || s.unset == kThreadOrder) {
    found = s.form == kText ? read.text : Dvn::Int64ToString(read.number);
  } else {
    found = std::nullopt;
  }
  if (!s.contacts) return CheckSettingRead(name, key, found, agrees);
  if (!groups_.SettleBy(key, true, agrees))
    RC_FAIL(name + " found " + Shown(found) + ", promised " + Shown(groups_, key));
}

void ChatHost::CheckAllOptions() {
  if (!optionsDrawn_) return;
  for (size_t at = 0; at < kLists.size(); ++at) {
    if (kLists[at].rule != OptionList::kDelete)
      Options({.setting = static_cast<int>(kOptions.size() + at), .set = false});
  }
  for (int at = 0; at < static_cast<int>(kOptions.size()); ++at) {
    if (kOptions[at].deletes) continue;
    if (!kOptions[at].keyed) {
      Options({.setting = at, .set = false, .number = 0x5eed});
      continue;
    }
    for (const Text& key : kOptionKeys) Options({.setting = at, .set = false, .key = key, .number = 0x5eed});
  }
}

}  // namespace qoro_data::test
