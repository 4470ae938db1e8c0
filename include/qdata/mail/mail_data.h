#pragma once

#include <map>
#include <unordered_map>

#include "qdata/mail/mail_data_sink.h"

namespace qoro_data {

// The mail of one account, in one encrypted file with its full-text indexes. Call it from one thread at a
// time. While no account is open its operations give false.
//
// A write is queued unless it says "sent at once": true means that the worker thread will run it, and all of
// one call is one transaction. One sent at once goes to the worker as it is made, ahead of the queued writes
// unless it says otherwise, rather than waiting for their batch; like them it is in the file once the worker
// has run it, so a read posted after it finds it, and a read with an output argument may not yet. A read
// with a sink runs there too, behind every earlier write; one that meets a damaged file is never answered.
// Writes that another process's lock refused wait, and the read behind them with them, until a heart beat
// stores them; the read is never answered where that lock still refuses them at the close (see the hosting
// guide). A read with an output argument runs on the calling thread, and so misses the writes that are still
// on their way.
class IMailData {
 public:
  // Call it every few seconds. It sends the writes that are due, and reopens a file on which a posted
  // operation met damage. A file that no longer opens is then replaced by an empty one.
  virtual void HeartBeat() = 0;
  // Both store what is queued and close the account; no sink hears anything afterwards. Term also ends the
  // worker thread.
  virtual void Reset() = 0;
  virtual void Term() = 0;
  // Both send the queued writes to the worker, and do not wait.
  virtual void Flush() = 0;
  virtual void NotifyAppInActive() = 0;

  virtual SQLConnectionMgr* GetMailTableMgr() = 0;
  // Null before the first Init.
  virtual SQLOperationRunner* GetSQLOperationRunner() = 0;
  virtual SQLOperationSink* GetSQLiteErrorHandler() = 0;
  virtual SQLOperationRunner* GetIndexSQLOperationRunner() = 0;

  // Closes the open account and opens the file in "<data folder><subFolder>/mail/<email>_<userId>/", with the
  // e-mail in lower case. Always true, also when it opens nothing: then every operation gives false and
  // IsIndexReady stays 0 however long the host runs its messages, so a host tells a refused Init by a read
  // that runs at once giving false. A file that the passphrase does not open is DELETED and started
  // afresh: ask IsDbPassphraseCorrect first. An empty passphrase, a ".." component in the sub-folder, a "/"
  // in the account's folder name or a failing disk opens nothing. With a sub-folder, the "mail" folder that
  // older versions kept directly in the data folder is removed.
  virtual bool Init(const Text& subFolder, const Text& email, const Text& userId,
                    const SecretText& passphrase) = 0;
  // True also when the account has no file yet; false also when the disk fails. It prepares the folders as
  // Init does, and leaves the file and the open account as they are.
  virtual bool IsDbPassphraseCorrect(const Text& subFolder, const Text& email, const Text& userId,
                                     const SecretText& passphrase) = 0;
  // The folders end in "/". One whose name Init would refuse is empty.
  virtual Text GetMailFolder(bool withAccountFolder) = 0;
  // Empty before the first Init or IsDbPassphraseCorrect.
  virtual Text GetMailDBFileName() = 0;
  virtual Text GetAccountMailFolder(const Text& userId, const Text& email) = 0;

  // Writing mails. An empty list or map gives false unless the operation says otherwise.

  // The recipients of mails labelled "SENT", in any case, become recent contacts unless they are already.
  virtual bool AddMails(const std::vector<MailItem_s>& mails, const std::vector<MailContentItem_s>& contents,
                        const std::vector<MailAttachmentItem_s>& attachments) = 0;
  // True for an empty list.
  virtual bool UpdateMailLabelsAndHistory(const std::vector<MailLabelUpdate_s>& updates) = 0;
  // False for an empty msgQid.
  virtual bool UpdateMailCalendarInfo(const Text& msgQid, int32_t calendarType, const Text& calendarId) = 0;
  // With their bodies and attachments.
  virtual bool DeleteMails(const std::vector<Text>& msgQids) = 0;
  virtual bool UpdateMailLabels(const std::map<Text, std::set<Text>>& labelsByMsgQid) = 0;
  virtual bool UpdateMailDraftIds(const std::map<Text, Text>& draftIdsByMsgQid) = 0;
  // By msgQid; it replaces the body and all attachments. These keep their stored values: threadQid, msgId,
  // labels, mailReferences, replyto, inReplyTo, draftId, manifest and the calendar fields.
  virtual bool UpdateMail(const MailItem_s& mail, const Text& body,
                          const std::vector<MailAttachmentItem_s>& attachments) = 0;
  virtual bool UpdateMailDraftIdAndDate(const Text& msgQid, const Text& draftId,
                                        const int64_t& internalDate) = 0;
  virtual bool UpdateMailHistoryIds(const std::map<Text, Text>& historyIdsByMsgQid) = 0;
  virtual bool UpdateMailExtraData(const std::unordered_map<Text, Text>& extraDataByMsgQid) = 0;

