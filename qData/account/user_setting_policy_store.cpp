#include "account/user_setting_policy_store.h"

#include <algorithm>
#include <array>

#include "account/policy_defaults.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "qdata/module/client_data.h"
#include "storage/protector.h"
#include "storage/transaction.h"

namespace qoro_data {
namespace {

using Dvn::IPackPolicyUtil;
using Dvn::Value;
using Storage = Dvn::PolicyDescriptor::Storage;

constexpr char kGeneralMask[] = "com.qoro.pt.settings.general";
constexpr char kExMask[] = "com.qoro.pt.settings.general.ex";
constexpr char kExExMask[] = "com.qoro.pt.settings.general.ex.ex";
constexpr std::array<const char*, 3> kMasks = {kGeneralMask, kExMask, kExExMask};
constexpr char kFieldMasks[] = "com.qoro.pt.settings.general.field";
constexpr char kUserActionSuffix[] = ".user.action";
constexpr char kProtectedSuffix[] = ".enc";
constexpr uint32_t kDefaultGeneralMask = 0x241190;

// The one process besides the owner that loads settings, and only those of kind 0.
constexpr int kSettingsReaderProcess = 29;

struct MaskBit {
  Text key;
  uint32_t bit;
};

// The field bits are numbered from 1 through four masks. Nothing for a number beyond them.
std::optional<MaskBit> LocateBit(const Dvn::PolicyDescriptor& policy) {
  if (policy.key != kFieldMasks) return MaskBit{policy.key, policy.bit};
  if (policy.bit < 1 || policy.bit > 128) return std::nullopt;
  const uint32_t index = policy.bit - 1;
  return MaskBit{kFieldMasks + Dvn::UInt64ToString(index / 32 + 1), 1u << index % 32};
}

void VisitBitsOf(const Text& maskKey, const std::function<void(const Dvn::PolicyDescriptor&)>& visit) {
  Dvn::VisitAllPolicyDescriptors([&](const Dvn::PolicyDescriptor& policy) {
    if (policy.storage == Storage::kMaskBit && policy.key == maskKey) visit(policy);
  });
}

// Not valid when the key is no such policy's.
Dvn::PolicyDescriptor PolicyOfSetting(Storage storage, const Text& key) {
  return Dvn::PolicyDescriptorFromPolicyID(
      Dvn::PolicyIDFromPolicyDescriptor({.storage = storage, .key = key}));
}

Value BoolPolicy(const Dvn::PolicyDescriptor& policy, bool setting) {
  return Value::CreateBooleanValue(setting != policy.inverted);
}

}  // namespace

void UserSettingPolicyStore::Init(IQoroAppPropData& properties, bool isOwner, uint32_t kind,
                                  std::function<sqlite3*()> database) {
  storage_.emplace(properties, kind);
  database_ = std::move(database);
  isOwner_ = isOwner;
  kind_ = kind;
  if (Dvn::GetProcessType() == kSettingsReaderProcess ? kind == 1 : !isOwner) return;

  MigrateSettings();
  LoadMaskPolicies();
  LoadFieldPolicies();
  Dvn::VisitAllPolicyDescriptors([this](const Descriptor& policy) {
    if (policy.storage == Storage::kMaskBit) return;
    if ((!HasDataProtector() && storage_->IsEncrypted(policy.key)) ||
        !LoadPolicyFromSetting(policy).has_value())
      pending_.emplace(policy.id, policy);
  });
}

void UserSettingPolicyStore::MigrateSettings() {
  if (const auto actions = ReadUserActions(kGeneralMask); actions && !(*actions & 0x100)) {
    if (const uint32_t general = ReadMask(kGeneralMask); !(general & 0x100))
      WriteMask(kGeneralMask, general | 0x100);
  }

  // One setting became three.
  const uint32_t ex = ReadMask(kExMask);
  if (ex & 0x8) {
    WriteMask(kExMask, ex & ~0x8u);
    WriteMask(kExExMask, ReadMask(kExExMask) | 0xE000);
  }

  // From 0..256 to percent.
  constexpr char kOldLight[] = "settings.light.adaption.value";
  constexpr char kNewLight[] = "settings.light.adaption.value.new";
  if (const auto light = storage_->GetIntValue(kOldLight); light && !storage_->GetIntValue(kNewLight)) {
    if (storage_->SetIntValue(kNewLight, std::clamp(*light, 0, 256) * 100 / 256))
      storage_->DeleteRawKey(kOldLight);
  }

  constexpr char kTimers[] = "com.qoro.meeting.timers.type";
  if (!storage_->GetIntValue(kTimers)) storage_->SetIntValue(kTimers, (ex & 0x40000) ? 2 : 1);
}

void UserSettingPolicyStore::LoadMaskPolicies() {
  // Before the user's actions were recorded, whatever differs from its default counts as one.
  const bool recorded = ReadUserActions(kGeneralMask).has_value();
  for (const Text key : kMasks) {
    uint32_t actions = ReadUserActions(key).value_or(0);
    const std::optional<int> stored = storage_->GetIntValue(key);
    const uint32_t mask = stored.value_or(key == kGeneralMask ? kDefaultGeneralMask : 0);
    if (!stored) WriteMask(key, mask);
    masks_[key] = mask;

    VisitBitsOf(key, [&](const Descriptor& policy) {
      const Value value = BoolPolicy(policy, mask & policy.bit);
      if (recorded ? !(actions & policy.bit) : !DiffersFromDefaultPolicy(policy.id, *value.AsBoolean()))
        return;
      actions |= policy.bit;
      policies_.emplace(policy.id, value);
    });
    if (!recorded) WriteUserActions(key, actions);
  }
}

void UserSettingPolicyStore::LoadFieldPolicies() {
  std::map<Text, uint32_t> masks;
  const auto isSet = [&](const Text& key, uint32_t bit) {
    if (!masks.contains(key)) masks[key] = ReadMask(key);
    return (masks[key] & bit) != 0;
  };
  VisitBitsOf(kFieldMasks, [&](const Descriptor& policy) {
    const auto at = LocateBit(policy);
    if (at && isSet(at->key + kUserActionSuffix, at->bit)) {
      policies_.emplace(policy.id, BoolPolicy(policy, isSet(at->key, at->bit)));
    }
  });
}

std::optional<bool> UserSettingPolicyStore::LoadPolicyFromSetting(const Descriptor& policy) {
  const auto load = [&](Value::Type type, const Value& value) {
    if (policy.valueType == type) policies_.emplace(policy.id, value);
  };
  if (policy.storage == Storage::kInteger) {
    const auto number = storage_->GetIntValue(policy.key);
    if (!number) return false;
    load(Value::Type::kInteger, Value::CreateIntegerValue(*number));
    load(Value::Type::kBoolean, BoolPolicy(policy, *number == 1));
    return true;
  }
  if (policy.storage == Storage::kString) {
    const std::optional<std::optional<Text>> read = ReadText(policy.key);
    if (!read) return std::nullopt;
    const std::optional<Text>& text = *read;
    if (!text) return false;
    if (!text->IsEmpty()) load(Value::Type::kString, Value::CreateStringValue(*text));
    load(Value::Type::kBoolean, BoolPolicy(policy, *text == "true"));
    return true;
  }
  const auto flag = policy.storage == Storage::kBoolean ? storage_->GetBoolValue(policy.key) : std::nullopt;
  if (flag) policies_.emplace(policy.id, BoolPolicy(policy, *flag));
  return flag.has_value();
}

// A protected text that the protector cannot read now, such as one of another key store, is nothing: as
// stored it would be a policy of ciphertext. One that waits under its plain name for the next sign-in reads
// only as it is.
std::optional<std::optional<Text>> UserSettingPolicyStore::ReadText(const Text& key) const {
  if (!storage_->IsEncrypted(key)) return storage_->GetValue(key);
  if (std::optional<Text> text = storage_->GetValue(key, true)) return text;
  std::map<Text, Text> stored;
  if (!storage_->GetSectionValues(stored) || stored.contains(key + kProtectedSuffix)) return std::nullopt;
  return storage_->GetValue(key);
}

void UserSettingPolicyStore::ApplyPendingChanges() {
  Ids found;
  for (const auto& [id, policy] : std::exchange(pending_, {})) {
    const std::optional<bool> loaded = LoadPolicyFromSetting(policy);
    // The next sign-in reads it again.
    if (!loaded) pending_.emplace(id, policy);
    if (loaded == true) found.insert(id);
  }
  if (found.empty()) return;
  NotifyPolicyObserver();
  NotifySettingObserver(found);
}

bool UserSettingPolicyStore::Observes(const Text& section) const {
  return storage_ && section == storage_->GetSection() && settingWriter_.load() != std::this_thread::get_id();
}

bool UserSettingPolicyStore::SetKeyValue(const Text& key, const Text& value, const Text& section,
                                         bool /*useCache*/) {
  if (!Observes(section)) return true;
  NoteMaskWrite(key, value);
  const Descriptor policy = PolicyOfSetting(Storage::kString, key);
  bool changed = false;
  if (policy.valueType == Value::Type::kString) {
    changed = value.IsEmpty() ? policies_.erase(policy.id) > 0
                              : SetPolicy(policy.id, Value::CreateStringValue(value));
  } else if (policy.valueType == Value::Type::kBoolean) {
    changed = SetBoolPolicy(policy, value == "true");
  }
  if (changed) NotifyPolicyObserver();
  return true;
}

bool UserSettingPolicyStore::DeleteKeyValue(const Text& key, const Text& section, bool /*useCache*/) {
  // A missing mask reads as an empty one.
  if (Observes(section)) NoteMaskWrite(key, "");
  return true;
}

bool UserSettingPolicyStore::SetBoolValue(const Text& key, bool value, const Text& section,
                                          bool /*useCache*/) {
  if (!Observes(section)) return true;
  const Descriptor policy = PolicyOfSetting(Storage::kBoolean, key);
  if (policy.valueType == Value::Type::kBoolean && SetBoolPolicy(policy, value)) NotifyPolicyObserver();
  return true;
}

bool UserSettingPolicyStore::SetIntValue(const Text& key, int value, const Text& section, bool /*useCache*/) {
  if (!Observes(section)) return true;
  RecordUserAction(key, value);
  const Descriptor policy = PolicyOfSetting(Storage::kInteger, key);
  bool changed = false;
  if (policy.valueType == Value::Type::kInteger) {
    changed = SetPolicy(policy.id, Value::CreateIntegerValue(value));
  } else if (policy.valueType == Value::Type::kBoolean) {
    changed = SetBoolPolicy(policy, value == 1);
  } else {
    VisitBitsOf(key,
                [&](const Descriptor& bit) { changed = SetBoolPolicy(bit, value & bit.bit) || changed; });
    changed = LoadFieldBits(key, value) || changed;
  }
  if (changed) NotifyPolicyObserver();
  return true;
}

// The bits of a field mask that its user-action mask holds are policies, as a start loads them: a write of
// the mask changes them at once. True when one changed.
bool UserSettingPolicyStore::LoadFieldBits(const Text& key, uint32_t mask) {
  std::optional<uint32_t> chosen;
  bool changed = false;
  VisitBitsOf(kFieldMasks, [&](const Descriptor& policy) {
    const auto at = LocateBit(policy);
    if (!at || at->key != key) return;
    if (!chosen) chosen = ReadMask(key + kUserActionSuffix);
    if (*chosen & at->bit) changed = SetPolicy(policy.id, BoolPolicy(policy, mask & at->bit)) || changed;
  });
  return changed;
}

// An observer hears of a write once it is stored, so the mask that it replaced is the one that this store
// saw last. One that it has not seen counts as unchanged.
// Writes of other settings leave what a mask's write noted alone: another thread may make them between the
// two calls of that write.
void UserSettingPolicyStore::NoteMaskWrite(const Text& key, const Text& value) {
  const auto mask =
      std::ranges::find_if(kMasks, [&](const char* name) { return key.CompareNoCase(name) == 0; });
  if (mask == kMasks.end()) return;
  replacedMask_.reset();
  int stored = 0;
  Dvn::StringToInt(value, stored);
  if (const auto known = masks_.find(*mask); known != masks_.end())
    replacedMask_.emplace(*mask, known->second);
  masks_[*mask] = static_cast<uint32_t>(stored);
}

// After NoteMaskWrite of the same write.
void UserSettingPolicyStore::RecordUserAction(const Text& key, uint32_t value) {
  const auto mask =
      std::ranges::find_if(kMasks, [&](const char* name) { return key.CompareNoCase(name) == 0; });
  if (mask == kMasks.end()) return;
  const std::optional<std::pair<Text, uint32_t>> replaced = std::exchange(replacedMask_, std::nullopt);
  if (!replaced || replaced->first != *mask) return;
  const uint32_t changedBits = value ^ replaced->second;
  const uint32_t before = ReadUserActions(key).value_or(0);
  uint32_t actions = before;
  VisitBitsOf(*mask, [&](const Descriptor& policy) {
    if (policy.bit & changedBits) actions |= policy.bit;
  });
  if (actions != before) WriteUserActions(key, actions);
}

bool UserSettingPolicyStore::SetPolicy(qpref::qPolicyId id, const Value& value) {
  if (const Value* held = GetPolicyValue(id, nullptr); held && *held == value) return false;
  policies_.insert_or_assign(id, value);
  return true;
}

bool UserSettingPolicyStore::SetBoolPolicy(const Descriptor& policy, bool setting) {
  const Value value = BoolPolicy(policy, setting);
  const Value* held = GetPolicyValue(policy.id, nullptr);
  return ((held && held->AsBoolean()) || DiffersFromDefaultPolicy(policy.id, *value.AsBoolean())) &&
         SetPolicy(policy.id, value);
}

bool UserSettingPolicyStore::DiffersFromDefaultPolicy(qpref::qPolicyId id, bool value) {
  if (!masterFeatures_) {
    auto* client = static_cast<IQoroClientData*>(
        Dvn::GetQoroCommonInterface()->QueryInterface(Dvn::kClientDataInterface));
    masterFeatures_ = client ? client->GetMasterFeatures() : ~int64_t{0};
  }
  return DefaultPolicyValue(id, *masterFeatures_).value_or(value) != value;
}

const Value* UserSettingPolicyStore::GetPolicyValue(qpref::qPolicyId id, bool* callerOwns) {
  if (callerOwns) *callerOwns = false;
  const auto found = policies_.find(id);
  return found == policies_.end() ? nullptr : &found->second;
}

void UserSettingPolicyStore::UpdatePolicyValue(qpref::qPolicyId id, const Value* value, bool flush) {
  if (id > qpref::kMaxPolicyId || !value) return;
  // The policy changes with its setting alone, so that the two agree also after a restart.
  if (!WriteAllOrNothing([&] { return WriteSetting(id, *value); })) return;
  policies_.insert_or_assign(id, *value);
  if (!settingObserver_.Peek()) return;
  changed_.insert(id);
  if (flush) NotifySettingObserver(std::exchange(changed_, {}));
}

bool UserSettingPolicyStore::PackToString(Text& packed) {
  packed.Clear();
  for (const auto& [id, value] : policies_) IPackPolicyUtil::PackPolicyItem2String(id, value, packed);
  return true;
}

bool UserSettingPolicyStore::UnpackFromString(const Text& packed) {
  if (packed.IsEmpty()) return true;
  qpref::PolicyValues former = policies_;
  // Reads that a rollback would leave in the cache are made without it.
  unpacking_ = true;
  const bool unpacked = WriteAllOrNothing([&] {
    bool stored = true;
    return IPackPolicyUtil::UnpackPolicyItemsFromString(
               packed,
               [&](qpref::qPolicyId id, const Text& text) { stored = OnUnpackKV(id, text) && stored; }) &&
           stored;
  });
  unpacking_ = false;
  if (unpacked) return true;
  // The settings stay as they are, and so do the policies, so that the next unpack applies.
  policies_ = std::move(former);
  return false;
}

// Not the host's transaction, which the host may hold on another thread: this one waits for it to end, and
// inside one of this thread's it is a part of it. The protector, which may wait for a thread that waits for
// this one, does not run in it: a try that meets a setting to protect is rolled back, the protector is asked
// outside, and the writes run again with its answers.
bool UserSettingPolicyStore::WriteAllOrNothing(const std::function<bool()>& write) {
  sqlite3* handle = isOwner_ && database_ ? database_() : nullptr;
  if (!handle) return write();
  const std::map<Text, uint32_t> masks = masks_;
  ProtectorAnswers answers;
  // One try for each of the writes, when each asks the protector in turn.
  constexpr int kTries = 8;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (RunAllOrNothing(handle, [&] { return write() && !answers.Missing(); })) return true;
    // The masks as stored.
    masks_ = masks;
    if (!answers.Missing()) return false;
    answers.AskForMissing();
  }
  return false;
}

