#pragma once

#include <cstdint>

#include "qdata/types.h"

namespace qoro_data {

// A request to add a contact, sent or received.
struct SubscribeRequestItem_s {
  static constexpr int kNoID = -1;

  int32_t id = kNoID;
  Text requestid;  // stored through the data protector for type 1 in status 0 or 2
  Text requestMsg;
  Text note;
  int32_t requestStatus = 0;
  Dvn::Time requestTimestamp;  // stored to the second
  int32_t requestType = 0;
  int32_t readedStatus = 0;

  bool operator==(const SubscribeRequestItem_s&) const = default;
};

}  // namespace qoro_data
