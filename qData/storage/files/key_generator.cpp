#include "storage/files/key_generator.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>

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
std::optional<SecretText> ReadKey(const Text& folder) {
  const Text path = folder + kKeyFile;
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0 && errno == ENOENT) return SecretText();

  const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.IsOpen() || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  SecretText key;
  if (read(file.get(), key.GetBuffer(status.st_size), status.st_size) != status.st_size) return std::nullopt;
  return key;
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

// The key folder, made when it is missing and locked against other threads and processes.
class LockedFolder {
 public:
  explicit LockedFolder(const Text& path) : path_(path), folder_(Open(path)) {
    while (folder_.IsOpen() && !(locked_ = flock(folder_.get(), LOCK_EX) == 0) && errno == EINTR) {
    }
  }

  // True once the key is on the disk under its name. No reader ever sees part of one.
  bool StoreKey(const Text& key) const {
    const Text target = path_ + kKeyFile;
    const Text draft = target + ".new";
    if (!locked_) return false;
    unlink(draft.c_str());
    const Descriptor file(open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR));
    const bool stored =
        file.IsOpen() &&
        write(file.get(), key.c_str(), key.GetLength()) == static_cast<ssize_t>(key.GetLength()) &&
        fsync(file.get()) == 0 && rename(draft.c_str(), target.c_str()) == 0;
    if (!stored) unlink(draft.c_str());
    return stored && fsync(folder_.get()) == 0;
  }

 private:
  static int Open(const Text& path) {
    const std::string parent = (std::filesystem::path(path.str()) / "").parent_path().parent_path();
    Dvn::CFileName(parent).CreateFolders();
    if (mkdir(path.c_str(), S_IRWXU) == 0) SyncToDisk(parent);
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
  const std::optional<SecretText> stored = ReadKey(path);
  if (!stored) {
    QLOG(kError) << "[CDBEncKeyGenerator::GetOrCreateRandomKey] the key file cannot be read in " << path;
    return {};
  }
  if (!stored->IsEmpty()) return *stored;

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
  const std::optional<SecretText> stored = ReadKey(Dvn::GetKeyFolder());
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
