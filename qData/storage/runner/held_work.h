#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "storage/runner/operation.h"

namespace qoro_data {

// The work of one runner that another process's lock refused for longer than the worker waits for it, and all
// work that came behind it on the same connections, in its order: a batch of writes, unstored, or a read. Its
// sinks hear of it once it has run again, at a heart beat or a close (RunAgain). Any thread may call it.
class HeldWork {
 public:
  struct Work {
    ConnectionSet connections;
    std::vector<Ref<SQLOperation>> operations;
    bool read = false;
    bool useTransaction = false;
  };

  // Whether work on any of `connections` waits here, so that work on them must wait behind it.
  bool Holds(const ConnectionSet& connections) const {
    const std::lock_guard lock(mutex_);
    for (const Work& work : held_) {
      for (const auto& connection : connections) {
        for (const auto& waiting : work.connections) {
          if (waiting.get() == connection.get()) return true;
        }
      }
    }
    return false;
  }
  bool IsEmpty() const {
    const std::lock_guard lock(mutex_);
    return held_.empty();
  }
  void Hold(Work work) {
    const std::lock_guard lock(mutex_);
    held_.push_back(std::move(work));
  }
  // The connections of all that waits.
  ConnectionSet Connections() const {
    const std::lock_guard lock(mutex_);
    ConnectionSet connections;
    for (const Work& work : held_) {
      for (const auto& connection : work.connections) connections.Add(connection.get());
    }
    return connections;
  }
  // Silences the sinks of all that waits. It still runs.
  void CancelAll() {
    const std::lock_guard lock(mutex_);
    for (const Work& work : held_) {
      for (const auto& operation : work.operations) operation->Cancel();
    }
  }
  std::vector<Work> Take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(held_, {});
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Work> held_;
};

}  // namespace qoro_data
