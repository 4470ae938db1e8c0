#pragma once

#include <array>
#include <list>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qdata/chat/calls.h"
#include "qdata/chat/contacts.h"
#include "qdata/chat/drafts.h"
#include "qdata/chat/e2e.h"
#include "qdata/chat/files.h"
#include "qdata/chat/groups.h"
#include "qdata/chat/media.h"
#include "qdata/chat/message_extras.h"
#include "qdata/chat/messages.h"
#include "qdata/chat/search.h"
#include "qdata/chat/session_extras.h"
#include "qdata/chat/settings.h"
#include "qdata/chat/setup.h"
#include "qdata/chat/subscribe_requests.h"
#include "qdata/data_event_listener.h"
#include "qdata/sql_exec_param.h"

namespace qoro_data {

class IQoroMessengerData {
 protected:
  ~IQoroMessengerData() = default;
};

// All local chat data of the account given to Init. One thread at a time may call it.
//
// An operation runs at once unless it is marked otherwise. While no account is open, operations give false
// and leave their out arguments alone.
//   Queued: true says that the write waits for the worker thread, which commits batches. A read that runs at
//     once does not see it yet. "Flushed" says that the batch was sent to the worker, not that it has run.
//   Posted: a read that runs on the worker thread, behind all queued writes. Its callback comes once, on the
//     posting thread, from ulk::run_pending_messages; the callback object must live until then, or until
//     Uninit has returned. None comes when the operation gave false, or when the file turns out to be
//     damaged. Behind writes that another process's lock refused it comes once a heart beat has stored them,
//     and none comes where that lock still refuses them at Uninit (see the hosting guide).
//
// The order of the operations is part of the contract.
class IQoroMobileMessengerData : public IQoroMessengerData {
 public:
  // --- Transactions, life cycle and the engine's objects ---

  // On the main file, for the contact and group operations that run at once. While it is open, other threads'
  // statements on that file wait for its end, so none of theirs is rolled back with it; after two seconds
  // they fail, as at a busy database, and the transaction goes on.
  virtual bool BeginTransaction() = 0;
  virtual bool CommitTransaction() = 0;
  // The heart beat; call it every few seconds. It sends the batches that have waited long enough, repairs
  // damaged files, keeps up the partitions, and reports the statistics once an hour.
  virtual void ReportSQLStatistics() = 0;
  // Closes the account's files once all queued writes have run. No callback comes once it has returned, of
  // reads, writes or encryptions, and none is under way on another thread then: the host may free them all.
  virtual void Uninit() = 0;
  // Flushes all queued writes.
  virtual void NotifyAppInActive() = 0;
  virtual IMTableMgr* GetIMTableMgr() = 0;
  virtual SQLOperationRunner* GetSQLOperationRunner() = 0;
  virtual SQLOperationRunner* GetIndexSQLOperationRunner() = 0;
  // Null until AsynEncryptDBs has run.
  virtual SQLOperationRunner* GetEncSQLOperationRunner() = 0;
  virtual SQLOperationSink* GetSQLiteErrorHandler() = 0;
  virtual bool RollbackTransaction() = 0;
  // Closes the former account and opens this one; its tables exist when it gives true.
  //
  // THIS DELETES DATA: a file that the key does not open counts as damaged and is replaced by an empty one,
  // so ask IsDBPassPhraseCorrect first. An encrypted start removes the plain files once the new ones hold all
  // they held: by the note of a copied recent history, or by the state of an encryption of these very files.
  // While a plain message file with data is there and nothing vouches for the encrypted files (an encryption
  // that was cut short, or one for another key mode), it opens nothing, keeps every file and gives false.
  // A plain start makes no new plain file where a step moved one into an encrypted file: without the message
  // file, or once an encrypted start has taken that file over (it stays until a heart beat removes it), it
  // gives false; without the contacts or the sync-only file their operations give false. So does a start with
  // the old key in key mode 0 once its files went into those of key mode 1.
  virtual bool Init(const IMTableMgrInitParam& params) = 0;
  // Always 0.
  virtual uint32_t GetIMTableMgrStatus() = 0;
  // Whether Init found messages but no search index. The host then fills the index again. It is also 1 on a
  // new account, whose index is empty like its messages; ClearIndexDBNeedRebuild once it is filled.
  virtual bool IsIndexDBNeedRebuild() = 0;
  virtual void ClearIndexDBNeedRebuild() = 0;
  // Ends in "/". The data directory itself while no account is open.
  virtual Text GetUserDataFolder() = 0;
  virtual Text GetEmptyString() = 0;
  virtual void NoOp() = 0;

  // --- Contacts ---

  // Needs a jid or a phoneNo. Replaces the row with the same key, which is the jid or the phoneNo as Init
  // chose; an empty key is one key like any other. Once the contact is stored, its row of the search index
  // is queued, for a contact with a jid: it holds the first and the last name parted by a space, the nickname
  // (or those names where it has none), the email, and the sipPhoneNO, the extra phone numbers and
  // indexExtraText, each of the first ones followed by a comma. Store many contacts between BeginTransaction
  // and CommitTransaction.
  virtual bool AddOrUpdateBuddies(const MMBuddyItem_s& buddy, bool addToIndex) = 0;
  // Rewrites the contact with this jid, or without one with this phoneNo, whose jid then becomes the empty
  // one: false, and nothing changes, where the jid is the key and that would give two contacts one jid.
  // Where it answers true, it renews the index row, as the add does, or removes it, also where no contact
  // was stored.
  virtual bool UpdateBuddies(const MMBuddyItem_s& buddy, bool removeFromIndex) = 0;
  // One of the contacts of the phoneNo; false when there is none.
  virtual bool QueryBuddyByPhoneNo(const Text& phoneNo, MMBuddyItem_s& out) = 0;
  // Appends records that the caller must delete, also when it gives false. So does every read of this
  // interface that fills a vector of pointers.
  virtual bool QueryAllBuddies(std::vector<MMBuddyItem_s*>& out) = 0;
  virtual bool HasBuddyVCardIndex() = 0;
  virtual bool GetBuddyCount(int64_t& count) = 0;
  // Posted.
  virtual bool AsynQueryAllBuddies(IBuddyDataCallBack* callback) = 0;
  // The `limit` newest by vCard_t, newest first; false for a limit below 1.
  virtual bool QueryTopBuddiesByVCardTime(int64_t limit, std::vector<MMBuddyItem_s*>& out) = 0;
  // Of these three, only the delete by jid also removes the row of the search index, once the contact is
  // gone. The first two give false for an empty phoneNo or jid.
  virtual bool DeleteBuddyByPhoneNo(const Text& phoneNo) = 0;
  virtual bool DeleteBuddyByJid(const Text& jid) = 0;
  virtual bool DeleteAllBuddies() = 0;

  // --- Contact groups ---

  // Needs a name. Gives the new group's id, or -1; the record's id is ignored.
  virtual int AddBuddyGroup(const MSGBuddyGroupItem_s& group) = 0;
  virtual bool UpdateBuddyGroup(const MSGBuddyGroupItem_s& group) = 0;
  virtual bool QueryAllBuddyGroups(std::vector<MSGBuddyGroupItem_s*>& out) = 0;
  // These two delete the members too.
  virtual bool DeleteBuddyGroup(uint32_t id) = 0;
  virtual bool DeleteAllBuddyGroups() = 0;
  virtual bool DeleteBuddyGroupMembersByGroup(uint32_t id) = 0;

  // Transitions are changes that the server has yet to confirm. The store keeps them and never applies them.
  // A list of ids must hold 1 to 999.

  // Needs an id and a name. Gives 1, or -1 when it fails, or 0 while no account is open.
  virtual int ReplaceBuddyGroupTransition(const MSGBuddyGroupItem_s& group) = 0;
  // These two delete the group's member transitions too.
  virtual bool DeleteBuddyGroupTransition(uint32_t id) = 0;
  virtual bool DeleteBuddyGroupTransitions(const std::vector<uint32_t>& ids) = 0;
  virtual bool QueryBuddyGroupTransitions(const std::vector<uint32_t>& ids,
                                          std::vector<MSGBuddyGroupItem_s*>& out) = 0;
  virtual bool QueryAllBuddyGroupTransitions(std::vector<MSGBuddyGroupItem_s*>& out) = 0;
  // Leaves the member transitions.
  virtual bool DeleteAllBuddyGroupTransitions() = 0;
  virtual bool ReplaceBuddyGroupMemberTransition(const BuddyGroupMemberTransitionItem_s& change) = 0;
  virtual bool QueryBuddyGroupMemberTransitions(const std::vector<uint32_t>& ids,
                                                BuddyGroupMemberTransitions& out) = 0;
  virtual bool QueryAllBuddyGroupMemberTransitions(BuddyGroupMemberTransitions& out) = 0;
  virtual bool DeleteAllBuddyGroupMemberTransitions() = 0;

  virtual bool AddBuddyGroupMember(uint32_t id, const Text& buddyID) = 0;
  // When part of a list fails, here and for chat groups, the result is false and the rest is still done.
  virtual bool AddBuddyGroupMembers(uint32_t id, const std::set<Text>& buddyIDs) = 0;
  virtual bool DeleteBuddyGroupMember(uint32_t id, const Text& buddyID) = 0;
  virtual bool DeleteBuddyGroupMembers(uint32_t id, const std::vector<Text>& buddyIDs) = 0;
  virtual bool QueryBuddyGroupMembers(uint32_t id, std::set<Text>& out) = 0;
  // Posted.
  virtual bool AsynQueryAllBuddyGroupMembers(IBuddyGroupMemberDataCallBack* callback) = 0;

  // --- Chat groups and their members ---

  // Every call that names a group or a member gives false without its ID, but the two posted reads of a
  // group's members, which answer for it as for a group without members. A list leaves out a member without
  // ID, and the deletes of a list give false for an empty list, here and for contact groups.

