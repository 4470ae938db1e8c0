#pragma once

#include "qdata/chat/search.h"
#include "storage/runner/operation.h"

namespace qoro_data {

// Adds a row of the message index's content table under its group, else its contact.
void AddCachedMessage(const Row& row, MessagesBySession& messages);

// Takes rows of (messageID, groupID, buddyID, offsets), then reads the index's copies of those messages while
// it is still on the worker.
class SearchMSGIndexDataHandler : public SQLOperationSink {
 public:
  explicit SearchMSGIndexDataHandler(ISearchMSGIndexDataCallBack& owner) : owner_(owner) {}

  void before_notify(SQLOperation* operation) override;
  void notify(SQLOperation* operation) override;

 private:
  ISearchMSGIndexDataCallBack& owner_;
  std::vector<MsgIndexHitItem_s> hits_;
  MessagesBySession messages_;
};

}  // namespace qoro_data
