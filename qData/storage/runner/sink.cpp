#include "storage/runner/sink.h"

#include "platform/log.h"
#include "storage/connection_mgr.h"
#include "storage/runner/special_operations.h"

namespace qoro_data {

void CancelScope::CancelAll() {
  const std::lock_guard lock(mutex_);
  if (cancelled_) *std::exchange(cancelled_, nullptr) = true;
}

void SQLOperationSink::before_notify(SQLOperation* /*operation*/) {
  QLOG(kInfo) << "[SQLOperationSink::before_notify] not implemented!";
}

void SQLOperationSink::Join(CancelScope& scope) {
  const std::lock_guard lock(scope.mutex_);
  if (!scope.cancelled_) scope.cancelled_ = std::make_shared<std::atomic<bool>>(false);
  scopeCancelled_ = scope.cancelled_;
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
  registered_ = registration && registration->Succeeded();
}

void InitIndexTokOperationHandler::notify(SQLOperation* operation) {
  if (operation && owner_) owner_->OnInitIndexTokOperationResult(operation->GetReqId(), registered_);
}

}  // namespace qoro_data