  // False for a group that is already there. The row of the search index is queued.
  virtual bool AddGroup(const MMGroupItem_s& group, bool addToIndex) = 0;
  // Leaves the search index alone.
  virtual bool UpdateGroup(const MMGroupItem_s& group) = 0;
  virtual bool UpdateAllGroupsHash(const Text& hash) = 0;
  // False when there is none.
  virtual bool QueryGroup(const Text& groupID, MMGroupItem_s& out) = 0;
  virtual bool QueryAllGroups(std::vector<MMGroupItem_s*>& out) = 0;

  // Settings. A write is queued, but every read of a setting answers as if it had run. Writing an empty text
  // deletes a stored value. A getter is false when nothing is stored; it then empties a text and leaves a
  // number alone, unless it says otherwise. So are the settings of the sections headed "Settings". A key or
  // ID, as a text, ends at its first zero byte, and nothing is stored under an empty one: a call that would
  // write or delete one gives false and leaves what it was given as it is.
  virtual bool GetGroupHash(Text& hash) = 0;
  virtual bool SetGroupHash(const Text& hash) = 0;
  // These four keep their values with the contact groups, and write at once.
  virtual bool GetGroupHashFromGroupKV(Text& hash) = 0;
  virtual bool SetGroupHashToGroupKV(const Text& hash) = 0;
  virtual bool GetArchiveGroupHash(Text& hash) = 0;
  virtual bool SetArchiveGroupHash(const Text& hash) = 0;

  // These two leave the members, and flush. Only the first removes the row of the search index.
  virtual bool DeleteGroup(const Text& groupID) = 0;
  virtual bool DeleteAllGroups() = 0;
  virtual bool AddGroupMember(const Text& groupID, const Text& buddyID, int64_t jointime) = 0;
  // Does not store reserveJson. Of a member that is listed twice the first counts.
  virtual bool AddGroupMembers(const Text& groupID, const std::vector<GroupMemberItem_s>& members) = 0;
  virtual bool UpdateGroupMember(const Text& groupID, const GroupMemberItem_s& member) = 0;
  virtual bool DeleteGroupMembersByGroup(const Text& groupID) = 0;
  virtual bool DeleteAllGroupMembers() = 0;
  virtual bool DeleteGroupMember(const Text& groupID, const Text& buddyID) = 0;
  virtual bool DeleteGroupMembers(const Text& groupID, const std::vector<Text>& buddyIDs) = 0;
  // By buddy id. Entries that `out` has stay.
  virtual bool QueryGroupMembers(const Text& groupID, std::map<Text, GroupMemberItem_s>& out) = 0;
  // Posted, all three.
  virtual bool AsynQueryGroupsOfBuddy(const Text& buddyID, IGroupMemberDataCallBack* callback) = 0;
  virtual bool AsynQueryGroupMembersOfGroup(const Text& groupID, IGroupMemberDataCallBack* callback) = 0;
  virtual bool AsynQueryGroupMembers(const std::vector<Text>& groupIDs,
                                     IGroupMemberDataCallBack* callback) = 0;

  // --- Files of messages ---

  // The statement of AddFile, for a list that the caller posts. Not valid while no account is open.
  virtual SQLExecParam MakeAddFileSQLParam(const MMFileItem_s& file) = 0;
  // Queued. A file that is already there stays as it is.
  virtual bool AddFile(const MMFileItem_s& file) = 0;
  // The update and the deletes are queued and flushed. The update rewrites the file of its messageID and
  // fileIndex; one without messageID it finds none of.
  virtual bool UpdateFile(const MMFileItem_s& file) = 0;
  virtual bool DeleteFile(const Text& messageID, int64_t fileIndex) = 0;
  virtual bool DeleteFilesByMessage(const Text& messageID) = 0;
  virtual bool DeleteFilesBySession(const Text& sessionID) = 0;
  virtual bool DeleteFilesByMessages(const std::vector<Text>& messageIDs) = 0;
  virtual bool DeleteFilesByWebFileID(const Text& webFileID) = 0;
  // The reads of files append to `out`, these and those below.
  virtual bool QueryFilesByMessageID(const Text& messageID, std::vector<MMFileItem_s>& out) = 0;

  // Pages, appended to `out`: the newest `limit` that are older than `beforeTime`. A `beforeTime` of 0 and an
  // empty filter leave nothing out. A `limit` of 0 is refused.
  virtual bool QueryFilesBySession(std::vector<MMFileItem_s>& out, const Text& sessionID, int64_t beforeTime,
                                   uint32_t limit) = 0;
  virtual bool QueryFilesBySessionAndType(std::vector<MMFileItem_s>& out, const Text& sessionID,
                                          const std::set<int32_t>& types, int64_t beforeTime,
                                          uint32_t limit) = 0;
  virtual bool QueryFilesSentByMe(std::vector<MMFileItem_s>& out, const std::set<int32_t>& types,
                                  int32_t sentByMe, int64_t beforeTime, uint32_t limit) = 0;
  virtual bool QueryFilesByType(std::vector<MMFileItem_s>& out, const std::set<int32_t>& types,
                                int64_t beforeTime, uint32_t limit) = 0;
  virtual bool QueryFilesBeforeTime(std::vector<MMFileItem_s>& out, int64_t beforeTime, uint32_t limit) = 0;

  virtual bool QueryFilesByWebFileID(std::vector<MMFileItem_s>& out, const Text& webFileID) = 0;
  virtual bool QueryFileByWebFileIDAndSession(std::vector<MMFileItem_s>& out, const Text& sessionID,
                                              const Text& webFileID) = 0;
  virtual bool QueryFilesByWebFileIDs(std::vector<MMFileItem_s>& out, const Text& sessionID,
                                      const std::vector<Text>& webFileIDs) = 0;
  // Posted. The local and preview paths, sorted, that begin with `folderPrefix` and belong to a web file that
  // several attachments carry. `tag` is handed back.
  virtual bool AsynQuerySharedFilePaths(const Text& tag, const Text& folderPrefix,
                                        IShareFileDataCallBack* callback) = 0;

  // --- At-events ---

  // Queued. Replaces the event of the same message; false for one without `messageID`.
  virtual bool AddAtEvent(const MMAtEventItem_s& event) = 0;
  // Posted.
  virtual bool AsynQueryAtEvents(IAtEventDataCallBack* callback) = 0;
  // These four are queued and flushed. The first two give false for an empty ID.
  virtual bool DeleteAtEventByMessage(const Text& messageID) = 0;
  virtual bool DeleteAtEventsBySession(const Text& sessionID) = 0;
  // Those of `time` itself go too. 0 is refused.
  virtual bool DeleteAtEventsBeforeTime(int64_t time) = 0;
  // Goes by the thread alone, and gives false for an empty one.
  virtual bool DeleteAtEventsByThread(const Text& sessionID, const Text& threadID) = 0;

  // --- Contact bits ---

  // Queued, replacing the record of the jid. The reserved fields are stored empty. False for an empty jid.
  virtual bool AddAsyncBuddy(const AsyncBuddyItem_s& buddy) = 0;
  // Posted.
  virtual bool AsynQueryAllAsyncBuddies(IAsyncBuddyDataCallBack* callback) = 0;

  // --- Search history ---

  // Posted.
  virtual bool AsynQuerySearchHistory(ISearchHistoryDataCallBack* callback) = 0;
  // Queued. Of two searches with one time the first stays. False for an empty `searchKey`.
  virtual bool AddSearchHistory(const MMSearchItem_s& search) = 0;
  // These two are queued and flushed.
  virtual bool DeleteSearchHistory(const int64_t& insertTime) = 0;
  virtual bool DeleteAllSearchHistory() = 0;

  // --- Messages ---
  //
  // Sessions whose IDs agree up to their first "@" share one message table; see the sessions below.

  // These two append the statements that store a message with its spans, end-to-end part, preview and app
  // data. ExecThreadTimeBlockSQLs runs such a list. That road leaves the search index to
  // MakeMessageIndexCacheSQL.
  virtual bool MakeInsertMessageSQL(const MMMessageItem_s& message, SQLExecParams& statements) = 0;
  virtual bool MakeReplaceMessageSQL(const MMMessageItem_s& message, SQLExecParams& statements) = 0;
  // Queued as one write, and indexed. A stored message of the same ID stays. The preview is kept only for
  // messages of others.
  virtual bool InsertMessage(const MMMessageItem_s& message) = 0;
  // Queued, and indexed anew; without a stored row it stores none. Spans change only for a message with an
  // `editActionTime`: they are added to the stored ones, or replace them when `replaceExtensions` points to
  // true. With `dropEmptyE2EPart`, a message without key texts loses its stored part. A message with an
  // end-to-end part in state 3 and without `editActionTime`, of type 0, 1 or 5, as one received again,
  // leaves the body and the state of a stored one in state 7; its other columns change.
  virtual bool UpdateMessage(const MMMessageItem_s& message, bool dropEmptyE2EPart,
                             const bool* replaceExtensions) = 0;
  // These three are queued.
  virtual bool DeleteMessageImagePreview(const MMMessageItem_s& message) = 0;
  virtual bool UpdateMessageLastEmojiTime(const Text& sessionID, const Text& messageID, int64_t time) = 0;
  // False for a session that no operation has used since Init. A part without its key text gives true and is
  // not stored.
  virtual bool SaveMessageE2EPart(const Text& sessionID, const Text& messageID,
                                  const MsgE2EPartItem_s& part) = 0;
  // These two are true only when a message was read; otherwise `message` stays as it is. It comes with the
  // companions that its options and its type announce, but without `preview_ext` and `kms_preview_ext`.
  // `ensureTable` has the session's table created or upgraded, which the worker does.
  virtual bool QueryMessage(const Text& sessionID, const Text& messageID, MMMessageItem_s& message,
                            bool ensureTable) = 0;
  virtual bool QueryMessageByTimestamp(const Text& sessionID, int64_t messageTimestamp,
                                       MMMessageItem_s& message) = 0;
  // Appends the `limit` newest messages before `timeMs` (0: of all), oldest first and without app data. A
  // millisecond is never split, so there can be more. The caller deletes the records. The first read of a
  // session that has no table yet can give false.
  virtual bool QueryMessagesBeforeTime(const Text& sessionID, std::vector<MMMessageItem_s*>& page,
                                       int64_t timeMs, uint32_t limit) = 0;
  // These four are queued and flushed, and the search index loses the texts of what they remove from the
  // tables, and only those: the entry of an ID goes with the message of the session table that it was indexed
  // for. This one takes all companion rows along.
  virtual bool DeleteMessage(const Text& sessionID, const Text& messageID) = 0;
  // Takes along the companion rows that the `messageOption` of each record announces, each record by its
  // `messageID`. True for an empty set.
  virtual bool DeleteMessages(const MessagesBySession& messages) = 0;
  // The same, but false for an empty set, and `before` also prunes the temporary table by `messageTimestamp`.
  // The older messages that the tables keep are still found.
  virtual bool DeleteExpiredMessages(const MessagesBySession& messages, int64_t before, int64_t buddyBefore,
                                     const Text& buddyID) = 0;
  // Empties all tables of the session. Its row in the session list stays.
  virtual bool DeleteSessionMessages(const Text& sessionID) = 0;
  // Queued. State 7 is final, 9 may become 7, and 8 may become 7 or 9; another change of these gives true and
  // does nothing. The search index is left to UpdateMessageIndex.
  virtual bool UpdateMessageState(const Text& sessionID, const Text& messageID, int32_t state) = 0;

