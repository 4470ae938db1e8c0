#pragma once

#include "module/stores/single_table_data.h"
#include "qdata/module/codec_strategy.h"

namespace qoro_data {

class CQoroCodecStrategyData final : public IQoroCodecStrategyData, public SingleTableData {
 public:
  CQoroCodecStrategyData();

  bool CreateStrategy(CodecStrategyItem& item) override;
  bool UpdateStrategy(const CodecStrategyItem& item) override;
  bool QueryStrategy(const CodecStrategyItem& key, std::list<CodecStrategyItem>& items) override;
};

}  // namespace qoro_data
