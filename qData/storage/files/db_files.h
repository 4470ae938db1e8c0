#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "qdata/sql_exec_param.h"
#include "storage/files/open_db.h"

// Database files that are not open. Whatever changes or removes a file refuses a path that fails
// dvn_safe_path.
namespace qoro_data {

// Whether text from outside can be one component of a path: no "/", no zero byte, and neither "." nor "..".
bool IsPathComponent(std::string_view name);
// Whether text from outside can follow a folder's path and stay within that folder: no zero byte and no ".."
// component. It may be empty, or have several components.
bool IsSubFolder(std::string_view path);

// Whether a store that names its files `base` followed by a dot and more may reach one of the module's own
// databases, which lie in folders that a host's ids can also name.
bool MayNameModuleFile(std::string_view base);
// Whether `name` is the name of one of those databases.
bool IsModuleFileName(std::string_view name);

// With each component masked that holds an "@": an account's folder can be named after its address.
Text PathForLog(std::string_view path);

// Every look at a file goes through Dvn::LookAtFile. On kUnknown nothing may be removed, exported or
// decided on the file: the step keeps every file, fails where it can say so, with one log line, and the next
// start decides again.
using Dvn::FileContent;
using Dvn::FileLook;
using Dvn::LookAtFile;
inline FileContent ExamineFile(const Text& path) { return LookAtFile(path).content; }
// Whether the file begins like a database that is not encrypted.
bool IsPlainDatabase(const Text& path);

// For a file that is no database. True when it was removed.
bool RemoveFileSafely(const Text& path);

// Removes the "-wal", "-shm" and "-journal" files too, also when the database itself is missing. True when
// the database was removed.
bool RemoveDatabase(const Text& path);

// Renames a database over whatever `to` held. A source whose log or journal holds what its main file lacks
// is checkpointed first when it is plain, and else refused. The side files of the one that it replaces go
// only once the rename is done; they stay with it when the rename fails. Moves into a folder, and the
// settling of one that was cut short, take turns across threads and processes.
bool MoveDatabase(const Text& from, const Text& to);

// After a move over `path` that was cut short: gives the side files that it set aside back while `path` is
// still the database that they belong to, and removes them once another has taken its place. False when the
// system failed meanwhile; the database must then stay closed. Every open calls it.
bool SettleReplacedDatabase(const Text& path);

// Renames a database that does not open to its path followed by `suffix`, with its side files. False, and all
// where it was, when one of them cannot be renamed.
bool SetDatabaseAside(const Text& path, const Text& suffix);

// Copies the bytes and permissions of the main file over `to`, and syncs the copy. A source in WAL mode must
// have been checkpointed. A failure leaves no copy.
bool CopyDBFile(const Text& from, const Text& to);

struct DBFile {
  Text path;
  SecretText key = {};  // empty for a plain file
  int cipherPageSize = kDefaultCipherPageSize;
};

// The statements that attach `file` under the name `schema` (the module's own), with its key and cipher
// settings. The path stays out of the log: an account's folder can be named after its address.
SQLExecParams AttachSteps(const DBFile& file, const Text& schema);

// What an export writes into its target within its own transaction, so that it is there exactly when the
// copy is: statements on the target's `schema`, given the fingerprint of the source as the export read it.
using CopyNote = std::function<SQLExecParams(const Text& schema, const std::string& sourceFingerprint)>;

// Copies every table of `from` into `to`, which must not have them yet, in one transaction. `from` stays as
// it is. A failure removes `to` only when this call made it, and it is still that file and empty.
// `diskFailed` says that another try may succeed: the disk failed, the system refused a file, or another
// connection was in the way.
bool ExportDatabase(const DBFile& from, const DBFile& to, bool* diskFailed = nullptr,
                    const CopyNote& note = {});

// The fingerprint that an export notes of a source which has not changed since. Nothing when the file
// cannot be read.
std::optional<std::string> DatabaseFingerprint(const Text& path);
// The same of a file with its key, once all that was committed to it is in its main file, as it is after an
// export of a source that was checkpointed first. Nothing when that cannot be done or read.
std::optional<std::string> SettledFingerprint(const DBFile& file);

// Has `build` make a database beside `path`, and renames that over it: a crash leaves no half of one there.
bool ReplaceDatabase(const Text& path, const std::function<bool(const Text& draft)>& build);
// An export in that way.
bool ExportDatabaseOver(const DBFile& from, const DBFile& to);

// Turns a plain database into an encrypted one of the same name: exported beside it, then renamed. True also
// when the file is missing or not plain. A failure leaves the plain file.
bool EncryptIfPlain(const DBFile& file);

// What a fresh connection finds in a file on which a statement met SQLITE_CORRUPT or SQLITE_NOTADB. A read
// cut short or a failed allocation in the cipher gives those codes too, while the file is sound.
enum class FileHealth { kSound, kDamaged, kUnknown };
// Opens the file anew with its key and runs "PRAGMA quick_check", twice and apart. kDamaged only when both
// tries find damage, or both find no database; kUnknown when one of them could not tell, or when `stop` was
// asked for or a read went on past `readUntil`, which ends the check within a few pages. A wrong key, or
// damage that the first pages show, tells without that read.
FileHealth CheckForDamage(
    const DBFile& file, std::stop_token stop = {},
    std::chrono::steady_clock::time_point readUntil = std::chrono::steady_clock::time_point::max());

// An empty file is an empty database. ATTACH can create one itself only on a handle that was opened to
// create.
bool CreateFileIfMissing(const Text& path);

// Moves all that was committed into the main file, and syncs that. False when a reader or writer is in the
// way.
bool CheckpointDatabase(sqlite3* handle);

// Writes a file or a folder through to the disk.
bool SyncToDisk(const Text& path);

// Makes each missing folder of the path on its own, the last with `mode`, and syncs its name into its parent:
// otherwise a power cut could take the folder, with all that was synced in it. True when the path is a
// folder.
bool CreateFoldersDurably(const Text& path, mode_t mode = 0777);

}  // namespace qoro_data
