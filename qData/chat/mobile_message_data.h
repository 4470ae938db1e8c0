#pragma once

#include <memory>

#include "chat/tables/chat_tables.h"
#include "qdata/chat/messenger_data.h"
#include "storage/data_object.h"
#include "storage/runner/runner.h"

namespace qoro_data {

class IMTableMgr;

// The chat data object. Its operations are described at the interface and defined by topic under operations/.
class CQoroMobileMessageData final : public IQoroMobileMessengerData,
                                     public DataObject,
                                     public IMMMessageDataSink,
                                     private SQLStore {
 public:
  CQoroMobileMessageData();
  ~CQoroMobileMessageData();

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

  bool AddAtEvent(const MMAtEventItem_s& event) override;
  bool AsynQueryAtEvents(IAtEventDataCallBack* callback) override;
  bool DeleteAtEventByMessage(const Text& messageID) override;
  bool DeleteAtEventsBySession(const Text& sessionID) override;
  bool DeleteAtEventsBeforeTime(int64_t time) override;
  bool DeleteAtEventsByThread(const Text& sessionID, const Text& threadID) override;

  // --- Contact bits ---

  // PENDING contacts 99-100

  // --- Search history ---

  bool AsynQuerySearchHistory(ISearchHistoryDataCallBack* callback) override;
  bool AddSearchHistory(const MMSearchItem_s& search) override;
  bool DeleteSearchHistory(const int64_t& insertTime) override;
  bool DeleteAllSearchHistory() override;

  // --- Messages ---

  bool MakeInsertMessageSQL(const MMMessageItem_s& message, SQLExecParams& statements) override;
  bool MakeReplaceMessageSQL(const MMMessageItem_s& message, SQLExecParams& statements) override;
  bool InsertMessage(const MMMessageItem_s& message) override;
  bool UpdateMessage(const MMMessageItem_s& message, bool dropEmptyE2EPart,
                     const bool* replaceExtensions) override;
  bool DeleteMessageImagePreview(const MMMessageItem_s& message) override;
  bool UpdateMessageLastEmojiTime(const Text& sessionID, const Text& messageID, int64_t time) override;
  bool SaveMessageE2EPart(const Text& sessionID, const Text& messageID,
                          const MsgE2EPartItem_s& part) override;
  bool QueryMessage(const Text& sessionID, const Text& messageID, MMMessageItem_s& message,
                    bool ensureTable) override;
  bool QueryMessageByTimestamp(const Text& sessionID, int64_t messageTimestamp,
                               MMMessageItem_s& message) override;
  bool QueryMessagesBeforeTime(const Text& sessionID, std::vector<MMMessageItem_s*>& page, int64_t timeMs,
                               uint32_t limit) override;
  bool DeleteMessage(const Text& sessionID, const Text& messageID) override;
  bool DeleteMessages(const MessagesBySession& messages) override;
  bool DeleteExpiredMessages(const MessagesBySession& messages, int64_t before, int64_t buddyBefore,
                             const Text& buddyID) override;
  bool DeleteSessionMessages(const Text& sessionID) override;
  bool UpdateMessageState(const Text& sessionID, const Text& messageID, int32_t state) override;

  // --- Settings: network ---

  // PENDING contacts 120-121

  // --- Sessions and read marks ---

  bool AddSession(const MMSessionItem_s& session) override;
  bool UpdateSession(const MMSessionItem_s& session) override;
  void DeleteAllSessions() override;
  bool QueryAllSessions(std::vector<MMSessionItem_s*>& sessions) override;
  void DeleteSession(const Text& sessionID) override;
  bool MarkSessionAllRead(const Text& sessionID) override;
  bool MarkSessionReadInRange(const Text& sessionID, int64_t after, int64_t upTo, bool fromStart) override;

  // --- Settings: groups ---

  // PENDING contacts 129-137

  // --- Call history ---

  bool QueryAllCallHistory(std::vector<MMCallHistoryItem_s>* calls) override;
  bool DeleteAllCallHistory() override;
  bool AddCallHistory(const MMCallHistoryItem_s& call) override;
  bool DeleteCallHistory(const MMCallHistoryItem_s& call) override;
  bool UpdateCallHistory(const MMCallHistoryItem_s& call) override;
  int GetCallHistoryState() override;
  bool SetCallHistoryState(int state) override;

  // --- Huddle backgrounds ---

  // PENDING contacts 145-149

  // --- Marked messages ---

  bool QueryAllMarkMessages(std::vector<MMMarkMessageItem_s>* marks) override;
  bool DeleteAllMarkMessages() override;
  bool AddMarkMessage(const MMMarkMessageItem_s& mark) override;
  bool DeleteMarkMessage(const MMMarkMessageItem_s& mark) override;
  bool UpdateMarkMessageOption(const MMMarkMessageItem_s& mark) override;
  bool GetMarkUnreadVersion(Text& version) override;
  bool SetMarkUnreadVersion(const Text& version) override;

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

  int AddSubscribeRequest(const SubscribeRequestItem_s& request) override;
  bool DeleteSubscribeRequest(int id) override;
  bool UpdateSubscribeRequest(const SubscribeRequestItem_s& request) override;
  bool DeleteAllSubscribeRequests() override;
  bool QueryAllSubscribeRequests(std::vector<SubscribeRequestItem_s*>& requests) override;
  bool QuerySubscribeRequest(int id, SubscribeRequestItem_s& request) override;
  bool UpdateSubscribeRequestReadStatus(int id) override;
  bool MarkAllSubscribeRequestsRead() override;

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

  bool QueryThreadTimeBlocksByCategory(const Text& category,
                                       std::vector<ThreadTimeBlockItem_s>* blocks) override;
  bool MakeInsertThreadTimeBlockSQL(const ThreadTimeBlockItem_s& block, SQLExecParam& statement) override;
  bool MakeDeleteThreadTimeBlockSQL(const ThreadTimeBlockItem_s& block, SQLExecParam& statement) override;
  bool QueryThreadTimeBlocks(const Text& channel, int64_t type,
                             std::vector<ThreadTimeBlockItem_s>* blocks) override;
  bool DeleteAllThreadTimeBlocks() override;
  bool DeleteThreadTimeBlocksByChannel(const Text& channel) override;

  // --- Expired messages ---

  bool AsynQueryExpiredMessages(const std::map<int, std::vector<Text>>& sessionsByGroup,
                                const std::array<int64_t, 4>& cutOffs, IMsgDataCallBack* callback) override;

  // --- Outdated files and GIFs ---

  // PENDING contacts 313-316

  // --- Posted message reads ---

  bool AsynQueryMessagesByIDs(const std::vector<std::pair<Text, Text>>& ids, IMsgDataCallBack* callback,
                              Text& requestID, bool ensureTables) override;
  bool AsynQueryLatestMessages(const std::vector<Text>& sessionIDs, IMsgDataCallBack* callback,
                               uint32_t limit, Text& requestID) override;
  bool AsynQuerySessionMessagesByIDs(const std::map<Text, std::vector<Text>>& idsBySession,
                                     IMsgDataCallBack* callback, Text& requestID) override;
  bool AsynQueryThreads(const MsgThreadQueryParam_s& page, IMsgDataCallBack* callback,
                        Text& requestID) override;
  bool AsynQueryThreadComments(const MsgCommentQueryParam_s& page, IMsgDataCallBack* callback,
                               Text& requestID) override;
  bool AsynQueryMessagesAroundTime(const Text& sessionID, int64_t time, uint64_t count,
                                   IMsgDataCallBack* callback, Text& requestID) override;
  bool AsynQueryMessagesOfTypes(const Text& sessionID, int64_t time, uint64_t limit, int32_t direction,
                                bool orderByTimeStamp, IMsgDataCallBack* callback, Text& requestID) override;
  bool AsynQueryMessagesByIDsInTable(const std::vector<Text>& messageIDs, IMsgDataCallBack* callback,
                                     Text& requestID) override;
  bool AsynQueryMessagesWithParts(const std::vector<MsgPartsQueryItem_s>& items, IMsgDataCallBack* callback,
                                  const Text& requestID) override;
  bool AsynQueryLatestThreadComments(const MsgLatestCommentsQueryParam_s& threads, IMsgDataCallBack* callback,
                                     const Text& requestID) override;
  bool AsynQueryMessagesWithPartsKind6(const Text& tag, const std::vector<MsgPartsQueryItem_s>& items,
                                       IMsgDataCallBack* callback, const Text& requestID) override;
  bool AsynQueryMessagesWithPartsKind7(const Text& tag, const std::vector<MsgPartsQueryItem_s>& items,
                                       IMsgDataCallBack* callback, const Text& requestID) override;
  bool AsynQuerySessionExpiredMessages(const Text& sessionID, int64_t cutOff,
                                       IMsgDataCallBack* callback) override;

  // --- Settings: flags; trusted certificates ---

  // PENDING contacts 330-342

  // --- Threads ---

  bool DeleteThreadMessages(const Text& sessionID, const Text& threadID) override;
  bool ExecThreadTimeBlockSQLs(const SQLExecParams& statements) override;

  // --- Message and file search ---

  bool AsynSearchMessageIndex(const MsgIndexSearchParam_s& search, Text& requestID,
                              ISearchMSGIndexDataCallBack* callback) override;
  bool CancelOperation(const Text& requestID) override;
  bool AddMessageIndexCaches(const std::vector<MMMessageItem_s>& messages) override;
  bool DeleteMessageIndex(const Text& messageID) override;
  bool DeleteMessageIndexBefore(int64_t time) override;
  bool DeleteExpiredMessageIndex(int64_t before, int64_t buddyBefore, const Text& buddyID) override;
  bool DeleteMessageIndexes(const std::vector<Text>& messageIDs) override;
  bool UpdateMessageIndex(const MMMessageItem_s& message) override;
  bool AsynSearchFileIndex(const FileIndexSearchParam_s& search, Text& requestID,
                           ISearchFileIndexDataCallBack* callback) override;
  bool MakeMessageIndexCacheSQL(const MMMessageItem_s& message, SQLExecParams& statements) override;
  bool ExecMessageIndexCacheSQLs(const SQLExecParams& statements) override;

  // --- Settings: availability alerts ---

  // PENDING contacts 356-358

  // --- Send queue, reactions, meeting cards and reply drafts ---

  bool AsynQueryAllMessageSendInfos(IMessageSendInfoCallBack* callback) override;
  bool AddMessageSendInfo(const Text& messageID, const Text& sessionID, Dvn::Time time) override;
  bool UpdateMessageSendInfoTime(const Text& messageID, Dvn::Time time) override;
  bool DeleteMessageSendInfo(const Text& messageID) override;
  bool DeleteMessageSendInfos(const std::vector<Text>& messageIDs) override;
  bool DeleteAllMessageSendInfos() override;
  bool AsynQueryEmojiCounts(const Text& channel, Text& requestID, IEmojiCountCallBack* callback) override;
  bool AddEmojiComment(const Text& channel, const Text& messageID, const Text& emoji, int64_t firstTime,
                       bool containsMine, const Text& fileID, const Text& customName) override;
  bool ReplaceEmojiComment(const Text& channel, const Text& messageID, const Text& emoji, int64_t firstTime,
                           int64_t count, bool containsMine, const Text& fileID,
                           const Text& customName) override;
  bool DeleteMessageEmojiComments(const Text& channel, const Text& messageID) override;
  bool UpdateEmojiCommentCount(const Text& channel, const Text& messageID, const Text& emoji, int64_t count,
                               bool containsMine, bool writeContainsMine) override;
  bool Reserved370() override;
  bool Reserved371() override;
  bool Reserved372() override;
  bool Reserved373() override;
  bool AsynQueryAllMeetCardEditInfos(IMeetCardEditInfoDataCallBack* callback) override;
  bool AddMeetCardEditInfo(const MeetCardEditInfoItem_s& card) override;
  bool UpdateMeetCardEditInfo(const MeetCardEditInfoItem_s& card) override;
  bool DeleteMeetCardEditInfos(const std::vector<Text>& messageIDs) override;
  bool SetThreadSortType(int64_t sortType) override;
  bool GetThreadSortType(int64_t& sortType) override;
  bool QueryReplyDrafts(const Text& channel, std::vector<ReplyDraftItem_s>& drafts) override;
  bool SetReplyDraft(const Text& channel, const Text& thread, const Text& draft, int64_t draftTime) override;
  bool QueryAllReplyDrafts(std::vector<ReplyDraftItem_s>& drafts) override;
  bool DeleteReplyDrafts(const Text& channel) override;
  bool DeleteReplyDraftsBefore(int64_t time) override;

  // --- Encryption and migration ---

  // PENDING core 385-401

  // --- Settings: sort types ---

  // PENDING contacts 402-408

  // --- Contact and channel search ---

  bool AddBuddyIndexCaches(const std::map<Text, BuddyIndexItem_s>& buddies, Text& requestID,
                           ISQLOperationErrorCallBack* callback) override;
  bool AddChannelIndexCache(const ChannelIndexItem_s& channel) override;
  bool UpdateChannelIndexCache(const ChannelIndexItem_s& channel) override;
  bool UpdateChannelIndexCaches(const std::vector<ChannelIndexItem_s>& channels, Text& requestID,
                                ISQLOperationErrorCallBack* callback) override;
  bool AddChannelIndexCaches(const std::vector<ChannelIndexItem_s>& channels, Text& requestID,
                             ISQLOperationErrorCallBack* callback) override;
  bool AsynQueryChannelIndexCache(const Text& jid, Text& requestID,
                                  IChannelIndexCacheDataCallBack* callback) override;
  bool AsynSearchChannelIndex(const IndexSearchParam_s& search, Text& requestID,
                              ISearchChannelMemberDataCallBack* callback) override;
  bool AsynSearchContactIndex(const IndexSearchParam_s& search, Text& requestID,
                              ISearchChannelMemberDataCallBack* callback) override;
  bool AsynSearchChannelsByMember(const Text& memberKey, Text& requestID,
                                  ISearchChannelMemberDataCallBack* callback) override;
  bool AddContactIndexPending(const ContactIndexPendingItem_s& change) override;
  bool UpdateContactIndexPending(const ContactIndexPendingItem_s& change) override;
  bool DeleteContactIndexPending(const Text& buddyID) override;
  bool QueryContactIndexPending(const Text& buddyID, ContactIndexPendingItem_s& change) override;
  bool QueryAllContactIndexPendings(std::vector<ContactIndexPendingItem_s*>& changes) override;
  bool SetHasIndexContact(int64_t value) override;
  bool GetHasIndexContact(int64_t& value) override;
  int32_t GetIndexDBState() override;

  // --- Encryption of whole files ---

  // PENDING core 426-430

  // --- Settings: apps ---

  // PENDING contacts 431-432

  // --- Missed calls ---

  bool AddMissedCall(const MissedCallItem_s& call) override;
  bool UpdateMissedCallUnread(const Text& messageID) override;
  bool UpdateMissedCallsUnread(const std::list<Text>& messageIDs) override;
  bool UpdateSessionMissedCallsUnread(const Text& sessionID) override;
  bool DeleteSessionMissedCalls(const Text& sessionID) override;
  bool AsynQueryAllMissedCalls(IMissedCallDataCallBack* callback) override;

  // --- Folders, frequent sessions, mention groups and shared spaces ---

  // PENDING contacts 439-486

  // --- Database paths ---

  // PENDING core 487-490

  // --- Drafts ---

  bool AsynQueryAllDrafts(IDraftReadCallBack* callback) override;
  bool AsynWriteDrafts(const std::list<DraftItem_s>& drafts, IDraftWriteCallBack* callback) override;
  bool QueryAllDrafts(std::list<DraftItem_s>& drafts) override;
  bool QuerySessionDrafts(const Text& sessionID, std::list<DraftItem_s>& drafts) override;
  bool QueryDraft(const Text& sessionID, const Text& threadID, int32_t unused, DraftItem_s& draft) override;
  bool QueryDraftByID(const Text& draftID, DraftItem_s& draft) override;
  bool StoreMessageDraft(const DraftItem_s& draft) override;
  bool DeleteDrafts(const std::list<DraftItem_s>& drafts) override;
  bool DeleteSessionDrafts(const Text& sessionID) override;
  bool DeleteDraft(const Text& sessionID, const Text& threadID) override;
  bool DeleteDraftByID(const Text& draftID) override;

  // --- Passphrase ---

  // PENDING core 502

  // --- Settings: compatibility and clean-up ---

  // PENDING contacts 503-511

  // --- Session tabs ---

  // PENDING contacts 512-515

  // --- The listener, and what the module client calls ---

  // PENDING core

  // --- Presence text ---

  // PENDING contacts 524

  // --- Names of the per-session tables; rows of the message and file indexes ---

  bool GetMsgTableName(const Text& sessionID, Text& name) override;
  bool GetMsgExtTableName(const Text& msgTableName, Text& name) override;
  bool GetMsgE2ETableName(const Text& msgTableName, Text& name) override;
  bool GetMsgPreviewTableName(const Text& msgTableName, Text& name) override;
  bool GetMsgQappTableName(const Text& msgTableName, Text& name) override;
  // These are queued on the index runner.
  virtual bool AddMessageIndexCache(const MMMessageItem_s& message);
  virtual bool AddFileIndexCache(const MMWebFileInfoItem_s& file);
  // These two store neither channel nor owner.
  virtual bool AddFileIndexCacheByName(const MMFileItem_s& file);
  virtual bool AddFileIndexCaches(const std::vector<MMWebFileInfoItem_s>& files);
  virtual bool DeleteFileIndexCache(const Text& fileID);
  virtual bool DeleteFileIndexCaches(const std::vector<Text>& fileIDs);

 private:
  ChatTables& Tables() { return tables_; }
  // Whether an account's files are open.
  bool IsOpen() const;

  SQLConnectionMgr* StoreConnections() override;
  SQLOperationRunner* StoreRunner() override { return &runner_; }
  SQLOperationRunner* StoreIndexRunner() override { return &indexRunner_; }
  SQLOperationSink* StoreErrorSink() override { return errorSink_.get(); }
  SQLOperationRunner* StoreEncryptionRunner() override { return encryptionRunner_.get(); }

  std::unique_ptr<IMTableMgr> manager_;
  ChatTables& tables_;
  SQLOperationRunnerImp runner_{RunnerKind::kChat};
  SQLOperationRunnerImp indexRunner_{RunnerKind::kChatIndex};
  std::unique_ptr<SQLOperationRunnerImp> encryptionRunner_;
  Ref<SQLOperationSink> errorSink_;
  StoreRegistration registration_{DBType::kChat, this};
};

}  // namespace qoro_data
