/*
 * Brings the client module up and down inside a test's sandbox, along the path that a host takes.
 * Start loads the module, initializes the client in the data folder, hands over the protector and
 * signs in the last user. Stop sends the before-terminate notice and then unloads. module_ tells
 * whether the module runs, and client_ is a borrowed pointer that is good only as long as module_
 * is set. userID_ outlives a stop, which is how Restart comes back with the same user.
 */
#include "support/module_fixture.h"

#include <future>

#include "platform/files.h"
#include "platform/policy.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/threads.h"
#include "qdata/account/account_manager.h"
#include "qdata/module/app_properties.h"
#include "qdata/module/entry_points.h"
#include "storage/files/key_generator.h"
#include "storage/protector.h"
#include "storage/statistics.h"

namespace qoro_data::test {

UserAccountInfo_s MakeAccount(const Text& userID) {
  return {.snsType = 101,
          .qoro_uid = userID,
          .qoroEmail = userID + "@example.com",
          .reserve1 = "https://example.com"};
}

ModuleTest::~ModuleTest() {
  // This body runs before the members and the Sandbox base are destroyed, so the module still has
  // its protector, clock and folder while it ends.
  Stop();
  Dvn::SetProcessInfo({});
  Dvn::RegisterPolicies({});
}

// Runs as the initializer of dataDir_, when the members declared after it do not exist yet. It may
// use `folder`, since that belongs to the Sandbox base, which is complete by then.
Text ModuleTest::MakeDataDir() const {
  const Dvn::CFileName path(folder.Path("data/"));
  EXPECT_TRUE(path.CreateFolders());
  return path;
}

void ModuleTest::Load() {
  // Ends a module that still runs, so that there is one at a time; without one this does nothing.
  Stop();
  // The deleter runs at the reset in Unload, so a TermModule that does not give 0 fails the test
  // there.
  module_ = {InitModule(), [](Dvn::IDvnMessageQueueClient* module) { EXPECT_EQ(TermModule(module), 0u); }};
  client_ = static_cast<IQoroClientData*>(module_->QueryInterface(Dvn::kClientDataInterface));
}

bool ModuleTest::Start() {
  Load();
  bool isNew = false;
  EXPECT_TRUE(client_->Init(dataDir_, true, isNew));
  client_->MigrateForMeetingTrustCertData(protector_.get());
  // Empty until the first SignIn, so the first start of a test leaves no user signed in.
  if (!userID_.IsEmpty()) SignIn(userID_);
  return isNew;
}

void ModuleTest::Stop() {
  if (!module_) return;
  using BeforeTerm = Dvn::CHVMBMessage_NotifyBeforeTerm;
  const Dvn::Message message = BeforeTerm::Build("tests");
  module_->SyncMessageReceived(BeforeTerm::kName, nullptr, &message);
  Unload();
}

void ModuleTest::Unload() {
  // Needs a loaded module. The client is ended and forgotten first, because the reset below
  // terminates the module that it came from.
  client_->Uninit(false);
  client_ = nullptr;
  module_.reset();
  // Results that were not delivered must be silent by now, and must not reach the next test.
  ulk::run_pending_messages();
  SetDataProtector(nullptr);
  SetDBReportSink(nullptr);
}

void ModuleTest::Restart() {
  Stop();
  Start();
}

void ModuleTest::SignIn(const Text& userID) {
  const UserAccountInfo_s account = MakeAccount(userID);
  // The three values that name the account here are the same ones that SaveAccount gets within the
  // whole record.
  IQoroAccountManager& accounts = *client_->GetAccountManager();
  EXPECT_TRUE(accounts.SetAccountAsActive(account.snsType, account.qoroEmail, account.reserve1));
  EXPECT_TRUE(accounts.SaveAccount(account, true));
  userID_ = userID;
}

// Two promises order the threads: `open` lets `beside` start once the transaction holds its
// property, and `done` lets the host go on to commit.
bool ModuleTest::SplitsTheHostsTransaction(const std::function<void()>& beside) {
  constexpr char kHalf[] = "host.first.half";
  std::promise<void> open, done;
  std::future<bool> host = std::async(std::launch::async, [&, finished = done.get_future()] {
    const bool begun = client().BeginTransaction(false) &&
                       client().GetAppPropData()->SetKeyValue(kHalf, "written", kAppSection, false);
    // Set even when the transaction could not begin, or this test would wait for it forever.
    open.set_value();
    // Long enough for a step beside it that does not wait for its end.
    finished.wait_for(std::chrono::milliseconds(200));
    // Reads through a connection of its own, which sees the property only if something has already
    // committed it.
    const bool seen = !OpenAppDB().Rows("select value from qoro_kv where key='" + Text(kHalf) + "';").empty();
    // The commit comes first in the condition, so it is tried whatever the other two say. A
    // transaction that never began counts as split too.
    return !client().CommitTransaction() || !begun || seen;
  });
  open.get_future().wait();
  beside();
  done.set_value();
  return WithinBound(host, "the host's transaction");
}

// The key is created if there is none yet, so a fixture can lay out files before the first start.
DBFile ModuleTest::KeyedFile(std::string_view name) const {
  return {.path = DataPath(name), .key = CDBEncKeyGenerator().GetOrCreateRandomKey()};
}

}  // namespace qoro_data::test
