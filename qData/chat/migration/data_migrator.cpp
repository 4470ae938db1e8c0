#include "chat/migration/data_migrator.h"

#include "chat/tables/chat_tables.h"
#include "storage/connection.h"

namespace qoro_data {
namespace {

// Its value is the oldDBKeyed of the file to copy from, and kSplitCopied once the copy is complete: the old
// file may go then, also when a later start is the first to get to it.
constexpr char kSplitPendingKey[] = "mm_split_pending";
constexpr char kSplitCopied[] = "copied";
// Its value names the form and the message file of the source that was copied whole into this file.
constexpr char kCopiedWholeKey[] = "mm_copied_whole_from";
// Beside it: the fingerprint of that source as it was copied, so that it goes only while it still is so.
constexpr char kCopiedFingerprintKey[] = "mm_copied_whole_fingerprint";
// Set in a copy before the store first opens it: from then on it may hold writes of its own.
constexpr char kCopyInUseKey[] = "mm_copy_in_use";
// Until the encrypted Init first opens the new message file: the keys, the lists and the thread order that
// the old store took after their copy (by MigrateDataToEncDB, or the export of an encryption in the
// background) are still to be carried over. Its value is the oldDBKeyed of the old file.
constexpr char kCarryPendingKey[] = "mm_split_keys_pending";
// Set in the plain message file once an encrypted store opens beside it: that store has taken it over, and it
// stays only as the source of what is still to be copied, until the heart beat removes it.
constexpr char kTakenOverKey[] = "mm_taken_over";

constexpr int kRecentSessions = 256;
constexpr int kRecentSessionsOfAllHistory = 512;
constexpr uint32_t kRecentMessages = 100;

bool MayHaveFiles(int msgType) {
  constexpr int kFileTypes[] = {1, 2, 3, 5, 6, 10, 13, 15};
  return std::ranges::find(kFileTypes, msgType) != std::end(kFileTypes);
}

// A damaged page will not read any better at the next start, so only other failures keep the old file.
bool MayBeReadLater(const Table& table) {
  return table.LastResult() != SQLITE_OK && !IsCorruption(table.LastResult());
}

void AppendSetting(CQoroKVDBProvider& settings, const Text& key, const Text& value, SQLExecParams& out) {
  out.push_back(settings.KVTable().MakeDeleteParam(key, CQoroKVDBProvider::kSection));
  out.push_back(settings.KVTable().MakeInsertParam(key, value, CQoroKVDBProvider::kSection));
}

// All or nothing. False when the disk failed, so that another try may find more. With `over`, the key store's
// tables in the target hold the source's rows alone.
bool MigrateE2EData(const Ref<SQLConnection>& source, const Ref<SQLConnection>& target, SQLExecParams& out,
                    bool over = false) {
  FileSettings oldSettings(source);
  FileSettings newSettings(target);
  SQLExecParams copies{oldSettings.KVTable().MakeCreateTableParam()};
  for (const char* key : {"e2e_my_pub_cert_v1", "e2e_my_private_pem", "e2e_my_pem_psw", "e2ev2_my_csn",
                          "e2ev2_prev_cert_time"}) {
    SecretText value;
    SecretText held;
    const bool inOld = oldSettings.GetValue(key, value);
    // What only the new file has is not overwritten with nothing, nor what it holds but where the old rows
    // take the place of its own.
    if (!newSettings.GetValue(key, held) || (inOld && over)) AppendSetting(oldSettings, key, value, copies);
    if (oldSettings.DiskFailed()) return false;
  }
  CMSGE2EKeyMgr keys;
  keys.Attach({.sync = source->Handle()});
  if (!keys.AppendCopy(copies, over)) return !keys.DiskFailed();
  out.insert(out.end(), copies.begin(), copies.end());
  return true;
}

// With `over`, the two lists in the target hold the source's items alone.
bool MigratePrivateStore(sqlite3* source, SQLExecParams& out, bool over = false) {
  PrivateStoreTable store;
  store.SetHandles({.sync = source});
  std::vector<PrivateStoreItem_s> items;
  SQLExecParams deletes;
  for (const Text list : {"recentchat", "starsession"}) {
    const PrivateStoreItemIndex_s category{
        .root_ns = "jabber:iq:private", .store_tag = "qoro:iq:" + list, .store_ns = list};
    store.QueryItem(category, items);
    if (IsDiskError(store.LastResult())) return false;
    deletes.push_back(PrivateStoreTable::DeleteCategory(category));
  }
  if (!items.empty() || over) out.push_back(PrivateStoreTable::MakeCreateTableSQLParam());
  if (over) out.insert(out.end(), deletes.begin(), deletes.end());
  for (const PrivateStoreItem_s& item : items) out.push_back(PrivateStoreTable::MakeInsertSQLParam(item));
  return true;
}

// Copies the messages of one session after another, each in one transaction.
class SessionCopier {
 public:
  SessionCopier(sqlite3* source, const ConnectionPair& target) : source_(source), target_(target) {
    files_.Attach({.sync = source});
  }