  // --- Settings: network ---

  virtual bool SetConnectPrimaryDomainWifiSSID(const Text& ssid) = 0;
  virtual bool GetConnectPrimaryDomainWifiSSID(Text& ssid) = 0;

  // --- Sessions and read marks ---
  //
  // A session's messages lie in a table named after its ID up to the first "@", as stored files have them:
  // "ann@a.example" and "ann@b.example" share one table, and a read of either session sees the messages of
  // both. An ID that holds a zero byte names no table: the calls on its messages and read marks give false.

  // These two are queued. The first leaves a stored session alone, and the second adds none.
  virtual bool AddSession(const MMSessionItem_s& session) = 0;
  virtual bool UpdateSession(const MMSessionItem_s& session) = 0;
  // Queued and flushed.
  virtual void DeleteAllSessions() = 0;
  // Appends. The caller deletes the records.
  virtual bool QueryAllSessions(std::vector<MMSessionItem_s*>& sessions) = 0;
  // Queued and flushed. The session's file rows go too; its messages stay.
  virtual void DeleteSession(const Text& sessionID) = 0;
  // These two are queued.
  virtual bool MarkSessionAllRead(const Text& sessionID) = 0;
  // Marks the messages with after < messageTimestamp <= upTo, where `fromStart` makes `after` 0, and stores
  // `upTo` as the session's `readedMsgTime`.
  virtual bool MarkSessionReadInRange(const Text& sessionID, int64_t after, int64_t upTo, bool fromStart) = 0;

  // --- Settings: groups ---

  // A list of settings comes in the order of its keys and is added to `out`. An empty one gives true.
  virtual bool GetExpandedGroups(std::vector<Text>& out) = 0;
  virtual bool GetExpandedGroupChats(std::vector<Text>& out) = 0;
  virtual bool SetExpandedGroup(const Text& groupID, bool expanded) = 0;
  virtual bool SetExpandedGroupChat(const Text& groupID, bool expanded) = 0;
  virtual bool ClearExpandedGroups() = 0;
  virtual bool ClearExpandedGroupChats() = 0;
  // The whole option word of each group.
  virtual bool GetGroupOptions(std::map<Text, int32_t>& out) = 0;
  // Bit 0 of the word. For a group without one it is true and leaves `option` at the caller's default.
  virtual bool GetGroupOption(const Text& groupID, uint32_t& option) = 0;
  // Sets bit 0 unless `option` is 0. A group gets its word only when the bit is cleared.
  virtual bool SetGroupOptions(const Text& groupID, int32_t option) = 0;

  // --- Call history ---

  // Appends.
  virtual bool QueryAllCallHistory(std::vector<MMCallHistoryItem_s>* calls) = 0;
  // These four are queued, and the deletes flushed. A call is found by its `call_id`: the three that take
  // one give false without it, and an add of a stored one changes nothing.
  virtual bool DeleteAllCallHistory() = 0;
  virtual bool AddCallHistory(const MMCallHistoryItem_s& call) = 0;
  virtual bool DeleteCallHistory(const MMCallHistoryItem_s& call) = 0;
  virtual bool UpdateCallHistory(const MMCallHistoryItem_s& call) = 0;
  // A setting, as those above GetGroupHash are. 0 when none is stored.
  virtual int GetCallHistoryState() = 0;
  virtual bool SetCallHistoryState(int state) = 0;

  // --- Huddle backgrounds ---

  virtual bool QueryAllHuddleViewBgs(std::vector<HuddleViewBgItem_s>* out) = 0;
  // The writes are queued. Adding a background that is already there changes nothing.
  virtual bool DeleteAllHuddleViewBgs() = 0;
  virtual bool AddHuddleViewBg(const HuddleViewBgItem_s& background) = 0;
  virtual bool DeleteHuddleViewBg(const Text& fileID) = 0;
  virtual bool UpdateHuddleViewBg(const HuddleViewBgItem_s& background) = 0;

  // --- Marked messages ---

  // Appends.
  virtual bool QueryAllMarkMessages(std::vector<MMMarkMessageItem_s>* marks) = 0;
  // These four are queued, and the deletes flushed. Marks have no key: one that is added twice is there
  // twice.
  virtual bool DeleteAllMarkMessages() = 0;
  // False for a mark without `session`.
  virtual bool AddMarkMessage(const MMMarkMessageItem_s& mark) = 0;
  // Goes by `svr_time` alone. This one and the next give false for the time 0.
  virtual bool DeleteMarkMessage(const MMMarkMessageItem_s& mark) = 0;
  // Goes by `session`, `svr_time`, `thread` and `thr_t`.
  virtual bool UpdateMarkMessageOption(const MMMarkMessageItem_s& mark) = 0;
  // A setting, as those above GetGroupHash are.
  virtual bool GetMarkUnreadVersion(Text& version) = 0;
  virtual bool SetMarkUnreadVersion(const Text& version) = 0;

  // --- Private store and generic settings ---

  virtual bool QueryPrivateStoreItems(const PrivateStoreItemIndex_s& category,
                                      std::vector<PrivateStoreItem_s>* out) = 0;
  // The writes are queued. This one deletes the whole category.
  virtual bool DeletePrivateStoreItem(const PrivateStoreItemIndex_s& category) = 0;
  // An item that is already there stays as it is.
  virtual bool AddPrivateStoreItem(const PrivateStoreItem_s& item) = 0;
  virtual bool DeletePrivateStoreItemByID(const Text& id) = 0;
  // Refuses an empty store_value.
  virtual bool UpdatePrivateStoreItem(const PrivateStoreItem_s& item) = 0;
  // 0 when no number is stored.
  virtual int GetKeyValue(const Text& section, const Text& key) = 0;
  virtual bool SetKeyValue(const Text& section, const Text& key, int32_t value) = 0;
  virtual bool GetKeyValueEx(const Text& section, const Text& key, Text& value) = 0;
  virtual bool SetKeyValueEx(const Text& section, const Text& key, const Text& value) = 0;
  // Posted, both.
  virtual bool AsynQueryPrivateStoreItems(const PrivateStoreItemIndex_s& category,
                                          IPrivateStoreDataCallBack* callback) = 0;
  virtual bool AsynQueryPrivateStoreItemsEx(const PrivateStoreItemIndex_s& category,
                                            PrivateStoreItemsCallBack callback) = 0;
  // Queued, as one write. `done`, which may be empty, is called on this thread once it has run, well or not.
  virtual bool ReplacePrivateStoreItems(const PrivateStoreItemIndex_s& category,
                                        const std::vector<PrivateStoreItem_s>& items,
                                        std::function<void()> done) = 0;
  virtual bool GetLastDNDSetting(DNDTime& from, DNDTime& to) = 0;
  virtual bool SetLastDNDSetting(const DNDTime& from, const DNDTime& to) = 0;

  // --- Link previews ---

  virtual bool QueryAllLinkPreviews(std::list<LinkPreviewItem_s>& out) = 0;
  // Posted.
  virtual bool AsynQueryAllLinkPreview(ILinkPreviewDataCallBack* callback) = 0;
  // The writes are queued. Adding replaces; deleting and removing are the same.
  virtual bool DeleteLinkPreview(const Text& url) = 0;
  virtual bool AddLinkPreview(const LinkPreviewItem_s& preview) = 0;
  virtual bool RemoveLinkPreview(const Text& url) = 0;
  virtual bool UpdateLinkPreview(const LinkPreviewItem_s& preview) = 0;

  // --- Settings: blocked users, muted sessions, the client and stickers ---