bool UserSettingPolicyStore::OnUnpackKV(qpref::qPolicyId id, const Text& text) {
  const auto value = IPackPolicyUtil::UnpackValue(Dvn::PolicyDescriptorFromPolicyID(id).valueType, text);
  if (!value) return true;
  policies_.insert_or_assign(id, *value);
  return WriteSetting(id, *value);
}

bool UserSettingPolicyStore::WriteSetting(qpref::qPolicyId id, const Value& value) {
  const Descriptor policy = Dvn::PolicyDescriptorFromPolicyID(id);
  if (!isOwner_ || !storage_ || !policy.IsValid()) return true;
  settingWriter_ = std::this_thread::get_id();
  bool written = true;
  if (const bool* flag = value.AsBoolean()) {
    written = WriteBoolSetting(policy, *flag != policy.inverted);
  } else if (value.AsInteger() && policy.storage == Storage::kInteger) {
    written = storage_->SetIntValue(policy.key, *value.AsInteger());
  } else if (value.AsString() && policy.storage == Storage::kString) {
    written = storage_->SetValue(policy.key, *value.AsString());
  }
  settingWriter_ = std::thread::id();
  return written;
}

bool UserSettingPolicyStore::WriteBoolSetting(const Descriptor& policy, bool setting) {
  switch (policy.storage) {
    case Storage::kMaskBit:
      return WriteMaskBit(policy, setting);
    case Storage::kInteger:
      return storage_->SetIntValue(policy.key, setting ? 1 : 0);
    case Storage::kString:
      return storage_->SetValue(policy.key, setting ? "true" : "false");
    case Storage::kBoolean:
      return storage_->SetBoolValue(policy.key, setting);
    case Storage::kNone:
      break;
  }
  return true;
}

