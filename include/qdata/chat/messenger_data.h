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
//   once
//     does not see it yet. "Flushed" says that the batch was sent to the worker, not that it has run.
//   Posted: a read that runs on the worker thread, behind all queued writes. Its callback comes once, on the
//   posting
//     thread, from ulk::run_pending_messages; the callback object must live until then. None comes when the
//     operation gave false, or when the file turns out to be damaged.
//
// The order of the operations is part of the contract.
class IQoroMobileMessengerData : public IQoroMessengerData {
 public:
  // --- Transactions, life cycle and the engine's objects ---

  // PENDING core 0-17

  // --- Contacts ---

  // PENDING contacts 18-28

  // --- Contact groups ---

  // PENDING contacts 29-50

  // --- Chat groups and their members ---

  // PENDING contacts 51-74

  // --- Files of messages ---

  // PENDING contacts 75-92

  // --- At-events ---

  // Queued. Replaces the event of the same message.
  virtual bool AddAtEvent(const MMAtEventItem_s& event) = 0;
  // Posted.
  virtual bool AsynQueryAtEvents(IAtEventDataCallBack* callback) = 0;
  // These four are queued and flushed.
  virtual bool DeleteAtEventByMessage(const Text& messageID) = 0;
  virtual bool DeleteAtEventsBySession(const Text& sessionID) = 0;
  // Those of `time` itself go too. 0 is refused.
  virtual bool DeleteAtEventsBeforeTime(int64_t time) = 0;
  // Goes by the thread alone.
  virtual bool DeleteAtEventsByThread(const Text& sessionID, const Text& threadID) = 0;

  // --- Contact bits ---

  // PENDING contacts 99-100

  // --- Search history ---

  // Posted.
  virtual bool AsynQuerySearchHistory(ISearchHistoryDataCallBack* callback) = 0;
  // Queued. Of two searches with one time the first stays.
  virtual bool AddSearchHistory(const MMSearchItem_s& search) = 0;
  // These two are queued and flushed.
  virtual bool DeleteSearchHistory(const int64_t& insertTime) = 0;
  virtual bool DeleteAllSearchHistory() = 0;

  // --- Messages ---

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
  // true. With `dropEmptyE2EPart`, a message without key texts loses its stored part.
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
  // These four are queued and flushed, and prune the search index. This one takes all companion rows along.
  virtual bool DeleteMessage(const Text& sessionID, const Text& messageID) = 0;
  // Takes along the companion rows that the `messageOption` of each record announces. True for an empty set.
  virtual bool DeleteMessages(const MessagesBySession& messages) = 0;
  // The same, but false for an empty set, and the index is pruned by DeleteExpiredMessageIndex.
  virtual bool DeleteExpiredMessages(const MessagesBySession& messages, int64_t before, int64_t buddyBefore,
                                     const Text& buddyID) = 0;
  // Empties all tables of the session. Its row in the session list stays.
  virtual bool DeleteSessionMessages(const Text& sessionID) = 0;
  // Queued. State 7 is final, 9 may become 7, and 8 may become 7 or 9; another change of these gives true and
  // does nothing. The search index is left to UpdateMessageIndex.
  virtual bool UpdateMessageState(const Text& sessionID, const Text& messageID, int32_t state) = 0;

  // --- Settings: network ---

  // PENDING contacts 120-121

  // --- Sessions and read marks ---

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

  // PENDING contacts 129-137

  // --- Call history ---

  // Appends.
  virtual bool QueryAllCallHistory(std::vector<MMCallHistoryItem_s>* calls) = 0;
  // These four are queued, and the deletes flushed. A call is found by its `call_id`.
  virtual bool DeleteAllCallHistory() = 0;
  virtual bool AddCallHistory(const MMCallHistoryItem_s& call) = 0;
  virtual bool DeleteCallHistory(const MMCallHistoryItem_s& call) = 0;
  virtual bool UpdateCallHistory(const MMCallHistoryItem_s& call) = 0;
  // 0 when none is stored.
  virtual int GetCallHistoryState() = 0;
  virtual bool SetCallHistoryState(int state) = 0;

  // --- Huddle backgrounds ---

  // PENDING contacts 145-149

  // --- Marked messages ---

  // Appends.
  virtual bool QueryAllMarkMessages(std::vector<MMMarkMessageItem_s>* marks) = 0;
  // These four are queued, and the deletes flushed. Marks have no key: one that is added twice is there
  // twice.
  virtual bool DeleteAllMarkMessages() = 0;
  virtual bool AddMarkMessage(const MMMarkMessageItem_s& mark) = 0;
  // Goes by `svr_time` alone.
  virtual bool DeleteMarkMessage(const MMMarkMessageItem_s& mark) = 0;
  // Goes by `session`, `svr_time`, `thread` and `thr_t`.
  virtual bool UpdateMarkMessageOption(const MMMarkMessageItem_s& mark) = 0;
  virtual bool GetMarkUnreadVersion(Text& version) = 0;
  virtual bool SetMarkUnreadVersion(const Text& version) = 0;

