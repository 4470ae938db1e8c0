#pragma once

#include <functional>
#include <list>
#include <utility>
#include <vector>

#include "qdata/types.h"

// What the client keeps for itself, beyond plain keys and values.
namespace qoro_data {

// The name of a category of the private store.
struct PrivateStoreItemIndex_s {
  Text root_ns;
  Text store_tag;
  Text store_ns;
};

struct PrivateStoreItem_s {
  Text id;  // unique across all categories
  Text root_ns;
  Text store_tag;
  Text store_ns;
  Text store_value;
  Text attr_json;

  bool operator==(const PrivateStoreItem_s&) const = default;
};

class IPrivateStoreDataCallBack {
 public:
  virtual ~IPrivateStoreDataCallBack() = default;
  virtual void OnPrivateStoreItemsResult(const std::list<PrivateStoreItem_s>& items) = 0;
};

using PrivateStoreItemsCallBack = std::function<void(std::vector<PrivateStoreItem_s>)>;

// One end of the do-not-disturb period, such as hour and minute.
using DNDTime = std::pair<int32_t, int32_t>;

struct TmpPresenceInfo_s {
  std::vector<Text> ids;         // a write adds these
  std::vector<Text> removedIds;  // and then removes these; a read leaves them alone
  int32_t version = 0;
};

// A server certificate that the user has accepted.
struct TPTrustCertItem_s {
  Text sn;
  Text fp;
  Text cafp;
  Text dns;
  Text issuer;
  Text req_host;

  bool operator==(const TPTrustCertItem_s&) const = default;
};
using TrustCertItem_s = TPTrustCertItem_s;

}  // namespace qoro_data
