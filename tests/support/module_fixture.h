#pragma once

#include <gmock/gmock.h>

#include <functional>
#include <memory>

#include "module/sqlite_use.h"
#include "platform/data_protector.h"
#include "platform/message_queue.h"
#include "qdata/account/account.h"
#include "qdata/module/client_data.h"
#include "support/sandbox.h"

namespace qoro_data::test {

// An account of a kind that outlasts a restart, with the login key `userID` + "@example.com".
UserAccountInfo_s MakeAccount(const Text& userID);

// A module that runs in the sandbox's folder, as its owner process and with a real data protector.
class ModuleTest : public ::testing::Test, public Sandbox {
 public:
  // For a fixture that lays out files first, and then calls Start.
  struct NotStarted {};

  ModuleTest() { Start(); }
  explicit ModuleTest(NotStarted) {}
  ~ModuleTest() override;

  // Each start gives another client, and other data objects.
  IQoroClientData& client() { return *client_; }
  Dvn::IDvnMessageQueueClient& module() { return *module_; }
  Dvn::IDataProtector& protector() { return *protector_; }

  // Ends in "/".
  Text DataDir() const { return dataDir_; }
  Text DataPath(std::string_view name) const { return dataDir_ + Text(name); }

  // InitModule alone.
  void Load();
  // Load, Init, the protector's hand-over, and the last SignIn again. Gives Init's is-new flag.
  bool Start();
  // The before-terminate notice, then Unload. Nothing of the module's state stays in the process.
  void Stop();
  // Uninit and TermModule alone.
  void Unload();
  void Restart();

  // Makes `userID` the active user, with the logout and login notices that go with that.
  void SignIn(const Text& userID);

  // Runs `beside` on this thread while another thread holds the client's transaction, with a property written
  // in it. True when that property could be read past the module before that thread committed, or its commit
  // failed: its transaction was ended by another.
  bool SplitsTheHostsTransaction(const std::function<void()>& beside);

  // A file under the key of the application database. It may be opened whether the module runs or not.
  DBFile KeyedFile(std::string_view name) const;
  RawDB OpenAppDB() const { return RawDB(KeyedFile("qorous.enc.db")); }

 private:
  // A RawDB may be open while the module is stopped.
  SQLiteUse sqlite_;
  const Text dataDir_ = MakeDataDir();
  const std::unique_ptr<Dvn::IDataProtector> protector_ =
      Dvn::CreateDataProtector("the key of the protector in all tests");
  std::unique_ptr<Dvn::IDvnMessageQueueClient, void (*)(Dvn::IDvnMessageQueueClient*)> module_{nullptr,
                                                                                               nullptr};
  IQoroClientData* client_ = nullptr;
  Text userID_;

  Text MakeDataDir() const;
};

}  // namespace qoro_data::test
