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

// A thread that holds the state and comes back through a write of its own, or a read of a policy, goes on
// under the hold that it has. Nobody waits for a turn on the database while holding it, but Init, before the
// host writes settings, and a thread that writes the policies' settings inside its own transaction, which
// holds that turn already: the threads that write settings meanwhile wait for the end of the hold, never for
// a transaction, which may wait for the end of the host's.
class UserSettingPolicyStore::Hold {
 public:
  explicit Hold(UserSettingPolicyStore& store)
      : store_(store), outer_(store.holder_.load() != std::this_thread::get_id()) {
    if (!outer_) return;
    store_.mutex_.lock();
    store_.holder_ = std::this_thread::get_id();
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  ~Hold() {
    if (!outer_) return;
    store_.holder_ = std::thread::id();
    store_.mutex_.unlock();
  }

 private:
  UserSettingPolicyStore& store_;
  const bool outer_;
};

// The masks are read under the hold, which waits for the database at most as long as a turn is waited for;
// the other settings outside it, as the protector may read them, and it may wait for a thread that writes a
// setting. A setting that another thread wrote meanwhile is its policy already.
void UserSettingPolicyStore::Init(IQoroAppPropData& properties, bool isOwner, uint32_t kind,
                                  std::function<sqlite3*()> database) {
  storage_.emplace(properties, kind);
  database_ = std::move(database);
  isOwner_ = isOwner;
  kind_ = kind;
  if (Dvn::GetProcessType() == kSettingsReaderProcess ? kind == 1 : !isOwner) return;

  {
    const Hold hold(*this);
    MigrateSettings();
    LoadMaskPolicies();
    LoadFieldPolicies();
  }
  qpref::PolicyValues loaded;
  std::map<qpref::qPolicyId, Descriptor> pending;
  Dvn::VisitAllPolicyDescriptors([&](const Descriptor& policy) {
    if (policy.storage == Storage::kMaskBit) return;
    if ((!HasDataProtector() && storage_->IsEncrypted(policy.key)) ||
        !LoadPolicyFromSetting(policy, loaded).has_value())
      pending.emplace(policy.id, policy);
  });
  const Hold hold(*this);
  policies_.merge(loaded);
  pending_.merge(pending);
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
      if (recorded ? !(actions & policy.bit)
                   : !DiffersFromDefaultPolicy(policy.id, *value.AsBoolean(), MasterFeatures()))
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

std::optional<bool> UserSettingPolicyStore::LoadPolicyFromSetting(const Descriptor& policy,
                                                                  qpref::PolicyValues& into) {
  const auto load = [&](Value::Type type, const Value& value) {
    if (policy.valueType == type) into.emplace(policy.id, value);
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
  if (flag) into.emplace(policy.id, BoolPolicy(policy, *flag));
  return flag.has_value();
}

// A protected text that the protector cannot read now, such as one of another key store, is nothing: as
// stored it would be a policy of ciphertext. One that waits under its plain name for the next sign-in reads
// only as it is.
std::optional<std::optional<Text>> UserSettingPolicyStore::ReadText(const Text& key) const {
  if (!storage_->IsEncrypted(key)) return storage_->GetValue(key);
  if (std::optional<Text> text = storage_->GetValue(key, true)) return text;
  std::map<Text, Text> stored;
  if (!storage_->GetSectionValues(stored) || stored.contains(key + kProtectedRowSuffix)) return std::nullopt;
  return storage_->GetValue(key);
}

// The settings are read, and the protector asked, outside the hold. A setting that another thread wrote
// meanwhile is its policy already.
void UserSettingPolicyStore::ApplyPendingChanges() {
  std::map<qpref::qPolicyId, Descriptor> pending;
  {
    const Hold hold(*this);
    pending = std::exchange(pending_, {});
  }
  qpref::PolicyValues loaded;
  std::map<qpref::qPolicyId, Descriptor> unread;
  for (const auto& [id, policy] : pending) {
    // The next sign-in reads it again.
    if (!LoadPolicyFromSetting(policy, loaded)) unread.emplace(id, policy);
  }
  Text packed;
  {
    const Hold hold(*this);
    pending_.merge(unread);
    Ids found;
    for (auto& [id, value] : loaded) {
      if (policies_.emplace(id, std::move(value)).second) found.insert(id);
    }
    if (found.empty()) return;
    packed = Pack(found);
  }
  NotifyPolicyObserver();
  NotifySettingObserver(packed);
}

bool UserSettingPolicyStore::Observes(const Text& section) const {
  return storage_ && section == storage_->GetSection() && settingWriter_.load() != std::this_thread::get_id();
}

bool UserSettingPolicyStore::SetKeyValue(const Text& key, const Text& value, const Text& section,
                                         bool /*useCache*/) {
  if (!Observes(section)) return true;
  const Descriptor policy = PolicyOfSetting(Storage::kString, key);
  const int64_t features = MasterFeatures();
  bool changed = false;
  {
    const Hold hold(*this);
    NoteMaskWrite(key, value);
    if (policy.valueType == Value::Type::kString) {
      changed = value.IsEmpty() ? policies_.erase(policy.id) > 0
                                : SetPolicy(policy.id, Value::CreateStringValue(value));
    } else if (policy.valueType == Value::Type::kBoolean) {
      changed = SetBoolPolicy(policy, value == "true", features);
    }
  }
  if (changed) NotifyPolicyObserver();
  return true;
}

bool UserSettingPolicyStore::DeleteKeyValue(const Text& key, const Text& section, bool /*useCache*/) {
  if (!Observes(section)) return true;
  const Hold hold(*this);
  // A missing mask reads as an empty one.
  NoteMaskWrite(key, "");
  return true;
}

bool UserSettingPolicyStore::SetBoolValue(const Text& key, bool value, const Text& section,
                                          bool /*useCache*/) {
  if (!Observes(section)) return true;
  const Descriptor policy = PolicyOfSetting(Storage::kBoolean, key);
  if (policy.valueType != Value::Type::kBoolean) return true;
  const int64_t features = MasterFeatures();
  bool changed = false;
  {
    const Hold hold(*this);
    changed = SetBoolPolicy(policy, value, features);
  }
  if (changed) NotifyPolicyObserver();
  return true;
}

bool UserSettingPolicyStore::SetIntValue(const Text& key, int value, const Text& section, bool /*useCache*/) {
  if (!Observes(section)) return true;
  const Descriptor policy = PolicyOfSetting(Storage::kInteger, key);
  const int64_t features = MasterFeatures();
  // Read before the hold, as is the user-action mask that the bits' change goes into after it.
  const std::optional<uint32_t> chosen = IsFieldMask(key) ? ReadUserActions(key) : std::nullopt;
  bool changed = false;
  uint32_t userActions = 0;
  {
    const Hold hold(*this);
    userActions = ChangedBits(key, value);
    if (policy.valueType == Value::Type::kInteger) {
      changed = SetPolicy(policy.id, Value::CreateIntegerValue(value));
    } else if (policy.valueType == Value::Type::kBoolean) {
      changed = SetBoolPolicy(policy, value == 1, features);
    } else {
      VisitBitsOf(key, [&](const Descriptor& bit) {
        changed = SetBoolPolicy(bit, value & bit.bit, features) || changed;
      });
      if (chosen) changed = LoadFieldBits(key, value, *chosen) || changed;
    }
  }
  if (userActions) RecordUserActions(key, userActions);
  if (changed) NotifyPolicyObserver();
  return true;
}

bool UserSettingPolicyStore::IsFieldMask(const Text& key) {
  bool found = false;
  VisitBitsOf(kFieldMasks, [&](const Descriptor& policy) {
    const auto at = LocateBit(policy);
    found = found || (at && at->key == key);
  });
  return found;
}

// The bits of a field mask that its user-action mask holds are policies, as a start loads them: a write of
// the mask changes them at once. True when one changed.
bool UserSettingPolicyStore::LoadFieldBits(const Text& key, uint32_t mask, uint32_t chosen) {
  bool changed = false;
  VisitBitsOf(kFieldMasks, [&](const Descriptor& policy) {
    const auto at = LocateBit(policy);
    if (at && at->key == key && (chosen & at->bit))
      changed = SetPolicy(policy.id, BoolPolicy(policy, mask & at->bit)) || changed;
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
  const std::thread::id writer = std::this_thread::get_id();
  replacedMasks_.erase(writer);
  int stored = 0;
  Dvn::StringToInt(value, stored);
  if (const auto known = masks_.find(*mask); known != masks_.end())
    replacedMasks_.emplace(writer, std::pair<Text, uint32_t>(*mask, known->second));
  masks_[*mask] = static_cast<uint32_t>(stored);
}

// After NoteMaskWrite of the same write, on the same thread: the bits of policies that it changed.
uint32_t UserSettingPolicyStore::ChangedBits(const Text& key, uint32_t value) {
  const auto mask =
      std::ranges::find_if(kMasks, [&](const char* name) { return key.CompareNoCase(name) == 0; });
  if (mask == kMasks.end()) return 0;
  const auto noted = replacedMasks_.extract(std::this_thread::get_id());
  if (noted.empty() || noted.mapped().first != *mask) return 0;
  const uint32_t changedBits = value ^ noted.mapped().second;
  uint32_t bits = 0;
  VisitBitsOf(*mask, [&](const Descriptor& policy) { bits |= policy.bit & changedBits; });
  return bits;
}

// In one transaction, as another thread may add bits of its own to the same mask meanwhile. A record that
// is missing, as after the host deleted its section, is an empty one: only one that cannot be read is left.
void UserSettingPolicyStore::RecordUserActions(const Text& maskKey, uint32_t bits) {
  const auto record = [&] {
    const std::optional<uint32_t> before = storage_->ReadMask(maskKey + kUserActionSuffix);
    return before && ((*before | bits) == *before || WriteUserActions(maskKey, *before | bits));
  };
  if (sqlite3* handle = database_ ? database_() : nullptr) {
    RunAllOrNothing(handle, record);
  } else {
    record();
  }
}

bool UserSettingPolicyStore::SetPolicy(qpref::qPolicyId id, const Value& value) {
  if (const Value* held = GetPolicyValue(id, nullptr); held && *held == value) return false;
  policies_.insert_or_assign(id, value);
  return true;
}

bool UserSettingPolicyStore::SetBoolPolicy(const Descriptor& policy, bool setting, int64_t features) {
  const Value value = BoolPolicy(policy, setting);
  const Value* held = GetPolicyValue(policy.id, nullptr);
  return ((held && held->AsBoolean()) || DiffersFromDefaultPolicy(policy.id, *value.AsBoolean(), features)) &&
         SetPolicy(policy.id, value);
}

bool UserSettingPolicyStore::DiffersFromDefaultPolicy(qpref::qPolicyId id, bool value, int64_t features) {
  return DefaultPolicyValue(id, features).value_or(value) != value;
}

// Read once, outside the hold. Two threads that read them at once read the same.
int64_t UserSettingPolicyStore::MasterFeatures() {
  if (!masterFeaturesRead_) {
    auto* client = static_cast<IQoroClientData*>(
        Dvn::GetQoroCommonInterface()->QueryInterface(Dvn::kClientDataInterface));
    masterFeatures_ = client ? client->GetMasterFeatures() : ~int64_t{0};
    masterFeaturesRead_ = true;
  }
  return masterFeatures_;
}

const Value* UserSettingPolicyStore::GetPolicyValue(qpref::qPolicyId id, bool* callerOwns) {
  if (callerOwns) *callerOwns = false;
  const Hold hold(*this);
  const auto found = policies_.find(id);
  return found == policies_.end() ? nullptr : &found->second;
}

void UserSettingPolicyStore::UpdatePolicyValue(qpref::qPolicyId id, const Value* value, bool flush) {
  if (id > qpref::kMaxPolicyId || !value) return;
  // The policy changes with its setting alone, so that the two agree also after a restart.
  if (!WriteAllOrNothing([&] {
        Touch(id);
        policies_.insert_or_assign(id, *value);
        return WriteSetting(id, *value);
      }))
    return;
  if (!settingObserver_.Peek()) return;
  Text packed;
  {
    const Hold hold(*this);
    changed_.insert(id);
    if (!flush) return;
    packed = Pack(std::exchange(changed_, {}));
  }
  NotifySettingObserver(packed);
}

bool UserSettingPolicyStore::PackToString(Text& packed) {
  packed.Clear();
  const Hold hold(*this);
  for (const auto& [id, value] : policies_) IPackPolicyUtil::PackPolicyItem2String(id, value, packed);
  return true;
}

bool UserSettingPolicyStore::UnpackFromString(const Text& packed) {
  if (packed.IsEmpty()) return true;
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
  return unpacked;
}

// Not the host's transaction, which the host may hold on another thread: this one waits for it to end, and
// inside one of this thread's it is a part of it. The writes run under the hold, inside the transaction. The
// protector, which may wait for a thread that waits for this one, does not run in it: a try that meets a
// setting to protect is rolled back, the protector is asked outside, and the writes run again with its
// answers. A try that fails leaves the settings as they are, and so the policies and masks that it changed,
// so that the next one applies. The others keep their values where they are, as a host may read them
// meanwhile.
bool UserSettingPolicyStore::WriteAllOrNothing(const std::function<bool()>& write) {
  const auto held = [&] {
    const Hold hold(*this);
    touched_.erase(std::this_thread::get_id());
    return write();
  };
  const auto settle = [&](bool written) {
    const Hold hold(*this);
    auto touched = touched_.extract(std::this_thread::get_id());
    if (written || touched.empty()) return written;
    for (auto& [id, former] : touched.mapped().policies) {
      if (former) {
        policies_.insert_or_assign(id, std::move(*former));
      } else {
        policies_.erase(id);
      }
    }
    for (const auto& [key, former] : touched.mapped().masks) masks_[key] = former;
    return false;
  };
  sqlite3* handle = isOwner_ && database_ ? database_() : nullptr;
  if (!handle) return settle(held());
  ProtectorAnswers answers;
  // One try for each of the writes, when each asks the protector in turn.
  constexpr int kTries = 8;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (settle(RunAllOrNothing(handle, [&] { return held() && !answers.Missing(); }))) return true;
    if (!answers.Missing()) return false;
    answers.AskForMissing();
  }
  return false;
}

// Under the hold, before a write of the policy thread changes the policy.
void UserSettingPolicyStore::Touch(qpref::qPolicyId id) {
  auto& touched = touched_[std::this_thread::get_id()].policies;
  if (touched.contains(id)) return;
  const auto held = policies_.find(id);
  touched.emplace(id, held == policies_.end() ? std::nullopt : std::optional(held->second));
}

bool UserSettingPolicyStore::OnUnpackKV(qpref::qPolicyId id, const Text& text) {
  const auto value = IPackPolicyUtil::UnpackValue(Dvn::PolicyDescriptorFromPolicyID(id).valueType, text);
  if (!value) return true;
  Touch(id);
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
  if (const auto known = masks_.find(key); written && known != masks_.end()) {
    touched_[std::this_thread::get_id()].masks.emplace(key, known->second);
    known->second = mask;
  }
  return written;
}

bool UserSettingPolicyStore::WriteUserActions(const Text& maskKey, uint32_t actions) {
  return storage_->SetIntValue(maskKey + kUserActionSuffix, static_cast<int>(actions), true);
}

void UserSettingPolicyStore::NotifyPolicyObserver() {
  if (const auto observer = policyObserver_.Enter()) observer->OnPolicyChanged(this, 0);
}

Text UserSettingPolicyStore::Pack(const Ids& ids) {
  Text packed;
  for (const qpref::qPolicyId id : ids) {
    if (const Value* value = GetPolicyValue(id, nullptr))
      IPackPolicyUtil::PackPolicyItem2String(id, *value, packed);
  }
  return packed;
}

void UserSettingPolicyStore::NotifySettingObserver(const Text& packed) {
  if (const auto observer = settingObserver_.Enter()) observer->OnPolicySettingChanged(packed, kind_);
}

}  // namespace qoro_data
