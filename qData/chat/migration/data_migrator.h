#pragma once

#include <optional>

#include "chat/manager/chat_files.h"
#include "chat/tables/settings/kv_provider.h"

namespace qoro_data {

// Carries what an old message file holds, plain or of the old key, into the encrypted one. Everything runs at
// once. A copy can be run again after a failure: rows that are there already stay.
class DataMigrator {
 public:
  explicit DataMigrator(ChatFiles files) : files_(std::move(files)) {}

  // The end-to-end keys and a few settings, in one transaction with a note that asks for CopyRecentHistory.
  // The note is in the new file, so that a crash before that copy does not cost the history.
  bool MigrateDataToEncDB();
  // The end-to-end keys again, when an encryption in the background has finished.
  bool MigrateE2EDataToEncDB();
  // Before the encrypted Init first opens the new message file, and after the old one is noted as taken over:
  // what MigrateDataToEncDB copied is made again from the old file as it is now, with what its store took
  // since. Where a store has opened that file already (NoteInUse), they are only added to what it wrote
  // itself. False while that cannot be done.
  bool CarryKeysAndSettings() const;
  // Queued in the settings of the encrypted message file that a store has opened, ahead of its own writes.
  static void NoteInUse(CQoroKVDBProvider& settings);

  // The form of the old files that holds the newest data: by oldDBKeyed, but the plain files while their
  // encryption into the old key's files did not come to its end. None when that cannot be read.
  std::optional<FileForm> NewestForm() const;
  // A plain message file that no fresh connection reads as a database goes as any damaged file goes: nothing
  // is salvaged from it, and an empty one takes its place, so that the contacts are still copied. True when
  // it was replaced; a check that the calling thread's checks could not tell yet keeps it.
  // The new file says that it was taken over where the encrypted store has opened its own message file.
  bool ReplaceDamagedPlainMessages() const;
  // Whether a store has opened the encrypted message file (NoteInUse); none when it cannot be read.
  std::optional<bool> EncryptedStoreOpened() const;
  DBFile SourceOf(ChatFile file, FileForm form) const;
  // Whether the file whose settings are `target` holds all that the plain `file` held: its record names that
  // file, or the old key's file, into which the encryption of the plain files came to its end.
  bool HoldsPlainWhole(CQoroKVDBProvider& target, ChatFile file) const;
  // The form whose message file the copy of the recent history recorded in `target`: no record is a note of
  // an earlier version, which read what oldDBKeyed said; a record that cannot be read is no answer.
  enum class CopiedFrom { kUnknown, kNoRecord, kPlain, kOldKey };
  CopiedFrom CopiedForm(CQoroKVDBProvider& target) const;

  // Where the copy of the recent history stands, by the note in the new file. A note that cannot be read is
  // taken for a pending one.
  enum class Split { kNone, kPending, kCopied };
  static Split SplitOf(CQoroKVDBProvider& settings);
  // Once the old file is gone.
  static void ForgetSplit(CQoroKVDBProvider& settings);

  // These write into `target`, whose tables are set up, and give false when the old file must be kept.
  // `settings` are the target's.
  bool CopyRecentHistory(CQoroKVDBProvider& settings, const ConnectionPair& target);
  // Only once the state says that the messages were encrypted, or caught up: false without that word.
  bool CopyMessagesSavedDuringEncryption(const ConnectionPair& target);

  // The encryption state in the plain message file; none when it cannot be read, or the file has no data.
  std::optional<int64_t> PlainEncState() const;

