#include "chat/manager/im_table_mgr.h"

#include <algorithm>
#include <array>

#include "chat/migration/data_migrator.h"
#include "platform/log.h"
#include "storage/runner/runner.h"
#include "storage/runner/submit.h"

namespace qoro_data {
namespace {

constexpr std::chrono::seconds kBackupGrace{4};
// A damaged main file, then a damaged partition. More means that new files are damaged too.
constexpr int kMaxNestedRepairs = 2;
constexpr size_t kSessionsPerDelete = 100;

DBHandles HandlesOf(const ConnectionPair& file) {
  return file.SyncHandle() && HandleOf(file.worker) ? DBHandles{HandleOf(file.worker), file.SyncHandle()}
                                                    : DBHandles{};
}

// A plain sync-only file that may hold what no encrypted one does yet. The export of GenEncSyncOnlyDB goes
// only into a file that is not there, so a new one would keep it out for good.
bool SyncOnlyAwaitsItsCopy(const ChatFiles& files) {
  if (files.CurrentForm() == FileForm::kPlain) return false;
  const FileContent plain = files.Examine(ChatFile::kSyncOnly, FileForm::kPlain);
  if (plain == FileContent::kMissing || plain == FileContent::kEmpty ||
      files.Examine(ChatFile::kSyncOnly, FileForm::kEncrypted) == FileContent::kData) {
    return false;
  }
  QLOG(kWarning) << "[IMTableMgr::Init] the plain sync only db is not copied yet, open no enc sync only db";
  return true;
}

// Whether a plain `file` went into an encrypted one, of either key mode (`keyStore` names the account's files
// in key mode 1): a new plain file in its place would take writes that no later step carries over, and its
// copy would then stand for the first one's. None when a look fails.
std::optional<bool> MovedOn(const ChatFiles& files, const ChatFiles& keyStore, ChatFile file) {
  const FileContent plain = files.Examine(file, FileForm::kPlain);
  if (plain == FileContent::kUnknown) return std::nullopt;
  if (plain == FileContent::kData && file != ChatFile::kMessages) return false;
  bool known = true;
  for (const FileContent copy :
       {files.Examine(file, FileForm::kOldKey), keyStore.Examine(file, FileForm::kEncrypted)}) {
    if (copy == FileContent::kData) {
      // A plain message file that an encrypted store has opened beside stays only until the heart beat
      // removes it: what a plain store wrote into it would go with it.
      return plain == FileContent::kData ? DataMigrator(files).TakenOver() : std::optional(true);
    }
    known = known && copy != FileContent::kUnknown;
  }
  if (plain == FileContent::kData) return false;
  return known ? std::optional(false) : std::nullopt;
}

// The same for a start in key mode 0 with the old key, whose files went into those of key mode 1 (`keyStore`,
// which knows them by the old key). Its message file stays until the heart beat after the copy of the recent
// history removes it.
std::optional<bool> OldKeyMovedOn(const ChatFiles& files, const ChatFiles& keyStore, ChatFile file) {
  const FileContent old = files.Examine(file, FileForm::kOldKey);
  if (old == FileContent::kUnknown) return std::nullopt;
  if (old == FileContent::kData && file != ChatFile::kMessages) return false;
  const FileContent copy = keyStore.Examine(file, FileForm::kEncrypted);
  if (copy == FileContent::kUnknown) return std::nullopt;
  if (copy != FileContent::kData) return false;
  return old == FileContent::kData ? DataMigrator(keyStore).TakenOver(FileForm::kOldKey)
                                   : std::optional(true);
}

}  // namespace

void IMTableMgr::SetDataDirectory(Text directory) {
  dataDirectory_ = std::move(directory);
  if (!messages_.sync) files_ = FilesOf({});
}

DBHandles IMTableMgr::MessageHandles() const { return HandlesOf(messages_); }

DamageChecksElsewhere ChatChecksOnTheIndexWorker() {
  return ChecksOnThreadOf(Route{.onIndexRunner = true}.Runner(), kCheckApartWait);
}

bool IMTableMgr::ReInit(const IMTableMgrInitParam& params) {
  // First, since `params` may be the kept ones.
  ChatFiles files = FilesOf(params);
  ResetState();
  files_ = std::move(files);
  // Before the tables are attached, so that no write of another thread finds them without their places.
  usesPartitions_ = files_.Params().enablePartitionDB && PartitionDatabaseMgr::HasStartedBefore(files_);
  return Init();
}

bool IMTableMgr::Init() {
  // A check of a file may read it whole. Those of old files and of marked connections share about as long as
  // an ordinary call on the host's thread; what they could not tell by then stays, and a later heart beat
  // or Init asks again.
  const DamageChecksElsewhere checks = ChatChecksOnTheIndexWorker();
  // Encrypted files beside a plain message file may be what an interrupted encryption left, or be made for
  // another key mode: what the host wrote into them would be lost when the next start encrypts again.
  if (files_.Params().encrypted && DataMigrator(files_).VouchesForEncryptedFiles() != true) {
    QLOG(kWarning) << "[IMTableMgr::Init] nothing vouches for the enc db files beside the plain msg db, keep "
                      "all plain db files";
    files_ = FilesOf({});
    return false;
  }
  if (files_.Params().encrypted &&
      // The old message file says first that this store takes it over: no old store opens beside a copy
      // that says it is in use, and takes writes that the next start would then leave behind. What it took
      // after its keys were copied is carried over then, before this store writes any of its own.
      !(CopyWhatAwaitsItsCopy(ChatFile::kLegacy) && CopyWhatAwaitsItsCopy(ChatFile::kSyncOnly) &&
        DataMigrator(files_).NoteTakenOver() && DataMigrator(files_).CarryKeysAndSettings() &&
        DataMigrator(files_).TakeCopyIntoUse(ChatFile::kLegacy) &&
        DataMigrator(files_).TakeCopyIntoUse(ChatFile::kSyncOnly))) {
    files_ = FilesOf({});
    return false;
  }
  // The plain store after its files went into encrypted ones, and likewise the store of the old key in key
  // mode 0 after its files went into those of key mode 1: without a message file it is no store, and a new
  // contacts or sync-only file would keep what it takes from the copies.
  if (const bool plain = !files_.Params().encrypted; plain || files_.Params().keyMode != 1) {
    IMTableMgrInitParam keyMode1 = files_.Params();
    keyMode1.keyMode = 1;
    if (!plain) keyMode1.oldKey = keyMode1.key;
    const ChatFiles keyStore = FilesOf(keyMode1);
    const auto movedOn = [&](ChatFile file) {
      return plain ? MovedOn(files_, keyStore, file) : OldKeyMovedOn(files_, keyStore, file);
    };
    if (movedOn(ChatFile::kMessages) != false) {
      QLOG(kWarning)
          << (plain ? "[IMTableMgr::Init] the plain msg db went into an enc one, open no plain db"
                    : "[IMTableMgr::Init] the old key's msg db went into a key mode 1 one, open no db");
      files_ = FilesOf({});
      return false;
    }
    skipLegacy_ = movedOn(ChatFile::kLegacy) != false;
    skipSyncOnly_ = movedOn(ChatFile::kSyncOnly) != false;
  }
  indexNeedsRebuild_ = files_.NeedRebuildIndexDB();
  OpenConnections();
  // Before anything is copied into the files. A repair needs the settings, and ends in a whole Init of its
  // own.
  tables_.settings.Attach(MessageHandles());
  if (files_.Params().encrypted) DataMigrator::NoteInUse(tables_.settings);
  if (RepairOnce()) return true;

  tables_.AttachMessageDB(MessageHandles());
  tables_.AttachLegacyDB(HandlesOf(legacy_), files_.Params().idKind);
  tables_.AttachSyncOnlyDB(HandleOf(syncOnly_));
  if (indexNeedsRebuild_) tables_.settings.SetHasIndexContact(0);
  FinishQueuedWrites();

  const bool migrated = !files_.Params().encrypted || FinishMigration();
  // The first start of the partitions notes which sessions live in the message file, so it waits for the last
  // copy.
  if (files_.Params().enablePartitionDB && (migrated || PartitionDatabaseMgr::HasStartedBefore(files_))) {
    InitPartitionDBMgr();
  }
  RepairOnce();
  return true;
}

// A host may skip GenEncContactDB or GenEncSyncOnlyDB, take them late, or a look may have failed when it
// asked: a new file would then keep the old rows out for good, as their export goes only into a file that is
// not there. And a source may have taken writes after its copy, while the host went on with it: its copy is
// made again, before anything opens it. False while that cannot be told, or the copy failed for a moment; a
// source that no fresh connection reads as a database is not waited for.
bool IMTableMgr::CopyWhatAwaitsItsCopy(ChatFile file) {
  const FileContent target = files_.Examine(file, FileForm::kEncrypted);
  if (target == FileContent::kUnknown) return false;
  const DataMigrator migrator(files_);
  std::optional<FileForm> form = migrator.NewestForm();
  if (!form) return false;
  DBFile source = migrator.SourceOf(file, *form);
  FileContent content = ExamineFile(source.path);
  // Init's own parameters need not say which form the host's checks found: where no plain file is, that of
  // the old key is the only copy.
  if (content == FileContent::kMissing && *form == FileForm::kPlain && files_.Params().keyMode == 1 &&
      !files_.Params().oldKey.IsEmpty()) {
    form = FileForm::kOldKey;
    source = migrator.SourceOf(file, *form);
    content = ExamineFile(source.path);
  }
  if (content == FileContent::kUnknown) return false;
  if (content != FileContent::kData || OldPartitionsStay(files_)) return true;
  bool over = false;
  if (target == FileContent::kData) {
    const std::optional<bool> behind = migrator.CopyIsBehind(file, *form);
    // Damage of a source costs its copy nothing: the source cannot be read again, and goes as it was about
    // to.
    if (!behind && DamageChecksElsewhere::CheckHere(source) == FileHealth::kDamaged) return true;
    if (!behind) {
      QLOG(kWarning)
          << "[IMTableMgr::Init] can not tell whether an old db file changed after its copy, keep it";
      return false;
    }
    if (!*behind) {
      if (*form == FileForm::kPlain) migrator.RecordCopyInTheBackground(file);
      return true;
    }
    QLOG(kInfo) << "[IMTableMgr::Init] an old db file changed after its copy, copy it again";
    over = true;
  } else {
    QLOG(kInfo) << "[IMTableMgr::Init] an old db file has no enc copy yet, copy it";
  }
  if (DoSQLCipherExport(source, {files_.Path(file, FileForm::kEncrypted), files_.Params().key},
                        migrator.RecordOf(file, *form), over)) {
    return true;
  }
  return DamageChecksElsewhere::CheckHere(source) == FileHealth::kDamaged;
}

void IMTableMgr::OpenConnections() {
  const EncParam key = files_.CurrentKey();
  const Text prefix = key.encrypted ? "enc_" : "";
  if (const Text path = files_.Path(ChatFile::kLegacy, files_.CurrentForm());
      !path.IsEmpty() && !skipLegacy_) {
    legacy_ = {prefix + "legacy_db", prefix + "legacy_asyn_db", path, key};
    QLOG(kInfo) << "[IMTableMgr::Init] init  contact db conn:" << DescribeConnection(legacy_.sync.get())
                << ", contact db asyn conn:" << DescribeConnection(legacy_.worker.get())
                << ", is enc:" << key.encrypted;
  }
  if (const Text path = files_.Path(ChatFile::kMessages, files_.CurrentForm()); !path.IsEmpty()) {
    messages_ = {prefix + "sync_msg_db", prefix + "asyn_msg_db", path, key};
    QLOG(kInfo) << "[IMTableMgr::Init] init db thr conn:" << DescribeConnection(messages_.worker.get())
                << ", init ui thr conn:" << DescribeConnection(messages_.sync.get())
                << ", is enc:" << key.encrypted;
  }
  if (const Text path = files_.Path(ChatFile::kSyncOnly, files_.CurrentForm());
      !path.IsEmpty() && !skipSyncOnly_ && !SyncOnlyAwaitsItsCopy(files_)) {
    syncOnly_ = ulk::make_ref<SQLConnection>("sync_only_db", path,
                                             SQLConnection::Options{SyncType::kNormal, false, key});
    QLOG(kInfo) << "[IMTableMgr::Init] init sync only conn:" << DescribeConnection(syncOnly_.get());
  }
}

bool IMTableMgr::RepairOnce() {
  if (nestedRepairs_ == kMaxNestedRepairs) return false;
  {
    // A check may read a whole file. That read runs behind the index's worker, which Init does not wait for,
    // and a heart beat repairs once it has told; a repair now would lose that answer.
    const DamageChecksElsewhere checks = ChatChecksOnTheIndexWorker();
    if (!CheckDBCorrupted() || checks.Awaited()) return false;
  }
  FinishQueuedWrites();
  ++nestedRepairs_;
  const bool repaired = DBHealthCheck();
  --nestedRepairs_;
  return repaired;
}

// False while the old message file still holds something that the new one lacks. An old file goes only on
// the word of what was noted after its copy: the recent history's note in the new file, or the state that the
// host, or the encryption at once, wrote into the plain message file.
bool IMTableMgr::FinishMigration() {
  if (!messages_.IsUsable()) return false;
  DataMigrator migrator(files_);
  const DataMigrator::Split split = DataMigrator::SplitOf(tables_.settings);
  bool complete =
      split != DataMigrator::Split::kPending || migrator.CopyRecentHistory(tables_.settings, messages_);
  FinishQueuedWrites();
  bool oldFileCopied = complete && split != DataMigrator::Split::kNone;

  const FileContent plain = files_.Examine(ChatFile::kMessages, FileForm::kPlain);
  if (plain == FileContent::kUnknown) return false;
  if (plain == FileContent::kMissing || plain == FileContent::kEmpty) RemoveCopyForTheBackground(migrator);
  if (plain == FileContent::kData) {
    // As NeedToEncryptDB has it: anything less is encrypted again from the plain files.
    const std::optional<bool> ended = migrator.EncryptionEndedIn(tables_.settings);
    if (!ended) {
      QLOG(kWarning)
          << "[IMTableMgr::FinishMigration] can not read enc state of plain db, keep all plain db files";
      return false;
    }
    if (*ended) {
      bool othersGone = files_.DeletePlain(ChatFile::kLegacy);
      othersGone = files_.Delete(ChatFile::kIndex, FileForm::kPlain) && othersGone;
      othersGone = files_.DeletePlain(ChatFile::kSyncOnly) && othersGone;
      complete = complete && migrator.CopyMessagesSavedDuringEncryption(messages_);
      // The message file holds the state, on whose word the next start removes what stayed.
      oldFileCopied = complete && othersGone;
    } else {
      // Nothing says that the new files are complete: the partitions must not take them for whole yet.
      complete = complete && oldFileCopied;
    }
  }
  if (oldFileCopied) backupTime_ = Dvn::Time::MM_Now();
  RemoveCopiedPlainFiles(migrator);
  return complete;
}

// A plain message file that went as damaged, or whose removal a start did not finish, may leave the copy that
// an encryption in the background read: the message file that records that file holds it whole.
void IMTableMgr::RemoveCopyForTheBackground(const DataMigrator& migrator) {
  const Text copy = BackupPathOf(files_.Path(ChatFile::kMessages, FileForm::kPlain));
  if (ExamineFile(copy) != FileContent::kData ||
      migrator.HoldsWholeCopyOf(tables_.settings, ChatFile::kMessages, FileForm::kPlain) != true) {
    return;
  }
  QLOG(kInfo) << "[IMTableMgr::FinishMigration] remove the copy of the plain msg db that the enc one holds";
  RemoveDatabase(copy);
}

bool IMTableMgr::PlainCompanionsGone() const {
  return std::ranges::all_of(std::array{ChatFile::kLegacy, ChatFile::kIndex, ChatFile::kSyncOnly},
                             [&](ChatFile file) {
                               const FileContent left = files_.Examine(file, FileForm::kPlain);
                               return left == FileContent::kMissing || left == FileContent::kEmpty;
                             });
}

// A start that ended between the export of a plain file and its removal leaves it; the record in its copy
// lets it go now.
void IMTableMgr::RemoveCopiedPlainFiles(const DataMigrator& migrator) {
  const std::pair<ChatFile, sqlite3*> copies[] = {{ChatFile::kLegacy, legacy_.SyncHandle()},
                                                  {ChatFile::kSyncOnly, HandleOf(syncOnly_)}};
  for (const auto& [file, handle] : copies) {
    // The plain index goes with the contacts, after them.
    const bool left = files_.Examine(file, FileForm::kPlain) != FileContent::kMissing ||
                      (file == ChatFile::kLegacy &&
                       files_.Examine(ChatFile::kIndex, FileForm::kPlain) != FileContent::kMissing);
    if (!handle || !left) continue;
    CQoroKVDBProvider settings;
    settings.Attach({.sync = handle});
    if (!migrator.HoldsPlainWhole(settings, file)) continue;
    if (files_.DeletePlain(file) && file == ChatFile::kLegacy)
      files_.Delete(ChatFile::kIndex, FileForm::kPlain);
  }
}

// The old key's message file and index go with the copy of the recent history. Its contacts and sync-only
// file go only on the records in their copies: without one they are the only copy. False while one that may
// go stays.
bool IMTableMgr::RemoveCopiedOldKeyFiles(const DataMigrator& migrator) {
  if (files_.Params().keyMode != 1) return true;
  bool gone = files_.Delete(ChatFile::kMessages, FileForm::kOldKey);
  gone = files_.Delete(ChatFile::kIndex, FileForm::kOldKey) && gone;
  const std::pair<ChatFile, sqlite3*> copies[] = {{ChatFile::kLegacy, legacy_.SyncHandle()},
                                                  {ChatFile::kSyncOnly, HandleOf(syncOnly_)}};
  for (const auto& [file, handle] : copies) {
    if (!handle || files_.Examine(file, FileForm::kOldKey) == FileContent::kMissing) continue;
    CQoroKVDBProvider settings;
    settings.Attach({.sync = handle});
    // A record that cannot be read now is asked again at the next start.
    const std::optional<bool> copied = migrator.HoldsWholeCopyOf(settings, file, FileForm::kOldKey);
    if (copied != false) gone = copied && files_.Delete(file, FileForm::kOldKey) && gone;
  }
  return gone;
}

bool IMTableMgr::DeleteBackupDB() {
  if (!backupTime_ || Dvn::Time::MM_Now() - *backupTime_ < kBackupGrace) return false;
  // The copies must not be in the operating system's cache alone when their source goes.
  if (!CheckpointDatabase(messages_.SyncHandle())) return false;
  // Only the form that was copied, and a plain file whose encryption into the old key's files came to its
  // end. A note of an earlier version names none: it read what oldDBKeyed said.
  const DataMigrator migrator(files_);
  using CopiedFrom = DataMigrator::CopiedFrom;
  const CopiedFrom copied = migrator.CopiedForm(tables_.settings);
  if (copied == CopiedFrom::kUnknown) {
    QLOG(kWarning) << "[IMTableMgr::DeleteBackupDB] can not read what was copied, keep the old db files";
    return false;
  }
  bool plainGone = false;
  if (copied == CopiedFrom::kNoRecord) {
    plainGone = files_.DeletePlain(ChatFile::kMessages);
  } else if (migrator.HoldsPlainWhole(tables_.settings, ChatFile::kMessages)) {
    // The plain contacts and sync-only file go on the records in their own copies, and stay, as the only
    // copy, while they have none.
    RemoveCopiedPlainFiles(migrator);
    if (copied == CopiedFrom::kOldKey) {
      // The plain files were encrypted whole into the old key's, as the state in the plain message file says,
      // so that state is what lets them go: it goes after them.
      files_.DeletePlain(ChatFile::kLegacy);
      files_.DeletePlain(ChatFile::kSyncOnly);
    }
    // The index holds message texts: it goes with the message file, whatever became of the contacts.
    const bool indexGone = files_.Delete(ChatFile::kIndex, FileForm::kPlain);
    plainGone = (copied == CopiedFrom::kPlain || PlainCompanionsGone()) && indexGone &&
                files_.DeletePlain(ChatFile::kMessages);
  } else {
    plainGone = files_.Examine(ChatFile::kMessages, FileForm::kPlain) == FileContent::kMissing;
  }
  const bool oldKeyGone = copied == CopiedFrom::kPlain || RemoveCopiedOldKeyFiles(migrator);
  // A file that stayed, or that a power failure brings back, is deleted at the next start, which the note
  // tells that its copy is complete.
  const bool gone = plainGone && oldKeyGone && SyncToDisk(files_.Folder());
  if (gone) DataMigrator::ForgetSplit(tables_.settings);
  backupTime_.reset();
  return true;
}

void IMTableMgr::InitPartitionDBMgr() {
  if (!messages_.sync) {
    QLOG(kError) << "[IMTableMgr::InitPartitionDBMgr] failed for msg sync db is null.";
    return;
  }
  if (!messages_.SyncHandle()) {
    QLOG(kError)
        << "[IMTableMgr::InitPartitionDBMgr] old_part_data_provider_chat_msg.AttachDB failed, msg sync db:"
        << messages_.SyncHandle();
  }
  // Other threads wait for the start. After a first one that failed, the message file is still the only
  // place, and the next start records what it gets.
  const bool startedBefore = usesPartitions_.exchange(true);
  if (partitions_.Init(files_, messages_.SyncHandle(), tables_.messages.TimeBlocks())) {
    QLOG(kInfo) << "[IMTableMgr::InitPartitionDBMgr] meta data mgr init success";
  } else {
    usesPartitions_ = startedBefore;
    QLOG(kError) << "[IMTableMgr::InitPartitionDBMgr] meta data mgr init failed";
  }
}

void IMTableMgr::ResetState() {
  FinishQueuedWrites();
  tables_.Detach();
  partitions_.Term();
  legacy_.Close();
  messages_.Close();
  CloseConnection(syncOnly_);
  files_ = FilesOf({});
  indexNeedsRebuild_ = false;
  skipLegacy_ = skipSyncOnly_ = false;
  backupTime_.reset();
}

void IMTableMgr::Uninit() {
  ResetState();
  usesPartitions_ = false;
  CloseIndexConnection();
}

SQLConnection* IMTableMgr::FindConnectionWithSQLitePtr(sqlite3* handle) {
  if (!handle) return nullptr;
  if (SQLConnection* found = messages_.Find(handle)) return found;
  if (SQLConnection* found = legacy_.Find(handle)) return found;
  if (handle == HandleOf(syncOnly_)) return syncOnly_.get();
  return handle == HandleOf(index_) ? index_.get() : nullptr;
}

SQLConnection* IMTableMgr::FindConnectionWithSQLitePtrW(sqlite3* handle, const Text& table,
                                                        ConnectionType type) {
  if (!table.IsEmpty()) {
    const std::optional<SQLConnection*> partition = partitions_.FindConnectionOfTable(table, type);
    if (partition && *partition) return *partition;
    if (!partition && usesPartitions_) {
      QLOG(kError) << "[IMTableMgr::FindConnectionWithSQLitePtrW] part db not ready, table_name:" << table;
      return nullptr;
    }
  }
  SQLConnection* found = FindConnectionWithSQLitePtr(handle);
  if (found || !partitions_.IsInited()) return found;

  found = partitions_.FindConnectionWithSQLitePtr(handle, table, type);
  if (table.IsEmpty()) {
    QLOG(kError)
        << "[IMTableMgr::FindConnectionWithSQLitePtrW] find table from old db failed, try find by part db, db:"
        << handle << ", type" << static_cast<int>(type) << ", result conn:" << DescribeConnection(found)
        << ", result db:" << (found ? found->Handle() : nullptr);
  }
  return found;
}

void IMTableMgr::FindConnectionsWithSQLitePtrW(sqlite3* handle, const std::vector<Text>& tables,
                                               ConnectionType type, std::vector<SQLConnection*>& out) {
  for (const Text& table : tables) out.push_back(FindConnectionWithSQLitePtrW(handle, table, type));
}

void IMTableMgr::DisablePartitionDB(bool enable) {
  if (enable || !partitions_.IsInited()) return;
  FinishQueuedWrites();
  usesPartitions_ = false;
  partitions_.Term();
}

bool IMTableMgr::CheckPartitionMetaData(int dbType, const Text& table, int tableType) {
  return !usesPartitions_ || partitions_.CheckPartitionMetaData(dbType, table, tableType);
}

bool IMTableMgr::CheckDBCorrupted() {
  const bool partitions = partitions_.CheckPartitionDB();
  return NeedsReopen({messages_.sync.get(), messages_.worker.get(), legacy_.sync.get(), legacy_.worker.get(),
                      syncOnly_.get()}) ||
         partitions;
}

bool IMTableMgr::SafeToKillAllConnections() {
  return !messages_.IsInUse() && !legacy_.IsInUse() && (!syncOnly_ || syncOnly_->ref_count() == 1) &&
         !partitions_.IsAnyConnectionInUse();
}

// A queued write holds its connection, so a connection that is not in use has none to drop.
bool IMTableMgr::KillAllConnections() {
  QLOG(kInfo) << "[IMTableMgr::KillAllConnections]";
  // Asked before the partitions let go of what they know.
  const bool messagesLost = messages_.IsDamaged() && !messages_.IsInUse();
  const std::optional<std::vector<Text>> tablesOfMessageFile =
      messagesLost && usesPartitions_ ? partitions_.TablesOfMessageFile() : std::nullopt;
  bool removed =
      partitions_.KillAllConnections([this](const MetaDBInfo& database, const std::vector<Text>& tables) {
        HandlePartDbCorrupted_IM_MSG(database, tables);
      });
  tables_.Detach();

  if (messagesLost) {
    if (!usesPartitions_) {
      ForgetIndexOfLostTables({Sql("delete from mm_msg_cache_table;")});
    } else if (tablesOfMessageFile) {
      ForgetIndexOfLostTables(MessageInfoCacheTable::MakeDeleteByMsgTablesSQLParams(*tablesOfMessageFile));
    }
    removed = messages_.Kill() && removed;
  }
  // Damage that only the worker has met costs its connection, not the contacts.
  if (legacy_.sync && legacy_.sync->IsDamaged() && !legacy_.IsInUse()) {
    // The host then fetches the groups again.
    CQoroKVDBProvider settings;
    settings.Attach({.sync = messages_.SyncHandle()});
    settings.SetValue("key_mm_muc_version_fetch_time", "0");
    removed = legacy_.Kill() && removed;
  }
  if (syncOnly_ && syncOnly_->IsDamaged() && syncOnly_->ref_count() == 1) {
    removed = std::exchange(syncOnly_, nullptr)->KillDatabase() && removed;
  }
  return removed;
}

// The time blocks say which messages are stored here, so those of lost messages must go for the host to fetch
// them again.
void IMTableMgr::HandlePartDbCorrupted_IM_MSG(const MetaDBInfo& database, const std::vector<Text>& tables) {
  QLOG(kInfo) << "[IMDbCorruptHandler::HandlePartDbCorrupted_IM_MSG] db_name:" << database.db_name
              << ", table num:" << tables.size();
  std::vector<Text> sessions;
  for (const Text& table : tables) {
    if (Text session = SessionPrefixOfMsgTable(table); !session.IsEmpty())
      sessions.push_back(std::move(session));
  }
  for (const auto& chunk : Chunks(sessions, kSessionsPerDelete)) {
    tables_.messages.TimeBlocks().DeleteByChannelPrefixes({chunk.begin(), chunk.end()});
  }
  ForgetIndexOfLostTables(MessageInfoCacheTable::MakeDeleteByMsgTablesSQLParams(tables));
}

// Before the file goes: no search after it, nor a start after a crash, finds the texts of its messages. A
// closed index takes the deletes as it opens, before any search can reach it.
void IMTableMgr::ForgetIndexOfLostTables(SQLExecParams deletes) {
  if (deletes.empty()) return;
  if (!tables_.index.messageCache.IsAttached()) {
    if (const Text index = files_.Path(ChatFile::kIndex, files_.CurrentForm()); index != lostTablesIndex_) {
      lostTablesIndex_ = index;
      indexDeletesOfLostTables_.clear();
    }
    std::ranges::move(deletes, std::back_inserter(indexDeletesOfLostTables_));
    return;
  }
  if (tables_.index.messageCache.QueueAndFlush(std::move(deletes)))
    FinishQueuedWrites({.onIndexRunner = true});
}

bool IMTableMgr::InitializeAllConnections() {
  QLOG(kInfo) << "[IMTableMgr::InitializeAllConnections]";
  ReInit(files_.Params());
  return true;
}

bool IMTableMgr::InitializeIndexConnection() {
  QLOG(kInfo) << "[IMTableMgr::InitializeIndexConnection]";
  CloseIndexConnection();
  const Text path = files_.Path(ChatFile::kIndex, files_.CurrentForm());
  if (path.IsEmpty()) {
    QLOG(kInfo) << "[IMTableMgr::InitializeIndexConnection] get path failed.";
    return false;
  }
  OpenIndexConnection(path);
  // As in RepairOnce.
  const DamageChecksElsewhere checks = ChatChecksOnTheIndexWorker();
  if (IsIndexConnectionCorrupted() && NeedsReopen({index_.get()})) {
    QLOG(kInfo) << "[IMTableMgr::IndexDBHealthCheck]: corrupted index connection";
    const bool damaged = index_->IsDamaged();
    if (!KillIndexConnection()) return true;
    OpenIndexConnection(path);
    if (damaged) tables_.settings.SetHasIndexContact(0);
  }

  QLOG(kInfo) << "[IMTableMgr::InitTokenizer] conn" << index_.get();
  const auto handler = ulk::make_ref<InitIndexTokOperationHandler>(this);
  handler->Join(tokenizerRequests_);
  PostInitIndexTokOperation(index_->Handle(), handler, tokenizerRequestID_, DBType::kChat);
  tables_.index.Attach({.worker = index_->Handle(), .sync = index_->Handle()});
  // Only those of this account's files.
  SQLExecParams lost = std::exchange(indexDeletesOfLostTables_, {});
  if (std::exchange(lostTablesIndex_, {}) == path) ForgetIndexOfLostTables(std::move(lost));
  return true;
}

void IMTableMgr::OpenIndexConnection(const Text& path) {
  index_ = ulk::make_ref<SQLConnection>(kIndexConnectionName, path,
                                        SQLConnection::Options{SyncType::kNormal, true, files_.CurrentKey()});
  QLOG(kInfo) << "[IMTableMgr::InitializeIndexConnection] init index conn:"
              << DescribeConnection(index_.get());
}

void IMTableMgr::CloseIndexConnection() {
  if (index_) {
    FinishQueuedWrites({.onIndexRunner = true});
    PostTermIndexTokOperation(index_->Handle());
  }
  tables_.index.Attach({});
  CloseConnection(index_);
  tokenizerRequests_.CancelAll();
  tokenizerRequestID_.Clear();
  tokenizerReady_ = false;
}

void IMTableMgr::OnInitIndexTokOperationResult(const Text& requestID, bool registered) {
  if (requestID.IsEmpty() || requestID != tokenizerRequestID_) return;
  tokenizerReady_ = registered;
  tokenizerRequestID_.Clear();
}

bool IMTableMgr::SafeToKillIndexConnection() {
  const bool safe = !index_ || index_->ref_count() == 1;
  QLOG(kInfo) << "[IMTableMgr::SafeToKillIndexConnection]: " << (safe ? "True" : "False");
  return safe;
}

bool IMTableMgr::KillIndexConnection() {
  QLOG(kInfo) << "[IMTableMgr::KillIndexConnection]";
  tables_.index.Attach({});
  const bool removed = !index_ || !index_->IsDamaged() || index_->ref_count() != 1 ||
                       std::exchange(index_, nullptr)->KillDatabase();
  if (removed) QLOG(kInfo) << "[IMTableMgr::KillIndexConnection: succeeded]";
  return removed;
}

bool IMTableMgr::IndexDBHealthCheck() {
  if (!NeedsReopen({index_.get()})) return false;
  QLOG(kInfo) << "[IMTableMgr::IndexDBHealthCheck]: corrupted index connection";
  const bool damaged = index_->IsDamaged();
  if (!SafeToKillIndexConnection() || !KillIndexConnection()) return false;
  InitializeIndexConnection();
  return !damaged || tables_.settings.SetHasIndexContact(0);
}

}  // namespace qoro_data
