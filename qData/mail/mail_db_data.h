/*
 * Ties the mail store's interface to one table manager, which owns the connections and tables, and
 * one runner, which carries out the queued operations. Init closes what was open, starts a new
 * runner and only then opens the file, because the opening itself posts work to that runner.
 * Closing goes the other way: queued and kept writes are dealt with, the runner stops, and the
 * connections go last. Before the first Init there is no runner, and the calls that only forward
 * to it do nothing.
 */
#pragma once

#include "mail/mail_table_mgr.h"
#include "qdata/mail/mail_data.h"
#include "storage/data_object.h"
#include "storage/runner/runner.h"
#include "storage/store_registry.h"

namespace qoro_data {

// Its database follows the host's Init, so it has no use for the data events. The operations on the tables
// are in operations/, by topic.
class MailDBData final : public IMailData, public DataObject, private SQLStore {
 public:
  // Opens nothing: it makes the shared error sink and registers the store, while runner_ stays
  // null until Init.
  MailDBData();
  // Closes as TermAtUninit does, while all members still exist, since the closing may open files
  // again to run their kept writes.
  ~MailDBData() override;

  // Ends in "/".
  void SetRootDir(const Text& folder) { manager_.SetRootDir(folder); }

  // Drives recovery as well as upkeep: after damage, Init may send the index repair to the worker
  // and return with no file open, and a later beat then opens it.
  void HeartBeat() override;
  // Runs kept writes and drops the connections like Term, but resets the runner instead of ending
  // it.
  void Reset() override;
  // Kept writes whose file cannot be told sound or damaged in about an ordinary call stay for the next Init
  // of that file.
  void Term() override;
  // Term for good, as the module's Uninit ends the store: kept writes have no later Init to wait for, so the
  // check that decides whether they run again may read the whole file.
  void TermAtUninit();
  void Flush() override;
  void NotifyAppInActive() override;
  SQLConnectionMgr* GetMailTableMgr() override { return &manager_; }
  // Null before the first Init. Every Init, and every file that TermAtUninit opens again, replaces
  // the runner, so a pointer held across either one dangles.
  SQLOperationRunner* GetSQLOperationRunner() override { return runner_.get(); }
  SQLOperationSink* GetSQLiteErrorHandler() override { return errorSink_.get(); }
  // The same runner as for the ordinary tables, so index work and table work share it.
  SQLOperationRunner* GetIndexSQLOperationRunner() override { return runner_.get(); }
  // Returns true whatever became of the file, so the result does not tell whether it opened. A
  // file that the passphrase does not open may be deleted and made anew; IsDbPassphraseCorrect can
  // be asked beforehand.
  bool Init(const Text& subFolder, const Text& email, const Text& userId,
            const SecretText& passphrase) override;
  // Tries the file on a connection of its own and leaves the open one alone. True also when there
  // is no file with data yet, false when the file cannot be examined. It still prepares the path:
  // folders are created and older databases removed.
  bool IsDbPassphraseCorrect(const Text& subFolder, const Text& email, const Text& userId,
                             const SecretText& passphrase) override;
  Text GetMailFolder(bool withAccountFolder) override { return manager_.GetMailFolder(withAccountFolder); }
  Text GetMailDBFileName() override { return manager_.FileName(); }
  // Works for any account, but within the subfolder of the last one set. Empty when email and user
  // id do not form a valid folder name.
  Text GetAccountMailFolder(const Text& userId, const Text& email) override;
  bool AddMails(const std::vector<MailItem_s>& mails, const std::vector<MailContentItem_s>& contents,
                const std::vector<MailAttachmentItem_s>& attachments) override;
  bool UpdateMailLabelsAndHistory(const std::vector<MailLabelUpdate_s>& updates) override;
  bool UpdateMailCalendarInfo(const Text& msgQid, int32_t calendarType, const Text& calendarId) override;
  bool DeleteMails(const std::vector<Text>& msgQids) override;
  bool UpdateMailLabels(const std::map<Text, std::set<Text>>& labelsByMsgQid) override;
  bool UpdateMailDraftIds(const std::map<Text, Text>& draftIdsByMsgQid) override;
  bool UpdateMail(const MailItem_s& mail, const Text& body,
                  const std::vector<MailAttachmentItem_s>& attachments) override;
  bool UpdateMailDraftIdAndDate(const Text& msgQid, const Text& draftId,
                                const int64_t& internalDate) override;
  bool UpdateMailHistoryIds(const std::map<Text, Text>& historyIdsByMsgQid) override;
  bool UpdateMailExtraData(const std::unordered_map<Text, Text>& extraDataByMsgQid) override;
  bool AddLabels(const std::vector<MailLabelItem_s>& labels) override;
  bool AsyncGetAllLabels(IMailDataSink* sink, const Text& tag) override;
  bool DeleteLabels(const std::vector<Text>& labelIds) override;
  // Goes through AddLabels, so a change to how that stores a label changes updates too.
  bool UpdateLabels(const std::vector<MailLabelItem_s>& labels) override { return AddLabels(labels); }
  bool GetMailsByThreadQids(const std::vector<Text>& threadQids, std::vector<MailItem_s>& out) override;
  bool GetMailsByThreadQid(const Text& threadQid, std::vector<MailItem_s>& out) override;
  bool AsyncGetMailsByThreads(const std::list<Text>& threadIDs, bool byQid, int32_t value,
                              IMailDataSink* sink, Text& requestID) override;
  bool AsyncGetThreadsByMsgIds(const std::vector<Text>& msgIds, int32_t value, IMailDataSink* sink,
                               Text& requestID) override;
  bool AsyncGetMessages(const std::list<Text>& messageIDs, bool byQid, int32_t value, IMailDataSink* sink,
                        Text& requestID) override;
  bool AsyncGetMailCount(IMailDataSink* sink, Text& requestID) override;
  bool AsyncGetExpiredMessages(int64_t time, IMailDataSink* sink, Text& requestID) override;
  bool GetKeyValue(const Text& key, Text& value, const Text& section) override;
  bool GetAllKeyValues(std::vector<MailKVItem_s>& out) override;
  bool SelectAllValuesInSection(const Text& section, std::vector<MailKVItem_s>& out) override;
  bool SetKeyValue(const Text& key, const Text& value, const Text& section) override;
  bool DeleteKeyValue(const Text& key, const Text& section) override;
  bool DeleteSendItems(const std::vector<Text>& msgQids) override;
  bool AddSendItems(const std::vector<MailSendItem_s>& items) override;
  bool GetAllSendItems(std::vector<MailSendItem_s>& out) override;
  bool GetAttachments(const std::vector<Text>& msgQids, std::vector<MailAttachmentItem_s>& out) override;
  bool UpdateAttachmentDownloadStatus(const Text& msgQid, const Text& attachmentId, const Text& filePath,
                                      bool isDownloadComplete) override;
  bool UpdateAttachmentExtraJson(const Text& msgQid, const Text& attachmentId,
                                 const Text& extraJsonData) override;
  bool ReplaceAttachmentId(const Text& msgQid, const Text& oldAttachmentId, const Text& newAttachmentId,
                           const Text& attIndex) override;
  bool AsyncGetAttachments(const Text& tag, const std::vector<Text>& msgQids, IMailDataSink* sink) override;
  bool AddAttachments(const std::vector<MailAttachmentItem_s>& attachments) override;
  bool GetMailContents(const std::vector<Text>& msgQids, std::vector<MailContentItem_s>& out) override;
  bool AsyncGetMailContents(const Text& tag, const std::vector<Text>& msgQids, IMailDataSink* sink) override;
  bool AsyncGetEncryptBody(const std::vector<Text>& tags, const std::vector<Text>& msgQids,
                           IMailDataSink* sink) override;
  bool GetMailPlainTexts(const std::vector<Text>& msgQids, std::vector<MailContentItem_s>& out) override;
  bool AsyncGetMailPlainTexts(const Text& tag, const std::vector<Text>& msgQids,
                              IMailDataSink* sink) override;
  bool SearchMailIndex(const MailSearchParam_s& search, Text& requestID, IMailDataSink* sink) override;
  bool AddCalendarEvent(const MailCalendarEventItem_s& event) override;
  bool GetCalendarEvent(const Text& calId, MailCalendarEventItem_s& out) override;
  bool AsyncGetCalendarEvent(const Text& calId, IMailDataSink* sink, Text& requestID) override;
  void GetTrimmedMessages(std::set<Text>& out) override;
  void DeleteAllTrimmedMessages() override;
  // Can still be false after Init: the tokenizer is registered by a posted operation, and only its
  // result makes the index ready. Detaching the tables sets it back to false.
  bool IsIndexReady() override { return manager_.IsIndexReady(); }
  bool AddRecentContacts(const std::vector<MailContactItem_s>& contacts) override;
  bool AsyncSearchRecentContacts(const Text& tag, const Text& text, IMailDataSink* sink,
                                 Text& requestID) override;
  bool AddStickers(const std::vector<MailStickerItem_s>& stickers) override;
  bool UpdateSticker(const MailStickerItem_s& sticker) override;
  bool DeleteStickers(const std::vector<Text>& stickerIds) override;
  bool DeleteStickersByMsgIds(const std::vector<Text>& msgIds) override;
  bool DeleteSticker(const Text& stickerId) override;
  bool SearchStickers(const Text& tag, const MailStickerSearchParam_s& search, IMailDataSink* sink,
                      Text& requestID) override;
  bool AsyncGetStickerIdsByMsgIds(const Text& tag, const std::vector<Text>& msgIds, IMailDataSink* sink,
                                  Text& requestID) override;
  bool AddOrIncrementTooltip(const MailTooltipItem_s& tooltip) override;
  bool ListAllTooltips(const Text& tag, IMailDataSink* sink, Text& requestID) override;
  bool QueryTooltipByFeatureName(const Text& tag, const Text& featureName, IMailDataSink* sink,
                                 Text& requestID) override;

