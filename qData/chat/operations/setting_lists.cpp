// Sets and maps that are kept as a section of the settings, one row to an entry.

#include "chat/mobile_message_data.h"

namespace qoro_data {
namespace {

using enum SettingCommit;

// The value of rows in which only the key carries information. Expanded groups, blocked users,
// stickers and presence ids share it, and rows already stored contain it.
constexpr char kMark[] = "1";

constexpr SettingSection kExpandedGroups{"mm_expanded_groups"};
constexpr SettingSection kExpandedGroupChats{"mm_expanded_group_chats"};
// Used in both expanded sections. It lies among the group ids there, so the two getters pass it to
// ReadMarkedKeys as a key that is no group.
constexpr char kExpandedStateKey[] = "com.qoroapp.expandedgroup.state";
constexpr SettingSection kGroupOptions{"mm_qoro_group_options"};

constexpr SettingSection kBlockedUsers{"mm_blocked_users"};
// State and version are rows of the same section as the user ids. GetBlockedUsers has to name both
// as exceptions, and any further row of this kind must be added there.
constexpr Setting kBlockedState = kBlockedUsers["com.qoroapp.blockusers.state"];
constexpr Setting kBlockedVersion = kBlockedUsers["com.qoroapp.blockusers.version"];

constexpr SettingSection kStickers{"mm_private_stickers"};
constexpr Setting kStickersState = kStickers["com.qoroapp.privatestickers.state"];

// Section names are part of the stored data and must keep their spelling, or existing rows are no
// longer found.
constexpr SettingSection kDeletedSessions{"msg_markasdelte_sessions"};
// The same section with another commit mode: reading and adding use the plain one, removing and
// clearing use this one.
constexpr SettingSection kDeletedSessionsFlushed{kDeletedSessions.name, kFlushed};
// Differs from kMark, and GetMarkAsDeletedSessions accepts this text alone.
constexpr char kDeletedMark[] = "session";

constexpr SettingSection kTmpPresence{"msg_tmp_presence"};
// Lies in one section with the presence ids, so an id with this very text would collide with it.
constexpr char kTmpPresenceVersionKey[] = "version";

constexpr SettingSection kDrafts{"mm_message_draft", kFlushed};
constexpr SettingSection kAvailableAlerts{"mm_buddy_available_alert"};
constexpr SettingSection kCleanupFolders{"mm_cleanup_session_local_folder"};
constexpr SettingSection kHotGiphys{"mm_hot_giphy_info"};

// Unmarking deletes the row instead of writing another value, so entries that are switched off
// leave nothing behind in the section.
bool SetMarked(ChatSettings settings, const Setting& entry, bool marked) {
  return marked ? settings.Write(entry, kMark) : settings.Delete(entry);
}

// False when the read fails or the word is no number. `word` stays empty for a group that has none.
bool ReadOptionWord(ChatSettings settings, const Text& groupID, std::optional<int32_t>& word) {
  KeyValues rows;
  if (!settings.ReadSection(kGroupOptions, rows)) return false;
  const auto row = rows.find(groupID);
  // A group without a row succeeds and leaves the word empty. Otherwise emplace() creates a zero
  // for the parser to fill: "5" gives 5, while "x" gives false with the word already set, so
  // callers must look at the result before the word.
  return row == rows.end() || Dvn::StringToInt(row->second, word.emplace());
}

}  // namespace

// --- Groups ---

bool CQoroMobileMessageData::GetExpandedGroups(std::vector<Text>& out) {
  return Settings().ReadMarkedKeys(kExpandedGroups, {kExpandedStateKey}, out);
}

bool CQoroMobileMessageData::GetExpandedGroupChats(std::vector<Text>& out) {
  return Settings().ReadMarkedKeys(kExpandedGroupChats, {kExpandedStateKey}, out);
}

bool CQoroMobileMessageData::SetExpandedGroup(const Text& groupID, bool expanded) {
  return SetMarked(Settings(), kExpandedGroups[groupID], expanded);
}

bool CQoroMobileMessageData::SetExpandedGroupChat(const Text& groupID, bool expanded) {
  return SetMarked(Settings(), kExpandedGroupChats[groupID], expanded);
}

bool CQoroMobileMessageData::ClearExpandedGroups() { return Settings().Clear(kExpandedGroups); }

bool CQoroMobileMessageData::ClearExpandedGroupChats() { return Settings().Clear(kExpandedGroupChats); }

// Gives the whole stored word of each group, not just the lowest bit as GetGroupOption does.
bool CQoroMobileMessageData::GetGroupOptions(std::map<Text, int32_t>& out) {
  KeyValues rows;
  if (!Settings().ReadSection(kGroupOptions, rows)) return false;
  for (const auto& [groupID, value] : rows) {
    int32_t word = 0;
    // One value that is no number ends the whole read, and groups handled before it remain in out.
    // Use the map only when the result is true.
    if (!Dvn::StringToInt(value, word)) return false;
    // A group that is already in the map keeps its old value, so pass an empty map to get the
    // stored state.
    out.try_emplace(groupID, word);
  }
  return true;
}

bool CQoroMobileMessageData::GetGroupOption(const Text& groupID, uint32_t& option) {
  std::optional<int32_t> word;
  if (!ReadOptionWord(Settings(), groupID, word)) return false;
  // Only the lowest bit is the option: a word of 5 gives 1, a word of 4 gives 0. Without a word
  // the caller's value stays, and the result is still true, so it should hold the default
  // beforehand.
  if (word) option = *word & 1;
  return true;
}

bool CQoroMobileMessageData::SetGroupOptions(const Text& groupID, int32_t option) {
  std::optional<int32_t> word;
  if (!ReadOptionWord(Settings(), groupID, word)) return false;
  // A group without a row gets one only for option 0; a nonzero option leaves it without one and
  // counts as success.
  if (!word && option != 0) return true;
  // Replaces the lowest bit and keeps the others: word 6 with option 3 becomes 7, word 7 with
  // option 0 becomes 6. Any nonzero option counts as 1.
  return Settings().Write(kGroupOptions[groupID], (word.value_or(0) & ~1) | (option != 0 ? 1 : 0));
}

// --- Blocked users and stickers ---

bool CQoroMobileMessageData::GetBlockedUsers(std::vector<Text>& out) {
  return Settings().ReadMarkedKeys(kBlockedUsers, {kBlockedState.key, kBlockedVersion.key}, out);
}

// Takes the whole section, in which the state and the version are stored beside the users.
bool CQoroMobileMessageData::ClearBlockedUsers() { return Settings().Clear(kBlockedUsers); }

bool CQoroMobileMessageData::AddBlockedUser(const Text& userID) {
  return Settings().Write(kBlockedUsers[userID], kMark);
}

bool CQoroMobileMessageData::RemoveBlockedUser(const Text& userID) {
  return Settings().Delete(kBlockedUsers[userID]);
}

int CQoroMobileMessageData::GetBlockedUsersState() { return Settings().NumberOf(kBlockedState); }

bool CQoroMobileMessageData::SetBlockedUsersState(int32_t state) {
  return Settings().Write(kBlockedState, state);
}

bool CQoroMobileMessageData::GetBlockedUsersVersion(Text& version) {
  return Settings().Read(kBlockedVersion, version);
}

bool CQoroMobileMessageData::SetBlockedUsersVersion(const Text& version) {
  return Settings().Write(kBlockedVersion, version);
}

bool CQoroMobileMessageData::GetPrivateStickers(std::vector<Text>& out) {
  return Settings().ReadMarkedKeys(kStickers, {kStickersState.key}, out);
}

// The state row belongs to this section too, so it has to be set again after clearing.
bool CQoroMobileMessageData::ClearPrivateStickers() { return Settings().Clear(kStickers); }

bool CQoroMobileMessageData::AddPrivateSticker(const Text& stickerID) {
  return Settings().Write(kStickers[stickerID], kMark);
}

bool CQoroMobileMessageData::RemovePrivateSticker(const Text& stickerID) {
  return Settings().Delete(kStickers[stickerID]);
}

int CQoroMobileMessageData::GetPrivateStickersState() { return Settings().NumberOf(kStickersState); }

bool CQoroMobileMessageData::SetPrivateStickersState(int32_t state) {
  return Settings().Write(kStickersState, state);
}

// --- Sessions ---

bool CQoroMobileMessageData::GetMutedSessions(std::unordered_set<Text>& out) {
  return Tables().settings.GetMutedSessions(out);
}

bool CQoroMobileMessageData::AddMutedSession(const Text& sessionID) {
  return Tables().settings.AddMutedSession(sessionID);
}

bool CQoroMobileMessageData::RemoveMutedSessions(const Text& sessionID) {
  if (!Tables().settings.RemoveMutedSession(sessionID)) return false;
  // Only a removal that succeeded is flushed; AddMutedSession does no flush of its own.
  runner_.Flush();
  return true;
}

bool CQoroMobileMessageData::GetMarkAsDeletedSessions(std::set<Text>& out) {
  KeyValues rows;
  if (!Settings().ReadSection(kDeletedSessions, rows)) return false;
  for (const auto& [sessionID, value] : rows) {
    // Rows with any other value are passed over without an error.
    if (value == kDeletedMark) out.insert(sessionID);
  }
  return true;
}

bool CQoroMobileMessageData::ClearMarkAsDeletedSessions() {
  return Settings().Clear(kDeletedSessionsFlushed);
}

bool CQoroMobileMessageData::AddMarkAsDeletedSession(const Text& sessionID) {
  return Settings().Write(kDeletedSessions[sessionID], kDeletedMark);
}

bool CQoroMobileMessageData::RemoveMarkAsDeletedSession(const Text& sessionID) {
  return Settings().Delete(kDeletedSessionsFlushed[sessionID]);
}

bool CQoroMobileMessageData::SetMessageDraft(const Text& sessionID, const Text& draft) {
  // An empty draft is not stored but removes the row, so clearing the input field and deleting the
  // draft are the same call.
  return draft.IsEmpty() ? Settings().Delete(kDrafts[sessionID])
                         : Settings().Write(kDrafts[sessionID], draft);
}

bool CQoroMobileMessageData::GetMessageDrafts(std::map<Text, Text>& out) {
  KeyValues drafts;
  if (!Settings().ReadSection(kDrafts, drafts)) return false;
  // Rows with an empty text are dropped, so each draft handed over has content.
  std::erase_if(drafts, [](const auto& draft) { return draft.second.IsEmpty(); });
  // merge moves entries over without overwriting: a session already in out keeps the draft it has
  // there.
  out.merge(drafts);
  return true;
}

bool CQoroMobileMessageData::AddCleanupSessionLocalFolder(const Text& key, const Text& value) {
  return Settings().Write(kCleanupFolders[key], value);
}

bool CQoroMobileMessageData::DeleteCleanupSessionLocalFolder(const Text& key) {
  return Settings().Delete(kCleanupFolders[key]);
}

bool CQoroMobileMessageData::GetAllCleanupSessionLocalFolders(std::map<Text, Text>& out) {
  return Settings().ReadSection(kCleanupFolders, out);
}

// --- Presence ---

bool CQoroMobileMessageData::GetTmpPresence(TmpPresenceInfo_s& out) {
  KeyValues rows;
  Settings().ReadSection(kTmpPresence, rows);
  // The version row is taken out before the loop, or its key would be listed as an id. Without a
  // version row the ids are not reported at all and out stays as it was; the result tells only
  // whether the database is open.
  if (const auto version = rows.extract(kTmpPresenceVersionKey)) {
    Dvn::StringToInt(version.mapped(), out.version);
    for (const auto& row : rows) out.ids.push_back(row.first);
  }
  return IsOpen();
}

bool CQoroMobileMessageData::SetTmpPresence(const TmpPresenceInfo_s& presence) {
  // GetTmpPresence reports ids only when this row exists, so it is written even if both id lists
  // are empty.
  Settings().Write(kTmpPresence[kTmpPresenceVersionKey], presence.version);
  for (const Text& id : presence.ids) Settings().Write(kTmpPresence[id], kMark);
  // Removals follow the additions, so an id that stands in both lists ends up removed.
  for (const Text& id : presence.removedIds) Settings().Delete(kTmpPresence[id]);
  return IsOpen();
}

bool CQoroMobileMessageData::AddBuddyAvailableAlert(const std::pair<Text, Text>& alert) {
  // An alert without a value is refused before anything is written.
  return !alert.second.IsEmpty() && Settings().Write(kAvailableAlerts[alert.first], alert.second);
}

bool CQoroMobileMessageData::DeleteBuddyAvailableAlert(const Text& key) {
  return Settings().Delete(kAvailableAlerts[key]);
}

bool CQoroMobileMessageData::GetAllBuddyAvailableAlerts(std::vector<std::pair<Text, Text>>& out) {
  KeyValues alerts;
  if (!Settings().ReadSection(kAvailableAlerts, alerts)) return false;
  // Appends to what the caller already has, unlike a read that replaces it.
  out.insert(out.end(), alerts.begin(), alerts.end());
  return true;
}

// --- Hot GIFs ---

// Every row holds the time of the list.
bool CQoroMobileMessageData::SetHotGiphyList(const std::list<Text>& giphyIDs, Dvn::Time time) {
  // Without clearing first, ids of the previous list would stay in the section beside the new
  // ones.
  Settings().Clear(kHotGiphys);
  // The time has no row of its own, so an empty list stores no time either.
  for (const Text& giphyID : giphyIDs) Settings().Write(kHotGiphys[giphyID], time.ToTimeT());
  return IsOpen();
}

bool CQoroMobileMessageData::GetHotGiphyList(std::list<Text>& giphyIDs, Dvn::Time& time) {
  KeyValues rows;
  if (!Settings().ReadSection(kHotGiphys, rows)) return false;
  // The ids come in the key order of the map; the order given to SetHotGiphyList is not stored.
  for (const auto& row : rows) giphyIDs.push_back(row.first);
  int64_t seconds = 0;
  // Any row would do, since all of them were written with one time. With no rows, seconds stays 0
  // and the caller gets the time for 0, with true as the result.
  if (!rows.empty()) Dvn::StringToInt64(rows.rbegin()->second, seconds);
  time = Dvn::Time::FromTimeT(seconds);
  return true;
}

}  // namespace qoro_data
