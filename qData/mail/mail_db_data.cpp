#include "mail/mail_db_data.h"

namespace qoro_data {
namespace {

// Hears of a connection that met damage, which the worker has marked and the next heart beat then reopens.
// All operations share one, so it cannot be cancelled. The writes that the damage cost are kept, to run again
// if the file stays.
class MailSQLiteErrorHandler final : public SQLOperationSink {
 public:
  explicit MailSQLiteErrorHandler(MailTableMgr& manager) : manager_(manager) {}

  void notify(SQLOperation* operation) override {
    SQLConnection* const connection = operation ? operation->GetConnection() : nullptr;
    if (!connection || !IsCorruption(operation->Result())) return;
    std::vector<SQLExecParams> lost;
    if (operation->Kind() != OperationKind::kRead) lost.push_back(RolledBack(*operation));
    // Not DropAll: by now the runner may hold the writes of another account.
    if (SQLOperationRunner* runner = kMailRoute.Runner()) {
      for (const auto& dropped : runner->TakeAllForConn(connection)) lost.push_back(Records(*dropped));
    }
    std::erase_if(lost, [](const SQLExecParams& statements) { return statements.empty(); });
    manager_.KeepForRerun(connection->Path(), std::move(lost));
  }
  void cancel() override {}

 private:
  // Those that the damage failed or rolled back; the others of the operation are stored.
  static SQLExecParams RolledBack(SQLOperation& operation) {
    SQLExecParams statements;
    for (const SQLStatement& statement : operation.Statements()) {
      if (IsCorruption(statement.LastResult()) || statement.LastResult() == SQLITE_ABORT)
        statements.push_back(statement.Record());
    }
    return statements;
  }
  static SQLExecParams Records(SQLOperation& operation) {
    SQLExecParams statements;
    for (const SQLStatement& statement : operation.Statements()) statements.push_back(statement.Record());
    return statements;
  }

  MailTableMgr& manager_;
};

// In lower case, so that every spelling of an address leads to the same folder.
MailAccount MakeAccount(const Text& subFolder, Text email, const Text& userId) {
  email.MakeLower();
  return {.subDirectory = subFolder, .email = std::move(email), .userId = userId};
}

}  // namespace

MailDBData::MailDBData() : errorSink_(ulk::make_ref<MailSQLiteErrorHandler>(manager_)) {}

MailDBData::~MailDBData() { Term(); }

bool MailDBData::Init(const Text& subFolder, const Text& email, const Text& userId,
                      const SecretText& passphrase) {
  Term();
  runner_ = std::make_unique<SQLOperationRunnerImp>(RunnerKind::kMail);
  runner_->Init();
  manager_.Init(MakeAccount(subFolder, email, userId), passphrase);
  return true;
}

bool MailDBData::IsDbPassphraseCorrect(const Text& subFolder, const Text& email, const Text& userId,
                                       const SecretText& passphrase) {
  return manager_.IsDBPassPhraseCorrect(MakeAccount(subFolder, email, userId), passphrase);
}

Text MailDBData::GetAccountMailFolder(const Text& userId, const Text& email) {
  return manager_.GetAccountMailFolder(MakeAccount(manager_.SubDirectory(), email, userId));
}

void MailDBData::HeartBeat() {
  if (runner_) runner_->HeartBeat(DBType::kMail);
}

void MailDBData::Reset() {
  if (runner_) runner_->Reset();
  manager_.ResetState();
}

void MailDBData::Term() {
  if (runner_) runner_->Term();
  manager_.ResetState();
}

void MailDBData::Flush() {
  if (runner_) runner_->Flush();
}

void MailDBData::NotifyAppInActive() {
  if (runner_) runner_->NotifyAppInActive();
}

}  // namespace qoro_data
