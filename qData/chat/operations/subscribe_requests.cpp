#include "chat/mobile_message_data.h"

namespace qoro_data {
namespace {

constexpr int kNoID = SubscribeRequestItem_s::kNoID;

}  // namespace

int CQoroMobileMessageData::AddSubscribeRequest(const SubscribeRequestItem_s& request) {
  if (!Tables().subscribeRequests.IsAttached() || request.requestid.IsEmpty()) return 0;
  return Tables().subscribeRequests.Add(request);
}

bool CQoroMobileMessageData::DeleteSubscribeRequest(int id) {
  return id != kNoID &&
         Tables().subscribeRequests.Run(Sql("delete from qoro_mm_subscribe_request where id=?;", id));
}

bool CQoroMobileMessageData::UpdateSubscribeRequest(const SubscribeRequestItem_s& request) {
  return request.id != kNoID && !request.requestid.IsEmpty() && Tables().subscribeRequests.Update(request);
}

bool CQoroMobileMessageData::DeleteAllSubscribeRequests() {
  return Tables().subscribeRequests.Run(Sql("delete from qoro_mm_subscribe_request;"));
}

bool CQoroMobileMessageData::QueryAllSubscribeRequests(std::vector<SubscribeRequestItem_s*>& requests) {
  return Tables().subscribeRequests.QueryAllRequests(requests);
}

bool CQoroMobileMessageData::QuerySubscribeRequest(int id, SubscribeRequestItem_s& request) {
  return id != kNoID && Tables().subscribeRequests.QueryRequest(id, request);
}

bool CQoroMobileMessageData::UpdateSubscribeRequestReadStatus(int id) {
  return id != kNoID && Tables().subscribeRequests.Run(
                            Sql("update qoro_mm_subscribe_request set readedStatus=? where id=?;", 1, id));
}

bool CQoroMobileMessageData::MarkAllSubscribeRequestsRead() {
  return Tables().subscribeRequests.Run(
      Sql("update qoro_mm_subscribe_request set readedStatus=1 where readedStatus=0;"));
}

}  // namespace qoro_data
