#include "chat/manager/chat_files.h"

#include <algorithm>
#include <filesystem>

#include "platform/files.h"
#include "platform/log.h"
#include "storage/text_util.h"

namespace qoro_data {
namespace {

struct FileKind {
  const char* infix;
  const char* logTag;
};

constexpr FileKind kFileKinds[] = {{"", "[IMTableMgr::GetLegacyDBPath]"},
                                   {".asyn", "[IMTableMgr::GetAsynFrequentDBPath]"},
                                   {".sync", "[IMTableMgr::GetSyncOnlyDBPath]"},
                                   {".idx", "[IMTableMgr::GetIndexDBPath]"}};

// A file that the system cannot look at stays, and counts as one that is left.
bool DeleteIfHasData(const Text& path) {
  const FileContent found = ExamineFile(path);
  if (found == FileContent::kUnknown) return false;
  if (found == FileContent::kData) RemoveDatabase(path);
  const FileContent left = ExamineFile(path);
  return left == FileContent::kMissing || left == FileContent::kEmpty;
}

}  // namespace

Text ChatFiles::Folder() const {
  const Text id = params_.idKind == 0   ? params_.primaryId
                  : params_.idKind == 1 ? params_.secondaryId
                                        : Text();
  if (dataDirectory_.IsEmpty() || !IsPathComponent(id)) return {};
  return id.IsEmpty() ? dataDirectory_ : dataDirectory_ + id + "/";
}

const Text& ChatFiles::NamingId() const {
  const bool secondary =
      params_.idKind == 1 || (params_.useSecondaryIdForFiles && !params_.secondaryId.IsEmpty());
  return secondary ? params_.secondaryId : params_.primaryId;
}

Text ChatFiles::BaseName() const {
  if ((params_.idKind != 0 && params_.idKind != 1) || NamesModuleFile()) return {};
  return NamingId();
}

bool ChatFiles::NamesModuleFile() const { return MayNameModuleFile(NamingId().view()); }

Text ChatFiles::CreatedFolder() const {
  Text folder = IsPathComponent(BaseName()) ? Folder() : Text();
  if (!folder.IsEmpty()) CreateFoldersDurably(folder);
  return folder;
}

const char* ChatFiles::Suffix(FileForm form) const {
  if (form == FileForm::kPlain) return ".db";
  return form == FileForm::kEncrypted && params_.keyMode == 1 ? ".encks.db" : ".enc.db";
}

Text ChatFiles::Path(ChatFile file, FileForm form) const {
  const FileKind& kind = kFileKinds[static_cast<int>(file)];
  const Text folder = CreatedFolder();
  if (folder.IsEmpty()) {
    QLOG(kError) << kind.logTag << " Failed to get user's data foler, user:" << kMasked;
    return {};
  }
  QLOG(kInfo) << kind.logTag << " File name:" << kMasked;
  return BaseName().IsEmpty() ? Text() : folder + BaseName() + kind.infix + Suffix(form);
}

Text ChatFiles::PartitionPath(const Text& name) const {
  const Text folder = CreatedFolder();
  // A partition's name comes out of the meta database.
  if (folder.IsEmpty() || BaseName().IsEmpty() || !IsPathComponent(name)) return {};
  QLOG(kInfo) << "[PartitionDatabaseMgr::GetDBFullPath] full db path:" << kMasked;
  return folder + BaseName() + "." + name + Suffix(CurrentForm());
}

std::optional<bool> ChatFiles::HasPartitions(FileForm form) const {
  const Text folder = Folder();
  const std::string prefix = BaseName().str() + ".";
  const std::string suffix = Suffix(form);
  if (folder.IsEmpty() || BaseName().IsEmpty()) return false;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder.str(), error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::string name = entries->path().filename().string();
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size())
      continue;
    // A partition's name has no dot: the other forms and the background copies have one more.
    const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    constexpr std::string_view kNoPartitions[] = {"asyn", "sync", "idx", "enc", "encks"};
    if (middle.find('.') != std::string::npos ||
        std::ranges::find(kNoPartitions, middle) != std::end(kNoPartitions))
      continue;
    const FileContent found = ExamineFile(folder + name.c_str());
    if (found == FileContent::kUnknown) return std::nullopt;
    if (found == FileContent::kData) return true;
  }
  if (error && error != std::errc::no_such_file_or_directory) return std::nullopt;
  return false;
}

DBFile ChatFiles::OldFile(ChatFile file) const {
  if (params_.oldDBKeyed == 1) return {Path(file, FileForm::kOldKey), params_.oldKey};
  return {params_.oldDBKeyed == 0 ? Path(file, FileForm::kPlain) : Text()};
}

FileLook ChatFiles::Look(ChatFile file, FileForm form) const {
  const Text path = Path(file, form);
  return path.IsEmpty() ? FileLook{.content = FileContent::kMissing} : LookAtFile(path);
}

bool ChatFiles::NeedRebuildIndexDB() const {
  const FileContent index = Examine(ChatFile::kIndex, CurrentForm());
  const FileContent messages = Examine(ChatFile::kMessages, CurrentForm());
  if (index == FileContent::kUnknown || messages == FileContent::kUnknown) {
    QLOG(kWarning) << "[IMTableMgr::NeedRebuildIndexDB] can not look at a db file, decide at the next start";
    return false;
  }
  return index != FileContent::kData && messages == FileContent::kData;
}

bool ChatFiles::Delete(ChatFile file, FileForm form) const { return DeleteIfHasData(Path(file, form)); }

bool ChatFiles::DeletePlain(ChatFile file) const {
  const Text path = Path(file, FileForm::kPlain);
  if (path.IsEmpty()) return true;
  // The file goes last: while it is there, the step that removes both is taken again.
  return DeleteIfHasData(BackupPathOf(path)) && DeleteIfHasData(path);
}

Ref<SQLConnection> OpenForJob(const Text& name, const DBFile& file) {
  return ulk::make_ref<SQLConnection>(
      name, file.path,
      SQLConnection::Options{.syncType = SyncType::kNormal,
                             .enc = {.encrypted = !file.key.IsEmpty(), .key = file.key},
                             .cipherPageSize = file.cipherPageSize});
}

}  // namespace qoro_data
