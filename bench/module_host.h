/*
 * Wraps one run of the module: the constructor starts it, opens its data folder and hands it a
 * protector, and the destructor shuts it down. In between, callers reach the stores through
 * client().
 */
#pragma once

#include <memory>

#include "harness.h"
#include "module/sqlite_use.h"
#include "platform/data_protector.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "qdata/account/account_manager.h"
#include "qdata/module/client_data.h"
#include "qdata/module/entry_points.h"

namespace qoro_data::bench {

// A running module in the folder "ours/" of a round, with a data protector.
class ModuleHost {
 public:
  explicit ModuleHost(const Round& round) : dataDir_(round.Path("ours/")) {
    // The floor's connections may outlive the module.
    static const SQLiteUse sqlite;
    bool isNew = false;
    // The folder has to exist before Init, which is skipped if it cannot be made.
    Require(Dvn::CFileName(dataDir_).CreateFolders() && client().Init(dataDir_, true, isNew), "Init");
    client().MigrateForMeetingTrustCertData(protector_.get());
  }
  // A copy would call TermModule a second time on the same module.
  ModuleHost(const ModuleHost&) = delete;
  ModuleHost& operator=(const ModuleHost&) = delete;
  ~ModuleHost() {
    client().Uninit(false);
    // The module gives up the protector before this object frees it: members are destroyed only
    // after this body.
    client().MigrateForMeetingTrustCertData(nullptr);
    TermModule(module_);
  }

  IQoroClientData& client() {
    return *static_cast<IQoroClientData*>(module_->QueryInterface(Dvn::kClientDataInterface));
  }
  // Ends in "/".
  const Text& DataDir() const { return dataDir_; }
  Dvn::IDataProtector& protector() { return *protector_; }

  void SignIn(const Text& userID) {
    const UserAccountInfo_s account{.snsType = 101, .qoro_uid = userID, .qoroEmail = userID + "@example.com"};
    Require(client().GetAccountManager()->SaveAccount(account, true), "sign-in");
  }

 private:
  const Text dataDir_;
  const std::unique_ptr<Dvn::IDataProtector> protector_ =
      Dvn::CreateDataProtector("the key of the protector in all cases");
  Dvn::IDvnMessageQueueClient* const module_ = InitModule();
};

}  // namespace qoro_data::bench
