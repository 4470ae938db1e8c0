/*
 * Gives the host one wide interface to an account's stored contacts, groups, messages, files,
 * settings, drafts and search. Init opens the account's files, Uninit closes them and silences the
 * host's callbacks, and Term also ends the worker threads, which StartRunners brings back. Answers
 * come back in an out parameter or through a callback, while the private SQLStore side hands
 * runners, error sink and callback scope to the storage layer. A message's row and its index are
 * written separately, so a map under a mutex remembers the messages whose index must be set again
 * to what is stored.
 */
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "chat/manager/chat_files.h"
#include "chat/tables/chat_tables.h"
#include "chat/tables/settings/setting.h"
#include "qdata/chat/messenger_data.h"
#include "storage/data_object.h"
#include "storage/runner/runner.h"

namespace qoro_data {

// The chat data object. Its operations are described at the interface and defined by topic under operations/.
class CQoroMobileMessageData final : public DataObjectWith<IQoroMobileMessageData>,
                                     public IMMMessageDataSink,
                                     private SQLStore {
 public:
  // tables_ is a reference, so the constructor has to bind it in its initializer list, and it
  // stays bound to that ChatTables for the whole life of the object. Members are set up in the
  // order of their declaration, whatever order the list has: manager_ is ready by then, the
  // runners are not.
  CQoroMobileMessageData();
  // Members are destroyed in reverse order of declaration: registration_ first, then the reindex
  // state, callbacks_ and the runners. Work still running on a worker thread could reach a map or
  // a mutex that is already gone, so the threads have to be ended, as Term does, before the
  // destructor's body is left.
  ~CQoroMobileMessageData();

  // --- Transactions, life cycle and the engine's objects ---

  bool BeginTransaction() override;
  // Ends what BeginTransaction opened and makes its writes permanent. A begin that succeeded needs
  // either this or RollbackTransaction on each path out, error paths too, or its writes stay
  // pending.
  bool CommitTransaction() override;
  void ReportSQLStatistics() override;
  // Silences the host's callbacks, so a query still under way no longer reports to the host. The
  // worker threads keep running; Term is the call that ends them as well.
  void Uninit() override;
  void NotifyAppInActive() override;
  IMTableMgr* GetIMTableMgr() override;
  SQLOperationRunner* GetSQLOperationRunner() override;
  SQLOperationRunner* GetIndexSQLOperationRunner() override;
  SQLOperationRunner* GetEncSQLOperationRunner() override;
  SQLOperationSink* GetSQLiteErrorHandler() override;
  bool RollbackTransaction() override;
  // A second Init closes the open account by way of Close and not Uninit, so the files change
  // while the host's callbacks go on. After Term the worker threads are gone until StartRunners is
  // called.
  bool Init(const IMTableMgrInitParam& params) override;
  uint32_t GetIMTableMgrStatus() override;
  bool IsIndexDBNeedRebuild() override;
  // A call of its own, so the mark can stay up until a rebuild has really finished. Clearing it
  // earlier would lose the need for one if the rebuild broke off.
  void ClearIndexDBNeedRebuild() override;
  Text GetUserDataFolder() override;
  Text GetEmptyString() override;
  void NoOp() override;

  // --- Contacts ---

  bool AddOrUpdateBuddies(const MMBuddyItem_s& buddy, bool addToIndex) override;
  // removeFromIndex has the opposite sense to the addToIndex of AddOrUpdateBuddies: true asks for
  // the contact to leave the index here and to enter it there. A flag copied from one call to the
  // other compiles and asks for the reverse. One contact is passed per call.
  bool UpdateBuddies(const MMBuddyItem_s& buddy, bool removeFromIndex) override;
  bool QueryBuddyByPhoneNo(const Text& phoneNo, MMBuddyItem_s& out) override;
  bool QueryAllBuddies(std::vector<MMBuddyItem_s*>& out) override;
  bool HasBuddyVCardIndex() override;
  bool GetBuddyCount(int64_t& count) override;
  // The rows arrive through the callback, so the returned bool cannot speak for them. The callback
  // is passed as a raw pointer: its object has to stay alive until it has been called or Uninit
  // has silenced it.
  bool AsynQueryAllBuddies(IBuddyDataCallBack* callback) override;
  bool QueryTopBuddiesByVCardTime(int64_t limit, std::vector<MMBuddyItem_s*>& out) override;
  bool DeleteBuddyByPhoneNo(const Text& phoneNo) override;
  bool DeleteBuddyByJid(const Text& jid) override;
  bool DeleteAllBuddies() override;

  // --- Contact groups ---

  int AddBuddyGroup(const MSGBuddyGroupItem_s& group) override;
  bool UpdateBuddyGroup(const MSGBuddyGroupItem_s& group) override;
  bool QueryAllBuddyGroups(std::vector<MSGBuddyGroupItem_s*>& out) override;
  bool DeleteBuddyGroup(uint32_t id) override;
  bool DeleteAllBuddyGroups() override;
  // The ID is unsigned while AddBuddyGroup answers with an int. A negative answer passed on
  // unchecked converts silently: -1 arrives here as 4294967295.
  bool DeleteBuddyGroupMembersByGroup(uint32_t id) override;
  // The result is an int, not the bool of the calls around it. In an if statement any nonzero
  // value counts as true, so -1 passes just as 1 does; compare it with the value you mean.
  int ReplaceBuddyGroupTransition(const MSGBuddyGroupItem_s& group) override;
  bool DeleteBuddyGroupTransition(uint32_t id) override;
  bool DeleteBuddyGroupTransitions(const std::vector<uint32_t>& ids) override;
  bool QueryBuddyGroupTransitions(const std::vector<uint32_t>& ids,
                                  std::vector<MSGBuddyGroupItem_s*>& out) override;
  bool QueryAllBuddyGroupTransitions(std::vector<MSGBuddyGroupItem_s*>& out) override;
  bool DeleteAllBuddyGroupTransitions() override;
  bool ReplaceBuddyGroupMemberTransition(const BuddyGroupMemberTransitionItem_s& change) override;
  bool QueryBuddyGroupMemberTransitions(const std::vector<uint32_t>& ids,
                                        BuddyGroupMemberTransitions& out) override;
  bool QueryAllBuddyGroupMemberTransitions(BuddyGroupMemberTransitions& out) override;
  bool DeleteAllBuddyGroupMemberTransitions() override;
  bool AddBuddyGroupMember(uint32_t id, const Text& buddyID) override;
  // The IDs come as a set, so a member named twice by the caller is already one entry here.
  // DeleteBuddyGroupMembers takes a vector, in which duplicates survive.
  bool AddBuddyGroupMembers(uint32_t id, const std::set<Text>& buddyIDs) override;
  bool DeleteBuddyGroupMember(uint32_t id, const Text& buddyID) override;
  bool DeleteBuddyGroupMembers(uint32_t id, const std::vector<Text>& buddyIDs) override;
  bool QueryBuddyGroupMembers(uint32_t id, std::set<Text>& out) override;
  bool AsynQueryAllBuddyGroupMembers(IBuddyGroupMemberDataCallBack* callback) override;

  // --- Chat groups and their members ---

  bool AddGroup(const MMGroupItem_s& group, bool addToIndex) override;
  bool UpdateGroup(const MMGroupItem_s& group) override;
  bool UpdateAllGroupsHash(const Text& hash) override;
  bool QueryGroup(const Text& groupID, MMGroupItem_s& out) override;
  bool QueryAllGroups(std::vector<MMGroupItem_s*>& out) override;
  bool GetGroupHash(Text& hash) override;
  bool SetGroupHash(const Text& hash) override;
  // Pairs with SetGroupHashToGroupKV, as GetGroupHash does with SetGroupHash. Keep reader and
  // writer from the same pair: nothing here promises that both pairs share one stored value.
  bool GetGroupHashFromGroupKV(Text& hash) override;
  bool SetGroupHashToGroupKV(const Text& hash) override;
  bool GetArchiveGroupHash(Text& hash) override;
  bool SetArchiveGroupHash(const Text& hash) override;
  bool DeleteGroup(const Text& groupID) override;
  bool DeleteAllGroups() override;
  bool AddGroupMember(const Text& groupID, const Text& buddyID, int64_t jointime) override;
  bool AddGroupMembers(const Text& groupID, const std::vector<GroupMemberItem_s>& members) override;
  bool UpdateGroupMember(const Text& groupID, const GroupMemberItem_s& member) override;
  bool DeleteGroupMembersByGroup(const Text& groupID) override;
  bool DeleteAllGroupMembers() override;
  bool DeleteGroupMember(const Text& groupID, const Text& buddyID) override;
  bool DeleteGroupMembers(const Text& groupID, const std::vector<Text>& buddyIDs) override;
  // The map holds one entry per key and runs in key order, so the order in which members joined
  // has to be taken from the items and not from the iteration.
  bool QueryGroupMembers(const Text& groupID, std::map<Text, GroupMemberItem_s>& out) override;
  bool AsynQueryGroupsOfBuddy(const Text& buddyID, IGroupMemberDataCallBack* callback) override;
  bool AsynQueryGroupMembersOfGroup(const Text& groupID, IGroupMemberDataCallBack* callback) override;
  bool AsynQueryGroupMembers(const std::vector<Text>& groupIDs, IGroupMemberDataCallBack* callback) override;

  // --- Files of messages ---

  SQLExecParam MakeAddFileSQLParam(const MMFileItem_s& file) override;
  // Reports a bool, where MakeAddFileSQLParam gives the caller the statement itself. The latter
  // suits a caller that wants to run the file's row in one batch with other statements.
  bool AddFile(const MMFileItem_s& file) override;
  bool UpdateFile(const MMFileItem_s& file) override;
  // One file is found by the message ID together with its index within the message.
  // DeleteFilesByMessage takes no index and so is not limited to a single file.
  bool DeleteFile(const Text& messageID, int64_t fileIndex) override;
  bool DeleteFilesByMessage(const Text& messageID) override;
  bool DeleteFilesBySession(const Text& sessionID) override;
  bool DeleteFilesByMessages(const std::vector<Text>& messageIDs) override;
  bool DeleteFilesByWebFileID(const Text& webFileID) override;
  bool QueryFilesByMessageID(const Text& messageID, std::vector<MMFileItem_s>& out) override;
  // A page is set by a time bound and a row count, with no offset. The next page has to be asked
  // for with a bound taken from the rows already read; with a limit of 50, 120 files take at least
  // three calls.
  bool QueryFilesBySession(std::vector<MMFileItem_s>& out, const Text& sessionID, int64_t beforeTime,
                           uint32_t limit) override;
  bool QueryFilesBySessionAndType(std::vector<MMFileItem_s>& out, const Text& sessionID,
                                  const std::set<int32_t>& types, int64_t beforeTime,
                                  uint32_t limit) override;
  // sentByMe, beforeTime and limit are integers of different widths that convert into one another.
  // Arguments in the wrong order still compile, with a warning at best, and the query then filters
  // by the wrong numbers.
  bool QueryFilesSentByMe(std::vector<MMFileItem_s>& out, const std::set<int32_t>& types, int32_t sentByMe,
                          int64_t beforeTime, uint32_t limit) override;
  bool QueryFilesByType(std::vector<MMFileItem_s>& out, const std::set<int32_t>& types, int64_t beforeTime,
                        uint32_t limit) override;
  bool QueryFilesBeforeTime(std::vector<MMFileItem_s>& out, int64_t beforeTime, uint32_t limit) override;
  bool QueryFilesByWebFileID(std::vector<MMFileItem_s>& out, const Text& webFileID) override;
  bool QueryFileByWebFileIDAndSession(std::vector<MMFileItem_s>& out, const Text& sessionID,
                                      const Text& webFileID) override;
  bool QueryFilesByWebFileIDs(std::vector<MMFileItem_s>& out, const Text& sessionID,
                              const std::vector<Text>& webFileIDs) override;
  bool AsynQuerySharedFilePaths(const Text& tag, const Text& folderPrefix,
                                IShareFileDataCallBack* callback) override;

  // --- At-events ---

  bool AddAtEvent(const MMAtEventItem_s& event) override;
  bool AsynQueryAtEvents(IAtEventDataCallBack* callback) override;
  bool DeleteAtEventByMessage(const Text& messageID) override;
  bool DeleteAtEventsBySession(const Text& sessionID) override;
  bool DeleteAtEventsBeforeTime(int64_t time) override;
  // Session first, thread second. Both are Text, so swapped arguments compile and would match
  // another thread or none.
  bool DeleteAtEventsByThread(const Text& sessionID, const Text& threadID) override;

  // --- Contact bits ---

  bool AddAsyncBuddy(const AsyncBuddyItem_s& buddy) override;
  bool AsynQueryAllAsyncBuddies(IAsyncBuddyDataCallBack* callback) override;

  // --- Search history ---

  bool AsynQuerySearchHistory(ISearchHistoryDataCallBack* callback) override;
  bool AddSearchHistory(const MMSearchItem_s& search) override;
  // The insert time is the sole handle on an entry, so two searches stored with the same time
  // cannot be told apart by this call.
  bool DeleteSearchHistory(const int64_t& insertTime) override;
  bool DeleteAllSearchHistory() override;

  // --- Messages ---

  bool MakeInsertMessageSQL(const MMMessageItem_s& message, SQLExecParams& statements) override;
  // The statements are handed back through the last parameter for the caller to run. The plural
  // matters: besides its main table a session has others for extensions, end-to-end data, previews
  // and apps, so a message can need more than one statement, and they belong together.
  bool MakeReplaceMessageSQL(const MMMessageItem_s& message, SQLExecParams& statements) override;
  bool InsertMessage(const MMMessageItem_s& message) override;
  // replaceExtensions is a pointer and so has three states: null, false and true. Test the pointer
  // before reading the value, and keep null as a case of its own, since it is how a caller can
  // leave the question open.
  bool UpdateMessage(const MMMessageItem_s& message, bool dropEmptyE2EPart,
                     const bool* replaceExtensions) override;
  bool DeleteMessageImagePreview(const MMMessageItem_s& message) override;
  bool UpdateMessageLastEmojiTime(const Text& sessionID, const Text& messageID, int64_t time) override;
  bool SaveMessageE2EPart(const Text& sessionID, const Text& messageID,
                          const MsgE2EPartItem_s& part) override;
  // Sessions have message tables of their own, so a message ID does not lead to a row without its
  // session. ensureTable is the caller's word on making sure of that table first, which matters
  // for a session that has none yet.
  bool QueryMessage(const Text& sessionID, const Text& messageID, MMMessageItem_s& message,
                    bool ensureTable) override;
  bool QueryMessageByTimestamp(const Text& sessionID, int64_t messageTimestamp,
                               MMMessageItem_s& message) override;
  // limit is unsigned, so a -1 meant as "no limit" is not refused but arrives as 4294967295.
  // timeMs is named in milliseconds; a value in seconds would lie about a thousand times too
  // early.
  bool QueryMessagesBeforeTime(const Text& sessionID, std::vector<MMMessageItem_s*>& page, int64_t timeMs,
                               uint32_t limit) override;
  bool DeleteMessage(const Text& sessionID, const Text& messageID) override;
  // Takes the messages grouped by session, in the same type as NoteMessagesWritten. A bulk delete
  // can thus report its whole argument at once to the reindex state, for which a deleted row
  // counts as a written one.
  bool DeleteMessages(const MessagesBySession& messages) override;
  // before and buddyBefore are neighbours of the same type, so a swap compiles and applies each
  // cut-off to the other's messages. DeleteExpiredMessageIndex takes the same two times and buddy
  // ID for the search index.
  bool DeleteExpiredMessages(const MessagesBySession& messages, int64_t before, int64_t buddyBefore,
                             const Text& buddyID) override;
  bool DeleteSessionMessages(const Text& sessionID) override;
  bool UpdateMessageState(const Text& sessionID, const Text& messageID, int32_t state) override;

  // --- Settings: network ---

  bool SetConnectPrimaryDomainWifiSSID(const Text& ssid) override;
  // The value comes back through the parameter and the bool says whether that worked, a pattern
  // many getters below share. Test the bool first: on false the text may be no more than what the
  // caller put in.
  bool GetConnectPrimaryDomainWifiSSID(Text& ssid) override;

  // --- Sessions and read marks ---

  bool AddSession(const MMSessionItem_s& session) override;
  bool UpdateSession(const MMSessionItem_s& session) override;
  // No result comes back, unlike from AddSession and UpdateSession. A caller that depends on the
  // rows being gone has to query for them.
  void DeleteAllSessions() override;
  bool QueryAllSessions(std::vector<MMSessionItem_s*>& sessions) override;
  void DeleteSession(const Text& sessionID) override;
  bool MarkSessionAllRead(const Text& sessionID) override;
  // The two bounds are both int64_t, so a swapped pair compiles. It then describes a range that
  // holds nothing, for instance after 200 and upTo 100.
  bool MarkSessionReadInRange(const Text& sessionID, int64_t after, int64_t upTo, bool fromStart) override;

  // --- Settings: groups ---

  bool GetExpandedGroups(std::vector<Text>& out) override;
  bool GetExpandedGroupChats(std::vector<Text>& out) override;
  bool SetExpandedGroup(const Text& groupID, bool expanded) override;
  bool SetExpandedGroupChat(const Text& groupID, bool expanded) override;
  bool ClearExpandedGroups() override;
  bool ClearExpandedGroupChats() override;
  bool GetGroupOptions(std::map<Text, int32_t>& out) override;
  // The option is unsigned here but int32_t in GetGroupOptions and SetGroupOptions. Values with
  // the top bit set look different on the two sides: -1 as int32_t is 4294967295 once converted to
  // uint32_t, so compare them in one type.
  bool GetGroupOption(const Text& groupID, uint32_t& option) override;
  bool SetGroupOptions(const Text& groupID, int32_t option) override;

  // --- Call history ---

  bool QueryAllCallHistory(std::vector<MMCallHistoryItem_s>* calls) override;
  bool DeleteAllCallHistory() override;
  bool AddCallHistory(const MMCallHistoryItem_s& call) override;
  bool DeleteCallHistory(const MMCallHistoryItem_s& call) override;
  bool UpdateCallHistory(const MMCallHistoryItem_s& call) override;
  // The state is the return value itself, with no separate sign of failure. A caller cannot tell a
  // failed read from a stored state of the same number.
  int GetCallHistoryState() override;
  bool SetCallHistoryState(int state) override;

  // --- Huddle backgrounds ---

  bool QueryAllHuddleViewBgs(std::vector<HuddleViewBgItem_s>* out) override;
  bool DeleteAllHuddleViewBgs() override;
  bool AddHuddleViewBg(const HuddleViewBgItem_s& background) override;
  bool DeleteHuddleViewBg(const Text& fileID) override;
  bool UpdateHuddleViewBg(const HuddleViewBgItem_s& background) override;

  // --- Marked messages ---

  bool QueryAllMarkMessages(std::vector<MMMarkMessageItem_s>* marks) override;
  bool DeleteAllMarkMessages() override;
  bool AddMarkMessage(const MMMarkMessageItem_s& mark) override;
  bool DeleteMarkMessage(const MMMarkMessageItem_s& mark) override;
  bool UpdateMarkMessageOption(const MMMarkMessageItem_s& mark) override;
  bool GetMarkUnreadVersion(Text& version) override;
  bool SetMarkUnreadVersion(const Text& version) override;

  // --- Private store and generic settings ---

  bool QueryPrivateStoreItems(const PrivateStoreItemIndex_s& category,
                              std::vector<PrivateStoreItem_s>* out) override;
  bool DeletePrivateStoreItem(const PrivateStoreItemIndex_s& category) override;
  bool AddPrivateStoreItem(const PrivateStoreItem_s& item) override;
  bool DeletePrivateStoreItemByID(const Text& id) override;
  bool UpdatePrivateStoreItem(const PrivateStoreItem_s& item) override;
  // Returns the value directly, so a missing row cannot be told from a stored value equal to the
  // default. GetKeyValueEx keeps the two apart by giving a bool and writing the text to a
  // parameter.
  int GetKeyValue(const Text& section, const Text& key) override;
  bool SetKeyValue(const Text& section, const Text& key, int32_t value) override;
  bool GetKeyValueEx(const Text& section, const Text& key, Text& value) override;
  bool SetKeyValueEx(const Text& section, const Text& key, const Text& value) override;
  bool AsynQueryPrivateStoreItems(const PrivateStoreItemIndex_s& category,
                                  IPrivateStoreDataCallBack* callback) override;
  // The receiver is passed by value, so the call has a copy of its own and the caller need not
  // keep the original alive. Whatever that copy refers to still has to live until the answer
  // comes.
  bool AsynQueryPrivateStoreItemsEx(const PrivateStoreItemIndex_s& category,
                                    PrivateStoreItemsCallBack callback) override;
  // done takes no arguments, so it can tell the caller that the work is over but not how it went.
  // An empty std::function must be tested for before it is called, as calling it throws
  // std::bad_function_call.
  bool ReplacePrivateStoreItems(const PrivateStoreItemIndex_s& category,
                                const std::vector<PrivateStoreItem_s>& items,
                                std::function<void()> done) override;
  bool GetLastDNDSetting(DNDTime& from, DNDTime& to) override;
  bool SetLastDNDSetting(const DNDTime& from, const DNDTime& to) override;

  // --- Link previews ---

  bool QueryAllLinkPreviews(std::list<LinkPreviewItem_s>& out) override;
  bool AsynQueryAllLinkPreview(ILinkPreviewDataCallBack* callback) override;
  bool DeleteLinkPreview(const Text& url) override;
  bool AddLinkPreview(const LinkPreviewItem_s& preview) override;
  bool RemoveLinkPreview(const Text& url) override;
  bool UpdateLinkPreview(const LinkPreviewItem_s& preview) override;

  // --- Settings: blocked users, muted sessions, the client and stickers ---

  bool GetBlockedUsers(std::vector<Text>& out) override;
  bool ClearBlockedUsers() override;
  bool AddBlockedUser(const Text& userID) override;
  bool RemoveBlockedUser(const Text& userID) override;
  int GetBlockedUsersState() override;
  bool SetBlockedUsersState(int32_t state) override;
  bool GetBlockedUsersVersion(Text& version) override;
  bool SetBlockedUsersVersion(const Text& version) override;
  // An unordered_set has no fixed order, so lists shown to a user need sorting first. A session
  // that is muted twice appears once.
  bool GetMutedSessions(std::unordered_set<Text>& out) override;
  bool AddMutedSession(const Text& sessionID) override;
  bool RemoveMutedSessions(const Text& sessionID) override;
  bool GetLastForceSyncGroupTime(const Text& key, Dvn::Time& time) override;
  bool SetLastForceSyncGroupTime(const Text& key, Dvn::Time time) override;
  bool DeleteLastForceSyncGroupTime(const Text& key) override;
  bool GetClientResource(Text& resource) override;
  bool SetClientResource(const Text& resource) override;
  bool GetClientClassifications(Text& classifications) override;
  bool SetClientClassifications(const Text& classifications) override;
  bool GetLastUsedRobotCommand(Text& command) override;
  bool SetLastUsedRobotCommand(const Text& command) override;
  bool SetMyAccountList(const Text& accounts) override;
  bool GetMyAccountList(Text& accounts) override;
  bool DeleteMyAccountList() override;
  bool SetMySignatureCfg(const Text& configuration) override;
  bool GetMySignatureCfg(Text& configuration) override;
  bool SetMyWorkLocation(const Text& location) override;
  bool GetMyWorkLocation(Text& location) override;
  bool GetPrivateStickers(std::vector<Text>& out) override;
  bool ClearPrivateStickers() override;
  bool AddPrivateSticker(const Text& stickerID) override;
  bool RemovePrivateSticker(const Text& stickerID) override;
  int GetPrivateStickersState() override;
  bool SetPrivateStickersState(int32_t state) override;

  // --- Custom emojis ---

  bool QueryAllCustomEmojis(ICustomEmojiDataCallBack* callback) override;
  bool ReplaceCustomEmojis(const std::list<CustomEmojiItem_s>& emojis) override;
  bool AddCustomEmoji(const CustomEmojiItem_s& emoji) override;
  bool DeleteCustomEmoji(const Text& fileID) override;

  // --- Settings: notifications, window and presence ---

  bool GetSystemNotificationData(const Text& key) override;
  // The reading side has no out parameter: GetSystemNotificationData returns the flag itself, so a
  // key that was never set cannot be told from a stored flag of the same value.
  // GetStarMsgEverUsed, GetMyNotesEverUsed and GetRecentChatOption have the same form.
  bool SetSystemNotificationData(const Text& key, bool flag) override;
  bool GetChatWndSize(int32_t& width, int32_t& height) override;
  bool SetChatWndSize(int32_t width, int32_t height) override;
  bool SetPresence(int32_t presence) override;
  bool SetPresenceSaySay(const Text& text) override;
  bool GetPresence(int32_t& presence) override;
  bool GetPresenceText(Text& text) override;
  bool GetPresenceSaySay(Text& text) override;
  bool GetTmpPresence(TmpPresenceInfo_s& out) override;
  bool SetTmpPresence(const TmpPresenceInfo_s& presence) override;
  bool GetMarkAsDeletedSessions(std::set<Text>& out) override;
  bool ClearMarkAsDeletedSessions() override;
  bool AddMarkAsDeletedSession(const Text& sessionID) override;
  bool RemoveMarkAsDeletedSession(const Text& sessionID) override;
  bool SetInt64KeyValue(const Text& key, int64_t value) override;
  // Carries the full 64 bits, where GetKeyValue returns an int. A time in milliseconds such as
  // 1700000000000 fits here but exceeds 2147483647, the largest 32-bit signed value.
  bool GetInt64KeyValue(const Text& key, int64_t& value) override;
  bool SetKeyValueMM(const Text& key, const Text& value) override;
  bool GetKeyValueMM(const Text& key, Text& value) override;

  // --- Subscribe requests ---

  int AddSubscribeRequest(const SubscribeRequestItem_s& request) override;
  bool DeleteSubscribeRequest(int id) override;
  bool UpdateSubscribeRequest(const SubscribeRequestItem_s& request) override;
  bool DeleteAllSubscribeRequests() override;
  bool QueryAllSubscribeRequests(std::vector<SubscribeRequestItem_s*>& requests) override;
  bool QuerySubscribeRequest(int id, SubscribeRequestItem_s& request) override;
  // No status is passed, so the new value is fixed by the method. A caller that wants to write
  // another one has UpdateSubscribeRequest, which takes the whole item.
  bool UpdateSubscribeRequestReadStatus(int id) override;
  bool MarkAllSubscribeRequestsRead() override;

  // --- End-to-end keys ---

  IMSGE2EKeyMgr* GetE2EKeyMgr() override;

  // --- Settings: options ---

  bool SetWebOptions2(const Text& key, int64_t options) override;
  bool GetWebOptions2(const Text& key, int64_t& options) override;
  bool SetWebOptions3(const Text& key, int64_t options) override;
  bool GetWebOptions3(const Text& key, int64_t& options) override;
  bool SetPinMessageOption(int64_t option) override;
  bool GetPinMessageOption(int64_t& option) override;
  bool SetWebIMOption(int64_t option) override;
  bool GetWebIMOption(int64_t& option) override;
  bool SetIMOptions(const Text& options) override;
  bool GetIMOptions(Text& options) override;
  bool SetFeatureOption(int64_t option) override;
  bool GetFeatureOption(int64_t& option) override;
  bool SetFeatureOptionToGroupKV(int64_t option) override;
  bool GetFeatureOptionFromGroupKV(int64_t& option) override;
  bool SetWebPbStr(const Text& key, const Text& value) override;
  bool GetWebPbStr(const Text& key, Text& value) override;
  bool SetWebExStr(const Text& key, const Text& value) override;
  bool GetWebExStr(const Text& key, Text& value) override;
  bool SetMessageDraft(const Text& sessionID, const Text& draft) override;
  // The map has one text per session and cannot hold two drafts of the same session. Drafts that
  // belong to a thread or have an ID of their own go through the DraftItem_s calls further down.
  bool GetMessageDrafts(std::map<Text, Text>& out) override;
  bool SetChatPromoteAfterMeetingTime(int64_t time) override;
  bool GetChatPromoteAfterMeetingTime(int64_t& time) override;

  // --- Web files, shares and downloads ---

  bool AddWebFileInfo(const MMWebFileInfoItem_s& file, bool addToIndex) override;
  bool UpdateWebFileInfo(const MMWebFileInfoItem_s& file) override;
  bool DeleteWebFileInfo(const Text& webFileID) override;
  bool QueryWebFileInfo(const Text& webFileID, MMWebFileInfoItem_s& out) override;
  // Filters by extension, channel and time, but not by owner. QueryWebFilesByOwner adds an owner
  // to the same filters, while QueryWebFilesNotOwnedBy takes the owner to leave out and has no
  // channel list.
  bool QueryWebFilesByState(std::vector<MMWebFileInfoItem_s>& out, const std::set<Text>& exts,
                            const std::vector<int64_t>& channels, int64_t beforeTime,
                            uint32_t limit) override;
  bool QueryWebFilesByOwner(std::vector<MMWebFileInfoItem_s>& out, const Text& owner,
                            const std::set<Text>& exts, const std::vector<int64_t>& channels,
                            int64_t beforeTime, uint32_t limit) override;
  bool QueryWebFilesNotOwnedBy(std::vector<MMWebFileInfoItem_s>& out, const Text& owner,
                               const std::set<Text>& exts, int64_t beforeTime, uint32_t limit) override;
  bool QueryWebFilesByWebFileID(std::vector<MMWebFileInfoItem_s>& out, const Text& webFileID,
                                int64_t beforeTime, uint32_t limit) override;
  bool DeleteAllWebFileInfos() override;
  bool AddFileShareInfo(const MMFileShareInfoItem_s& share) override;
  // The share is const, so nothing is written back into it: the bool is the entire answer. To read
  // the stored shares, use the two queries below that fill a vector.
  bool QueryFileShareInfo(const MMFileShareInfoItem_s& share) override;
  bool UpdateFileShareInfo(const MMFileShareInfoItem_s& share) override;
  bool DeleteFileShareInfo(const MMFileShareInfoItem_s& share) override;
  bool DeleteFileShareInfosByWebFileID(const Text& webFileID) override;
  bool QueryFileShareInfosByWebFileID(std::vector<MMFileShareInfoItem_s>& out, const Text& webFileID,
                                      int64_t beforeTime, uint32_t limit) override;
  bool QueryFileShareInfosBySharedTo(std::vector<MMFileShareInfoItem_s>& out, const Text& shareTo,
                                     const std::set<Text>& exts, int64_t beforeTime, uint32_t limit) override;
  bool AddFileDownloadInfo(const MMFileDownloadInfoItem_s& download) override;
  bool UpdateFileDownloadInfo(const MMFileDownloadInfoItem_s& download) override;
  bool DeleteFileDownloadInfo(const Text& webFileID) override;
  bool QueryFileDownloadInfo(const Text& webFileID, MMFileDownloadInfoItem_s& out) override;
  bool QueryFileSyncHistoryBlocks(const Text& jid, std::vector<FileSyncHistoryBlock_s>& out) override;
  bool AddFileSyncHistoryBlock(const Text& jid, const FileSyncHistoryBlock_s& block) override;
  bool DeleteFileSyncHistoryBlocks(const Text& jid,
                                   const std::vector<FileSyncHistoryBlock_s>& blocks) override;
  bool UpdateFileSyncHistoryBlock(const Text& jid, const FileSyncHistoryBlock_s& block) override;

  // --- Settings: generic and of contact groups ---

  bool SetKeyValueMM2(const Text& key, const Text& value) override;
  bool GetKeyValueMM2(const Text& key, Text& value) override;
  bool ClearKeyValueMM(const Text& key) override;
  bool SetBuddyGroupKeyValue(const Text& key, const Text& value) override;
  bool GetBuddyGroupKeyValue(const Text& key, Text& value) override;
  bool DeleteBuddyGroupKeyValue(const Text& key) override;
  bool SetBuddyGroupKeyValue2(const Text& key, const Text& value) override;
  bool GetBuddyGroupKeyValue2(const Text& key, Text& value) override;

  // --- GIFs ---

  bool AddGiphyInfo(const GiphyInfoItem_s& gif) override;
  bool UpdateGiphyInfo(const GiphyInfoItem_s& gif) override;
  bool DeleteGiphyInfo(const Text& giphyID) override;
  bool QueryGiphyInfo(const Text& giphyID, GiphyInfoItem_s& out) override;
  bool QueryAllGiphyInfos(std::vector<GiphyInfoItem_s*>& out) override;
  bool DeleteGiphyInfos(const std::vector<Text>& giphyIDs) override;
  // The list and its time are stored by one call and come back together from GetHotGiphyList, so a
  // reader can judge how old the list is. std::list keeps the caller's order, which a set would
  // lose.
  bool SetHotGiphyList(const std::list<Text>& giphyIDs, Dvn::Time time) override;
  bool GetHotGiphyList(std::list<Text>& giphyIDs, Dvn::Time& time) override;

  // --- Settings: recent chats ---

  bool GetRecentChatOption() override;
  // There is no argument, so a caller cannot use this to switch the option off again.
  bool SetRecentChatOption() override;

  // --- Thread time blocks ---

  bool QueryThreadTimeBlocksByCategory(const Text& category,
                                       std::vector<ThreadTimeBlockItem_s>* blocks) override;
  // Prepares one statement without promising that it was run: the bool tells whether `statement`
  // was filled. The caller collects such statements and passes them to ExecThreadTimeBlockSQLs.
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

  bool AsynQueryOutdatedFiles(const std::map<int32_t, std::vector<Text>>& sessionsByKind,
                              const OutdatedFileLimits& limits, IOutdatedFileDataCallBack* callback) override;
  bool AsyncQueryOutdatedGiphys(int64_t cutoff, int64_t baseline, IGiphyInfoDataCallBack* callback) override;
  bool AsyncQueryGiphyInfo(const std::vector<Text>& giphyIDs, IGiphyInfoDataCallBack* callback) override;
  bool AsynQueryAllGiphyInFo(IGiphyInfoDataCallBack* callback) override;

  // --- Posted message reads ---

  bool AsynQueryMessagesByIDs(const std::vector<std::pair<Text, Text>>& ids, IMsgDataCallBack* callback,
                              Text& requestID, bool ensureTables) override;
  // requestID is a plain reference here, so the call can write an ID into it for the caller to
  // keep. That ID is the handle for CancelOperation and tells one answer from another when several
  // queries share a callback.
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
  // Takes message IDs without a session, unlike AsynQueryMessagesByIDs with its pairs. The caller
  // therefore has no say in which session's table is read.
  bool AsynQueryMessagesByIDsInTable(const std::vector<Text>& messageIDs, IMsgDataCallBack* callback,
                                     Text& requestID) override;
  // From here to AsynQueryMessagesWithPartsKind7 the requestID is const: the caller chooses it and
  // gets nothing back. It has to be set before the call and differ from those of other pending
  // queries, or their answers cannot be told apart.
  bool AsynQueryMessagesWithParts(const std::vector<MsgPartsQueryItem_s>& items, IMsgDataCallBack* callback,
                                  const Text& requestID) override;
  bool AsynQueryLatestThreadComments(const MsgLatestCommentsQueryParam_s& threads, IMsgDataCallBack* callback,
                                     const Text& requestID) override;
  bool AsynQueryMessagesWithPartsKind6(const Text& tag, const std::vector<MsgPartsQueryItem_s>& items,
                                       IMsgDataCallBack* callback, const Text& requestID) override;
  bool AsynQueryMessagesWithPartsKind7(const Text& tag, const std::vector<MsgPartsQueryItem_s>& items,
                                       IMsgDataCallBack* callback, const Text& requestID) override;
  // No request ID is passed or handed out, so the caller has nothing to give to CancelOperation.
  // Its callback object has to wait for the answer or for Uninit.
  bool AsynQuerySessionExpiredMessages(const Text& sessionID, int64_t cutOff,
                                       IMsgDataCallBack* callback) override;

  // --- Settings: flags; trusted certificates ---

  bool GetStarMsgEverUsed() override;
  bool SetStarMsgEverUsed(bool used) override;
  bool GetMyNotesEverUsed() override;
  bool SetMyNotesEverUsed(bool used) override;
  bool GetDropdownOption(int64_t& option) override;
  bool SetDropdownOption(const int64_t& option) override;
  bool GetReadReceiptUserSetting(Text& setting) override;
  bool SetReadReceiptUserSetting(const Text& setting) override;
  bool SetGiphyBaselineTimestamp(int64_t timestamp) override;
  bool GetGiphyBaselineTimestamp(int64_t& timestamp) override;
  bool AddTrustCert(const TPTrustCertItem_s& certificate) override;
  bool QueryAllTrustCerts(std::vector<TPTrustCertItem_s>& out) override;
  // Certificates are removed all at once, as there is no call here for a single one. To drop one,
  // a caller reads the list, clears it and adds the rest again, and a stop between those steps
  // loses the rest.
  bool DeleteAllTrustCerts() override;

  // --- Threads ---

  bool DeleteThreadMessages(const Text& sessionID, const Text& threadID) override;
  // Runs statements such as those from MakeInsertThreadTimeBlockSQL and
  // MakeDeleteThreadTimeBlockSQL. Their order matters where two touch the same block: a delete
  // followed by an insert leaves the block in place, the reverse leaves nothing.
  bool ExecThreadTimeBlockSQLs(const SQLExecParams& statements) override;

  // --- Message and file search ---

  bool AsynSearchMessageIndex(const MsgIndexSearchParam_s& search, Text& requestID,
                              ISearchMSGIndexDataCallBack* callback) override;
  // Takes the ID that a query handed out or was given. The answer may have been delivered before
  // the cancel was asked for, so this call is no proof that the callback never ran.
  bool CancelOperation(const Text& requestID) override;
  bool AddMessageIndexCaches(const std::vector<MMMessageItem_s>& messages) override;
  bool DeleteMessageIndex(const Text& messageID) override;
  bool DeleteMessageIndexBefore(int64_t time) override;
  // Has no list of messages and must find the entries by the times and the buddy ID. Use the
  // values that DeleteExpiredMessages was given: other cut-offs would leave entries without a row,
  // or rows that a search no longer finds.
  bool DeleteExpiredMessageIndex(int64_t before, int64_t buddyBefore, const Text& buddyID) override;
  bool DeleteMessageIndexes(const std::vector<Text>& messageIDs) override;
  bool UpdateMessageIndex(const MMMessageItem_s& message) override;
  bool AsynSearchFileIndex(const FileIndexSearchParam_s& search, Text& requestID,
                           ISearchFileIndexDataCallBack* callback) override;
  // Prepares the index statements from the message as it is now, and ExecMessageIndexCacheSQLs
  // runs them later. If the message changes in between, the statements still carry the older text,
  // so do not hold them for long.
  bool MakeMessageIndexCacheSQL(const MMMessageItem_s& message, SQLExecParams& statements) override;
  bool ExecMessageIndexCacheSQLs(const SQLExecParams& statements) override;

  // --- Settings: availability alerts ---

  bool AddBuddyAvailableAlert(const std::pair<Text, Text>& alert) override;
  bool DeleteBuddyAvailableAlert(const Text& key) override;
  bool GetAllBuddyAvailableAlerts(std::vector<std::pair<Text, Text>>& out) override;

  // --- Send queue, reactions, meeting cards and reply drafts ---

  bool AsynQueryAllMessageSendInfos(IMessageSendInfoCallBack* callback) override;
  // The message ID comes first and the session second, the reverse of calls such as QueryMessage
  // and DeleteMessage. Both are Text, so arguments in the habitual order compile and file the row
  // under the wrong ID.
  bool AddMessageSendInfo(const Text& messageID, const Text& sessionID, Dvn::Time time) override;
  bool UpdateMessageSendInfoTime(const Text& messageID, Dvn::Time time) override;
  bool DeleteMessageSendInfo(const Text& messageID) override;
  bool DeleteMessageSendInfos(const std::vector<Text>& messageIDs) override;
  bool DeleteAllMessageSendInfos() override;
  bool AsynQueryEmojiCounts(const Text& channel, Text& requestID, IEmojiCountCallBack* callback) override;
  bool AddEmojiComment(const Text& channel, const Text& messageID, const Text& emoji, int64_t firstTime,
                       bool containsMine, const Text& fileID, const Text& customName) override;
  // Takes the count from the caller, a parameter AddEmojiComment does not have. firstTime and
  // count stand side by side as int64_t, so a swap compiles and stores a time as the count.
  bool ReplaceEmojiComment(const Text& channel, const Text& messageID, const Text& emoji, int64_t firstTime,
                           int64_t count, bool containsMine, const Text& fileID,
                           const Text& customName) override;
  bool DeleteMessageEmojiComments(const Text& channel, const Text& messageID) override;
  // containsMine and writeContainsMine are adjacent bools and easily swapped unnoticed. The first
  // is the value, the second says whether that value is to be written, so a caller who knows just
  // the count can leave the stored mark alone.
  bool UpdateEmojiCommentCount(const Text& channel, const Text& messageID, const Text& emoji, int64_t count,
                               bool containsMine, bool writeContainsMine) override;
  // The four Reserved functions are marked override, so each stands for a virtual function of a
  // base class. Renaming one here alone does not compile; a change has to be made in the interface
  // as well.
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
  // Channel, thread and draft are three Text parameters in a row, so their order needs care.
  // draftTime should be in the same unit as the time given to DeleteReplyDraftsBefore, or drafts
  // count as far too old or too new.
  bool SetReplyDraft(const Text& channel, const Text& thread, const Text& draft, int64_t draftTime) override;
  bool QueryAllReplyDrafts(std::vector<ReplyDraftItem_s>& drafts) override;
  bool DeleteReplyDrafts(const Text& channel) override;
  bool DeleteReplyDraftsBefore(int64_t time) override;

  // --- Encryption and migration ---

  bool CheckLegacyDBFileSizes(IMTableMgrInitParam& params) override;
  bool GenEncContactDB(const IMTableMgrInitParam& params) override;
  // params is not const here, nor in CheckLegacyDBFileSizes, so the object may come back changed.
  // Pass that same object to the later steps; a copy made before the check would lack what was
  // written into it.
  bool CheckAsynFrequentDBFileSizes(IMTableMgrInitParam& params) override;
  bool MigrateDataToEncDB(const IMTableMgrInitParam& params) override;
  bool GenEncSyncOnlyDB(const IMTableMgrInitParam& params) override;
  bool CheckIfHasContectDB(const IMTableMgrInitParam& params) override;
  bool CheckIfHasEncContectDB(const IMTableMgrInitParam& params) override;
  bool DeleteBackupDB() override;
  bool SetNeedMigrateDB(bool need) override;
  // The reader gets Init's parameters, while SetNeedMigrateDB gets just the flag. The setter has
  // no argument to find an account's files by and depends on what the object already knows.
  bool GetNeedMigrateDB(const IMTableMgrInitParam& params) override;
  bool SetNeverRemindMigrateDB(bool never) override;
  bool GetNeverRemindMigrateDB(const IMTableMgrInitParam& params) override;
  bool DeleteOldKeyDBFiles(const IMTableMgrInitParam& params) override;
  bool NeedToEncryptDB(const IMTableMgrInitParam& params) override;
  bool CheckIfHasAsynFrequentDB(const IMTableMgrInitParam& params) override;
  bool MigrateE2EDataToEncDB(const IMTableMgrInitParam& params) override;
  // Gives more than its bool: doneInPlace and requestIDs are written through pointers. One call
  // can lead to several requests, hence the vector, and they share one callback object, which must
  // tell their answers apart by ID.
  bool GenDBEncCtx(const IMTableMgrInitParam& params, IEncDBCallBack* callback, uint32_t* doneInPlace,
                   std::vector<Text>* requestIDs) override;

  // --- Settings: sort types ---

  bool SetSearchMsgSortType(int64_t type) override;
  bool GetSearchMsgSortType(int64_t& type) override;
  bool SetAllFilesSortType(int64_t type) override;
  bool GetAllFilesSortType(int64_t& type) override;
  bool SetHasDoExtraOperation(int64_t value) override;
  bool GetHasDoExtraOperation(int64_t& value) override;
  bool DeleteEmptyKeyValues() override;

  // --- Contact and channel search ---

  bool AddBuddyIndexCaches(const std::map<Text, BuddyIndexItem_s>& buddies, Text& requestID,
                           ISQLOperationErrorCallBack* callback) override;
  // The single-channel forms take no callback and hand out no request ID, so the bool is what the
  // caller learns. The list forms below report errors through ISQLOperationErrorCallBack under a
  // request ID.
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

  bool AsynEncryptDBs(const DBEncCtx_s& context, IEncDBCallBack* callback,
                      std::vector<Text>* requestIDs) override;
  // Takes the same context as AsynEncryptDBs but no callback and no place for request IDs, so
  // success or failure has to be read from the bool.
  bool ExportDBsWithSQLCipher(const DBEncCtx_s& context) override;
  bool SetDBEncState(int64_t state) override;
  bool GetDBEncState(int64_t* state) override;
  void CreateMessageTmpTable() override;

  // --- Settings: apps ---

  bool SetQappKeyValue(const Text& key, const Text& value) override;
  bool GetQappKeyValue(const Text& key, Text& value) override;

  // --- Missed calls ---

  bool AddMissedCall(const MissedCallItem_s& call) override;
  // Names a missed call but no new value, so the mark is moved in one fixed way. The next two
  // calls do the same for a list of messages and for a session.
  bool UpdateMissedCallUnread(const Text& messageID) override;
  bool UpdateMissedCallsUnread(const std::list<Text>& messageIDs) override;
  bool UpdateSessionMissedCallsUnread(const Text& sessionID) override;
  bool DeleteSessionMissedCalls(const Text& sessionID) override;
  bool AsynQueryAllMissedCalls(IMissedCallDataCallBack* callback) override;

  // --- Folders, frequent sessions, mention groups and shared spaces ---

  bool CreatePersonalFolder(const PersonalFolderItem_s& folder) override;
  bool CreatePersonalFolders(const std::list<PersonalFolderItem_s>& folders) override;
  bool DeletePersonalFolder(const Text& id) override;
  bool DeletePersonalFolders(const std::list<Text>& ids) override;
  bool UpdatePersonalFoldersIndex(const std::list<PersonalFolderItem_s>& folders) override;
  bool UpdateFolderMembers(const PersonalFolderMembers_s& folder) override;
  bool UpdateWholePersonalFolder(const std::list<PersonalFolderItem_s>& folders) override;
  bool AsynQueryAllPersonalFolders(IPersonalFolderDataCallBack* callback) override;
  bool GetPersonalFolderKeyValue(const Text& key, Text& value) override;
  bool SetPersonalFolderKeyValue(const Text& key, const Text& value) override;
  bool AsynQueryFrequentlyUsedSessions(int64_t since, IFrequentlyUsedSessionDataCallBack* callback) override;
  bool DeleteFrequentlyUsedSessionsBefore(int64_t date) override;
  bool AddSessionFrequency(const FrequentlyUsedSessionItem_s& use) override;
  // There is no separate ID parameter: the one item both says which group is meant and takes the
  // answer. Fill in what identifies the group before the call; an empty item names none.
  bool QueryMentionGroupVersion(MentionGroupItem_s& group) override;
  bool UpdateMentionGroupVersion(const MentionGroupItem_s& group) override;
  bool CreateMentionGroup(const MentionGroupItem_s& group) override;
  bool DeleteMentionGroup(const Text& id) override;
  bool UpdateMentionGroup(const MentionGroupItem_s& group) override;
  bool UpdateWholeMentionGroup(const MentionGroupInfo_s& group) override;
  bool UpdateMentionGroupMembers(const MentionGroupMembers_s& group) override;
  bool UpdateMentionGroups(const std::list<MentionGroupItem_s>& groups) override;
  // The groups go to a callback although the name lacks the Asyn of other such queries. Do not
  // count on them being there when the call returns; continue from the callback.
  bool QueryAllMentionGroups(IMentionGroupDataCallBack* callback) override;
  bool GetMentionGroupKeyValue(const Text& key, Text& value) override;
  bool SetMentionGroupKeyValue(const Text& key, const Text& value) override;
  bool GetSharedSpaceIndexKeyValue(const Text& key, Text& value) override;
  bool SetSharedSpaceIndexKeyValue(const Text& key, const Text& value) override;
  bool GetSharedSpaceMemberKeyValue(const Text& key, Text& value) override;
  bool SetSharedSpaceMemberKeyValue(const Text& key, const Text& value) override;
  bool GetSharedSpaceChannelKeyValue(const Text& key, Text& value) override;
  bool SetSharedSpaceChannelKeyValue(const Text& key, const Text& value) override;
  bool QueryAllSharedSpacesIndexData(ISharedSpacesDataCallBack* callback) override;
  bool QueryAllSharedSpacesMemberData(ISharedSpacesDataCallBack* callback) override;
  bool QueryAllSharedSpacesChannelData(ISharedSpacesDataCallBack* callback) override;
  bool CreateSharedSpaceIndexData(const SharedSpaceIndexItem_s& space) override;
  bool CreateSharedSpaceMemberData(const SharedSpaceMemberItem_s& member) override;
  bool CreateSharedSpaceChannelData(const SharedSpaceChannelItem_s& channel) override;
  bool UpdateSharedSpaceIndexData(const std::list<SharedSpaceIndexItem_s>& spaces) override;
  bool UpdateSharedSpaceMemberData(const std::list<SharedSpaceMemberItem_s>& members) override;
  // `override` makes the compiler hold this name to the interface's spelling, letter by letter. It
  // can be changed only together with the interface and its callers.
  bool UpdateShatedSpaceChannelData(const std::list<SharedSpaceChannelItem_s>& channels) override;
  bool CreateShareSpaceMemberData(const std::list<SharedSpaceMemberItem_s>& members) override;
  bool CreateSharedSpaceIndexDataList(const std::list<SharedSpaceIndexItem_s>& spaces) override;
  bool CreateSharedSpaceChannelDataList(const std::list<SharedSpaceChannelItem_s>& channels) override;
  // Differs from the DeleteSharedSpaceIndexData below in the case of its first letter. Names are
  // case-sensitive, so these are two functions and not overloads: this one takes a single ID, the
  // other a vector.
  bool deleteSharedSpaceIndexData(const Text& spaceID) override;
  // The member comes first and its space second, both as Text, so a swap compiles. The space is
  // needed because one member can belong to several spaces; DeleteSharedSpaceMembers takes the
  // space alone.
  bool deleteSharedSpaceMemberData(const Text& memberID, const Text& spaceID) override;
  bool deleteSharedSpacChannelData(const Text& channelID, const Text& spaceID) override;
  bool DeleteSharedSpaceIndexData(const std::vector<Text>& spaceIDs) override;
  bool DeleteSharedSpaceMembers(const Text& spaceID) override;
  bool DeleteSharedSpaceChannels(const Text& spaceID) override;

  // --- Database paths ---

  bool GetLegacyDBPath(const IMTableMgrInitParam& params, Text& path, bool encrypted) override;
  // `encrypted` picks which form of the file is meant, so both paths can be had while data moves
  // from one to the other. Treat the result as a name: whether a file is there is asked by checks
  // such as CheckIfHasAsynFrequentDB.
  bool GetAsynFrequentDBPath(const IMTableMgrInitParam& params, Text& path, bool encrypted) override;
  bool GetSyncOnlyDBPath(const IMTableMgrInitParam& params, Text& path, bool encrypted) override;
  bool GetIndexDBPath(const IMTableMgrInitParam& params, Text& path, bool encrypted) override;

  // --- Drafts ---

  bool AsynQueryAllDrafts(IDraftReadCallBack* callback) override;
  // The list is passed by reference but may be written after the call has returned, when the
  // caller's list can be gone. The method therefore has to take a copy of what it needs first.
  bool AsynWriteDrafts(const std::list<DraftItem_s>& drafts, IDraftWriteCallBack* callback) override;
  bool QueryAllDrafts(std::list<DraftItem_s>& drafts) override;
  bool QuerySessionDrafts(const Text& sessionID, std::list<DraftItem_s>& drafts) override;
  // The third parameter has to stay although it is named unused, since `override` demands the
  // interface's exact signature. The draft is found by session and thread; QueryDraftByID needs
  // neither.
  bool QueryDraft(const Text& sessionID, const Text& threadID, int32_t unused, DraftItem_s& draft) override;
  bool QueryDraftByID(const Text& draftID, DraftItem_s& draft) override;
  bool StoreMessageDraft(const DraftItem_s& draft) override;
  bool DeleteDrafts(const std::list<DraftItem_s>& drafts) override;
  bool DeleteSessionDrafts(const Text& sessionID) override;
  bool DeleteDraft(const Text& sessionID, const Text& threadID) override;
  bool DeleteDraftByID(const Text& draftID) override;

  // --- Passphrase ---

  bool IsDBPassPhraseCorrect(const IMTableMgrInitParam& params, const SecretText& passphrase) override;

  // --- Settings: compatibility and clean-up ---

  bool SetMessageCompatibilityInfo(const Text& info) override;
  bool GetMessageCompatibilityInfo(Text& info) override;
  bool SetMessageCompatibilityInfoVersion(const Text& version) override;
  bool GetMessageCompatibilityInfoVersion(Text& version) override;
  bool SetMessageCompatibilityInfoFetchTrigger(const Text& trigger) override;
  bool GetMessageCompatibilityInfoFetchTrigger(Text& trigger) override;
  bool AddCleanupSessionLocalFolder(const Text& key, const Text& value) override;
  bool DeleteCleanupSessionLocalFolder(const Text& key) override;
  bool GetAllCleanupSessionLocalFolders(std::map<Text, Text>& out) override;

  // --- Session tabs ---

  bool InsertSessionTabs(const std::list<SessionTabsItem_s>& tabs) override;
  bool UpdateSessionTabs(const std::list<SessionTabsItem_s>& tabs) override;
  bool DeleteSessionTabs(const std::list<Text>& sessionIDs) override;
  bool AsynQueryAllSessionTabs(ISessionTabsDataCallBack* callback) override;

  // --- What the module client calls ---

  void SetDataDirectory(const Text& directory);
  // Starts the worker threads that Term has ended.
  void StartRunners();
  // Uninit, and the worker threads end.
  void Term();
  // Moves every trace of a contact to its new JID. The names of its tables stay.
  void ReplaceBuddyJid(const Text& phoneNo, const Text& oldJid, const Text& newJid);

  // --- Data events ---

  bool SetDataProvider(IQoroInternelDataProvider* provider, bool /*isOwner*/) override {
    // Keeps the raw pointer and ignores the ownership flag, so the object does not know whether
    // the provider is its own. The provider has to live as long as it is set here; passing nullptr
    // takes it out again.
    provider_ = provider;
    // The answer is true for a null provider as well, so it is no sign that one is in place.
    return true;
  }

  // --- Presence text ---

  bool SetPresenceText(const Text& text) override;

  // --- Names of the per-session tables; rows of the message and file indexes ---

  bool GetMsgTableName(const Text& sessionID, Text& name) override;
  // Takes the name that GetMsgTableName gave, not a session ID, and so do the three calls below.
  // Both are Text, so a session ID passed here compiles and yields a name derived from the wrong
  // string.
  bool GetMsgExtTableName(const Text& msgTableName, Text& name) override;
  bool GetMsgE2ETableName(const Text& msgTableName, Text& name) override;
  bool GetMsgPreviewTableName(const Text& msgTableName, Text& name) override;
  bool GetMsgQappTableName(const Text& msgTableName, Text& name) override;
  bool AddMessageIndexCache(const MMMessageItem_s& message) override;
  bool AddFileIndexCache(const MMWebFileInfoItem_s& file) override;
  bool AddFileIndexCacheByName(const MMFileItem_s& file) override;
  bool AddFileIndexCaches(const std::vector<MMWebFileInfoItem_s>& files) override;
  bool DeleteFileIndexCache(const Text& fileID) override;
  bool DeleteFileIndexCaches(const std::vector<Text>& fileIDs) override;

 private:
  // The sink of a message's write: when the message's row was not stored as given, its index is set back to
  // what the message table holds. The same when the index write of a message fails.
  Ref<SQLOperationSink> IndexFollowsRow(const MMMessageItem_s& message);
  // The statements come by value, so a caller that is done with them can move them in and spare a
  // copy. The message is passed along because a failed index write has to know which entry to set
  // back to what is stored.
  bool QueueMessageIndex(const MMMessageItem_s& message, SQLExecParams statements);
  // Static, so it has no access to the object's members and works from the message alone. It needs
  // no lock and cannot see whether an account is open.
  static SQLExecParams MessageIndexUpdate(const MMMessageItem_s& message);
  // Both IDs are needed: the session leads to the message table and the message ID to the row. The
  // work is split in NoteReindex and PostReindexRead because the need can be noticed on a thread
  // other than the one that wrote.
  void IndexAsStored(const Text& sessionID, const Text& messageID);
  // The two halves of it: the note, on any thread, and the read behind the writes, on the thread that wrote.
  bool NoteReindex(const Text& sessionID, const Text& messageID);
  // The read has to be queued behind the writes. If it ran ahead of one, it would find the row as
  // it was before and the index would be set to text that is about to be replaced.
  void PostReindexRead(const Text& sessionID, const Text& messageID);
  // Whether the index may be set to what is stored: the message was not written since it was last asked.
  // Nothing when the account was closed since.
  std::optional<bool> TakeReindex(const Text& messageID);
  // Belongs to closing an account: with the entries gone, TakeReindex answers with nothing. A read
  // that comes back late then leaves the index alone, even when another account has been opened
  // meanwhile.
  void ForgetReindexes();
  // Those that wait, by reads at once.
  void SetIndexesToStoredNow();
  // Covers a write that slips in while a read is under way. Say a message waits and its row has
  // been read; if it is written again before the index is set, writtenSince becomes true,
  // TakeReindex answers false, and the outdated row is not used.
  void NoteMessageWritten(const Text& messageID);
  // Takes the grouping that DeleteMessages and DeleteExpiredMessages receive, so a bulk change can
  // pass its argument straight on. It has to be called for deletes too, or a row read earlier
  // could bring a deleted message back into the index.
  void NoteMessagesWritten(const MessagesBySession& messages);
  // The same for every message of a session table.
  void NoteMessageTableWritten(const Text& msgTableName);
  void SetIndexToStored(const Text& sessionID, const Text& messageID, bool stored);
  ChatTables& Tables() { return tables_; }
  // Builds a new ChatSettings on each call from what KVTable() gives at that moment. Nothing is
  // cached here, so a call after the files were closed and opened again does not work with an
  // object from before.
  ChatSettings Settings() { return ChatSettings(tables_.settings.KVTable()); }
  // Whether an account's files are open.
  bool IsOpen() const;
  // Uninit but for the host's callbacks, which go on across another Init.
  void Close();
  // Closes the store when it is open on `file` of `files` in `form`.
  void CloseIfOpenOn(const ChatFiles& files, ChatFile file, FileForm form);
  // The chat runner, the index runner and, once it exists, the encryption runner.
  std::vector<SQLOperationRunner*> Runners();

  SQLConnectionMgr* StoreConnections() override;
  // Points to a member, so it is never null and stays valid until this object is destroyed. The
  // same goes for the index runner and the callback scope below.
  SQLOperationRunner* StoreRunner() override { return &runner_; }
  SQLOperationRunner* StoreIndexRunner() override { return &indexRunner_; }
  // Hands out the bare pointer while errorSink_ keeps the reference. A user that outlives this
  // object needs a reference of its own.
  SQLOperationSink* StoreErrorSink() override { return errorSink_.get(); }
  // Null until the encryption runner has been created, so callers must test the result, unlike
  // that of the two other runners.
  SQLOperationRunner* StoreEncryptionRunner() override { return encryptionRunner_.get(); }
  CancelScope* StoreCallbacks() override { return &callbacks_; }

  // The first data member, so it is destroyed last, after the runners, the error sink and the
  // registration that may still need it.
  std::unique_ptr<IMTableMgr> manager_;
  // A reference cannot be bound again, so the ChatTables behind it has to last across each Uninit
  // and Init. Being declared after manager_, it can be bound to something that the manager holds.
  ChatTables& tables_;
  // Null until SetDataProvider is called, and null again if the host passes that, so test it
  // before each use.
  IQoroInternelDataProvider* provider_ = nullptr;
  SQLOperationRunnerImp runner_{RunnerKind::kChat};
  // A runner of its own, so index work has no set order against the work on runner_. That is why a
  // message's row and its index entry can part ways, and why the reindex state below exists.
  SQLOperationRunnerImp indexRunner_{RunnerKind::kChatIndex};
  // Held by pointer because it does not exist from the start. Runners lists it only once it does,
  // so code that goes through the runners gets two or three of them.
  std::unique_ptr<SQLOperationRunnerImp> encryptionRunner_;
  // The host's callbacks, which Uninit silences; closing for another Init does not.
  CancelScope callbacks_;
  Ref<SQLOperationSink> errorSink_;
  // The messages whose index waits to be set to what is stored.
  struct Reindex {
    // The map has one entry per message, so several requests for the same message share it and are
    // counted here. The entry should not go while a request is still under way.
    int requests = 0;
    // Set by the NoteMessage functions and asked by TakeReindex, whose std::optional<bool> has
    // three answers. Testing the optional itself shows only that there is an answer; a contained
    // false still means that the row was written since and the read is out of date.
    bool writtenSince = false;
    // The map's key is the message ID alone, so the session has to be kept here for the read that
    // fetches the stored row.
    Text session;
    Text table;  // its message table
  };
  // Guards reindexes_, which is noted on any thread and read behind the writes on another. Do not
  // hold it while calling something that notes a message again: a std::mutex cannot be locked
  // twice by one thread.
  std::mutex reindexMutex_;
  // Keyed by message ID. NoteMessageTableWritten knows just a table name and must therefore go
  // through the entries and compare their `table`.
  std::map<Text, Reindex> reindexes_;
  // Atomic, so it can be looked at without taking reindexMutex_, which the map does not allow. It
  // is unsigned: taking 1 from 0 wraps round to the largest value, so each step down needs its
  // step up before it.
  std::atomic<size_t> reindexing_ = 0;
  // The message writes whose sinks may still note a message.
  std::shared_ptr<std::atomic<int>> liveMessageWrites_ = std::make_shared<std::atomic<int>>(0);
  // Has to stay the last member. It is then constructed when the runners, callbacks_ and the
  // reindex state already exist and destroyed before them, so the object is not registered while
  // parts of it are missing. A member added below it would break that.
  StoreRegistration registration_{DBType::kChat, this};
};

}  // namespace qoro_data