  // Labels.

  virtual bool AddLabels(const std::vector<MailLabelItem_s>& labels) = 0;
  virtual bool AsyncGetAllLabels(IMailDataSink* sink, const Text& tag) = 0;
  virtual bool DeleteLabels(const std::vector<Text>& labelIds) = 0;
  // The same as AddLabels.
  virtual bool UpdateLabels(const std::vector<MailLabelItem_s>& labels) = 0;

  // Reading mails. An empty list of ids gives false.

  // Both give the mails without attachments, and false when `out` ends up empty. The first empties `out`, the
  // second appends to it.
  virtual bool GetMailsByThreadQids(const std::vector<Text>& threadQids, std::vector<MailItem_s>& out) = 0;
  virtual bool GetMailsByThreadQid(const Text& threadQid, std::vector<MailItem_s>& out) = 0;
  virtual bool AsyncGetMailsByThreads(const std::list<Text>& threadIDs, bool byQid, int32_t value,
                                      IMailDataSink* sink, Text& requestID) = 0;
  // Every mail of the threads that hold these mails, to OnGetMailsByThreads with an empty list of ids.
  virtual bool AsyncGetThreadsByMsgIds(const std::vector<Text>& msgIds, int32_t value, IMailDataSink* sink,
                                       Text& requestID) = 0;
  virtual bool AsyncGetMessages(const std::list<Text>& messageIDs, bool byQid, int32_t value,
                                IMailDataSink* sink, Text& requestID) = 0;
  virtual bool AsyncGetMailCount(IMailDataSink* sink, Text& requestID) = 0;
  // The mails of at most 500 threads whose newest mail is older than `time`.
  virtual bool AsyncGetExpiredMessages(int64_t time, IMailDataSink* sink, Text& requestID) = 0;

  // Settings, sent at once. A key is kept once: setting it in another section moves it there.

  // True, with an empty value, for a key that is not stored.
  virtual bool GetKeyValue(const Text& key, Text& value, const Text& section) = 0;
  // Both replace `out`, and leave out the settings without a section.
  virtual bool GetAllKeyValues(std::vector<MailKVItem_s>& out) = 0;
  virtual bool SelectAllValuesInSection(const Text& section, std::vector<MailKVItem_s>& out) = 0;
  virtual bool SetKeyValue(const Text& key, const Text& value, const Text& section) = 0;
  virtual bool DeleteKeyValue(const Text& key, const Text& section) = 0;

  // Outgoing mails, sent at once.

  // True for an empty list.
  virtual bool DeleteSendItems(const std::vector<Text>& msgQids) = 0;
  virtual bool AddSendItems(const std::vector<MailSendItem_s>& items) = 0;
  // Appends to `out`.
  virtual bool GetAllSendItems(std::vector<MailSendItem_s>& out) = 0;

  // Attachments, bodies and plain texts. A read with `out` empties it first, and gives false when it finds
  // nothing.

