#pragma once

#include <list>
#include <vector>

#include "qdata/types.h"

namespace qoro_data {

struct ConfChatItem_s {
  Text confID;
  Text sdkMeetingUid;
  Text guid;  // the key
  Text content;
  int64_t time = 0;
  int read = 0;
  int sender = 0;
  int receiver = 0;
  Text senderName;
  Text receiverName;
  int msgType = 0;
  Text senderJid;
  Text receiverJid;
  Text senderGuid;
  Text receiverGuid;

  bool operator==(const ConfChatItem_s&) const = default;
};

// A message of the newer kind, whose content is opaque.
struct ConfNewChatItem_s {
  Text meetingId;
  Text msgId;  // the key
  Text threadId;
  int64_t localTime = 0;
  int typeOfMsg = 0;
  Text msgData;

  bool operator==(const ConfNewChatItem_s&) const = default;
};

// The chat of meetings. One thread at a time. An add stores all of its items or none, and none when a key is
// taken. A query appends; with an empty id it gives the rows of every meeting.
class IConfChatData {
 public:
  virtual ~IConfChatData() = default;

  // 1 to 2184 items.
  virtual bool AddChatItems(const std::vector<ConfChatItem_s>& items) = 0;
  virtual bool DeleteAllChatItems() = 0;
  virtual bool DeleteChatItem(const Text& guid) = 0;
  virtual bool UpdateChatContent(const Text& guid, const Text& content) = 0;
  virtual bool QueryChatItems(const Text& confID, std::vector<ConfChatItem_s>* out) = 0;

  // 1 to 5461 items.
  virtual bool AddNewChatItems(const std::list<ConfNewChatItem_s>& items) = 0;
  // Takes localTime, typeOfMsg and msgData from `item`. An empty msgId is refused.
  virtual bool UpdateNewChatItem(const Text& msgId, const ConfNewChatItem_s& item) = 0;
  virtual bool QueryNewChatItems(const Text& meetingId, std::list<ConfNewChatItem_s>* out) = 0;
  virtual bool DeleteAllNewChatItems() = 0;
};

// One caption line.
struct ConfCCItem_s {
  Text confID;  // must not be empty
  Text guid;    // the key
  Text content;
  int64_t time = 0;
  int recordStarted = 0;
  Text sourceMsgID;
  int64_t intMsgID = 0;
  int source = 0;
  uint32_t speakerID = 0;
  Text screenName;
  uint32_t altSpeakerID = 0;
  uint32_t tagBindType = 0;
  Text tagBindInfo;
  Text tagSpeakerName;

  bool operator==(const ConfCCItem_s&) const = default;
};

// The closed captions of meetings. One thread at a time.
class IConfCCData {
 public:
  virtual ~IConfCCData() = default;

  virtual bool DeleteCCItemsOfConf(const Text& confID) = 0;
  // False when the guid is taken.
  virtual bool AddCCItem(const ConfCCItem_s& item) = 0;
  // 1 to 2340 items, all or none. They replace stored lines of the same guid.
  virtual bool AddCCItems(const std::vector<ConfCCItem_s>& items) = 0;
  virtual bool DeleteAllCCItems() = 0;
  // Appends; with an empty id the lines of every meeting.
  virtual bool QueryCCItems(const Text& confID, std::vector<ConfCCItem_s>* out) = 0;
};

}  // namespace qoro_data
