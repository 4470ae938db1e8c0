#include "storage/protector.h"

#include <mutex>
#include <shared_mutex>

#include "platform/log.h"
#include "storage/text_util.h"

namespace qoro_data {
namespace {

using Operation = bool (Dvn::IDataProtector::*)(const Text&, Text&, int);

constexpr int kEncodeMode = 1;

// Every call into the protector holds this shared, so that a hand-over returns only when no thread uses the
// protector that it replaces: the host may then free it.
std::shared_mutex protectorMutex;
Dvn::IDataProtector* dataProtector = nullptr;

std::optional<Text> Protect(Operation operation, const Text& value, int mode) {
  if (value.IsEmpty()) return value;
  const std::shared_lock lock(protectorMutex);
  if (!dataProtector) {
    QLOG(kError) << "[SQLEncrypt] Need init data protector first!!!";
    return value;
  }
  Text text;
  if (!(dataProtector->*operation)(value, text, mode) || text.IsEmpty()) return std::nullopt;
  return text;
}

}  // namespace

void SetDataProtector(Dvn::IDataProtector* protector) {
  const std::unique_lock lock(protectorMutex);
  dataProtector = protector;
}

bool HasDataProtector() {
  const std::shared_lock lock(protectorMutex);
  return dataProtector;
}

Dvn::IDataProtector* GetDataProtector() {
  const std::shared_lock lock(protectorMutex);
  return dataProtector;
}

bool DataProtectorSupportsMode(int mode) {
  const std::shared_lock lock(protectorMutex);
  return dataProtector && dataProtector->SupportsMode(mode);
}

std::optional<Text> TrySQLEncrypt(const Text& value, int mode) {
  return Protect(&Dvn::IDataProtector::Encrypt, value, mode);
}

std::optional<Text> TrySQLEncryptEx(const Text& value, bool enabled, int mode) {
  return enabled ? Protect(&Dvn::IDataProtector::EncryptEx, value, mode) : value;
}

std::optional<Text> TrySQLDecrypt(const Text& text, int mode) {
  if (text.IsEmpty()) return text;
  const std::shared_lock lock(protectorMutex);
  if (!dataProtector) QLOG(kError) << "[SQLDecrypt] Need init data protector first!!!";
  Text value;
  if (!dataProtector || !dataProtector->Decrypt(text, value, mode)) return std::nullopt;
  return value;
}

Text SQLEncrypt(const Text& value, int mode) { return TrySQLEncrypt(value, mode).value_or(value); }

Text SQLDecrypt(const Text& text, int mode) { return TrySQLDecrypt(text, mode).value_or(text); }

Text SQLEncryptOrPlain(const Text& value, int mode) { return SQLEncrypt(value, mode); }

Text SQLEncryptIfNeeded(const Text& value, bool encrypt, int mode) {
  return encrypt ? SQLEncrypt(value, mode) : value;
}

Text SQLEncryptEx(const Text& value, bool enabled, int mode) {
  return TrySQLEncryptEx(value, enabled, mode).value_or(value);
}

bool QoroEncode(const Text& value, Text& out) {
  if (value.IsEmpty()) return false;
  const std::shared_lock lock(protectorMutex);
  if (!dataProtector)
    QLOG(kError) << "[QoroEncode] with check result. Need init data protector first!!! input:" << kMasked;
  return dataProtector && dataProtector->Encode(value, out, kEncodeMode);
}

}  // namespace qoro_data