  virtual bool GetBlockedUsers(std::vector<Text>& out) = 0;
  // With the list's state and version.
  virtual bool ClearBlockedUsers() = 0;
  virtual bool AddBlockedUser(const Text& userID) = 0;
  virtual bool RemoveBlockedUser(const Text& userID) = 0;
  // 0 when none is stored.
  virtual int GetBlockedUsersState() = 0;
  virtual bool SetBlockedUsersState(int32_t state) = 0;
  virtual bool GetBlockedUsersVersion(Text& version) = 0;
  virtual bool SetBlockedUsersVersion(const Text& version) = 0;
  virtual bool GetMutedSessions(std::unordered_set<Text>& out) = 0;
  virtual bool AddMutedSession(const Text& sessionID) = 0;
  // Flushed.
  virtual bool RemoveMutedSessions(const Text& sessionID) = 0;
  // Kept in whole seconds. The null time is refused.
  virtual bool GetLastForceSyncGroupTime(const Text& key, Dvn::Time& time) = 0;
  virtual bool SetLastForceSyncGroupTime(const Text& key, Dvn::Time time) = 0;
  virtual bool DeleteLastForceSyncGroupTime(const Text& key) = 0;
  virtual bool GetClientResource(Text& resource) = 0;
  virtual bool SetClientResource(const Text& resource) = 0;
  virtual bool GetClientClassifications(Text& classifications) = 0;
  virtual bool SetClientClassifications(const Text& classifications) = 0;
  virtual bool GetLastUsedRobotCommand(Text& command) = 0;
  virtual bool SetLastUsedRobotCommand(const Text& command) = 0;
  virtual bool SetMyAccountList(const Text& accounts) = 0;
  virtual bool GetMyAccountList(Text& accounts) = 0;
  // At once.
  virtual bool DeleteMyAccountList() = 0;
  virtual bool SetMySignatureCfg(const Text& configuration) = 0;
  virtual bool GetMySignatureCfg(Text& configuration) = 0;
  virtual bool SetMyWorkLocation(const Text& location) = 0;
  virtual bool GetMyWorkLocation(Text& location) = 0;
  virtual bool GetPrivateStickers(std::vector<Text>& out) = 0;
  // With the list's state.
  virtual bool ClearPrivateStickers() = 0;
  virtual bool AddPrivateSticker(const Text& stickerID) = 0;
  virtual bool RemovePrivateSticker(const Text& stickerID) = 0;
  // 0 when none is stored.
  virtual int GetPrivateStickersState() = 0;
  virtual bool SetPrivateStickersState(int32_t state) = 0;

  // --- Custom emojis ---

  // Posted.
  virtual bool QueryAllCustomEmojis(ICustomEmojiDataCallBack* callback) = 0;
  // The writes are queued. This one adds or replaces each of `emojis`, and removes no other; an empty list
  // gives false.
  virtual bool ReplaceCustomEmojis(const std::list<CustomEmojiItem_s>& emojis) = 0;
  // Needs a fileid and a name.
  virtual bool AddCustomEmoji(const CustomEmojiItem_s& emoji) = 0;
  virtual bool DeleteCustomEmoji(const Text& fileID) = 0;

  // --- Settings: notifications, window and presence ---

  // The flag itself.
  virtual bool GetSystemNotificationData(const Text& key) = 0;
  virtual bool SetSystemNotificationData(const Text& key, bool flag) = 0;
  // True, with zeros, when no size is stored. A width or height of 0 is refused.
  virtual bool GetChatWndSize(int32_t& width, int32_t& height) = 0;
  virtual bool SetChatWndSize(int32_t width, int32_t height) = 0;
  virtual bool SetPresence(int32_t presence) = 0;
  virtual bool SetPresenceSaySay(const Text& text) = 0;
  virtual bool GetPresence(int32_t& presence) = 0;
  virtual bool GetPresenceText(Text& text) = 0;
  virtual bool GetPresenceSaySay(Text& text) = 0;
  // These two are true whenever an account is open.
  virtual bool GetTmpPresence(TmpPresenceInfo_s& out) = 0;
  virtual bool SetTmpPresence(const TmpPresenceInfo_s& presence) = 0;
  virtual bool GetMarkAsDeletedSessions(std::set<Text>& out) = 0;
  // Clearing and removing are flushed.
  virtual bool ClearMarkAsDeletedSessions() = 0;
  virtual bool AddMarkAsDeletedSession(const Text& sessionID) = 0;
  virtual bool RemoveMarkAsDeletedSession(const Text& sessionID) = 0;
  // These four reach all of section "mm", where the store has keys of its own too.
  virtual bool SetInt64KeyValue(const Text& key, int64_t value) = 0;
  virtual bool GetInt64KeyValue(const Text& key, int64_t& value) = 0;
  virtual bool SetKeyValueMM(const Text& key, const Text& value) = 0;
  virtual bool GetKeyValueMM(const Text& key, Text& value) = 0;

  // --- Subscribe requests ---

  // The new request's ID. 0 when it was refused, -1 when it could not be stored.
  virtual int AddSubscribeRequest(const SubscribeRequestItem_s& request) = 0;
  virtual bool DeleteSubscribeRequest(int id) = 0;
  // The stored `note` stays.
  virtual bool UpdateSubscribeRequest(const SubscribeRequestItem_s& request) = 0;
  virtual bool DeleteAllSubscribeRequests() = 0;
  // Appends. The caller deletes the records.
  virtual bool QueryAllSubscribeRequests(std::vector<SubscribeRequestItem_s*>& requests) = 0;
  // True only when it was found.
  virtual bool QuerySubscribeRequest(int id, SubscribeRequestItem_s& request) = 0;
  // Sets `readedStatus` to 1.
  virtual bool UpdateSubscribeRequestReadStatus(int id) = 0;
  virtual bool MarkAllSubscribeRequestsRead() = 0;

  // --- End-to-end keys ---

  // Lives as long as this object.
  virtual IMSGE2EKeyMgr* GetE2EKeyMgr() = 0;

  // --- Settings: options ---

  // When nothing is stored, the getters of this family leave a text as it is.
  virtual bool SetWebOptions2(const Text& key, int64_t options) = 0;
  virtual bool GetWebOptions2(const Text& key, int64_t& options) = 0;
  virtual bool SetWebOptions3(const Text& key, int64_t options) = 0;
  virtual bool GetWebOptions3(const Text& key, int64_t& options) = 0;
  virtual bool SetPinMessageOption(int64_t option) = 0;
  virtual bool GetPinMessageOption(int64_t& option) = 0;
  virtual bool SetWebIMOption(int64_t option) = 0;
  virtual bool GetWebIMOption(int64_t& option) = 0;
  virtual bool SetIMOptions(const Text& options) = 0;
  virtual bool GetIMOptions(Text& options) = 0;
  virtual bool SetFeatureOption(int64_t option) = 0;
  virtual bool GetFeatureOption(int64_t& option) = 0;
  // Kept with the contact groups, and written at once.
  virtual bool SetFeatureOptionToGroupKV(int64_t option) = 0;
  virtual bool GetFeatureOptionFromGroupKV(int64_t& option) = 0;
  virtual bool SetWebPbStr(const Text& key, const Text& value) = 0;
  virtual bool GetWebPbStr(const Text& key, Text& value) = 0;
  virtual bool SetWebExStr(const Text& key, const Text& value) = 0;
  virtual bool GetWebExStr(const Text& key, Text& value) = 0;
  // Flushed. An empty draft deletes the session's.
  virtual bool SetMessageDraft(const Text& sessionID, const Text& draft) = 0;
  virtual bool GetMessageDrafts(std::map<Text, Text>& out) = 0;
  virtual bool SetChatPromoteAfterMeetingTime(int64_t time) = 0;
  // Sets 0 when none is stored.
  virtual bool GetChatPromoteAfterMeetingTime(int64_t& time) = 0;

  // --- Web files, shares and downloads ---

  // The writes of this family are queued. Adding what is already there changes nothing.
  virtual bool AddWebFileInfo(const MMWebFileInfoItem_s& file, bool addToIndex) = 0;
  // Leaves the search index alone.
  virtual bool UpdateWebFileInfo(const MMWebFileInfoItem_s& file) = 0;
  // Flushed. Also removes the row of the search index.
  virtual bool DeleteWebFileInfo(const Text& webFileID) = 0;
  // False when there is none.
  virtual bool QueryWebFileInfo(const Text& webFileID, MMWebFileInfoItem_s& out) = 0;

  // Pages by create_time, like those of the files of messages. A file matches `channels` when it has a bit of
  // one of them. All but the last leave out unlisted files.
  virtual bool QueryWebFilesByState(std::vector<MMWebFileInfoItem_s>& out, const std::set<Text>& exts,
                                    const std::vector<int64_t>& channels, int64_t beforeTime,
                                    uint32_t limit) = 0;
  virtual bool QueryWebFilesByOwner(std::vector<MMWebFileInfoItem_s>& out, const Text& owner,
                                    const std::set<Text>& exts, const std::vector<int64_t>& channels,
                                    int64_t beforeTime, uint32_t limit) = 0;
  virtual bool QueryWebFilesNotOwnedBy(std::vector<MMWebFileInfoItem_s>& out, const Text& owner,
                                       const std::set<Text>& exts, int64_t beforeTime, uint32_t limit) = 0;
  virtual bool QueryWebFilesByWebFileID(std::vector<MMWebFileInfoItem_s>& out, const Text& webFileID,
                                        int64_t beforeTime, uint32_t limit) = 0;

  // At once; the files that are still queued go too. Also empties the files' search index.
  virtual bool DeleteAllWebFileInfos() = 0;
  virtual bool AddFileShareInfo(const MMFileShareInfoItem_s& share) = 0;
  // Says only that the table could be read, not that it holds the share.
  virtual bool QueryFileShareInfo(const MMFileShareInfoItem_s& share) = 0;
  // Rewrites the file's only share or, of several, the one with this share_time and share_to.
  virtual bool UpdateFileShareInfo(const MMFileShareInfoItem_s& share) = 0;
  // Flushed, both.
  virtual bool DeleteFileShareInfo(const MMFileShareInfoItem_s& share) = 0;
  virtual bool DeleteFileShareInfosByWebFileID(const Text& webFileID) = 0;
  // Pages by share_time, like those of the files of messages.
  virtual bool QueryFileShareInfosByWebFileID(std::vector<MMFileShareInfoItem_s>& out, const Text& webFileID,
                                              int64_t beforeTime, uint32_t limit) = 0;
  virtual bool QueryFileShareInfosBySharedTo(std::vector<MMFileShareInfoItem_s>& out, const Text& shareTo,
                                             const std::set<Text>& exts, int64_t beforeTime,
                                             uint32_t limit) = 0;
  // Flushed.
  virtual bool AddFileDownloadInfo(const MMFileDownloadInfoItem_s& download) = 0;
  virtual bool UpdateFileDownloadInfo(const MMFileDownloadInfoItem_s& download) = 0;
  virtual bool DeleteFileDownloadInfo(const Text& webFileID) = 0;
  // True, with `out` as it was, when there is none.
  virtual bool QueryFileDownloadInfo(const Text& webFileID, MMFileDownloadInfoItem_s& out) = 0;
  // Appends.
  virtual bool QueryFileSyncHistoryBlocks(const Text& jid, std::vector<FileSyncHistoryBlock_s>& out) = 0;
  virtual bool AddFileSyncHistoryBlock(const Text& jid, const FileSyncHistoryBlock_s& block) = 0;
  // These two find a block by its id alone. The delete is flushed.
  virtual bool DeleteFileSyncHistoryBlocks(const Text& jid,
                                           const std::vector<FileSyncHistoryBlock_s>& blocks) = 0;
  virtual bool UpdateFileSyncHistoryBlock(const Text& jid, const FileSyncHistoryBlock_s& block) = 0;

