#pragma once

namespace qoro_data {

// The stores that have connections and worker threads of their own.
enum class DBType { kChat = 0, kMail = 2, kPhone = 3, kCalendar = 4 };

enum class ConnectionType {
  kUnspecified = 0,
  kSync = 1,    // used on the calling thread
  kWorker = 2,  // used by a runner's thread
};

enum class Priority {
  kImmediate = 1,  // sent to the worker at once, ahead of the writes that are still queued
  kBatched = 2,
};

}  // namespace qoro_data
