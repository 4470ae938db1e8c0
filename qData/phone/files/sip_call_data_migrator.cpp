#include "phone/files/sip_call_data_migrator.h"

#include <cerrno>

#include "phone/phone_log.h"
#include "platform/files.h"
#include "storage/files/db_files.h"

namespace qoro_data {

Text FileNameOfPath(const Text& path) { return path.Mid(path.view().find_last_of("/\\") + 1); }

Ref<SQLConnection> OpenSipDB(const Text& path, const Text& key) {
  const SQLConnection::Options options{
      .syncType = SyncType::kNormal, .wal = true, .enc = {.encrypted = true, .key = key}};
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

bool IsComplete(const SipDBKeyInfo& record) {
  return IsValidJid(record.jid) && !record.key.IsEmpty() && record.dbType != 0;
}

bool IsComplete(const SipDBKeyInfoEx& record) {
  return IsComplete(static_cast<const SipDBKeyInfo&>(record)) && !record.keyTag.IsEmpty() &&
         record.onKeyApplied;
}

bool CanApply(const std::shared_ptr<SipDBKeyInfoEx>& record) { return record && record->canApply; }

// Never creates the file. Closing it again folds its write-ahead log in, so that the main file can be copied.
bool ProbeDB(const SipDBOpenInfo& file) {
  return FileHasData(file.path) && IsUsable(OpenSipDB(file.path, file.key));
}

bool ReKey(const Text& path, const Text& oldKey, const Text& newKey) {
  const Ref<SQLConnection> connection = OpenSipDB(path, oldKey);
  const bool done = IsUsable(connection) && connection->ReKey(newKey);
  connection->Close();
  // The only other copy is about to be deleted, so the file itself has the last word.
  return done && ProbeDB({.path = path, .key = newKey});
}

// Makes `target` a copy of `source` under the target's key. A failure leaves both as they were.
bool ApplyDBUpgrade(const SipDBOpenInfo& source, const SipDBOpenInfo& target, bool deleteSource) {
  QLOG(kInfo) << "ApplyDBUpgrade";
  if (target.IsEmpty()) return false;
  if (ProbeDB(target)) {
    PHONE_LOG(kInfo) << "ApplyDBUpgrade db in new path is already valid";
    return true;
  }
  const TemporaryDB copy;
  if (!CopyDBFile(source.path, copy.Path())) {
    const int error = errno;
    MODULE_LOG(kError) << "ApplyDBUpgrade dvn_fs_copy failed, error = " << error;
    return false;
  }
  if (!ReKey(copy.Path(), source.key, target.key)) {
    PHONE_LOG(kError) << "ApplyDBUpgrade Rekey failed !!!";
    return false;
  }
  if (!MoveDatabase(copy.Path(), target.path)) return false;
  if (deleteSource) RemoveDatabase(source.path);
  return true;
}

// The "enc3" file opens with `current`.
SipDBOpenInfo ReplaceEnc3Key(const SipDBKeyInfoEx& current, const std::shared_ptr<SipDBKeyInfoEx>& next) {
  SipDBOpenInfo file = FileOf(current);
  if (CanApply(next)) {
    const TemporaryDB copy;
    if (ApplyDBUpgrade(file, {.path = copy.Path(), .key = next->key}, false)) {
      if (!current.onKeyApplied(next->keyTag)) return file;
      if (MoveDatabase(copy.Path(), file.path)) return FileOf(*next);
      // The host has just been told of a key that the file did not get.
      current.onKeyApplied(current.keyTag);
      return file;
    }
  }
  if (current.notifyIfCurrent) current.onKeyApplied(current.keyTag);
  return file;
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
  const auto fits = [&init](const auto& record) {
    return !record || (IsComplete(*record) && record->jid == init.encKeyInfo->jid &&
                       record->dbType == init.encKeyInfo->dbType);
  };
  return init.encKeyInfo && IsComplete(*init.encKeyInfo) && fits(init.enc2KeyInfo) &&
         fits(init.enc3KeyInfo) && fits(init.enc3NextKeyInfo);
}

Text GetDBDir(const Text& jid) {
  const Text root = Dvn::CFileName::GetSpecialDirectory(Dvn::SpecialDirectory::kPhoneData, true);
  if (root.IsEmpty()) return {};
  const Dvn::CFileName folder(root + "/" + jid + "_sip");
  folder.CreateFolders();
  return folder + "/";
}

Text FindOldestMainDB(const Text& jid) {
  for (const Generation& generation : {kEnc, kEnc2, kEnc3}) {
    if (Text path = PathOf(generation, jid, kSipMainDB); FileHasData(path)) return path;
  }
  return {};
}

SipDBOpenInfo DetectAndUpgrade(const SipDBInitInfo& init) {
  QLOG(kInfo) << "DetectAndUpgrade";
  if (init.enc3KeyInfo && ProbeDB(FileOf(*init.enc3KeyInfo))) {
    return ReplaceEnc3Key(*init.enc3KeyInfo, init.enc3NextKeyInfo);
  }

  const SipDBOpenInfo enc2 = init.enc2KeyInfo ? FileOf(kEnc2, *init.enc2KeyInfo) : SipDBOpenInfo{};
  if (ProbeDB(enc2)) return CanApply(init.enc3KeyInfo) ? CarryOverToEnc3(enc2, *init.enc3KeyInfo) : enc2;

  if (const SipDBOpenInfo enc = FileOf(kEnc, *init.encKeyInfo); ProbeDB(enc)) {
    if (CanApply(init.enc3KeyInfo)) return CarryOverToEnc3(enc, *init.enc3KeyInfo);
    return init.enc2KeyInfo && ApplyDBUpgrade(enc, enc2, true) ? enc2 : enc;
  }

  PHONE_LOG(kInfo) << "DetectAndUpgrade no valid encrypted db";
  return {};
}

SipDBOpenInfo CreateNewDBInfo(const SipDBInitInfo& init) {
  if (CanApply(init.enc3NextKeyInfo)) return FileOf(*init.enc3NextKeyInfo);
  if (CanApply(init.enc3KeyInfo)) return FileOf(*init.enc3KeyInfo);
  return init.enc2KeyInfo ? FileOf(kEnc2, *init.enc2KeyInfo) : FileOf(kEnc, *init.encKeyInfo);
}

}  // namespace SipCallDataMigrator
}  // namespace qoro_data