  // --- Settings: generic and of contact groups ---

  // A name that ends in 2 is the same operation as the one without.
  virtual bool SetKeyValueMM2(const Text& key, const Text& value) = 0;
  virtual bool GetKeyValueMM2(const Text& key, Text& value) = 0;
  // Writes the empty text, so a key that had no value gets an empty one.
  virtual bool ClearKeyValueMM(const Text& key) = 0;
  // Kept with the contact groups, and written at once.
  virtual bool SetBuddyGroupKeyValue(const Text& key, const Text& value) = 0;
  virtual bool GetBuddyGroupKeyValue(const Text& key, Text& value) = 0;
  virtual bool DeleteBuddyGroupKeyValue(const Text& key) = 0;
  virtual bool SetBuddyGroupKeyValue2(const Text& key, const Text& value) = 0;
  virtual bool GetBuddyGroupKeyValue2(const Text& key, Text& value) = 0;

  // --- GIFs ---

  // The writes are queued. Adding replaces.
  virtual bool AddGiphyInfo(const GiphyInfoItem_s& gif) = 0;
  virtual bool UpdateGiphyInfo(const GiphyInfoItem_s& gif) = 0;
  virtual bool DeleteGiphyInfo(const Text& giphyID) = 0;
  // True, with `out` as it was, when there is none.
  virtual bool QueryGiphyInfo(const Text& giphyID, GiphyInfoItem_s& out) = 0;
  virtual bool QueryAllGiphyInfos(std::vector<GiphyInfoItem_s*>& out) = 0;
  // Flushed.
  virtual bool DeleteGiphyInfos(const std::vector<Text>& giphyIDs) = 0;
  // Replaces the list, and is true whenever an account is open. The list comes back sorted, each ID once and
  // up to its first zero byte, without the empty one, and the time in whole seconds; a list that keeps no ID
  // keeps no time, which then comes back as 0.
  virtual bool SetHotGiphyList(const std::list<Text>& giphyIDs, Dvn::Time time) = 0;
  virtual bool GetHotGiphyList(std::list<Text>& giphyIDs, Dvn::Time& time) = 0;

  // --- Settings: recent chats ---

  // Whether it has been set.
  virtual bool GetRecentChatOption() = 0;
  // True whenever an account is open.
  virtual bool SetRecentChatOption() = 0;

  // --- Thread time blocks ---

  // The two queries append.
  virtual bool QueryThreadTimeBlocksByCategory(const Text& category,
                                               std::vector<ThreadTimeBlockItem_s>* blocks) = 0;
  // These two build a statement for ExecThreadTimeBlockSQLs. The delete goes by `category`, `start` and
  // `end`.
  virtual bool MakeInsertThreadTimeBlockSQL(const ThreadTimeBlockItem_s& block, SQLExecParam& statement) = 0;
  virtual bool MakeDeleteThreadTimeBlockSQL(const ThreadTimeBlockItem_s& block, SQLExecParam& statement) = 0;
  virtual bool QueryThreadTimeBlocks(const Text& channel, int64_t type,
                                     std::vector<ThreadTimeBlockItem_s>* blocks) = 0;
  // These two are queued.
  virtual bool DeleteAllThreadTimeBlocks() = 0;
  virtual bool DeleteThreadTimeBlocksByChannel(const Text& channel) = 0;

  // --- Expired messages ---

  // Posted, for OnMessagesResult: the messages of each group of sessions that are older than cutOffs[group],
  // by the server's time where they have one. True, and no callback, when no group has a cut-off other than
  // 0.
  virtual bool AsynQueryExpiredMessages(const std::map<int, std::vector<Text>>& sessionsByGroup,
                                        const std::array<int64_t, 4>& cutOffs,
                                        IMsgDataCallBack* callback) = 0;

  // --- Outdated files and GIFs ---

  // Posted, all four. This one finds the web files of which every attachment lies in one of the sessions and
  // is older than the limit of that session's kind.
  virtual bool AsynQueryOutdatedFiles(const std::map<int32_t, std::vector<Text>>& sessionsByKind,
                                      const OutdatedFileLimits& limits,
                                      IOutdatedFileDataCallBack* callback) = 0;
  // Those stamped before `cutoff`, which must not be 0. GIFs without a stamp count once it has passed
  // `baseline`.
  virtual bool AsyncQueryOutdatedGiphys(int64_t cutoff, int64_t baseline,
                                        IGiphyInfoDataCallBack* callback) = 0;
  virtual bool AsyncQueryGiphyInfo(const std::vector<Text>& giphyIDs, IGiphyInfoDataCallBack* callback) = 0;
  virtual bool AsynQueryAllGiphyInFo(IGiphyInfoDataCallBack* callback) = 0;

  // --- Posted message reads ---

  // All of these are posted. None can be cancelled. Unless another result is named, it is OnMessagesResult.
  //
  // Takes pairs of session and message.
  virtual bool AsynQueryMessagesByIDs(const std::vector<std::pair<Text, Text>>& ids,
                                      IMsgDataCallBack* callback, Text& requestID, bool ensureTables) = 0;
  // The newest `limit` of each session, by the server's time. True, and no callback, for the limit 0.
  virtual bool AsynQueryLatestMessages(const std::vector<Text>& sessionIDs, IMsgDataCallBack* callback,
                                       uint32_t limit, Text& requestID) = 0;
  // True, and no callback, when all lists are empty.
  virtual bool AsynQuerySessionMessagesByIDs(const std::map<Text, std::vector<Text>>& idsBySession,
                                             IMsgDataCallBack* callback, Text& requestID) = 0;
  // For OnThreadsResult.
  virtual bool AsynQueryThreads(const MsgThreadQueryParam_s& page, IMsgDataCallBack* callback,
                                Text& requestID) = 0;
  // For OnThreadCommentsResult.
  virtual bool AsynQueryThreadComments(const MsgCommentQueryParam_s& page, IMsgDataCallBack* callback,
                                       Text& requestID) = 0;
  // Up to `count` after the server time `time`, and up to `count` at or before it.
  virtual bool AsynQueryMessagesAroundTime(const Text& sessionID, int64_t time, uint64_t count,
                                           IMsgDataCallBack* callback, Text& requestID) = 0;
  // A page of the messages of types 1, 5, 6, 12, 14 and 17, with the anchor included. kNewerMessages needs an
  // anchor. Any other direction gives all of them.
  virtual bool AsynQueryMessagesOfTypes(const Text& sessionID, int64_t time, uint64_t limit,
                                        int32_t direction, bool orderByTimeStamp, IMsgDataCallBack* callback,
                                        Text& requestID) = 0;
  // Reads the search index's copies, and does not wait for the index's queued writes.
  virtual bool AsynQueryMessagesByIDsInTable(const std::vector<Text>& messageIDs, IMsgDataCallBack* callback,
                                             Text& requestID) = 0;
  // For OnMessagePartsResult. This one and the next three take their request ID from the caller.
  virtual bool AsynQueryMessagesWithParts(const std::vector<MsgPartsQueryItem_s>& items,
                                          IMsgDataCallBack* callback, const Text& requestID) = 0;
  // For OnThreadCommentsResult, newest first.
  virtual bool AsynQueryLatestThreadComments(const MsgLatestCommentsQueryParam_s& threads,
                                             IMsgDataCallBack* callback, const Text& requestID) = 0;
  // For OnMessagePartsKind6Result and OnMessagePartsKind7Result, which hand `tag` back.
  virtual bool AsynQueryMessagesWithPartsKind6(const Text& tag, const std::vector<MsgPartsQueryItem_s>& items,
                                               IMsgDataCallBack* callback, const Text& requestID) = 0;
  virtual bool AsynQueryMessagesWithPartsKind7(const Text& tag, const std::vector<MsgPartsQueryItem_s>& items,
                                               IMsgDataCallBack* callback, const Text& requestID) = 0;
  // For OnSessionExpiredMessagesResult. True, and no callback, for the cut-off 0.
  virtual bool AsynQuerySessionExpiredMessages(const Text& sessionID, int64_t cutOff,
                                               IMsgDataCallBack* callback) = 0;

  // --- Settings: flags; trusted certificates ---

  // The two getters of flags give the flag itself.
  virtual bool GetStarMsgEverUsed() = 0;
  virtual bool SetStarMsgEverUsed(bool used) = 0;
  virtual bool GetMyNotesEverUsed() = 0;
  virtual bool SetMyNotesEverUsed(bool used) = 0;
  virtual bool GetDropdownOption(int64_t& option) = 0;
  virtual bool SetDropdownOption(const int64_t& option) = 0;
  virtual bool GetReadReceiptUserSetting(Text& setting) = 0;
  virtual bool SetReadReceiptUserSetting(const Text& setting) = 0;
  virtual bool SetGiphyBaselineTimestamp(int64_t timestamp) = 0;
  virtual bool GetGiphyBaselineTimestamp(int64_t& timestamp) = 0;
  // Needs fp, dns and issuer. Sent to the worker at once, behind the queued writes. Adding twice stores it
  // twice.
  virtual bool AddTrustCert(const TPTrustCertItem_s& certificate) = 0;
  virtual bool QueryAllTrustCerts(std::vector<TPTrustCertItem_s>& out) = 0;
  // Queued.
  virtual bool DeleteAllTrustCerts() = 0;

