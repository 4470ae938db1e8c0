#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "qdata/types.h"

namespace qoro_data {

// A span of a message's body that stands for something else, such as a mention or a custom emoji.
struct MsgExtensionItem_s {
  Text messageID;  // filled by reads; writes take the message's
  int32_t posStart = -1;
  int32_t posEnd = -1;
  int32_t type = 0;
  int32_t idx = 0;
  Text shortcut;
  Text repstr;

  bool operator==(const MsgExtensionItem_s&) const = default;
};

// The end-to-end part of a message, with the texts of its image preview.
struct MsgE2EPartItem_s {
  Text messageID;  // filled by reads; writes take the message's
  Text tid;
  Text encrypt;
  Text iv;
  Text key_owner;
  // Says which text names the key: `tid` below 1, else `kms_tid`. Without that text a part is not stored.
  int32_t kms_encrypt_type = 0;
  Text kms_tid;
  Text kms_encrypt;
  Text kms_iv;
  Text kms_alias;
  Text scsn;
  Text signature;
  Text signature_v2;
  Text preview;
  Text preview_ext;
  Text it_cm;
  Text it_iv;
  Text it_Signature;
  Text it_Signature_v2;
  Text kms_preview;
  Text kms_preview_ext;
  Text kms_it_cm;
  Text kms_it_iv;

  bool operator==(const MsgE2EPartItem_s&) const = default;
};

// A chat message. Its session is `groupID`, else `sessionID`, else `buddyID`; it is stored only with a
// `groupID` or a `buddyID`.
struct MMMessageItem_s {
  // Bits of `messageOption`.
  static constexpr uint32_t kHasExtensions = 1;
  static constexpr uint32_t kHasE2EPart = 2;
  static constexpr uint32_t kHasImagePreview = 64;
  // Values of `msgSubType`.
  static constexpr int64_t kThreadRoot = 1;
  static constexpr int64_t kComment = 2;
  // The `msgType` whose messages are read with their app data.
  static constexpr int32_t kAppMessage = 18;

  Dvn::Time msgTime;  // stored to the millisecond
  Text senderName;
  Text buddyID;
  Text groupID;
  int32_t sentByMe = 1;
  // 0 is a text message; the default 100 is none that the search index takes. Only messages of type 0 in
  // state 2 or 3 (7 with an end-to-end part), and of types 17, 19, 83 and 87 with a body in state 2 or 3, are
  // indexed and found by a search.
  int32_t msgType = 100;
  Text body;
  int32_t msgState = 0;  // see msgType
  int32_t readed = 0;
  Text messageID;
  Text messageTimestamp;  // the server's time as a decimal number; an empty one comes back as "0"
  Text messageAtList;
  Text senderResource;
  uint32_t messageOption = 0;
  int64_t prevTimeStamp = 0;
  int64_t editActionTime = 0;
  std::vector<MsgExtensionItem_s> extensions;
  MsgE2EPartItem_s e2ePart;
  int64_t feature = 0;
  Text giphyID;
  Text sessionID;  // not stored; filled by reads
  int64_t msgSubType = kThreadRoot;
  int64_t local_last_comment_t = 0;
  int64_t last_comment_t = 0;
  Text thread_id;
  int64_t comments_count = 0;
  int64_t last_emoji_t = 0;
  int64_t followed = 0;
  Text thread_owner;
  int64_t thread_t = 0;
  int64_t expire_t = 0;
  int64_t atFlag = 0;  // stored only in the search index
  Text qappCurrentUrl;
  Text qappAppId;
  Text reservedText1;  // not stored
  Text reservedText2;  // not stored
  Text extraDataJsonStr;
  Text extend;

  bool operator==(const MMMessageItem_s&) const = default;
};

using MessagesByID = std::map<Text, MMMessageItem_s>;
using MessagesBySession = std::map<Text, MessagesByID>;

// The directions of a page, seen from its anchor time.
inline constexpr int32_t kOlderMessages = 1;
inline constexpr int32_t kNewerMessages = 2;

struct MsgThreadQueryParam_s {
  int32_t direction = 0;
  uint64_t limit = 0;
  int64_t time = 0;  // the anchor, which is left out; 0 for none
  Text sessionId;
  // By the roots' own time in milliseconds. Otherwise by `local_last_comment_t`, and the roots without
  // comments, by their own time, count as older than all others.
  bool orderByTimeStamp = false;
};

struct MsgCommentQueryParam_s {
  int32_t direction = 0;
  uint64_t limit = 0;
  int64_t time = 0;  // the anchor in milliseconds, which is included; 0 for none
  Text threadId;
  Text sessionId;
};

struct MsgLatestCommentsQueryParam_s {
  Text sessionId;
  uint64_t limit = 0;  // per thread
  std::vector<Text> threadIds;
};

struct MsgPartsQueryItem_s {
  Text sessionId;
  Text messageId;
  // MMMessageItem_s::kHasExtensions asks for the spans, kHasE2EPart for the end-to-end part and the preview.
  uint32_t partFlags = 0;
};

struct MsgPartsItem_s {
  Text reservedText;
  std::vector<MsgExtensionItem_s> extensions;
  MsgE2EPartItem_s e2ePart;
};

struct MsgThreadCommentsItem_s {
  Text thread_id;
  std::vector<MMMessageItem_s> comments;  // in the order of the query
};

using PartsByMessage = std::map<Text, MsgPartsItem_s>;
using CommentsByThread = std::map<Text, MsgThreadCommentsItem_s>;

// Hears the posted message reads. Their messages come without spans and end-to-end parts.
//
// `succeeded` is false when a statement failed, as it does for a session that has no table yet; what the
// others read is still there. For parts it is always true.
class IMsgDataCallBack {
 public:
  virtual ~IMsgDataCallBack() = default;

  virtual void OnMessagesResult(const Text& requestID, bool succeeded, const MessagesBySession& messages) = 0;
  // `comments` is always empty.
  virtual void OnThreadsResult(const Text& requestID, bool succeeded, const Text& sessionID,
                               const MessagesByID& roots, const CommentsByThread& comments) = 0;
  virtual void OnThreadCommentsResult(const Text& requestID, bool succeeded, const Text& sessionID,
                                      const CommentsByThread& comments) = 0;
  virtual void OnMessagePartsResult(const Text& requestID, bool succeeded, const PartsByMessage& parts) = 0;
  virtual void OnMessagePartsKind6Result(const Text& requestID, bool succeeded, const Text& tag,
                                         const PartsByMessage& parts) = 0;
  virtual void OnMessagePartsKind7Result(const Text& requestID, bool succeeded, const Text& tag,
                                         const PartsByMessage& parts) = 0;
  virtual void OnSessionExpiredMessagesResult(const Text& requestID, bool succeeded,
                                              const MessagesBySession& messages) = 0;
};

// One conversation.
struct MMSessionItem_s {
  Text sessionID;
  int32_t isGroup = 0;
  int64_t lastUpdateTime = 0;
  Text lastMsgID;
  Text reserveStr;
  uint32_t unreadMsgCount = 0;
  int64_t readedMsgTime = 0;
  int64_t lastMsgDraftTime = 0;

  bool operator==(const MMSessionItem_s&) const = default;
};

// Says that the threads of a channel from `start` to `end` are stored. Its key is (category, option, start,
// end), whatever the channel.
struct ThreadTimeBlockItem_s {
  Text channel;
  Text category;
  int64_t type = 0;
  int64_t start = 0;
  int64_t end = 0;
  int64_t option = 0;

  bool operator==(const ThreadTimeBlockItem_s&) const = default;
};

}  // namespace qoro_data
