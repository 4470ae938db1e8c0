#pragma once

#include "qdata/chat/subscribe_requests.h"
#include "storage/table.h"

namespace qoro_data {

// Everything on it runs at once. It encrypts and decrypts `requestid`, and stores nothing when the data
// protector fails.
class VURSubscribeReqTable : public Table {
 public:
  VURSubscribeReqTable() : Table("qoro_mm_subscribe_request") {}
  void Attach(DBHandles handles);

  // The new row's ID, or kNoID.
  int Add(const SubscribeRequestItem_s& request);
  bool Update(const SubscribeRequestItem_s& request);
  bool QueryRequest(int id, SubscribeRequestItem_s& out);
  bool QueryAllRequests(std::vector<SubscribeRequestItem_s*>& out);

 private:
  bool ReadRequests(SQLExecParam statement, std::vector<SubscribeRequestItem_s>& out);
};

}  // namespace qoro_data