 private:
  // These four forward to the public getters, so the registered store and the host get the same
  // objects.
  SQLConnectionMgr* StoreConnections() override { return GetMailTableMgr(); }
  SQLOperationRunner* StoreRunner() override { return GetSQLOperationRunner(); }
  SQLOperationRunner* StoreIndexRunner() override { return GetIndexSQLOperationRunner(); }
  SQLOperationSink* StoreErrorSink() override { return GetSQLiteErrorHandler(); }

  // The table objects live as long as manager_; opening a file only attaches handles to them, and
  // closing detaches these again.
  MailTables& Tables() { return manager_.Tables(); }
  // Destroys the previous runner, so Init and Close call it only after that one has been ended.
  void StartRunner();
  void Close(bool atUninit);
  // Uses runner_ without a test, so callers check or start it first. It must run before the runner
  // ends and the manager resets.
  void RunKeptWrites(bool atUninit);

  MailTableMgr manager_;
  // Declared after manager_ and so destroyed before it, while the tables and connections that its
  // operations use still exist.
  std::unique_ptr<SQLOperationRunner> runner_;
  const Ref<SQLOperationSink> errorSink_;
  // Last on purpose: it is built once the members above exist and destroyed before them, so the
  // registration never outlives what it leads to.
  StoreRegistration registration_{DBType::kMail, this};
};

}  // namespace qoro_data
