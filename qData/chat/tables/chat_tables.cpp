#include "chat/tables/chat_tables.h"

namespace qoro_data {

void ChatTables::AttachLegacyDB(DBHandles handles, int idKind) {
  // What these tables post runs on the synchronous connection.
  const DBHandles syncOnly{.worker = handles.sync, .sync = handles.sync};
  buddies.SetKeyMode(idKind);
  buddies.Attach(handles);
  groups.Attach(syncOnly);
  groupMembers.Attach(handles);
  buddyGroupValues.Attach(handles);
  buddyGroups.Attach(handles);
  buddyGroupTransitions.Attach(handles);
  buddyGroupMembers.Attach(handles);
  buddyGroupMemberTransitions.Attach(handles);
  contactIndexPending.Attach(syncOnly);
}

void ChatTables::AttachSyncOnlyDB(sqlite3* handle) { subscribeRequests.Attach({.sync = handle}); }

void ChatTables::AttachMessageDB(DBHandles handles) {
  settings.Attach(handles);
  files.Attach(handles);
  webFiles.Attach(handles);
  fileShares.Attach(handles);
  fileDownloads.Attach(handles);
  sessions.Attach(handles);
  messages.Attach(handles);
  e2eKeys.Attach(handles);
  giphys.Attach(handles);
  linkPreviews.Attach(handles);
  callHistory.Attach(handles);
  huddleBackgrounds.Attach(handles);
  privateStore.Attach(handles);
  fileSyncHistory.Attach(handles);
  atEvents.Attach(handles);
  markedMessages.Attach(handles);
  searchHistory.Attach(handles);
  trustedCerts.Attach(handles);
  reactions.Attach(handles);
  asyncBuddies.Attach(handles);
  sendInfos.Attach(handles);
  meetCards.Attach(handles);
  replyDrafts.Attach(handles);
  drafts.Attach(handles);
  missedCalls.Attach(handles);
  folders.Attach(handles);
  frequentSessions.Attach(handles);
  sharedSpaces.Attach(handles);
  mentionGroups.Attach(handles);
  customEmojis.Attach(handles);
  sessionTabs.Attach(handles);
}

void ChatTables::Detach() {
  AttachLegacyDB({}, 0);
  AttachSyncOnlyDB(nullptr);
  AttachMessageDB({});
  tmpMessages.Attach({});
}

}  // namespace qoro_data