  bool IsComplete() const { return complete_; }

  void CopyRecent(const MMSessionItem_s& session, bool allHistory) {
    VURMessageTable table(session.sessionID, {.sync = source_});
    if (table.Name().IsEmpty()) return;
    std::vector<MMMessageItem_s> messages;
    if (table.EnsureMessageTable() && (allHistory ? table.ReadMessages(table.Select(";"), messages)
                                                  : table.ReadPage(0, kRecentMessages, messages))) {
      Copy(session, messages, OnConflict::kFail);
    } else if (!IsCorruption(table.LastResult())) {
      complete_ = false;
    }
  }

  void Copy(const MMSessionItem_s& session, std::vector<MMMessageItem_s>& messages, OnConflict conflict) {
    if (MsgTableName(session.sessionID).IsEmpty()) return;
    SessionMsgTables_s from(session.sessionID, {.sync = source_});
    SessionMsgTables_s to(session.sessionID, {.sync = target_.SyncHandle()});
    if (!to.Messages().EnsureMessageTable()) complete_ = false;

    SQLExecParams writes{VURChatSessionTable::MakeInsertSQLParam(session)};
    for (MMMessageItem_s& message : messages) {
      if (message.messageID.IsEmpty() || !IsMigratedMessageType(message.msgType)) continue;
      // A message whose parts could not all be read goes with a later copy, whole: its companion rows go in
      // only beside a row that the copy stores.
      if (!ReadParts(from, message)) {
        complete_ = false;
        continue;
      }
      if (!to.AppendWrites(message, conflict, writes)) {
        complete_ = false;
        continue;
      }
      if (conflict == OnConflict::kReplace || MayHaveFiles(message.msgType))
        AppendFiles(message.messageID, writes);
    }
    if (!RunWriteSQLParamsNow(target_.worker.get(), std::move(writes))) complete_ = false;
  }

 private:
  // False when a read of them may give more later.
  static bool ReadParts(SessionMsgTables_s& from, MMMessageItem_s& message) {
    if (message.messageOption & MMMessageItem_s::kHasExtensions) {
      from.Extensions().QueryByMessageId(message.messageID, message.extensions);
      if (MayBeReadLater(from.Extensions())) return false;
    }
    if (message.messageOption & MMMessageItem_s::kHasE2EPart) {
      MsgE2EPartItem_s& part = message.e2ePart;
      from.E2EParts().QueryByMessageId(message.messageID, part);
      if (MayBeReadLater(from.E2EParts())) return false;
      MsgImagePreviewItem_s preview;
      from.Previews().QueryByMessageId(message.messageID, preview);
      if (MayBeReadLater(from.Previews())) return false;
      part.preview = preview.preview;
      part.preview_ext = preview.preview_ext;
      part.kms_preview = preview.kms_preview;
      part.kms_preview_ext = preview.kms_preview_ext;
    }
    // As a read by ID gives it.
    if (message.msgType == MMMessageItem_s::kAppMessage) {
      QappMessageInfoItem_s item;
      from.AppData().QueryByMessageId(message.messageID, item);
      if (MayBeReadLater(from.AppData())) return false;
      SetAppData(message, std::move(item));
    }
    return true;
  }

  void AppendFiles(const Text& messageID, SQLExecParams& out) {
    std::vector<MMFileItem_s> files;
    files_.QueryByMessageId(messageID, files);
    Check(files_);
    for (const MMFileItem_s& file : files) out.push_back(VURFileTable::MakeInsertSQLParam(file));
  }

  void Check(const Table& read) { complete_ = complete_ && !MayBeReadLater(read); }

