/*
 * Maintains three tables: personal folders, use counts of sessions, and the tabs of sessions.
 * Writes are queued on the table they concern, with lists passing through ValidStatements or
 * SqlForIDs first. Reads are posted with one of the handler types defined at the top and end in a
 * callback object, which is held as a bare pointer and must outlive the read. Use counts are
 * gathered in two steps: AddSessionFrequency keeps a row per session and date, and
 * AsynQueryFrequentlyUsedSessions adds those rows up.
 */
#include "chat/handlers/traced_handler.h"
#include "chat/mobile_message_data.h"
#include "chat/operations/statements.h"

namespace qoro_data {
namespace {

// Members that are not named here keep the defaults of ReadTrace.
constexpr ReadTrace kFolderTrace{
    .empty = "[AsyncReadPersonalFolderData::ParsePersonalFolderData]listData is empty"};
using AsyncReadPersonalFolderData = TracedHandler<std::list<PersonalFolderItem_s>, kFolderTrace>;

using Frequencies = std::map<Text, SessionFrequencyItem_s>;
// Unlike the other two traces here, this one sets its own log level.
constexpr ReadTrace kFrequencyTrace{
    .level = logging::kInfo,
    .beforeNotify = "[AsyncReadFrequentlyUsedSessionData::before_notify] opertion: ",
    .statements = "[AsyncReadFrequentlyUsedSessionData::ParseFrequentlyUsedSessionData]statements.size:",
    .empty = "[AsyncReadFrequentlyUsedSessionData::ParseFrequentlyUsedSessionData] mapData is empty"};
using AsyncReadFrequentlyUsedSessionData = TracedHandler<Frequencies, kFrequencyTrace>;

constexpr ReadTrace kTabsTrace{.beforeNotify = "[AsyncReadSessionTabs::before_notify] opertion: ",
                               .statements = "[AsyncReadSessionTabs::ParseSessionTabsInfo]statements.size:",
                               .notify = "[AsyncReadSessionTabs::notify] opertion: ",
                               .empty = "[AsyncReadSessionTabs::ParseSessionTabsInfo]listData is empty"};
using AsyncReadSessionTabs = TracedHandler<std::list<SessionTabsItem_s>, kTabsTrace>;

// The fields of the folder are bound in their column order, which must match the list in the
// statement. On a key that is already stored, SQLite removes the old row and inserts the new one,
// so the stored members are replaced as well.
SQLExecParam InsertFolder(const PersonalFolderItem_s& folder) {
  return Sql(
      "insert or replace into qoro_mm_personal_folder (id,ind,name,version,members) values (?,?,?,?,?);",
      folder);
}

}  // namespace

// --- Folders ---

bool CQoroMobileMessageData::CreatePersonalFolder(const PersonalFolderItem_s& folder) {
  // Both the id and the name are required; otherwise nothing is queued.
  if (folder.id.IsEmpty() || folder.name.IsEmpty()) return false;
  return Tables().folders.Queue(InsertFolder(folder));
}

bool CQoroMobileMessageData::CreatePersonalFolders(const std::list<PersonalFolderItem_s>& folders) {
  return Tables().folders.Queue(ValidStatements(folders, InsertFolder));
}

bool CQoroMobileMessageData::DeletePersonalFolder(const Text& id) {
  return Tables().folders.Queue(Sql("delete from qoro_mm_personal_folder where id=?;", id));
}

bool CQoroMobileMessageData::DeletePersonalFolders(const std::list<Text>& ids) {
  // The text stops after the open parenthesis because SqlForIDs completes it with the ids.
  return Tables().folders.Queue(SqlForIDs(Sql("delete from qoro_mm_personal_folder where id in ("), ids));
}

bool CQoroMobileMessageData::UpdatePersonalFoldersIndex(const std::list<PersonalFolderItem_s>& folders) {
  // The members column is left out on purpose of this statement, so a reordering or renaming keeps
  // the stored members. An id that is not in the table matches no row and creates none.
  return Tables().folders.Queue(ValidStatements(folders, [](const auto& folder) {
    return Sql("update qoro_mm_personal_folder set ind=?, name=?, version=? where id=?;", folder.ind,
               folder.name, folder.version, folder.id);
  }));
}

bool CQoroMobileMessageData::UpdateFolderMembers(const PersonalFolderMembers_s& folder) {
  if (folder.id.IsEmpty()) return false;
  // Version and members change in one statement, so a reader never meets the new version with the
  // old members.
  return Tables().folders.Queue(Sql("update qoro_mm_personal_folder set version=?, members=? where id=?;",
                                    folder.version, folder.members, folder.id));
}

bool CQoroMobileMessageData::UpdateWholePersonalFolder(const std::list<PersonalFolderItem_s>& folders) {
  // Differs from UpdatePersonalFoldersIndex by also writing the members, so each folder passed in
  // must carry its full member text.
  return Tables().folders.Queue(ValidStatements(folders, [](const auto& folder) {
    return Sql("update qoro_mm_personal_folder set ind=?, name=?, version=?, members=? where id=?;",
               folder.ind, folder.name, folder.version, folder.members, folder.id);
  }));
}

bool CQoroMobileMessageData::AsynQueryAllPersonalFolders(IPersonalFolderDataCallBack* callback) {
  if (!callback) return false;
  return Tables().folders.PostRead<AsyncReadPersonalFolderData>(
      Sql("select * from qoro_mm_personal_folder;"),
      [callback](const auto& folders) { callback->OnPersonalFoldersResult(folders); });
}

// --- Frequently used sessions ---

bool CQoroMobileMessageData::AsynQueryFrequentlyUsedSessions(int64_t since,
                                                             IFrequentlyUsedSessionDataCallBack* callback) {
  if (!callback) return false;
  // The row has just the two columns of the select below, id first and sum second, and the column
  // numbers here depend on that order. Since the query groups by sessionID, each id comes once and
  // try_emplace drops nothing.
  const auto parse = [](Frequencies& frequencies, const Row& row) {
    const SessionFrequencyItem_s total{.sessionID = row.GetColumnText(0), .frequency = row.GetColumnInt(1)};
    frequencies.try_emplace(total.sessionID, total);
  };
  // The bound is inclusive. With since 10 and rows of one session for dates 9, 10 and 11 counting
  // 4, 2 and 3, the total is 5.
  return Tables().frequentSessions.PostRead<AsyncReadFrequentlyUsedSessionData>(
      Sql("select sessionID, sum(frequency) as totalFrequency from qoro_mm_frequently_used_session"
          " where collectionDate >=? group by sessionID;",
          since),
      parse, [callback](const auto& frequencies) { callback->OnFrequentlyUsedSessionsResult(frequencies); });
}

bool CQoroMobileMessageData::DeleteFrequentlyUsedSessionsBefore(int64_t date) {
  // The bound is exclusive, the counterpart of the inclusive one in the query: deleting before 10
  // leaves all that a query since 10 counts.
  return Tables().frequentSessions.Queue(
      Sql("delete from qoro_mm_frequently_used_session where collectionDate < ?;", date));
}

bool CQoroMobileMessageData::AddSessionFrequency(const FrequentlyUsedSessionItem_s& use) {
  // Dates start at 1; a zero or negative date is refused, as is an empty session id.
  if (use.sessionID.IsEmpty() || use.collectionDate < 1) return false;
  // The first use on a date inserts a row with 1, the second raises it to 2, and another date
  // starts a row of its own. SQLite accepts this conflict clause only if the table has a unique
  // index or primary key on exactly these two columns.
  return Tables().frequentSessions.Queue(
      Sql("insert into qoro_mm_frequently_used_session (sessionID,collectionDate,frequency) values (?,?,1)"
          " on conflict(sessionID, collectionDate) do update set frequency=frequency+1;",
          use.sessionID, use.collectionDate));
}

// --- Tabs ---

bool CQoroMobileMessageData::InsertSessionTabs(const std::list<SessionTabsItem_s>& tabs) {
  // A stored row with the same key is replaced as a whole, session column included.
  return Tables().sessionTabs.Queue(ValidStatements(tabs, [](const auto& item) {
    return Sql(
        "insert or replace into qoro_mm_session_tabs (sessionId,session,tabs,version,reserved)"
        " values (?,?,?,?,?);",
        item);
  }));
}

bool CQoroMobileMessageData::UpdateSessionTabs(const std::list<SessionTabsItem_s>& tabs) {
  // The session column is not written here; only InsertSessionTabs sets it.
  return Tables().sessionTabs.Queue(ValidStatements(tabs, [](const auto& item) {
    return Sql("update qoro_mm_session_tabs set tabs=?, version=?, reserved=? where sessionId=?;", item.tabs,
               item.version, item.reserved, item.sessionId);
  }));
}

bool CQoroMobileMessageData::DeleteSessionTabs(const std::list<Text>& sessionIDs) {
  return Tables().sessionTabs.Queue(
      SqlForIDs(Sql("delete from qoro_mm_session_tabs where sessionId in ("), sessionIDs));
}

bool CQoroMobileMessageData::AsynQueryAllSessionTabs(ISessionTabsDataCallBack* callback) {
  if (!callback) return false;
  return Tables().sessionTabs.PostRead<AsyncReadSessionTabs>(
      Sql("select * from qoro_mm_session_tabs;"),
      [callback](const auto& tabs) { callback->OnSessionTabsResult(tabs); });
}

}  // namespace qoro_data