  // --- Threads ---

  // Queued. Deletes the messages whose `thread_id` this is, and the texts of the thread in their table from
  // the search index, also those that the index holds without a row; their companion rows stay.
  virtual bool DeleteThreadMessages(const Text& sessionID, const Text& threadID) = 0;
  // Queued as one write. Takes the statements of time blocks, and also those of messages and files.
  virtual bool ExecThreadTimeBlockSQLs(const SQLExecParams& statements) = 0;

  // --- Message and file search ---

  // The search index has a worker thread and a queue of its own, on which all of these are posted or queued.
  // It takes messages of type 0 in state 2 or 3 (2 or 7 with an end-to-end part), and of types 17, 19, 83 and
  // 87 with a body in state 2 or 3.
  //
  // At most 1000 hits, newest first.
  virtual bool AsynSearchMessageIndex(const MsgIndexSearchParam_s& search, Text& requestID,
                                      ISearchMSGIndexDataCallBack* callback) = 0;
  // Silences an index write that is still queued. A search never is.
  virtual bool CancelOperation(const Text& requestID) = 0;
  // False when none of them can be indexed.
  virtual bool AddMessageIndexCaches(const std::vector<MMMessageItem_s>& messages) = 0;
  // False for an empty ID.
  virtual bool DeleteMessageIndex(const Text& messageID) = 0;
  // These two go by `messageTimestamp`. In the second, the one-to-one messages of `buddyID` have their own
  // time. False for the time 0, and in the second for an empty `buddyID` or both times 0.
  virtual bool DeleteMessageIndexBefore(int64_t time) = 0;
  virtual bool DeleteExpiredMessageIndex(int64_t before, int64_t buddyBefore, const Text& buddyID) = 0;
  // False for an empty list.
  virtual bool DeleteMessageIndexes(const std::vector<Text>& messageIDs) = 0;
  // Also true when the message cannot be indexed. An end-to-end message of another type than 0 keeps its
  // first entry.
  virtual bool UpdateMessageIndex(const MMMessageItem_s& message) = 0;
  virtual bool AsynSearchFileIndex(const FileIndexSearchParam_s& search, Text& requestID,
                                   ISearchFileIndexDataCallBack* callback) = 0;
  // Appends the message's insert, for ExecMessageIndexCacheSQLs. False when it cannot be indexed.
  virtual bool MakeMessageIndexCacheSQL(const MMMessageItem_s& message, SQLExecParams& statements) = 0;
  virtual bool ExecMessageIndexCacheSQLs(const SQLExecParams& statements) = 0;

  // --- Settings: availability alerts ---

  // A key and its value. Neither may be empty.
  virtual bool AddBuddyAvailableAlert(const std::pair<Text, Text>& alert) = 0;
  virtual bool DeleteBuddyAvailableAlert(const Text& key) = 0;
  virtual bool GetAllBuddyAvailableAlerts(std::vector<std::pair<Text, Text>>& out) = 0;

  // --- Send queue, reactions, meeting cards and reply drafts ---

  // Posted. In the order in which they were added.
  virtual bool AsynQueryAllMessageSendInfos(IMessageSendInfoCallBack* callback) = 0;
  // These five go to the worker at once, ahead of the queued writes. A message that is there already stays as
  // it is. Each gives false without a message ID (the first also without a session), the deletes of lists
  // when none is left.
  virtual bool AddMessageSendInfo(const Text& messageID, const Text& sessionID, Dvn::Time time) = 0;
  virtual bool UpdateMessageSendInfoTime(const Text& messageID, Dvn::Time time) = 0;
  virtual bool DeleteMessageSendInfo(const Text& messageID) = 0;
  virtual bool DeleteMessageSendInfos(const std::vector<Text>& messageIDs) = 0;
  virtual bool DeleteAllMessageSendInfos() = 0;

  // Posted.
  virtual bool AsynQueryEmojiCounts(const Text& channel, Text& requestID, IEmojiCountCallBack* callback) = 0;
  // These four are queued. The first stores the count 1, unless the message has that emoji already, in any
  // channel. Each gives false without channel, message or emoji (the delete: without channel or message).
  virtual bool AddEmojiComment(const Text& channel, const Text& messageID, const Text& emoji,
                               int64_t firstTime, bool containsMine, const Text& fileID,
                               const Text& customName) = 0;
  virtual bool ReplaceEmojiComment(const Text& channel, const Text& messageID, const Text& emoji,
                                   int64_t firstTime, int64_t count, bool containsMine, const Text& fileID,
                                   const Text& customName) = 0;
  virtual bool DeleteMessageEmojiComments(const Text& channel, const Text& messageID) = 0;
  // The count 0 deletes the emoji. `containsMine` is stored only with `writeContainsMine`.
  virtual bool UpdateEmojiCommentCount(const Text& channel, const Text& messageID, const Text& emoji,
                                       int64_t count, bool containsMine, bool writeContainsMine) = 0;

  // These hold their positions, and give false.
  virtual bool Reserved370() = 0;
  virtual bool Reserved371() = 0;
  virtual bool Reserved372() = 0;
  virtual bool Reserved373() = 0;

  // Posted. By `server_time`, oldest first.
  virtual bool AsynQueryAllMeetCardEditInfos(IMeetCardEditInfoDataCallBack* callback) = 0;
  // These three go to the worker at once, ahead of the queued writes. A card is found by its `message_id`;
  // one that is there already stays as it is. The add and the update give false without `message_id` or
  // `meet_id`, the delete when no ID is left.
  virtual bool AddMeetCardEditInfo(const MeetCardEditInfoItem_s& card) = 0;
  virtual bool UpdateMeetCardEditInfo(const MeetCardEditInfoItem_s& card) = 0;
  virtual bool DeleteMeetCardEditInfos(const std::vector<Text>& messageIDs) = 0;

  // Also queues the deletion of all thread time blocks, which hold for one order only.
  virtual bool SetThreadSortType(int64_t sortType) = 0;
  // When none is stored, `sortType` stays if it is 1 or 2 and becomes 1 otherwise.
  virtual bool GetThreadSortType(int64_t& sortType) = 0;

  // The two queries append.
  virtual bool QueryReplyDrafts(const Text& channel, std::vector<ReplyDraftItem_s>& drafts) = 0;
  // Queued and flushed. An empty draft deletes.
  virtual bool SetReplyDraft(const Text& channel, const Text& thread, const Text& draft,
                             int64_t draftTime) = 0;
  virtual bool QueryAllReplyDrafts(std::vector<ReplyDraftItem_s>& drafts) = 0;
  // Queued.
  virtual bool DeleteReplyDrafts(const Text& channel) = 0;
  virtual bool DeleteReplyDraftsBefore(int64_t time) = 0;

  // --- Encryption and migration ---

  // These work on the files that `params` names, open or not. There are two roads to encrypted files:
  //   Whole files: NeedToEncryptDB, then GenDBEncCtx.
  //   Recent history: CheckLegacyDBFileSizes and GenEncContactDB, GenEncSyncOnlyDB,
  //     CheckAsynFrequentDBFileSizes and MigrateDataToEncDB; the next Init then copies the messages.
  // A source is deleted only while its copy holds all that it holds, and an interrupted road goes on at the
  // next start. A step that removes or replaces a file that the store is open on closes the store first: its
  // operations answer false until the host calls Init again.

  // True, with needMigrate and oldDBKeyed set, when there is only an old main file and it is at most 40 MiB.
  virtual bool CheckLegacyDBFileSizes(IMTableMgrInitParam& params) = 0;
  // Exports the old main file, then deletes the plain main and index files. False, with nothing deleted, when
  // the old main file that oldDBKeyed names has no data.
  virtual bool GenEncContactDB(const IMTableMgrInitParam& params) = 0;
  // The same check for the message file, of any size.
  virtual bool CheckAsynFrequentDBFileSizes(IMTableMgrInitParam& params) = 0;
  // Copies the end-to-end keys, the recent and starred lists and the thread order, and has the next encrypted
  // Init copy the recent messages with their sessions' records: the newest 100 messages (with copyAllHistory,
  // all) of each of the 256 (512) sessions last updated, by a record's lastUpdateTime above 0, so that a
  // session without such a record brings none; the other records of the message file may stay behind. It
  // copies these again as the old store holds them then: what that store takes
  // until that Init is carried over, and what the encrypted store writes itself is never copied over. False,
  // with no file made, when the old message file has no data by then: another step may have moved it into the
  // encrypted files since the check; the same once an encrypted Init has taken the old file over.
  virtual bool MigrateDataToEncDB(const IMTableMgrInitParam& params) = 0;
  // False also when there is nothing to do.
  virtual bool GenEncSyncOnlyDB(const IMTableMgrInitParam& params) = 0;
  // These two answer false also while the file cannot be looked at.
  virtual bool CheckIfHasContectDB(const IMTableMgrInitParam& params) = 0;
  virtual bool CheckIfHasEncContectDB(const IMTableMgrInitParam& params) = 0;
  // Deletes the old message file, four seconds or more after Init has finished with it. The heart beat calls
  // it.
  virtual bool DeleteBackupDB() = 0;
  // The two setters write to the open account (the first is flushed); the getters read the plain message
  // file.
  virtual bool SetNeedMigrateDB(bool need) = 0;
  virtual bool GetNeedMigrateDB(const IMTableMgrInitParam& params) = 0;
  virtual bool SetNeverRemindMigrateDB(bool never) = 0;
  virtual bool GetNeverRemindMigrateDB(const IMTableMgrInitParam& params) = 0;
  // With keyMode 1, deletes the four ".enc.db" files: the main, ".sync" and message files only once their
  // encrypted copies hold them as they are now. False while one of them stays, or cannot be looked at.
  virtual bool DeleteOldKeyDBFiles(const IMTableMgrInitParam& params) = 0;
  // When it gives true, it has removed what an interrupted encryption left. False, with every file kept, also
  // when the state in the plain message file cannot be read (the next call decides again), and once
  // GenEncSyncOnlyDB moved the plain sync-only file into its encrypted one.
  virtual bool NeedToEncryptDB(const IMTableMgrInitParam& params) = 0;
  // Whether the message file is there both plain and encrypted.
  virtual bool CheckIfHasAsynFrequentDB(const IMTableMgrInitParam& params) = 0;
  // After an encryption in the background: copies the end-to-end keys again, with those that came meanwhile.
  // False when the state in the plain message file cannot be read. The encrypted Init carries over, before it
  // opens, the keys and the recent and starred lists that the plain store took until then, also without it.
  virtual bool MigrateE2EDataToEncDB(const IMTableMgrInitParam& params) = 0;
  // Below 100 MiB it encrypts at once, notes the end in the plain message file's state, deletes the plain
  // files and sets `doneInPlace` to 1. A plain file that cannot be deleted stays until the encrypted Init
  // removes it, and a plain Init meanwhile gives false. Larger files are copied, and the copies go to
  // AsynEncryptDBs.
  virtual bool GenDBEncCtx(const IMTableMgrInitParam& params, IEncDBCallBack* callback, uint32_t* doneInPlace,
                           std::vector<Text>* requestIDs) = 0;