  virtual bool GetAttachments(const std::vector<Text>& msgQids, std::vector<MailAttachmentItem_s>& out) = 0;
  // With a path, it also stores the size that this file has now.
  virtual bool UpdateAttachmentDownloadStatus(const Text& msgQid, const Text& attachmentId,
                                              const Text& filePath, bool isDownloadComplete) = 0;
  virtual bool UpdateAttachmentExtraJson(const Text& msgQid, const Text& attachmentId,
                                         const Text& extraJsonData) = 0;
  // The attachment moved replaces one that the mail has under the new id.
  virtual bool ReplaceAttachmentId(const Text& msgQid, const Text& oldAttachmentId,
                                   const Text& newAttachmentId, const Text& attIndex) = 0;
  virtual bool AsyncGetAttachments(const Text& tag, const std::vector<Text>& msgQids,
                                   IMailDataSink* sink) = 0;
  // Each mail that the list names loses the attachments that it had.
  virtual bool AddAttachments(const std::vector<MailAttachmentItem_s>& attachments) = 0;
  virtual bool GetMailContents(const std::vector<Text>& msgQids, std::vector<MailContentItem_s>& out) = 0;
  // Both give the bodies as they are stored, and answer an empty list too.
  virtual bool AsyncGetMailContents(const Text& tag, const std::vector<Text>& msgQids,
                                    IMailDataSink* sink) = 0;
  virtual bool AsyncGetEncryptBody(const std::vector<Text>& tags, const std::vector<Text>& msgQids,
                                   IMailDataSink* sink) = 0;
  virtual bool GetMailPlainTexts(const std::vector<Text>& msgQids, std::vector<MailContentItem_s>& out) = 0;
  virtual bool AsyncGetMailPlainTexts(const Text& tag, const std::vector<Text>& msgQids,
                                      IMailDataSink* sink) = 0;

  // Newest first. It looks in labels, snippet, plainTextData, internalDate, subject, mailfrom, mailTo and
  // hasAttachment, and needs IsIndexReady.
  virtual bool SearchMailIndex(const MailSearchParam_s& search, Text& requestID, IMailDataSink* sink) = 0;

  // Calendar events.

  virtual bool AddCalendarEvent(const MailCalendarEventItem_s& event) = 0;
  // True, with `out` untouched, when there is no such event.
  virtual bool GetCalendarEvent(const Text& calId, MailCalendarEventItem_s& out) = 0;
  virtual bool AsyncGetCalendarEvent(const Text& calId, IMailDataSink* sink, Text& requestID) = 0;

  // The ids of trimmed mails that a file holds; no operation adds any.

  // Adds to `out`.
  virtual void GetTrimmedMessages(std::set<Text>& out) = 0;
  // Sent at once.
  virtual void DeleteAllTrimmedMessages() = 0;

  // Becomes true some time after Init or a repair, when the thread that called it runs its messages.
  virtual bool IsIndexReady() = 0;

  // Recent contacts.

  // Replaces those that are stored.
  virtual bool AddRecentContacts(const std::vector<MailContactItem_s>& contacts) = 0;
  // The ten latest whose address holds `text`, in which "%" and "_" are wildcards; without their extra data.
  virtual bool AsyncSearchRecentContacts(const Text& tag, const Text& text, IMailDataSink* sink,
                                         Text& requestID) = 0;

  // Stickers. The two reads need IsIndexReady.

  virtual bool AddStickers(const std::vector<MailStickerItem_s>& stickers) = 0;
  // Its note, lastModifyTime and isPrivate; sent at once, behind the queued writes.
  virtual bool UpdateSticker(const MailStickerItem_s& sticker) = 0;
  // Both are true for an empty list.
  virtual bool DeleteStickers(const std::vector<Text>& stickerIds) = 0;
  virtual bool DeleteStickersByMsgIds(const std::vector<Text>& msgIds) = 0;
  virtual bool DeleteSticker(const Text& stickerId) = 0;
  // Newest first.
  virtual bool SearchStickers(const Text& tag, const MailStickerSearchParam_s& search, IMailDataSink* sink,
                              Text& requestID) = 0;
  virtual bool AsyncGetStickerIdsByMsgIds(const Text& tag, const std::vector<Text>& msgIds,
                                          IMailDataSink* sink, Text& requestID) = 0;

  // Tooltips. All three need IsIndexReady.

  // Sent at once. A new feature starts with the given count; a known one counts up by one.
  virtual bool AddOrIncrementTooltip(const MailTooltipItem_s& tooltip) = 0;
  virtual bool ListAllTooltips(const Text& tag, IMailDataSink* sink, Text& requestID) = 0;
  virtual bool QueryTooltipByFeatureName(const Text& tag, const Text& featureName, IMailDataSink* sink,
                                         Text& requestID) = 0;

  virtual ~IMailData() = default;
};

}  // namespace qoro_data
