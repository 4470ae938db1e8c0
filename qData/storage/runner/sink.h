#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/handover.h"
#include "qdata/types.h"

namespace qoro_data {

class IInitIndexTokOperationCallBack;
class SQLOperation;

// Silences many sinks at once: a store cancels its scope when their callbacks may be gone. Sinks that join
// afterwards are heard again.
class CancelScope {
 public:
  ~CancelScope() { CancelAll(); }

  // Returns once no other thread is in a callback of the scope's sinks, so that the host may free what they
  // call. The calling thread may be in one.
  void CancelAll();

 private:
  friend class SQLOperationSink;

  // Open until cancelled; a delivery is inside it.
  struct State {
    State() : open(this) {}
    Dvn::HandedOver<State> open;
  };

  std::mutex mutex_;
  std::shared_ptr<State> state_;
};

// Receives the result of an operation: before_notify on the worker, then notify on the thread that posted it.
class SQLOperationSink : public ulk::ref_count_t<> {
 public:
  // `operation` is null for a write; its sink takes what it needs in before_notify.
  virtual void notify(SQLOperation* operation) = 0;
  virtual bool is_cancelled() const { return cancelled_ || (scope_ && !scope_->open.Peek()); }
  // The operation still runs, and so does before_notify.
  virtual void cancel() { cancelled_ = true; }
  // The rows of a read can be stepped through only here.
  virtual void before_notify(SQLOperation* operation);
  // On the worker once the rows are read and its turns are given back, unless the sink is cancelled: what
  // must not run in a turn, such as the host's data protector.
  virtual void after_rows() {}

  // Before the sink is posted. The first scope that it joins holds.
  void Join(CancelScope& scope);

  // Held around is_cancelled and notify, so that cancelling the scope waits for a notify under way.
  using Delivery = std::optional<Dvn::HandedOver<CancelScope::State>::Use>;
  Delivery BeginDelivery() const;

 private:
  std::atomic<bool> cancelled_ = false;
  std::shared_ptr<CancelScope::State> scope_;
};

// Tells its owner, which may be null, how a write ended.
class SQLOpreationErrorHandler : public SQLOperationSink {
 public:
  explicit SQLOpreationErrorHandler(ISQLOperationErrorCallBack* owner) : owner_(owner) {}

  void before_notify(SQLOperation* operation) override;
  void notify(SQLOperation* operation) override;

 private:
  ISQLOperationErrorCallBack* owner_;
  bool failed_ = false;
  Text requestID_;
};

// Tells its owner whether the tokenizer was registered.
class InitIndexTokOperationHandler : public SQLOperationSink {
 public:
  explicit InitIndexTokOperationHandler(IInitIndexTokOperationCallBack* owner) : owner_(owner) {}

  void before_notify(SQLOperation* operation) override;
  void notify(SQLOperation* operation) override;

 private:
  IInitIndexTokOperationCallBack* owner_;
  bool registered_ = false;
};

}  // namespace qoro_data
