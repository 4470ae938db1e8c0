#include "mail/mail_db_data.h"

#include "platform/log.h"

namespace qoro_data {
namespace {

// Hears of a connection that met damage, which the worker has marked and checked before the notice, and
// the next heart beat then reopens. All operations share one, so it cannot be cancelled. The worker keeps the
// writes that the damage cost, and those behind them, to run again if the file stays, so nothing is left to
// do here.
class MailSQLiteErrorHandler final : public SQLOperationSink {
 public:
  void notify(SQLOperation* /*operation*/) override {}
  void cancel() override {}
};

// In lower case, so that every spelling of an address leads to the same folder.
MailAccount MakeAccount(const Text& subFolder, Text email, const Text& userId) {
  email.MakeLower();
  return {.subDirectory = subFolder, .email = std::move(email), .userId = userId};
}

}  // namespace

MailDBData::MailDBData() : errorSink_(ulk::make_ref<MailSQLiteErrorHandler>()) {}

MailDBData::~MailDBData() { TermAtUninit(); }

bool MailDBData::Init(const Text& subFolder, const Text& email, const Text& userId,
                      const SecretText& passphrase) {
  Term();
  StartRunner();
  // A file that looks damaged as it opens is read whole behind the worker's work, and a heart beat repairs.
  const DamageChecksElsewhere checks = ChecksOnThreadOf(runner_.get(), kCheckApartWait);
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
  if (runner_) {
    RunKeptWrites(/*atUninit=*/false);
    runner_->Reset();
  }
  manager_.ResetState();
}

void MailDBData::Term() { Close(/*atUninit=*/false); }

void MailDBData::TermAtUninit() { Close(/*atUninit=*/true); }

void MailDBData::Close(bool atUninit) {
  if (runner_) {
    RunKeptWrites(atUninit);
    runner_->Term();
  }
  manager_.ResetState();
  if (!atUninit) return;
  // Nothing would run the writes that an earlier close left for a file's next Init: each such file opens once
  // more for them. The host has not asked for it now, so one that the passphrase of that Init does not open
  // any more stays as it is.
  for (const auto& [account, passphrase] : manager_.TakeFilesWithKeptWrites()) {
    StartRunner();
    manager_.Init(account, passphrase, /*keepUnopened=*/true);
    RunKeptWrites(atUninit);
    runner_->Term();
    manager_.ResetState();
  }
}

void MailDBData::StartRunner() {
  runner_ = std::make_unique<SQLOperationRunnerImp>(RunnerKind::kMail);
  runner_->Init();
}

// Before a close, all that was queued has run or waits behind a write that met damage; those that wait would
// be lost with the close, so they get the repair now. Whether they run again or go with the file, a check of
// the file decides, which may read it whole: short of the last close it reads for about as long as an
// ordinary call, and where it could not tell by then the file stays and they wait for its next Init, in
// their order.
void MailDBData::RunKeptWrites(bool atUninit) {
  runner_->Flush();
  runner_->WaitForPosted();
  if (!manager_.HasKeptWrites()) return;
  if (atUninit) {
    manager_.RepairBeforeClose(/*mayReadWhole=*/true);
  } else {
    const DamageChecksElsewhere checks = ChecksBeforeClose(kCheckApartWait);
    manager_.RepairBeforeClose(/*mayReadWhole=*/false);
  }
  if (manager_.HasKeptWrites())
    QLOG(kError) << "[MailDBData::RunKeptWrites] writes kept after damage could not run again";
}

void MailDBData::Flush() {
  if (runner_) runner_->Flush();
}

void MailDBData::NotifyAppInActive() {
  if (runner_) runner_->NotifyAppInActive();
}

}  // namespace qoro_data
