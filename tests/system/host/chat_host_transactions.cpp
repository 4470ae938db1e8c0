// The chat host's transactions on the main file, around the contact and group calls that run there at once.
#include "system/host/chat_host.h"

namespace qoro_data::test {
namespace {

// After an end that a fault may have cut: what it kept, or what it took back.
void EitherOf(Promises<Text>& promises, const Promises<Text>& before) {
  std::set<Text> keys = promises.Keys();
  for (const Text& key : before.Keys()) keys.insert(key);
  for (const Text& key : keys) {
    std::set<std::optional<Text>> values = promises.Possible(key);
    for (const std::optional<Text>& value : before.Possible(key)) values.insert(value);
    promises.Copy(key, values);
  }
}

}  // namespace

void ChatHost::BeginHostTransaction() {
  const bool begun = chat()->BeginTransaction();
  if (!begun && !MayFail()) RC_FAIL("BeginTransaction refused");
  // The calls inside write at once: what they wrote is what a rollback takes back.
  transaction_ = Transaction{.begun = begun, .buddies = buddies_, .groups = groups_};
}

void ChatHost::EndHostTransaction(bool commit) {
  const Transaction transaction = std::move(*transaction_);
  transaction_.reset();
  if (!transaction.begun) return;
  const bool ended = commit ? chat()->CommitTransaction() : chat()->RollbackTransaction();
  if (ended && !commit) {
    buddies_ = transaction.buddies;
    groups_ = transaction.groups;
    return;
  }
  if (ended) return;
  if (!MayFail()) RC_FAIL(commit ? "CommitTransaction refused" : "RollbackTransaction refused");
  // A commit that failed may have been rolled back, and a rollback that failed may have kept them.
  EitherOf(buddies_, transaction.buddies);
  EitherOf(groups_, transaction.groups);
}

}  // namespace qoro_data::test