  // --- Settings: sort types ---

  // The two sort types are flushed. The three getters set 0 when nothing is stored.
  virtual bool SetSearchMsgSortType(int64_t type) = 0;
  virtual bool GetSearchMsgSortType(int64_t& type) = 0;
  virtual bool SetAllFilesSortType(int64_t type) = 0;
  virtual bool GetAllFilesSortType(int64_t& type) = 0;
  virtual bool SetHasDoExtraOperation(int64_t value) = 0;
  virtual bool GetHasDoExtraOperation(int64_t& value) = 0;
  // Queued. In every section.
  virtual bool DeleteEmptyKeyValues() = 0;

  // --- Contact and channel search ---

  // The first five are queued on the search index. An insert leaves a row of the same JID alone. A contact
  // needs its JID (the key of `buddies` is not stored), a channel its JID and, to be added, its name; an
  // update adds none. The single ones give false without them; those that take a list leave them out, are
  // flushed and report to `callback`, which may be null; with nothing to write they give true and do not
  // report.
  virtual bool AddBuddyIndexCaches(const std::map<Text, BuddyIndexItem_s>& buddies, Text& requestID,
                                   ISQLOperationErrorCallBack* callback) = 0;
  virtual bool AddChannelIndexCache(const ChannelIndexItem_s& channel) = 0;
  virtual bool UpdateChannelIndexCache(const ChannelIndexItem_s& channel) = 0;
  virtual bool UpdateChannelIndexCaches(const std::vector<ChannelIndexItem_s>& channels, Text& requestID,
                                        ISQLOperationErrorCallBack* callback) = 0;
  virtual bool AddChannelIndexCaches(const std::vector<ChannelIndexItem_s>& channels, Text& requestID,
                                     ISQLOperationErrorCallBack* callback) = 0;
  // These four are posted on the search index.
  virtual bool AsynQueryChannelIndexCache(const Text& jid, Text& requestID,
                                          IChannelIndexCacheDataCallBack* callback) = 0;
  virtual bool AsynSearchChannelIndex(const IndexSearchParam_s& search, Text& requestID,
                                      ISearchChannelMemberDataCallBack* callback) = 0;
  // Contacts, channels or both, as `search` says; false for neither.
  virtual bool AsynSearchContactIndex(const IndexSearchParam_s& search, Text& requestID,
                                      ISearchChannelMemberDataCallBack* callback) = 0;
  // Its hits have only `jid` and `memberIDs`, and its search has no limit.
  virtual bool AsynSearchChannelsByMember(const Text& memberKey, Text& requestID,
                                          ISearchChannelMemberDataCallBack* callback) = 0;
  // The pending changes run at once, and need a buddyID. The add gives false for a buddyID that is stored,
  // whose change stays; the update changes only a stored one.
  virtual bool AddContactIndexPending(const ContactIndexPendingItem_s& change) = 0;
  virtual bool UpdateContactIndexPending(const ContactIndexPendingItem_s& change) = 0;
  virtual bool DeleteContactIndexPending(const Text& buddyID) = 0;
  // True only when it was found.
  virtual bool QueryContactIndexPending(const Text& buddyID, ContactIndexPendingItem_s& change) = 0;
  // Appends. The caller deletes the records.
  virtual bool QueryAllContactIndexPendings(std::vector<ContactIndexPendingItem_s*>& changes) = 0;
  // Queued and flushed. The store sets it back to 0 when it has to make a new index.
  virtual bool SetHasIndexContact(int64_t value) = 0;
  // False, with `value` 0, when none is stored.
  virtual bool GetHasIndexContact(int64_t& value) = 0;
  // 1 once the index's tokenizer is known to work, else 0. The index's worker tries it after Init, so it is
  // 0 until that has run.
  virtual int32_t GetIndexDBState() = 0;

  // --- Encryption of whole files ---

  // On a thread of its own. Appends the request IDs of the main, the ".sync" and the message file.
  virtual bool AsynEncryptDBs(const DBEncCtx_s& context, IEncDBCallBack* callback,
                              std::vector<Text>* requestIDs) = 0;
  // At once; the sources stay. A failure leaves no new file.
  virtual bool ExportDBsWithSQLCipher(const DBEncCtx_s& context) = 0;
  // Queued and flushed.
  virtual bool SetDBEncState(int64_t state) = 0;
  virtual bool GetDBEncState(int64_t* state) = 0;
  // From now until the account closes, saved messages are also noted for the next encrypted Init to carry
  // over. Once SetDBEncState has noted the end of an encryption in the background, a plain Init notes them
  // too.
  virtual void CreateMessageTmpTable() = 0;

  // --- Settings: apps ---

  virtual bool SetQappKeyValue(const Text& key, const Text& value) = 0;
  virtual bool GetQappKeyValue(const Text& key, Text& value) = 0;

  // --- Missed calls ---

  // These five are queued. The first replaces the call of the same message, and gives false for one
  // without `msgid`; the updates mark calls as seen.
  virtual bool AddMissedCall(const MissedCallItem_s& call) = 0;
  virtual bool UpdateMissedCallUnread(const Text& messageID) = 0;
  virtual bool UpdateMissedCallsUnread(const std::list<Text>& messageIDs) = 0;
  virtual bool UpdateSessionMissedCallsUnread(const Text& sessionID) = 0;
  virtual bool DeleteSessionMissedCalls(const Text& sessionID) = 0;
  // Posted.
  virtual bool AsynQueryAllMissedCalls(IMissedCallDataCallBack* callback) = 0;

  // --- Folders, frequent sessions, mention groups and shared spaces ---

  // In this family all writes are queued, a list as one write, and all reads with a callback are posted.
  // Creating replaces what is there.

  // Needs an id and a name.
  virtual bool CreatePersonalFolder(const PersonalFolderItem_s& folder) = 0;
  virtual bool CreatePersonalFolders(const std::list<PersonalFolderItem_s>& folders) = 0;
  virtual bool DeletePersonalFolder(const Text& id) = 0;
  virtual bool DeletePersonalFolders(const std::list<Text>& ids) = 0;
  // Everything but the members.
  virtual bool UpdatePersonalFoldersIndex(const std::list<PersonalFolderItem_s>& folders) = 0;
  // False without an id.
  virtual bool UpdateFolderMembers(const PersonalFolderMembers_s& folder) = 0;
  virtual bool UpdateWholePersonalFolder(const std::list<PersonalFolderItem_s>& folders) = 0;
  virtual bool AsynQueryAllPersonalFolders(IPersonalFolderDataCallBack* callback) = 0;
  virtual bool GetPersonalFolderKeyValue(const Text& key, Text& value) = 0;
  virtual bool SetPersonalFolderKeyValue(const Text& key, const Text& value) = 0;

  // The uses of each session in the periods from `since` on.
  virtual bool AsynQueryFrequentlyUsedSessions(int64_t since,
                                               IFrequentlyUsedSessionDataCallBack* callback) = 0;
  virtual bool DeleteFrequentlyUsedSessionsBefore(int64_t date) = 0;
  // False without a session, or for a period below 1.
  virtual bool AddSessionFrequency(const FrequentlyUsedSessionItem_s& use) = 0;

  // Finds the group by its id and leaves only id and version in `group`. True, with `group` as it was, when
  // there is none; false without an id.
  virtual bool QueryMentionGroupVersion(MentionGroupItem_s& group) = 0;
  // Sent to the worker at once, behind the queued writes.
  virtual bool UpdateMentionGroupVersion(const MentionGroupItem_s& group) = 0;
  // Needs an id and a name.
  virtual bool CreateMentionGroup(const MentionGroupItem_s& group) = 0;
  virtual bool DeleteMentionGroup(const Text& id) = 0;
  // Everything but the members.
  virtual bool UpdateMentionGroup(const MentionGroupItem_s& group) = 0;
  // Everything but the channel and `spare`.
  virtual bool UpdateWholeMentionGroup(const MentionGroupInfo_s& group) = 0;
  virtual bool UpdateMentionGroupMembers(const MentionGroupMembers_s& group) = 0;
  // UpdateMentionGroup for each.
  virtual bool UpdateMentionGroups(const std::list<MentionGroupItem_s>& groups) = 0;
  virtual bool QueryAllMentionGroups(IMentionGroupDataCallBack* callback) = 0;
  virtual bool GetMentionGroupKeyValue(const Text& key, Text& value) = 0;
  virtual bool SetMentionGroupKeyValue(const Text& key, const Text& value) = 0;