bool UserSettingPolicyStore::WriteMaskBit(const Descriptor& policy, bool set) {
  const auto at = LocateBit(policy);
  if (!at) return true;
  // A mask that cannot be read is not taken for an empty one, which would clear its other bits.
  const std::optional<uint32_t> mask = storage_->ReadMask(at->key);
  const std::optional<uint32_t> actions = storage_->ReadMask(at->key + kUserActionSuffix);
  return mask && actions && WriteMask(at->key, set ? *mask | at->bit : *mask & ~at->bit) &&
         WriteUserActions(at->key, *actions | at->bit);
}

uint32_t UserSettingPolicyStore::ReadMask(const Text& key) const {
  return storage_->GetIntValue(key).value_or(0);
}

std::optional<uint32_t> UserSettingPolicyStore::ReadUserActions(const Text& maskKey) const {
  return storage_->GetIntValue(maskKey + kUserActionSuffix, !unpacking_);
}

bool UserSettingPolicyStore::WriteMask(const Text& key, uint32_t mask) {
  // Its own writes are no user's choice.
  const bool observing = settingWriter_.exchange(std::this_thread::get_id()) != std::this_thread::get_id();
  const bool written = storage_->SetIntValue(key, static_cast<int>(mask));
  if (observing) settingWriter_ = std::thread::id();
  if (written && masks_.contains(key)) masks_[key] = mask;
  return written;
}

bool UserSettingPolicyStore::WriteUserActions(const Text& maskKey, uint32_t actions) {
  return storage_->SetIntValue(maskKey + kUserActionSuffix, static_cast<int>(actions), true);
}

void UserSettingPolicyStore::NotifyPolicyObserver() {
  if (const auto observer = policyObserver_.Enter()) observer->OnPolicyChanged(this, 0);
}

void UserSettingPolicyStore::NotifySettingObserver(const Ids& ids) {
  const auto observer = settingObserver_.Enter();
  if (!observer) return;
  Text packed;
  for (const qpref::qPolicyId id : ids) {
    if (const Value* value = GetPolicyValue(id, nullptr))
      IPackPolicyUtil::PackPolicyItem2String(id, *value, packed);
  }
  observer->OnPolicySettingChanged(packed, kind_);
}

}  // namespace qoro_data
