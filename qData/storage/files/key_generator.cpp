#include "storage/files/key_generator.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <tuple>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "storage/files/db_files.h"
#include "storage/files/descriptor.h"

namespace qoro_data {
namespace {

constexpr int kRandomKeyMode = 1;
constexpr int kSecondRandomKeyMode = 3;
constexpr int kKeyBytes = 32;
constexpr int kKeyCharacters = 44;
constexpr char kKeyFile[] = "/randomkey";

// Empty when the file is missing or empty; nothing when it is there but cannot be read.
std::optional<SecretText> ReadKey(const Text& path) {
  const FileContent found = LookAtFile(path, /*followLink=*/false).content;
  if (found == FileContent::kMissing) return SecretText();
  if (found == FileContent::kUnknown) return std::nullopt;

  struct stat status {};
  const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.IsOpen() || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  SecretText key;
  if (read(file.get(), key.GetBuffer(status.st_size), status.st_size) != status.st_size) return std::nullopt;
  return key;
}

// Whether the text is a whole key as NewKey makes them.
bool IsWholeKey(const SecretText& key) {
  const std::string_view text = key.view();
  return text.size() == kKeyCharacters && text.back() == '=' &&
         text.substr(0, kKeyCharacters - 1)
                 .find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/") ==
             std::string_view::npos;
}

SecretText NewKey() {
  SecretText random;
  auto* bytes = reinterpret_cast<unsigned char*>(random.GetBuffer(kKeyBytes));
  SecretText key;
  if (RAND_bytes(bytes, kKeyBytes) == 1) {
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(key.GetBuffer(kKeyCharacters)), bytes, kKeyBytes);
  }
  return key;
}

// The key file that this process has last seen on the disk under its name, with every folder above it.
class DurableKeyFile {
 public:
  bool Is(const FileLook& look) {
    const std::lock_guard lock(mutex_);
    return durable_ == IdentityOf(look);
  }
  void Note(const FileLook& look) {
    const std::lock_guard lock(mutex_);
    durable_ = IdentityOf(look);
  }

 private:
  // The time of the last change tells a file apart from a later one that was given the same inode.
  using Identity = std::tuple<dev_t, ino_t, time_t, long>;
  static Identity IdentityOf(const FileLook& look) {
    return {look.device, look.inode, look.changed.tv_sec, look.changed.tv_nsec};
  }

  std::mutex mutex_;
  std::optional<Identity> durable_;
};

DurableKeyFile& Durable() {
  static DurableKeyFile file;
  return file;
}

// The key folder, made when it is missing and locked against other threads and processes.
class LockedFolder {
 public:
  explicit LockedFolder(const Text& path) : path_(path), folder_(Open(path)) {
    while (folder_.IsOpen() && !(locked_ = flock(folder_.get(), LOCK_EX) == 0) && errno == EINTR) {
    }
  }

  Text KeyPath() const { return path_ + kKeyFile; }
  Text DraftPath() const { return KeyPath() + ".new"; }

  // True once the key is on the disk under its name. No reader ever sees part of one.
  bool StoreKey(const Text& key) const {
    const Text target = KeyPath();
    const Text draft = DraftPath();
    if (!locked_) return false;
    unlink(draft.c_str());
    const Descriptor file(open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR));
    const bool stored =
        file.IsOpen() &&
        write(file.get(), key.c_str(), key.GetLength()) == static_cast<ssize_t>(key.GetLength()) &&
        fsync(file.get()) == 0 && rename(draft.c_str(), target.c_str()) == 0;
    if (!stored) unlink(draft.c_str());
    return stored && MakeDurable();
  }

  // A draft that was whole when a process ended before its rename, or whose rename a power cut took back:
  // the databases may have been made under the key in it. False when there is none; nothing when one cannot
  // be read or taken now, which then stays for the next call.
  std::optional<bool> AdoptDraft() const {
    const std::optional<SecretText> draft = ReadKey(DraftPath());
    if (!draft) return std::nullopt;
    if (!IsWholeKey(*draft)) return false;
    QLOG(kWarning) << "[CDBEncKeyGenerator::GetOrCreateRandomKey] the key file is taken from its draft";
    if (locked_ && SyncToDisk(DraftPath()) && rename(DraftPath().c_str(), KeyPath().c_str()) == 0 &&
        MakeDurable()) {
      return true;
    }
    return std::nullopt;
  }

