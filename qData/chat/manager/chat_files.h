#pragma once

#include "qdata/chat/setup.h"
#include "storage/connection_pair.h"
#include "storage/files/db_files.h"

namespace qoro_data {

enum class ChatFile { kLegacy, kMessages, kSyncOnly, kIndex };

enum class FileForm {
  kPlain,
  kOldKey,     // ".enc.db", whatever the key mode
  kEncrypted,  // by the key mode
};

// The names of one account's chat files. A path is empty when the parameters name no usable account; asking
// for one creates the account's folder.
class ChatFiles {
 public:
  ChatFiles() = default;
  ChatFiles(Text dataDirectory, IMTableMgrInitParam params)
      : dataDirectory_(std::move(dataDirectory)), params_(std::move(params)) {}

  const IMTableMgrInitParam& Params() const { return params_; }
  // The form, and the key, that the store works with.
  FileForm CurrentForm() const { return params_.encrypted ? FileForm::kEncrypted : FileForm::kPlain; }
  EncParam CurrentKey() const { return {.encrypted = params_.encrypted != 0, .key = params_.key}; }

  Text Folder() const;
  // Such an account has no files: they could be, or hide, one of the module's own.
  bool NamesModuleFile() const;
  Text Path(ChatFile file, FileForm form) const;
  // Of a partition, or of the meta database and its copies, in the current form.
  Text PartitionPath(const Text& name) const;
  // Whether a partition or a meta database of `form` with data is there; none when a look failed.
  std::optional<bool> HasPartitions(FileForm form) const;
  // The file that a migration reads, by oldDBKeyed.
  DBFile OldFile(ChatFile file) const;

  // A file without a path is missing.
  FileLook Look(ChatFile file, FileForm form) const;
  FileContent Examine(ChatFile file, FileForm form) const { return Look(file, form).content; }
  // False also while the system cannot tell.
  bool NeedRebuildIndexDB() const;

  // These leave an empty file in place, and give whether none with data is left: false also while the system
  // cannot tell.
  bool Delete(ChatFile file, FileForm form) const;
  // Also its copy for an encryption in the background.
  bool DeletePlain(ChatFile file) const;

 private:
  const Text& NamingId() const;
  Text BaseName() const;
  Text CreatedFolder() const;
  const char* Suffix(FileForm form) const;

  Text dataDirectory_;
  IMTableMgrInitParam params_;
};

inline Text BackupPathOf(const Text& path) { return path + ".bak.db"; }

// A connection for one job on a file, whose journal mode it leaves as it is.
Ref<SQLConnection> OpenForJob(const Text& name, const DBFile& file);

}  // namespace qoro_data
