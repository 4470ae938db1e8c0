#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chat/saved_messages.h"
#include "system/host/host_support.h"

namespace qoro_data::test {

// The sessions of a drawn case. The first two share their message table, as sessions do whose IDs agree up
// to their first "@", and so do the third and the last, whose IDs differ there only in case.
inline const std::vector<Text> kChatSessions = {"ann@a.example", "ann@b.example", "bob@x.example",
                                                "x' or '1'='1@y", "Bob@x.example"};
inline const std::vector<Text> kChatMessageIDs = {"m0", "m1", "m2", "it's", ""};
inline const std::vector<Text> kChatSettingKeys = {"k0", "k1", "'; drop table x; --"};
inline constexpr int kChatBuddies = 4;
// Drawn times of messages, so that some share one: their own in milliseconds, the server's, and threads.
inline const std::vector<int64_t> kChatTimesMs = {1, 999, 1'000, 1'000, 86'400'000, 1'700'000'000'000};
inline const std::vector<int64_t> kChatServerTimes = {0, 1, 999, 1'000, 1'000, 1'700'000'000'000'000};
inline const std::vector<Text> kChatThreads = {"", "t0", "t1"};

// How a message is written: its times, thread and state, and which companions it brings.
struct MessageForm {
  int64_t ms = 1'000;
  int64_t server = 1'000;
  Text thread;
  int32_t state = 3;
  // Bits of MMMessageItem_s::messageOption: a span, and an end-to-end part, whose key text it may lack.
  uint32_t option = 0;
  bool partKey = true;
  // Of UpdateMessage: an edit, which changes the spans, replacing them or not; and dropEmptyE2EPart.
  int64_t editActionTime = 0;
  bool replaceSpans = false;
  bool dropEmptyPart = false;
  // MMMessageItem_s::msgType, and whether the message brings app data.
  int32_t type = 0;
  bool app = false;
};

// A message of a list that the host builds and runs itself, or gives the index.
struct ListedMessage {
  Text session, id, body;
  bool parts = false;
  MessageForm form;
};

// The table of a session's messages, whose name the database compares without regard to the case of ASCII
// letters.
inline Text TableOf(const Text& session) {
  std::string id = session.str().substr(0, session.str().find('@'));
  for (char& c : id) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return Text(id);
}

// Fields as one text of the promises: each one's length, then its bytes.
inline Text Pack(std::initializer_list<std::string> fields) {
  std::string packed;
  for (const std::string& field : fields) packed += std::to_string(field.size()) + ":" + field;
  return Text(packed);
}

inline std::vector<std::string> Unpack(const Text& text) {
  const std::string packed = text.str();
  std::vector<std::string> fields;
  for (size_t at = 0; at < packed.size();) {
    const size_t colon = packed.find(':', at);
    // What is not packed is one field.
    if (colon == std::string::npos) {
      fields.push_back(packed.substr(at));
      break;
    }
    const size_t size = std::stoul(packed.substr(at, colon - at));
    fields.push_back(packed.substr(colon + 1, size));
    at = colon + 1 + size;
  }
  return fields;
}

// Whether a key of the promises begins with `prefix`.
inline bool Starts(const Text& key, std::string_view prefix) { return key.str().starts_with(prefix); }

// The records of `prefix` that a read found by their keys, checked against `records` both ways: every one
// stored that `wanted` picks (every one, without it), and nothing else.
void SettleFoundRecords(Promises<Text>& records, const std::string& name, std::string_view prefix,
                        const std::map<Text, Text>& found,
                        const std::function<bool(const std::optional<Text>&)>& wanted = {});

// The answer of a posted read, which lives as long as the host: it may come late.
template <class Rows>
struct Heard {
  void Take(const Rows& found) {
    if (rows) ++more;
    rows = found;
  }
  std::optional<Rows> rows;
  int more = 0;
  bool failed = false;
};

// What the small records draw: IDs that calls share (`first` and a digit), one that differs from them only
// in case, hostile ones, one with a zero byte (stored as the ID before it), an empty one, and texts of every
// script; texts, empty and with a zero byte; times at the edges; the sessions, with a zero byte and empty.
rc::Gen<Text> GenRecordID(int serial, char first);
rc::Gen<Text> GenRecordField(int serial);
rc::Gen<int64_t> GenRecordTime();
rc::Gen<Text> GenRecordSession();

// A call of the subscribe requests, which run at once on the sync-only file. `which` picks the request's ID:
// of those that the store gave, by their order, or where it is negative one that no request has (-1 for
// kNoID, -2 for 0, -3 for one never given).
struct RequestCall {
  enum Kind { kAdd, kDelete, kUpdate, kDeleteAll, kQueryAll, kQuery, kMarkRead, kMarkAllRead } kind = kAdd;
  int which = 0;
  SubscribeRequestItem_s request;
};

// A call of the end-to-end key store, whose writes are queued into the message file. Times are drawn as
// offsets from the clock at the call, in seconds, or as 0 where `absolute`.
struct KeyCall {
  enum Kind {
    kAddKey,
    kSetKeyBinded,
    kSetKeyDecoded,
    kDeleteAllKeys,
    kDeleteExpiredKeys,
    kLoadAllKeys,
    kSaveDHConfig,
    kGetDHConfig,
    kGetAllDHConfigs,
    kPurgeDHConfigs,
    kAddActiveDevice,
    kRemoveActiveDevice,
    kGetActiveDevicesOfJid,
    kGetHistoricDevice,
    kGetAllActiveDevices,
    kGetAllHistoricDevices,
    kPurgeHistoricDevices,
    kClearAllDevices,
    kGetDeviceStatus,
    kUpdateDeviceStatus,
    kUpdateDeviceList,
  } kind = kAddKey;
  E2EKeyItem_s key;
  // Seconds before the clock at the call: of a key's creation, or of the bound of PurgeDHConfigs.
  int64_t secondsAgo = 0;
  bool absolute = false;
  uint32_t othersMinutes = 0, mineMinutes = 0;
  E2EDHConfigItem_s config;
  E2EDeviceItem_s device;
  bool purge = false;
  // Of UpdateDeviceList: the joined and departed devices, and the status.
  std::vector<E2EDeviceItem_s> joined, departed;
  E2EDeviceStatusItem_s status;
};
// A call of the drafts and the reply drafts, whose writes are queued into the message file. The single
// calls take the first of `drafts`.
struct DraftCall {
  enum Kind {
    kStore,
    kWriteAll,
    kDeleteSome,
    kDeleteSession,
    kDelete,
    kDeleteByID,
    kQueryAll,
    kQuerySession,
    kQuery,
    kQueryByID,
    kPostedQueryAll,
    kSetReply,
    kQueryReplies,
    kQueryAllReplies,
    kDeleteReplies,
    kDeleteRepliesBefore,
  } kind = kStore;
  std::vector<DraftItem_s> drafts = {{}};
  ReplyDraftItem_s reply;
  // Of DeleteReplyDraftsBefore.
  int64_t before = 0;
};
// A call of the session list, whose writes are queued into the message file.
struct SessionCall {
  enum Kind { kAdd, kUpdate, kDeleteAll, kQueryAll, kDelete, kMarkAllRead, kMarkReadInRange } kind = kAdd;
  MMSessionItem_s session;
  // Of MarkSessionReadInRange.
  int64_t after = 0, upTo = 0;
  bool fromStart = false;
};
// A call of the files of messages, the web files, their shares and downloads, and the files' sync history,
// whose writes are queued into the message file. `page` picks the read of a kind that pages, or the set that
// a read by IDs takes.
struct FileCall {
  enum Kind {
    kAddFile,
    kAddFileBySQL,
    kUpdateFile,
    kDeleteFile,
    kDeleteFilesByMessage,
    kDeleteFilesBySession,
    kDeleteFilesByMessages,
    kDeleteFilesByWebFile,
    kQueryFilesByMessage,
    kQueryFilePage,
    kQueryFilesByWebFile,
    kQueryFileByWebFileAndSession,
    kQueryFilesByWebFiles,
    kQuerySharedPaths,
    kAddWebFile,
    kUpdateWebFile,
    kDeleteWebFile,
    kQueryWebFile,
    kQueryWebFilePage,
    kDeleteAllWebFiles,
    kAddShare,
    kQueryShare,
    kUpdateShare,
    kDeleteShare,
    kDeleteSharesOfFile,
    kQuerySharePage,
    kAddDownload,
    kUpdateDownload,
    kDeleteDownload,
    kQueryDownload,
    kAddBlock,
    kUpdateBlock,
    kDeleteBlocks,
    kQueryBlocks,
  } kind = kAddFile;
  MMFileItem_s file;
  MMWebFileInfoItem_s web;
  MMFileShareInfoItem_s share;
  MMFileDownloadInfoItem_s download;
  Text jid;
  std::vector<FileSyncHistoryBlock_s> blocks = {{}};
  // Of the reads by several IDs, and of DeleteFilesByMessages.
  std::vector<Text> ids;
  // Of the pages: which read, and its filters. Of the shared paths, `text` is the folder's prefix.
  int page = 0;
  std::set<int32_t> types;
  std::set<Text> exts;
  std::vector<int64_t> channels;
  int32_t sentByMe = 0;
  Text text;
  int64_t before = 0;
  uint32_t limit = 1;
  bool addToIndex = false;
};
std::ostream& operator<<(std::ostream& out, const FileCall& call);
// A call of the file, channel and contact indexes, whose writes are queued on the search index's queue, or of
// the contact index's pending changes, which run at once on the contacts file. The single calls take the
// first of `files` or `channels`.
struct IndexCall {
  enum Kind {
    kAddFile,
    kAddFileByName,
    kAddFiles,
    kDeleteFile,
    kDeleteFiles,
    kSearchFiles,
    kAddBuddies,
    kAddChannel,
    kUpdateChannel,
    kAddChannels,
    kUpdateChannels,
    kQueryChannel,
    kSearchChannels,
    kSearchContacts,
    kSearchByMember,
    kAddPending,
    kUpdatePending,
    kDeletePending,
    kQueryPending,
    kQueryAllPendings,
    kSetHasIndexContact,
    kGetHasIndexContact,
    kGetIndexDBState,
  } kind = kAddFile;
  std::vector<MMWebFileInfoItem_s> files = {{}};
  // Of DeleteFileIndexCaches.
  std::vector<Text> fileIDs;
  std::map<Text, BuddyIndexItem_s> buddies;
  std::vector<ChannelIndexItem_s> channels = {{}};
  // Whether the lists that report have a callback.
  bool report = true;
  FileIndexSearchParam_s fileSearch;
  // Of the contact and channel searches; its keyword also of AsynSearchChannelsByMember and the JID of
  // AsynQueryChannelIndexCache.
  IndexSearchParam_s search;
  ContactIndexPendingItem_s pending;
  int64_t value = 0;
};
std::ostream& operator<<(std::ostream& out, const IndexCall& call);
std::ostream& operator<<(std::ostream& out, const SessionCall& call);
// A call of the call history, the missed calls, the at-events, the search history and the marked messages,
// whose writes are queued into the message file. Each call takes the record of its own kind.
struct HistoryCall {
  enum Kind {
    kAddCall,
    kUpdateCall,
    kDeleteCall,
    kDeleteAllCalls,
    kQueryAllCalls,
    kSetCallState,
    kGetCallState,
    kAddMissed,
    kMissedSeen,
    kMissedListSeen,
    kSessionMissedSeen,
    kDeleteSessionMissed,
    kQueryMissed,
    kAddAtEvent,
    kQueryAtEvents,
    kDeleteAtEventByMessage,
    kDeleteAtEventsBySession,
    kDeleteAtEventsBefore,
    kDeleteAtEventsByThread,
    kAddSearch,
    kQuerySearches,
    kDeleteSearch,
    kDeleteAllSearches,
    kAddMark,
    kDeleteMark,
    kUpdateMarkOption,
    kDeleteAllMarks,
    kQueryAllMarks,
    kSetMarkVersion,
    kGetMarkVersion,
  } kind = kAddCall;
  MMCallHistoryItem_s call;
  MissedCallItem_s missed;
  // Of UpdateMissedCallsUnread.
  std::vector<Text> ids;
  MMAtEventItem_s event;
  // Of DeleteAtEventsBeforeTime.
  int64_t before = 0;
  MMSearchItem_s search;
  MMMarkMessageItem_s mark;
  int state = 0;
  Text version;
};
// A call of them drawn with arguments from the edges; `serial` numbers its texts.
HistoryCall DrawHistoryCall(int serial);
std::ostream& operator<<(std::ostream& out, const HistoryCall& call);
// A call of the contacts, which run at once on the contacts file, keyed by their jid; their rows of the
// contact index are queued on the search index's queue. `index` is addToIndex, or removeFromIndex.
struct ContactCall {
  enum Kind {
    kAdd,
    kUpdate,
    kQueryByPhone,
    kQueryAll,
    kPostedQueryAll,
    kCount,
    kTop,
    kHasVCardIndex,
    kDeleteByPhone,
    kDeleteByJid,
    kDeleteAll,
  } kind = kAdd;
  MMBuddyItem_s buddy;
  bool index = false;
  int64_t limit = 0;
};
ContactCall DrawContactCall(int serial);
std::ostream& operator<<(std::ostream& out, const ContactCall& call);
// A contact as the promises keep it, and as a read shows one.
Text BuddyText(const MMBuddyItem_s& buddy);
// A call of the send queue, the reactions, the meeting card edits, the session tabs, the personal folders
// or the frequencies of sessions, all in the message file: the send queue's and the cards' writes go to the
// worker at once, the others are queued.
struct ExtrasCall {
  enum Kind {
    kAddSend,
    kUpdateSendTime,
    kDeleteSend,
    kDeleteSends,
    kDeleteAllSends,
    kQuerySends,
    kAddEmoji,
    kReplaceEmoji,
    kDeleteEmojis,
    kUpdateEmojiCount,
    kQueryEmojis,
    kReserved,
    kAddCard,
    kUpdateCard,
    kDeleteCards,
    kQueryCards,
    kInsertTabs,
    kUpdateTabs,
    kDeleteTabs,
    kQueryTabs,
    kCreateFolder,
    kCreateFolders,
    kDeleteFolder,
    kDeleteFolders,
    kUpdateFoldersIndex,
    kUpdateFolderMembers,
    kUpdateWholeFolders,
    kQueryFolders,
    kAddFrequency,
    kDeleteFrequenciesBefore,
    kQueryFrequencies,
  } kind = kAddSend;
  Text message, session;
  Dvn::Time time;
  // Of the deletes of lists.
  std::vector<Text> ids;
  Text channel;
  EmojiCommentItem_s emoji;
  // Of UpdateEmojiCommentCount.
  bool writeMine = false;
  MeetCardEditInfoItem_s card;
  std::vector<SessionTabsItem_s> tabs;
  // The single calls of folders take the first.
  std::vector<PersonalFolderItem_s> folders;
  FrequentlyUsedSessionItem_s use;
  // Of the read and the delete of the frequencies.
  int64_t since = 0;
};
ExtrasCall DrawExtrasCall(int serial);
std::ostream& operator<<(std::ostream& out, const ExtrasCall& call);
// A call of the chat groups and their members, which run at once on the contacts file. The single calls of
// members take the first of `members`; `ids` are the groups of a posted read, or the buddies of a delete.
struct GroupCall {
  enum Kind {
    kAdd,
    kUpdate,
    kUpdateAllHash,
    kQuery,
    kQueryAll,
    kDelete,
    kDeleteAll,
    kAddMember,
    kAddMembers,
    kUpdateMember,
    kDeleteMembersOfGroup,
    kDeleteAllMembers,
    kDeleteMember,
    kDeleteMembers,
    kQueryMembers,
    kPostedGroupsOfBuddy,
    kPostedMembersOfGroup,
    kPostedMembers,
  } kind = kAdd;
  MMGroupItem_s group;
  bool addToIndex = false;
  std::vector<GroupMemberItem_s> members = {{}};
  std::vector<Text> ids;
};
// A call of the contact groups, their members and their transitions, which run at once on the contacts
// file. `group.id` names the group; the lists of ids are `ids`, the buddies `buddies`, of which the single
// calls take the first.
struct BuddyGroupCall {
  enum Kind {
    kAdd,
    kUpdate,
    kQueryAll,
    kDelete,
    kDeleteAll,
    kDeleteMembersOfGroup,
    kReplaceTransition,
    kDeleteTransition,
    kDeleteTransitions,
    kQueryTransitions,
    kQueryAllTransitions,
    kDeleteAllTransitions,
    kReplaceMemberTransition,
    kQueryMemberTransitions,
    kQueryAllMemberTransitions,
    kDeleteAllMemberTransitions,
    kAddMember,
    kAddMembers,
    kDeleteMember,
    kDeleteMembers,
    kQueryMembers,
    kPostedAllMembers,
  } kind = kAdd;
  MSGBuddyGroupItem_s group;
  std::vector<uint32_t> ids;
  std::vector<Text> buddies = {{}};
  int32_t action = 0;
};
std::ostream& operator<<(std::ostream& out, const GroupCall& call);
// A call of the typed settings, whose writes are queued and read back as if they had run. `which` picks the
// setting of one value, or the list, of a table of them (chat_host_settings.cpp); `id` is a list's entry, a
// group or a key, `text` a text's value and `number` a number's, of 32 bits, a time's in microseconds or a
// window's width, of which `second` is the height.
struct TypedSettingCall {
  enum Kind {
    kSet,
    kGet,
    kDeleteAccountList,
    kAddEntry,
    kRemoveEntry,
    kClearList,
    kReadList,
    kSetSyncTime,
    kGetSyncTime,
    kDeleteSyncTime,
    kSetNotification,
    kGetNotification,
    kSetGroupOption,
    kGetGroupOption,
    kGetGroupOptions,
    kSetWindowSize,
    kGetWindowSize,
    kSetDND,
    kGetDND,
    kSetTmpPresence,
    kGetTmpPresence,
  } kind = kSet;
  int which = 0;
  Text id, text;
  int64_t number = 0, second = 0;
  bool flag = false;
  DNDTime from, to;
  TmpPresenceInfo_s presence;
};
TypedSettingCall DrawTypedSettingCall(int serial);
std::ostream& operator<<(std::ostream& out, const TypedSettingCall& call);
std::ostream& operator<<(std::ostream& out, const BuddyGroupCall& call);
std::ostream& operator<<(std::ostream& out, const RequestCall& call);
std::ostream& operator<<(std::ostream& out, const KeyCall& call);
std::ostream& operator<<(std::ostream& out, const DraftCall& call);

// The steps of the roads to encrypted files, which a host takes in any order on an account that began plain
// or in the former key mode: the whole files (NeedToEncryptDB, then GenDBEncCtx, and MigrateE2EDataToEncDB
// after them), or the recent history (CheckLegacyDBFileSizes, then GenEncContactDB; GenEncSyncOnlyDB;
// CheckAsynFrequentDBFileSizes, then MigrateDataToEncDB), DeleteOldKeyDBFiles, and the starts of either form.
// A step that needs a check before it is taken only after that check answered true.
enum class RoadStep {
  kNeedToEncrypt,
  kEncryptWholeFiles,
  kCheckLegacySizes,
  kCopyContacts,
  kCopySyncOnly,
  kCheckMessageSizes,
  kCopyMessages,
  kOpenEncrypted,
  kOpenPlain,
  kClose,
  kCopyKeysAgain,
  kDeleteOldKeyFiles,
  // The whole files' road in the background, on files made large (chat_host_background.cpp).
  kEncryptInTheBackground,
};
std::ostream& operator<<(std::ostream& out, RoadStep step);

// A hit of a message search as the index gave it: its session, and its copy's body and server time where
// the answer had a copy.
struct SearchHit {
  Text session;
  std::optional<std::pair<Text, int64_t>> copy;
};

// A host of the chat store, with what each answer promised. Every call checks its answer against the
// promises, and every restart the contents: a failure is a failed RapidCheck assertion.
class ChatHost : public PropertyHost<SavedMessagesTest> {
 public:
  // A message by its table and ID.
  using MessageKey = std::pair<Text, Text>;

  ChatHost();

  // The store, each call of it watched.
  BoundedCall<IQoroMobileMessageData> chat(
      const std::source_location& where = std::source_location::current()) {
    return Bounded(&SavedMessagesTest::chat(), where);
  }

  // `work` with `drawn` striking one of its file operations or of the work that it gave the workers, such as
  // the set-up of a session's tables, which a store with partitions posts apart.
  void Strike(const DrawnFault& drawn, const std::function<void()>& work) {
    // The fault may strike the index's return to what is stored of a message written since the workers were
    // last idle, which reads the table, and of one written under it.
    for (const MessageKey& key : sinceIdle_) Doubt(key);
    IndexInDoubt();
    for (const MessageKey& key : std::exchange(unindexedWaiting_, {})) {
      unindexed_.erase(key);
      Doubt(key);
    }
    PropertyHost::Strike(drawn, [&] {
      work();
      WaitForWorkers();
    });
  }

  // The account's form for the whole case.
  void Open(bool partitions, bool encrypted);

  // The host's calls. Each checks its answer.
  // With `parts`, the message has a span and an end-to-end part, whose rows go to tables of their own: it is
  // stored with them or not at all.
  void InsertMessage(const Text& session, const Text& id, const Text& body, bool parts,
                     const MessageForm& form = {});
  void DeleteMessage(const Text& session, const Text& id);
  void UpdateMessage(const Text& session, const Text& id, const Text& body, const MessageForm& form = {});
  void SaveMessageE2EPart(const Text& session, const Text& id, bool withKey);
  void UpdateMessageState(const Text& session, const Text& id, int32_t state);
  void DeleteMessageImagePreview(const Text& session, const Text& id);
  void UpdateMessageLastEmojiTime(const Text& session, const Text& id, int64_t time);
  void DeleteThreadMessages(const Text& session, const Text& thread);
  // QueryMessagesBeforeTime, checked whole where every message of the table is known.
  void QueryPage(const Text& session, int64_t timeMs, uint32_t limit);
  void DeleteSessionMessages(const Text& session);
  // DeleteMessages, or DeleteExpiredMessages with times that every message has passed, of `ids` through
  // `session`; `before` also prunes the temporary table, which the roads read.
  void DeleteMessageSet(const Text& session, const std::vector<Text>& ids, bool expired, int64_t before = 0);
  void QueryMessage(const Text& session, const Text& id);
  // A search of the index for a text's marker, and the wait for its answer: it finds every stored message
  // that the index takes whose text has the marker, within the search's bounds of the server time, each with
  // its stored text and time, and nothing else, newest first (with rankExactFirst, those whose body holds
  // the keyword as written before the others). One of a session finds exactly the hits of that session of
  // the same search over all sessions, run just before it.
  void Search(const MsgIndexSearchParam_s& search);
  // The index's own deletes: DeleteMessageIndex of `ids`' one ID, DeleteMessageIndexes of them, or
  // DeleteMessageIndexBefore `before` by the server time. What they remove is found by no search until the
  // message is written again.
  // Or DeleteExpiredMessageIndex `before`, and `buddyBefore` for the one-to-one messages of `buddy`.
  enum class IndexDelete { kOne, kSome, kBefore, kExpired };
  void DeleteIndex(IndexDelete kind, const std::vector<Text>& ids, int64_t before, int64_t buddyBefore = 0,
                   const Text& buddy = {});
  // The statement lists of messages: MakeInsertMessageSQL, or MakeReplaceMessageSQL, of each, run by
  // ExecThreadTimeBlockSQLs; with `index`, MakeMessageIndexCacheSQL of each, run by
  // ExecMessageIndexCacheSQLs. Without it the index stays as it was for them.
  void WriteBySQL(const std::vector<ListedMessage>& messages, bool replace, bool index);
  // The index's own writes of messages, whatever the tables hold: AddMessageIndexCaches of them all, or
  // UpdateMessageIndex of each.
  enum class IndexWrite { kAddCaches, kUpdate };
  void WriteIndex(IndexWrite kind, const std::vector<ListedMessage>& messages);
  void AddBuddy(int number, const Text& name);
  void DeleteBuddy(int number);
  void QueryBuddy(int number);
  // The contacts, each call checked against the promises, the reads both ways.
  void Contacts(const ContactCall& call);
  // The forms of a setting: a text of the host's own section, a text of section "mm" (also by the names
  // that end in 2, and emptied by ClearKeyValueMM), a number of 32 bits of the host's own section, and one
  // of 64 bits of section "mm". Each form has keys of its own.
  enum class SettingForm { kText, kMM, kMM2, kClearMM, kNumber, kInt64 };
  // For the number forms `value` is the number's decimal text.
  void SetSetting(SettingForm form, const Text& key, const Text& value);
  void GetSetting(SettingForm form, const Text& key);
  void DeleteEmptySettings();
  // The subscribe requests and the end-to-end keys, each call checked against the promises, the reads both
  // ways: they find every stored record and nothing else.
  void Requests(const RequestCall& call);
  void Keys(const KeyCall& call);
  // The drafts and reply drafts, the same way.
  void Drafts(const DraftCall& call);
  // The session list, the same way.
  void Sessions(const SessionCall& call);
  // The call history, missed calls, at-events, search history and marks, the same way.
  void Histories(const HistoryCall& call);
  // The send queue, reactions, meeting card edits and session tabs, the same way.
  void Extras(const ExtrasCall& call);
  // The files, web files, shares, downloads and sync history blocks, the same way.
  void Files(const FileCall& call);
  // The file, channel and contact indexes, the same way: a search finds every stored match and nothing else,
  // within its limit.
  void Indexes(const IndexCall& call);
  // The chat groups and the contact groups, with their members, the same way, also at every check of the
  // contents once one was drawn.
  void Groups(const GroupCall& call);
  void BuddyGroups(const BuddyGroupCall& call);
  // The private store, link previews, custom emojis, GIFs, huddle backgrounds, thread time blocks and trusted
  // certificates, the same way, also at every check of the contents (chat_host_media.h holds their calls).
  void Media(const struct MediaCall& call);
  void CheckAllMedia();
  // The typed settings, the same way, also at every check of the contents.
  void TypedSettings(const TypedSettingCall& call);
  void CheckAllTypedSettings();
  // A posted read of the latest messages of every session, and the wait for its answer.
  void PostRead() { PostReadLatest(1000); }
  // The same of the newest `limit` of each, checked whole where every message of the table is known.
  void PostReadLatest(uint32_t limit);
  // The clock moved on by `seconds`, then a heart beat, with no wait for the workers.
  void HeartBeatOnly(int seconds);
  void AppInActive();
  void RestartStore();
  void RestartModule();
  // The module stopped, then a child process that starts it, writes a message and a contact and is killed
  // or loses its power at its file operation `at`.
  void KilledWhileWriting(Fault end, int64_t at, const Text& session, const Text& id, const Text& text);
  // The module stopped, then the message file or the contacts file overwritten, as a failing disk may leave
  // it, and the module and the store started again. The store starts an empty file in its place, within two
  // starts; what the other files hold stays.
  void DamagedFile(bool messages);
  // Another process reads the message file, or holds its write lock, for a moment: a second client, or the
  // shell. The module starts again beside it, as no process forks while the module's threads run; the host
  // writes a message and posts a read behind it. A read that answers says that the message is stored.
  void WriteBesideAnotherProcess(bool writeLock, int letGoAt, bool letGoBeforeBeat, const Text& session,
                                 const Text& id, const Text& text);

  // A plain account, which the roads then encrypt.
  void BeginPlain();
  // An account of the former key mode, whose ".enc.db" files the roads carry over to key mode 1 and the new
  // key. Its files are encrypted, but with the old key, which the host gives up.
  void BeginOldKey();
  // After each step that opens the encrypted account, every message and contact is there.
  void TakeRoadStep(RoadStep step);
  // The module stopped, then a child process that starts it, takes `step` on the files as they are, sends its
  // answer back as it is given and stops, and is killed or loses its power at its file operation `at`. The
  // module then starts again as a host, with no store opened, and the road goes on from the files as the cut
  // left them: a step that gave no answer may have moved a file or not.
  void KilledInRoadStep(Fault end, int64_t at, RoadStep step);
  // The module started again, with no store opened.
  void RestartBetweenSteps();
  // The module stopped, the plain message or contacts file overwritten, and the module started again with no
  // store opened. What a step had moved into an encrypted file stays; what was only in the damaged file may
  // be gone.
  void DamagedPlainFile(bool messages);
  // Whether an account is open, plain or encrypted, to take the host's calls between the steps.
  bool AccountOpen() const { return open_; }
  // And that no step closed it since its Init: the other record kinds are drawn between the steps only then,
  // as a host that took such a step calls Init before it writes again.
  bool AccountUsable() const {
    return open_ && messagesRefused_ == Refusal::kNone && contactsRefused_ == Refusal::kNone;
  }
  // What a host does at last: the recent history's road whole, then the whole files', until the encrypted
  // account opens, and the heart beats that remove what was left; of the former key mode,
  // DeleteOldKeyDBFiles, which then leaves none of the old key's files.
  void FinishRoads();
  // The whole files' road in the background (chat_host_background.cpp): the plain files made large, then
  // NeedToEncryptDB, GenDBEncCtx, whose copies go to AsynEncryptDBs and whose callback is heard for each
  // file, CreateMessageTmpTable, the host's writes while the copies run and after them, SetDBEncState,
  // MigrateE2EDataToEncDB on every other road, and the encrypted Init, after which all is there.
  // ExportDBsWithSQLCipher of a context of the same form goes beside it.
  void EncryptInTheBackground();
  // The same steps in a child that is cut, without the host's writes: true where the encrypted Init opened.
  bool EncryptInTheBackgroundAsChild();
  void MakeFilesLarge();
  // DeleteBackupDB after an encrypted Init that copied the recent history: the old message file stays
  // until four seconds after that Init, and then goes.
  void DeleteBackupAfterRecentCopy();

 private:
  void ExportBesideTheRoad(const IMTableMgrInitParam& encrypted);
  int backgroundRoads_ = 0;

 public:
  // After a restart: every key holds what was promised, and no marker is in the clear in an encrypted
  // account's files.
  void CheckContents();

 private:
  // One search, its answer checked for duplicates and order; nothing where it could not answer.
  std::optional<std::vector<std::pair<MessageKey, SearchHit>>> SearchOnce(
      const MsgIndexSearchParam_s& search);
  static MMMessageItem_s Drawn(const Text& session, const Text& id, const Text& body,
                               const MessageForm& form);
  static Text BuddyJid(int number) { return "b" + Dvn::IntToString(number) + "@x.example"; }
  static Text BuddyPhone(int number) { return "+1555" + Dvn::IntToString(number); }
  // Whether the store must or may answer false now, as a step that removes or replaces the files of the open
  // store closes it, and a plain start after a step moved its contacts opens none.
  enum class Refusal { kNone, kMay, kMust };
  // True when the call refused as `refusal` allows; a failed assertion when it answered true where it must
  // refuse.
  static bool RefusedAsClosed(bool accepted, Refusal refusal, const std::string& call);
  // A plain Init on the files as the steps left them answered `opened`.
  void OpenedPlain(bool opened);
  // A step on the files that the open plain account holds: `done` is its answer.
  void StepOnOpenFiles(bool plainOpen, bool done);
  // The account's form before the roads: plain, or of the old key in key mode 0.
  IMTableMgrInitParam OldForm() const;
  // Opens the store within two starts after a fault.
  void OpenAgain();
  void WaitAndSettle();
  IMTableMgrInitParam Form(bool encrypted) const;
  bool OpenEncrypted();
  void CheckMessagesAndContacts();

  // Where the account began.
  bool oldKey_ = false;
  // The name of an old key's file that was damaged: the old key opens it no more.
  std::string damagedOldFile_;
  // The open account is of the form that the roads lead to.
  bool onNewForm_ = false;
  Promises<MessageKey> messages_;
  // The contacts by their jid as stored.
  Promises<Text> buddies_;
  void CheckAllContacts();
  // What AddOrUpdateBuddies with addToIndex and UpdateBuddies do to the contact index: they write the
  // contact's row anew, or remove it.
  void ContactIndexed(const MMBuddyItem_s& buddy);
  void ContactUnindexed(const Text& jid);
  Promises<Text> settings_;
  // The subscribe requests by their ID, and what the key store holds by table and key.
  Promises<int> requests_;
  std::vector<int> requestIDs_;
  Promises<Text> keys_;
  int RequestID(int which) const;
  void Mark(const Text& text);
  void CheckAllRequests();
  void CheckKeyStore();
  // The small records of the message file, by their kind and key: "draft/" and the draft's ID, "reply/" and
  // the thread of a reply draft.
  Promises<Text> records_;
  void CheckAllDrafts();
  // And "session/" and the session's ID.
  // AddSession of `session`, as a host records one before its first message; `byChild` where a child
  // process that was killed or lost its power called it.
  void AddSession(const MMSessionItem_s& session, bool byChild = false);
  void CheckAllSessions();
  // And "call/", "missed/", "at/" and "search/" with their keys, and "mark/" with the number of the add, as
  // marks have no key; their two settings are among the settings.
  int marksAdded_ = 0;
  void CheckAllHistories();
  // And "send/", "reaction/" (by message and emoji), "card/", "tabs/", "folder/" and "freq/" (by session and
  // period) with their keys; the number of the add
  // that put each message into the send queue, where it is known.
  std::map<Text, int> sendOrder_;
  int sendsAdded_ = 0;
  void CheckAllExtras();
  void CheckSettingRead(const std::string& call, const Text& key, const std::optional<Text>& found,
                        const std::function<bool(const std::optional<Text>&)>& agrees);
  // And "file/", "web/", "shares/" (all the shares of a web file, as an update may move one), "download/" and
  // "block/". A read of several, checked against the promises both ways: `found` by key, in the order read;
  // with `limit`, a page of the newest by `timeOf`.
  struct FoundFiles {
    std::vector<std::pair<Text, Text>> rows;
    std::optional<uint32_t> limit;
  };
  void CheckFiles(const std::string& name, const std::string& prefix, const FoundFiles& found,
                  const std::function<bool(const std::vector<std::string>&)>& matches,
                  const std::function<int64_t(const std::vector<std::string>&)>& timeOf);
  void CheckAllFiles();
  // DeleteSession takes the session's files with it.
  void FilesOfSessionGo(const Text& session);
  // What the file, channel and contact indexes hold, by "file/", "channel/" or "contact/" and the stored ID;
  // and the pending changes, by "pending/" and the buddy's ID. The contact flag as the host last set it.
  Promises<Text> indexes_;
  Promises<Text> pendings_;
  int64_t hasIndexContact_ = 1;
  // The store made a new index, which lost what the others held.
  void IndexesRenewed();
  // What the web file calls do to the file index: an add to it takes a file with its name, as
  // AddFileIndexCache does; a delete removes its row, and the delete of all empties it behind what is queued.
  void WebFileIndexed(const MMWebFileInfoItem_s& file);
  void WebFileUnindexed(const Text& webFileID);
  void FileIndexEmptied();
  // And what AddGroup with the index and DeleteGroup do to the channel index, as AddChannelIndexCache does
  // and as a delete of its row.
  void ChannelIndexed(const ChannelIndexItem_s& channel);
  void ChannelUnindexed(const Text& jid);
  void CheckAllIndexes();
  // The groups of the contacts file, by their kind and key: "group/" and the chat group's ID, "member/" and
  // the group's and the buddy's, "bgroup/" and "bmember/" of the contact groups, "btrans/" and "bmtrans/" of
  // their transitions.
  Promises<Text> groups_;
  bool groupsDrawn_ = false;
  // Contact groups that an add may have stored where a fault cut its answer, until a read tells.
  std::multiset<Text> unnamedBuddyGroups_;
  void CheckAllGroups();
  // A posted read of the records, awaited: true where it answered once, behind every queued write, which is
  // then stored; false, with what waits in doubt, where it gave no answer as a fault allows.
  template <class Rows>
  bool HeardBehindTheQueue(const std::string& name, bool given, const Heard<Rows>& read) {
    WaitForWorkers();
    if (!given || !read.rows) {
      if (!MayFail()) RC_FAIL(given ? name + " never answered" : name + " refused");
      records_.InDoubt();
      return false;
    }
    if (read.more) RC_FAIL(name + " answered more than once");
    if (read.failed && !MayFail()) RC_FAIL(name + " answered that the read failed");
    MayFail() ? records_.InDoubt() : records_.Committed();
    return true;
  }
  // The small records of `prefix` that a read found by their keys: every one stored that `wanted` picks
  // (every one, without it), and nothing else.
  void SettleFound(const std::string& name, std::string_view prefix, const std::map<Text, Text>& found,
                   const std::function<bool(const std::optional<Text>&)>& wanted = {}) {
    SettleFoundRecords(records_, name, prefix, found, wanted);
  }
  // Notes a record that a read found, and fails the case where the read found its key before.
  static void FoundOnce(const std::string& name, std::map<Text, Text>& found, const Text& key,
                        const Text& text);
  // The answers of posted calls, which live as long as the host: one may come late.
  std::vector<std::shared_ptr<void>> answers_;
  // The lists of `table` ("active/" or "historic/") that `found` shows, which holds a read's additions to
  // `before`.
  void CheckDevices(const std::string& call, const Text& table, const E2EDevices& found, const Text& jid);

  std::set<Text> markers_;
  std::set<Text> sessionsUsed_;
  // Those that an operation used since the store's last Init.
  std::set<Text> usedSinceInit_;
  void Used(const Text& session) {
    sessionsUsed_.insert(session);
    usedSinceInit_.insert(session);
  }
  // The tables that may hold a message without ID, which the promises leave out, and the IDs whose
  // companion rows may outlive their message, as some deletes leave them.
  std::set<Text> emptyIDTables_;
  std::set<MessageKey> orphans_;
  // What a read by ID may show of `key`: the companions may be what an earlier message of the ID left.
  // `withApp`: the read gives the app data of an app message.
  bool ShownAllows(const MessageKey& key, const std::optional<Text>& stored, const std::optional<Text>& read,
                   bool withApp = true) const;
  // Every message of `table` when all are known, none waits and none without ID may be there.
  std::optional<std::vector<std::pair<Text, Text>>> KnownTable(const Text& table) const;
  // The messages whose search may disagree with their table, as the index, which a file of its own holds,
  // missed what a write did or kept what it refused: a fault struck the write or the index's return to what
  // is stored, or a process was killed, or another one held the message file, while it was written. A write
  // of the message with no fault brings the index back to what is stored, once the workers and this thread
  // have run what it gave them: for the searches posted after that.
  std::set<MessageKey> searchDoubt_;
  std::set<MessageKey> settling_;
  std::set<MessageKey> settled_;
  // Those that the search may miss, as the index was made anew since they were written.
  std::set<MessageKey> mayBeUnindexed_;
  // Those whose index entry a delete of the index removed, which no search finds until the message is
  // written again; and those of them whose delete may still wait in the index's queue, which a fault may
  // cut.
  std::set<MessageKey> unindexed_;
  std::set<MessageKey> unindexedWaiting_;
  // Those written since the workers were last idle with no fault on.
  std::set<MessageKey> sinceIdle_;
  // What the index holds of the messages whose entry the host set itself, by a statement list or the index's
  // own writes, until a call of the messages writes them again: no entry, the text and server time of one, or
  // nothing known.
  using IndexEntry = std::optional<std::pair<Text, int64_t>>;
  std::map<MessageKey, std::optional<IndexEntry>> hostIndex_;
  // The thread of each such entry as the index took it, which DeleteThreadMessages goes by.
  std::map<MessageKey, Text> hostIndexThreads_;
  // Such an entry of a message that a call of the messages wrote since: until that write has settled, a
  // search may still find it, as the index returns to what is stored only behind the search.
  std::map<MessageKey, std::pair<Text, int64_t>> formerHostEntries_;
  // What the index holds of `key` now, where that is known.
  std::optional<IndexEntry> EntryOf(const MessageKey& key) const;
  // The index took `message`'s entry in `key`, or wrote it where it had none.
  void IndexTook(const MessageKey& key, const MMMessageItem_s& message, bool overAnEntry);
  void IndexInDoubt() {
    for (auto& [key, entry] : hostIndex_) entry.reset();
  }
  // A message written, or removed, by a call that answered true.
  void Wrote(const MessageKey& key);
  void Doubt(const MessageKey& key) {
    if (const auto entry = hostIndex_.find(key); entry != hostIndex_.end()) entry->second.reset();
    searchDoubt_.insert(key);
    settling_.erase(key);
    settled_.erase(key);
  }
  // The workers, and this thread's messages, have run all that they got.
  void Idle();
  // The index tells that it was made anew by the contact flag, which it then sets to 0 and the host to 1.
  void NoteIndexRenewal();
  // The tables that each ID was inserted into.
  std::map<Text, std::set<Text>> tablesOfID_;
  // A message of `text` may be stored under `id` in the table of `session`.
  void Took(const Text& session, const Text& id, const Text& text);
  int64_t time_ = 1'000;
  // The checks that answered true, for the steps behind them.
  bool mayEncryptWholeFiles_ = false;
  bool open_ = false;
  Refusal messagesRefused_ = Refusal::kNone;
  Refusal contactsRefused_ = Refusal::kNone;
  // A step answered that it moved the plain message or contacts file into an encrypted one.
  bool messagesMoved_ = false;
  bool contactsMoved_ = false;
  // A step that may have moved them was cut before it answered.
  bool messagesMayHaveMoved_ = false;
  bool contactsMayHaveMoved_ = false;
  // The same of the sync-only file, whose subscribe requests a plain Init then opens without: their calls
  // answer false until an encrypted Init.
  bool syncMoved_ = false;
  bool syncMayHaveMoved_ = false;
  Refusal requestsRefused_ = Refusal::kNone;
  std::optional<IMTableMgrInitParam> legacyChecked_;
  std::optional<IMTableMgrInitParam> messagesChecked_;
  // MigrateDataToEncDB answered true, or may have, and no encrypted Init has copied the recent history since.
  // That copy carries over the recent messages alone: the other records of the message file may be left
  // behind. The contacts file goes whole on both roads.
  bool recentCopyNoted_ = false;
  // An encrypted Init that may have copied it; `surely` where it answered.
  void RecentHistoryCopied(bool surely);

 public:
  // A call of the typed settings (chat_host_options.cpp), queued into the message file as the others are:
  // the setter or the getter of the setting `setting` of its table, which takes what it needs of the rest.
  // A getter starts from `number` (and a text set apart), to see what it leaves.
  struct OptionCall {
    int setting = 0;
    bool set = true;
    Text key, text;
    int64_t number = 0;
    friend std::ostream& operator<<(std::ostream& out, const OptionCall& call);
  };
  static int OptionSettings();
  // The setting of this setter's name.
  static int OptionNamed(const char* setter);
  // Each answer checked against the promises, a read both ways, also at every check of the contents once one
  // was drawn.
  void Options(const OptionCall& call);

 private:
  bool optionsDrawn_ = false;
  void CheckAllOptions();

 public:
  // ReplaceBuddyJid of the module client (chat_host_moves.cpp), and what it moves of each record kind.
  struct JidMove {
    Text phoneNo, oldJid, newJid;
    // The host flushes the queue and waits for it first, so that the move's check of the messages' buddyIDs
    // reads what the move meets.
    bool settleFirst = false;
    friend std::ostream& operator<<(std::ostream& out, const JidMove& move);
  };
  void ReplaceBuddyJid(const JidMove& move);

 private:
  void ContactMoved(const JidMove& move);
  void MembersMoved(const Text& oldJid, const Text& newJid);
  void FilesMoved(const Text& oldJid, const Text& newJid);
  void SessionMoved(const Text& oldJid, const Text& newJid);

 public:
  // A call of the mention groups or of the shared spaces' spaces, members and channels
  // (chat_host_spaces.cpp), all queued into the message file. The single calls take the first of a list.
  struct SpaceCall {
    enum Kind {
      kQueryGroupVersion,
      kUpdateGroupVersion,
      kCreateGroup,
      kDeleteGroup,
      kUpdateGroup,
      kUpdateWholeGroup,
      kUpdateGroupMembers,
      kUpdateGroups,
      kQueryGroups,
      kQuerySpaces,
      kQueryMembers,
      kQueryChannels,
      kCreateSpace,
      kCreateMember,
      kCreateChannel,
      kUpdateSpaces,
      kUpdateMembers,
      kUpdateChannels,
      kCreateMembers,
      kCreateSpaces,
      kCreateChannels,
      kDeleteSpace,
      kDeleteMember,
      kDeleteChannel,
      kDeleteSpaces,
      kDeleteSpaceMembers,
      kDeleteSpaceChannels,
    } kind = kQueryGroups;
    std::vector<MentionGroupItem_s> groups;
    std::vector<SharedSpaceIndexItem_s> spaces;
    std::vector<SharedSpaceMemberItem_s> members;
    std::vector<SharedSpaceChannelItem_s> channels;
    friend std::ostream& operator<<(std::ostream& out, const SpaceCall& call);
  };
  static SpaceCall DrawSpaceCall(int serial);
  // Each answer checked against the promises, a read both ways, also at every check of the contents once one
  // was drawn.
  void Spaces(const SpaceCall& call);

 private:
  bool spacesDrawn_ = false;
  void CheckAllSpaces();

  // The buddyID of each message of the tables that the store used since its Init, where nothing waits or
  // may have failed; and what the move did to them.
  std::optional<std::map<MessageKey, Text>> BuddyIDsOfMessages();
  void MessagesMoved(const Text& oldJid, const Text& newJid,
                     const std::optional<std::map<MessageKey, Text>>& before);

 public:
  // The contact bits (chat_host_contacts.cpp): AddAsyncBuddy, queued into the message file, or
  // AsynQueryAllAsyncBuddies, awaited. They are among the small records as "abuddy/" and the jid.
  struct AsyncBuddyCall {
    bool add = true;
    AsyncBuddyItem_s buddy;
    friend std::ostream& operator<<(std::ostream& out, const AsyncBuddyCall& call);
  };
  static AsyncBuddyCall DrawAsyncBuddyCall(int serial);
  void AsyncBuddies(const AsyncBuddyCall& call);
  void CheckAllAsyncBuddies();
  // The host's transaction on the main file (chat_host_transactions.cpp), around calls of the contacts and
  // groups that run at once there: BeginTransaction, then CommitTransaction or RollbackTransaction, which
  // keeps the writes inside, or takes them back, where it answers true. Queued writes are not part of it.
  void BeginHostTransaction();
  void EndHostTransaction(bool commit);

 private:
  struct Transaction {
    bool begun = false;
    Promises<Text> buddies, groups;
  };
  std::optional<Transaction> transaction_;
};

// What the drawing of commands needs to know, apart from the promises that the host keeps.
struct ChatModel {
  int serial = 0;
  bool faultDrawn = false;
  bool roadTaken = false;
  // The account began in the former key mode: DeleteOldKeyDBFiles is a step of its roads.
  bool oldKey = false;
  // The roads' steps drawn so far, which make the steps that follow them more likely.
  std::set<RoadStep> stepsDrawn;
  // The messages drawn into the store, by session and ID, which a delete between the steps draws more often.
  std::vector<std::pair<Text, Text>> messagesDrawn;
};

using ChatCommand = rc::state::Command<ChatModel, ChatHost>;

}  // namespace qoro_data::test
