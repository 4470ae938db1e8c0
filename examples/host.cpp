#include "host.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/threads.h"
#include "qdata/account/account_manager.h"
#include "qdata/key_generator.h"

namespace example {

using namespace std::chrono_literals;

void Check(bool succeeded, std::string_view what) {
  if (succeeded) return;
  std::cerr << "Failed: " << what << '\n';
  std::_Exit(EXIT_FAILURE);
}

Host::Host(const Text& libraryPath, const Text& folder) : dataDir_(folder + "/data/") {
  // Each file that has to be created is worth a warning to the module.
  logging::SetMinLogLevel(logging::kError);
  // Left alone, the platform layer would keep the database key in the user's home.
  Dvn::SetKeyFolder(folder + "/keys");
  Check(Dvn::CFileName(dataDir_).CreateFolders(), "creating the data folder");

  void* library = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  Check(library, library ? "" : dlerror());
  initModule_ = reinterpret_cast<decltype(initModule_)>(dlsym(library, "InitModule"));
  termModule_ = reinterpret_cast<decltype(termModule_)>(dlsym(library, "TermModule"));
  Check(initModule_ && termModule_, "finding the entry points");
  Start();
}

void Host::Start() {
  module_ = initModule_();
  client_ = static_cast<qoro_data::IQoroClientData*>(module_->QueryInterface(Dvn::kClientDataInterface));
  bool isNew = false;
  Check(client_->Init(dataDir_, /*isOwner=*/true, isNew), "opening the application database");
  Say("Started the module on ", isNew ? "a new" : "the existing", " application database and signed ",
      kUserID, " in.");
  SignIn();
}

void Host::SignIn() {
  // A real host takes the protector's key from the system's key store, so that it is not kept with the files.
  if (!protector_)
    protector_ = Dvn::CreateDataProtector(client_->GetDBEncKeyGenerator()->GetOrCreateRandomKey());
  client_->MigrateForMeetingTrustCertData(protector_.get());

  const qoro_data::UserAccountInfo_s account{
      .snsType = 101,
      .qoro_uid = kUserID,
      .qoroRefreshToken = "a token from the service",
      .qoroEmail = "ada@example.com",
      .firstName = "Ada",
      .reserve1 = "https://example.com",
  };
  Check(client_->GetAccountManager()->SaveAccount(account, /*makeActive=*/true), "signing in");
}

void Host::Stop() {
  using BeforeTerm = Dvn::CHVMBMessage_NotifyBeforeTerm;
  const Dvn::Message notice = BeforeTerm::Build("example");
  module_->SyncMessageReceived(BeforeTerm::kName, nullptr, &notice);
  client_->Uninit(/*deleteTemporaryDB=*/true);
  // The module keeps using the protector, across TermModule too, until it is replaced or cleared. This host
  // hands it over again at the next start, and frees it only when it is done with the module.
  client_->MigrateForMeetingTrustCertData(nullptr);
  termModule_(module_);
}

void Host::Restart() {
  Stop();
  Say("Stopped the module.");
  Start();
}

void Host::RunUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    Check(std::chrono::steady_clock::now() < deadline, "waiting for a result");
    ulk::run_pending_messages(100ms);
  }
}

}  // namespace example
