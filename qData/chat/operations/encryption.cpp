#include "chat/manager/im_table_mgr.h"
#include "chat/migration/data_migrator.h"
#include "chat/mobile_message_data.h"
#include "platform/files.h"
#include "platform/log.h"
#include "storage/text_util.h"
#include "storage/transaction.h"

namespace qoro_data {
namespace {

constexpr int64_t kMaxMigratedLegacyBytes = 40 << 20;
// From this size on the files are encrypted in the background.
constexpr int64_t kLargeFilesBytes = 100 << 20;

constexpr char kNeedMigrateKey[] = "mm_need_migrate_db";
constexpr char kNeverRemindKey[] = "mm_never_remind_migrate_db";

// One of the three files that an encryption covers.
struct EncryptedFile {
  ChatFile file;
  Text DBEncCtx_s::*source;
  Text DBEncCtx_s::*destination;
  int mode;
  const char* connectionName;
  void (IEncDBCallBack::*report)(const Text&, int);
};

// The message file comes last: while it is missing, NeedToEncryptDB knows that the work is not done.
constexpr EncryptedFile kEncryptedFiles[] = {
    {ChatFile::kLegacy, &DBEncCtx_s::legacySrc, &DBEncCtx_s::legacyDst, 1, "enc_contact_db",
     &IEncDBCallBack::OnContactDBEncrypted},
    {ChatFile::kSyncOnly, &DBEncCtx_s::syncSrc, &DBEncCtx_s::syncDst, 3, "enc_sync_db",
     &IEncDBCallBack::OnSyncDBEncrypted},
    {ChatFile::kMessages, &DBEncCtx_s::asynSrc, &DBEncCtx_s::asynDst, 2, "enc_asyn_db",
     &IEncDBCallBack::OnAsynDBEncrypted},
};

// Chat's Uninit cancels `results`: the host may free the callback when it returns.
class EncDBOperationHandler final : public SQLOperationSink {
 public:
  EncDBOperationHandler(IEncDBCallBack* owner, const EncryptedFile& file, CancelScope& results)
      : owner_(owner), file_(file) {
    Join(results);
  }

  void before_notify(SQLOperation* /*operation*/) override {}
  void notify(SQLOperation* operation) override {
    // The host may open or remove the new file as soon as it hears of it.
    operation->GetConnection()->Close();
    if (owner_)
      (owner_->*file_.report)(operation->GetReqId(), static_cast<EncDBOpeartion*>(operation)->Succeeded());
  }

