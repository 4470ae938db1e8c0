#include "storage/protector.h"

#include "platform/handover.h"
#include "platform/log.h"
#include "storage/text_util.h"

namespace qoro_data {
namespace {

using Operation = bool (Dvn::IDataProtector::*)(const Text&, Text&, int);

constexpr int kEncodeMode = 1;

// No lock is held while the host's protector runs: it may call the module, or hand over another one, from
// inside its own call.
Dvn::HandedOver<Dvn::IDataProtector> dataProtector;

// The innermost binding of the calling thread.
thread_local ProtectorBinding* binding = nullptr;

// Whether the thread's binding, if any, lets `protector` serve it.
bool MayServe(const Dvn::IDataProtector* protector) { return !binding || binding->Protector() == protector; }

enum class WithoutProtector : bool { kFails, kGivesValue };

std::optional<Text> Protect(Operation operation, const Text& value, int mode, WithoutProtector without) {
  if (value.IsEmpty()) return value;
  const auto protector = dataProtector.Enter();
  if (!MayServe(protector.get())) return std::nullopt;
  if (!protector) {
    QLOG(kError) << "[SQLEncrypt] Need init data protector first!!!";
    if (without == WithoutProtector::kFails) return std::nullopt;
    return value;
  }
  Text text;
  if (!((*protector).*operation)(value, text, mode) || text.IsEmpty()) return std::nullopt;
  return text;
}

}  // namespace

ProtectorBinding::ProtectorBinding(Dvn::IDataProtector* protector) : protector_(protector), outer_(binding) {
  // A sign-in from inside the calls of another: that one goes on with this protector.
  for (ProtectorBinding* outer = outer_; outer; outer = outer->outer_) outer->protector_ = protector;
  binding = this;
}

ProtectorBinding::~ProtectorBinding() { binding = outer_; }

bool ProtectorBinding::Holds() const { return dataProtector.Peek() == protector_; }

bool ProtectorBinding::InnermostHolds() { return !binding || binding->Holds(); }

void SetDataProtector(Dvn::IDataProtector* protector) { dataProtector.Exchange(protector); }

bool HasDataProtector() { return dataProtector.Peek() != nullptr; }

Dvn::IDataProtector* GetDataProtector() { return dataProtector.Peek(); }

bool DataProtectorSupportsMode(int mode) {
  const auto protector = dataProtector.Enter();
  return protector && protector->SupportsMode(mode);
}

std::optional<Text> TrySQLEncrypt(const Text& value, int mode) {
  return Protect(&Dvn::IDataProtector::Encrypt, value, mode, WithoutProtector::kGivesValue);
}

std::optional<Text> TrySQLProtect(const Text& value, int mode) {
  return Protect(&Dvn::IDataProtector::Encrypt, value, mode, WithoutProtector::kFails);
}

std::optional<Text> TrySQLEncryptEx(const Text& value, bool enabled, int mode) {
  return enabled ? Protect(&Dvn::IDataProtector::EncryptEx, value, mode, WithoutProtector::kFails) : value;
}

Text SQLEncryptEx(const Text& value, bool enabled, int mode) {
  if (!enabled) return value;
  return Protect(&Dvn::IDataProtector::EncryptEx, value, mode, WithoutProtector::kGivesValue).value_or(value);
}

std::optional<Text> TrySQLDecrypt(const Text& text, int mode) {
  if (text.IsEmpty()) return text;
  const auto protector = dataProtector.Enter();
  if (!MayServe(protector.get())) return std::nullopt;
  if (!protector) QLOG(kError) << "[SQLDecrypt] Need init data protector first!!!";
  Text value;
  // A protector fails rather than give partial text, and no text of its own stands for nothing.
  if (!protector || !protector->Decrypt(text, value, mode) || value.IsEmpty()) return std::nullopt;
  return value;
}

Text SQLEncrypt(const Text& value, int mode) { return TrySQLEncrypt(value, mode).value_or(value); }

Text SQLDecrypt(const Text& text, int mode) { return TrySQLDecrypt(text, mode).value_or(text); }

Text SQLEncryptOrPlain(const Text& value, int mode) { return SQLEncrypt(value, mode); }

Text SQLEncryptIfNeeded(const Text& value, bool encrypt, int mode) {
  return encrypt ? SQLEncrypt(value, mode) : value;
}

bool QoroEncode(const Text& value, Text& out) {
  if (value.IsEmpty()) return false;
  const auto protector = dataProtector.Enter();
  if (!protector)
    QLOG(kError) << "[QoroEncode] with check result. Need init data protector first!!! input:" << kMasked;
  return protector && protector->Encode(value, out, kEncodeMode);
}

}  // namespace qoro_data
