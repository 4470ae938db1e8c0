#include "phone/files/sip_call_data_migrator.h"

#include <cerrno>

#include "phone/phone_log.h"
#include "phone/tables/phone_table.h"
#include "platform/files.h"
#include "storage/files/db_files.h"
#include "storage/key_value_table.h"

namespace qoro_data {

Text FileNameOfPath(const Text& path) { return path.Mid(path.view().find_last_of("/\\") + 1); }

Ref<SQLConnection> OpenSipDB(const Text& path, const Text& key, bool checkApart) {
  const SQLConnection::Options options{.syncType = SyncType::kNormal,
                                       .wal = true,
                                       .enc = {.encrypted = true, .key = key},
                                       .checkApart = checkApart};
  return ulk::make_ref<SQLConnection>(FileNameOfPath(path), path, options);
}

namespace SipCallDataMigrator {
namespace {

struct Generation {
  const char* mainFile;
  const char* indexFile;
};

constexpr Generation kEnc = {"qoro.sip.enc.db", "qoro.sip.index.enc.db"};
constexpr Generation kEnc2 = {"qoro.sip.enc2.db", "qoro.sip.index.enc2.db"};
constexpr Generation kEnc3 = {"qoro.sip.enc3.db", "qoro.sip.index.enc3.db"};

// Goes with its side files, unless it has been moved away.
class TemporaryDB {
 public:
  TemporaryDB() = default;
  TemporaryDB(const TemporaryDB&) = delete;
  TemporaryDB& operator=(const TemporaryDB&) = delete;
  ~TemporaryDB() { RemoveDatabase(path_); }

  const Text& Path() const { return path_; }

 private:
  const Text path_ = dvn_fs_tmpfile();
};

Text PathOf(const Generation& generation, const Text& jid, uint32_t dbType) {
  const Text folder = GetDBDir(jid);
  if (folder.IsEmpty() || (dbType != kSipMainDB && dbType != kSipIndexDB)) return {};
  return folder + (dbType == kSipMainDB ? generation.mainFile : generation.indexFile);
}

SipDBOpenInfo FileOf(const Generation& generation, const SipDBKeyInfo& record) {
  return {.path = PathOf(generation, record.jid, record.dbType), .key = record.key};
}

SipDBOpenInfo FileOf(const SipDBKeyInfoEx& record) {
  SipDBOpenInfo file = FileOf(kEnc3, record);
  file.onOpened = [notify = record.onKeyApplied, tag = record.keyTag] { notify(tag); };
  return file;
}

// What a record lacks, as the host names it; null when it is complete.
const char* MissingField(const SipDBKeyInfo& record) {
  if (!IsValidJid(record.jid)) return "jid";
  if (record.dbType == 0) return "dbType";
  if (record.key.IsEmpty()) return "key";
  return nullptr;
}

const char* MissingField(const SipDBKeyInfoEx& record) {
  if (const char* field = MissingField(static_cast<const SipDBKeyInfo&>(record))) return field;
  if (record.keyTag.IsEmpty()) return "keyTag";
  if (!record.onKeyApplied) return "onKeyApplied";
  return nullptr;
}

bool CanApply(const std::shared_ptr<SipDBKeyInfoEx>& record) { return record && record->canApply; }

// A copy keeps, in its own key-value table, the name of each older file that was copied whole into it: the
// proof on which that file may go once the copy is in place.
constexpr char kCarriedOverKey[] = "carried_over_from:";

// The key-value table of a file, open on `connection`, that also keeps the carry-over notes.
class Settings {
 public:
  explicit Settings(const SipDBOpenInfo& file)
      : connection_(OpenSipDB(file.path, file.key)),
        table_(FileNameOfPath(file.path).Contains(".index.") ? "sip_index_kv_table" : "sip_kv_table") {
    if (IsUsable(connection_)) table_.Init(connection_->Handle());
  }
  ~Settings() {
    table_.Init(nullptr);
    connection_->Close();
  }

