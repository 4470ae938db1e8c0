#pragma once

#include <list>

#include "qdata/mail/records.h"

namespace qoro_data {

// Receives the results of posted mail reads, on the thread that posted them. Tags, values and id lists come
// back as they were given. The arguments last only for the call. A sink must live until its result has come,
// or until the store's next Init, Reset or Term.
class IMailDataSink {
 public:
  virtual ~IMailDataSink() = default;

  virtual void OnGetAllLabels(const std::vector<MailLabelItem_s>& /*labels*/, const Text& /*tag*/) {}
  virtual void OnGetAttachments(const Text& /*tag*/,
                                const std::vector<MailAttachmentItem_s>& /*attachments*/) {}
  virtual void OnSearchMailIndex(const Text& /*requestID*/,
                                 const std::vector<MailSearchResultItem_s>& /*results*/,
                                 const Text& /*keyword*/, int32_t /*value*/) {}
  virtual void OnGetMailsByThreads(const std::vector<MailItem_s>& /*mails*/,
                                   const std::list<Text>& /*threadIDs*/, int32_t /*value*/,
                                   const Text& /*requestID*/) {}
  virtual void OnGetMessages(const std::vector<MailItem_s>& /*mails*/, const std::list<Text>& /*messageIDs*/,
                             int32_t /*value*/, const Text& /*requestID*/) {}
  virtual void OnGetMailContents(const Text& /*tag*/, const std::vector<MailContentItem_s>& /*contents*/) {}
  virtual void OnGetEncryptBody(const std::vector<Text>& /*tags*/,
                                const std::vector<MailContentItem_s>& /*contents*/) {}
  virtual void OnGetMailPlainTexts(const Text& /*tag*/,
                                   const std::vector<MailContentItem_s>& /*plainTexts*/) {}
  // An empty record when there is no such event.
  virtual void OnGetCalendarEvent(const Text& /*requestID*/, const MailCalendarEventItem_s& /*event*/) {}
  virtual void OnSearchRecentContacts(const Text& /*tag*/, const Text& /*requestID*/,
                                      const std::vector<MailContactItem_s>& /*contacts*/) {}
  virtual void OnSearchStickers(const Text& /*tag*/, const Text& /*requestID*/,
                                const std::vector<MailStickerItem_s>& /*stickers*/,
                                const MailStickerSearchParam_s& /*search*/) {}
  virtual void OnGetStickerIdsByMsgIds(const Text& /*tag*/, const Text& /*requestID*/,
                                       const std::vector<Text>& /*stickerIds*/) {}
  virtual void OnGetMailCount(const Text& /*requestID*/, int64_t /*count*/) {}
  virtual void OnGetExpiredMessages(const Text& /*requestID*/, const std::vector<Text>& /*msgQids*/) {}
  virtual void OnListAllTooltips(const Text& /*tag*/, const Text& /*requestID*/,
                                 const std::vector<MailTooltipItem_s>& /*tooltips*/) {}
  virtual void OnQueryTooltipByFeatureName(const Text& /*tag*/, const Text& /*requestID*/,
                                           const MailTooltipItem_s& /*tooltip*/, bool /*found*/) {}
};

}  // namespace qoro_data
