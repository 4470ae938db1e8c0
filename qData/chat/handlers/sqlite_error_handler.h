#pragma once

#include "storage/runner/sink.h"

namespace qoro_data {

// Marks the connections on which a chat operation met damage. The heart beat then repairs them, after the
// writes to the other files have run. All operations share one, so it cannot be cancelled.
class SQLiteErrorHandler final : public SQLOperationSink {
 public:
  void notify(SQLOperation* operation) override;
  void cancel() override {}
};

}  // namespace qoro_data