  bool Note(const Text& source) {
    return IsUsable(connection_) && table_.SetValue(KeyOf(source), "1", kSipSection);
  }
  bool HasNote(const Text& source) {
    Text value;
    return IsUsable(connection_) && table_.GetValue(KeyOf(source), value, kSipSection, false) && value == "1";
  }

 private:
  static Text KeyOf(const Text& source) { return kCarriedOverKey + FileNameOfPath(source); }

  const Ref<SQLConnection> connection_;
  CQoroKeyValueTable table_;
};

bool NoteCarriedOver(const SipDBOpenInfo& copy, const Text& source) { return Settings(copy).Note(source); }

// Whether `file`, which opens, says that `source` was copied whole into it.
bool WasCarriedOver(const SipDBOpenInfo& file, const Text& source) { return Settings(file).HasNote(source); }

enum class Probe { kOpens, kDoesNotOpen, kOutOfReach };

// Never creates the file. It runs on the host's thread, which a check of a large file would hold for seconds:
// one that has not told within an ordinary call leaves the file out of reach, and the next start asks again.
Probe ProbeDB(const SipDBOpenInfo& file) {
  const FileLook found = LookAtFile(file.path);
  if (found.content == FileContent::kUnknown) return Probe::kOutOfReach;
  if (found.content != FileContent::kData || found.folder) return Probe::kDoesNotOpen;
  const Ref<SQLConnection> connection = OpenSipDB(file.path, file.key, /*checkApart=*/true);
  if (connection->IsCorrupted()) {
    const SQLConnection::Damage damage = connection->SettleCorruption();
    if (damage == SQLConnection::Damage::kConfirmed) return Probe::kDoesNotOpen;
    if (damage == SQLConnection::Damage::kUnknown) return Probe::kOutOfReach;
  }
  return connection->IsKeyCorrect() ? Probe::kOpens : Probe::kOutOfReach;
}

// Whether the file opens, and its main file holds all of it. Closing alone does not fold the write-ahead log
// in while another process has the file open, or when the disk is full.
bool MakeSelfContained(const SipDBOpenInfo& file) {
  const Ref<SQLConnection> connection = OpenSipDB(file.path, file.key);
  return IsUsable(connection) && CheckpointDatabase(connection->Handle());
}

bool ReKey(const Text& path, const Text& oldKey, const Text& newKey, const Text& source) {
  const Ref<SQLConnection> connection = OpenSipDB(path, oldKey);
  const bool done = IsUsable(connection) && connection->ReKey(newKey);
  connection->Close();
  // The only other copy is about to be deleted, so the file itself has the last word.
  return done && NoteCarriedOver({.path = path, .key = newKey}, source) &&
         MakeSelfContained({.path = path, .key = newKey});
}

// Makes `target` a copy of `source` under the target's key. A failure leaves both as they were.
bool ApplyDBUpgrade(const SipDBOpenInfo& source, const SipDBOpenInfo& target, bool deleteSource) {
  QLOG(kInfo) << "ApplyDBUpgrade";
  if (target.IsEmpty()) return false;
  if (ProbeDB(target) == Probe::kOpens) {
    PHONE_LOG(kInfo) << "ApplyDBUpgrade db in new path is already valid";
    if (deleteSource && WasCarriedOver(target, source.path)) RemoveDatabase(source.path);
    return true;
  }
  const TemporaryDB copy;
  if (!MakeSelfContained(source) || !CopyDBFile(source.path, copy.Path())) {
    const int error = errno;
    MODULE_LOG(kError) << "ApplyDBUpgrade dvn_fs_copy failed, error = " << error;
    return false;
  }
  if (!ReKey(copy.Path(), source.key, target.key, source.path)) {
    PHONE_LOG(kError) << "ApplyDBUpgrade Rekey failed !!!";
    return false;
  }
  if (!MoveDatabase(copy.Path(), target.path)) return false;
  if (deleteSource) RemoveDatabase(source.path);
  return true;
}

// Where the copy under the next key waits while the host is asked. Should the process end after the host has
// taken note of that key, this is the only file that the host can still open.
Text RekeyedPath(const SipDBOpenInfo& enc3) { return enc3.path + ".rekeyed"; }

// Finishes a change of key that was cut short.
Probe ProbeEnc3(const SipDBOpenInfo& file) {
  if (const Probe probe = ProbeDB(file); probe != Probe::kDoesNotOpen) return probe;
  const Probe copy = ProbeDB({.path = RekeyedPath(file), .key = file.key});
  return copy == Probe::kOpens && !MoveDatabase(RekeyedPath(file), file.path) ? Probe::kOutOfReach : copy;
}

// The "enc3" file opens with `current`.
SipDBOpenInfo ReplaceEnc3Key(const SipDBKeyInfoEx& current, const std::shared_ptr<SipDBKeyInfoEx>& next) {
  SipDBOpenInfo file = FileOf(current);
  const Text copy = RekeyedPath(file);
  // One that is left over lacks what has been written since.
  RemoveDatabase(copy);
  if (CanApply(next) && ExamineFile(copy) == FileContent::kMissing &&
      ApplyDBUpgrade(file, {.path = copy, .key = next->key}, false)) {
    if (current.onKeyApplied(next->keyTag)) {
      if (MoveDatabase(copy, file.path)) return FileOf(*next);
      // The host has just been told of a key that the file did not get.
      current.onKeyApplied(current.keyTag);
    }
    RemoveDatabase(copy);
  } else if (current.notifyIfCurrent) {
    current.onKeyApplied(current.keyTag);
  }
  return file;
}

// A carry-over into `newer` that ended before its older files went: they go once `newer` says that they were
// copied into it, and, when `confirm` is given, once the host confirms again that it keeps the newer key.
void FinishCarryOver(const SipDBOpenInfo& newer, const std::vector<Text>& older,
                     const std::function<bool()>& confirm = {}) {
  std::optional<bool> confirmed;
  for (const Text& path : older) {
    if (path.IsEmpty() || ExamineFile(path) == FileContent::kMissing || !WasCarriedOver(newer, path))
      continue;
    if (!confirmed) confirmed = !confirm || confirm();
    if (!*confirmed) return;
    PHONE_LOG(kInfo) << "FinishCarryOver removes a file that was carried over";
    RemoveDatabase(path);
  }
}

SipDBOpenInfo CarryOverToEnc3(const SipDBOpenInfo& older, const SipDBKeyInfoEx& record) {
  const SipDBOpenInfo newer = FileOf(record);
  if (!ApplyDBUpgrade(older, newer, false)) return older;
  const bool accepted = record.onKeyApplied(record.keyTag);
  RemoveDatabase(accepted ? older.path : newer.path);
  return accepted ? newer : older;
}

}  // namespace

bool IsValidJid(const Text& jid) { return !jid.IsEmpty() && IsPathComponent(jid + "_sip"); }

bool ValidateInitInfo(const SipDBInitInfo& init) {
  // Names the record and its field, never a value.
  const auto refuse = [](const char* record, const char* problem, const char* field = "") {
    PHONE_LOG(kError) << "ValidateInitInfo " << record << problem << field;
    return false;
  };
  if (!init.encKeyInfo) return refuse("encKeyInfo", " is missing");
  if (const char* field = MissingField(*init.encKeyInfo))
    return refuse("encKeyInfo", " has no valid ", field);
  const auto fits = [&](const char* name, const auto& record) {
    if (!record) return true;
    if (const char* field = MissingField(*record)) return refuse(name, " has no valid ", field);
    if (record->jid != init.encKeyInfo->jid || record->dbType != init.encKeyInfo->dbType)
      return refuse(name, " names another jid or dbType than encKeyInfo");
    return true;
  };
  return fits("enc2KeyInfo", init.enc2KeyInfo) && fits("enc3KeyInfo", init.enc3KeyInfo) &&
         fits("enc3NextKeyInfo", init.enc3NextKeyInfo);
}

Text GetDBDir(const Text& jid) {
  const Text root = Dvn::CFileName::GetSpecialDirectory(Dvn::SpecialDirectory::kPhoneData, true);
  if (root.IsEmpty()) return {};
  const Text folder = root + "/" + jid + "_sip/";
  CreateFoldersDurably(folder);
  return folder;
}

Text FindOldestMainDB(const Text& jid) {
  for (const Generation& generation : {kEnc, kEnc2, kEnc3}) {
    Text path = PathOf(generation, jid, kSipMainDB);
    const FileContent content = ExamineFile(path);
    if (content == FileContent::kUnknown) return {};
    if (content == FileContent::kData) return path;
  }
  return {};
}

bool HasOtherMainDB(const Text& jid, const Text& path) {
  for (const Generation& generation : {kEnc, kEnc2, kEnc3}) {
    const Text other = PathOf(generation, jid, kSipMainDB);
    if (other != path && ExamineFile(other) != FileContent::kMissing) return true;
  }
  return false;
}

std::optional<SipDBOpenInfo> DetectAndUpgrade(const SipDBInitInfo& init) {
  QLOG(kInfo) << "DetectAndUpgrade";
  const SipDBOpenInfo enc = FileOf(kEnc, *init.encKeyInfo);
  const Text enc2Path = PathOf(kEnc2, init.encKeyInfo->jid, init.encKeyInfo->dbType);
  Probe probe = init.enc3KeyInfo ? ProbeEnc3(FileOf(*init.enc3KeyInfo)) : Probe::kDoesNotOpen;
  if (probe == Probe::kOpens) {
    const SipDBKeyInfoEx& record = *init.enc3KeyInfo;
    FinishCarryOver(FileOf(record), {enc2Path, enc.path}, [&] { return record.onKeyApplied(record.keyTag); });
    return ReplaceEnc3Key(record, init.enc3NextKeyInfo);
  }

  const SipDBOpenInfo enc2 = init.enc2KeyInfo ? FileOf(kEnc2, *init.enc2KeyInfo) : SipDBOpenInfo{};
  if (probe == Probe::kDoesNotOpen) probe = ProbeDB(enc2);
  if (probe == Probe::kOpens) {
    FinishCarryOver(enc2, {enc.path});
    return CanApply(init.enc3KeyInfo) ? CarryOverToEnc3(enc2, *init.enc3KeyInfo) : enc2;
  }

  if (probe == Probe::kDoesNotOpen) probe = ProbeDB(enc);
  if (probe == Probe::kOpens) {
    if (CanApply(init.enc3KeyInfo)) return CarryOverToEnc3(enc, *init.enc3KeyInfo);
    return init.enc2KeyInfo && ApplyDBUpgrade(enc, enc2, true) ? enc2 : enc;
  }

  if (probe == Probe::kOutOfReach) {
    PHONE_LOG(kError) << "DetectAndUpgrade a db cannot be read now, and is left alone";
    return std::nullopt;
  }
  PHONE_LOG(kInfo) << "DetectAndUpgrade no valid encrypted db";
  return SipDBOpenInfo{};
}

bool RemoveIndexFiles(const Text& jid) {
  bool gone = true;
  for (const Generation& generation : {kEnc, kEnc2, kEnc3}) {
    const Text path = PathOf(generation, jid, kSipIndexDB);
    if (path.IsEmpty()) return false;
    for (const Text& file : {path, RekeyedPath({.path = path})}) {
      RemoveDatabase(file);
      gone = ExamineFile(file) == FileContent::kMissing && gone;
    }
  }
  return gone;
}

SipDBOpenInfo CreateNewDBInfo(const SipDBInitInfo& init) {
  if (CanApply(init.enc3NextKeyInfo)) return FileOf(*init.enc3NextKeyInfo);
  if (CanApply(init.enc3KeyInfo)) return FileOf(*init.enc3KeyInfo);
  return init.enc2KeyInfo ? FileOf(kEnc2, *init.enc2KeyInfo) : FileOf(kEnc, *init.encKeyInfo);
}

}  // namespace SipCallDataMigrator
}  // namespace qoro_data