 private:
  IEncDBCallBack* owner_;
  const EncryptedFile& file_;
};

// Whether any of `found` could not be looked at, with one log line then.
bool AnyUnknown(std::initializer_list<FileContent> found, const char* step) {
  if (std::ranges::find(found, FileContent::kUnknown) == found.end()) return false;
  QLOG(kWarning) << "IMTableMgr::" << step << ", can not look at a db file, keep all db files";
  return true;
}

bool CheckOldFile(const ChatFiles& files, ChatFile file, int64_t maxBytes, IMTableMgrInitParam& params) {
  const FileLook plain = files.Look(file, FileForm::kPlain);
  const FileLook oldKeyed = files.Look(file, FileForm::kOldKey);
  const FileContent encrypted = files.Examine(file, FileForm::kEncrypted);
  if (AnyUnknown({plain.content, oldKeyed.content, encrypted}, "CheckOldFile")) return false;
  const int64_t larger = std::max(plain.size, oldKeyed.size);
  if (encrypted == FileContent::kData || larger == 0 || larger > maxBytes) return false;
  params.needMigrate = 1;
  params.oldDBKeyed = oldKeyed.content == FileContent::kData;
  return true;
}

bool ReadPlainFlag(const ChatFiles& files, const char* key) {
  const Text path = files.Path(ChatFile::kMessages, FileForm::kPlain);
  Text value;
  return ExamineFile(path) == FileContent::kData &&
         FileSettings(OpenForJob("plain_db_ui", {path})).GetValue(key, value) && value == "1";
}

// The store goes on with the plain files while their copies are encrypted.
bool ReplaceSourcesWithCopies(DBEncCtx_s& context) {
  const bool copied = std::ranges::all_of(kEncryptedFiles, [&](const EncryptedFile& file) {
    const Text& source = context.*file.source;
    return CheckpointDatabase(OpenForJob("plain_db_ui", {source})->Handle()) &&
           CopyDBFile(source, BackupPathOf(source));
  });
  for (const EncryptedFile& file : kEncryptedFiles) {
    context.*file.source = BackupPathOf(context.*file.source);
    if (!copied) RemoveDatabase(context.*file.source);
  }
  return copied;
}

// The plain files exported at once. With `migrator`, the copies of the contacts and sync-only files record
// what they were made from: where the encryption is cut short before its end, the host goes on with the plain
// files, and a later start must tell the copy that they have outgrown, and make it again. The message file's
// copy carries the record of its source.
bool ExportCopies(const DBEncCtx_s& context, const DataMigrator* migrator) {
  std::vector<Text> newFiles;
  for (const EncryptedFile& file : kEncryptedFiles) {
    const Text& destination = context.*file.destination;
    if (ExamineFile(destination) != FileContent::kData) newFiles.push_back(destination);
    const Text record = migrator && file.file != ChatFile::kMessages
                            ? migrator->RecordOf(file.file, FileForm::kPlain)
                            : Text();
    if (DoSQLCipherExport({context.*file.source}, {destination, context.key}, record)) continue;
    for (const Text& path : newFiles) RemoveDatabase(path);
    return false;
  }
  return true;
}

}  // namespace

// No step removes or replaces a file under the store's own connections, whose writes would then answer true
// and be gone: the store closes, and takes writes again once the host has opened it on the new files. Also
// where its message file did not open: the contacts file may have.
void CQoroMobileMessageData::CloseIfOpenOn(const ChatFiles& files, ChatFile file, FileForm form) {
  const ChatFiles& open = manager_->Files();
  const Text path = files.Path(file, form);
  if (path.IsEmpty() || open.Path(file, open.CurrentForm()) != path) return;
  QLOG(kWarning) << "IMTableMgr::EncryptDB, the store is open on a db file that goes, close it";
  FinishQueuedWrites();
  Close();
}

bool CQoroMobileMessageData::CheckLegacyDBFileSizes(IMTableMgrInitParam& params) {
  return CheckOldFile(manager_->FilesOf(params), ChatFile::kLegacy, kMaxMigratedLegacyBytes, params);
}

bool CQoroMobileMessageData::CheckAsynFrequentDBFileSizes(IMTableMgrInitParam& params) {
  return CheckOldFile(manager_->FilesOf(params), ChatFile::kMessages, INT64_MAX, params);
}

bool CQoroMobileMessageData::GenEncContactDB(const IMTableMgrInitParam& params) {
  const ChatFiles files = manager_->FilesOf(params);
  const DataMigrator migrator(files);
  const std::optional<FileForm> form = migrator.NewestForm();
  if (!form || OldPartitionsStay(files)) return false;
  const DBFile source = migrator.SourceOf(ChatFile::kLegacy, *form);
  if (*form == FileForm::kPlain && ExamineFile(source.path) == FileContent::kData)
    CloseIfOpenOn(files, ChatFile::kLegacy, FileForm::kPlain);
  // An export of nothing is no copy of the plain file's contacts.
  if (ExamineFile(source.path) != FileContent::kData ||
      !DoSQLCipherExport(source, {files.Path(ChatFile::kLegacy, FileForm::kEncrypted), params.key},
                         migrator.RecordOf(ChatFile::kLegacy, *form))) {
    return false;
  }
  // Only the form that was copied: the files of the old key go once the recent history is copied too.
  if (*form == FileForm::kPlain) {
    files.DeletePlain(ChatFile::kLegacy);
    files.Delete(ChatFile::kIndex, FileForm::kPlain);
  }
  return true;
}

bool CQoroMobileMessageData::GenEncSyncOnlyDB(const IMTableMgrInitParam& params) {
  const ChatFiles files = manager_->FilesOf(params);
  const DataMigrator migrator(files);
  // The form that holds the data, as for the contacts: the old key's file holds the subscribe requests.
  const std::optional<FileForm> form = migrator.NewestForm();
  if (!form || OldPartitionsStay(files)) return false;
  const DBFile source = migrator.SourceOf(ChatFile::kSyncOnly, *form);
  const DBFile encrypted{files.Path(ChatFile::kSyncOnly, FileForm::kEncrypted), params.key};
  const FileContent target = ExamineFile(encrypted.path);
  const FileContent found = ExamineFile(source.path);
  if (AnyUnknown({target, found}, "GenEncSyncOnlyDB") || target == FileContent::kData ||
      found != FileContent::kData)
    return false;
  if (*form == FileForm::kPlain) CloseIfOpenOn(files, ChatFile::kSyncOnly, FileForm::kPlain);
  if (!DoSQLCipherExport(source, encrypted, migrator.RecordOf(ChatFile::kSyncOnly, *form))) return false;
  // With its copy for an encryption in the background, which it holds no more than. The old key's file goes
  // with the recent history's.
  if (*form == FileForm::kPlain) files.DeletePlain(ChatFile::kSyncOnly);
  return true;
}

bool CQoroMobileMessageData::MigrateDataToEncDB(const IMTableMgrInitParam& params) {
  FinishQueuedWrites();
  const DamageChecksElsewhere checks = ChatChecksOnTheIndexWorker();
  const ChatFiles files = manager_->FilesOf(params);
  const bool migrated = !OldPartitionsStay(files) && DataMigrator(files).MigrateDataToEncDB();
  Tables().settings.KVTable().ClearCache();
  return migrated;
}

bool CQoroMobileMessageData::MigrateE2EDataToEncDB(const IMTableMgrInitParam& params) {
  FinishQueuedWrites();
  const bool migrated = DataMigrator(manager_->FilesOf(params)).MigrateE2EDataToEncDB();
  Tables().settings.KVTable().ClearCache();
  return migrated;
}

bool CQoroMobileMessageData::CheckIfHasContectDB(const IMTableMgrInitParam& params) {
  const FileContent found = manager_->FilesOf(params).Examine(ChatFile::kLegacy, FileForm::kPlain);
  if (found == FileContent::kData) return true;
  if (AnyUnknown({found}, "CheckIfHasContectDB")) return false;
  QLOG(kVerbose) << "[IMTableMgr::CheckIfHasEncContectDB], has not contect db";
  return false;
}

bool CQoroMobileMessageData::CheckIfHasEncContectDB(const IMTableMgrInitParam& params) {
  const FileContent found = manager_->FilesOf(params).Examine(ChatFile::kLegacy, FileForm::kEncrypted);
  if (found == FileContent::kData) return true;
  if (AnyUnknown({found}, "CheckIfHasEncContectDB")) return false;
  QLOG(kVerbose) << "[IMTableMgr::CheckIfHasEncContectDB], has not enc contect db";
  return false;
}

bool CQoroMobileMessageData::CheckIfHasAsynFrequentDB(const IMTableMgrInitParam& params) {
  const ChatFiles files = manager_->FilesOf(params);
  const FileContent plain = files.Examine(ChatFile::kMessages, FileForm::kPlain);
  const FileContent encrypted = files.Examine(ChatFile::kMessages, FileForm::kEncrypted);
  return !AnyUnknown({plain, encrypted}, "CheckIfHasAsynFrequentDB") && plain == FileContent::kData &&
         encrypted == FileContent::kData;
}

bool CQoroMobileMessageData::DeleteBackupDB() { return manager_->DeleteBackupDB(); }

bool CQoroMobileMessageData::DeleteOldKeyDBFiles(const IMTableMgrInitParam& params) {
  if (params.keyMode != 1) return true;
  const ChatFiles files = manager_->FilesOf(params);
  // Each goes once its copy holds it as it is: the contacts and the subscribe requests whole, which the
  // encrypted Init copies while these files are there, the messages as the recent history.
  const DataMigrator migrator(files);
  bool kept = false;
  std::vector<ChatFile> copied;
  for (const ChatFile file :
       {ChatFile::kLegacy, ChatFile::kSyncOnly, ChatFile::kMessages, ChatFile::kIndex}) {
    const FileContent found = files.Examine(file, FileForm::kOldKey);
    if (found == FileContent::kMissing || found == FileContent::kEmpty) continue;
    // The index holds nothing that it cannot build again.
    if (found == FileContent::kUnknown ||
        (file != ChatFile::kIndex && migrator.HoldsAsItIs(file, FileForm::kOldKey) != true)) {
      QLOG(kWarning) << "IMTableMgr::DeleteOldKeyDBFiles, an old key db file has no copy as it is, keep it";
      kept = true;
      continue;
    }
    copied.push_back(file);
  }
  for (const ChatFile file : copied) CloseIfOpenOn(files, file, FileForm::kOldKey);
  bool gone = !kept;
  for (const ChatFile file : copied) gone = files.Delete(file, FileForm::kOldKey) && gone;
  return gone;
}

bool CQoroMobileMessageData::SetNeedMigrateDB(bool need) {
  if (!Tables().settings.SetValue(kNeedMigrateKey, need ? "1" : "0")) return false;
  runner_.Flush();
  return true;
}

bool CQoroMobileMessageData::GetNeedMigrateDB(const IMTableMgrInitParam& params) {
  return ReadPlainFlag(manager_->FilesOf(params), kNeedMigrateKey);
}

bool CQoroMobileMessageData::SetNeverRemindMigrateDB(bool never) {
  return Tables().settings.SetValue(kNeverRemindKey, never ? "1" : "0");
}

bool CQoroMobileMessageData::GetNeverRemindMigrateDB(const IMTableMgrInitParam& params) {
  return ReadPlainFlag(manager_->FilesOf(params), kNeverRemindKey);
}

bool CQoroMobileMessageData::NeedToEncryptDB(const IMTableMgrInitParam& params) {
  const ChatFiles files = manager_->FilesOf(params);
  const FileLook plainContacts = files.Look(ChatFile::kLegacy, FileForm::kPlain);
  const FileLook encryptedContacts = files.Look(ChatFile::kLegacy, FileForm::kEncrypted);
  const FileLook plainMessages = files.Look(ChatFile::kMessages, FileForm::kPlain);
  const FileLook encryptedMessages = files.Look(ChatFile::kMessages, FileForm::kEncrypted);
  QLOG(kVerbose) << "IMTableMgr::NeedToEncryptDB, unenc_contact_db_size " << plainContacts.size
                 << "v2_enc_contact_db_size " << encryptedContacts.size << "unenc_msg_db_size "
                 << plainMessages.size << "v2_enc_msg_db_size " << encryptedMessages.size;
  // The sizes say too little where a look fails: such a file may be the only good one.
  if (AnyUnknown({plainContacts.content, encryptedContacts.content, plainMessages.content,
                  encryptedMessages.content, files.Examine(ChatFile::kSyncOnly, FileForm::kPlain),
                  files.Examine(ChatFile::kSyncOnly, FileForm::kEncrypted)},
                 "NeedToEncryptDB")) {
    return false;
  }
  if (plainContacts.content != FileContent::kData || plainMessages.content != FileContent::kData)
    return false;
  // A step of the recent history's road moved the sync-only file into its encrypted form: that is the only
  // copy of the requests, and nothing that an encryption left.
  if (files.Examine(ChatFile::kSyncOnly, FileForm::kPlain) != FileContent::kData &&
      files.Examine(ChatFile::kSyncOnly, FileForm::kEncrypted) == FileContent::kData) {
    QLOG(kWarning)
        << "IMTableMgr::NeedToEncryptDB, the sync db file went into its encrypted copy, keep all db files";
    return false;
  }

  // Both sources are still there. Whether the copies are complete only the state says that the host, or the
  // encryption at once, wrote for them: a copy that a failed or killed job left behind has a size too, or
  // none. A new message file that holds a copied recent history is the store itself.
  FinishQueuedWrites();
  const DamageChecksElsewhere checks = ChatChecksOnTheIndexWorker();
  DataMigrator migrator(files);
  const std::optional<bool> vouched = migrator.VouchesForEncryptedFiles();
  if (!vouched) {
    if (migrator.ReplaceDamagedPlainMessages()) return NeedToEncryptDB(params);
    QLOG(kWarning) << "IMTableMgr::NeedToEncryptDB, can not read encState, keep all db files";
    return false;
  }
  // The copy of a recent history, or an encryption that came to its end, made the store that the host
  // writes into now.
  if (encryptedMessages.content == FileContent::kData && *vouched) return false;
  const std::optional<int64_t> read = ReadTwice([&] { return migrator.PlainEncState(); });
  // The encrypted files may be the only good ones. The next start decides again.
  if (!read) {
    if (migrator.ReplaceDamagedPlainMessages()) return NeedToEncryptDB(params);
    QLOG(kWarning) << "IMTableMgr::NeedToEncryptDB, can not read encState, keep all db files";
    return false;
  }
  QLOG(kVerbose) << "IMTableMgr::NeedToEncryptDB, encState " << *read;
  // Whatever is left of a former encryption must not pass for the end of the next one.
  if (*read != 0) {
    const Ref<SQLConnection> plain =
        OpenForJob("sync_msg_db", {files.Path(ChatFile::kMessages, FileForm::kPlain)});
    if (!FileSettings(plain).WriteEncState(0) || !CheckpointDatabase(plain->Handle())) return false;
    Tables().settings.KVTable().ClearCache();
  }
  // In reverse, so that a crash here is taken for one during the encryption. An export that the end of the
  // process cut short leaves its new file, empty or not, with a journal, and nothing else must stay of it:
  // an empty file holds nothing that its journal could give back.
  const auto removed = [&](ChatFile file) {
    const Text path = files.Path(file, FileForm::kEncrypted);
    if (ExamineFile(path) == FileContent::kUnknown) return false;
    RemoveDatabase(path);
    return std::ranges::all_of(std::initializer_list<Text>{path, path + "-wal", path + "-journal"},
                               [](const Text& left) { return ExamineFile(left) == FileContent::kMissing; });
  };
  bool gone = true;
  for (auto file = std::rbegin(kEncryptedFiles); file != std::rend(kEncryptedFiles); ++file)
    gone = gone && removed(file->file);
  return gone;
}

bool CQoroMobileMessageData::GenDBEncCtx(const IMTableMgrInitParam& params, IEncDBCallBack* callback,
                                         uint32_t* doneInPlace, std::vector<Text>* requestIDs) {
  QLOG(kVerbose) << "IMTableMgr::GenDBEncCtx start";
  const ChatFiles files = manager_->FilesOf(params);
  const DataMigrator migrator(files);
  DBEncCtx_s context{.key = params.key, .indexPath = files.Path(ChatFile::kIndex, FileForm::kPlain)};
  if (context.indexPath.IsEmpty() || context.key.IsEmpty() || OldPartitionsStay(files)) return false;
  FinishQueuedWrites();

  int64_t bytes = 0;
  FileContent messages = FileContent::kMissing;
  for (const EncryptedFile& file : kEncryptedFiles) {
    context.*file.source = files.Path(file.file, FileForm::kPlain);
    context.*file.destination = files.Path(file.file, FileForm::kEncrypted);
    const FileLook source = LookAtFile(context.*file.source);
    // A source that cannot be looked at may hold what nothing else holds.
    if (AnyUnknown({source.content, ExamineFile(context.*file.destination)}, "GenDBEncCtx")) return false;
    bytes += source.size;
    if (file.file == ChatFile::kMessages) messages = source.content;
  }
  context.inPlace = bytes < kLargeFilesBytes;
  if (doneInPlace) *doneInPlace = context.inPlace;
  // The export carries the record into the new message file: the state then counts for it alone. In the
  // background the store goes on with the plain files, and what it takes is carried over after the end.
  if (messages == FileContent::kData && !migrator.NoteInPlainSource(!context.inPlace)) return false;

  if (!context.inPlace) {
    if (requestIDs) requestIDs->clear();
    return ReplaceSourcesWithCopies(context) && AsynEncryptDBs(context, callback, requestIDs);
  }
  CloseIfOpenOn(files, ChatFile::kMessages, FileForm::kPlain);
  std::vector<Text> newFiles;
  for (const EncryptedFile& file : kEncryptedFiles) {
    if (ExamineFile(context.*file.destination) != FileContent::kData)
      newFiles.push_back(context.*file.destination);
  }
  if (!ExportCopies(context, &migrator)) return false;
  // The state tells a start after a crash below that the copies are complete, and an encrypted Init then
  // removes the rest. It must be on the disk before the first source goes. A message file that is not there
  // now appears only with it: one that a failed write left would say that no encryption had begun, and keep
  // the encrypted files from every start. With it the note that the encrypted store takes the file over:
  // where a source cannot be removed, a plain Init opens none of them, as what it took would go with them.
  const auto noteTheEnd = [](const Text& path) {
    const Ref<SQLConnection> plain = OpenForJob("sync_msg_db", {path});
    FileSettings settings(plain);
    // Both or neither: an end without the take-over would let a plain Init open the file and take writes
    // that the encrypted Init then removes with it, on the word of the end.
    return RunAllOrNothing(plain->Handle(),
                           [&] {
                             return settings.WriteEncState(kEncStateContactsDone | kEncStateMessagesDone |
                                                           kEncStateCaughtUp) &&
                                    DataMigrator::WriteTakenOver(settings);
                           }) &&
           CheckpointDatabase(plain->Handle());
  };
  const FileContent messagesNow = ExamineFile(context.asynSrc);
  const bool noted = messagesNow == FileContent::kData ? noteTheEnd(context.asynSrc)
                                                       : messagesNow != FileContent::kUnknown &&
                                                             ReplaceDatabase(context.asynSrc, noteTheEnd);
  if (!noted) {
    // Neither the end nor the take-over that came with it may stay beside copies that go: the next start
    // would take the plain files for copied, and remove them. Where that cannot be undone, the copies, which
    // are whole, stay with it.
    bool undone = true;
    if (messagesNow == FileContent::kData) {
      const Ref<SQLConnection> plain = OpenForJob("sync_msg_db", {context.asynSrc});
      FileSettings settings(plain);
      undone = RunAllOrNothing(plain->Handle(), [&] {
        return DataMigrator::ClearTakenOver(settings) && settings.WriteEncState(0);
      });
    }
    if (undone) {
      for (const Text& path : newFiles) RemoveDatabase(path);
    }
    return false;
  }
  Tables().settings.KVTable().ClearCache();
  // The message file last, as it holds the state: while a source that could not be removed stays, so does
  // it, and on its word the encrypted Init removes them all.
  const auto removed = [](const Text& path) {
    RemoveDatabase(path);
    return ExamineFile(path) == FileContent::kMissing;
  };
  if (removed(context.indexPath) && removed(context.legacySrc) && removed(context.syncSrc))
    RemoveDatabase(context.asynSrc);
  return true;
}

bool CQoroMobileMessageData::ExportDBsWithSQLCipher(const DBEncCtx_s& context) {
  return ExportCopies(context, nullptr);
}

bool CQoroMobileMessageData::AsynEncryptDBs(const DBEncCtx_s& context, IEncDBCallBack* callback,
                                            std::vector<Text>* requestIDs) {
  if (!encryptionRunner_) {
    encryptionRunner_ = std::make_unique<SQLOperationRunnerImp>(RunnerKind::kChatEncryption);
    encryptionRunner_->Init();
  }
  return std::ranges::all_of(kEncryptedFiles, [&](const EncryptedFile& file) {
    const Text& destination = context.*file.destination;
    Text requestID;
    if (!PostEncDBOperation(file.mode, OpenForJob(file.connectionName, {destination, context.key}).get(),
                            context.*file.source, destination, context.key,
                            ulk::make_ref<EncDBOperationHandler>(callback, file, callbacks_), requestID)) {
      return false;
    }
    if (requestIDs) requestIDs->push_back(requestID);
    return true;
  });
}

bool CQoroMobileMessageData::SetDBEncState(int64_t state) {
  if (!Tables().settings.SetDBEncState(state)) return false;
  runner_.Flush();
  return true;
}

bool CQoroMobileMessageData::GetDBEncState(int64_t* state) {
  return state && Tables().settings.GetDBEncState(*state);
}

void CQoroMobileMessageData::CreateMessageTmpTable() {
  Tables().tmpMessages.Attach(manager_->MessageHandles());
}

bool CQoroMobileMessageData::IsDBPassPhraseCorrect(const IMTableMgrInitParam& params,
                                                   const SecretText& passphrase) {
  const Text path = manager_->FilesOf(params).Path(ChatFile::kMessages, FileForm::kEncrypted);
  if (path.IsEmpty()) {
    QLOG(kInfo) << "IMTableMgr::IsDBPassPhraseCorrect can't get db path!";
    return false;
  }
  QLOG(kInfo) << "IMTableMgr::IsDBPassPhraseCorrect db path:" << kMasked;
  if (const FileContent found = ExamineFile(path); found != FileContent::kData) {
    // A file that cannot be looked at may be there, and a wrong key would take it for damaged.
    if (found == FileContent::kUnknown) return false;
    QLOG(kInfo)
        << "IMTableMgr::IsDBPassPhraseCorrect db file does not exist, consider the pass phrase as correct";
    return true;
  }
  const Ref<SQLConnection> probe = OpenForJob("sync_msg_db", {path, passphrase});
  QLOG(kInfo) << "IMTableMgr::IsDBPassPhraseCorrect db can open:" << probe->IsOpen()
              << " corrupted:" << probe->IsCorrupted();
  const bool correct = IsUsable(probe);
  QLOG(kInfo) << "IMTableMgr::IsDBPassPhraseCorrect result:" << correct;
  return correct;
}

}  // namespace qoro_data
