/*
 * Carries an operation's outcome from the worker to a callback on the thread that posted it,
 * unless it was cancelled first. The handlers take the outcome in before_notify and pass it on in
 * notify. A sink shares the state of the scope that it joined, so one cancel reaches every sink
 * that holds that state.
 */
#include "storage/runner/sink.h"

#include "platform/log.h"
#include "storage/connection_mgr.h"
#include "storage/runner/special_operations.h"

namespace qoro_data {

void CancelScope::CancelAll() {
  std::shared_ptr<State> state;
  {
    const std::lock_guard lock(mutex_);
    // With the state gone, a second cancel finds nothing to do, and the next Join makes a fresh,
    // open one.
    state = std::exchange(state_, nullptr);
  }
  // Outside the lock: a callback that is waited for may post again.
  if (state) state->open.Exchange(nullptr);
}

void SQLOperationSink::before_notify(SQLOperation* /*operation*/) {
  QLOG(kInfo) << "[SQLOperationSink::before_notify] not implemented!";
}

void SQLOperationSink::Join(CancelScope& scope) {
  if (scope_) return;
  const std::lock_guard lock(scope.mutex_);
  if (!scope.state_) scope.state_ = std::make_shared<CancelScope::State>();
  scope_ = scope.state_;
}

SQLOperationSink::Delivery SQLOperationSink::BeginDelivery() const {
  Delivery delivery;
  if (scope_) delivery.emplace(scope_->open.Enter());
  return delivery;
}

void SQLOpreationErrorHandler::before_notify(SQLOperation* operation) {
  failed_ = operation->HasFailedStatement();
  requestID_ = operation->GetReqId();
}

void SQLOpreationErrorHandler::notify(SQLOperation* /*operation*/) {
  if (owner_) owner_->OnSQLOperationResult(requestID_, failed_);
}

void InitIndexTokOperationHandler::before_notify(SQLOperation* operation) {
  const auto* registration = dynamic_cast<InitIndexTokOperation*>(operation);
  // An operation of another type makes the cast null and counts as not registered.
  registered_ = registration && registration->Succeeded();
}

void InitIndexTokOperationHandler::notify(SQLOperation* operation) {
  if (operation && owner_) owner_->OnInitIndexTokOperationResult(operation->GetReqId(), registered_);
}

}  // namespace qoro_data
