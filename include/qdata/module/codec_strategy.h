#pragma once

#include <list>

#include "qdata/types.h"

namespace qoro_data {

struct CodecStrategyItem {
  int64_t id = 0;
  // Set by the store: seconds since 1970, less the local offset from UTC.
  int64_t create_time = 0;
  int64_t update_time = 0;
  Text strategy;
  Text type;
  Text name;
  Text value;
};

// Named codec settings. One thread at a time.
class IQoroCodecStrategyData {
 public:
  // Always adds a row, and puts its id into `item`.
  virtual bool CreateStrategy(CodecStrategyItem& item) = 0;
  // False when no row has the item's id.
  virtual bool UpdateStrategy(const CodecStrategyItem& item) = 0;
  // Appends the rows with the strategy, type and name of `key`.
  virtual bool QueryStrategy(const CodecStrategyItem& key, std::list<CodecStrategyItem>& items) = 0;

 protected:
  ~IQoroCodecStrategyData() = default;
};

}  // namespace qoro_data
