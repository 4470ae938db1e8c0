/*
 * Ties the module's data objects to the host: it registers the module under two interface names,
 * hands out the objects by type number and passes login, logout and terminate notices on to them.
 * The notices go through `listeners_`, which the before-terminate message empties. Work that spans
 * several objects is done here too: transactions on the application database, the storing of
 * certificates within one, and the move of a user's folder to a new id.
 */
#include "module/module_client.h"

#include "platform/files.h"
#include "platform/process.h"
#include "storage/files/db_files.h"
#include "storage/statistics.h"

namespace qoro_data {
namespace {

// The constructor and the destructor both walk this list, so a name added here is registered and
// unregistered alike. `QueryInterface` has to know the name too, or null is registered for it.
constexpr std::string_view kInterfaceNames[] = {Dvn::kClientDataInterface, Dvn::kDvnClientDataInterface};

}  // namespace

// Every notice reaches the data objects in this order.
std::vector<DataObject*> CQoroDataModuleClient::ListenerOrder() {
  // clang-format off
  return {
      &properties_,
      &accounts_,
      &keyVersions_,
      &meetingHistory_,
      &favorites_,
      &actionLogs_,
      &actions_,
      &addressBook_,
      &chat_,
      &meetings_,
      &meetingRecords_,
      &images_,
      &videoBackgrounds_,
      &faceMakeup_,
      &sceneBackgrounds_,
      &certs_,
      &avatarElements_,
      &avatars_,
      &waitingRoomVideos_,
      &filesToDelete_,
      &ps_,
      &mail_,
      &calendar_,
      &phone_,
      &codecStrategies_,
      &ringtones_,
      &phoneIndex_,
  };
  // clang-format on
}

CQoroDataModuleClient::CQoroDataModuleClient() {
  for (const auto name : kInterfaceNames)
    Dvn::GetQoroCommonInterface()->Register(name, QueryInterface(name.data()));
}

CQoroDataModuleClient::~CQoroDataModuleClient() {
  // Comes first, while the members are still alive and the interfaces still registered.
  // `QueryInterface` depends on the name alone, so the pointers unregistered afterwards equal
  // those registered.
  Uninit(false);
  for (const auto name : kInterfaceNames)
    Dvn::GetQoroCommonInterface()->Unregister(name, QueryInterface(name.data()));
}

int CQoroDataModuleClient::SyncMessageReceived(const char* name, void* /*context*/,
                                               const Dvn::Message* message) {
  using AfterInit = Dvn::CHVMBMessage_NotifyAfterInit;
  using BeforeTerm = Dvn::CHVMBMessage_NotifyBeforeTerm;
  // Must precede the comparisons, since a `string_view` cannot be built from null.
  if (!name) return kNoMessageName;
  // The after-init message is only checked for being readable. A name that matches neither message
  // counts as handled.
  if (std::string_view(name) == AfterInit::kName && !AfterInit::Parse(message)) return kUnreadableMessage;
  if (std::string_view(name) == BeforeTerm::kName) {
    if (!BeforeTerm::Parse(message)) return kUnreadableMessage;
    properties_.RemoveObservers();
    for (DataObject* listener : listeners_) listener->OnBeforeTerm();
    // A second before-terminate message finds the list empty and notifies nobody again.
    listeners_.clear();
  }
  return kHandled;
}

void* CQoroDataModuleClient::QueryInterface(const char* name) {
  if (!name) return nullptr;
  const std::string_view wanted(name);
  // The cast matters: the class has several bases, each at its own address, and the caller turns
  // the `void*` back into the interface it asked for. Plain `this` could point at the wrong base.
  if (wanted == Dvn::kClientDataInterface) return static_cast<IQoroClientData*>(this);
  if (wanted == Dvn::kDvnClientDataInterface) return static_cast<Dvn::IDvnClientDataApi*>(this);
  return nullptr;
}

// The pointer has the interface type that the matching accessor returns, and the caller must cast
// it back to just that type. Objects without a case here, such as mail, calendar and certificates,
// are reached through their own accessors.
void* CQoroDataModuleClient::GetDataByType(int type) {
  // clang-format off
  switch (type) {
    case Dvn::kAppPropData:                      return GetAppPropData();
    case Dvn::kUserProfileData:                  return GetAccountManager();
    case Dvn::kMeetingHistoryData:               return GetMeetingHistoryData();
    case Dvn::kFavoriteBuddyData:                return GetFavoriteBuddyData();
    case Dvn::kClientActionLogsData:             return GetClientActionLogData();
    case Dvn::kClientActionData:                 return GetClientActionData();
    case Dvn::kAddressBookBuddyData:             return GetAddressBookBuddyData();
    case Dvn::kMeetingData:                      return GetMeetingData();
    case Dvn::kMeetingDataEx:                    return GetMeetingDataEx();
    case Dvn::kSipCallData:                      return GetSipCallDataStorage();
    case Dvn::kPBXData:                          return GetPBXData();
    case Dvn::kDBEncKeyGenerator:                return GetDBEncKeyGenerator();
    case Dvn::kMeetingVideoBackgroundData:       return GetMeetingVideoBackgroundData();
    case Dvn::kMeetingImageCacheData:            return GetMeetingWebImageCacheData();
    case Dvn::kMeetingFaceMakeupData:            return GetMeetingFaceMakeupData();
    case Dvn::kMeetingSceneBackgroundData:       return GetMeetingSceneBackgroundData();
    case Dvn::kMeetingCustom3DAvatarElementData: return GetMeetingCustom3DAvatarElementData();
    case Dvn::kMeetingCustom3DAvatarData:        return GetMeetingCustom3DAvatarData();
    case Dvn::kMeetingWaitingRoomVideoData:      return GetMeetingWaitingRoomVideoData();
    case Dvn::kMeetingFileToBeDeletedData:       return GetMeetingFileToBeDeletedData();
    case Dvn::kLocalDBKeyData:                   return GetLocalDBEncryptOrDecryptKeyManager();
    case Dvn::kPSData:                           return GetPSData();
    default:                                     return nullptr;
  }
  // clang-format on
}

void CQoroDataModuleClient::SetPolicySettingObserver(Dvn::IPolicySettingObserver* observer) {
  for (auto& store : userPolicies_) store.SetPolicySettingObserver(observer);
  cloudPolicies_.SetPolicySettingObserver(observer);
}

void CQoroDataModuleClient::SetReportSink(IDBReportSink* sink) { SetDBReportSink(sink); }

qpref::IPolicyStoreOfSource* CQoroDataModuleClient::GetUserSettingPolicyStore(int kind) {
  return kind == 0 || kind == 1 ? &userPolicies_[kind] : nullptr;
}

bool CQoroDataModuleClient::BeginTransaction(bool immediate) {
  // Transactions do not nest: work that an earlier begin left open is committed here, before the
  // new transaction starts.
  CommitTransaction();
  return database_.Begin(immediate);
}

bool CQoroDataModuleClient::CommitTransaction() {
  const bool committed = database_.Commit();
  // The cache may hold values that the failed commit did not store, so later reads must not rely
  // on it.
  if (!committed) properties_.ClearCache();
  return committed;
}

bool CQoroDataModuleClient::MoveUserFolder(const Text& oldUserID, const Text& oldJid, const Text& newUserID) {
  // With one of the ids missing there is nothing to move, which counts as success.
  if (oldUserID.IsEmpty() || oldJid.IsEmpty() || newUserID.IsEmpty()) return true;
  const Text domain = Dvn::GetJidDomain();
  // The old file is named after the user id or the jid. With domain `d` and user id `u1`, a jid
  // ending in `@d` gives `u1.db`; one ending in `@e` gives the whole jid plus `.db`. An empty
  // domain is left out, as a bare "@" would match nearly every jid.
  const Text& oldFileName = !domain.IsEmpty() && oldJid.Contains("@" + domain) ? oldUserID : oldJid;
  if (dataDir_.IsEmpty() || !IsPathComponent(oldUserID) || !IsPathComponent(oldFileName) ||
      !IsPathComponent(newUserID)) {
    return false;
  }
  const Text oldFolder = dataDir_ + oldUserID + "/";
  const Text newFolder = dataDir_ + newUserID + "/";
  const Text target = newFolder + newUserID + ".db";
  // Data at the target means that the move is done, so a repeated call succeeds without touching
  // anything. An empty file there does not count as done.
  const FileContent moved = ExamineFile(target);
  if (moved == FileContent::kUnknown) return false;
  if (moved == FileContent::kData) return true;
  const auto exists = [](const Text& path) {
    const FileContent content = ExamineFile(path);
    return content == FileContent::kData || content == FileContent::kEmpty;
  };
  // A move that an earlier version cut short after the folder had moved.
  const FileContent source = ExamineFile(oldFolder);
  if (source == FileContent::kUnknown) return false;
  if (source == FileContent::kMissing) {
    // When both names are equal, this file is the target itself, which was just found to hold no
    // data.
    return oldFileName != newUserID && exists(newFolder + oldFileName + ".db") &&
           MoveDatabase(newFolder + oldFileName + ".db", target);
  }
  // The file gets its new name before the folder moves, so that a move cut short between the two goes on at
  // the next call, and the store of the new id never finds a folder without its database.
  if (oldFileName != newUserID) {
    const Text inOldFolder = oldFolder + newUserID + ".db";
    const FileContent renamed = ExamineFile(inOldFolder);
    const FileContent old = ExamineFile(oldFolder + oldFileName + ".db");
    if (renamed == FileContent::kUnknown || old == FileContent::kUnknown) return false;
    // Say `a.db` in folder `u1` is to become `u2.db`. If `u2.db` already has data, an earlier call
    // renamed it; if `a.db` is missing, there is nothing to rename, and the check of the target at
    // the end decides.
    if (renamed != FileContent::kData && old != FileContent::kMissing &&
        !MoveDatabase(oldFolder + oldFileName + ".db", inOldFolder)) {
      return false;
    }
  }
  return Dvn::CFileName(oldFolder).MoveFolder(newFolder) && exists(target);
}

bool CQoroDataModuleClient::AddCertItems(const std::list<CertItem>& items) {
  // Beginning here also commits a transaction that the caller has open, so the certificates are
  // never part of it.
  if (items.empty() || !BeginTransaction(false)) return false;
  for (const CertItem& item : items) certs_.AddCertItem(item);
  return CommitTransaction();
}

SecretText CQoroDataModuleClient::GetMeetingDBKey() {
  SecretText key;
  // The qualified name reaches the free function; without it the member's own name would hide that
  // function.
  qoro_data::GetMeetingDBKey(key);
  return key;
}

Text CQoroDataModuleClient::GetActiveUserId() {
  Text userID;
  accounts_.GetActiveUserId(userID);
  return userID;
}

bool CQoroDataModuleClient::NotifyUserLogout(const Text& userID) {
  // Only the owning instance passes the notice on; the others still report success.
  if (!isOwner_) return true;
  for (DataObject* listener : listeners_) listener->OnUserLogout(userID);
  return true;
}

bool CQoroDataModuleClient::NotifyUserLogin(const Text& userID) {
  if (!isOwner_) return true;
  for (DataObject* listener : listeners_) listener->OnUserLogin(userID);
  return true;
}

}  // namespace qoro_data