  // A key is handed out only once a power cut can no longer take it away: this syncs the key file, its
  // folder and every folder above, since another process may have ended before its syncs, or they failed.
  bool MakeDurable() const {
    const FileLook status = LookAtFile(KeyPath(), /*followLink=*/false);
    if (!locked_ || status.content == FileContent::kMissing || status.content == FileContent::kUnknown)
      return false;
    if (Durable().Is(status)) return true;
    if (!SyncToDisk(KeyPath()) || fsync(folder_.get()) != 0) return false;
    for (std::filesystem::path folder = (std::filesystem::path(path_.str()) / "").parent_path();
         !folder.parent_path().empty() && folder.parent_path() != folder; folder = folder.parent_path()) {
      if (!SyncToDisk(folder.parent_path().string())) return false;
    }
    Durable().Note(status);
    return true;
  }

 private:
  static int Open(const Text& path) {
    if (!CreateFoldersDurably(path, S_IRWXU)) return -1;
    return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }

  Text path_;
  Descriptor folder_;
  bool locked_ = false;
};

}  // namespace

int CDBEncKeyGenerator::GetDBKey(Text& /*key*/, bool /*create*/) { return kRandomKeyMode; }

int CDBEncKeyGenerator::GetDBKeyByMode(Text& probe, Text& key) {
  const int mode = GetDBKey(probe, false);
  if (mode != kRandomKeyMode && mode != kSecondRandomKeyMode) return kKeyOk;
  key = GetOrCreateRandomKey();
  return key.IsEmpty() ? kNoKey : kKeyOk;
}

Text CDBEncKeyGenerator::GetOrCreateRandomKey() {
  const Text path = Dvn::GetKeyFolder();
  if (path.IsEmpty()) return {};
  // Also to read: a key that another process has just renamed into place may not be synced yet.
  const LockedFolder folder(path);
  std::optional<SecretText> stored = ReadKey(folder.KeyPath());
  if (stored && stored->IsEmpty()) {
    // A new key would orphan every file made under the draft's.
    const std::optional<bool> adopted = folder.AdoptDraft();
    if (!adopted) {
      QLOG(kError)
          << "[CDBEncKeyGenerator::GetOrCreateRandomKey] the draft of the key file cannot be read in "
          << path;
      return {};
    }
    if (*adopted) stored = ReadKey(folder.KeyPath());
  }
  if (!stored) {
    QLOG(kError) << "[CDBEncKeyGenerator::GetOrCreateRandomKey] the key file cannot be read in " << path;
    return {};
  }
  if (!stored->IsEmpty()) {
    if (folder.MakeDurable()) return *stored;
    QLOG(kError) << "[CDBEncKeyGenerator::GetOrCreateRandomKey] the key file cannot be synced in " << path;
    return {};
  }

  const SecretText key = NewKey();
  if (!key.IsEmpty() && folder.StoreKey(key)) return Text(key.view());
  QLOG(kError) << "[CDBEncKeyGenerator::GetOrCreateRandomKey] no key can be stored in " << path;
  return {};
}

void CDBEncKeyGenerator::MacStoreRandomKey(const Text& key) {
  const Text path = Dvn::GetKeyFolder();
  if (!path.IsEmpty()) LockedFolder(path).StoreKey(key);
}

void CDBEncKeyGenerator::MacReadRandomKey(Text& key) {
  const std::optional<SecretText> stored = ReadKey(Dvn::GetKeyFolder() + kKeyFile);
  if (stored && !stored->IsEmpty()) key = *stored;
}

int GetMeetingDBKey(Text& key) {
  key.Clear();
  if (auto* generator =
          static_cast<IDBEncKeyGenerator*>(Dvn::GetQoroAppPropDataApi(Dvn::kDBEncKeyGenerator))) {
    Text probe;
    generator->GetDBKeyByMode(probe, key);
  }
  return key.IsEmpty() ? IDBEncKeyGenerator::kNoKey : IDBEncKeyGenerator::kKeyOk;
}

}  // namespace qoro_data
