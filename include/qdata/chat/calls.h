#pragma once

#include <cstdint>
#include <list>

#include "qdata/types.h"

namespace qoro_data {

// A call that was made from chat.
struct MMCallHistoryItem_s {
  int64_t call_type = 0;
  int64_t direction = 0;
  Text call_id;
  Text number;
  Text caller;
  Text caller_jid;
  Text caller_name;
  Text callee;
  Text callee_jid;
  Text callee_name;
  int64_t time = 0;
  int32_t state = 0;
  int64_t len = 0;

  bool operator==(const MMCallHistoryItem_s&) const = default;
};

// The message that tells of a missed call.
struct MissedCallItem_s {
  Text msgid;
  Text sessionid;
  int32_t msgtype = 53;
  int32_t unread = 0;
  int64_t servertimestamp = 0;

  bool operator==(const MissedCallItem_s&) const = default;
};

class IMissedCallDataCallBack {
 public:
  virtual ~IMissedCallDataCallBack() = default;
  virtual void OnMissedCallsResult(const std::list<MissedCallItem_s>& calls) = 0;
};

}  // namespace qoro_data
