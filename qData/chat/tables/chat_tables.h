#pragma once

#include "chat/tables/calls/call_tables.h"
#include "chat/tables/contacts/buddy_group_tables.h"
#include "chat/tables/contacts/buddy_tables.h"
#include "chat/tables/contacts/subscribe_request_table.h"
#include "chat/tables/e2e/key_mgr.h"
#include "chat/tables/files/file_table.h"
#include "chat/tables/files/media_tables.h"
#include "chat/tables/files/web_file_tables.h"
#include "chat/tables/groups/group_tables.h"
#include "chat/tables/groups/mention_group_table.h"
#include "chat/tables/groups/shared_spaces_table.h"
#include "chat/tables/index/contact_index_pending_table.h"
#include "chat/tables/index/index_tables.h"
#include "chat/tables/index/search_history_table.h"
#include "chat/tables/messages/at_event_table.h"
#include "chat/tables/messages/draft_tables.h"
#include "chat/tables/messages/emoji_comment_table.h"
#include "chat/tables/messages/mark_message_table.h"
#include "chat/tables/messages/meet_card_table.h"
#include "chat/tables/messages/send_tables.h"
#include "chat/tables/per_session/message_table_registry.h"
#include "chat/tables/sessions/session_list_tables.h"
#include "chat/tables/sessions/session_table.h"
#include "chat/tables/settings/kv_provider.h"
#include "chat/tables/settings/private_store_table.h"
#include "chat/tables/settings/trust_cert_store.h"

namespace qoro_data {

// Every table of the chat store, by the file that it lives in. A table's Attach takes the handles and creates
// or upgrades the table; null handles detach it, and it then forgets all that it knew of the file.
struct ChatTables {
  void AttachLegacyDB(DBHandles handles, int idKind);
  void AttachSyncOnlyDB(sqlite3* handle);
  void AttachMessageDB(DBHandles handles);
  // All but the index tables, which come and go with their own connection.
  void Detach();

  // The main file. Its tables are set up at once.
  VURBuddyTable buddies;
  VURGroupTable groups;
  VURGroupMemberTable groupMembers;
  CMSGBuddyGroupDataProvider buddyGroupValues;
  CMSGBuddyGroupTable buddyGroups;
  CBuddyGroupTransitionTable buddyGroupTransitions;
  CMSGBuddyGroupMemberTable buddyGroupMembers;
  CBuddyGroupMemberTransitionTable buddyGroupMemberTransitions;
  VURContactIndexPendingTable contactIndexPending;

  // The ".sync" file.
  VURSubscribeReqTable subscribeRequests;

  // The ".asyn" file. Its tables are set up on the worker.
  CQoroKVDBProvider settings;
  VURFileTable files;
  VURFileInfoCacheTable webFiles;
  VURFileShareInfoTable fileShares;
  VURFileDownloadTable fileDownloads;
  VURChatSessionTable sessions;
  MessageTableRegistry messages;
  CMSGE2EKeyMgr e2eKeys;
  CGiphyInfoTable giphys;
  LinkMetaInfoTable linkPreviews;
  qCallHistoryTable callHistory;
  qHuddleViewBgTable huddleBackgrounds;
  PrivateStoreTable privateStore;
  CFileInfoSyncHistoryTable fileSyncHistory;
  VURAtEventTable atEvents;
  MarkMessageTable markedMessages;
  VURSearchTable searchHistory;
  TPTrustCertStore trustedCerts;
  EmojiCommentTable reactions;
  VURBuddyAsyncTable asyncBuddies;
  MessageSendInfoTable sendInfos;
  MeetCardEditInfoTable meetCards;
  ReplyDraftTable replyDrafts;
  DraftItemTable drafts;
  VURMissedCallTable missedCalls;
  VURPersonalFolderTable folders;
  VURFrequentlyUsedSessionTable frequentSessions;
  VURSharedSpacesTable sharedSpaces;
  VURMentionGroupTable mentionGroups;
  VURCustomEmojisTable customEmojis;
  VURSessionTabsTable sessionTabs;
  // Attached only on request.
  MessageTmpTable tmpMessages;

  // The ".idx" file.
  ChatIndexTables index;
};

}  // namespace qoro_data
