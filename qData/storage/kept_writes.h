#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "qdata/sql_exec_param.h"

namespace qoro_data {

// The writes that met what looks like damage in one file, and every write that came behind them, in the
// order in which they were queued. From the first on, the worker runs no write on the file's connections that
// keep them, but adds it here, so that none overtakes another; the store runs them again once it has opened
// the file again. Any thread may call it.
class KeptWrites {
 public:
  // Whether writes wait here, so that those behind them must wait too.
  bool IsHolding() const {
    const std::lock_guard lock(mutex_);
    return holding_;
  }
  void Add(SQLExecParams statements) {
    const std::lock_guard lock(mutex_);
    holding_ = true;
    if (!statements.empty()) writes_.push_back(std::move(statements));
  }
  // All of them, one operation each, in their order. The worker then runs writes again.
  std::vector<SQLExecParams> Take() {
    const std::lock_guard lock(mutex_);
    holding_ = false;
    return std::exchange(writes_, {});
  }

 private:
  mutable std::mutex mutex_;
  bool holding_ = false;
  std::vector<SQLExecParams> writes_;
};

}  // namespace qoro_data