  // The three pairs share their keys.
  virtual bool GetSharedSpaceIndexKeyValue(const Text& key, Text& value) = 0;
  virtual bool SetSharedSpaceIndexKeyValue(const Text& key, const Text& value) = 0;
  virtual bool GetSharedSpaceMemberKeyValue(const Text& key, Text& value) = 0;
  virtual bool SetSharedSpaceMemberKeyValue(const Text& key, const Text& value) = 0;
  virtual bool GetSharedSpaceChannelKeyValue(const Text& key, Text& value) = 0;
  virtual bool SetSharedSpaceChannelKeyValue(const Text& key, const Text& value) = 0;
  virtual bool QueryAllSharedSpacesIndexData(ISharedSpacesDataCallBack* callback) = 0;
  virtual bool QueryAllSharedSpacesMemberData(ISharedSpacesDataCallBack* callback) = 0;
  virtual bool QueryAllSharedSpacesChannelData(ISharedSpacesDataCallBack* callback) = 0;
  virtual bool CreateSharedSpaceIndexData(const SharedSpaceIndexItem_s& space) = 0;
  virtual bool CreateSharedSpaceMemberData(const SharedSpaceMemberItem_s& member) = 0;
  virtual bool CreateSharedSpaceChannelData(const SharedSpaceChannelItem_s& channel) = 0;
  // A member or a channel has two ids, its own and its space's. The writes of lists skip an item that lacks
  // an id, and are false when none is left.
  virtual bool UpdateSharedSpaceIndexData(const std::list<SharedSpaceIndexItem_s>& spaces) = 0;
  virtual bool UpdateSharedSpaceMemberData(const std::list<SharedSpaceMemberItem_s>& members) = 0;
  virtual bool UpdateShatedSpaceChannelData(const std::list<SharedSpaceChannelItem_s>& channels) = 0;
  virtual bool CreateShareSpaceMemberData(const std::list<SharedSpaceMemberItem_s>& members) = 0;
  virtual bool CreateSharedSpaceIndexDataList(const std::list<SharedSpaceIndexItem_s>& spaces) = 0;
  virtual bool CreateSharedSpaceChannelDataList(const std::list<SharedSpaceChannelItem_s>& channels) = 0;
  // Deleting a space leaves its members and channels.
  virtual bool deleteSharedSpaceIndexData(const Text& spaceID) = 0;
  virtual bool deleteSharedSpaceMemberData(const Text& memberID, const Text& spaceID) = 0;
  virtual bool deleteSharedSpacChannelData(const Text& channelID, const Text& spaceID) = 0;
  virtual bool DeleteSharedSpaceIndexData(const std::vector<Text>& spaceIDs) = 0;
  virtual bool DeleteSharedSpaceMembers(const Text& spaceID) = 0;
  virtual bool DeleteSharedSpaceChannels(const Text& spaceID) = 0;

  // --- Database paths ---

  // These append to `path`, and create the account's folder.
  virtual bool GetLegacyDBPath(const IMTableMgrInitParam& params, Text& path, bool encrypted) = 0;
  virtual bool GetAsynFrequentDBPath(const IMTableMgrInitParam& params, Text& path, bool encrypted) = 0;
  virtual bool GetSyncOnlyDBPath(const IMTableMgrInitParam& params, Text& path, bool encrypted) = 0;
  virtual bool GetIndexDBPath(const IMTableMgrInitParam& params, Text& path, bool encrypted) = 0;

  // --- Drafts ---

  // Posted.
  virtual bool AsynQueryAllDrafts(IDraftReadCallBack* callback) = 0;
  // Queued as one write; the callback comes when that has run. Drafts without a session are left out: false,
  // and no callback, when no draft is left.
  virtual bool AsynWriteDrafts(const std::list<DraftItem_s>& drafts, IDraftWriteCallBack* callback) = 0;
  // These two append.
  virtual bool QueryAllDrafts(std::list<DraftItem_s>& drafts) = 0;
  virtual bool QuerySessionDrafts(const Text& sessionID, std::list<DraftItem_s>& drafts) = 0;
  // These two are also true without such a draft; `draft` then stays as it is.
  virtual bool QueryDraft(const Text& sessionID, const Text& threadID, int32_t unused,
                          DraftItem_s& draft) = 0;
  virtual bool QueryDraftByID(const Text& draftID, DraftItem_s& draft) = 0;
  // The rest are queued. An empty `draftJson` deletes all drafts of the session and thread.
  virtual bool StoreMessageDraft(const DraftItem_s& draft) = 0;
  // Goes by the session and thread of each.
  virtual bool DeleteDrafts(const std::list<DraftItem_s>& drafts) = 0;
  // The empty ID deletes the drafts of all sessions.
  virtual bool DeleteSessionDrafts(const Text& sessionID) = 0;
  virtual bool DeleteDraft(const Text& sessionID, const Text& threadID) = 0;
  virtual bool DeleteDraftByID(const Text& draftID) = 0;

  // --- Passphrase ---

  // Changes nothing. True also when there is no encrypted message file yet; false when the system cannot
  // tell.
  virtual bool IsDBPassPhraseCorrect(const IMTableMgrInitParam& params, const SecretText& passphrase) = 0;

  // --- Settings: compatibility and clean-up ---

  virtual bool SetMessageCompatibilityInfo(const Text& info) = 0;
  virtual bool GetMessageCompatibilityInfo(Text& info) = 0;
  virtual bool SetMessageCompatibilityInfoVersion(const Text& version) = 0;
  virtual bool GetMessageCompatibilityInfoVersion(Text& version) = 0;
  virtual bool SetMessageCompatibilityInfoFetchTrigger(const Text& trigger) = 0;
  virtual bool GetMessageCompatibilityInfoFetchTrigger(Text& trigger) = 0;
  virtual bool AddCleanupSessionLocalFolder(const Text& key, const Text& value) = 0;
  virtual bool DeleteCleanupSessionLocalFolder(const Text& key) = 0;
  virtual bool GetAllCleanupSessionLocalFolders(std::map<Text, Text>& out) = 0;

  // --- Session tabs ---

  // The writes are queued. Inserting replaces.
  virtual bool InsertSessionTabs(const std::list<SessionTabsItem_s>& tabs) = 0;
  // Everything but `session`.
  virtual bool UpdateSessionTabs(const std::list<SessionTabsItem_s>& tabs) = 0;
  virtual bool DeleteSessionTabs(const std::list<Text>& sessionIDs) = 0;
  // Posted.
  virtual bool AsynQueryAllSessionTabs(ISessionTabsDataCallBack* callback) = 0;

 protected:
  ~IQoroMobileMessengerData() = default;
};

// Names the tables of a session. Any thread may call it. Each leaves `name` alone when it gives false.
class IMMMessageDataSink {
 public:
  virtual bool GetMsgTableName(const Text& sessionID, Text& name) = 0;
  virtual bool GetMsgExtTableName(const Text& msgTableName, Text& name) = 0;
  virtual bool GetMsgE2ETableName(const Text& msgTableName, Text& name) = 0;
  virtual bool GetMsgPreviewTableName(const Text& msgTableName, Text& name) = 0;
  virtual bool GetMsgQappTableName(const Text& msgTableName, Text& name) = 0;

 protected:
  ~IMMMessageDataSink() = default;
};

// The chat data object whole, as GetMobileMessengerData hands it out: the interface above, then the
// operations that the module and the engine call on it, which a host may call too. The same thread rule
// holds, except for the table names.
//
// The order of the operations is part of the contract.
class IQoroMobileMessageData : public IQoroMobileMessengerData {
 public:
  // --- Data events, which the module client sends ---

  // All true. The chat store keeps nothing in the application database: only SetDataProvider acts, and keeps
  // the provider.
  virtual bool SetDataProvider(IQoroInternelDataProvider* provider, bool isOwner) = 0;
  virtual bool OnBeforeTerm() = 0;
  virtual bool OnUserLogout(const Text& userID) = 0;
  virtual bool OnUserLogin(const Text& userID) = 0;
  virtual bool UpgradeDB(int oldVersion) = 0;
  virtual bool ReplacePathPrefix(const Text& oldPrefix, const Text& newPrefix, sqlite3* legacyDB) = 0;
  virtual bool AttachDB(sqlite3* mainDB, sqlite3* tempDB) = 0;
  virtual bool CreateTables(bool inMainDB) = 0;

  // --- Presence text ---

  // GetPresenceText reads it back.
  virtual bool SetPresenceText(const Text& text) = 0;

  // --- Names of the per-session tables, as IMMMessageDataSink ---

  // Any thread may call these.
  virtual bool GetMsgTableName(const Text& sessionID, Text& name) = 0;
  virtual bool GetMsgExtTableName(const Text& msgTableName, Text& name) = 0;
  virtual bool GetMsgE2ETableName(const Text& msgTableName, Text& name) = 0;
  virtual bool GetMsgPreviewTableName(const Text& msgTableName, Text& name) = 0;
  virtual bool GetMsgQappTableName(const Text& msgTableName, Text& name) = 0;

  // --- Rows of the message and file search ---

  // Queued on the search index's queue. False when there is nothing to store: a message that the search does
  // not take, a file without ID or name, an empty ID. A file of a stored ID keeps its row.
  virtual bool AddMessageIndexCache(const MMMessageItem_s& message) = 0;
  virtual bool AddFileIndexCache(const MMWebFileInfoItem_s& file) = 0;
  // These two store neither channel nor owner.
  virtual bool AddFileIndexCacheByName(const MMFileItem_s& file) = 0;
  virtual bool AddFileIndexCaches(const std::vector<MMWebFileInfoItem_s>& files) = 0;
  virtual bool DeleteFileIndexCache(const Text& fileID) = 0;
  virtual bool DeleteFileIndexCaches(const std::vector<Text>& fileIDs) = 0;

 protected:
  ~IQoroMobileMessageData() = default;
};

}  // namespace qoro_data
