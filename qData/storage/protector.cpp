#include "storage/protector.h"

#include <iterator>
#include <utility>

#include "platform/handover.h"
#include "platform/log.h"
#include "storage/text_util.h"

namespace qoro_data {
namespace {

using Kind = ProtectorAnswers::Kind;

constexpr int kEncodeMode = 1;

// No lock is held while the host's protector runs: it may call the module, or hand over another one, from
// inside its own call.
Dvn::HandedOver<Dvn::IDataProtector> dataProtector;

// The innermost binding of the calling thread.
thread_local ProtectorBinding* binding = nullptr;

// The calling thread's innermost answers, if any.
thread_local ProtectorAnswers* answers = nullptr;

// Whether the thread's binding, if any, lets `protector` serve it.
bool MayServe(const Dvn::IDataProtector* protector) { return !binding || binding->Protector() == protector; }

// In the order of ProtectorAnswers::Kind.
constexpr bool (Dvn::IDataProtector::*kOperations[])(const Text&, Text&, int) = {
    &Dvn::IDataProtector::Encrypt, &Dvn::IDataProtector::EncryptEx, &Dvn::IDataProtector::Decrypt,
    &Dvn::IDataProtector::Encode};
static_assert(std::size(kOperations) == static_cast<size_t>(Kind::kEncode) + 1);

// A protector fails rather than give partial text, and no text of its own stands for nothing. Encode has no
// text of its own to refuse.
std::optional<Text> Ask(Dvn::IDataProtector& protector, const ProtectorAnswers::Call& call) {
  Text out;
  if (!(protector.*kOperations[static_cast<int>(call.kind)])(call.input, out, call.mode)) return std::nullopt;
  if (out.IsEmpty() && call.kind != Kind::kEncode) return std::nullopt;
  return out;
}

std::optional<Text> Answer(Dvn::IDataProtector& protector, const ProtectorAnswers::Call& call) {
  return answers ? answers->Find(call) : Ask(protector, call);
}

enum class WithoutProtector : bool { kFails, kGivesValue };

std::optional<Text> Protect(Kind kind, const Text& value, int mode, WithoutProtector without) {
  if (value.IsEmpty()) return value;
  const auto protector = dataProtector.Enter();
  if (!MayServe(protector.get())) return std::nullopt;
  if (!protector) {
    QLOG(kError) << "[SQLEncrypt] Need init data protector first!!!";
    if (without == WithoutProtector::kFails) return std::nullopt;
    return value;
  }
  return Answer(*protector, {kind, value, mode});
}

}  // namespace

ProtectorAnswers::ProtectorAnswers() : outer_(answers) { answers = this; }

ProtectorAnswers::~ProtectorAnswers() { answers = outer_; }

std::optional<Text> ProtectorAnswers::Find(const Call& call) {
  if (const auto known = known_.find(call); known != known_.end()) return known->second;
  missing_.insert(call);
  return std::nullopt;
}

void ProtectorAnswers::AskForMissing() {
  // The protector may call the module from inside its calls, and those calls are its own.
  ProtectorAnswers* const self = std::exchange(answers, nullptr);
  for (const Call& call : std::exchange(missing_, {})) {
    const auto protector = dataProtector.Enter();
    known_[call] = protector && MayServe(protector.get()) ? Ask(*protector, call) : std::nullopt;
  }
  answers = self;
}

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
  return Protect(Kind::kEncrypt, value, mode, WithoutProtector::kGivesValue);
}

std::optional<Text> TrySQLProtect(const Text& value, int mode) {
  return Protect(Kind::kEncrypt, value, mode, WithoutProtector::kFails);
}

std::optional<Text> TrySQLEncryptEx(const Text& value, bool enabled, int mode) {
  return enabled ? Protect(Kind::kEncryptEx, value, mode, WithoutProtector::kFails) : value;
}

Text SQLEncryptEx(const Text& value, bool enabled, int mode) {
  if (!enabled) return value;
  return Protect(Kind::kEncryptEx, value, mode, WithoutProtector::kGivesValue).value_or(value);
}

std::optional<Text> TrySQLDecrypt(const Text& text, int mode) {
  if (text.IsEmpty()) return text;
  const auto protector = dataProtector.Enter();
  if (!MayServe(protector.get())) return std::nullopt;
  if (!protector) {
    QLOG(kError) << "[SQLDecrypt] Need init data protector first!!!";
    return std::nullopt;
  }
  return Answer(*protector, {Kind::kDecrypt, text, mode});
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
  if (!protector) return false;
  std::optional<Text> encoded = Answer(*protector, {Kind::kEncode, value, kEncodeMode});
  if (!encoded) return false;
  out = std::move(*encoded);
  return true;
}

}  // namespace qoro_data
