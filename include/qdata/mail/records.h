#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "qdata/types.h"

// The records of the mail store. A "Qid" is the client's own id of a mail or thread, an "Id" the server's.
// Every text is stored up to its first zero byte.
namespace qoro_data {

// Of one msgQid and attachmentId, one is kept.
struct MailAttachmentItem_s {
  Text msgQid;
  Text attachmentId;
  Text cid;
  Text fileName;
  Text filePath;
  Text attIndex;
  int32_t attachmentSize = 0;
  int32_t isInline = 0;
  uint32_t isDownloadComplete = 0;
  int32_t isFromInreplyToMail = 0;
  Text encodingType;
  Text extraJsonData;

  bool operator==(const MailAttachmentItem_s&) const = default;
};

// Of one msgId, one is kept.
struct MailItem_s {
  Text msgQid;
  Text threadQid;
  Text msgId;
  int64_t internalDate = 0;
  Text threadId;
  std::vector<Text> labels;  // stored joined by ";", and read back trimmed and without empty ones
  Text snippet;
  Text historyId;
  Text subject;
  Text mailReferences;
  Text mailfrom;
  Text reserved;  // not stored
  Text mailTo;
  Text cc;
  Text bcc;
  Text replyto;
  Text plainTextData;
  Text messageId;
  Text inReplyTo;
  int64_t lastUpdateT = 0;
  Text draftId;
  uint32_t hasAttachment = 0;
  Text atList;
  uint32_t calendarType = 0;
  Text calendarId;
  Text manifest;
  Text extraDataJsonStr;
  std::vector<MailAttachmentItem_s> attachments;  // filled by the posted reads; the writes ignore it

  bool operator==(const MailItem_s&) const = default;
};

// The body of a mail, or its plain text.
struct MailContentItem_s {
  Text msgQid;
  Text content;

  bool operator==(const MailContentItem_s&) const = default;
};

struct MailLabelUpdate_s {
  std::set<Text> labels;
  Text msgQid;
  int64_t lastUpdateT = 0;
  Text historyId;
};

// The defaults find nothing, not even with the empty keyword: `limit` 0 and `endTime` 0 are bounds like any
// other. Give the most results wanted, and an end such as INT64_MAX.
struct MailSearchParam_s {
  static constexpr int64_t kNoStartTime = -1;

  int32_t limit = 0;
  // Both bounds of internalDate are included.
  int64_t startTime = kNoStartTime;
  int64_t endTime = 0;
  // Full-text syntax, such as "subject:plan*". An empty one finds every mail, a malformed one none.
  Text keyword;
  int32_t value = 0;  // handed back with the results
};

struct MailSearchResultItem_s {
  Text msgQid;
  Text threadQid;
  std::set<Text> labels;
  int64_t internalDate = 0;

  bool operator==(const MailSearchResultItem_s&) const = default;
};

struct MailLabelItem_s {
  Text labelId;
  Text labelName;
  Text labelType;
  Text msgListVisible;
  Text labelListVisible;
  int64_t msgTotal = 0;
  int64_t msgUnread = 0;
  int64_t threadTotal = 0;
  int64_t threadUnread = 0;
  Text textColor;
  Text backgroudColor;
  int32_t isLocal = 0;
  Text extraDataJsonStr;

  bool operator==(const MailLabelItem_s&) const = default;
};

// A mail on its way out.
struct MailSendItem_s {
  Text msgQid;
  Text threadQid;
  Text uploadUrl;
  Text draftId;
  Text attachmentSaveDir;
  Text replyMsgHistoryId;
  Text addAttachmentIds;
  Text delAttachmentIds;
  Text replyMsgQid;
  Text extraDataJsonStr;

  bool operator==(const MailSendItem_s&) const = default;
};

struct MailContactItem_s {
  Text emailAddr;
  int64_t updateTime = 0;
  Text extraDataJsonStr;

  bool operator==(const MailContactItem_s&) const = default;
};

// An event that came with a mail.
struct MailCalendarEventItem_s {
  Text calId;
  Text calendarEventId;
  int32_t isMyEvent = 0;
  Text summary;
  Text description;
  Text location;
  Text eventUrl;
  int64_t startTime = 0;
  int64_t endTime = 0;
  int64_t lastModifyTime = 0;
  Text organizerEmail;
  Text conference_provider_name;
  Text conference_id;
  Text attendeesJsonStr;
  Text extraDataJsonStr;

  bool operator==(const MailCalendarEventItem_s&) const = default;
};

struct MailKVItem_s {
  Text key;
  Text value;
  Text section;

  bool operator==(const MailKVItem_s&) const = default;
};

// A note that the user has attached to a mail.
struct MailStickerItem_s {
  int32_t isPrivate = 0;
  int32_t isEncryption = 0;
  int64_t createTime = 0;
  int64_t lastModifyTime = 0;
  int64_t msgDate = 0;
  Text stickerId;
  Text msgId;
  Text content;
  Text note;
  Text sender;

  bool operator==(const MailStickerItem_s&) const = default;
};

// A matchField or orderBy that is not named here finds nothing.
struct MailStickerSearchParam_s {
  enum MatchField : int32_t { kAnyText = 0, kContent = 1, kNote = 2 };
  enum Order : int32_t { kByCreateTime = 0, kByLastModifyTime = 1 };

  bool includePrivate = false;
  int32_t limit = 0;
  int32_t matchField = kAnyText;  // any text is content, note and sender
  int32_t orderBy = kByCreateTime;
  int64_t beforeTime = 0;  // a bound, not included, of the time that orderBy names
  Text keyword;            // full-text syntax

  bool operator==(const MailStickerSearchParam_s&) const = default;
};

// How often a feature of the client was used.
struct MailTooltipItem_s {
  Text featureName;
  int64_t lastUsedTimestamp = 0;
  uint32_t useCount = 0;

  bool operator==(const MailTooltipItem_s&) const = default;
};

}  // namespace qoro_data