  sqlite3* source_;
  const ConnectionPair& target_;
  VURFileTable files_;
  bool complete_ = true;
};

}  // namespace

Ref<SQLConnection> DataMigrator::OpenTarget(const Text& path) const {
  return files_.Params().key.IsEmpty() ? nullptr : OpenForJob("enc_db_ui", {path, files_.Params().key});
}

std::optional<FileForm> DataMigrator::NewestForm() const {
  if (files_.Params().oldDBKeyed != 1) return FileForm::kPlain;
  const FileContent plain = files_.Examine(ChatFile::kMessages, FileForm::kPlain);
  if (plain == FileContent::kMissing || plain == FileContent::kEmpty) return FileForm::kOldKey;
  const std::optional<int64_t> state =
      plain == FileContent::kData ? ReadTwice([&] { return PlainEncState(); }) : std::nullopt;
  if (!state) return std::nullopt;
  // The store went on in the files of the old key only once their encryption had come to its end.
  return IsEncryptionEnd(*state) ? FileForm::kOldKey : FileForm::kPlain;
}

DBFile DataMigrator::SourceOf(ChatFile file, FileForm form) const {
  if (form == FileForm::kOldKey) return {files_.Path(file, form), files_.Params().oldKey};
  return {files_.Path(file, FileForm::kPlain)};
}

bool DataMigrator::ReplaceDamagedPlainMessages() const {
  const Text path = files_.Path(ChatFile::kMessages, FileForm::kPlain);
  if (DamageChecksElsewhere::CheckHere({path}) != FileHealth::kDamaged) return false;
  // The note that an encrypted store took the file over went with the damage: the store's own note that it
  // opened its file stands for it, so that no plain start opens the empty one and takes writes that go.
  const std::optional<bool> takenOver = EncryptedStoreOpened();
  if (!takenOver) return false;
  QLOG(kError) << "[DataMigrator] the plain message db is damaged, start an empty one";
  if (!RemoveDatabase(path)) return false;
  const Ref<SQLConnection> plain = OpenForJob("sync_msg_db", {path});
  FileSettings settings(plain);
  return settings.WriteEncState(0) && (!*takenOver || WriteTakenOver(settings)) &&
         CheckpointDatabase(plain->Handle());
}

std::optional<bool> DataMigrator::EncryptedStoreOpened() const {
  const Text path = files_.Path(ChatFile::kMessages, FileForm::kEncrypted);
  const FileContent found = path.IsEmpty() ? FileContent::kMissing : ExamineFile(path);
  if (found == FileContent::kUnknown) return std::nullopt;
  if (found != FileContent::kData) return false;
  const Ref<SQLConnection> target = OpenTarget(path);
  if (!target || !IsUsable(target)) return std::nullopt;
  FileSettings settings(target);
  Text inUse;
  if (settings.GetValue(kCopyInUseKey, inUse)) return true;
  // A file without settings holds no note.
  const int result = settings.KVTable().LastResult();
  return result == SQLITE_OK || result == SQLITE_ERROR ? std::optional(false) : std::nullopt;
}

bool DataMigrator::MigrateDataToEncDB() {
  const std::optional<FileForm> form = NewestForm();
  if (!form) return false;
  form_ = *form;
  const DBFile file = SourceOf(ChatFile::kMessages, form_);
  // The files as they are now, not as the host's check found them: a source that another step has moved into
  // the encrypted files since is no source, and a connection on it would make a new, empty one in its place.
  if (ExamineFile(file.path) != FileContent::kData) {
    QLOG(kWarning) << "IMTableMgr::MigrateDataToEncDB, the old msg db has no data now, migrate nothing";
    return false;
  }
  const Ref<SQLConnection> source = OpenForJob("plain_db_ui", file);
  if (!IsUsable(source))
    return form_ == FileForm::kPlain && ReplaceDamagedPlainMessages() && MigrateDataToEncDB();
  // Nor is one that an encrypted start has taken over, and that only waits to be removed: a copy note set
  // again would have the next start copy it over what the encrypted store has changed since.
  if (TakenOver(form_) != false) {
    QLOG(kWarning) << "IMTableMgr::MigrateDataToEncDB, the old msg db was taken over, migrate nothing";
    return false;
  }
  const Text path = files_.Path(ChatFile::kMessages, FileForm::kEncrypted);
  const FileContent target = ExamineFile(path);
  if (target == FileContent::kUnknown) return false;
  if (target == FileContent::kData) return CopyKeysAndSettings(source, path);
  // A new file with any data in it would pass for a finished migration, so it appears only with its note.
  return ReplaceDatabase(path, [&](const Text& draft) { return CopyKeysAndSettings(source, draft); });
}

bool DataMigrator::CopyKeysAndSettings(const Ref<SQLConnection>& source, const Text& targetPath) {
  const Ref<SQLConnection> target = OpenTarget(targetPath);
  if (!IsUsable(target)) return false;

  FileSettings settings(source);
  SQLExecParams writes{settings.KVTable().MakeCreateTableParam()};
  const Text form = form_ == FileForm::kOldKey ? "1" : "0";
  AppendSetting(settings, kSplitPendingKey, form, writes);
  // The old store may take more of them before the encrypted Init.
  AppendSetting(settings, kCarryPendingKey, form, writes);
  return AppendKeysAndSettings(source, target, /*over=*/false, writes) &&
         RunWriteSQLParamsNow(target.get(), std::move(writes));
}

bool DataMigrator::AppendKeysAndSettings(const Ref<SQLConnection>& source, const Ref<SQLConnection>& target,
                                         bool over, SQLExecParams& out) {
  FileSettings settings(source);
  if (!MigrateE2EData(source, target, out, over) || !MigratePrivateStore(source->Handle(), out, over))
    return false;
  if (Text order; settings.GetValue("mm_thr_sort_type", order))
    AppendSetting(settings, "mm_thr_sort_type", order, out);
  return !settings.DiskFailed();
}

void DataMigrator::NoteInUse(CQoroKVDBProvider& settings) {
  Text inUse;
  if (settings.GetValue(kCopyInUseKey, inUse)) return;
  // A new file's settings are still to be made.
  const int result = settings.KVTable().LastResult();
  if (result == SQLITE_OK || result == SQLITE_ERROR) settings.SetValue(kCopyInUseKey, "1");
}

bool DataMigrator::CarryKeysAndSettings() const {
  const Text path = files_.Path(ChatFile::kMessages, FileForm::kEncrypted);
  const FileContent found = path.IsEmpty() ? FileContent::kMissing : ExamineFile(path);
  if (found == FileContent::kUnknown) return false;
  if (found != FileContent::kData) return true;
  const Ref<SQLConnection> target = OpenTarget(path);
  if (!target || !target->IsOpen()) return false;
  // Damage, or another key, is the repair's to find.
  if (target->IsCorrupted()) return true;
  FileSettings newSettings(target);
  Text form;
  if (!newSettings.GetValue(kCarryPendingKey, form)) {
    // A file without settings holds no note.
    const int result = newSettings.KVTable().LastResult();
    return result == SQLITE_OK || result == SQLITE_ERROR;
  }
  // A file that a store has opened holds writes of its own: the old rows only join them there.
  Text inUse;
  const bool opened = newSettings.GetValue(kCopyInUseKey, inUse);
  if (!opened && newSettings.KVTable().LastResult() != SQLITE_OK) return false;
  // Without the old key its file cannot be read, and a start that has it carries them over.
  if (form == "1" && files_.Params().oldKey.IsEmpty()) return true;
  SQLExecParams writes;
  if (form == "0" || form == "1") {
    const DBFile file = SourceOf(ChatFile::kMessages, form == "1" ? FileForm::kOldKey : FileForm::kPlain);
    const FileContent content = ExamineFile(file.path);
    if (content == FileContent::kUnknown) return false;
    if (content == FileContent::kData) {
      const Ref<SQLConnection> source = OpenForJob("plain_db_ui", file);
      // What a damaged one took went with the damage.
      if (!IsUsable(source)) {
        if (DamageChecksElsewhere::CheckHere(file) != FileHealth::kDamaged) return false;
      } else if (!AppendKeysAndSettings(source, target, /*over=*/!opened, writes)) {
        return false;
      }
    }
  }
  QLOG(kInfo) << "[IMTableMgr::Init] carry over the keys and lists that the old msg db took after their copy";
  writes.push_back(newSettings.KVTable().MakeDeleteParam(kCarryPendingKey, CQoroKVDBProvider::kSection));
  return RunWriteSQLParamsNow(target.get(), std::move(writes)) && CheckpointDatabase(target->Handle());
}

bool DataMigrator::MigrateE2EDataToEncDB() {
  const Text path = files_.Path(ChatFile::kMessages, FileForm::kPlain);
  if (const FileContent found = ExamineFile(path); found != FileContent::kData)
    return !path.IsEmpty() && found != FileContent::kUnknown;
  const Ref<SQLConnection> source = OpenForJob("plain_db_ui", {path});
  constexpr int64_t kEncrypted = kEncStateContactsDone | kEncStateMessagesDone;
  // Keys that came meanwhile are not left behind on the word of a failed read.
  const std::optional<int64_t> state = FileSettings(source).ReadEncState();
  if (!state) return false;
  if ((*state & (kEncrypted | kEncStateCaughtUp)) != kEncrypted) return true;

  const Ref<SQLConnection> target = OpenTarget(files_.Path(ChatFile::kMessages, FileForm::kEncrypted));
  SQLExecParams writes;
  return IsUsable(target) && MigrateE2EData(source, target, writes) &&
         RunWriteSQLParamsNow(target.get(), std::move(writes));
}

bool DataMigrator::HoldsPlainWhole(CQoroKVDBProvider& target, ChatFile file) const {
  if (HoldsWholeCopyOf(target, file, FileForm::kPlain) == true) return true;
  if (HoldsWholeCopyOf(target, file, FileForm::kOldKey) != true) return false;
  const std::optional<int64_t> state = ReadTwice([&] { return PlainEncState(); });
  return state && IsEncryptionEnd(*state);
}

DataMigrator::CopiedFrom DataMigrator::CopiedForm(CQoroKVDBProvider& target) const {
  bool known = true;
  for (const auto& [form, copied] :
       {std::pair{FileForm::kPlain, CopiedFrom::kPlain}, std::pair{FileForm::kOldKey, CopiedFrom::kOldKey}}) {
    const std::optional<bool> holds = HoldsWholeCopyOf(target, ChatFile::kMessages, form);
    if (holds == true) return copied;
    known = known && holds.has_value();
  }
  return known ? CopiedFrom::kNoRecord : CopiedFrom::kUnknown;
}

DataMigrator::Split DataMigrator::SplitOf(CQoroKVDBProvider& settings) {
  Text form;
  if (settings.GetValue(kSplitPendingKey, form))
    return form == kSplitCopied ? Split::kCopied : Split::kPending;
  // A note that cannot be read may be there.
  return settings.KVTable().LastResult() != SQLITE_OK ? Split::kPending : Split::kNone;
}

void DataMigrator::ForgetSplit(CQoroKVDBProvider& settings) {
  settings.KVTable().Run(settings.KVTable().MakeDeleteParam(kSplitPendingKey, CQoroKVDBProvider::kSection));
  settings.KVTable().ClearCache();
}

bool DataMigrator::CopyRecentHistory(CQoroKVDBProvider& settings, const ConnectionPair& target) {
  Text oldDBKeyed;
  if (!settings.GetValue(kSplitPendingKey, oldDBKeyed)) return false;
  // A note that a failed read made look pending may say that the copy is complete: its record stays as it is.
  if (oldDBKeyed == kSplitCopied) return true;
  if (oldDBKeyed != "0" && oldDBKeyed != "1") return false;
  const FileForm form = oldDBKeyed == "1" ? FileForm::kOldKey : FileForm::kPlain;
  const DBFile file = SourceOf(ChatFile::kMessages, form);
  const FileContent found = ExamineFile(file.path);
  if (found == FileContent::kUnknown) return false;
  if (found == FileContent::kData) {
    bool usable = false;
    {
      const Ref<SQLConnection> source = OpenForJob("plain_db_ui", file);
      usable = IsUsable(source);
      if (usable) {
        const bool allHistory = files_.Params().copyAllHistory;
        VURChatSessionTable table;
        table.Attach({.sync = source->Handle()});
        std::vector<MMSessionItem_s> sessions;
        table.QueryAll(
            Sql("select * from qoro_mm_session where lastUpdateTime > 0 order by lastUpdateTime desc limit ?;",
                allHistory ? kRecentSessionsOfAllHistory : kRecentSessions),
            sessions);
        SessionCopier copier(source->Handle(), target);
        for (const MMSessionItem_s& session : sessions) copier.CopyRecent(session, allHistory);
        if (MayBeReadLater(table) || !copier.IsComplete()) return false;
      }
    }
    // A plain message file that is damaged for good holds nothing that a copy could take: its messages went
    // with the damage, and the note lets the files that the copies hold go with it.
    if (!usable && (form != FileForm::kPlain || !PlainMessagesDamaged())) return false;
  }
  SQLExecParams note;
  AppendSetting(settings, kSplitPendingKey, kSplitCopied, note);
  AppendSetting(settings, kCopiedWholeKey, RecordOf(ChatFile::kMessages, form), note);
  const bool noted = RunWriteSQLParamsNow(target.worker.get(), std::move(note));
  settings.KVTable().ClearCache();
  // On the disk before the partitions first list the tables of the message file: a copy that a power failure
  // took after that would be made again into tables that they do not know.
  return noted && CheckpointDatabase(target.SyncHandle());
}

bool DataMigrator::CopyMessagesSavedDuringEncryption(const ConnectionPair& target) {
  const Text path = files_.Path(ChatFile::kMessages, FileForm::kPlain);
  if (const FileContent found = ExamineFile(path); found != FileContent::kData)
    return found != FileContent::kUnknown;
  const Ref<SQLConnection> source = OpenForJob("plain_db_ui", {path});
  FileSettings settings(source);
  const std::optional<int64_t> state = settings.ReadEncState();
  // What it noted meanwhile went with the damage.
  if (!state) return PlainMessagesDamaged();
  if (!(*state & (kEncStateMessagesDone | kEncStateCaughtUp))) return false;
  if (*state & kEncStateCaughtUp) return true;

  MessageTmpTable mirror;
  mirror.Attach({.sync = source->Handle()});
  std::map<Text, std::vector<MMMessageItem_s>> bySession;
  mirror.QueryAllBySession(bySession);
  // Each session with its record as the plain store holds it: one that the host added meanwhile is in no
  // copy yet, and one of empty fields would stand for it.
  VURChatSessionTable records;
  records.Attach({.sync = source->Handle()});
  SessionCopier copier(source->Handle(), target);
  for (const auto& [sessionID, noted] : bySession) {
    // Each message as the plain store holds it: the note is of the call, which the table may have refused (a
    // stored ID stays), and the copy replaces what the encrypted file holds.
    VURMessageTable table(sessionID, {.sync = source->Handle()});
    std::vector<MMMessageItem_s> messages;
    for (const MMMessageItem_s& message : noted) {
      if (table.EnsureMessageTable() &&
          table.ReadMessages(table.Select(" where messageID=?;", message.messageID), messages)) {
        continue;
      }
      if (MayBeReadLater(table)) return false;
    }
    std::vector<MMSessionItem_s> record;
    records.QueryAll(Sql("select * from qoro_mm_session where sessionID=?;", sessionID), record);
    if (MayBeReadLater(records)) return false;
    copier.Copy(record.empty() ? MMSessionItem_s{.sessionID = sessionID} : record.front(), messages,
                OnConflict::kReplace);
  }
  // The copies must be on the disk before the old file says so.
  return !MayBeReadLater(mirror) && copier.IsComplete() && CheckpointDatabase(target.SyncHandle()) &&
         settings.SetDBEncState(kEncStateCaughtUp);
}

std::optional<int64_t> DataMigrator::PlainEncState() const {
  const Text path = files_.Path(ChatFile::kMessages, FileForm::kPlain);
  // An open would create the file.
  if (path.IsEmpty() || ExamineFile(path) != FileContent::kData) return std::nullopt;
  return FileSettings(OpenForJob("plain_db_ui", {path})).ReadEncState();
}

Text DataMigrator::RecordOf(ChatFile file, FileForm form) const {
  const std::string path = files_.Path(file, form).str();
  if (path.empty() || form == FileForm::kEncrypted) return {};
  return (form == FileForm::kPlain ? "plain:" : "oldkey:") + path.substr(path.rfind('/') + 1);
}

bool DataMigrator::NoteInPlainSource(bool carry) const {
  const Text path = files_.Path(ChatFile::kMessages, FileForm::kPlain);
  if (path.IsEmpty()) return false;
  FileSettings settings(OpenForJob("plain_db_ui", {path}));
  return WriteRecord(settings, RecordOf(ChatFile::kMessages, FileForm::kPlain)) &&
         (!carry ||
          (settings.SetValue(kCarryPendingKey, "0") && settings.KVTable().LastResult() == SQLITE_OK));
}

bool DataMigrator::WriteRecord(CQoroKVDBProvider& target, const Text& record, const Text& fingerprint) {
  target.KVTable().Run(target.KVTable().MakeCreateTableParam());
  // An export carries the note of a source that a store had opened: the new copy has not been opened yet.
  return !record.IsEmpty() &&
         target.KVTable().Run(target.KVTable().MakeDeleteParam(kCopyInUseKey, CQoroKVDBProvider::kSection)) &&
         target.SetValue(kCopiedWholeKey, record) && target.KVTable().LastResult() == SQLITE_OK &&
         target.SetValue(kCopiedFingerprintKey, fingerprint) && target.KVTable().LastResult() == SQLITE_OK;
}

std::optional<bool> DataMigrator::HoldsAsItIs(ChatFile file, FileForm form) const {
  const Ref<SQLConnection> target = OpenTarget(files_.Path(file, FileForm::kEncrypted));
  if (!target || !target->IsOpen()) return std::nullopt;
  FileSettings settings(target);
  const std::optional<bool> holds = HoldsWholeCopyOf(settings, file, form);
  if (holds != true) return holds;
  const std::optional<bool> behind = CopyIsBehind(file, form);
  return behind ? std::optional(!*behind) : std::nullopt;
}

std::optional<bool> DataMigrator::CopyIsBehind(ChatFile file, FileForm form) const {
  const Ref<SQLConnection> target = OpenTarget(files_.Path(file, FileForm::kEncrypted));
  if (!target || !target->IsOpen()) return std::nullopt;
  // Damage of the copy is the repair's to find.
  if (target->IsCorrupted()) return false;
  FileSettings settings(target);
  Text record;
  Text fingerprint;
  Text inUse;
  for (const auto& [key, value] : {std::pair{kCopiedWholeKey, &record},
                                   {kCopiedFingerprintKey, &fingerprint},
                                   {kCopyInUseKey, &inUse}}) {
    // A file without settings holds no record.
    if (!settings.GetValue(key, *value) && settings.KVTable().LastResult() != SQLITE_OK &&
        settings.KVTable().LastResult() != SQLITE_ERROR) {
      return std::nullopt;
    }
  }
  // Whatever became of its source, a copy that the store has opened is the store: a copy made over it would
  // lose what was written into it.
  if (!inUse.IsEmpty()) return false;
  const DBFile source = SourceOf(file, form);
  std::optional<std::string> copied;
  if (!record.IsEmpty() && record == RecordOf(file, form) && !fingerprint.IsEmpty()) {
    copied = fingerprint.str();
  } else if (record.IsEmpty() && form == FileForm::kPlain) {
    // A copy in the background is made from the source's own copy, which stays until the source goes.
    const Text copy = BackupPathOf(source.path);
    const FileContent found = ExamineFile(copy);
    if (found == FileContent::kUnknown) return std::nullopt;
    if (found != FileContent::kData) return false;
    copied = SettledFingerprint({copy});
    if (!copied) return std::nullopt;
  } else {
    // Nothing noted what the source was: a file of an earlier version.
    return false;
  }
  const std::optional<std::string> now = SettledFingerprint(source);
  if (!now) return std::nullopt;
  return *now != *copied;
}

void DataMigrator::RecordCopyInTheBackground(ChatFile file) const {
  const DBFile source = SourceOf(file, FileForm::kPlain);
  const Text copy = BackupPathOf(source.path);
  if (ExamineFile(copy) != FileContent::kData || ExamineFile(source.path) != FileContent::kData) return;
  const Ref<SQLConnection> target = OpenTarget(files_.Path(file, FileForm::kEncrypted));
  if (!target || !IsUsable(target)) return;
  FileSettings settings(target);
  for (const char* key : {kCopiedWholeKey, kCopyInUseKey}) {
    Text value;
    const bool found = settings.GetValue(key, value);
    const int result = settings.KVTable().LastResult();
    // A file without settings holds neither.
    if (found || (result != SQLITE_OK && result != SQLITE_ERROR)) return;
  }
  const std::optional<std::string> copied = SettledFingerprint({copy});
  const std::optional<std::string> now = SettledFingerprint(source);
  if (!copied || !now || *copied != *now) return;
  // The export made the copy whole or not at all, so a whole one has every table of its source.
  const auto tables = [](const Ref<SQLConnection>& connection) {
    Table db(connection->Handle());
    return db.QueryValue<int64_t>(Sql("select count(*) from sqlite_master;"));
  };
  const std::optional<int64_t> had = tables(OpenForJob("plain_db_ui", source));
  const std::optional<int64_t> has = tables(target);
  if (!had || !has || *has < *had) return;
  QLOG(kInfo) << "[IMTableMgr::Init] an enc db file holds its plain source as it is, record it";
  WriteRecord(settings, RecordOf(file, FileForm::kPlain), Text(*now));
}

bool DataMigrator::TakeCopyIntoUse(ChatFile file) const {
  const Text path = files_.Path(file, FileForm::kEncrypted);
  const FileContent found = ExamineFile(path);
  if (found == FileContent::kUnknown) return false;
  if (found != FileContent::kData) return true;
  const Ref<SQLConnection> target = OpenTarget(path);
  if (!target || !target->IsOpen()) return false;
  // Damage, or another key, is the repair's to find.
  if (target->IsCorrupted()) return true;
  FileSettings settings(target);
  if (Text inUse; settings.GetValue(kCopyInUseKey, inUse)) return true;
  settings.KVTable().Run(settings.KVTable().MakeCreateTableParam());
  return settings.SetValue(kCopyInUseKey, "1") && settings.KVTable().LastResult() == SQLITE_OK;
}

bool DataMigrator::NoteTakenOver() const {
  const IMTableMgrInitParam& params = files_.Params();
  return NoteTakenOverIn(FileForm::kPlain) &&
         (params.keyMode != 1 || params.oldKey.IsEmpty() || NoteTakenOverIn(FileForm::kOldKey));
}

bool DataMigrator::NoteTakenOverIn(FileForm form) const {
  const DBFile old = SourceOf(ChatFile::kMessages, form);
  const FileContent found = old.path.IsEmpty() ? FileContent::kMissing : ExamineFile(old.path);
  if (found == FileContent::kUnknown) return false;
  if (found != FileContent::kData || TakenOver(form) == true) return true;
  const Ref<SQLConnection> connection =
      OpenForJob(form == FileForm::kPlain ? "plain_db_ui" : "enc_db_ui", old);
  FileSettings settings(connection);
  if (WriteTakenOver(settings) && CheckpointDatabase(connection->Handle())) return true;
  // A damaged one is no store that a start could take writes into: it goes as any damaged file goes.
  return DamageChecksElsewhere::CheckHere(old) == FileHealth::kDamaged;
}

bool DataMigrator::WriteTakenOver(CQoroKVDBProvider& settings) {
  settings.KVTable().Run(settings.KVTable().MakeCreateTableParam());
  return settings.SetValue(kTakenOverKey, "1") && settings.KVTable().LastResult() == SQLITE_OK;
}

// An empty value removes the row. A read that fails may hide one.
bool DataMigrator::ClearTakenOver(CQoroKVDBProvider& settings) {
  Text note;
  if (settings.GetValue(kTakenOverKey, note)) return settings.SetValue(kTakenOverKey, "");
  const int result = settings.KVTable().LastResult();
  return result == SQLITE_OK || result == SQLITE_ERROR;
}

std::optional<bool> DataMigrator::TakenOver(FileForm form) const {
  const DBFile old = SourceOf(ChatFile::kMessages, form);
  const FileContent found = old.path.IsEmpty() ? FileContent::kMissing : ExamineFile(old.path);
  if (found == FileContent::kUnknown) return std::nullopt;
  if (found != FileContent::kData) return false;
  FileSettings settings(OpenForJob(form == FileForm::kPlain ? "plain_db_ui" : "enc_db_ui", old));
  Text note;
  if (settings.GetValue(kTakenOverKey, note)) return true;
  // A file without settings holds no note.
  const int result = settings.KVTable().LastResult();
  return result == SQLITE_OK || result == SQLITE_ERROR ? std::optional(false) : std::nullopt;
}

std::optional<bool> DataMigrator::HoldsWholeCopyOf(CQoroKVDBProvider& target, ChatFile file,
                                                   FileForm form) const {
  target.KVTable().ClearCache();
  Text record;
  // A file without settings holds no record.
  if (!target.GetValue(kCopiedWholeKey, record) && target.KVTable().LastResult() != SQLITE_OK &&
      target.KVTable().LastResult() != SQLITE_ERROR) {
    return std::nullopt;
  }
  return !record.IsEmpty() && record == RecordOf(file, form);
}

std::optional<bool> DataMigrator::EncryptionEndedIn(CQoroKVDBProvider& target) const {
  target.KVTable().ClearCache();
  Text record;
  if (!target.GetValue(kCopiedWholeKey, record) && target.KVTable().LastResult() != SQLITE_OK &&
      target.KVTable().LastResult() != SQLITE_ERROR) {
    return std::nullopt;
  }
  if (!record.IsEmpty() && record != RecordOf(ChatFile::kMessages, FileForm::kPlain)) return false;
  const std::optional<int64_t> state = ReadTwice([&] { return PlainEncState(); });
  // A whole copy of a plain message file that is damaged now is all that is left of it: the export made it
  // whole or not at all, with the record in it.
  if (!state && !record.IsEmpty() && PlainMessagesDamaged()) return true;
  if (!state) return std::nullopt;
  return IsEncryptionEnd(*state);
}

bool DataMigrator::PlainMessagesDamaged() const {
  const Text path = files_.Path(ChatFile::kMessages, FileForm::kPlain);
  return !path.IsEmpty() && ExamineFile(path) == FileContent::kData &&
         DamageChecksElsewhere::CheckHere({path}) == FileHealth::kDamaged;
}

std::optional<bool> DataMigrator::VouchesForEncryptedFiles() const {
  const FileContent plain = files_.Examine(ChatFile::kMessages, FileForm::kPlain);
  const FileContent encrypted = files_.Examine(ChatFile::kMessages, FileForm::kEncrypted);
  if (plain == FileContent::kMissing || plain == FileContent::kEmpty)
    return VouchesBesideOldKeyMessages(encrypted);
  if (plain == FileContent::kUnknown || encrypted == FileContent::kUnknown) return std::nullopt;
  if (encrypted != FileContent::kData) return false;
  return ReadTwice([&]() -> std::optional<bool> {
    const Ref<SQLConnection> target = OpenTarget(files_.Path(ChatFile::kMessages, FileForm::kEncrypted));
    if (!target || !target->IsOpen()) return std::nullopt;
    FileSettings settings(target);
    const Split split = SplitOf(settings);
    const int result = settings.KVTable().LastResult();
    // A file that the key does not open, or without settings, is no store that anything wrote into: the end
    // state alone speaks for it.
    if (target->IsCorrupted() || IsCorruption(result) || result == SQLITE_ERROR) {
      const std::optional<int64_t> state = ReadTwice([&] { return PlainEncState(); });
      return state ? std::optional(IsEncryptionEnd(*state)) : std::nullopt;
    }
    if (result != SQLITE_OK) return std::nullopt;
    if (split != Split::kNone) return true;
    return EncryptionEndedIn(settings);
  });
}

// Init's own parameters need not say which form the host's checks found. Without plain messages, those of the
// old key are the store until an encrypted message file has begun: a new one would keep them out for good, as
// the checks then find it there. One that no fresh connection reads as a database is no store.
std::optional<bool> DataMigrator::VouchesBesideOldKeyMessages(FileContent encrypted) const {
  const IMTableMgrInitParam& params = files_.Params();
  if (params.keyMode != 1 || params.oldKey.IsEmpty() || encrypted == FileContent::kData) return true;
  const FileContent old = files_.Examine(ChatFile::kMessages, FileForm::kOldKey);
  if (old == FileContent::kUnknown || encrypted == FileContent::kUnknown) return std::nullopt;
  if (old != FileContent::kData) return true;
  const FileHealth health =
      DamageChecksElsewhere::CheckHere(SourceOf(ChatFile::kMessages, FileForm::kOldKey));
  if (health == FileHealth::kUnknown) return std::nullopt;
  return health == FileHealth::kDamaged;
}

bool OldPartitionsStay(const ChatFiles& files) {
  const bool oldKeyIsOld = files.Params().keyMode == 1;
  if (files.HasPartitions(FileForm::kPlain) == false &&
      (!oldKeyIsOld || files.HasPartitions(FileForm::kOldKey) == false)) {
    return false;
  }
  QLOG(kWarning) << "IMTableMgr::EncryptDB, partition db files of an old form are there, keep all db files";
  return true;
}

bool DoSQLCipherExport(const DBFile& from, const DBFile& to, const Text& record, bool over) {
  if (from.path.IsEmpty() || to.path.IsEmpty() || to.key.IsEmpty()) return false;
  const FileContent source = ExamineFile(from.path);
  const FileContent target = ExamineFile(to.path);
  if (source == FileContent::kUnknown || target == FileContent::kUnknown) return false;
  if (source != FileContent::kData) return true;
  // With its log in its main file, the fingerprint that the export notes is the one that it has later while
  // nothing writes into it.
  CheckpointDatabase(OpenForJob("plain_db_ui", from)->Handle());
  const auto exportInto = [&](const Text& path) {
    std::string fingerprint;
    const auto note = [&](const Text& /*schema*/, const std::string& read) {
      fingerprint = read;
      return SQLExecParams{};
    };
    if (!ExportDatabase(from, {path, to.key, to.cipherPageSize}, nullptr, note)) return false;
    FileSettings settings(OpenForJob("enc_db_ui", {path, to.key, to.cipherPageSize}));
    return record.IsEmpty() || DataMigrator::WriteRecord(settings, record, Text(fingerprint));
  };
  // The record is in the new file before it takes its name.
  return target == FileContent::kData && !over ? exportInto(to.path) : ReplaceDatabase(to.path, exportInto);
}

}  // namespace qoro_data