  // --- Private store and generic settings ---

  // PENDING contacts 157-170

  // --- Link previews ---

  // PENDING contacts 171-176

  // --- Settings: blocked users, muted sessions, the client and stickers ---

  // PENDING contacts 177-209

  // --- Custom emojis ---

  // PENDING contacts 210-213

  // --- Settings: notifications, window and presence ---

  // PENDING contacts 214-232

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

  // PENDING core 241

  // --- Settings: options ---

  // PENDING contacts 242-263

  // --- Web files, shares and downloads ---

  // PENDING contacts 264-287

  // --- Settings: generic and of contact groups ---

  // PENDING contacts 288-295

  // --- GIFs ---

  // PENDING contacts 296-303

  // --- Settings: recent chats ---

  // PENDING contacts 304-305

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

  // PENDING contacts 313-316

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

  // PENDING contacts 330-342

  // --- Threads ---

  // Queued. Deletes the messages whose `thread_id` this is; their companion and index rows stay.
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
  virtual bool DeleteMessageIndex(const Text& messageID) = 0;
  // These two go by `messageTimestamp`. In the second, the one-to-one messages of `buddyID` have their own
  // time.
  virtual bool DeleteMessageIndexBefore(int64_t time) = 0;
  virtual bool DeleteExpiredMessageIndex(int64_t before, int64_t buddyBefore, const Text& buddyID) = 0;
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

  // PENDING contacts 356-358

  // --- Send queue, reactions, meeting cards and reply drafts ---

  // Posted. In the order in which they were added.
  virtual bool AsynQueryAllMessageSendInfos(IMessageSendInfoCallBack* callback) = 0;
  // These five go to the worker at once, ahead of the queued writes. A message that is there already stays as
  // it is.
  virtual bool AddMessageSendInfo(const Text& messageID, const Text& sessionID, Dvn::Time time) = 0;
  virtual bool UpdateMessageSendInfoTime(const Text& messageID, Dvn::Time time) = 0;
  virtual bool DeleteMessageSendInfo(const Text& messageID) = 0;
  virtual bool DeleteMessageSendInfos(const std::vector<Text>& messageIDs) = 0;
  virtual bool DeleteAllMessageSendInfos() = 0;

  // Posted.
  virtual bool AsynQueryEmojiCounts(const Text& channel, Text& requestID, IEmojiCountCallBack* callback) = 0;
  // These four are queued. The first stores the count 1, unless the message has that emoji already.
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
  // These three go to the worker at once, ahead of the queued writes. A card is found by its `message_id`.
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

  // PENDING core 385-401

  // --- Settings: sort types ---

  // PENDING contacts 402-408

  // --- Contact and channel search ---

  // The first five are queued on the search index. An insert leaves a row of the same JID alone. Those that
  // take a list are flushed and report to `callback`, which may be null; with nothing to write they give true
  // and do not report.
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
  // Contacts, channels or both, as `search` says.
  virtual bool AsynSearchContactIndex(const IndexSearchParam_s& search, Text& requestID,
                                      ISearchChannelMemberDataCallBack* callback) = 0;
  // Its hits have only `jid` and `memberIDs`.
  virtual bool AsynSearchChannelsByMember(const Text& memberKey, Text& requestID,
                                          ISearchChannelMemberDataCallBack* callback) = 0;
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
  // 1 once the index's tokenizer is known to work, else 0.
  virtual int32_t GetIndexDBState() = 0;

  // --- Encryption of whole files ---

  // PENDING core 426-430

  // --- Settings: apps ---

  // PENDING contacts 431-432

  // --- Missed calls ---

  // These five are queued. The first replaces the call of the same message, and the updates mark calls as
  // seen.
  virtual bool AddMissedCall(const MissedCallItem_s& call) = 0;
  virtual bool UpdateMissedCallUnread(const Text& messageID) = 0;
  virtual bool UpdateMissedCallsUnread(const std::list<Text>& messageIDs) = 0;
  virtual bool UpdateSessionMissedCallsUnread(const Text& sessionID) = 0;
  virtual bool DeleteSessionMissedCalls(const Text& sessionID) = 0;
  // Posted.
  virtual bool AsynQueryAllMissedCalls(IMissedCallDataCallBack* callback) = 0;

  // --- Folders, frequent sessions, mention groups and shared spaces ---

  // PENDING contacts 439-486

  // --- Database paths ---

  // PENDING core 487-490

  // --- Drafts ---

  // Posted.
  virtual bool AsynQueryAllDrafts(IDraftReadCallBack* callback) = 0;
  // Queued as one write; the callback comes when that has run. Drafts without a session are left out.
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

  // PENDING core 502

  // --- Settings: compatibility and clean-up ---

  // PENDING contacts 503-511

  // --- Session tabs ---

  // PENDING contacts 512-515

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

}  // namespace qoro_data
