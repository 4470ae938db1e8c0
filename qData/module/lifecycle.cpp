// The module client's Init and Uninit.

#include "module/module_client.h"
#include "module/module_records.h"
#include "platform/files.h"
#include "platform/log.h"
#include "storage/transaction.h"

namespace qoro_data {
namespace {

constexpr int kCurrentVersion = 10;
constexpr int64_t kDefaultMasterFeatures = 61;

}  // namespace

bool CQoroDataModuleClient::Init(const Text& dataDir, bool isOwner, bool& isNew) {
  dataDir_ = dataDir;
  isOwner_ = isOwner;
  isNew = false;
  bool open = !dataDir.IsEmpty() && (database_.Main() || OpenDatabase(isNew));

  for (DataObject* listener : listeners_) listener->SetDataProvider(this, isOwner);
  PrepareStores();
  // In the wrong mode, the host's next saves could no longer be read.
  if (open && !TakeAccountsMode(isNew)) {
    QLOG(kError) << "[CQoroDataModuleClient::Init] the accounts' mode cannot be read";
    CloseDatabase(false);
    open = isNew = false;
    if (database_.SetAsideIfDamaged()) open = OpenDatabase(isNew) && TakeAccountsMode(isNew);
  }

  // A first start stores a dozen settings here, which need not wait for the disk one by one.
  Transaction firstSettings(isNew ? database_.Main() : nullptr);
  if (isOwner) CleanUpOnce(isNew);
  InitPolicyStores();
  if (isNew && !firstSettings.Commit()) properties_.ClearCache();
  return open;
}

// A file whose settings cannot be read, though it opens, may be damaged beyond its first pages: once a fresh
// connection confirms that, it makes way as a file that cannot be read at all does, and the start is fresh.
bool CQoroDataModuleClient::OpenDatabase(bool& isNew) {
  for (bool setAside = false;; setAside = true) {
    if (!database_.Open(dataDir_, isOwner_, isNew)) return false;
    if (AttachListeners(isNew)) return true;
    CloseDatabase(false);
    isNew = false;
    if (setAside || !database_.SetAsideIfDamaged()) return false;
  }
}

// Creation and upgrade are all or nothing: a file with only some tables would not count as new again, and one
// with the new version would not be upgraded again.
bool CQoroDataModuleClient::AttachListeners(bool isNew) {
  const auto attach = [this] {
    for (DataObject* listener : listeners_) listener->AttachDB(database_.Main(), database_.Temporary());
  };
  const auto storeVersion = [this] {
    return properties_.SetIntValue(kVersionKey, kCurrentVersion, kAppSection, false);
  };
  if (isNew) {
    return RunAllOrNothing(database_.Main(), [&] {
      attach();
      for (DataObject* listener : listeners_) listener->CreateTables(true);
      return storeVersion() &&
             properties_.SetInt64Value(kMasterFeaturesKey, kDefaultMasterFeatures, kAppSection, true);
    });
  }

  attach();
  const std::optional<Text> stored = properties_.ReadValue(kVersionKey);
  if (!stored) return false;
  int version = 0;
  Dvn::StringToInt(*stored, version);
  return version == 0 || version >= kCurrentVersion || RunAllOrNothing(database_.Main(), [&] {
           for (DataObject* listener : listeners_) listener->UpgradeDB(version);
           return storeVersion();
         });
}

// Tells the stores with files of their own where these lie. It runs at every Init, also at one that failed.
void CQoroDataModuleClient::PrepareStores() {
  Dvn::CFileName::SetSpecialDirectory(Dvn::SpecialDirectory::kModuleData, dataDir_);
  chat_.SetDataDirectory(dataDir_);
  chat_.StartRunners();
  meetings_.SetDataDir(dataDir_);
  mail_.SetRootDir(dataDir_);
  calendar_.SetRootDir(dataDir_);
}

void CQoroDataModuleClient::CleanUpOnce(bool isNew) {
  if (properties_.ReadFlag(kCleanAsyncDataFlag).value_or(true)) return;
  if (properties_.SetBoolValue(kCleanAsyncDataFlag, true, kAppSection, false) && !isNew) {
    properties_.DeleteSection(kAsyncRecordingSection);
  }
}

void CQoroDataModuleClient::InitPolicyStores() {
  for (const uint32_t kind : {0, 1}) {
    properties_.AddObserver(&userPolicies_[kind]);
    userPolicies_[kind].Init(properties_, isOwner_, kind, [this] { return database_.Main(); });
  }
  cloudPolicies_.Init(properties_, isOwner_);
}

int64_t CQoroDataModuleClient::GetMasterFeatures() {
  int64_t features = 0;
  properties_.GetInt64Value(kMasterFeaturesKey, features, kAppSection, true);
  return features;
}

bool CQoroDataModuleClient::Uninit(bool deleteTemporaryDB) {
  CloseStores();
  CommitTransaction();
  CloseDatabase(deleteTemporaryDB);
  return true;
}

// Ends the work of the stores with files of their own. It also runs without an Init, and more than once.
void CQoroDataModuleClient::CloseStores() {
  mail_.TermAtUninit();
  calendar_.Term();
  phoneIndex_.Term();
  phone_.Close();
  chat_.Term();
  filesToDelete_.StopTasks();
  meetings_.Close();
}

void CQoroDataModuleClient::CloseDatabase(bool deleteTemporaryDB) {
  for (DataObject* object : ListenerOrder()) object->DetachDB();
  database_.Close(deleteTemporaryDB);
}

}  // namespace qoro_data