  // The one word on which a migration removes the files of one form: a record in the settings of the file
  // that survives it that this very source, by its form and its name, was copied whole into that file. The
  // encryptions note it in the plain message file before its export, which carries it into the new one.
  // With `carry`, also that the encrypted Init is to carry over the keys and lists that the plain store takes
  // while its copy is made in the background: the copy is made from what the file holds now.
  bool NoteInPlainSource(bool carry = false) const;
  // What the record says of `file` in `form`.
  Text RecordOf(ChatFile file, FileForm form) const;
  // With the fingerprint of the source as it was copied, where the copy knows it.
  static bool WriteRecord(CQoroKVDBProvider& target, const Text& record, const Text& fingerprint = {});
  // Whether the source of `file` in `form` took writes after its copy in the encrypted file was made: by the
  // fingerprint that the record notes, or, for a copy made in the background, by the source's own copy that
  // it was made from. False where nothing noted what the source was, and for a copy that the store has
  // opened; none when it cannot be told.
  std::optional<bool> CopyIsBehind(ChatFile file, FileForm form) const;
  // A copy of the plain `file` in the background records no source: the source's own copy stands for what it
  // was made from. While the source still is that, this records it in the copy, so that the source may go
  // also where no plain message file says that the encryption came to its end: that file may have gone, as
  // damaged, before the host noted the end.
  void RecordCopyInTheBackground(ChatFile file) const;
  // Notes in the encrypted copy of `file`, before the store opens it, that it may take writes of its own from
  // then on: no source is copied over it any more. False when that cannot be noted.
  bool TakeCopyIntoUse(ChatFile file) const;
  // Notes in the plain message file, and in key mode 1 in the old key's, before an encrypted store opens
  // beside it, that this store takes it over: a start on it then opens nothing. True also when there is no
  // such file. False when that cannot be noted.
  bool NoteTakenOver() const;
  // The same note, into the settings of a plain message file that an encryption at once has copied whole and
  // that stays until its last source is gone. False when it cannot be written.
  static bool WriteTakenOver(CQoroKVDBProvider& settings);
  static bool ClearTakenOver(CQoroKVDBProvider& settings);
  // Whether the message file of `form` holds that note; none when it cannot be read.
  std::optional<bool> TakenOver(FileForm form = FileForm::kPlain) const;
  // Whether the encrypted copy of `file` records its source in `form` and holds it as it is now.
  std::optional<bool> HoldsAsItIs(ChatFile file, FileForm form) const;
  // Whether `target`'s settings hold the record of `file` in `form`; none when it cannot be read. Any other
  // record, or none, keeps that file.
  std::optional<bool> HoldsWholeCopyOf(CQoroKVDBProvider& target, ChatFile file, FileForm form) const;
  // Whether the encrypted files may be opened beside a plain message file with data: only on the word of a
  // copy of the recent history, or of EncryptionEndedIn. Read on connections of its own, twice before it
  // answers none: the system could not tell.
  std::optional<bool> VouchesForEncryptedFiles() const;
  std::optional<bool> VouchesBesideOldKeyMessages(FileContent encrypted) const;
  // Whether the encryption of the plain files came to its end in the message file whose settings are
  // `target`: the end state in the plain message file, and no record in `target` of another source (a file
  // of an earlier version holds none). Beside a plain message file that is damaged now, the record of that
  // file alone. None when either cannot be read.
  std::optional<bool> EncryptionEndedIn(CQoroKVDBProvider& target) const;
  // Whether a fresh connection finds the plain message file damaged.
  bool PlainMessagesDamaged() const;

 private:
  Ref<SQLConnection> OpenTarget(const Text& path) const;
  bool NoteTakenOverIn(FileForm form) const;
  bool CopyKeysAndSettings(const Ref<SQLConnection>& source, const Text& targetPath);
  // With `over`, the key store's tables and the two lists in the target hold what the source holds alone.
  static bool AppendKeysAndSettings(const Ref<SQLConnection>& source, const Ref<SQLConnection>& target,
                                    bool over, SQLExecParams& out);

  ChatFiles files_;
  FileForm form_ = FileForm::kPlain;
};

// The settings of a message file that is not the open account's.
class FileSettings : public CQoroKVDBProvider {
 public:
  explicit FileSettings(const Ref<SQLConnection>& connection) : connection_(connection) {
    Attach({.sync = HandleOf(connection_)});
  }

  // Of the last read.
  bool DiskFailed() { return IsDiskError(KVTable().LastResult()); }

  // None when it cannot be read: a failed read gives 0 as well, which no file may be deleted for.
  std::optional<int64_t> ReadEncState() {
    KVTable().Run(KVTable().MakeCreateTableParam());
    int64_t state = 0;
    GetDBEncState(state);
    if (!IsUsable(connection_) || KVTable().LastResult() != SQLITE_OK) return std::nullopt;
    return state;
  }
  bool WriteEncState(int64_t state) {
    KVTable().Run(KVTable().MakeCreateTableParam());
    return SetDBEncState(state);
  }

 private:
  Ref<SQLConnection> connection_;
};

// That the encryption of the plain files has come to its end: every file copied, or the copy caught up.
inline bool IsEncryptionEnd(int64_t state) {
  return (state & kEncStateCaughtUp) || ((state & kEncStateContactsDone) && (state & kEncStateMessagesDone));
}

// A read that may fail for a moment, tried once more on a fresh connection before it answers none.
template <typename Read>
auto ReadTwice(const Read& read) -> decltype(read()) {
  if (auto value = read()) return value;
  return read();
}

// No road carries the partitions of an old form over, so while there are any, it keeps every file.
bool OldPartitionsStay(const ChatFiles& files);

// Exports a whole file into an encrypted one, which appears only when it is complete, with `record` in its
// settings. A source without data is nothing to export: a caller that deletes its source for it must know
// that there was one.
// `over` replaces a target that is there.
bool DoSQLCipherExport(const DBFile& from, const DBFile& to, const Text& record = {}, bool over = false);

}  // namespace qoro_data
