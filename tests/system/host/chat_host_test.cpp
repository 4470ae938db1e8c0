// The chat store driven as a host may drive it. QDATA_HOST_CASES sets the number of cases, QDATA_HOST_SEED
// the seed; a failure prints its shrunk sequence and the "reproduce" value that runs it again.
//
// What it draws of the calls of the chat headers that write, remove, move or search, with IDs stored,
// missing, empty and shared through a table, and texts of every script with zero bytes, each checked both
// ways against what the headers promise:
// - messages: InsertMessage (duplicate IDs, with and without a span and an end-to-end part, at drawn times
//   of their own and of the server that messages share, in threads and states), UpdateMessage (of stored,
//   missing and empty IDs, also through the other session of a shared table, with a span, an end-to-end part
//   with or without its key text, an edit that adds or replaces the spans, and dropEmptyE2EPart, at drawn
//   times and states, also over a decrypted message in state 7), SaveMessageE2EPart (with and without key
//   text, also of a session that no operation used since Init), UpdateMessageState (every change among the
//   states 2, 3, 7, 8 and 9; the search leaves such a message unchecked until it is written again, as the
//   header leaves its index to UpdateMessageIndex), DeleteMessageImagePreview, UpdateMessageLastEmojiTime,
//   DeleteMessage, DeleteMessages, DeleteExpiredMessages (with a drawn bound of the temporary table),
//   DeleteThreadMessages (of the threads that messages have, of a missing and of an empty one; their
//   companion rows stay) and DeleteSessionMessages, through sessions whose IDs agree up to "@" or differ
//   there only in case; and the reads by ID, the posted read of the latest messages (all, or the newest one
//   to three of each table), and QueryMessagesBeforeTime (of one, two or all before a drawn time, or of the
//   newest), each page checked whole, in its order and bounds, where every message of its table is known;
// - the message index: AsynSearchMessageIndex by a text's marker, over all sessions or of one (stored, of a
//   table that another session shares, of one that differs only in case, or a group that no message has),
//   within bounds of the server time drawn from the messages' own (and bounds that do not count, as the
//   first is not below the second), ranked by time or exact match first, each hit checked for its text and
//   time and its order; the search of a session against the same search over all sessions. Every hit holds
//   its marker as written, so the exact rank orders them by time alone: bodies that only the tokenizer
//   matches (another case, or a prefix) are not drawn yet;
// - the index's own deletes: DeleteMessageIndex (of stored, missing and empty IDs), DeleteMessageIndexes
//   (of none, one or several) and DeleteMessageIndexBefore (of 0 and of times about the messages' own), after
//   which no search finds what they removed until the message is written again;
// - messages of other types than 0: app messages (type 18) with and without app data (qappAppId,
//   qappCurrentUrl, extraDataJsonStr), which a read by ID and the posted read of the latest messages give
//   back and QueryMessagesBeforeTime leaves out, a type of text that the index takes (17), and types that it
//   does not (1, 100), through every message call above;
// - the statement lists: MakeInsertMessageSQL (a stored ID stays) and MakeReplaceMessageSQL of one to three
//   messages, stored, missing and duplicate IDs among them, run by ExecThreadTimeBlockSQLs, which leave the
//   index as it was; with MakeMessageIndexCacheSQL (false where the message cannot be indexed) run by
//   ExecMessageIndexCacheSQLs, which indexes them;
// - the index's own writes of messages, whatever the tables hold: AddMessageIndexCaches (false where none
//   can be indexed) and UpdateMessageIndex (true also where it cannot be indexed; an end-to-end message of
//   another type than 0 keeps its first entry), and DeleteExpiredMessageIndex (of the times above, with the
//   buddy's own bound, and an empty buddy); every search after them finds exactly what they left;
// - contacts, at once on the contacts file by their jid (chat_host_contacts.cpp): AddOrUpdateBuddies (with
//   and without the contact index's row; jids and phoneNos shared, differing only in case, hostile, with a
//   zero byte and empty; every field that the index takes drawn, texts of every script, empty and with a
//   zero byte; secure contacts, tags, flags and vCard times at the edges), UpdateBuddies (by jid, or by the
//   phoneNo where every stored contact is known, which refuses to give two contacts one jid; renewing or
//   removing the index's row), QueryBuddyByPhoneNo (one of the contacts of the phoneNo), QueryAllBuddies
//   (which appends), AsynQueryAllBuddies, GetBuddyCount, QueryTopBuddiesByVCardTime (of limits from -1),
//   HasBuddyVCardIndex, DeleteBuddyByPhoneNo, DeleteBuddyByJid (which removes the index's row) and
//   DeleteAllBuddies, each read checked both ways, also at every check of the contents and on the roads; the
//   index's rows by the contact search of the index's part below;
// - the contact bits, queued into the message file (chat_host_contacts.cpp): AddAsyncBuddy (jids stored,
//   empty, hostile, with a zero byte, differing only in case and of every script; bits at the edges of 64
//   bits; reserved texts drawn, which are stored empty) and AsynQueryAllAsyncBuddies, its callback awaited,
//   checked both ways, also at every check of the contents;
// - the host's transaction on the main file (chat_host_transactions.cpp): BeginTransaction, one to three
//   calls of the contacts, chat groups, members and contact groups that run at once there (their posted
//   reads, which the worker runs, left out), each answer and read inside checked against the writes before
//   it, then CommitTransaction, which keeps them, or RollbackTransaction, which takes them back; what they
//   queue on the search index is not part of it and stays;
// - settings: SetKeyValueEx, SetKeyValueMM, SetKeyValueMM2, ClearKeyValueMM, SetKeyValue (of 32 bits) and
//   SetInt64KeyValue, with empty texts and numbers at the edges of their widths, DeleteEmptyKeyValues, and
//   the reads of each form, what a getter that gives false leaves checked too;
// - HeartBeat, NotifyAppInActive, starts of the store and of the module, kills and power cuts inside a
//   write, damaged files, and another process that reads the message file or holds its write lock;
// - the roads to encrypted files (a property of its own below): NeedToEncryptDB, GenDBEncCtx,
//   MigrateE2EDataToEncDB, CheckLegacyDBFileSizes, GenEncContactDB, GenEncSyncOnlyDB,
//   CheckAsynFrequentDBFileSizes, MigrateDataToEncDB and DeleteOldKeyDBFiles, with the host's writes between
//   the steps, and kills and power cuts inside a step that a child process takes; SetDBEncState is drawn on
//   the road in the background below, and by the roads' own test (chat_roads_test.cpp), which also writes
//   fixed keys, requests and lists at each point of each road. Between the steps, on an account that no step
//   closed since its Init, it also draws the calls of the session list, the histories, the files, drafts and
//   reply drafts, the records of chat_host_extras.cpp and chat_host_media.cpp (the private store's recent and
//   starred lists among its categories), the typed settings and options, the groups and contact groups, the
//   settings of SetKeyValue and the rest with DeleteEmptyKeyValues, and the subscribe requests and end-to-end
//   keys of this property's calls, each read back at every check of the contents after the roads. What the
//   model takes from the header: the whole files' road and the contacts file's export carry every record; the
//   recent history's road carries the recent messages, the end-to-end keys (the whole key store), the recent
//   and starred lists and the thread order, so that the other records and settings of the message file may
//   stay behind once an encrypted Init copied it, as they were or not at all; a plain Init after
//   GenEncSyncOnlyDB from plain files opens without the sync-only file, whose request calls then answer
//   false. The whole files' road in the background (chat_host_background.cpp), drawn rarely: the plain files
//   made large, NeedToEncryptDB, ExportDBsWithSQLCipher of a context of GenDBEncCtx's form (true with every
//   file, the sources unchanged, false with no new file), GenDBEncCtx with doneInPlace as the sizes say, its
//   callback heard once for each of the three request IDs, CreateMessageTmpTable, a message, a contact, a
//   subscribe request and an end-to-end key written while the copies run, after them and after SetDBEncState,
//   MigrateE2EDataToEncDB on every other road, and the encrypted Init, after which every one of them is there
//   (the session records written meanwhile as they were or not at all); that road in a child that is killed
//   or loses its power; and after an encrypted Init that copied the recent history, DeleteBackupDB, which
//   keeps the old message file until four seconds after that Init (by the test's clock) and then removes it;
// - subscribe requests, at once on the sync-only file: AddSubscribeRequest (IDs stored, empty, hostile and
//   with a zero byte, in each status and type, some through the protector), DeleteSubscribeRequest,
//   UpdateSubscribeRequest (whose stored note stays), DeleteAllSubscribeRequests,
//   UpdateSubscribeRequestReadStatus and MarkAllSubscribeRequestsRead, of the IDs that the store gave, of
//   kNoID, 0 and one never given; QueryAllSubscribeRequests (which appends) and QuerySubscribeRequest;
// - end-to-end keys, queued into the message file: AddKey (with and without key text, over a stored tid,
//   created before, at and after the ages drawn, in the future and at 1970), SetKeyBinded, SetKeyDecoded,
//   DeleteAllKeys, DeleteExpiredKeys (ages of 0 minutes to before 1970), LoadAllKeys (appended, oldest
//   first); SaveDHConfig (without clientid, jid or dh, with and without my_csn, and a clientid that holds
//   ":"), GetDHConfig, GetAllDHConfigs and PurgeDHConfigs (all, or at drawn seconds of the saves);
//   AddActiveDevice (without csn or cert, over a stored one), RemoveActiveDevice (moved or purged),
//   GetActiveDevicesOfJid, GetHistoricDevice, GetAllActiveDevices, GetAllHistoricDevices (of two users'
//   devices with one csn the map may hold either), PurgeHistoricDevices, ClearAllDevices, GetDeviceStatus,
//   UpdateDeviceStatus and UpdateDeviceList (whose one transaction the model takes as writes that a fault
//   may cut apart);
// - drafts and reply drafts, queued into the message file: StoreMessageDraft (IDs stored, empty, hostile and
//   with a zero byte, which stores the ID before it; of a drawn session or none, in threads and none; every
//   field drawn, texts of every script, empty and with a zero byte; an empty text deletes the thread's),
//   AsynWriteDrafts (of none to three, some without session, its callback awaited), DeleteDrafts,
//   DeleteSessionDrafts (also the empty ID, which deletes all), DeleteDraft, DeleteDraftByID; QueryAllDrafts
//   and QuerySessionDrafts (which append), QueryDraft and QueryDraftByID (a draft that they leave as it is
//   says that none is stored), AsynQueryAllDrafts; SetReplyDraft (of channels and threads stored, empty and
//   hostile, an empty draft deleting the thread's of that channel), QueryReplyDrafts and
//   QueryAllReplyDrafts (which append), DeleteReplyDrafts and DeleteReplyDraftsBefore (of 0, and of times
//   about the drafts' own and at the edges);
// - sessions, queued into the message file: AddSession (as a host records a session before its first
//   message, and of drawn records: IDs stored, empty, hostile, with a zero byte, which stores the ID before
//   it, and IDs that differ only in case; every field drawn, texts empty, with a zero byte and of every
//   script; a stored session stays as it is), UpdateSession (which adds none), DeleteSession,
//   DeleteAllSessions, MarkSessionAllRead and MarkSessionReadInRange (whose bound is the session's
//   readedMsgTime from then on; an ID with a zero byte is not drawn for these two, as the session's message
//   table refuses it), and QueryAllSessions (which appends), checked both ways, also at every check of the
//   contents, also on the roads;
// - the histories, queued into the message file (chat_host_calls.cpp), with IDs stored, missing, empty,
//   hostile, with a zero byte (stored as the ID before it), differing only in case and of every script;
//   texts of every script, empty and with a zero byte; times at 0, about 1000, negative and at the edges:
//   AddCallHistory (a stored call_id stays as it is), UpdateCallHistory (which adds none), DeleteCallHistory,
//   DeleteAllCallHistory and QueryAllCallHistory (which appends); SetCallHistoryState and
//   GetCallHistoryState (0 when none is stored); AddMissedCall (which replaces), UpdateMissedCallUnread,
//   UpdateMissedCallsUnread (of none to three IDs), UpdateSessionMissedCallsUnread (also of the empty
//   session), DeleteSessionMissedCalls and AsynQueryAllMissedCalls; AddAtEvent (which replaces),
//   AsynQueryAtEvents, DeleteAtEventByMessage, DeleteAtEventsBySession, DeleteAtEventsBeforeTime (0
//   refused, the time itself included) and DeleteAtEventsByThread (by the thread alone);
//   AddSearchHistory (of two with one time the first stays), AsynQuerySearchHistory, DeleteSearchHistory
//   and DeleteAllSearchHistory; AddMarkMessage (one added twice is there twice), DeleteMarkMessage,
//   UpdateMarkMessageOption (options past 32 bits), DeleteAllMarkMessages and QueryAllMarkMessages (which
//   appends; as marks have no key, its rows are matched to the adds that may have left them), and
//   SetMarkUnreadVersion and GetMarkUnreadVersion (a setting: the empty text, also one that begins with a
//   zero byte, deletes); each read checked both ways, also at every check of the contents. Left out:
//   QueryAllCallHistory and QueryAllMarkMessages of a null list, and the posted reads of a null callback,
//   which give false and reach no file;
// - files, queued into the message file: AddFile and MakeAddFileSQLParam run by ExecThreadTimeBlockSQLs (of
//   message IDs stored, empty, hostile, with a zero byte and differing only in case, drawn file indexes,
//   sessions and web file IDs that the files share; times, sizes and paths drawn at the edges, texts of
//   every script, empty and with a zero byte; a stored file stays), UpdateFile (which finds none without
//   message ID), DeleteFile, DeleteFilesByMessage, DeleteFilesBySession, DeleteFilesByMessages,
//   DeleteFilesByWebFileID, and DeleteSession, which takes its files; QueryFilesByMessageID,
//   QueryFilesByWebFileID, QueryFileByWebFileIDAndSession and QueryFilesByWebFileIDs, and the pages
//   QueryFilesBySession, QueryFilesBySessionAndType, QueryFilesSentByMe, QueryFilesByType and
//   QueryFilesBeforeTime (of drawn types, times before and limits, 0 among them), each read checked whole
//   both ways, a page in its order and bounds; AsynQuerySharedFilePaths (of drawn prefixes, its tag handed
//   back), checked whole;
// - web files, shares and downloads: AddWebFileInfo (to the index or not), UpdateWebFileInfo,
//   DeleteWebFileInfo, DeleteAllWebFileInfos (at once, and behind what is queued), QueryWebFileInfo and the
//   pages QueryWebFilesByState, QueryWebFilesByOwner, QueryWebFilesNotOwnedBy and QueryWebFilesByWebFileID
//   (of drawn extensions, channels, states, owners and times); AddFileShareInfo, QueryFileShareInfo,
//   UpdateFileShareInfo (the only share, or the one of its time and receiver), DeleteFileShareInfo,
//   DeleteFileShareInfosByWebFileID and the pages QueryFileShareInfosByWebFileID and
//   QueryFileShareInfosBySharedTo; AddFileDownloadInfo, UpdateFileDownloadInfo, DeleteFileDownloadInfo and
//   QueryFileDownloadInfo (whose record left as it was says that none is stored); the files' sync history:
//   AddFileSyncHistoryBlock, UpdateFileSyncHistoryBlock and DeleteFileSyncHistoryBlocks (by the id alone,
//   of valid and invalid blocks and kNoID) and QueryFileSyncHistoryBlocks; all of them read back at every
//   check of the contents. What AddWebFileInfo, DeleteWebFileInfo and DeleteAllWebFileInfos do to the
//   files' search index is the index's property's to check;
// - the file, channel and contact indexes, queued on the search index (IDs stored, missing, empty, hostile
//   and with a zero byte, which stores the ID before it; texts of every script, empty and with a zero byte):
//   AddFileIndexCache (at drawn channels and owners), AddFileIndexCacheByName and AddFileIndexCaches (which
//   store neither), DeleteFileIndexCache, DeleteFileIndexCaches (of none to three); AddBuddyIndexCaches (of
//   none to three, under their own JID or another key, with and without a callback, whose report is awaited),
//   and the delete of their row by DeleteBuddyByJid; AddChannelIndexCache, UpdateChannelIndexCache (which
//   adds none), AddChannelIndexCaches and UpdateChannelIndexCaches (of none to two, with and without a
//   callback); AsynQueryChannelIndexCache; and the searches AsynSearchFileIndex (by owner, stored or not, and
//   by channel bit), AsynSearchChannelIndex (with and without the members' names), AsynSearchContactIndex (of
//   contacts, channels, both or neither, with and without email) and AsynSearchChannelsByMember, by a
//   marker as written, in capitals, with a zero byte and as the beginning of markers ("hmark1*"), by words of
//   every script as written and in another case, and by malformed and empty keywords, within limits of -1
//   to 1000: each finds every stored match and nothing else, each hit with its stored texts, and no more than
//   its limit; all of them again by "hmark*" at every check of the contents;
// - the contact index's pending changes, at once on the contacts file: AddContactIndexPending (over a stored
//   one, which stays), UpdateContactIndexPending, DeleteContactIndexPending, QueryContactIndexPending and
//   QueryAllContactIndexPendings (which appends), also at every check of the contents; SetHasIndexContact and
//   GetHasIndexContact (which gives 0 once the store made a new index, whose texts the model then lets go),
//   and GetIndexDBState once the index's worker has run;
// - chat groups, at once on the contacts file: AddGroup (IDs stored, missing, empty, hostile, with a zero
//   byte, one that is stored empty, and IDs that differ only in case; every field drawn, texts of every
//   script, empty and with zero bytes, admins and announcers with a zero byte; with and without the index's
//   row, which is not checked yet), UpdateGroup, UpdateAllGroupsHash, DeleteGroup (which leaves the members),
//   DeleteAllGroups, QueryGroup and QueryAllGroups (which appends); their members: AddGroupMember (over a
//   stored one, whose first row counts), AddGroupMembers (of none to four, some listed twice or without ID),
//   UpdateGroupMember, DeleteGroupMembersByGroup, DeleteAllGroupMembers, DeleteGroupMember,
//   DeleteGroupMembers (also of none), QueryGroupMembers (whose caller's entries stay),
//   AsynQueryGroupsOfBuddy, AsynQueryGroupMembersOfGroup and AsynQueryGroupMembers (once for each group asked
//   for, sorted, also an empty one);
// - contact groups, at once on the contacts file: AddBuddyGroup (the id that it gives is no stored group's;
//   names empty, stored empty and with a zero byte), UpdateBuddyGroup, QueryAllBuddyGroups, DeleteBuddyGroup,
//   DeleteAllBuddyGroups (both with the members), DeleteBuddyGroupMembersByGroup; AddBuddyGroupMember,
//   AddBuddyGroupMembers, DeleteBuddyGroupMember, DeleteBuddyGroupMembers, QueryBuddyGroupMembers (which adds
//   to the caller's set) and AsynQueryAllBuddyGroupMembers, of the ids that the store gives, 0, one never
//   given and kNoBuddyGroupID; the transitions: ReplaceBuddyGroupTransition, DeleteBuddyGroupTransition and
//   DeleteBuddyGroupTransitions (with their member transitions), QueryBuddyGroupTransitions,
//   QueryAllBuddyGroupTransitions, DeleteAllBuddyGroupTransitions (which leaves the member transitions),
//   ReplaceBuddyGroupMemberTransition, QueryBuddyGroupMemberTransitions,
//   QueryAllBuddyGroupMemberTransitions and DeleteAllBuddyGroupMemberTransitions, with lists of none to three
//   ids and of 1000; all of them checked both ways, also at every check of the contents once one was drawn,
//   on an account that began encrypted, as the roads' copies of the contacts file draw only contacts yet;
// - pictures and small per-user lists, queued into the message file (chat_host_media.cpp), with keys stored,
//   missing, empty, hostile, with a zero byte (stored as the key before it), differing only in case and of
//   every script; texts of every script, empty and with a zero byte; times, sizes and numbers at 0, -1, about
//   1000 and at the edges: the private store's AddPrivateStoreItem (a stored ID stays as it is, whatever its
//   category), UpdatePrivateStoreItem (which adds none, and refuses an empty store_value),
//   DeletePrivateStoreItemByID, DeletePrivateStoreItem (the whole category), ReplacePrivateStoreItems (of
//   none to three, its callback awaited), QueryPrivateStoreItems, AsynQueryPrivateStoreItems and
//   AsynQueryPrivateStoreItemsEx, of categories that differ in one of their three names; AddLinkPreview
//   (which replaces), UpdateLinkPreview, DeleteLinkPreview, RemoveLinkPreview, QueryAllLinkPreviews and
//   AsynQueryAllLinkPreview; AddCustomEmoji (which needs a fileid and a name), ReplaceCustomEmojis (of none
//   to three, which removes no other), DeleteCustomEmoji and QueryAllCustomEmojis; AddGiphyInfo (which
//   replaces), UpdateGiphyInfo, DeleteGiphyInfo, DeleteGiphyInfos (of none to three), QueryGiphyInfo (whose
//   record left as it was says that none is stored), QueryAllGiphyInfos, AsyncQueryOutdatedGiphys (of drawn
//   cut-offs and baselines, 0 refused, the unstamped ones counted once the cut-off has passed the baseline),
//   AsyncQueryGiphyInfo and AsynQueryAllGiphyInFo; SetHotGiphyList (of none to four IDs, shared, empty,
//   with a zero byte and of every script, at times negative, 0, with milliseconds and far in the future) and
//   GetHotGiphyList (sorted, each ID once, the time in whole seconds); AddHuddleViewBg (a stored one stays as
//   it is), UpdateHuddleViewBg, DeleteHuddleViewBg, DeleteAllHuddleViewBgs and QueryAllHuddleViewBgs;
//   MakeInsertThreadTimeBlockSQL (a stored key stays) and MakeDeleteThreadTimeBlockSQL (by category, start
//   and end) of one to three blocks run by ExecThreadTimeBlockSQLs, QueryThreadTimeBlocksByCategory and
//   QueryThreadTimeBlocks (which append), DeleteAllThreadTimeBlocks and DeleteThreadTimeBlocksByChannel;
//   AddTrustCert (which needs fp, dns and issuer; one added twice is there twice), QueryAllTrustCerts and
//   DeleteAllTrustCerts; AsynQueryOutdatedFiles (of kinds in and out of range, each session in one at most,
//   limits about the files' times and below 1), checked whole against the files' promises where each is
//   known; each read checked both ways, the posted ones behind every queued write, and all of them again at
//   every check of the contents;
// - the send queue, reactions, meeting card edits, session tabs, personal folders and the frequencies of
//   sessions, all in the message file (chat_host_extras.cpp), with IDs stored, missing, empty, hostile, with
//   a zero byte (stored as the ID before it), differing only in case and of every script; texts of every
//   script, empty and with a zero byte; times and numbers at the edges: AddMessageSendInfo (a stored message
//   stays, in its place), UpdateMessageSendInfoTime (to the second, which adds none), DeleteMessageSendInfo,
//   DeleteMessageSendInfos (of none to three), DeleteAllMessageSendInfos and AsynQueryAllMessageSendInfos (in
//   the order of the adds); AddEmojiComment (the count 1; a message's emoji that is stored stays, of any
//   channel), ReplaceEmojiComment, DeleteMessageEmojiComments, UpdateEmojiCommentCount (the count 0 deletes;
//   the own flag written or not) and AsynQueryEmojiCounts (of every channel, its request ID and channel
//   handed back), and Reserved370 to Reserved373; AddMeetCardEditInfo (a stored card stays),
//   UpdateMeetCardEditInfo, DeleteMeetCardEditInfos and AsynQueryAllMeetCardEditInfos (oldest first);
//   InsertSessionTabs (which replaces), UpdateSessionTabs (all but `session`), DeleteSessionTabs (lists of
//   none to three) and AsynQueryAllSessionTabs; CreatePersonalFolder (which needs an id and a name),
//   CreatePersonalFolders, DeletePersonalFolder, DeletePersonalFolders, UpdatePersonalFoldersIndex (all but
//   the members), UpdateFolderMembers, UpdateWholePersonalFolder and AsynQueryAllPersonalFolders;
//   AddSessionFrequency (periods from 1), DeleteFrequentlyUsedSessionsBefore and
//   AsynQueryFrequentlyUsedSessions (the sums of each session from a drawn period on); each read checked
//   both ways, also at every check of the contents;
// - the typed settings, queued into the message file and read back as if they had run
//   (chat_host_settings.cpp), with IDs and keys stored, missing, empty (which nothing is stored under),
//   hostile, with a zero byte (the ID before it), differing only in case and of other scripts; texts of
//   every script, empty, with a zero byte and beginning with one; numbers at the edges of 32 bits: the texts
//   and numbers of one value (SetConnectPrimaryDomainWifiSSID, SetBlockedUsersVersion, SetClientResource,
//   SetClientClassifications, SetLastUsedRobotCommand, SetMyAccountList and DeleteMyAccountList,
//   SetMySignatureCfg, SetMyWorkLocation, SetPresenceSaySay, SetBlockedUsersState,
//   SetPrivateStickersState and SetPresence, and their getters); the lists SetExpandedGroup,
//   SetExpandedGroupChat and their clears and reads (in the order of their keys, added to the caller's),
//   AddBlockedUser, RemoveBlockedUser, ClearBlockedUsers (with the list's state and version),
//   GetBlockedUsers, AddPrivateSticker, RemovePrivateSticker, ClearPrivateStickers (with its state),
//   GetPrivateStickers, AddMutedSession, RemoveMutedSessions, GetMutedSessions, AddMarkAsDeletedSession,
//   RemoveMarkAsDeletedSession, ClearMarkAsDeletedSessions and GetMarkAsDeletedSessions; the keyed ones
//   SetLastForceSyncGroupTime (times at and about the null one, broken seconds, before 1970 and at the
//   edges), GetLastForceSyncGroupTime, DeleteLastForceSyncGroupTime, SetSystemNotificationData and
//   GetSystemNotificationData; SetGroupOptions, GetGroupOption and GetGroupOptions (bit 0 of a word, which
//   a group gets only where the bit is cleared); SetChatWndSize (0 refused) and GetChatWndSize;
//   SetLastDNDSetting and GetLastDNDSetting; SetTmpPresence and GetTmpPresence (which leaves the removed
//   IDs); each read checked both ways, and what a getter that gives false leaves, also at every check of
//   the contents;
// - the typed settings (chat_host_options.cpp), from one table of setters and getters, queued into the
//   message file: SetWebOptions2 and SetWebOptions3 (by key), SetPinMessageOption, SetWebIMOption,
//   SetIMOptions, SetFeatureOption, SetWebPbStr and SetWebExStr (by key), SetChatPromoteAfterMeetingTime,
//   SetGroupHash, SetRecentChatOption, SetStarMsgEverUsed, SetMyNotesEverUsed, SetDropdownOption,
//   SetReadReceiptUserSetting, SetGiphyBaselineTimestamp, SetSearchMsgSortType and SetAllFilesSortType
//   (flushed), SetHasDoExtraOperation, SetThreadSortType (its setting only: the time blocks that it empties
//   are not checked), SetQappKeyValue (by key), the three SetMessageCompatibilityInfo calls and
//   SetPresenceText, with their getters; written at once with the contact groups: SetFeatureOptionToGroupKV,
//   SetGroupHashToGroupKV, SetArchiveGroupHash, SetBuddyGroupKeyValue and SetBuddyGroupKeyValue2 (one row),
//   DeleteBuddyGroupKeyValue, with their getters; the settings read whole: SetMessageDraft (flushed; an empty
//   draft deletes) and GetMessageDrafts, AddBuddyAvailableAlert (false for an empty value),
//   DeleteBuddyAvailableAlert and GetAllBuddyAvailableAlerts, AddCleanupSessionLocalFolder,
//   DeleteCleanupSessionLocalFolder and GetAllCleanupSessionLocalFolders. Keys stored, missing, differing
//   only in case, hostile, of another script and with a zero byte; texts of every script, empty and with a
//   zero byte; numbers at the edges of 32 and 64 bits; what a getter gives where nothing is stored (an empty
//   text, the text or number as it was, 0, the thread order's 1); each read checked both ways, also at every
//   check of the contents and across restarts; the empty key, and one that begins with a zero byte,
//   refused;
// - the values of the folders, mention groups and shared spaces, as rows of that table of typed settings:
//   SetPersonalFolderKeyValue, SetMentionGroupKeyValue, and SetSharedSpaceIndexKeyValue,
//   SetSharedSpaceMemberKeyValue and SetSharedSpaceChannelKeyValue (the three pairs on one row of keys),
//   with their getters, drawn and checked as the typed settings above;
// - ReplaceBuddyJid of the module client (chat_host_moves.cpp), with jids of contacts, group members and
//   sessions, stored and missing, differing only in case, empty and the same twice, and numbers of the
//   contacts, missing and empty: the contacts, the group members, the contact index's row, the files and
//   the session record of the old jid, each moved as its header says and read back at every check; and the
//   buddyIDs of the messages of the tables that the store used since its Init, read by ID before and at
//   once after the move where nothing waits that could change them (at times behind a flush of the host's
//   own first), each of the old jid taking the new one, but in the old jid's own table where the new one
//   names another, and every other keeping its own;
// - the mention groups (chat_host_spaces.cpp), queued into the message file: QueryMentionGroupVersion (at
//   once; what it leaves of a group found, and of one missing), UpdateMentionGroupVersion, CreateMentionGroup
//   (false without id or name), DeleteMentionGroup, UpdateMentionGroup, UpdateWholeMentionGroup,
//   UpdateMentionGroupMembers and UpdateMentionGroups, each with its own fields, and the posted
//   QueryAllMentionGroups; the shared spaces, members and channels: CreateSharedSpaceIndexData,
//   CreateSharedSpaceMemberData, CreateSharedSpaceChannelData, the lists CreateSharedSpaceIndexDataList,
//   CreateShareSpaceMemberData and CreateSharedSpaceChannelDataList, the updates UpdateSharedSpaceIndexData,
//   UpdateSharedSpaceMemberData and UpdateShatedSpaceChannelData (false when no item has its ids), the
//   deletes deleteSharedSpaceIndexData (which leaves members and channels), deleteSharedSpaceMemberData,
//   deleteSharedSpacChannelData, DeleteSharedSpaceIndexData, DeleteSharedSpaceMembers and
//   DeleteSharedSpaceChannels, and the three posted reads QueryAllSharedSpaces...Data. IDs stored, missing,
//   empty, hostile, with a zero byte, differing only in case and running together with their space's into
//   one text; texts of every script, empty and with a zero byte; numbers and times at the edges; lists of
//   none to three items, some without an id; each read checked both ways, also at every check of the
//   contents and across restarts;
// What it leaves out, and why:
// - SetDataProvider and ReplacePathPrefix: the module client makes them at its start, which is drawn;
// - not drawn yet, and the stores' own tests try them: the other
//   small per-user records of messenger_data.h, contacts.h, files.h, groups.h, message_extras.h,
//   session_extras.h and e2e.h; AsynEncryptDBs called by the host itself (GenDBEncCtx calls it, and the
//   roads' own tests try it), and DeleteBackupDB on the old key's files, which DeleteOldKeyDBFiles removes.
#include "system/host/chat_host.h"

