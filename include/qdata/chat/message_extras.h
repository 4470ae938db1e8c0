#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "qdata/types.h"

// What is kept about messages outside their sessions' tables.
namespace qoro_data {

// A message that mentions the user.
struct MMAtEventItem_s {
  Text sessionID;
  Text messageID;
  Text eventID;
  Text threadID;
  Text atList;
  int64_t msgtime = 0;
  int64_t threadTime = 0;

  bool operator==(const MMAtEventItem_s&) const = default;
};

class IAtEventDataCallBack {
 public:
  virtual ~IAtEventDataCallBack() = default;
  virtual void OnAtEventsResult(const std::list<MMAtEventItem_s>& events) = 0;
};

struct MMMarkMessageItem_s {
  Text session;
  Text msg_guid;
  Text thread;
  int64_t thr_t = 0;
  int64_t svr_time = 0;
  int64_t option = 0;  // its low 32 bits are stored, and read back as a number with a sign

  bool operator==(const MMMarkMessageItem_s&) const = default;
};

// A message that is being sent.
struct MessageSendInfoItem_s {
  Text messageID;
  Text sessionID;
  Dvn::Time timeStamp;  // stored to the second

  bool operator==(const MessageSendInfoItem_s&) const = default;
};

class IMessageSendInfoCallBack {
 public:
  virtual ~IMessageSendInfoCallBack() = default;
  virtual void OnMessageSendInfosResult(const std::vector<MessageSendInfoItem_s>& queue) = 0;
};

// The reactions to one message with one emoji.
struct EmojiCommentItem_s {
  Text emoji;
  int64_t first_emoji_t = 0;
  int64_t count = 0;
  int32_t contain_mine = 0;
  Text file_id;
  Text custom_emoji_name;

  bool operator==(const EmojiCommentItem_s&) const = default;
};

using ReactionsByMessage = std::map<Text, std::vector<EmojiCommentItem_s>>;

class IEmojiCountCallBack {
 public:
  virtual ~IEmojiCountCallBack() = default;
  // `complete` is always true.
  virtual void OnEmojiCountsResult(const Text& requestID, const Text& channel,
                                   const ReactionsByMessage& reactions, bool complete) = 0;
};

// An edit of the meeting card that a message carries.
struct MeetCardEditInfoItem_s {
  Text message_id;
  Text meet_id;
  int32_t action_type = 0;
  Text thread_id;
  int64_t thread_t = 0;
  Text thread_owner;
  Text session_id;
  int64_t server_time = 0;
  Text session_name;
  Text session_type;

  bool operator==(const MeetCardEditInfoItem_s&) const = default;
};

class IMeetCardEditInfoDataCallBack {
 public:
  virtual ~IMeetCardEditInfoDataCallBack() = default;
  virtual void OnMeetCardEditInfosResult(const std::vector<MeetCardEditInfoItem_s>& rows) = 0;
};

}  // namespace qoro_data