#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>
#include <rapidcheck/state.h>

#include <algorithm>
#include <tuple>

#include "system/host/chat_host_media.h"
#include "system/other_process.h"

namespace qoro_data::test {
namespace {

using namespace std::string_literals;

// A message's times, thread and state, drawn so that some share them.
MessageForm DrawForm() {
  return {.ms = *rc::gen::elementOf(kChatTimesMs),
          .server = *rc::gen::elementOf(kChatServerTimes),
          .thread = *rc::gen::elementOf(kChatThreads),
          .state = *rc::gen::element<int32_t>(3, 3, 3, 2, 7, 8, 9),
          // Text messages mostly; app messages, with or without app data; one of text that the index takes,
          // and types that it does not.
          .type = *rc::gen::element<int32_t>(0, 0, 0, 0, MMMessageItem_s::kAppMessage, 17, 1, 100),
          .app = *rc::gen::element(false, false, true)};
}

std::ostream& operator<<(std::ostream& out, const MessageForm& form) {
  out << "at " << form.ms << " ms, server time " << form.server << ", thread " << Quoted(form.thread)
      << ", state " << form.state;
  if (form.option & MMMessageItem_s::kHasExtensions) out << ", a span";
  if (form.option & MMMessageItem_s::kHasE2EPart)
    out << (form.partKey ? ", an end-to-end part" : ", an end-to-end part without key");
  if (form.editActionTime != 0) {
    out << ", edited at " << form.editActionTime;
    if (form.editActionTime % 2) out << (form.replaceSpans ? " replacing the spans" : " adding the spans");
  }
  if (form.dropEmptyPart) out << ", dropping an empty part";
  if (form.type != 0) out << ", type " << form.type;
  if (form.app) out << ", with app data";
  return out;
}

// Mostly a message drawn before, else any ID in any session: a stored one, a missing one, one that another
// session's table holds, one of a table that two sessions share, or an empty one.
std::pair<Text, Text> DrawKey(const ChatModel& model) {
  std::pair<Text, Text> key{*rc::gen::elementOf(kChatSessions), *rc::gen::elementOf(kChatMessageIDs)};
  if (!model.messagesDrawn.empty() && *rc::gen::inRange(0, 3) > 0) {
    key = *rc::gen::elementOf(model.messagesDrawn);
    // Through the other session of a shared table, at times.
    if (TableOf(key.first) == TableOf(kChatSessions[0]) && *rc::gen::arbitrary<bool>())
      key.first = kChatSessions[key.first == kChatSessions[0] ? 1 : 0];
  }
  return key;
}

struct InsertMessage : ChatCommand {
  Text session, id, body;
  bool parts;
  MessageForm form;
  explicit InsertMessage(const ChatModel& model)
      : session(*rc::gen::elementOf(kChatSessions)),
        id(*rc::gen::elementOf(kChatMessageIDs)),
        body(*GenText(model.serial)),
        parts(*rc::gen::arbitrary<bool>()),
        form(DrawForm()) {}
  InsertMessage(Text s, Text i, Text b, bool p = false, MessageForm f = {})
      : session(std::move(s)), id(std::move(i)), body(std::move(b)), parts(p), form(std::move(f)) {}
  void apply(ChatModel& model) const override {
    ++model.serial;
    if (!id.IsEmpty()) model.messagesDrawn.emplace_back(session, id);
  }
  void run(const ChatModel&, ChatHost& host) const override {
    host.InsertMessage(session, id, body, parts, form);
  }
  void show(std::ostream& out) const override {
    out << "InsertMessage(" << Quoted(session) << ", " << Quoted(id) << ", " << Quoted(body) << ", " << form
        << (parts ? ", with a span and an end-to-end part)" : ")");
  }
};

struct DeleteMessage : ChatCommand {
  Text session = *rc::gen::elementOf(kChatSessions);
  Text id = *rc::gen::elementOf(kChatMessageIDs);
  explicit DeleteMessage(const ChatModel&) {}
  DeleteMessage(Text s, Text i) : session(std::move(s)), id(std::move(i)) {}
  void run(const ChatModel&, ChatHost& host) const override { host.DeleteMessage(session, id); }
  void show(std::ostream& out) const override {
    out << "DeleteMessage(" << Quoted(session) << ", " << Quoted(id) << ")";
  }
};

struct UpdateMessage : ChatCommand {
  Text session, id, body;
  MessageForm form;
  explicit UpdateMessage(const ChatModel& model) : body(*GenText(model.serial)), form(DrawForm()) {
    std::tie(session, id) = DrawKey(model);
    form.option = *rc::gen::inRange<uint32_t>(0, 4);
    form.partKey = *rc::gen::arbitrary<bool>();
    // An edit's time, odd where it says whether the spans are replaced.
    form.editActionTime = *rc::gen::element<int64_t>(0, 0, model.serial * 2 + 1, model.serial * 2 + 2);
    form.replaceSpans = *rc::gen::arbitrary<bool>();
    form.dropEmptyPart = *rc::gen::arbitrary<bool>();
  }
  UpdateMessage(Text s, Text i, Text b, MessageForm f = {})
      : session(std::move(s)), id(std::move(i)), body(std::move(b)), form(std::move(f)) {}
  void apply(ChatModel& model) const override { ++model.serial; }
  void run(const ChatModel&, ChatHost& host) const override { host.UpdateMessage(session, id, body, form); }
  void show(std::ostream& out) const override {
    out << "UpdateMessage(" << Quoted(session) << ", " << Quoted(id) << ", " << Quoted(body) << ", " << form
        << ")";
  }
};

struct SaveMessageE2EPart : ChatCommand {
  Text session, id;
  bool withKey = *rc::gen::element(true, true, false);
  explicit SaveMessageE2EPart(const ChatModel& model) { std::tie(session, id) = DrawKey(model); }
  SaveMessageE2EPart(Text s, Text i, bool k) : session(std::move(s)), id(std::move(i)), withKey(k) {}
  void run(const ChatModel&, ChatHost& host) const override { host.SaveMessageE2EPart(session, id, withKey); }
  void show(std::ostream& out) const override {
    out << "SaveMessageE2EPart(" << Quoted(session) << ", " << Quoted(id)
        << (withKey ? ")" : ", without key)");
  }
};

struct UpdateMessageState : ChatCommand {
  Text session, id;
  int32_t state = *rc::gen::element<int32_t>(2, 3, 7, 8, 9);
  explicit UpdateMessageState(const ChatModel& model) { std::tie(session, id) = DrawKey(model); }
  UpdateMessageState(Text s, Text i, int32_t st) : session(std::move(s)), id(std::move(i)), state(st) {}
  void run(const ChatModel&, ChatHost& host) const override { host.UpdateMessageState(session, id, state); }
  void show(std::ostream& out) const override {
    out << "UpdateMessageState(" << Quoted(session) << ", " << Quoted(id) << ", " << state << ")";
  }
};

struct DeleteMessageImagePreview : ChatCommand {
  Text session, id;
  explicit DeleteMessageImagePreview(const ChatModel& model) { std::tie(session, id) = DrawKey(model); }
  DeleteMessageImagePreview(Text s, Text i) : session(std::move(s)), id(std::move(i)) {}
  void run(const ChatModel&, ChatHost& host) const override { host.DeleteMessageImagePreview(session, id); }
  void show(std::ostream& out) const override {
    out << "DeleteMessageImagePreview(" << Quoted(session) << ", " << Quoted(id) << ")";
  }
};

struct UpdateMessageLastEmojiTime : ChatCommand {
  Text session, id;
  int64_t time = *rc::gen::elementOf(kChatServerTimes);
  explicit UpdateMessageLastEmojiTime(const ChatModel& model) { std::tie(session, id) = DrawKey(model); }
  UpdateMessageLastEmojiTime(Text s, Text i, int64_t t) : session(std::move(s)), id(std::move(i)), time(t) {}
  void run(const ChatModel&, ChatHost& host) const override {
    host.UpdateMessageLastEmojiTime(session, id, time);
  }
  void show(std::ostream& out) const override {
    out << "UpdateMessageLastEmojiTime(" << Quoted(session) << ", " << Quoted(id) << ", " << time << ")";
  }
};

// Of a thread that messages have, or of none.
struct DeleteThreadMessages : ChatCommand {
  Text session = *rc::gen::elementOf(kChatSessions);
  Text thread = *rc::gen::element<Text>("t0", "t1", "t0", "missing", "");
  explicit DeleteThreadMessages(const ChatModel&) {}
  DeleteThreadMessages(Text s, Text t) : session(std::move(s)), thread(std::move(t)) {}
  void run(const ChatModel&, ChatHost& host) const override { host.DeleteThreadMessages(session, thread); }
  void show(std::ostream& out) const override {
    out << "DeleteThreadMessages(" << Quoted(session) << ", " << Quoted(thread) << ")";
  }
};

// A page before a drawn time, or of the newest.
struct QueryPage : ChatCommand {
  Text session = *rc::gen::elementOf(kChatSessions);
  int64_t timeMs = *rc::gen::weightedOneOf<int64_t>({{1, rc::gen::just<int64_t>(0)},
                                                     {1, rc::gen::just<int64_t>(1'001)},
                                                     {4, rc::gen::elementOf(kChatTimesMs)}});
  uint32_t limit = *rc::gen::element<uint32_t>(1, 2, 1000);
  explicit QueryPage(const ChatModel&) {}
  QueryPage(Text s, int64_t t, uint32_t l) : session(std::move(s)), timeMs(t), limit(l) {}
  void run(const ChatModel&, ChatHost& host) const override { host.QueryPage(session, timeMs, limit); }
  void show(std::ostream& out) const override {
    out << "QueryMessagesBeforeTime(" << Quoted(session) << ", " << timeMs << ", " << limit << ")";
  }
};

// The newest of each session, a few or all.
struct PostReadLatest : ChatCommand {
  uint32_t limit = *rc::gen::element<uint32_t>(1, 2, 3);
  explicit PostReadLatest(const ChatModel&) {}
  explicit PostReadLatest(uint32_t l) : limit(l) {}
  void run(const ChatModel&, ChatHost& host) const override { host.PostReadLatest(limit); }
  void show(std::ostream& out) const override { out << "AsynQueryLatestMessages(" << limit << ")"; }
};

// A set of one or two IDs, through any session.
struct DeleteMessageSet : ChatCommand {
  Text session = *rc::gen::elementOf(kChatSessions);
  std::vector<Text> ids =
      *rc::gen::container<std::vector<Text>>(*rc::gen::inRange(1, 3), rc::gen::elementOf(kChatMessageIDs));
  bool expired = *rc::gen::arbitrary<bool>();
  int64_t before = *rc::gen::elementOf(kChatServerTimes);
  explicit DeleteMessageSet(const ChatModel&) {}
  DeleteMessageSet(Text s, std::vector<Text> i, bool e, int64_t b = 0)
      : session(std::move(s)), ids(std::move(i)), expired(e), before(b) {}
  void run(const ChatModel&, ChatHost& host) const override {
    host.DeleteMessageSet(session, ids, expired, before);
  }
  void show(std::ostream& out) const override {
    out << (expired ? "DeleteExpiredMessages(" : "DeleteMessages(") << Quoted(session);
    for (const Text& id : ids) out << ", " << Quoted(id);
    if (expired) out << ", before " << before;
    out << ")";
  }
};

struct DeleteSessionMessages : ChatCommand {
  Text session = *rc::gen::elementOf(kChatSessions);
  explicit DeleteSessionMessages(const ChatModel&) {}
  explicit DeleteSessionMessages(Text s) : session(std::move(s)) {}
  void run(const ChatModel&, ChatHost& host) const override { host.DeleteSessionMessages(session); }
  void show(std::ostream& out) const override { out << "DeleteSessionMessages(" << Quoted(session) << ")"; }
};

// The marker of a text drawn before, mostly of one of the last few, else of one that no text has; mostly over
// all sessions, else of a session drawn, or of a group that no message has; with bounds of the server time
// drawn from the messages' own, which count only when the first is below the second, and ranked by exact
// match at times.
struct Search : ChatCommand {
  MsgIndexSearchParam_s search;
  explicit Search(const ChatModel& model) {
    search.keyword = Marker(
        *rc::gen::weightedOneOf<int>({{3, rc::gen::inRange(std::max(0, model.serial - 4), model.serial + 1)},
                                      {1, rc::gen::inRange(0, model.serial + 1)}}));
    search.sessionID = *rc::gen::weightedOneOf<Text>({{2, rc::gen::just(Text())},
                                                      {2, rc::gen::elementOf(kChatSessions)},
                                                      {1, rc::gen::just(Text("room@conference.x.example"))}});
    if (*rc::gen::inRange(0, 3) > 0) {
      // The messages' own times, and those beside them.
      const auto bound = rc::gen::weightedOneOf<int64_t>(
          {{3, rc::gen::elementOf(kChatServerTimes)}, {1, rc::gen::element<int64_t>(2, 1'001)}});
      search.startTime = *bound;
      search.endTime = *bound;
    }
    search.rankExactFirst = *rc::gen::arbitrary<bool>();
  }
  explicit Search(Text k) { search.keyword = std::move(k); }
  explicit Search(MsgIndexSearchParam_s s) : search(std::move(s)) {}
  void run(const ChatModel&, ChatHost& host) const override { host.Search(search); }
  void show(std::ostream& out) const override {
    out << "Search(" << Quoted(search.sessionID) << ", " << Quoted(search.keyword) << ", " << search.startTime
        << ", " << search.endTime << (search.rankExactFirst ? ", exact first)" : ")");
  }
};

// A delete of the index's own: of one ID, of some (none among them), or before a server time that the
// messages have, or 0.
struct DeleteIndex : ChatCommand {
  ChatHost::IndexDelete kind =
      *rc::gen::element(ChatHost::IndexDelete::kOne, ChatHost::IndexDelete::kSome,
                        ChatHost::IndexDelete::kBefore, ChatHost::IndexDelete::kExpired);
  std::vector<Text> ids;
  int64_t before = 0, buddyBefore = 0;
  Text buddy;
  explicit DeleteIndex(const ChatModel&) {
    if (kind == ChatHost::IndexDelete::kOne) ids = {*rc::gen::elementOf(kChatMessageIDs)};
    if (kind == ChatHost::IndexDelete::kSome)
      ids = *rc::gen::container<std::vector<Text>>(*rc::gen::inRange(0, 3),
                                                   rc::gen::elementOf(kChatMessageIDs));
    const auto bound = rc::gen::element<int64_t>(0, 1, 999, 1'000, 1'001, 1'700'000'000'000'001);
    if (kind == ChatHost::IndexDelete::kBefore || kind == ChatHost::IndexDelete::kExpired) before = *bound;
    if (kind == ChatHost::IndexDelete::kExpired) {
      buddyBefore = *bound;
      buddy =
          *rc::gen::weightedOneOf<Text>({{4, rc::gen::elementOf(kChatSessions)}, {1, rc::gen::just(Text())}});
    }
  }
  void run(const ChatModel&, ChatHost& host) const override {
    host.DeleteIndex(kind, ids, before, buddyBefore, buddy);
  }
  void show(std::ostream& out) const override {
    if (kind == ChatHost::IndexDelete::kExpired) {
      out << "DeleteExpiredMessageIndex(" << before << ", " << buddyBefore << ", " << Quoted(buddy) << ")";
      return;
    }
    if (kind == ChatHost::IndexDelete::kBefore) {
      out << "DeleteMessageIndexBefore(" << before << ")";
      return;
    }
    out << (kind == ChatHost::IndexDelete::kOne ? "DeleteMessageIndex(" : "DeleteMessageIndexes(");
    for (const Text& id : ids) out << (&id == &ids.front() ? "" : ", ") << Quoted(id);
    out << ")";
  }
};

// A list of one to three messages, drawn as InsertMessage draws one: mostly drawn before.
std::vector<ListedMessage> DrawList(const ChatModel& model) {
  std::vector<ListedMessage> listed(*rc::gen::inRange(1, 4));
  for (ListedMessage& one : listed) {
    std::tie(one.session, one.id) =
        *rc::gen::arbitrary<bool>()
            ? DrawKey(model)
            : std::pair(*rc::gen::elementOf(kChatSessions), *rc::gen::elementOf(kChatMessageIDs));
    one.body = *GenText(model.serial);
    one.parts = *rc::gen::arbitrary<bool>();
    one.form = DrawForm();
  }
  return listed;
}

std::ostream& operator<<(std::ostream& out, const std::vector<ListedMessage>& listed) {
  for (const ListedMessage& one : listed) {
    out << (&one == &listed.front() ? "" : "; ") << Quoted(one.session) << ", " << Quoted(one.id) << ", "
        << Quoted(one.body) << ", " << one.form << (one.parts ? ", with a span and an end-to-end part" : "");
  }
  return out;
}

struct WriteBySQL : ChatCommand {
  bool replace = *rc::gen::arbitrary<bool>();
  bool index = *rc::gen::arbitrary<bool>();
  std::vector<ListedMessage> listed;
  explicit WriteBySQL(const ChatModel& model) : listed(DrawList(model)) {}
  WriteBySQL(bool r, bool i, std::vector<ListedMessage> l) : replace(r), index(i), listed(std::move(l)) {}
  void apply(ChatModel& model) const override {
    model.serial += static_cast<int>(listed.size());
    for (const ListedMessage& one : listed) {
      if (!one.id.IsEmpty()) model.messagesDrawn.emplace_back(one.session, one.id);
    }
  }
  void run(const ChatModel&, ChatHost& host) const override { host.WriteBySQL(listed, replace, index); }
  void show(std::ostream& out) const override {
    out << "ExecThreadTimeBlockSQLs(" << (replace ? "MakeReplaceMessageSQL" : "MakeInsertMessageSQL")
        << (index ? " and MakeMessageIndexCacheSQL" : "") << " of " << listed << ")";
  }
};

struct WriteIndex : ChatCommand {
  ChatHost::IndexWrite kind =
      *rc::gen::element(ChatHost::IndexWrite::kAddCaches, ChatHost::IndexWrite::kUpdate);
  std::vector<ListedMessage> listed;
  explicit WriteIndex(const ChatModel& model) : listed(DrawList(model)) {}
  WriteIndex(ChatHost::IndexWrite k, std::vector<ListedMessage> l) : kind(k), listed(std::move(l)) {}
  void apply(ChatModel& model) const override { model.serial += static_cast<int>(listed.size()); }
  void run(const ChatModel&, ChatHost& host) const override { host.WriteIndex(kind, listed); }
  void show(std::ostream& out) const override {
    out << (kind == ChatHost::IndexWrite::kAddCaches ? "AddMessageIndexCaches("
                                                     : "UpdateMessageIndex each of (")
        << listed << ")";
  }
};

struct QueryMessage : ChatCommand {
  Text session = *rc::gen::elementOf(kChatSessions);
  Text id = *rc::gen::elementOf(kChatMessageIDs);
  explicit QueryMessage(const ChatModel&) {}
  QueryMessage(Text s, Text i) : session(std::move(s)), id(std::move(i)) {}
  void run(const ChatModel&, ChatHost& host) const override { host.QueryMessage(session, id); }
  void show(std::ostream& out) const override {
    out << "QueryMessage(" << Quoted(session) << ", " << Quoted(id) << ")";
  }
};

struct AddBuddy : ChatCommand {
  int number;
  Text name;
  explicit AddBuddy(const ChatModel& model)
      : number(*rc::gen::inRange(0, kChatBuddies)), name(*GenText(model.serial)) {}
  AddBuddy(int n, Text text) : number(n), name(std::move(text)) {}
  void apply(ChatModel& model) const override { ++model.serial; }
  void run(const ChatModel&, ChatHost& host) const override { host.AddBuddy(number, name); }
  void show(std::ostream& out) const override { out << "AddBuddy(" << number << ", " << Quoted(name) << ")"; }
};

struct DeleteBuddy : ChatCommand {
  int number = *rc::gen::inRange(0, kChatBuddies);
  explicit DeleteBuddy(const ChatModel&) {}
  explicit DeleteBuddy(int n) : number(n) {}
  void run(const ChatModel&, ChatHost& host) const override { host.DeleteBuddy(number); }
  void show(std::ostream& out) const override { out << "DeleteBuddy(" << number << ")"; }
};

struct QueryBuddy : ChatCommand {
  int number = *rc::gen::inRange(0, kChatBuddies);
  explicit QueryBuddy(const ChatModel&) {}
  explicit QueryBuddy(int n) : number(n) {}
  void run(const ChatModel&, ChatHost& host) const override { host.QueryBuddy(number); }
  void show(std::ostream& out) const override { out << "QueryBuddy(" << number << ")"; }
};

struct Contacts : ChatCommand {
  ContactCall call;
  explicit Contacts(const ChatModel& model) : call(DrawContactCall(model.serial)) {}
  explicit Contacts(ContactCall c) : call(std::move(c)) {}
  void apply(ChatModel& model) const override { model.serial += 8; }
  void run(const ChatModel&, ChatHost& host) const override { host.Contacts(call); }
  void show(std::ostream& out) const override { out << call; }
};

using SettingForm = ChatHost::SettingForm;
const std::vector<SettingForm> kSettingForms = {SettingForm::kText,   SettingForm::kMM,
                                                SettingForm::kMM2,    SettingForm::kClearMM,
                                                SettingForm::kNumber, SettingForm::kInt64};
constexpr const char* kSettingFormNames[] = {"Text", "MM", "MM2", "ClearMM", "Number", "Int64"};

// A value of its form: a text, empty or not, or a number at the edges of its width.
rc::Gen<Text> GenSettingValue(SettingForm form, int serial) {
  if (form == SettingForm::kNumber) {
    return rc::gen::map(rc::gen::element<int64_t>(0, 1, -1, INT32_MIN, INT32_MAX, serial),
                        [](int64_t number) { return Text(Dvn::Int64ToString(number)); });
  }
  if (form == SettingForm::kInt64) {
    return rc::gen::map(rc::gen::element<int64_t>(0, -1, INT64_MIN, INT64_MAX, int64_t{1} << 40, serial),
                        [](int64_t number) { return Text(Dvn::Int64ToString(number)); });
  }
  if (form == SettingForm::kClearMM) return rc::gen::just(Text());
  return rc::gen::weightedOneOf<Text>({{3, GenText(serial)}, {1, rc::gen::just(Text())}});
}

struct SetSetting : ChatCommand {
  SettingForm form;
  Text key, value;
  explicit SetSetting(const ChatModel& model)
      : form(*rc::gen::elementOf(kSettingForms)),
        key(*rc::gen::elementOf(kChatSettingKeys)),
        value(*GenSettingValue(form, model.serial)) {}
  SetSetting(Text k, Text v) : form(SettingForm::kText), key(std::move(k)), value(std::move(v)) {}
  SetSetting(SettingForm f, Text k, Text v) : form(f), key(std::move(k)), value(std::move(v)) {}
  void apply(ChatModel& model) const override { ++model.serial; }
  void run(const ChatModel&, ChatHost& host) const override { host.SetSetting(form, key, value); }
  void show(std::ostream& out) const override {
    out << "SetSetting(" << kSettingFormNames[static_cast<int>(form)] << ", " << Quoted(key) << ", "
        << Quoted(value) << ")";
  }
};

struct GetSetting : ChatCommand {
  SettingForm form = *rc::gen::elementOf(kSettingForms);
  Text key = *rc::gen::elementOf(kChatSettingKeys);
  explicit GetSetting(const ChatModel&) {}
  explicit GetSetting(Text k) : form(SettingForm::kText), key(std::move(k)) {}
  GetSetting(SettingForm f, Text k) : form(f), key(std::move(k)) {}
  void run(const ChatModel&, ChatHost& host) const override { host.GetSetting(form, key); }
  void show(std::ostream& out) const override {
    out << "GetSetting(" << kSettingFormNames[static_cast<int>(form)] << ", " << Quoted(key) << ")";
  }
};

// A text of the records: a drawn one, an empty one, or one with a zero byte.
rc::Gen<Text> GenRecordText(int serial) {
  return rc::gen::weightedOneOf<Text>(
      {{3, GenText(serial)}, {1, rc::gen::just(Text())}, {1, rc::gen::just(Text("cut\0tail"s))}});
}

struct Requests : ChatCommand {
  RequestCall call;
  explicit Requests(const ChatModel& model) {
    call.kind = *rc::gen::weightedElement<RequestCall::Kind>({{4, RequestCall::kAdd},
                                                              {2, RequestCall::kDelete},
                                                              {2, RequestCall::kUpdate},
                                                              {1, RequestCall::kDeleteAll},
                                                              {2, RequestCall::kQueryAll},
                                                              {2, RequestCall::kQuery},
                                                              {1, RequestCall::kMarkRead},
                                                              {1, RequestCall::kMarkAllRead}});
    call.which = *rc::gen::weightedOneOf<int>({{4, rc::gen::inRange(0, 4)}, {1, rc::gen::inRange(-3, 0)}});
    call.request = {.requestid = *rc::gen::weightedOneOf<Text>(
                        {{3, rc::gen::element<Text>("r0", "r1", "it's", Text("cut\0tail"s))},
                         {1, rc::gen::just(Text())},
                         {1, GenText(model.serial)}}),
                    .requestMsg = *GenRecordText(model.serial),
                    .note = *GenRecordText(model.serial + 1),
                    .requestStatus = *rc::gen::element<int32_t>(0, 1, 2, 3),
                    .requestTimestamp = Dvn::Time::FromTimeTInMS(
                        *rc::gen::element<int64_t>(0, 999, 1'000, 1'700'000'000'123)),
                    .requestType = *rc::gen::element<int32_t>(0, 1, 2),
                    .readedStatus = *rc::gen::element<int32_t>(0, 1)};
  }
  explicit Requests(RequestCall c) : call(std::move(c)) {}
  void apply(ChatModel& model) const override { model.serial += 2; }
  void run(const ChatModel&, ChatHost& host) const override { host.Requests(call); }
  void show(std::ostream& out) const override { out << call; }
};

E2EDeviceItem_s DrawDevice(int serial) {
  return {.jid = *rc::gen::element<Text>("u0@x.example", "u1@x.example"),
          .device_id = *rc::gen::element<Text>("d0", "x' or '1'='1"),
          .csn = *rc::gen::element<Text>("c0", "c1", "c0", ""),
          .cert = *rc::gen::weightedOneOf<Text>({{3, GenText(serial)}, {1, rc::gen::just(Text())}}),
          .pem = *GenRecordText(serial),
          .psw = "psw",
          .cert_raw = Text("cut\0raw"s),
          .inactive_time = *rc::gen::element<int64_t>(0, 1, 1'000, -1, INT64_MAX)};
}

struct KeyStore : ChatCommand {
  KeyCall call;
  explicit KeyStore(const ChatModel& model) {
    using K = KeyCall;
    call.kind = *rc::gen::weightedElement<K::Kind>({{4, K::kAddKey},
                                                    {1, K::kSetKeyBinded},
                                                    {1, K::kSetKeyDecoded},
                                                    {1, K::kDeleteAllKeys},
                                                    {2, K::kDeleteExpiredKeys},
                                                    {2, K::kLoadAllKeys},
                                                    {3, K::kSaveDHConfig},
                                                    {2, K::kGetDHConfig},
                                                    {1, K::kGetAllDHConfigs},
                                                    {1, K::kPurgeDHConfigs},
                                                    {3, K::kAddActiveDevice},
                                                    {2, K::kRemoveActiveDevice},
                                                    {2, K::kGetActiveDevicesOfJid},
                                                    {1, K::kGetHistoricDevice},
                                                    {1, K::kGetAllActiveDevices},
                                                    {1, K::kGetAllHistoricDevices},
                                                    {1, K::kPurgeHistoricDevices},
                                                    {1, K::kClearAllDevices},
                                                    {2, K::kGetDeviceStatus},
                                                    {1, K::kUpdateDeviceStatus},
                                                    {2, K::kUpdateDeviceList}});
    const int serial = model.serial;
    call.key = {.tid = *rc::gen::element<Text>("t0", "t1", "it's", Text("cut\0tail"s), ""),
                .session_id = "ann@a.example",
                .owner = *GenRecordText(serial),
                .key = *rc::gen::weightedOneOf<Text>({{4, GenText(serial)}, {1, rc::gen::just(Text())}}),
                .key_raw = *GenRecordText(serial + 1),
                .kms_flag = *rc::gen::element<int32_t>(0, 1, -1),
                .kms_alias = "%s%n",
                .create_by_me = *rc::gen::element<int32_t>(0, 1),
                .owner_jid = "u0@x.example",
                .owner_csn = "c0",
                .ck_binded = *rc::gen::element<int32_t>(0, 1),
                .ck_decoded = *rc::gen::element<int32_t>(0, 1)};
    // Around the ages that DeleteExpiredKeys draws, in the future, and at 1970.
    call.secondsAgo = *rc::gen::element<int64_t>(0, 1, 59, 60, 61, 3'599, 3'601, 86'400 * 400, -60);
    call.absolute = *rc::gen::weightedElement<bool>({{6, false}, {1, true}});
    call.othersMinutes = *rc::gen::element<uint32_t>(0, 1, 60, 525'600 * 2, UINT32_MAX);
    call.mineMinutes = *rc::gen::element<uint32_t>(0, 1, 60, 525'600 * 2, UINT32_MAX);
    call.config = {.clientid = *rc::gen::element<Text>("c0", "c0:s1", "c'1", ""),
                   .jid = *rc::gen::element<Text>("u0@x.example", "u0@x.example", ""),
                   .dh = *rc::gen::weightedOneOf<Text>({{4, GenText(serial)}, {1, rc::gen::just(Text())}}),
                   .dh_raw = *GenRecordText(serial + 1),
                   .my_csn = *rc::gen::element<Text>("", "s1", "")};
    call.device = DrawDevice(serial);
    call.purge = *rc::gen::arbitrary<bool>();
    call.joined = *rc::gen::container<std::vector<E2EDeviceItem_s>>(
        *rc::gen::inRange(0, 3), rc::gen::exec([serial] { return DrawDevice(serial); }));
    call.departed = *rc::gen::container<std::vector<E2EDeviceItem_s>>(
        *rc::gen::inRange(0, 2), rc::gen::exec([serial] { return DrawDevice(serial); }));
    call.status = {.jid = *rc::gen::element<Text>("u0@x.example", "u1@x.example"),
                   .dl_prev_sync_time = *rc::gen::element<int64_t>(0, 1, -1, INT64_MAX),
                   .dl_curr_v = *GenRecordText(serial)};
  }
  explicit KeyStore(KeyCall c) : call(std::move(c)) {}
  void apply(ChatModel& model) const override { model.serial += 2; }
  void run(const ChatModel&, ChatHost& host) const override { host.Keys(call); }
  void show(std::ostream& out) const override { out << call; }
};

// A draft of the drawn sessions, or of none, whose ID drafts share: one with a zero byte is stored as the ID
// before it.
DraftItem_s DrawDraft(int serial) {
  return {.draftId = *rc::gen::element<Text>("d0", "d1", "it's", "", Text("d0\0x"s)),
          .draftType = *rc::gen::element<int32_t>(0, 1, 2),
          .sessionId = *rc::gen::weightedOneOf<Text>(
              {{4, rc::gen::element<Text>("ann@a.example", "bob@x.example", "Bob@x.example")},
               {1, rc::gen::just(Text())}}),
          .threadId = *rc::gen::elementOf(kChatThreads),
          .threadServerTime = *rc::gen::elementOf(kChatServerTimes),
          .threadOwner = *GenRecordText(serial + 1),
          .createdTime = *rc::gen::element<int64_t>(0, 1, -1, INT64_MAX),
          .lastEditedTime = *rc::gen::elementOf(kChatTimesMs),
          .activeDraft = *rc::gen::element<int32_t>(0, 1),
          .draftJson = *GenRecordText(serial),
          .serverCreatedTime = *rc::gen::element<int64_t>(0, 1'700'000'000'000),
          .serverModifiedTime = *rc::gen::element<int64_t>(0, INT64_MIN),
          .isCloudEnabled = *rc::gen::element<int32_t>(0, 1),
          .inputs = {.msgType = *rc::gen::element<int32_t>(0, 1, 7),
                     .isScreenShot = *rc::gen::element<int32_t>(0, 1),
                     .giphyIDListJson = *GenRecordText(serial + 2),
                     .msgAtInfoListJson = *rc::gen::element<Text>("", "[\"@all\"]", "'; drop table x; --"),
                     .msgInputsExtJson = *GenRecordText(serial + 3)},
          .draftSyncStage = *rc::gen::element<int32_t>(0, 1, 2),
          .errorCode = *rc::gen::element<int32_t>(0, -1, INT32_MAX),
          .scheduledTime = *rc::gen::element<int64_t>(0, 1'700'000'000'000),
          .isLegacyDraft = *rc::gen::element<int32_t>(0, 1)};
}

struct Drafts : ChatCommand {
  DraftCall call;
  explicit Drafts(const ChatModel& model) {
    using D = DraftCall;
    call.kind = *rc::gen::weightedElement<D::Kind>({{5, D::kStore},
                                                    {2, D::kWriteAll},
                                                    {1, D::kDeleteSome},
                                                    {1, D::kDeleteSession},
                                                    {2, D::kDelete},
                                                    {2, D::kDeleteByID},
                                                    {2, D::kQueryAll},
                                                    {2, D::kQuerySession},
                                                    {2, D::kQuery},
                                                    {2, D::kQueryByID},
                                                    {1, D::kPostedQueryAll},
                                                    {4, D::kSetReply},
                                                    {2, D::kQueryReplies},
                                                    {1, D::kQueryAllReplies},
                                                    {1, D::kDeleteReplies},
                                                    {2, D::kDeleteRepliesBefore}});
    const int serial = model.serial;
    const int count = call.kind == D::kWriteAll || call.kind == D::kDeleteSome ? *rc::gen::inRange(0, 4) : 1;
    call.drafts.clear();
    for (int at = 0; at < std::max(count, 1); ++at) call.drafts.push_back(DrawDraft(serial + 4 * at));
    if (count == 0) call.drafts.clear();
    call.reply = {.channel = *rc::gen::weightedOneOf<Text>(
                      {{4, rc::gen::element<Text>("ann@a.example", "bob@x.example", "x' or '1'='1")},
                       {1, rc::gen::just(Text())}}),
                  .thread = *rc::gen::element<Text>("t0", "t1", "it's", Text("t0\0x"s), ""),
                  .draft = *GenRecordText(serial),
                  .draftTime = *rc::gen::element<int64_t>(0, 1, 999, 1'000, -1, INT64_MAX)};
    call.before = *rc::gen::element<int64_t>(0, 1, 1'000, 1'001, INT64_MAX, INT64_MIN);
  }
  explicit Drafts(DraftCall c) : call(std::move(c)) {}
  void apply(ChatModel& model) const override { model.serial += 16; }
  void run(const ChatModel&, ChatHost& host) const override { host.Drafts(call); }
  void show(std::ostream& out) const override { out << call; }
};

// A session of the drawn ones, with a zero byte (stored as the ID before it), or without ID.
MMSessionItem_s DrawSession(int serial) {
  return {.sessionID = *rc::gen::weightedOneOf<Text>({{6, rc::gen::elementOf(kChatSessions)},
                                                      {1, rc::gen::just(Text("ann@a.example\0x"s))},
                                                      {1, rc::gen::just(Text())}}),
          .isGroup = *rc::gen::element<int32_t>(0, 1, -1),
          .lastUpdateTime = *rc::gen::element<int64_t>(0, 1, 1'000, 1'700'000'000'000, -1, INT64_MAX),
          .lastMsgID = *GenRecordText(serial),
          .reserveStr = *rc::gen::element<Text>("", "{\"a\":1}", "'; drop table x; --", Text("r\0x"s)),
          .unreadMsgCount = *rc::gen::element<uint32_t>(0, 1, 7, UINT32_MAX),
          .readedMsgTime = *rc::gen::element<int64_t>(0, 999, 1'000, INT64_MIN),
          .lastMsgDraftTime = *rc::gen::element<int64_t>(0, 1'000, INT64_MAX)};
}

struct Sessions : ChatCommand {
  SessionCall call;
  explicit Sessions(const ChatModel& model) {
    using S = SessionCall;
    call.kind = *rc::gen::weightedElement<S::Kind>({{4, S::kAdd},
                                                    {3, S::kUpdate},
                                                    {1, S::kDeleteAll},
                                                    {3, S::kQueryAll},
                                                    {2, S::kDelete},
                                                    {1, S::kMarkAllRead},
                                                    {2, S::kMarkReadInRange}});
    call.session = DrawSession(model.serial);
    // The marks go through the session's message table, which refuses an ID with a zero byte: not drawn
    // yet, as docs/hosting.md cuts such a text where the table names refuse it.
    if ((call.kind == S::kMarkAllRead || call.kind == S::kMarkReadInRange) &&
        call.session.sessionID.view().find('\0') != std::string_view::npos)
      call.session.sessionID = kChatSessions[0];
    call.after = *rc::gen::element<int64_t>(0, 999, 1'000, -1);
    call.upTo = *rc::gen::element<int64_t>(0, 1'000, 1'700'000'000'000, INT64_MAX, INT64_MIN);
    call.fromStart = *rc::gen::arbitrary<bool>();
  }
  explicit Sessions(SessionCall c) : call(std::move(c)) {}
  void apply(ChatModel& model) const override { ++model.serial; }
  void run(const ChatModel&, ChatHost& host) const override { host.Sessions(call); }
  void show(std::ostream& out) const override { out << call; }
};

// The call history, missed calls, at-events, search history and marks (chat_host_calls.cpp draws them).
struct Histories : ChatCommand {
  HistoryCall call;
  explicit Histories(const ChatModel& model) : call(DrawHistoryCall(model.serial)) {}
  explicit Histories(HistoryCall c) : call(std::move(c)) {}
  void apply(ChatModel& model) const override { model.serial += 9; }
  void run(const ChatModel&, ChatHost& host) const override { host.Histories(call); }
  void show(std::ostream& out) const override { out << call; }
};

// The files' IDs, shared among the records, that differ only in case, hostile, empty and with a zero byte
// (stored as the ID before it); their times, sizes and paths.
rc::Gen<Text> GenFileID(std::vector<Text> ids) {
  return rc::gen::weightedOneOf<Text>({{6, rc::gen::elementOf(ids)},
                                       {1, rc::gen::just(Text())},
                                       {1, rc::gen::just(Text(ids.front().str() + "\0x"s))}});
}
const std::vector<Text> kFileMessageIDs = {"f0", "f1", "F0", "it's"};
const std::vector<Text> kWebFileIDs = {"w0", "w1", "W0", "x' or '1'='1"};
rc::Gen<int64_t> GenFileTime() {
  return rc::gen::element<int64_t>(0, 1, 999, 1'000, 1'000, 1'700'000'000'000, -1, INT64_MAX);
}
rc::Gen<uint32_t> GenFileSize() { return rc::gen::element<uint32_t>(0, 1, 4'096, UINT32_MAX); }
rc::Gen<Text> GenFilePath(int serial) {
  return rc::gen::weightedOneOf<Text>(
      {{4, rc::gen::map(rc::gen::pair(rc::gen::element<Text>("/d/", "/d/a/", "C:\\Files\\", "/d/'; --"),
                                      GenText(serial)),
                        [](const auto& path) { return path.first + path.second; })},
       {1, rc::gen::just(Text())},
       {1, rc::gen::just(Text("/d/\0x"s))}});
}

struct Files : ChatCommand {
  FileCall call;
  explicit Files(const ChatModel& model) {
    using F = FileCall;
    call.kind = *rc::gen::weightedElement<F::Kind>({{6, F::kAddFile},
                                                    {2, F::kAddFileBySQL},
                                                    {3, F::kUpdateFile},
                                                    {1, F::kDeleteFile},
                                                    {1, F::kDeleteFilesByMessage},
                                                    {1, F::kDeleteFilesBySession},
                                                    {1, F::kDeleteFilesByMessages},
                                                    {1, F::kDeleteFilesByWebFile},
                                                    {2, F::kQueryFilesByMessage},
                                                    {4, F::kQueryFilePage},
                                                    {1, F::kQueryFilesByWebFile},
                                                    {1, F::kQueryFileByWebFileAndSession},
                                                    {1, F::kQueryFilesByWebFiles},
                                                    {2, F::kQuerySharedPaths},
                                                    {4, F::kAddWebFile},
                                                    {2, F::kUpdateWebFile},
                                                    {1, F::kDeleteWebFile},
                                                    {2, F::kQueryWebFile},
                                                    {3, F::kQueryWebFilePage},
                                                    {1, F::kDeleteAllWebFiles},
                                                    {3, F::kAddShare},
                                                    {1, F::kQueryShare},
                                                    {2, F::kUpdateShare},
                                                    {1, F::kDeleteShare},
                                                    {1, F::kDeleteSharesOfFile},
                                                    {2, F::kQuerySharePage},
                                                    {2, F::kAddDownload},
                                                    {2, F::kUpdateDownload},
                                                    {1, F::kDeleteDownload},
                                                    {2, F::kQueryDownload},
                                                    {2, F::kAddBlock},
                                                    {1, F::kUpdateBlock},
                                                    {1, F::kDeleteBlocks},
                                                    {2, F::kQueryBlocks}});
    const int serial = model.serial;
    const auto session =
        rc::gen::weightedOneOf<Text>({{6, rc::gen::elementOf(kChatSessions)}, {1, rc::gen::just(Text())}});
    const auto types = rc::gen::container<std::set<int32_t>>(*rc::gen::inRange(0, 3),
                                                             rc::gen::element<int32_t>(0, 1, 2, 100));
    const auto exts = rc::gen::container<std::set<Text>>(*rc::gen::inRange(0, 3),
                                                         rc::gen::element<Text>("pdf", "PDF", "", "txt"));
    call.file = {.name = *GenRecordText(serial),
                 .type = *rc::gen::element<int32_t>(0, 1, 2, 100),
                 .url = *GenRecordText(serial + 1),
                 .localPath = *GenFilePath(serial + 2),
                 .avLenInSeconds = *GenFileSize(),
                 .fileSize = *GenFileSize(),
                 .picPrevPath = *GenFilePath(serial + 3),
                 .downloadedPreview = *rc::gen::element<int32_t>(0, 1),
                 .downloaded = *rc::gen::element<int32_t>(0, 1, -1),
                 .sessionid = *session,
                 .isPlayed = *rc::gen::element<int32_t>(0, 1),
                 .reserveInt = *rc::gen::element<int32_t>(0, INT32_MIN, INT32_MAX),
                 .downloadedSize = *GenFileSize(),
                 .timestamp = *GenFileTime(),
                 .messageID = *GenFileID(kFileMessageIDs),
                 .webFileID = *GenFileID(kWebFileIDs),
                 .reserveText = *rc::gen::element<Text>("", "{\"a\":1}", Text("r\0x"s)),
                 .sentByMe = *rc::gen::element<int32_t>(0, 1),
                 .owner = *rc::gen::element<Text>("u0", "U0", ""),
                 .fileIntegrationInfo = *GenRecordText(serial + 4),
                 .subType = *rc::gen::element<int32_t>(0, 3),
                 .fileIndex = *rc::gen::element<int64_t>(0, 0, 1, -1, INT64_MAX),
                 .ftOption = *rc::gen::element<uint32_t>(9, 0, UINT32_MAX)};
    call.ids = *rc::gen::container<std::vector<Text>>(
        *rc::gen::inRange(0, 4),
        call.kind == F::kDeleteFilesByMessages ? GenFileID(kFileMessageIDs) : GenFileID(kWebFileIDs));
    call.page = *rc::gen::inRange(0, call.kind == F::kQueryFilePage    ? 5
                                     : call.kind == F::kQuerySharePage ? 2
                                                                       : 4);
    call.types = *types;
    call.exts = *exts;
    call.channels = *rc::gen::container<std::vector<int64_t>>(
        *rc::gen::inRange(0, 3), rc::gen::element<int64_t>(1, 2, 6, 0, INT64_MIN));
    call.sentByMe = *rc::gen::element<int32_t>(0, 1);
    call.text = *rc::gen::element<Text>("", "/d/", "/d/a/", "C:\\Files\\", "/D/", Text("/d/\0x"s));
    call.before = *rc::gen::weightedOneOf<int64_t>({{2, rc::gen::just<int64_t>(0)}, {3, GenFileTime()}});
    call.limit = *rc::gen::element<uint32_t>(1, 2, 3, 1'000, 0);
    call.addToIndex = *rc::gen::arbitrary<bool>();
    call.web = {.name = *GenRecordText(serial + 5),
                .ext = *rc::gen::element<Text>("pdf", "PDF", "", "txt"),
                .webFileID = *GenFileID(kWebFileIDs),
                .fileSize = *GenFileSize(),
                .create_time = *GenFileTime(),
                .modified_time = *GenFileTime(),
                .owner = *rc::gen::element<Text>("u0", "U0", "", Text("u0\0x"s)),
                .infoState = *rc::gen::element<int64_t>(1, 1, MMWebFileInfoItem_s::kUnlistedState, 0, -1),
                .channel = *rc::gen::element<int64_t>(0, 1, 2, 3, 4, INT64_MIN),
                .fileIntegrationInfo = *GenRecordText(serial + 6),
                .hostText1 = "not stored"};
    call.share = {.web_file_id = *GenFileID(kWebFileIDs),
                  .share_to = *rc::gen::weightedOneOf<Text>(
                      {{4, rc::gen::elementOf(kChatSessions)}, {1, GenRecordText(serial + 7)}}),
                  .share_time = *GenFileTime(),
                  .file_ext = *rc::gen::element<Text>("pdf", "PDF", "", Text("p\0x"s)),
                  .hostValue1 = 5};
    call.download = {.local_path = *GenFilePath(serial + 8),
                     .preview_path = *GenFilePath(serial + 9),
                     .preview_downloaded = *rc::gen::element<int32_t>(0, 1),
                     .downloaded = *rc::gen::element<int32_t>(0, 1),
                     .ft_state = *rc::gen::element<int32_t>(0, 1, 2, -1),
                     .transferred_size = *GenFileSize(),
                     .web_file_id = *GenFileID(kWebFileIDs),
                     .local_file_modified_time = *GenFileTime()};
    call.jid =
        *rc::gen::weightedOneOf<Text>({{6, rc::gen::element<Text>("ann@a.example", "Ann@a.example", "j")},
                                       {1, rc::gen::just(Text())},
                                       {1, rc::gen::just(Text("j\0x"s))}});
    const auto block = rc::gen::exec([] {
      return FileSyncHistoryBlock_s{
          .id = *rc::gen::element<uint32_t>(0, 1, 2, FileSyncHistoryBlock_s::kNoID),
          .begin = *rc::gen::element<int64_t>(1, 1'000, 0, -1, INT64_MAX),
          .end = *rc::gen::element<int64_t>(1'000, 1'700'000'000'000, 1, 0, INT64_MAX)};
    });
    call.blocks = *rc::gen::container<std::vector<FileSyncHistoryBlock_s>>(
        call.kind == F::kDeleteBlocks ? *rc::gen::inRange(0, 3) : 1, block);
  }
  explicit Files(FileCall c) : call(std::move(c)) {}
  void apply(ChatModel& model) const override { model.serial += 12; }
  void run(const ChatModel&, ChatHost& host) const override { host.Files(call); }
  void show(std::ostream& out) const override { out << call; }
};

// A keyword of the index searches: a recent text's marker as written, in capitals, with a zero byte, or
// the beginning of markers with "*"; a word of a script as the texts hold it or in another case; and one
// that is malformed or empty.
rc::Gen<Text> GenKeyword(int serial) {
  // Mostly of the last two calls of the indexes, whose texts take up 16 numbers each.
  const auto marker = rc::gen::map(
      rc::gen::weightedOneOf<int>({{3, rc::gen::inRange(std::max(0, serial - 32), serial + 1)},
                                   {1, rc::gen::inRange(std::max(0, serial - 160), serial + 1)}}),
      [](int n) { return Marker(n); });
  return rc::gen::weightedOneOf<Text>(
      {{6, marker},
       {2, rc::gen::map(marker, [](const Text& m) { return Text(m.str() + "\0x"s); })},
       {2, rc::gen::map(marker,
                        [](const Text& m) {
                          std::string upper = m.str();
                          for (char& c : upper) c = static_cast<char>(std::toupper(c));
                          return Text(upper);
                        })},
       {2, rc::gen::map(rc::gen::inRange(0, serial / 10 + 2),
                        [](int n) { return "hmark" + Dvn::IntToString(n) + "*"; })},
       {3, rc::gen::element<Text>("lunch", "LUNCH", "STRASSE", "Straße", "école", "привет", "ΕΛΛΗΝΙΚΆ",
                                  "日本語", "한국어", "עברית", "مرحبا", "हिन्दी")},
       {1, rc::gen::element<Text>("\"", "(* NEAR/ OR \"", "")}});
}

// The file, channel and contact indexes: IDs stored, missing, empty, hostile and with a zero byte (stored
// as the ID before it), texts of every script, empty and with a zero byte.
struct Indexes : ChatCommand {
  IndexCall call;
  explicit Indexes(const ChatModel& model) {
    using I = IndexCall;
    call.kind = *rc::gen::weightedElement<I::Kind>({{4, I::kAddFile},
                                                    {2, I::kAddFileByName},
                                                    {2, I::kAddFiles},
                                                    {2, I::kDeleteFile},
                                                    {1, I::kDeleteFiles},
                                                    {4, I::kSearchFiles},
                                                    {3, I::kAddBuddies},
                                                    {3, I::kAddChannel},
                                                    {2, I::kUpdateChannel},
                                                    {2, I::kAddChannels},
                                                    {1, I::kUpdateChannels},
                                                    {1, I::kQueryChannel},
                                                    {3, I::kSearchChannels},
                                                    {4, I::kSearchContacts},
                                                    {2, I::kSearchByMember},
                                                    {3, I::kAddPending},
                                                    {2, I::kUpdatePending},
                                                    {1, I::kDeletePending},
                                                    {2, I::kQueryPending},
                                                    {1, I::kQueryAllPendings},
                                                    {1, I::kSetHasIndexContact},
                                                    {1, I::kGetHasIndexContact},
                                                    {1, I::kGetIndexDBState}});
    const int serial = model.serial;
    const int count = *rc::gen::inRange(0, 4);
    const auto owner = rc::gen::element<Text>("", "ann@a.example", "bob@x.example", "x' or '1'='1");
    call.files.clear();
    for (int at = 0; at < std::max(count, 1); ++at)
      call.files.push_back(
          {.name = *GenRecordText(serial + at),
           .webFileID = *rc::gen::element<Text>("f0", "f1", "it's", "", Text("f0\0x"s), "x' or '1'='1"),
           .owner = *owner,
           .channel = *rc::gen::element<int64_t>(0, 1, 2, 3, 6, -1)});
    if (count == 0 && call.kind == I::kAddFiles) call.files.clear();
    call.fileIDs = *rc::gen::container<std::vector<Text>>(
        count, rc::gen::element<Text>("f0", "f1", "it's", "", Text("f0\0x"s)));
    const auto jid = rc::gen::element<Text>("c0@conference.x.example", "c1", "it's", "", Text("c1\0x"s));
    call.channels.clear();
    for (int at = 0; at < std::max(std::min(count, 2), 1); ++at)
      call.channels.push_back({.jid = *jid,
                               .member = *GenRecordText(serial + 4 * at + 1),
                               .name = *GenRecordText(serial + 4 * at),
                               .memberByNickName = *GenRecordText(serial + 4 * at + 2),
                               .memberIDs = *GenRecordText(serial + 4 * at + 3)});
    if (count == 0 && (call.kind == I::kAddChannels || call.kind == I::kUpdateChannels))
      call.channels.clear();
    for (int at = 0; at < count; ++at) {
      const BuddyIndexItem_s buddy{
          .jid = *rc::gen::element<Text>("b0@x.example", "b1", "it's", "", Text("b1\0x"s)),
          .firstNameAndLastName = *GenRecordText(serial + 4 * at),
          .nickName = *GenRecordText(serial + 4 * at + 1),
          .email = *GenRecordText(serial + 4 * at + 2),
          .number = *GenRecordText(serial + 4 * at + 3)};
      // Mostly by its own JID.
      call.buddies[*rc::gen::weightedOneOf<Text>(
          {{3, rc::gen::just(buddy.jid)}, {1, rc::gen::just(Text("k"))}})] = buddy;
    }
    call.report = *rc::gen::element(true, true, false);
    call.fileSearch = {
        .owner = *owner, .keyword = *GenKeyword(serial), .channelBitOnly = *rc::gen::arbitrary<bool>()};
    call.search = {.keyword = *GenKeyword(serial),
                   .limit = *rc::gen::element<int64_t>(1000, 1000, -1, 0, 1, 2),
                   .searchContacts = *rc::gen::element(true, true, false),
                   .searchChannels = *rc::gen::arbitrary<bool>(),
                   .matchMembers = *rc::gen::arbitrary<bool>(),
                   .matchEmail = *rc::gen::arbitrary<bool>()};
    if (call.kind == I::kQueryChannel) call.search.keyword = *jid;
    call.pending = {.buddyID = *rc::gen::element<Text>("b0@x.example", "b1", "it's", "", Text("b1\0x"s)),
                    .changeData = *GenRecordText(serial)};
    call.value = *rc::gen::element<int64_t>(1, 1, 0, 7, -1, INT64_MAX);
  }
  explicit Indexes(IndexCall c) : call(std::move(c)) {}
  void apply(ChatModel& model) const override { model.serial += 16; }
  void run(const ChatModel&, ChatHost& host) const override { host.Indexes(call); }
  void show(std::ostream& out) const override { out << call; }
};
// The IDs of chat groups and of buddies that their calls draw: stored, missing, hostile, with a zero byte
// (one is stored as the ID before it, one as an empty ID), empty, and differing only in case.
const std::vector<Text> kGroupIDs = {"g0", "G0", "it's", "x' or '1'='1", Text("g0\0x"s), "", Text("\0x"s)};
const std::vector<Text> kGroupBuddies = {
    "b0@x.example", "B0@x.example", "b1@x.example", Text("b1@x.example\0x"s), "", "it's"};
// The IDs of admins and announcers, which may hold no ";".
const std::vector<Text> kGroupAdmins = {"b0@x.example", "B0@x.example", "Straße", "日本", Text("a\0b"s)};

GroupMemberItem_s DrawGroupMember() {
  return {.buddyID = *rc::gen::elementOf(kGroupBuddies),
          .jointime = *rc::gen::element<int64_t>(0, 1, 1'000, 1'000, -1, INT64_MAX),
          .reserveJson = *rc::gen::element<Text>("", "{}", "'; drop table x; --", Text("r\0x"s))};
}

struct Groups : ChatCommand {
  GroupCall call;
  explicit Groups(const ChatModel& model) {
    using G = GroupCall;
    call.kind = *rc::gen::weightedElement<G::Kind>({{4, G::kAdd},
                                                    {2, G::kUpdate},
                                                    {1, G::kUpdateAllHash},
                                                    {2, G::kQuery},
                                                    {1, G::kQueryAll},
                                                    {1, G::kDelete},
                                                    {1, G::kDeleteAll},
                                                    {3, G::kAddMember},
                                                    {2, G::kAddMembers},
                                                    {2, G::kUpdateMember},
                                                    {1, G::kDeleteMembersOfGroup},
                                                    {1, G::kDeleteAllMembers},
                                                    {1, G::kDeleteMember},
                                                    {1, G::kDeleteMembers},
                                                    {2, G::kQueryMembers},
                                                    {1, G::kPostedGroupsOfBuddy},
                                                    {1, G::kPostedMembersOfGroup},
                                                    {1, G::kPostedMembers}});
    const auto admin = rc::gen::elementOf(kGroupAdmins);
    call.group = {.groupID = *rc::gen::elementOf(kGroupIDs),
                  .name = *GenRecordText(model.serial),
                  .groupDesc = *GenRecordText(model.serial + 1),
                  .ownerID = *rc::gen::element<Text>("b0@x.example", "", Text("b0\0x"s)),
                  .hash = *rc::gen::element<Text>("", "h0", "h1"),
                  .goption = *rc::gen::element<int64_t>(0, 1, -1, int64_t{1} << 40, INT64_MAX, INT64_MIN),
                  .groupAdmins = *rc::gen::container<std::set<Text>>(*rc::gen::inRange(0, 3), admin),
                  .groupAnnouncers = *rc::gen::container<std::vector<Text>>(*rc::gen::inRange(0, 3), admin),
                  .reserveJson = *rc::gen::element<Text>("", "{}", Text("r\0x"s))};
    call.addToIndex = *rc::gen::arbitrary<bool>();
    const int count = call.kind == G::kAddMembers ? *rc::gen::inRange(0, 5) : 1;
    call.members.clear();
    for (int at = 0; at < count; ++at) call.members.push_back(DrawGroupMember());
    call.ids = *rc::gen::container<std::vector<Text>>(
        *rc::gen::inRange(0, 4),
        rc::gen::elementOf(call.kind == G::kPostedMembers ? kGroupIDs : kGroupBuddies));
  }
  explicit Groups(GroupCall c) : call(std::move(c)) {}
  void apply(ChatModel& model) const override { model.serial += 2; }
  void run(const ChatModel&, ChatHost& host) const override { host.Groups(call); }
  void show(std::ostream& out) const override { out << call; }
};

struct BuddyGroups : ChatCommand {
  BuddyGroupCall call;
  explicit BuddyGroups(const ChatModel& model) {
    using B = BuddyGroupCall;
    call.kind = *rc::gen::weightedElement<B::Kind>({{4, B::kAdd},
                                                    {2, B::kUpdate},
                                                    {1, B::kQueryAll},
                                                    {1, B::kDelete},
                                                    {1, B::kDeleteAll},
                                                    {1, B::kDeleteMembersOfGroup},
                                                    {3, B::kReplaceTransition},
                                                    {1, B::kDeleteTransition},
                                                    {1, B::kDeleteTransitions},
                                                    {1, B::kQueryTransitions},
                                                    {1, B::kQueryAllTransitions},
                                                    {1, B::kDeleteAllTransitions},
                                                    {2, B::kReplaceMemberTransition},
                                                    {1, B::kQueryMemberTransitions},
                                                    {1, B::kQueryAllMemberTransitions},
                                                    {1, B::kDeleteAllMemberTransitions},
                                                    {3, B::kAddMember},
                                                    {2, B::kAddMembers},
                                                    {1, B::kDeleteMember},
                                                    {1, B::kDeleteMembers},
                                                    {2, B::kQueryMembers},
                                                    {1, B::kPostedAllMembers}});
    const auto id = rc::gen::element<uint32_t>(1, 2, 3, 4, 0, kNoBuddyGroupID, 1'000);
    call.group = {.id = *id,
                  .name = *rc::gen::weightedOneOf<Text>(
                      {{4, GenRecordText(model.serial)}, {1, rc::gen::just(Text("\0x"s))}}),
                  .groupID = *rc::gen::element<Text>("", "g0", "it's"),
                  .hash = *rc::gen::element<Text>("", "h0"),
                  .groupType = *rc::gen::element<int32_t>(0, 1, -1),
                  .groupOption = *rc::gen::element<int32_t>(0, 1, INT32_MAX, INT32_MIN),
                  .reserveJson = *rc::gen::element<Text>("", "{}", Text("r\0x"s))};
    // Lists of 0 to 3 ids, or of 1000, one more than a list may hold.
    call.ids = *rc::gen::weightedOneOf<std::vector<uint32_t>>(
        {{6, rc::gen::container<std::vector<uint32_t>>(*rc::gen::inRange(0, 4), id)},
         {1, rc::gen::just(std::vector<uint32_t>(1'000, 1))}});
    const bool list = call.kind == B::kAddMembers || call.kind == B::kDeleteMembers;
    call.buddies = *rc::gen::container<std::vector<Text>>(list ? *rc::gen::inRange(0, 4) : 1,
                                                          rc::gen::elementOf(kGroupBuddies));
    call.action = *rc::gen::element<int32_t>(0, 1, 2, -1);
  }
  explicit BuddyGroups(BuddyGroupCall c) : call(std::move(c)) {}
  void apply(ChatModel& model) const override { ++model.serial; }
  void run(const ChatModel&, ChatHost& host) const override { host.BuddyGroups(call); }
  void show(std::ostream& out) const override { out << call; }
};

// The typed settings (chat_host_settings.cpp draws them).
struct TypedSettings : ChatCommand {
  TypedSettingCall call;
  explicit TypedSettings(const ChatModel& model) : call(DrawTypedSettingCall(model.serial)) {}
  explicit TypedSettings(TypedSettingCall c) : call(std::move(c)) {}
  void apply(ChatModel& model) const override { ++model.serial; }
  void run(const ChatModel&, ChatHost& host) const override { host.TypedSettings(call); }
  void show(std::ostream& out) const override { out << call; }
};

// A typed setting of chat_host_options.cpp, set or read: keys stored, differing only in case, hostile, of
// another script and with a zero byte (stored as the key before it); texts of every script, empty and with a
// zero byte; numbers at the edges of 32 and 64 bits; a getter's number drawn to see what it leaves.
struct Options : ChatCommand {
  ChatHost::OptionCall call;
  explicit Options(const ChatModel& model) {
    call.setting = *rc::gen::inRange(0, ChatHost::OptionSettings());
    call.set = *rc::gen::element(true, true, false);
    call.key = *rc::gen::element<Text>("k0", "K0", "it's", "'; drop table x; --", "日本", Text("k0\0x"s), "",
                                       Text("\0x"s));
    call.text = *GenRecordText(model.serial);
    call.number = *rc::gen::element<int64_t>(0, 1, 2, 3, -1, INT32_MAX, int64_t{INT32_MAX} + 1, INT32_MIN,
                                             INT64_MAX, INT64_MIN);
  }
  explicit Options(ChatHost::OptionCall c) : call(std::move(c)) {}
  void apply(ChatModel& model) const override { ++model.serial; }
  void run(const ChatModel&, ChatHost& host) const override { host.Options(call); }
  void show(std::ostream& out) const override { out << call; }
};

// One of them by its setter's name, for the rows below.
struct Option : Options {
  Option(const char* setter, bool set, Text key, Text text, int64_t number)
      : Options(ChatHost::OptionCall{.setting = ChatHost::OptionNamed(setter),
                                     .set = set,
                                     .key = std::move(key),
                                     .text = std::move(text),
                                     .number = number}) {}
};

using DeleteEmptySettings = CallCommand<ChatModel, &ChatHost::DeleteEmptySettings, "DeleteEmptySettings">;
using PostRead = CallCommand<ChatModel, &ChatHost::PostRead, "PostRead">;
using HeartBeat = HeartBeatCommand<ChatModel, &ChatHost::HeartBeatOnly, 1, 5, 11, 16>;
using AppInActive = CallCommand<ChatModel, &ChatHost::AppInActive, "AppInActive">;
using RestartStore = CallCommand<ChatModel, &ChatHost::RestartStore, "RestartStore">;
using RestartModule = CallCommand<ChatModel, &ChatHost::RestartModule, "RestartModule">;

// The send queue, reactions, meeting card edits and session tabs (chat_host_extras.cpp draws them).
struct Extras : ChatCommand {
  ExtrasCall call;
  explicit Extras(const ChatModel& model) : call(DrawExtrasCall(model.serial)) {}
  explicit Extras(ExtrasCall c) : call(std::move(c)) {}
  void apply(ChatModel& model) const override { model.serial += 20; }
  void run(const ChatModel&, ChatHost& host) const override { host.Extras(call); }
  void show(std::ostream& out) const override { out << call; }
};

// The mention groups and the shared spaces (chat_host_spaces.cpp draws them).
struct Spaces : ChatCommand {
  ChatHost::SpaceCall call;
  explicit Spaces(const ChatModel& model) : call(ChatHost::DrawSpaceCall(model.serial)) {}
  explicit Spaces(ChatHost::SpaceCall c) : call(std::move(c)) {}
  void apply(ChatModel& model) const override { model.serial += 32; }
  void run(const ChatModel&, ChatHost& host) const override { host.Spaces(call); }
  void show(std::ostream& out) const override { out << call; }
};

// The contact bits (chat_host_contacts.cpp).
struct AsyncBuddies : ChatCommand {
  ChatHost::AsyncBuddyCall call;
  explicit AsyncBuddies(const ChatModel& model) : call(ChatHost::DrawAsyncBuddyCall(model.serial)) {}
  explicit AsyncBuddies(ChatHost::AsyncBuddyCall c) : call(std::move(c)) {}
  void apply(ChatModel& model) const override { model.serial += 2; }
  void run(const ChatModel&, ChatHost& host) const override { host.AsyncBuddies(call); }
  void show(std::ostream& out) const override { out << call; }
};

// The host's transaction on the main file (chat_host_transactions.cpp) around one to three calls of the
// contacts, groups and contact groups, which run at once there; their posted reads run on the worker, which
// the transaction would hold, and are left out. Then a commit or a rollback.
struct HostTransaction : ChatCommand {
  std::vector<std::shared_ptr<const ChatCommand>> calls;
  bool commit = true;
  explicit HostTransaction(const ChatModel& model) {
    ChatModel drawn = model;
    const int count = *rc::gen::inRange(1, 4);
    while (std::ssize(calls) < count) {
      std::shared_ptr<const ChatCommand> call;
      switch (*rc::gen::inRange(0, 3)) {
        case 0: {
          auto c = std::make_shared<Contacts>(drawn);
          if (c->call.kind != ContactCall::kPostedQueryAll) call = c;
          break;
        }
        case 1: {
          auto c = std::make_shared<Groups>(drawn);
          if (c->call.kind < GroupCall::kPostedGroupsOfBuddy) call = c;
          break;
        }
        default: {
          auto c = std::make_shared<BuddyGroups>(drawn);
          if (c->call.kind != BuddyGroupCall::kPostedAllMembers) call = c;
          break;
        }
      }
      if (!call) continue;
      call->apply(drawn);
      calls.push_back(call);
    }
    commit = *rc::gen::arbitrary<bool>();
  }
  void apply(ChatModel& model) const override {
    for (const auto& call : calls) call->apply(model);
  }
  void run(const ChatModel& model, ChatHost& host) const override {
    host.BeginHostTransaction();
    ChatModel drawn = model;
    for (const auto& call : calls) {
      call->run(drawn, host);
      call->apply(drawn);
    }
    host.EndHostTransaction(commit);
  }
  void show(std::ostream& out) const override {
    out << "BeginTransaction(), ";
    for (const auto& call : calls) {
      call->show(out);
      out << ", ";
    }
    out << (commit ? "CommitTransaction()" : "RollbackTransaction()");
  }
};

// The calls that a fault may strike. The requests and the key store, which each stand for many calls, are
// drawn more often.
using Strikable =
    CommandList<InsertMessage, DeleteMessage, DeleteMessageSet, UpdateMessage, DeleteSessionMessages,
                SaveMessageE2EPart, UpdateMessageState, DeleteMessageImagePreview, UpdateMessageLastEmojiTime,
                DeleteThreadMessages, QueryPage, PostReadLatest, QueryMessage, Search, DeleteIndex,
                WriteBySQL, WriteIndex, AddBuddy, DeleteBuddy, QueryBuddy, Contacts, Contacts, SetSetting,
                GetSetting, DeleteEmptySettings, Requests, Requests, Requests, KeyStore, KeyStore, KeyStore,
                KeyStore, Drafts, Drafts, Drafts, Sessions, Sessions, Histories, Histories, Histories, Files,
                Files, Files, Indexes, Indexes, Indexes, Groups, Groups, BuddyGroups, BuddyGroups, Media,
                Media, Media, Extras, Extras, Extras, Extras, TypedSettings, TypedSettings, Options, Options,
                Spaces, Spaces, PostRead, HeartBeat, AppInActive, RestartStore, RestartModule, AsyncBuddies>;

using Struck = StruckCommand<ChatModel, ChatHost, Strikable>;
// An insert struck more often than the others, as a session's first message with a companion has its
// tables set up.
using StruckInsert = StruckCommand<ChatModel, ChatHost, CommandList<InsertMessage>>;

struct Killed : ChatCommand {
  Fault end = *rc::gen::element(Fault::kKill, Fault::kPowerCut);
  int64_t at = *rc::gen::inRange<int64_t>(0, 80);
  Text session = *rc::gen::elementOf(kChatSessions);
  Text id = *rc::gen::elementOf(kChatMessageIDs);
  Text text;
  explicit Killed(const ChatModel& model) : text(*GenText(model.serial)) {}
  void checkPreconditions(const ChatModel& model) const override { RC_PRE(!model.faultDrawn); }
  void apply(ChatModel& model) const override {
    ++model.serial;
    model.faultDrawn = true;
  }
  void run(const ChatModel&, ChatHost& host) const override {
    host.KilledWhileWriting(end, at, session, id, text);
  }
  void show(std::ostream& out) const override {
    out << (end == Fault::kKill ? "Killed" : "PowerCut") << " at " << at << " while writing "
        << Quoted(session) << ", " << Quoted(id) << ", " << Quoted(text);
  }
};

// Those that hear no posted answer, which comes on the thread that asked.
using OnAnyThread = Strikable::Without<PostRead, PostReadLatest, Search, DeleteIndex, WriteBySQL, WriteIndex,
                                       Indexes, RestartStore, RestartModule>;

// A thread of the host runs its messages before it ends, as a message's index may follow an answer that it
// hears.
struct OnAnotherThread : OnAnotherThreadCommand<ChatModel, ChatHost, OnAnyThread> {
  using OnAnotherThreadCommand::OnAnotherThreadCommand;
  void run(const ChatModel& model, ChatHost& host) const override {
    qoro_data::test::OnAnotherThread([&] {
      inner->run(model, host);
      WaitForWorkers();
    });
  }
};

// One of the account's files damaged for good while the module was stopped.
struct DamagedFile : ChatCommand {
  bool messages = *rc::gen::arbitrary<bool>();
  explicit DamagedFile(const ChatModel&) {}
  explicit DamagedFile(bool m) : messages(m) {}
  void checkPreconditions(const ChatModel& model) const override { RC_PRE(!model.faultDrawn); }
  void apply(ChatModel& model) const override { model.faultDrawn = true; }
  void run(const ChatModel&, ChatHost& host) const override { host.DamagedFile(messages); }
  void show(std::ostream& out) const override {
    out << "Damaged " << (messages ? "message" : "contacts") << " file";
  }
};

struct WriteBesideAnotherProcess : ChatCommand {
  bool writeLock = *rc::gen::arbitrary<bool>();
  // From under the worker's wait, through the heart beat's, to past the close's.
  int letGoAt = *rc::gen::inRange(0, 3 * kTurnWaitPauses + 10);
  bool letGoBeforeBeat = *rc::gen::arbitrary<bool>();
  Text session = *rc::gen::elementOf(kChatSessions);
  Text id = *rc::gen::elementOf(kChatMessageIDs);
  Text text;
  explicit WriteBesideAnotherProcess(const ChatModel& model) : text(*GenText(model.serial)) {}
  WriteBesideAnotherProcess(bool lock, int at, bool beforeBeat, Text s, Text i, Text t)
      : writeLock(lock),
        letGoAt(at),
        letGoBeforeBeat(beforeBeat),
        session(std::move(s)),
        id(std::move(i)),
        text(std::move(t)) {}
  void apply(ChatModel& model) const override { ++model.serial; }
  void run(const ChatModel&, ChatHost& host) const override {
    host.WriteBesideAnotherProcess(writeLock, letGoAt, letGoBeforeBeat, session, id, text);
  }
  void show(std::ostream& out) const override {
    out << "InsertMessage(" << Quoted(session) << ", " << Quoted(id) << ", " << Quoted(text)
        << ") beside another process that "
        << (writeLock ? "holds the message file's write lock" : "reads it");
    if (letGoAt > 0) out << " until the module's pause " << letGoAt;
    if (letGoBeforeBeat) out << ", or the host's next heart beat";
  }
};

// A contact moved to its new address (chat_host_moves.cpp): jids of contacts, of group members and of
// sessions, stored or missing, one that differs from another only in case, empty, and the same twice.
struct ReplaceBuddyJid : ChatCommand {
  ChatHost::JidMove move;
  explicit ReplaceBuddyJid(const ChatModel&) {
    const auto jid = rc::gen::weightedOneOf<Text>(
        {{4, rc::gen::element<Text>("b0@x.example", "b1@x.example", "B0@x.example", "b9@x.example")},
         {3, rc::gen::element(kChatSessions[0], kChatSessions[1], kChatSessions[2], kChatSessions[4])},
         {1, rc::gen::just(Text())}});
    move.phoneNo = *rc::gen::element<Text>("+15550", "+15551", "+15552", "+15559", "");
    move.oldJid = *jid;
    move.newJid = *rc::gen::weightedOneOf<Text>({{6, jid}, {1, rc::gen::just(move.oldJid)}});
    move.settleFirst = *rc::gen::arbitrary<bool>();
  }
  explicit ReplaceBuddyJid(ChatHost::JidMove m) : move(std::move(m)) {}
  void run(const ChatModel&, ChatHost& host) const override { host.ReplaceBuddyJid(move); }
  void show(std::ostream& out) const override { out << move; }
};

using ChatCommands =
    Strikable::With<Struck, StruckInsert, Killed, OnAnotherThread, DamagedFile, WriteBesideAnotherProcess,
                    ReplaceBuddyJid, ReplaceBuddyJid, HostTransaction>;

RC_GTEST_FIXTURE_PROP(ChatHost, KeepsWhatItsAnswersPromised, ()) {
  const bool partitions = *rc::gen::arbitrary<bool>();
  RC_TAG(partitions ? "partitions" : "one message file");
  Open(partitions, /*encrypted=*/true);
  rc::state::check(ChatModel{}, *this, ChatCommands::Generator());
  RestartModule();
}

// The message calls and searches alone, with no fault, so that every search is checked both ways: after a
// fault the index, which a file of its own holds, may lag behind the message file for the messages that the
// fault touched, which the other property checks again once they are written with no fault, and after an
// index made anew it may miss what was written before.
//
// The message calls that it draws are those of the list at the head of this file. One ID in two tables has
// one index entry,
// which the table that first had it indexed keeps: the check lets the other go unfound, also once the first
// table's message went.
using MessageCalls =
    CommandList<InsertMessage, DeleteMessage, DeleteMessageSet, UpdateMessage, DeleteSessionMessages,
                SaveMessageE2EPart, UpdateMessageState, DeleteMessageImagePreview, UpdateMessageLastEmojiTime,
                DeleteThreadMessages, QueryMessage, QueryPage, Search, Search, DeleteIndex, WriteBySQL,
                WriteIndex, PostRead, PostReadLatest, HeartBeat, RestartStore, RestartModule>;
struct MessageCallOnAnotherThread : OnAnotherThread {
  explicit MessageCallOnAnotherThread(const ChatModel& model)
      : OnAnotherThread(*MessageCalls::Without<Search, DeleteIndex, WriteBySQL, WriteIndex, PostRead,
                                               PostReadLatest, RestartStore, RestartModule>::Draw(model)) {}
};

RC_GTEST_FIXTURE_PROP(ChatHost, FindsWhatTheTablesHoldAndNothingElse, ()) {
  const bool partitions = *rc::gen::arbitrary<bool>();
  RC_TAG(partitions ? "partitions" : "one message file");
  Open(partitions, /*encrypted=*/true);
  rc::state::check(ChatModel{}, *this, MessageCalls::With<MessageCallOnAnotherThread>::Generator());
  RestartModule();
}

// A step of a road to encrypted files, drawn as a host takes them: a step more often once the one before it
// on its road was drawn, so that cases go on to the far end of a road and come back from there: a copy
// after its check, an encrypted start after a copy of the messages, and a start on the old files after a
// step that moved them, as an older client may. The whole files' road starts from plain files: on the old
// key's files it is drawn seldom.
rc::Gen<RoadStep> DrawRoadStep(const ChatModel& model) {
  using enum RoadStep;
  const auto after = [&](std::initializer_list<RoadStep> earlier, size_t then, size_t before) {
    return std::ranges::any_of(earlier, [&](RoadStep s) { return model.stepsDrawn.contains(s); }) ? then
                                                                                                  : before;
  };
  const size_t oldKeyOnly = model.oldKey ? 1 : 0;
  return rc::gen::weightedElement<RoadStep>(
      {{2, kCheckLegacySizes},
       {after({kCheckLegacySizes}, 4, 1), kCopyContacts},
       {2, kCopySyncOnly},
       {2, kCheckMessageSizes},
       {after({kCheckMessageSizes}, 4, 1), kCopyMessages},
       {after({kCopyMessages, kEncryptWholeFiles}, 4, 2), kOpenEncrypted},
       {after({kCopyContacts, kCopySyncOnly, kCopyMessages, kEncryptWholeFiles, kOpenEncrypted,
               kDeleteOldKeyFiles},
              4, 2),
        kOpenPlain},
       {2, kClose},
       {model.oldKey ? 1u : 2u, kNeedToEncrypt},
       {after({kNeedToEncrypt}, model.oldKey ? 2 : 4, 1), kEncryptWholeFiles},
       {1, kCopyKeysAgain},
       {oldKeyOnly * after({kCopyContacts, kCopySyncOnly, kCopyMessages}, 4, 2), kDeleteOldKeyFiles},
       // Rarely: its files of 100 MiB take a while.
       {1 - oldKeyOnly, kEncryptInTheBackground}});
}

// About as far as the file operations of a child's start, a step and its stop reach: an encrypted start
// that copies the account's files takes the most.
int64_t RoadStepPoints(RoadStep step) {
  switch (step) {
    case RoadStep::kOpenEncrypted:
      return 1400;
    case RoadStep::kEncryptWholeFiles:
      return 500;
    case RoadStep::kEncryptInTheBackground:
      return 2000;
    default:
      return 250;
  }
}

struct Road : ChatCommand {
  RoadStep step;
  explicit Road(const ChatModel& model) : step(*DrawRoadStep(model)) {}
  explicit Road(RoadStep s) : step(s) {}
  void apply(ChatModel& model) const override {
    model.roadTaken = true;
    model.stepsDrawn.insert(step);
  }
  void run(const ChatModel&, ChatHost& host) const override { host.TakeRoadStep(step); }
  void show(std::ostream& out) const override { out << "Road(" << step << ")"; }
};

// The module started again between two steps, with no store opened.
struct RestartBetweenSteps : ChatCommand {
  explicit RestartBetweenSteps(const ChatModel& = {}) {}
  void checkPreconditions(const ChatModel& model) const override { RC_PRE(model.roadTaken); }
  void run(const ChatModel&, ChatHost& host) const override { host.RestartBetweenSteps(); }
  void show(std::ostream& out) const override { out << "RestartBetweenSteps"; }
};

// A host's call between the steps, on the account that is open.
template <class Call>
struct WhileOpen : Call {
  using Call::Call;
  // Also on a store that a step closed, whose calls answer false until the next Init.
  void run(const ChatModel& model, ChatHost& host) const override {
    if (host.AccountOpen()) Call::run(model, host);
  }
};

// A fault in a step may cost the step, never what the account held before the road.
using StruckRoad = StruckCommand<ChatModel, ChatHost, CommandList<Road, RestartBetweenSteps>>;

// A plain file of the account damaged for good between two steps, while the module was stopped.
struct DamagedPlainFile : ChatCommand {
  bool messages = *rc::gen::arbitrary<bool>();
  explicit DamagedPlainFile(const ChatModel&) {}
  explicit DamagedPlainFile(bool m) : messages(m) {}
  void checkPreconditions(const ChatModel& model) const override {
    RC_PRE(model.roadTaken && !model.faultDrawn);
  }
  void apply(ChatModel& model) const override { model.faultDrawn = true; }
  void run(const ChatModel&, ChatHost& host) const override { host.DamagedPlainFile(messages); }
  void show(std::ostream& out) const override {
    out << "Damaged plain " << (messages ? "message" : "contacts") << " file";
  }
};

// A delete between the steps, mostly of a message drawn before: a road must not bring it back.
struct DeleteDrawnMessage : DeleteMessage {
  explicit DeleteDrawnMessage(const ChatModel& model) : DeleteMessage(model) {
    if (!model.messagesDrawn.empty() && *rc::gen::inRange(0, 4) > 0)
      std::tie(session, id) = *rc::gen::elementOf(model.messagesDrawn);
  }
};

// A step taken by a child process that is killed, or loses its power, at a drawn file operation: of its
// start, of the step or of its stop.
struct KilledInRoadStep : ChatCommand {
  Fault end = *rc::gen::element(Fault::kKill, Fault::kPowerCut);
  RoadStep step;
  int64_t at;
  explicit KilledInRoadStep(const ChatModel& model)
      : step(*DrawRoadStep(model)), at(*rc::gen::inRange<int64_t>(0, RoadStepPoints(step))) {}
  KilledInRoadStep(Fault e, int64_t a, RoadStep s) : end(e), step(s), at(a) {}
  void checkPreconditions(const ChatModel& model) const override {
    RC_PRE(model.roadTaken && !model.faultDrawn);
  }
  void apply(ChatModel& model) const override {
    model.faultDrawn = true;
    model.stepsDrawn.insert(step);
  }
  void run(const ChatModel&, ChatHost& host) const override { host.KilledInRoadStep(end, at, step); }
  void show(std::ostream& out) const override {
    out << "Road(" << step << ") " << (end == Fault::kKill ? "killed" : "with a power cut") << " at " << at;
  }
};

// A call of another record kind between the steps, on an account that no step closed since its Init.
template <class Call>
struct WhileUsable : Call {
  using Call::Call;
  void run(const ChatModel& model, ChatHost& host) const override {
    if (host.AccountUsable()) Call::run(model, host);
  }
};

using HostCallsBetweenSteps =
    CommandList<WhileOpen<InsertMessage>, WhileOpen<DeleteDrawnMessage>, WhileOpen<AddBuddy>,
                WhileOpen<DeleteBuddy>, WhileOpen<Contacts>, WhileOpen<PostRead>, WhileUsable<Sessions>,
                WhileUsable<Histories>, WhileUsable<Files>, WhileUsable<Groups>, WhileUsable<BuddyGroups>,
                WhileUsable<Drafts>, WhileUsable<Extras>, WhileUsable<Media>, WhileUsable<TypedSettings>,
                WhileUsable<Options>, WhileUsable<SetSetting>, WhileUsable<GetSetting>,
                WhileUsable<DeleteEmptySettings>, WhileUsable<Requests>, WhileUsable<KeyStore>>;
using RoadTurns = CommandList<RestartBetweenSteps, StruckRoad, DamagedPlainFile, KilledInRoadStep>;

// As many steps as host calls, so that a case takes a road far with writes between its steps.
rc::Gen<std::shared_ptr<const ChatCommand>> DrawRoadCommand(const ChatModel& model) {
  return rc::gen::weightedOneOf<std::shared_ptr<const ChatCommand>>({{4, HostCallsBetweenSteps::Draw(model)},
                                                                     {4, CommandList<Road>::Draw(model)},
                                                                     {3, RoadTurns::Draw(model)}});
}

RC_GTEST_FIXTURE_PROP(ChatHost, CarriesEverythingOverOnAnyRoad, ()) {
  const bool oldKey = *rc::gen::arbitrary<bool>();
  RC_TAG(oldKey ? "old key" : "plain");
  oldKey ? BeginOldKey() : BeginPlain();
  rc::state::check(ChatModel{.oldKey = oldKey}, *this, DrawRoadCommand);
  FinishRoads();
}

// How a case of the properties begins: an encrypted account with one message file or with partitions, or a
// plain one or one of the old key that the roads then encrypt.
enum class ChatStart { kOneMessageFile, kPartitions, kPlainThenRoads, kOldKeyThenRoads };

// The sequences that the properties found, shrunk, run again as they were.
using ChatRegression = Regression<ChatCommand, ChatStart>;
using ChatHostRegression = HostRegression<ChatHost, ChatModel, ChatStart>;

TEST_P(ChatHostRegression, KeepsWhatItsAnswersPromised) {
  const ChatStart start = GetParam().start;
  RunRow(
      [&] {
        if (start == ChatStart::kPlainThenRoads) return BeginPlain();
        if (start == ChatStart::kOldKeyThenRoads) return BeginOldKey();
        Open(start == ChatStart::kPartitions, true);
      },
      [&] { start >= ChatStart::kPlainThenRoads ? FinishRoads() : RestartModule(); });
}

INSTANTIATE_TEST_SUITE_P(
    Found, ChatHostRegression,
    ::testing::Values(
        ChatRegression{"WriteReadRestart",
                       {Do<InsertMessage>("ann@a.example", "m0", "hmark0 lunch"),
                        Do<QueryMessage>("ann@b.example", "m0"), Do<AddBuddy>(1, "hmark1 Straße"),
                        Do<RestartStore>(), Do<QueryBuddy>(1)},
                       "",
                       ChatStart::kPartitions},
        // The drafts and reply drafts, each write queued behind the one before it: a delete of the
        // replies before a time goes behind the reply that it deletes. DeleteReplyDraftsBefore ran at once,
        // against its header, so the reply that SetReplyDraft had queued could run after it and stay; this
        // row shows that only where the worker is slow to take the reply, as another process's lock makes
        // it (ChatRecords.ADeleteOfOldReplyDraftsMeetsTheOnesStillQueued). It is queued now.
        ChatRegression{"DraftsWriteDeleteRestart",
                       {Do<Drafts>(DraftCall{.kind = DraftCall::kStore,
                                             .drafts = {{.draftId = "d0",
                                                         .sessionId = "ann@a.example",
                                                         .draftJson = Text("hmark0 Straße\0tail"s)}}}),
                        Do<Drafts>(DraftCall{.kind = DraftCall::kSetReply,
                                             .reply = {"ann@a.example", "t0", "hmark1 日本", 999}}),
                        Do<Drafts>(DraftCall{.kind = DraftCall::kDeleteRepliesBefore, .before = 1'000}),
                        Do<Drafts>(DraftCall{.kind = DraftCall::kStore,
                                             .drafts = {{.draftId = "d1", .sessionId = "ann@a.example"}}}),
                        Do<Drafts>(DraftCall{.kind = DraftCall::kQueryByID, .drafts = {{.draftId = "d0"}}}),
                        Do<RestartStore>(), Do<Drafts>(DraftCall{.kind = DraftCall::kPostedQueryAll})},
                       "",
                       ChatStart::kOneMessageFile},
        // The histories at their edges: a second add of a stored call, an ID with a zero byte, a mark added
        // twice, an option past 32 bits, a version emptied, each read back before and after a restart.
        // Found as this row was written: a setting of the message file (here SetMarkUnreadVersion) of a
        // text that begins with a zero byte, which is the empty text, stored the empty text where the
        // empty text deletes the stored one
        // (SettingsTest.ATextThatBeginsWithAZeroByteDeletesAsTheEmptyOneDoes). It now deletes.
        ChatRegression{
            "HistoriesAtTheirEdgesWriteDeleteRestart",
            {Do<Histories>(HistoryCall{
                 .kind = HistoryCall::kAddCall,
                 .call = {.call_id = Text("c0\0x"s), .caller = "hmark0 日本", .time = -1}}),
             Do<Histories>(HistoryCall{.kind = HistoryCall::kAddCall, .call = {.call_id = "c0", .len = 5}}),
             Do<Histories>(HistoryCall{.kind = HistoryCall::kUpdateCall,
                                       .call = {.call_id = "C0", .len = 6}}),
             Do<Histories>(HistoryCall{.kind = HistoryCall::kQueryAllCalls}),
             Do<Histories>(HistoryCall{.kind = HistoryCall::kAddMissed,
                                       .missed = {.msgid = "m0", .sessionid = "", .unread = 1}}),
             Do<Histories>(HistoryCall{.kind = HistoryCall::kMissedListSeen, .ids = {"m0", ""}}),
             Do<Histories>(HistoryCall{.kind = HistoryCall::kAddAtEvent,
                                       .event = {.sessionID = "ann@a.example",
                                                 .messageID = "m0",
                                                 .threadID = "t0",
                                                 .atList = "hmark1",
                                                 .msgtime = 1'000}}),
             Do<Histories>(HistoryCall{.kind = HistoryCall::kDeleteAtEventsBefore, .before = 999}),
             Do<Histories>(HistoryCall{.kind = HistoryCall::kAddSearch,
                                       .search = {.searchType = -1, .searchKey = "hmark2", .insertTime = 1}}),
             Do<Histories>(HistoryCall{.kind = HistoryCall::kAddSearch,
                                       .search = {.searchKey = "hmark3", .insertTime = 1}}),
             Do<Histories>(HistoryCall{.kind = HistoryCall::kAddMark,
                                       .mark = {.session = "ann@a.example", .svr_time = 7, .option = -1}}),
             Do<Histories>(HistoryCall{.kind = HistoryCall::kAddMark,
                                       .mark = {.session = "ann@a.example", .svr_time = 7, .option = -1}}),
             Do<Histories>(HistoryCall{
                 .kind = HistoryCall::kUpdateMarkOption,
                 .mark = {.session = "ann@a.example", .svr_time = 7, .option = int64_t{1} << 32 | 5}}),
             Do<Histories>(HistoryCall{.kind = HistoryCall::kQueryAllMarks}),
             Do<Histories>(HistoryCall{.kind = HistoryCall::kSetMarkVersion, .version = "v1"}),
             Do<Histories>(HistoryCall{.kind = HistoryCall::kSetMarkVersion, .version = Text("\0v"s)}),
             Do<Histories>(HistoryCall{.kind = HistoryCall::kSetCallState, .state = -1}),
             Do<Histories>(HistoryCall{.kind = HistoryCall::kQueryMissed}), Do<RestartStore>()},
            "",
            ChatStart::kOneMessageFile},
        // Seeds 1 and 2, 40 cases, with the write lock drawn: falsifiable after 12 and 6. Another process's
        // write lock refused the message's batch, and the read posted behind it answered as if it were
        // stored. The sessions' tables are there, so that the read answers whole. It now gets no answer.
        ChatRegression{"AReadBehindAMessageThatAnotherProcesssLockRefused",
                       {Do<InsertMessage>("ann@a.example", "m0", "hmark0"),
                        Do<InsertMessage>("bob@x.example", "m0", "hmark1"),
                        Do<InsertMessage>("x' or '1'='1@y", "m0", "hmark2"), Do<PostRead>(),
                        Do<WriteBesideAnotherProcess>(true, 0, false, "ann@a.example", "m1", "hmark3")},
                       "",
                       ChatStart::kOneMessageFile},
        // The worker dropped a message that another process's lock refused past its wait, the index's own
        // read behind it went unanswered, and the host's next one, once the lock was let go, said that it
        // was stored; the search then found it after a restart.
        ChatRegression{"AMessageThatALockRefusedUntilTheHeartBeat",
                       {Do<InsertMessage>("ann@a.example", "m0", "hmark0"), Do<PostRead>(),
                        Do<WriteBesideAnotherProcess>(true, 0, true, "ann@a.example", "m1", "hmark3")},
                       "",
                       ChatStart::kOneMessageFile},
        // The set-up of a new session's table that the lock refused past the worker's wait was not tried
        // again, and the message that needed it went, though the lock was let go before the heart beat.
        ChatRegression{"AMessageToANewSessionWhoseTableALockRefusedUntilTheHeartBeat",
                       {Do<WriteBesideAnotherProcess>(true, 0, true, "bob@x.example", "m1", "hmark3")},
                       "",
                       ChatStart::kOneMessageFile},
        // Seed 1, 100 cases: falsifiable after 23. The set-up of a companion table failed, and the message
        // was stored without its companion rows.
        ChatRegression{"AMessageWhoseCompanionTableCouldNotBeSetUpIsStoredWholeOrNotAtAll",
                       {Do<RestartModule>(),
                        Do<Struck>(Do<InsertMessage>("ann@b.example", "m0", "hmark1 ../../escape", true),
                                   DrawnFault{Fault::kOneIOError, 1})},
                       "",
                       ChatStart::kOneMessageFile},
        // The same with partitions, which post the set-up apart, in a session whose message table is there.
        ChatRegression{"AMessageWhosePostedCompanionTableSetUpFailedIsStoredWholeOrNotAtAll",
                       {Do<InsertMessage>("bob@x.example", "m0", "hmark0"), Do<PostRead>(),
                        Do<Struck>(Do<InsertMessage>("bob@x.example", "m1", "hmark1", true),
                                   DrawnFault{Fault::kOneCipherFailure, 9}),
                        Do<RestartStore>()},
                       "",
                       ChatStart::kPartitions},
        // A long run, 100 cases: falsifiable after 52. The model did not count a table that took the ID
        // beside another process, so it missed that the index's one entry for the ID may stay with it. A
        // fault of the model.
        ChatRegression{"AnIDThatATableTookBesideAnotherProcessAndAnotherTableTookSince",
                       {Do<WriteBesideAnotherProcess>(false, 0, false, "x' or '1'='1@y", "m2", "hmark0"),
                        Do<InsertMessage>("ann@a.example", "m2", "hmark5"),
                        Do<WriteBesideAnotherProcess>(false, 0, false, "ann@a.example", "m0", "hmark6"),
                        Do<Search>(Text("hmark5"))},
                       "",
                       ChatStart::kOneMessageFile},
        // The step closes the plain account that is open on the contacts file: the contact is refused.
        ChatRegression{"AContactWrittenAfterTheContactsCopy",
                       {Do<Road>(RoadStep::kCheckLegacySizes), Do<Road>(RoadStep::kCopyContacts),
                        Do<AddBuddy>(0, "hmark1")},
                       "",
                       ChatStart::kPlainThenRoads},
        // Each step that replaces the open plain account's files closes it: the writes after it are
        // refused, those before it are in the encrypted account.
        ChatRegression{
            "WritesOnThePlainAccountAfterItsEncryption",
            {Do<AddBuddy>(0, "hmark0"), Do<Road>(RoadStep::kNeedToEncrypt),
             Do<Road>(RoadStep::kEncryptWholeFiles), Do<AddBuddy>(1, "hmark1"),
             Do<InsertMessage>("bob@x.example", "m1", "hmark2"), Do<Road>(RoadStep::kCheckLegacySizes),
             Do<Road>(RoadStep::kCopyContacts), Do<AddBuddy>(2, "hmark3")},
            "",
            ChatStart::kPlainThenRoads},
        // A plain start once the whole files were encrypted refuses, and makes no new plain account that a
        // later encryption would export over the encrypted one.
        ChatRegression{"PlainStartAfterWholeFilesEncryption",
                       {Do<AddBuddy>(0, "hmark0"), Do<Road>(RoadStep::kNeedToEncrypt),
                        Do<Road>(RoadStep::kEncryptWholeFiles), Do<Road>(RoadStep::kOpenPlain)},
                       "",
                       ChatStart::kPlainThenRoads},
        // Seed 1284380073544180731, 200 cases: falsifiable after 83, shrunk to the first; the second is the
        // same without its fault. MigrateDataToEncDB on a check from before the whole files' encryption
        // finds no plain message file and makes none, so the plain Init gives false and opens no store
        // without the account's history.
        ChatRegression{
            "APlainStartAfterARefusedCheckAndTheWholeFiles",
            {Do<StruckRoad>(Do<Road>(RoadStep::kCheckMessageSizes), DrawnFault{Fault::kDiskFull, 0}),
             Do<Road>(RoadStep::kNeedToEncrypt), Do<Road>(RoadStep::kEncryptWholeFiles),
             Do<Road>(RoadStep::kCopyMessages), Do<Road>(RoadStep::kOpenPlain)},
            "",
            ChatStart::kPlainThenRoads},
        ChatRegression{"APlainStartAfterTheWholeFilesAndALateMessagesCopy",
                       {Do<Road>(RoadStep::kCheckMessageSizes), Do<Road>(RoadStep::kNeedToEncrypt),
                        Do<Road>(RoadStep::kEncryptWholeFiles), Do<Road>(RoadStep::kCopyMessages),
                        Do<Road>(RoadStep::kOpenPlain)},
                       "",
                       ChatStart::kPlainThenRoads},
        // Seed 10305465317402787247, 10 cases, shrunk. The encrypted Init took over the plain message file,
        // which stays until a heart beat removes it: the plain Init opens nothing on it, as what it took
        // would go with it.
        ChatRegression{
            "APlainStartAfterTheEncryptedStoreTookOverTheMessageFile",
            {Do<Road>(RoadStep::kCheckMessageSizes),
             Do<StruckRoad>(Do<Road>(RoadStep::kCopyMessages), DrawnFault{Fault::kOneReadError, 0}),
             Do<Road>(RoadStep::kOpenEncrypted), Do<Road>(RoadStep::kOpenPlain)},
            "",
            ChatStart::kPlainThenRoads},
        // Seed 1344781733249375207, 100 cases: falsifiable after 97. A plain Init under read errors opened
        // the contacts file alone; a step that then moves a file of the account closes what is open, and
        // the contact is refused. The second: its own file went.
        ChatRegression{"AContactAfterAStepBesideAPlainStartThatOpenedOnlyItsContacts",
                       {Do<Road>(RoadStep::kCopyContacts), Do<RestartBetweenSteps>(),
                        Do<StruckRoad>(Do<Road>(RoadStep::kOpenPlain), DrawnFault{Fault::kReadErrors, 6}),
                        Do<Road>(RoadStep::kCopySyncOnly), Do<AddBuddy>(0, "hmark7")},
                       "",
                       ChatStart::kPlainThenRoads},
        ChatRegression{"AContactAfterItsCopyBesideAPlainStartThatOpenedOnlyItsContacts",
                       {Do<Road>(RoadStep::kCheckLegacySizes), Do<RestartBetweenSteps>(),
                        Do<StruckRoad>(Do<Road>(RoadStep::kOpenPlain), DrawnFault{Fault::kReadErrors, 6}),
                        Do<Road>(RoadStep::kCopyContacts), Do<AddBuddy>(0, "hmark7")},
                       "",
                       ChatStart::kPlainThenRoads},
        // A copy of the messages on a check from before the encrypted start, which has taken the old
        // message file over since: it sets no copy note again, and the message deleted since stays deleted.
        ChatRegression{"ACopyOfTheMessagesAgainOnceTheEncryptedStoreTookThemOver",
                       {Do<InsertMessage>("ann@a.example", "m0", "hmark0"), Do<PostRead>(),
                        Do<Road>(RoadStep::kCheckMessageSizes), Do<Road>(RoadStep::kCopyMessages),
                        Do<Road>(RoadStep::kOpenEncrypted), Do<Road>(RoadStep::kCopyMessages),
                        Do<DeleteMessage>("ann@a.example", "m0"), Do<PostRead>(), Do<RestartBetweenSteps>(),
                        Do<Road>(RoadStep::kOpenEncrypted), Do<QueryMessage>("ann@a.example", "m0")},
                       "",
                       ChatStart::kPlainThenRoads},
        // The files of the old key, carried over to key mode 1 and the new key by the recent history's
        // road, then removed.
        ChatRegression{
            "TheOldKeysFilesCarriedOverToTheNewKey",
            {Do<AddBuddy>(0, "hmark0"), Do<InsertMessage>("ann@a.example", "m0", "hmark1"), Do<PostRead>(),
             Do<Road>(RoadStep::kCheckLegacySizes), Do<Road>(RoadStep::kCopyContacts),
             Do<Road>(RoadStep::kCopySyncOnly), Do<Road>(RoadStep::kCheckMessageSizes),
             Do<Road>(RoadStep::kCopyMessages), Do<Road>(RoadStep::kOpenEncrypted),
             Do<Road>(RoadStep::kDeleteOldKeyFiles), Do<QueryMessage>("ann@a.example", "m0")},
            "",
            ChatStart::kOldKeyThenRoads},
        // A contact written into the old key's file after its copy keeps that file.
        ChatRegression{"DeleteOldKeyDBFilesAfterAContactWrittenSinceItsCopy",
                       {Do<AddBuddy>(0, "hmark0"), Do<Road>(RoadStep::kCheckLegacySizes),
                        Do<Road>(RoadStep::kCopyContacts), Do<AddBuddy>(1, "hmark1"),
                        Do<Road>(RoadStep::kDeleteOldKeyFiles), Do<Road>(RoadStep::kOpenEncrypted)},
                       "",
                       ChatStart::kOldKeyThenRoads},
        // A start with the old key in key mode 0 opened the message file that the store of key mode 1 had
        // taken over, and which the heart beat then removed with what it took. It now gives false.
        ChatRegression{"AnOldKeyStartAfterTheNewStoreTookOverItsMessageFile",
                       {Do<InsertMessage>("ann@a.example", "m0", "hmark0"), Do<PostRead>(),
                        Do<Road>(RoadStep::kCheckMessageSizes), Do<Road>(RoadStep::kCopyMessages),
                        Do<Road>(RoadStep::kOpenEncrypted), Do<Road>(RoadStep::kOpenPlain)},
                       "",
                       ChatStart::kOldKeyThenRoads},
        // Once DeleteOldKeyDBFiles had removed the old key's contacts file, a start with the old key made a
        // new one, and the next start of key mode 1 copied it over the contacts that it held. It now opens
        // none.
        ChatRegression{
            "AnOldKeyStartAfterItsContactsFileWent",
            {Do<AddBuddy>(0, "hmark0"), Do<Road>(RoadStep::kCheckLegacySizes),
             Do<Road>(RoadStep::kCopyContacts), Do<Road>(RoadStep::kDeleteOldKeyFiles),
             Do<Road>(RoadStep::kOpenPlain), Do<AddBuddy>(1, "hmark1"), Do<Road>(RoadStep::kOpenEncrypted)},
            "",
            ChatStart::kOldKeyThenRoads},
        // MigrateDataToEncDB on the old key's message file that the new store has taken over sets no copy
        // note again, and the message deleted since stays deleted.
        ChatRegression{"ACopyOfTheOldKeysMessagesAgainOnceTheNewStoreTookThemOver",
                       {Do<InsertMessage>("ann@a.example", "m0", "hmark0"), Do<PostRead>(),
                        Do<Road>(RoadStep::kCheckMessageSizes), Do<Road>(RoadStep::kCopyMessages),
                        Do<Road>(RoadStep::kOpenEncrypted), Do<Road>(RoadStep::kCopyMessages),
                        Do<DeleteMessage>("ann@a.example", "m0"), Do<PostRead>(), Do<RestartBetweenSteps>(),
                        Do<Road>(RoadStep::kOpenEncrypted), Do<QueryMessage>("ann@a.example", "m0")},
                       "",
                       ChatStart::kOldKeyThenRoads},
        // Seeds 2 and 3, 100 cases: falsifiable after 19 and 6. DeleteOldKeyDBFiles removed the old key's
        // files, which nothing had copied. It now keeps them.
        ChatRegression{"DeleteOldKeyDBFilesBeforeAnyCopy",
                       {Do<AddBuddy>(0, "hmark0"), Do<InsertMessage>("ann@a.example", "m1", "hmark1"),
                        Do<Road>(RoadStep::kDeleteOldKeyFiles)},
                       "",
                       ChatStart::kOldKeyThenRoads},
        // The old key's contacts file, which stays beside its copy, damaged before the first start of key
        // mode 1: that start kept the damaged file and gave false at every start. It now opens the copy.
        ChatRegression{"TheOldKeysContactsDamagedBesideTheirCopy",
                       {Do<AddBuddy>(0, "hmark0"), Do<Road>(RoadStep::kCheckLegacySizes),
                        Do<Road>(RoadStep::kCopyContacts), Do<DamagedPlainFile>(false)},
                       "",
                       ChatStart::kOldKeyThenRoads},
        // A cipher failure cut the encrypted Init short once it had noted that the copies were in use, but
        // before the old message file said that it was taken over: a plain start, or one with the old key,
        // then took a contact into the old contacts file, which the next encrypted start let go as a source
        // of a copy in use. The old message file now says so first, and no old store opens beside such a
        // copy.
        ChatRegression{
            "AContactOnTheOldFilesAfterAnEncryptedStartThatACipherFailureCutShort",
            {Do<AddBuddy>(0, "hmark0"), Do<Road>(RoadStep::kCheckMessageSizes),
             Do<Road>(RoadStep::kCopyMessages),
             Do<StruckRoad>(Do<Road>(RoadStep::kOpenEncrypted), DrawnFault{Fault::kOneCipherFailure, 88}),
             Do<Road>(RoadStep::kOpenPlain), Do<AddBuddy>(1, "hmark1")},
            "",
            ChatStart::kPlainThenRoads},
        ChatRegression{
            "AContactOnTheOldKeysFilesAfterAStartOfKeyMode1ThatACipherFailureCutShort",
            {Do<AddBuddy>(0, "hmark0"), Do<Road>(RoadStep::kCheckMessageSizes),
             Do<Road>(RoadStep::kCopyMessages),
             Do<StruckRoad>(Do<Road>(RoadStep::kOpenEncrypted), DrawnFault{Fault::kOneCipherFailure, 110}),
             Do<Road>(RoadStep::kOpenPlain), Do<AddBuddy>(1, "hmark1")},
            "",
            ChatStart::kOldKeyThenRoads},
        // Seed 16048316822873301341, after 96 of 100 cases: a full disk refused the message that the
        // restart's stop was to store, and the model, which settled the queue only at the next step,
        // promised it. A fault of the model.
        ChatRegression{"AMessageThatARestartBetweenStepsCouldNotStore",
                       {Do<Road>(RoadStep::kOpenPlain), Do<InsertMessage>("x' or '1'='1@y", "it's", "hmark0"),
                        Do<StruckRoad>(Do<RestartBetweenSteps>(), DrawnFault{Fault::kDiskFull, 0}),
                        Do<Road>(RoadStep::kNeedToEncrypt), Do<Road>(RoadStep::kEncryptWholeFiles),
                        Do<Road>(RoadStep::kOpenEncrypted)},
                       "",
                       ChatStart::kPlainThenRoads},
        // Seed 62, after 50 of 80 cases: GenDBEncCtx once more after the whole files were encrypted opened
        // the plain message file that the first had removed, which made an empty one; a failed write of its
        // state then left it saying that no encryption had begun, and no encrypted start was vouched for
        // again. A message file that is not there now appears only with its state.
        ChatRegression{
            "EncryptTheWholeFilesAgainAfterTheyWent",
            {Do<Road>(RoadStep::kNeedToEncrypt), Do<Road>(RoadStep::kEncryptWholeFiles),
             Do<StruckRoad>(Do<Road>(RoadStep::kEncryptWholeFiles), DrawnFault{Fault::kOneIOError, 0})},
            "",
            ChatStart::kPlainThenRoads},
        // Seed 65, after 25 of 100 cases: the plain message file damaged for good after MigrateDataToEncDB
        // left the recent history's copy pending at every encrypted start, and the plain contacts, which
        // that start had copied, stayed in the clear beside it. A copy from a file that its check finds
        // damaged is now a copy of nothing, and the plain files go.
        ChatRegression{"APlainMessageFileDamagedAfterItsKeysWereCopied",
                       {Do<Road>(RoadStep::kCheckMessageSizes), Do<Road>(RoadStep::kCopyMessages),
                        Do<AddBuddy>(0, "hmark0 Straße"), Do<DamagedPlainFile>(true)},
                       "",
                       ChatStart::kPlainThenRoads},
        // A kill in GenDBEncCtx after it had exported the contacts, before it noted its end: the host went
        // on with the plain files, and the encrypted start at the end of the recent history's road took the
        // export, which recorded nothing of its source, for current, so that the contact written since was
        // lost. The exports now record their sources, and one that its source outgrew is made again.
        ChatRegression{"AContactOnThePlainFilesAfterAKilledEncryptionOfTheWholeFiles",
                       {Do<AddBuddy>(0, "hmark0"), Do<InsertMessage>("ann@a.example", "m0", "hmark1"),
                        Do<PostRead>(), Do<Road>(RoadStep::kNeedToEncrypt),
                        Do<KilledInRoadStep>(Fault::kKill, 72, RoadStep::kEncryptWholeFiles),
                        Do<Road>(RoadStep::kOpenPlain), Do<WhileOpen<AddBuddy>>(1, "hmark2")},
                       "",
                       ChatStart::kPlainThenRoads},
        // A kill, or a power cut, in GenDBEncCtx between the note of its end and that of the take-over: a
        // plain start opened the message file and took a message, which the encrypted start then removed
        // with it on the word of the end. The two notes are now one commit.
        ChatRegression{
            "AMessageOnThePlainFilesAfterAnEncryptionKilledAsItNotedItsEnd",
            {Do<AddBuddy>(0, "hmark0"), Do<InsertMessage>("ann@a.example", "m0", "hmark1"), Do<PostRead>(),
             Do<Road>(RoadStep::kNeedToEncrypt),
             Do<KilledInRoadStep>(Fault::kKill, 328, RoadStep::kEncryptWholeFiles),
             Do<Road>(RoadStep::kOpenPlain), Do<WhileOpen<InsertMessage>>("ann@a.example", "m1", "hmark3")},
            "",
            ChatStart::kPlainThenRoads},
        // The message property with its mends taken back one at a time: after 15 cases, an update of a
        // message that no table held was found; after 137, a second insert of a stored ID was found with
        // its own text; after 26, a message of a table that another session emptied was found.
        ChatRegression{"AnUpdateOfAMessageThatIsNotStored",
                       {Do<UpdateMessage>("bob@x.example", "m2", "hmark0"), Do<Search>("hmark0")},
                       "",
                       ChatStart::kOneMessageFile},
        ChatRegression{
            "ASecondInsertOfAStoredID",
            {Do<InsertMessage>("bob@x.example", "m2", "hmark1", true),
             Do<InsertMessage>("bob@x.example", "m2", "hmark2"), Do<RestartStore>(), Do<Search>("hmark2")},
            "",
            ChatStart::kOneMessageFile},
        ChatRegression{"TheMessagesOfATableThatAnotherSessionEmptied",
                       {Do<InsertMessage>("ann@b.example", "m0", "hmark0"),
                        Do<DeleteSessionMessages>("ann@a.example"), Do<RestartStore>(), Do<Search>("hmark0")},
                       "",
                       ChatStart::kPartitions},
        // Seed 2, 100 cases: falsifiable after 79. A request's ID that goes through the protector (type 1
        // in status 0 or 2) kept its bytes past its first zero byte, where one stored in the clear ends
        // there. The host's read by ID beside the worker's delete of the session's messages read the row
        // before the delete was committed and its companion rows after, which showed the message without
        // its span and end-to-end part (in about one run of seven). They are now read in one read
        // transaction.
        ChatRegression{
            "AMessageReadBesideTheDeleteOfItsSession",
            {Do<Struck>(Do<InsertMessage>("Bob@x.example", "m0", "hmark0", true,
                                          MessageForm{.ms = 86'400'000,
                                                      .server = 1,
                                                      .thread = "t0",
                                                      .state = 2,
                                                      .option = MMMessageItem_s::kHasExtensions |
                                                                MMMessageItem_s::kHasE2EPart}),
                        DrawnFault{Fault::kOneStatError, 4}),
             Do<AddBuddy>(1, "hmark5"), Do<DeleteMessage>("bob@x.example", "m1"),
             Do<DeleteSessionMessages>("Bob@x.example"), Do<SetSetting>(SettingForm::kNumber, "k1", "9"),
             Do<QueryMessage>("Bob@x.example", "m0")},
            "",
            ChatStart::kOneMessageFile},
        // A statement list leaves the index to the host: its message is found once its own index list
        // ran, and an app message's data is read back by ID.
        ChatRegression{
            "AStatementListIndexedByTheHostAndAnAppMessage",
            {Do<WriteBySQL>(false, false, std::vector<ListedMessage>{{"ann@a.example", "m0", "hmark0"}}),
             Do<Search>("hmark0"),
             Do<WriteBySQL>(false, true,
                            std::vector<ListedMessage>{{"bob@x.example", "m1", "hmark1"},
                                                       {"bob@x.example", "m1", "hmark2"}}),
             Do<Search>("hmark1"), Do<Search>("hmark2"),
             Do<InsertMessage>("ann@b.example", "m2", "hmark3", false,
                               MessageForm{.type = MMMessageItem_s::kAppMessage, .app = true}),
             Do<QueryMessage>("ann@a.example", "m2"), Do<PostRead>(), Do<QueryPage>("ann@a.example", 0, 3),
             Do<WriteIndex>(ChatHost::IndexWrite::kUpdate,
                            std::vector<ListedMessage>{{"ann@b.example", "m2", "hmark4"}}),
             Do<Search>("hmark3"), Do<Search>("hmark4")},
            "",
            ChatStart::kOneMessageFile},
        // Seed 3, 100 cases of FindsWhatTheTablesHoldAndNothingElse: falsifiable after 33. The index's own
        // write of a message that its table lacks was let go by DeleteThreadMessages of its thread, which the
        // model kept, as the header promised to remove only the texts of the messages that it deleted. The
        // code is sound, and the header says now that the thread's texts go.
        ChatRegression{
            "TheIndexsOwnEntriesOfAThreadGoWithItsMessages",
            {Do<WriteIndex>(ChatHost::IndexWrite::kAddCaches,
                            std::vector<ListedMessage>{
                                {"ann@b.example", "m1", "hmark0", false, MessageForm{.thread = "t0"}},
                                {"ann@b.example", "m2", "hmark1", false, MessageForm{.thread = "t1"}}}),
             Do<DeleteThreadMessages>("ann@b.example", "t0"), Do<Search>("hmark0"), Do<Search>("hmark1")},
            "",
            ChatStart::kOneMessageFile},
        // Seed 2, 100 cases: falsifiable after 48. The copy of the recent history read a message's spans
        // and end-to-end part but not an app message's app data, which the encrypted files then lacked.
        ChatRegression{"AnAppMessageOnTheRoads",
                       {Do<InsertMessage>("bob@x.example", "m1", "hmark0", false,
                                          MessageForm{.ms = 1'700'000'000'000,
                                                      .type = MMMessageItem_s::kAppMessage,
                                                      .app = true})},
                       "",
                       ChatStart::kPlainThenRoads},
        ChatRegression{"AnAppMessageOnTheRoadsFromTheOldKey",
                       {Do<InsertMessage>("bob@x.example", "m1", "hmark0", false,
                                          MessageForm{.ms = 1'700'000'000'000,
                                                      .type = MMMessageItem_s::kAppMessage,
                                                      .app = true})},
                       "",
                       ChatStart::kOldKeyThenRoads},
        // Seed 3, 60 cases: falsifiable after 51. The model kept a decrypted message's body and state under
        // an end-to-end update in state 3 of any type, where the header keeps them for types 0, 1 and 5
        // only: an app message received again replaces them. The code was sound.
        ChatRegression{
            "AnEndToEndMessageReceivedAgainKeepsADecryptedOneOnlyForItsTypes",
            {Do<InsertMessage>("ann@b.example", "m1", "hmark0", false, MessageForm{.state = 7, .type = 1}),
             Do<InsertMessage>("ann@b.example", "m2", "hmark1", false, MessageForm{.state = 7, .type = 1}),
             Do<UpdateMessage>("ann@b.example", "m1", "hmark2",
                               MessageForm{.option = MMMessageItem_s::kHasE2EPart, .type = 1}),
             Do<UpdateMessage>("ann@b.example", "m2", "hmark3",
                               MessageForm{.option = MMMessageItem_s::kHasE2EPart,
                                           .partKey = false,
                                           .type = MMMessageItem_s::kAppMessage}),
             Do<QueryMessage>("ann@a.example", "m1"), Do<QueryMessage>("ann@a.example", "m2"),
             Do<Search>("hmark0"), Do<Search>("hmark3")},
            "",
            ChatStart::kOneMessageFile},
        // The contacts by their jid: a secure one, one that differs only in case, one whose jid holds a zero
        // byte, a phone-only one that an update by its phoneNo moves to the empty jid, and their rows of the
        // contact index, renewed by an add and an update and removed by an update, each read back and
        // searched.
        ChatRegression{
            "ContactsAndTheirIndexRows",
            {Do<Contacts>(ContactCall{.kind = ContactCall::kAdd,
                                      .buddy = {.jid = "b0@x.example",
                                                .phoneNo = "+15550",
                                                .firstName = "hmark0",
                                                .lastName = "Straße",
                                                .securityOption = 1,
                                                .indexExtraText = "hmark1"},
                                      .index = true}),
             Do<Contacts>(ContactCall{.kind = ContactCall::kAdd,
                                      .buddy = {.jid = "B0@x.example",
                                                .phoneNo = "+15550",
                                                .vCard_t = 5,
                                                .sipPhoneNO = "hmark3",
                                                .nickName = "hmark2"},
                                      .index = true}),
             Do<Contacts>(ContactCall{.kind = ContactCall::kAdd,
                                      .buddy = {.jid = Text("b1@x.example\0z"s), .phoneNo = "+15551"}}),
             Do<Contacts>(ContactCall{.kind = ContactCall::kAdd,
                                      .buddy = {.phoneNo = "+15552", .vCard_t = 9}}),
             Do<Contacts>(ContactCall{.kind = ContactCall::kUpdate,
                                      .buddy = {.phoneNo = "+15552", .firstName = "hmark4", .vCard_t = 1}}),
             Do<Contacts>(ContactCall{.kind = ContactCall::kUpdate,
                                      .buddy = {.phoneNo = "+15550", .firstName = "hmark5"}}),
             Do<Contacts>(ContactCall{.kind = ContactCall::kUpdate,
                                      .buddy = {.jid = "B0@x.example", .phoneNo = "+15553"},
                                      .index = true}),
             Do<Contacts>(ContactCall{.kind = ContactCall::kQueryByPhone, .buddy = {.phoneNo = "+15550"}}),
             Do<Contacts>(ContactCall{.kind = ContactCall::kTop, .limit = 2}),
             Do<Contacts>(ContactCall{.kind = ContactCall::kCount}),
             Do<Contacts>(ContactCall{.kind = ContactCall::kPostedQueryAll}),
             Do<Indexes>(IndexCall{.kind = IndexCall::kSearchContacts,
                                   .search = {.keyword = "hmark*", .limit = -1, .searchContacts = true}}),
             Do<RestartStore>(),
             Do<Contacts>(ContactCall{.kind = ContactCall::kDeleteByPhone, .buddy = {.phoneNo = "+15551"}}),
             Do<Contacts>(ContactCall{.kind = ContactCall::kDeleteByJid, .buddy = {.jid = "b0@x.example"}}),
             Do<Indexes>(IndexCall{.kind = IndexCall::kSearchContacts,
                                   .search = {.keyword = "hmark*", .limit = -1, .searchContacts = true}}),
             Do<Contacts>(ContactCall{.kind = ContactCall::kDeleteAll}),
             Do<Contacts>(ContactCall{.kind = ContactCall::kQueryAll})},
            "",
            ChatStart::kOneMessageFile},
        // A long run of FindsWhatTheTablesHoldAndNothingElse, 100 cases: falsifiable after 74. A message
        // whose index entry the host had set was then inserted: its index row was refused, as the index
        // held one of that ID, and the index returns to what the table holds only behind a read that the
        // search does not wait for, as docs/hosting.md says. The model let the host's entry go at the write;
        // it keeps it now, as one that a search may find, until the write has settled.
        ChatRegression{
            "AnEntryThatTheHostSetIsFoundUntilTheWriteOfItsMessageSettles",
            {Do<WriteIndex>(ChatHost::IndexWrite::kUpdate,
                            std::vector<ListedMessage>{
                                {"bob@x.example", "m2", "hmark4", false,
                                 MessageForm{.server = 1'700'000'000'000'000, .thread = "t0", .app = true}}}),
             Do<InsertMessage>("Bob@x.example", "m2", "hmark6", false,
                               MessageForm{.thread = "t1", .app = true}),
             Do<Search>("hmark4"), Do<Search>("hmark6"), Do<HeartBeat>(1), Do<Search>("hmark4"),
             Do<Search>("hmark6")},
            "",
            ChatStart::kOneMessageFile},
        // Seed 1, 100 cases: falsifiable after 41. The contact index's pending changes live in the contacts
        // file, which the model took for the sync-only file: a damaged contacts file lost them, as it may.
        ChatRegression{"APendingChangeGoesWithADamagedContactsFile",
                       {Do<Indexes>(IndexCall{.kind = IndexCall::kAddPending,
                                              .pending = {.buddyID = "it's", .changeData = "hmark0"}}),
                        Do<DamagedFile>(false)},
                       "",
                       ChatStart::kOneMessageFile},
        // The contact groups' values are kept in the contacts file: a damaged message file leaves them, and
        // a damaged contacts file takes them.
        ChatRegression{"TheContactGroupsValuesStayBesideADamagedMessageFile",
                       {Do<Option>("SetBuddyGroupKeyValue", true, "k0", "hmark0", 0), Do<DamagedFile>(true),
                        Do<Option>("SetBuddyGroupKeyValue", false, "k0", "", 0)},
                       "",
                       ChatStart::kOneMessageFile},
        ChatRegression{"TheContactGroupsValuesGoWithTheContactsFile",
                       {Do<Option>("SetBuddyGroupKeyValue", true, "k0", "hmark0", 0), Do<DamagedFile>(false),
                        Do<Option>("SetBuddyGroupKeyValue", false, "k0", "", 0)},
                       "",
                       ChatStart::kOneMessageFile},
        // A long run: the second insert of a stored ID that the index does not take kept the stored row,
        // but its app data row went ahead of the message's, and the write's sink looked at that one only:
        // the index kept the second's text, which search found. The sink looks at every statement now
        // (ChatSearch.FindsWhatTheTablesHoldAndNothingElse).
        ChatRegression{
            "ASecondInsertOfAStoredIDThatTheIndexDoesNotTake",
            {Do<WriteBySQL>(false, false,
                            std::vector<ListedMessage>{
                                {"ann@b.example", "m1", "hmark1", false,
                                 MessageForm{.ms = 999, .server = 1'000, .thread = "t0", .state = 7}}}),
             Do<RestartStore>(),
             Do<InsertMessage>("ann@b.example", "m1", "hmark2", false,
                               MessageForm{
                                   .ms = 86'400'000, .server = 0, .thread = "t0", .state = 2, .app = true}),
             Do<WriteIndex>(ChatHost::IndexWrite::kAddCaches,
                            std::vector<ListedMessage>{
                                {"ann@a.example", "m1", "hmark3", false,
                                 MessageForm{.ms = 1'000, .server = 1'000, .thread = "t1", .state = 8}}}),
             Do<Search>("hmark2")},
            "",
            ChatStart::kOneMessageFile},
        // Seed 1, 10 cases: falsifiable after 6. The group calls took an ID that begins with a zero byte,
        // which is stored as an empty one, where they refuse an empty ID: a group and members under an empty
        // ID that no call could name. They refuse it now (GroupTest.AnIDOrANameThatIsStoredEmptyIsRefused-
        // AsAnEmptyOne). Seed 3, 100 cases: falsifiable after 89. AddBuddyGroupMembers stored a member
        // without ID, which AddBuddyGroupMember refuses; it leaves it out now.
        ChatRegression{
            "AGroupIDThatIsStoredEmpty",
            {Do<Groups>(GroupCall{.kind = GroupCall::kAddMember,
                                  .group = {.groupID = Text("\0x"s)},
                                  .members = {{"b0@x.example", 1}}}),
             Do<Groups>(GroupCall{.kind = GroupCall::kDeleteMembersOfGroup,
                                  .group = {.groupID = Text("\0x"s)}}),
             Do<BuddyGroups>(BuddyGroupCall{.kind = BuddyGroupCall::kAddMembers,
                                            .group = {.id = 1},
                                            .buddies = {"", Text("\0x"s), "b0@x.example"}}),
             Do<BuddyGroups>(BuddyGroupCall{.kind = BuddyGroupCall::kQueryMembers, .group = {.id = 1}})},
            "",
            ChatStart::kOneMessageFile},
        // Seed 1, 30 cases: falsifiable after 12. A group asked for with a zero byte was answered as asked,
        // without members, beside its members under the ID as stored. It is answered once, as stored.
        ChatRegression{
            "AGroupAskedForWithAZeroByte",
            {Do<Groups>(GroupCall{.kind = GroupCall::kAddMember,
                                  .group = {.groupID = "g0"},
                                  .members = {{"b0@x.example", 1}}}),
             Do<Groups>(GroupCall{.kind = GroupCall::kPostedMembers, .ids = {Text("g0\0x"s), "G0"}})},
            "",
            ChatStart::kOneMessageFile},
        // Seed 2, 30 cases. An announcer with a zero byte cut the stored list there, and the announcers after
        // it were lost. Each ID ends at its own zero byte now.
        ChatRegression{"AnAnnouncerWithAZeroByte",
                       {Do<Groups>(GroupCall{.kind = GroupCall::kAdd,
                                             .group = {.groupID = "g0",
                                                       .name = "hmark0",
                                                       .groupAdmins = {Text("a\0b"s), "日本"},
                                                       .groupAnnouncers = {Text("a\0b"s), "Straße"}}}),
                        Do<Groups>(GroupCall{.kind = GroupCall::kQuery, .group = {.groupID = "g0"}})},
                       "",
                       ChatStart::kOneMessageFile},
        ChatRegression{"AProtectedRequestIDEndsAtItsFirstZeroByte",
                       {Do<Requests>(RequestCall{.kind = RequestCall::kAdd,
                                                 .request = {.requestid = Text("cut\0tail"s),
                                                             .requestMsg = "hmark7",
                                                             .requestStatus = 2,
                                                             .requestType = 1}}),
                        Do<Requests>(RequestCall{.kind = RequestCall::kQueryAll})},
                       "",
                       ChatStart::kOneMessageFile},
        // The plain message file, damaged after its keys were copied, lost the note of the take-over by the
        // encrypted start; a copy of the keys again put an empty plain file in its place, without the note,
        // and a plain start opened it. The empty file now says it was taken over where the encrypted store
        // has opened its own.
        ChatRegression{"AnEmptyPlainMessageFileInThePlaceOfADamagedOneTakenOver",
                       {Do<Road>(RoadStep::kCheckMessageSizes), Do<Road>(RoadStep::kCopyMessages),
                        Do<DamagedPlainFile>(true), Do<Road>(RoadStep::kOpenEncrypted),
                        Do<Road>(RoadStep::kCopyMessages), Do<Road>(RoadStep::kOpenPlain)},
                       "",
                       ChatStart::kPlainThenRoads},
        // The shared paths counted the attachments without a web file as carrying one web file together,
        // against the header: any two of them made their paths shared (found by a row written for the
        // check, as the property at 100 cases of seeds 1 to 3 drew no such pair with a prefix that both
        // paths have; FileTest.SharedPathsAreThoseOfFilesInSeveralMessagesBelowTheFolder).
        ChatRegression{"AttachmentsWithoutAWebFileShareNoPaths",
                       {Do<Files>(FileCall{.kind = FileCall::kAddFile,
                                           .file = {.localPath = "/d/a", .messageID = "f0"}}),
                        Do<Files>(FileCall{.kind = FileCall::kAddFile,
                                           .file = {.localPath = "/d/b", .messageID = "f1"}}),
                        Do<Files>(FileCall{.kind = FileCall::kQuerySharedPaths, .text = "/d/"})},
                       "",
                       ChatStart::kOneMessageFile},
        // Seed 2, 100 cases: falsifiable after 85. The shared paths below a folder with a zero byte were
        // compared with the folder whole, where a stored path ends at its first zero byte: none was found
        // (FileTest.SharedPathsAreThoseOfFilesInSeveralMessagesBelowTheFolder). The folder ends there now.
        ChatRegression{"AFolderWithAZeroByteIsTheFolderBeforeIt",
                       {Do<Files>(FileCall{
                            .kind = FileCall::kAddFile,
                            .file = {.localPath = "/d/a", .messageID = "f0", .webFileID = Text("w0\0x"s)}}),
                        Do<Files>(FileCall{
                            .kind = FileCall::kAddFile,
                            .file = {.localPath = "/d/b", .messageID = "f1", .webFileID = Text("w0\0x"s)}}),
                        Do<Files>(FileCall{.kind = FileCall::kQuerySharedPaths, .text = Text("/d/\0x"s)})},
                       "",
                       ChatStart::kOneMessageFile},
        // A web file added to the index is found by the file search until its delete, and the delete of all
        // web files empties the index of files too.
        ChatRegression{
            "AWebFileInTheIndexIsFoundUntilItGoes",
            {Do<Files>(FileCall{.kind = FileCall::kAddWebFile,
                                .web = {.name = Marker(0), .webFileID = "w0", .owner = "ann"},
                                .addToIndex = true}),
             Do<Files>(FileCall{.kind = FileCall::kAddWebFile,
                                .web = {.name = Marker(0) + " b", .webFileID = "w1", .owner = "ann"},
                                .addToIndex = true}),
             Do<Indexes>(IndexCall{.kind = IndexCall::kSearchFiles, .fileSearch = {.keyword = Marker(0)}}),
             Do<Files>(FileCall{.kind = FileCall::kDeleteWebFile, .web = {.webFileID = "w0"}}),
             Do<Indexes>(IndexCall{.kind = IndexCall::kSearchFiles, .fileSearch = {.keyword = Marker(0)}}),
             Do<Files>(FileCall{.kind = FileCall::kDeleteAllWebFiles}),
             Do<Indexes>(IndexCall{.kind = IndexCall::kSearchFiles, .fileSearch = {.keyword = Marker(0)}})}},
        // The pictures and small lists at their edges, read back before and after a restart. Found as this
        // row was written: UpdatePrivateStoreItem took a store_value that begins with a zero byte, which is
        // the empty one that its header refuses, and stored it empty
        // (PrivateStoreTest.AnUpdateRefusesAValueThatBeginsWithAZeroByte). It now refuses it.
        ChatRegression{
            "PicturesAndListsAtTheirEdgesWriteDeleteRestart",
            {Do<Media>(MediaCall{
                 .kind = MediaCall::kAddItem,
                 .items = {{.id = Text("k0\0x"s), .root_ns = "r0", .store_value = "hmark0"}}}),
             Do<Media>(MediaCall{.kind = MediaCall::kUpdateItem,
                                 .items = {{.id = "k0", .root_ns = "r0", .store_value = Text("\0v"s)}}}),
             Do<Media>(MediaCall{.kind = MediaCall::kReplaceCategory,
                                 .items = {{.id = "k1", .store_value = "hmark1"}, {.id = "k0"}}}),
             Do<Media>(MediaCall{.kind = MediaCall::kPostedCategoryEx, .category = {.root_ns = "r0"}}),
             Do<Media>(MediaCall{.kind = MediaCall::kAddGif,
                                 .gifs = {{.giphyID = "K0", .timestamp = INT64_MIN}}}),
             Do<Media>(MediaCall{.kind = MediaCall::kAddGif, .gifs = {{.giphyID = "k0"}}}),
             Do<Media>(MediaCall{.kind = MediaCall::kPostedOutdatedGifs, .cutoff = 1, .baseline = 0}),
             Do<Media>(MediaCall{.kind = MediaCall::kAddBackground,
                                 .background = {.fileId = "it's", .type = -1}}),
             Do<Media>(MediaCall{.kind = MediaCall::kAddBackground,
                                 .background = {.fileId = "it's", .type = 2}}),
             Do<Media>(MediaCall{.kind = MediaCall::kBlockSQLs,
                                 .blocks = {{{.channel = "c", .category = "n0", .start = 1, .end = 2}, true},
                                            {{.channel = "d", .category = "n0", .start = 1, .end = 2}, true},
                                            {{.category = "n0", .start = 1, .end = 3, .option = 1}, true}}}),
             Do<Media>(MediaCall{.kind = MediaCall::kAddCert,
                                 .cert = {.fp = "fp0", .dns = "a.example", .issuer = "ca"}}),
             Do<Media>(MediaCall{.kind = MediaCall::kAddCert,
                                 .cert = {.fp = "fp0", .dns = "a.example", .issuer = "ca"}}),
             Do<Media>(MediaCall{.kind = MediaCall::kReplaceEmojis, .emojis = {}}), Do<RestartStore>(),
             Do<Media>(MediaCall{.kind = MediaCall::kBlockSQLs,
                                 .blocks = {{{.category = "n0", .start = 1, .end = 2}, false}}}),
             Do<Media>(MediaCall{.kind = MediaCall::kQueryBlocks, .blocks = {{{.channel = "c"}, true}}})}},
        // A web file is outdated only where every one of its attachments lies in the sessions asked for and
        // is older than the limit of its session's kind; a kind whose limit is below 1 counts for none.
        ChatRegression{
            "AWebFileIsOutdatedOnlyWithAllItsAttachments",
            {Do<Files>(FileCall{
                 .kind = FileCall::kAddFile,
                 .file =
                     {.sessionid = "ann@a.example", .timestamp = 1, .messageID = "f0", .webFileID = "w0"}}),
             Do<Files>(FileCall{.kind = FileCall::kAddFile,
                                .file = {.sessionid = "bob@x.example",
                                         .timestamp = 1'000,
                                         .messageID = "f1",
                                         .webFileID = "w0"}}),
             Do<Files>(FileCall{
                 .kind = FileCall::kAddFile,
                 .file =
                     {.sessionid = "ann@a.example", .timestamp = 999, .messageID = "f1", .webFileID = "w1"}}),
             Do<Media>(MediaCall{.kind = MediaCall::kPostedOutdatedFiles,
                                 .sessionsByKind = {{0, {"ann@a.example"}}, {1, {"bob@x.example"}}},
                                 .limits = {1'000, 1'000, 0, 0}}),
             Do<Media>(MediaCall{.kind = MediaCall::kPostedOutdatedFiles,
                                 .sessionsByKind = {{0, {"ann@a.example"}}, {1, {"bob@x.example"}}},
                                 .limits = {1'000, 1'001, 0, 0}}),
             Do<Media>(MediaCall{.kind = MediaCall::kPostedOutdatedFiles,
                                 .sessionsByKind = {{2, {"ann@a.example", "bob@x.example"}}},
                                 .limits = {INT64_MAX, INT64_MAX, 0, INT64_MAX}})},
            "",
            ChatStart::kOneMessageFile},
        // The typed settings at their edges: entries with a zero byte, which are the ID before it, and empty
        // ones, which nothing is stored under; a text that begins with a zero byte; a group's word; a time of
        // broken seconds; each read back before and after a restart. Found as this row was written: the
        // settings of the message file kept the whole key of a write while it was queued, so a read showed
        // "g0\0x" until the write ran and "g0" after it, a delete of "g0" missed it, and a key that begins
        // with its zero byte stored a row under the empty key
        // (SettingsTest.AKeyEndsAtItsFirstZeroByteAsTheFileKeepsIt). Keys and
        // sections end at their first zero byte now, as the file keeps them.
        ChatRegression{
            "TypedSettingsAtTheirEdgesWriteReadRestart",
            {Do<TypedSettings>(TypedSettingCall{
                 .kind = TypedSettingCall::kAddEntry, .which = 2, .id = Text("g0\0x"s)}),
             Do<TypedSettings>(TypedSettingCall{.kind = TypedSettingCall::kReadList, .which = 2}),
             Do<TypedSettings>(TypedSettingCall{
                 .kind = TypedSettingCall::kAddEntry, .which = 0, .id = Text("g0\0x"s)}),
             Do<TypedSettings>(TypedSettingCall{.kind = TypedSettingCall::kAddEntry, .which = 0, .id = "G0"}),
             Do<TypedSettings>(TypedSettingCall{.kind = TypedSettingCall::kReadList, .which = 0}),
             Do<TypedSettings>(TypedSettingCall{
                 .kind = TypedSettingCall::kAddEntry, .which = 4, .id = Text("g0\0x"s)}),
             Do<TypedSettings>(TypedSettingCall{
                 .kind = TypedSettingCall::kRemoveEntry, .which = 4, .id = "g0"}),
             Do<TypedSettings>(TypedSettingCall{.kind = TypedSettingCall::kReadList, .which = 4}),
             Do<TypedSettings>(TypedSettingCall{.kind = TypedSettingCall::kAddEntry, .which = 5, .id = ""}),
             Do<TypedSettings>(TypedSettingCall{
                 .kind = TypedSettingCall::kSet, .which = 2, .text = "hmark0 日本"}),
             Do<TypedSettings>(TypedSettingCall{
                 .kind = TypedSettingCall::kSet, .which = 2, .text = Text("\0v"s)}),
             Do<TypedSettings>(TypedSettingCall{.kind = TypedSettingCall::kGet, .which = 2}),
             Do<TypedSettings>(TypedSettingCall{
                 .kind = TypedSettingCall::kSetGroupOption, .id = Text("g0\0x"s), .number = 0}),
             Do<TypedSettings>(TypedSettingCall{
                 .kind = TypedSettingCall::kSetGroupOption, .id = "g0", .number = 2}),
             Do<TypedSettings>(TypedSettingCall{
                 .kind = TypedSettingCall::kSetGroupOption, .id = "", .number = 1}),
             Do<TypedSettings>(TypedSettingCall{.kind = TypedSettingCall::kGetGroupOptions}),
             Do<TypedSettings>(TypedSettingCall{
                 .kind = TypedSettingCall::kSetSyncTime, .id = Text("g0\0x"s), .number = -1'500'000}),
             Do<TypedSettings>(TypedSettingCall{.kind = TypedSettingCall::kGetSyncTime, .id = "g0"}),
             Do<TypedSettings>(TypedSettingCall{
                 .kind = TypedSettingCall::kSetNotification, .id = Text("g0\0x"s), .flag = true}),
             Do<TypedSettings>(TypedSettingCall{.kind = TypedSettingCall::kGetNotification, .id = "g0"}),
             Do<TypedSettings>(TypedSettingCall{
                 .kind = TypedSettingCall::kSetTmpPresence,
                 .presence = {.ids = {Text("g0\0x"s), "g1"}, .removedIds = {"g1"}, .version = INT32_MIN}}),
             Do<TypedSettings>(TypedSettingCall{.kind = TypedSettingCall::kGetTmpPresence}),
             Do<TypedSettings>(TypedSettingCall{
                 .kind = TypedSettingCall::kSetDND, .from = {INT32_MIN, -1}, .to = {INT32_MAX, 0}}),
             Do<TypedSettings>(TypedSettingCall{
                 .kind = TypedSettingCall::kSetWindowSize, .number = INT32_MIN, .second = INT32_MAX}),
             Do<RestartStore>(),
             Do<TypedSettings>(TypedSettingCall{.kind = TypedSettingCall::kGetDND})},
            "",
            ChatStart::kOneMessageFile},
        // Found as this row was written: a key of the settings with a zero byte was kept whole in the
        // queued change that the reads answer for, while the file keeps it up to the zero byte, so
        // GetMessageDrafts gave the key whole while the write waited and cut once it had run, a read by the
        // key as stored missed the queued value, and a key that begins with a zero byte was taken as one
        // that no read finds; the same of the contact groups' values
        // (SettingsTest.AKeyEndsAtItsFirstZeroByteAsTheFileKeepsIt). Keys end at their first zero byte now.
        // The typed settings at their edges, each read before and after a restart: numbers at the edges of
        // 64 bits, a text with a zero byte and one emptied, keys that differ only in case or end at a zero
        // byte, a flag set and taken down, the thread order's default, and the values of the contact groups
        // by both names of one operation and deleted.
        ChatRegression{"OptionsAtTheirEdgesWriteReadRestart",
                       {Do<Option>("SetWebOptions2", true, "k0", "", INT64_MIN),
                        Do<Option>("SetWebOptions2", true, Text("K0\0x"s), "", INT64_MAX),
                        Do<Option>("SetWebOptions2", false, "k0", "", 7),
                        Do<Option>("SetIMOptions", false, "", "", 0),
                        Do<Option>("SetIMOptions", true, "", Text("hmark0 日本\0tail"s), 0),
                        Do<Option>("SetPresenceText", true, "", "hmark1 Straße", 0),
                        Do<Option>("SetPresenceText", true, "", "", 0),
                        Do<Option>("SetPresenceText", false, "", "", 0),
                        Do<Option>("SetStarMsgEverUsed", true, "", "", 1),
                        Do<Option>("SetMyNotesEverUsed", true, "", "", 0),
                        Do<Option>("SetRecentChatOption", true, "", "", 0),
                        Do<Option>("SetChatPromoteAfterMeetingTime", false, "", "", 5),
                        Do<Option>("SetSearchMsgSortType", true, "", "", -1),
                        Do<Option>("SetThreadSortType", false, "", "", 3),
                        Do<Option>("SetQappKeyValue", true, "it's", "'; drop table x; --", 0),
                        Do<Option>("SetBuddyGroupKeyValue2", true, "k0", "hmark2", 0),
                        Do<Option>("SetBuddyGroupKeyValue", false, "k0", "", 0),
                        Do<Option>("SetFeatureOptionToGroupKV", true, "", "", INT64_MIN),
                        Do<Option>("DeleteBuddyGroupKeyValue", true, "k0", "", 0),
                        Do<Option>("SetMessageDraft", true, "ann@a.example", "hmark3 日本", 0),
                        Do<Option>("SetMessageDraft", true, Text("k0\0x"s), Text("hmark4\0tail"s), 0),
                        Do<Option>("SetMessageDraft", true, "ann@a.example", "", 0),
                        Do<Option>("AddBuddyAvailableAlert", true, "K0", "", 0),
                        Do<Option>("AddBuddyAvailableAlert", true, "k0", "hmark5", 0),
                        Do<Option>("AddBuddyAvailableAlert", true, "K0", "hmark6", 0),
                        Do<Option>("DeleteBuddyAvailableAlert", true, "k0", "", 0),
                        Do<Option>("AddCleanupSessionLocalFolder", true, "k0", "", 0),
                        Do<Option>("AddCleanupSessionLocalFolder", true, "it's", "/d/Straße", 0),
                        Do<Option>("SetMessageDraft", false, "", "", 0),
                        Do<Option>("SetWebPbStr", true, "", "hmark7", 0),
                        Do<Option>("SetQappKeyValue", true, Text("\0x"s), "hmark8", 0),
                        Do<Option>("SetQappKeyValue", false, "", "", 0),
                        Do<Option>("SetWebOptions3", false, Text("\0x"s), "", 9),
                        Do<Option>("SetBuddyGroupKeyValue", true, "", "hmark9", 0),
                        Do<Option>("SetBuddyGroupKeyValue", true, Text("\0x"s), "hmark9", 0),
                        Do<Option>("SetBuddyGroupKeyValue", false, Text("\0x"s), "", 0),
                        Do<Option>("DeleteBuddyGroupKeyValue", true, "", "", 0),
                        Do<Option>("SetMessageDraft", true, Text("\0x"s), "hmark10", 0),
                        Do<Option>("AddCleanupSessionLocalFolder", true, "", "/d", 0),
                        Do<Option>("DeleteBuddyAvailableAlert", true, "", "", 0),
                        Do<RestartStore>(),
                        Do<Option>("SetBuddyGroupKeyValue2", false, "k0", "", 0)},
                       "",
                       ChatStart::kOneMessageFile},
        // Seed 2 of the roads at 100 cases, once the session list was drawn between the steps: the recent
        // history's road copies the messages of the sessions whose record has a lastUpdateTime above 0 only,
        // so a message of a session recorded at 0 stayed behind, where the header promised the recent
        // messages. The header now says which ones it carries, and the model follows it.
        ChatRegression{
            "AMessageOfASessionRecordedAtTimeZeroOnTheRecentHistorysRoad",
            {Do<Sessions>(SessionCall{.kind = SessionCall::kAdd,
                                      .session = {.sessionID = "Bob@x.example", .lastUpdateTime = 0}}),
             Do<InsertMessage>("Bob@x.example", "it's", "hmark0"),
             Do<Sessions>(SessionCall{.kind = SessionCall::kAdd,
                                      .session = {.sessionID = "ann@a.example", .lastUpdateTime = 5}}),
             Do<InsertMessage>("ann@a.example", "m1", "hmark1")},
            "",
            ChatStart::kPlainThenRoads},
        // A contact moved to its new address, with what the other records hold of it: a second contact of
        // its number, a group that has both jids as members, a file and the session of the old jid, and
        // messages written through the new jid before a restart. Found as this row was written, and by seed
        // 2 at 22 cases (of a run that left out the media calls): the move renamed whichever contact of the
        // number it read first, with all the others of the number, so that two of them moved nothing; it gave
        // a group the new jid twice; a message written through the new jid went into the old jid's table
        // until the store restarted, and then no read found it; and the messages of the old jid's own table
        // took a jid whose session names another table, so that a read of the latest messages filed them
        // under a session that does not hold them (ChatSetupTest.AMovedContactMeetsWhatTheNewJidHasAlready).
        ChatRegression{"AContactMovesWithItsRecords",
                       {Do<Contacts>(ContactCall{
                            .kind = ContactCall::kAdd,
                            .buddy = {.jid = "b0@x.example", .phoneNo = "+15550", .firstName = "hmark0"},
                            .index = true}),
                        Do<Contacts>(ContactCall{.kind = ContactCall::kAdd,
                                                 .buddy = {.jid = "b1@x.example", .phoneNo = "+15550"}}),
                        Do<Groups>(GroupCall{.kind = GroupCall::kAddMember,
                                             .group = {.groupID = "g0"},
                                             .members = {{"b0@x.example", 1}}}),
                        Do<Groups>(GroupCall{.kind = GroupCall::kAddMember,
                                             .group = {.groupID = "g0"},
                                             .members = {{"B0@x.example", 2}}}),
                        Do<ReplaceBuddyJid>(ChatHost::JidMove{"+15550", "b0@x.example", "B0@x.example"}),
                        Do<ReplaceBuddyJid>(ChatHost::JidMove{"+15550", "b1@x.example", "b1@x.example"}),
                        Do<ReplaceBuddyJid>(ChatHost::JidMove{"", "b1@x.example", "b9@x.example"}),
                        Do<Contacts>(ContactCall{.kind = ContactCall::kPostedQueryAll}),
                        Do<Groups>(GroupCall{.kind = GroupCall::kPostedMembers, .ids = {"g0"}}),
                        Do<InsertMessage>("ann@a.example", "m0", "hmark1"),
                        Do<Files>(FileCall{
                            .kind = FileCall::kAddFile,
                            .file = {.localPath = "/d/a", .sessionid = "ann@a.example", .messageID = "f0"}}),
                        Do<ReplaceBuddyJid>(ChatHost::JidMove{"+15551", "ann@a.example", "bob@x.example"}),
                        Do<PostRead>(), Do<InsertMessage>("bob@x.example", "m1", "hmark2"),
                        Do<QueryMessage>("bob@x.example", "m1"), Do<RestartStore>(),
                        Do<QueryMessage>("bob@x.example", "m1"), Do<QueryMessage>("ann@a.example", "m0")},
                       "",
                       ChatStart::kOneMessageFile},
        // A device list's status on the recent history's road, which carries the end-to-end keys. Found by
        // seed 2 at 39 cases as the roads first drew the key store's calls between their steps: the copy of
        // the key store took the keys, key agreements and both device lists but not the lists' status, which
        // UpdateDeviceList writes with them, so that after the encrypted Init GetDeviceStatus found nothing
        // (MigrationTest.TheRecentHistoryCarriesTheDeviceListsStatusWithTheList). It is copied now.
        ChatRegression{"TheRecentHistoryCarriesTheDeviceListsStatus",
                       {Do<KeyStore>(KeyCall{.kind = KeyCall::kUpdateDeviceList,
                                             .status = {.jid = "u1@x.example", .dl_curr_v = "hmark0"}}),
                        Do<Road>(RoadStep::kCheckMessageSizes), Do<Road>(RoadStep::kCopyMessages),
                        Do<Road>(RoadStep::kOpenPlain),
                        Do<KeyStore>(KeyCall{.kind = KeyCall::kUpdateDeviceList,
                                             .status = {.jid = "u0@x.example", .dl_prev_sync_time = 1}})},
                       "",
                       ChatStart::kPlainThenRoads},
        // The subscribe requests after GenEncSyncOnlyDB: a plain Init opens without the sync-only file, whose
        // request calls answer false until the encrypted Init, as docs/hosting.md says. Found by seed 2 at 18
        // cases as the roads first drew the requests: the model had them answer as before; the code was
        // right. The recent and starred lists go over with the recent history, written before and after its
        // copy.
        ChatRegression{
            "RequestsAndListsOnTheRecentHistorysRoad",
            {Do<Requests>(RequestCall{.request = {.requestid = "r0", .requestMsg = "hmark0"}}),
             Do<Media>(MediaCall{.items = {{.id = "k0",
                                            .root_ns = kRecentList.root_ns,
                                            .store_tag = kRecentList.store_tag,
                                            .store_ns = kRecentList.store_ns,
                                            .store_value = "hmark1"}}}),
             Do<Road>(RoadStep::kCopySyncOnly), Do<Road>(RoadStep::kOpenPlain),
             Do<Requests>(RequestCall{.kind = RequestCall::kDeleteAll}),
             Do<Requests>(RequestCall{.kind = RequestCall::kQueryAll}),
             Do<Road>(RoadStep::kCheckMessageSizes), Do<Road>(RoadStep::kCopyMessages),
             Do<Media>(MediaCall{.items = {{.id = "k1",
                                            .root_ns = kStarredList.root_ns,
                                            .store_tag = kStarredList.store_tag,
                                            .store_ns = kStarredList.store_ns,
                                            .store_value = "hmark2"}}}),
             Do<Road>(RoadStep::kOpenEncrypted), Do<Requests>(RequestCall{.kind = RequestCall::kQueryAll}),
             Do<Media>(MediaCall{.kind = MediaCall::kQueryCategory, .category = kStarredList})},
            "",
            ChatStart::kPlainThenRoads},
        // A long run, 100 cases of a drawn seed: falsifiable after 79. A message that the host inserted
        // during an encryption in the background under an ID that its table held (a stored ID stays) was
        // noted for the encrypted Init as the call gave it, and carried over in the place of the stored one
        // (MigrationTest.AnInsertDuringAnEncryptionInTheBackgroundThatTheTableRefusedIsNotCarriedOver). The
        // Init carries each noted message as the plain store holds it now.
        ChatRegression{
            "AnInsertThatTheTableRefusedDuringTheBackgroundRoadIsNotCarriedOver",
            {Do<InsertMessage>("ann@a.example", "m1", "hmark0"), Do<Road>(RoadStep::kEncryptInTheBackground)},
            "",
            ChatStart::kPlainThenRoads},
        // Seed 13 at 40 cases: falsifiable after 27. After GenEncSyncOnlyDB moved the plain sync-only file
        // into its encrypted one, NeedToEncryptDB took that file for what an encryption had left, and removed
        // the only copy of the requests
        // (MigrationTest.TheCheckOfTheWholeFilesRoadKeepsTheSyncOnlyFileThatAStepMoved). It keeps every file
        // then, and gives false.
        ChatRegression{
            "TheCheckOfTheWholeFilesRoadKeepsTheSyncOnlyFileThatAStepMoved",
            {Do<Requests>(RequestCall{.request = {.requestid = "r1", .requestStatus = 3, .requestType = 1}}),
             Do<Road>(RoadStep::kCopySyncOnly), Do<Road>(RoadStep::kNeedToEncrypt)},
            "",
            ChatStart::kPlainThenRoads},
        // Seed 1, after 22 of 100 cases: the encrypted Init after an encryption in the background gave the
        // session that the host recorded meanwhile, beside its first message, a record of empty fields in
        // place of its own.
        ChatRegression{"ASessionRecordedDuringAnEncryptionInTheBackgroundKeepsItsFields",
                       {Do<Road>(RoadStep::kEncryptInTheBackground)},
                       "",
                       ChatStart::kPlainThenRoads},
        // Seeds 1 and 2, 100 cases: falsifiable after 95 and 52. A list of shared space channels stored a
        // channel without its id, and answered true for a list of only such channels
        // (GroupTest.AListOfSharedSpaceChannelsSkipsAChannelWithoutItsID). Found as the property was
        // written: a member or a channel replaced another one of another space whose ids ran together into
        // the same text, "u" in "0s0" and "u0" in "s0"
        // (GroupTest.SharedSpaceMembersAndChannelsOfIdsThatRunTogetherAreKeptApart).
        ChatRegression{
            "SharedSpaceMembersAndChannelsKeepTheirIDs",
            {Do<Spaces>(ChatHost::SpaceCall{.kind = ChatHost::SpaceCall::kCreateChannels,
                                            .channels = {{.channelID = "", .sharedspaceID = "s1"}}}),
             Do<Spaces>(ChatHost::SpaceCall{.kind = ChatHost::SpaceCall::kCreateChannels,
                                            .channels = {{.channelID = "", .sharedspaceID = "s1"},
                                                         {.channelID = "c0", .sharedspaceID = "s0"}}}),
             Do<Spaces>(ChatHost::SpaceCall{.kind = ChatHost::SpaceCall::kCreateChannel,
                                            .channels = {{.channelID = "c", .sharedspaceID = "0s0"}}}),
             Do<Spaces>(ChatHost::SpaceCall{.kind = ChatHost::SpaceCall::kCreateMember,
                                            .members = {{.memberID = "u0", .sharedspaceID = "s0"}}}),
             Do<Spaces>(ChatHost::SpaceCall{
                 .kind = ChatHost::SpaceCall::kCreateMembers,
                 .members = {{.memberID = "u", .sharedspaceID = "0s0", .version = "1"},
                             {.memberID = "", .sharedspaceID = "s0"}}}),
             Do<RestartStore>(), Do<Spaces>(ChatHost::SpaceCall{.kind = ChatHost::SpaceCall::kQueryMembers}),
             Do<Spaces>(ChatHost::SpaceCall{.kind = ChatHost::SpaceCall::kQueryChannels})},
            "",
            ChatStart::kOneMessageFile},
        // Seed 3, 100 cases: falsifiable after 83. The text that keeps a channel's pair apart took its id
        // whole, and was stored cut at the id's zero byte: one channel of that id in two spaces replaced the
        // other. Each id now counts up to its zero byte, as it is stored.
        ChatRegression{"AChannelWithAZeroByteInItsIdIsKeptInEachSpace",
                       {Do<Spaces>(ChatHost::SpaceCall{
                            .kind = ChatHost::SpaceCall::kCreateChannels,
                            .channels = {{.channelID = Text("c0\0x"s), .sharedspaceID = "x' or '1'='1"},
                                         {.channelID = Text("c0\0x"s), .sharedspaceID = "S0"}}}),
                        Do<Spaces>(ChatHost::SpaceCall{.kind = ChatHost::SpaceCall::kQueryChannels})},
                       "",
                       ChatStart::kOneMessageFile},
        // The mention groups at their edges: the version of one that is there and of one that is not, each
        // update with its own fields, and a read across a restart.
        ChatRegression{
            "MentionGroupsChangeTheirOwnFields",
            {Do<Spaces>(ChatHost::SpaceCall{.kind = ChatHost::SpaceCall::kQueryGroupVersion,
                                            .groups = {{.id = "g0"}}}),
             Do<Spaces>(ChatHost::SpaceCall{.kind = ChatHost::SpaceCall::kCreateGroup,
                                            .groups = {{"c0", "b0@x.example", "g0", "hmark0", "hmark1", "s",
                                                        "1", UINT32_MAX, "hmark2"}}}),
             Do<Spaces>(ChatHost::SpaceCall{.kind = ChatHost::SpaceCall::kUpdateGroupVersion,
                                            .groups = {{.id = "g0", .version = "v2"}}}),
             Do<Spaces>(ChatHost::SpaceCall{.kind = ChatHost::SpaceCall::kQueryGroupVersion,
                                            .groups = {{.id = "g0"}}}),
             Do<Spaces>(ChatHost::SpaceCall{.kind = ChatHost::SpaceCall::kUpdateWholeGroup,
                                            .groups = {{"C0", "", "g0", "n", "d", "x", "3", 0, "m"}}}),
             Do<Spaces>(ChatHost::SpaceCall{
                 .kind = ChatHost::SpaceCall::kUpdateGroups,
                 .groups = {{.id = "G0"}, {"c1", "o", "g0", "n2", "", "", "", 1, "m2"}}}),
             Do<Spaces>(ChatHost::SpaceCall{.kind = ChatHost::SpaceCall::kQueryGroupVersion,
                                            .groups = {{.id = "G0"}}}),
             Do<RestartStore>(), Do<Spaces>(ChatHost::SpaceCall{.kind = ChatHost::SpaceCall::kQueryGroups})},
            "",
            ChatStart::kOneMessageFile},
        // Found by the check of the messages' buddyIDs after a move, in three of six runs of this row: the
        // move posted their update to the worker and returned, so that a read at once still found the old jid
        // where the header says that they move at once
        // (ChatSetupTest.AMovedContactsMessagesHaveTheNewJidAtOnce).
        ChatRegression{
            "AMoveGivesTheMessagesTheNewJid",
            {Do<InsertMessage>("ann@a.example", "m0", "hmark1"),
             Do<InsertMessage>("bob@x.example", "m1", "hmark2"),
             Do<ReplaceBuddyJid>(ChatHost::JidMove{"+15551", "ann@a.example", "ann@b.example", true}),
             Do<ReplaceBuddyJid>(ChatHost::JidMove{"+15551", "bob@x.example", "ann@a.example", true}),
             Do<QueryMessage>("bob@x.example", "m1"), Do<QueryMessage>("ann@a.example", "m0")},
            "",
            ChatStart::kOneMessageFile},
        // Seed 3 at 67 cases, and seed 9 at 32 of 40: a jid with a zero byte was encrypted whole, so that its
        // secure form was not the one of the jid up to that byte; a secure contact and a plain one of that
        // jid were two rows, and QueryAllBuddies found the jid twice; and the update of a secure contact by
        // the jid as it is stored found no row and answered true
        // (BuddyKeyModeTest.AJidEndsAtItsFirstZeroByteInEitherForm).
        ChatRegression{
            "ASecureJidEndsAtItsFirstZeroByte",
            {Do<Contacts>(ContactCall{.kind = ContactCall::kAdd,
                                      .buddy = {.jid = "b0@x.example", .buddyTag = 1, .securityOption = 1}}),
             Do<Contacts>(ContactCall{
                 .kind = ContactCall::kAdd,
                 .buddy = {.jid = Text("b0@x.example\0z"s), .buddyTag = 2, .securityOption = 1}}),
             Do<Contacts>(ContactCall{
                 .kind = ContactCall::kAdd,
                 .buddy = {.jid = Text("b1@x.example\0z"s), .buddyTag = 1, .securityOption = 1}}),
             Do<Contacts>(ContactCall{.kind = ContactCall::kAdd, .buddy = {.jid = "b1@x.example"}}),
             Do<Contacts>(ContactCall{.kind = ContactCall::kQueryAll}),
             Do<Contacts>(ContactCall{.kind = ContactCall::kAdd,
                                      .buddy = {.jid = Text("b2@x.example\0z"s),
                                                .phoneNo = "+15552",
                                                .firstName = "hmark21",
                                                .securityOption = 1}}),
             Do<Contacts>(ContactCall{
                 .kind = ContactCall::kUpdate,
                 .buddy = {.jid = "b2@x.example", .phoneNo = "+15552", .firstName = "hmark84"}}),
             Do<Contacts>(ContactCall{.kind = ContactCall::kQueryByPhone, .buddy = {.phoneNo = "+15552"}})},
            "",
            ChatStart::kOneMessageFile},
        // Seed 3 at 57 cases: the model of DeleteMessageEmojiComments read a reaction's key from the wrong
        // offset and threw, wherever a reaction was stored.
        ChatRegression{
            "ADeleteOfAMessagesReactionsReadsTheirKeys",
            {Do<Extras>(ExtrasCall{.kind = ExtrasCall::kAddEmoji,
                                   .message = Text("m0\0x"s),
                                   .channel = "c0",
                                   .emoji = {.emoji = "E", .count = 1}}),
             Do<Extras>(ExtrasCall{
                 .kind = ExtrasCall::kDeleteEmojis, .message = Text("m0\0x"s), .channel = "it's"}),
             Do<Extras>(ExtrasCall{.kind = ExtrasCall::kDeleteEmojis, .message = "m0", .channel = "c0"})},
            "",
            ChatStart::kOneMessageFile}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qoro_data::test
