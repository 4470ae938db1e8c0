/*
 * Holds the registered policies and the values that management stores have synced, both
 * process-wide under one mutex. RegisterPolicies swaps in a whole new catalogue, while readers
 * work on the snapshot they fetched. A store gathers values privately; SyncPolicies copies them
 * into the shared map, where QueryStringPolicyValueFromMemory finds them, and passes them packed
 * to the observer. Policies have to be registered before a store unpacks, since the descriptor's
 * type decides how each text is read.
 */
#include "platform/policy.h"

#include <memory>
#include <mutex>

namespace {

using Text = Dvn::CStringT<char>;

struct Catalogue {
  std::map<qpref::qPolicyId, Dvn::PolicyDescriptor> descriptors;
  std::map<Text, qpref::qPolicyId> names;
};

struct SharedPolicies {
  std::mutex mutex;
  std::shared_ptr<const Catalogue> catalogue = std::make_shared<Catalogue>();
  // The highest source first.
  std::map<std::pair<qpref::ConfigSource, const qpref::QDMPolicyStore*>, qpref::PolicyValues, std::greater<>>
      synced;
} shared;

// The lock covers only the copy of the pointer. The snapshot stays alive and unchanged for its
// holder even when RegisterPolicies replaces the catalogue meanwhile.
std::shared_ptr<const Catalogue> CurrentCatalogue() {
  const std::lock_guard lock(shared.mutex);
  return shared.catalogue;
}

// Takes "digits:" off the front.
bool TakeNumber(std::string_view& text, unsigned& number) {
  const size_t end = text.find(':');
  if (end == std::string_view::npos || !Dvn::StringToUInt(text.substr(0, end), number)) return false;
  text.remove_prefix(end + 1);
  return true;
}

}  // namespace

namespace Dvn {

void RegisterPolicies(const std::vector<PolicyDescriptor>& descriptors,
                      std::map<Text, qpref::qPolicyId> names) {
  auto catalogue = std::make_shared<Catalogue>();
  for (const auto& descriptor : descriptors) {
    // emplace keeps the first descriptor when an id occurs twice.
    if (descriptor.id <= qpref::kMaxPolicyId) catalogue->descriptors.emplace(descriptor.id, descriptor);
  }
  catalogue->names = std::move(names);
  const std::lock_guard lock(shared.mutex);
  shared.catalogue = std::move(catalogue);
}

PolicyDescriptor PolicyDescriptorFromPolicyID(qpref::qPolicyId id) {
  const auto catalogue = CurrentCatalogue();
  const auto found = catalogue->descriptors.find(id);
  return found == catalogue->descriptors.end() ? PolicyDescriptor() : found->second;
}

qpref::qPolicyId PolicyIDFromPolicyDescriptor(const PolicyDescriptor& descriptor) {
  const auto catalogue = CurrentCatalogue();
  for (const auto& [id, known] : catalogue->descriptors) {
    if (known.storage == descriptor.storage && known.key == descriptor.key) return id;
  }
  return qpref::kNoPolicyId;
}

void VisitAllPolicyDescriptors(const std::function<void(const PolicyDescriptor&)>& visit) {
  const auto catalogue = CurrentCatalogue();
  // No lock is held here, so `visit` may itself look up or register policies; the loop goes on
  // over the old snapshot.
  for (const auto& [id, descriptor] : catalogue->descriptors) {
    if (descriptor.IsValid()) visit(descriptor);
  }
}

bool QueryStringPolicyValueFromMemory(qpref::qPolicyId id, Text& value) {
  const std::lock_guard lock(shared.mutex);
  for (const auto& [store, values] : shared.synced) {
    const auto found = values.find(id);
    // A source whose value is missing or not a string is passed over, and the next lower source
    // gets its turn.
    if (found == values.end() || !found->second.AsString()) continue;
    value = *found->second.AsString();
    return true;
  }
  return false;
}

// Id 12 with the string "a:b" becomes "12:3:a:b". The length lets a text contain colons, and items
// follow one another without a separator.
void IPackPolicyUtil::PackPolicyItem2String(qpref::qPolicyId id, const Value& value, Text& packed) {
  const Text text = value.AsString()
                        ? *value.AsString()
                        : IntToString(value.AsInteger() ? *value.AsInteger() : *value.AsBoolean());
  packed += UInt64ToString(id) + ":" + UInt64ToString(text.GetLength()) + ":" + text;
}

bool IPackPolicyUtil::UnpackPolicyItemsFromString(std::string_view packed, const Handler& handler) {
  std::vector<std::pair<qpref::qPolicyId, Text>> items;
  // For "12:3:a:b7:1:1" the first pass takes 12 and 3, then the three characters "a:b"; "7:1:1" is
  // left for the second. Empty input runs no pass and counts as well formed.
  while (!packed.empty()) {
    unsigned id = 0;
    unsigned length = 0;
    if (!TakeNumber(packed, id) || !TakeNumber(packed, length) || length > packed.size()) return false;
    items.emplace_back(id, Text(packed.substr(0, length)));
    packed.remove_prefix(length);
  }
  for (const auto& [id, value] : items) handler(id, value);
  return true;
}

std::optional<Value> IPackPolicyUtil::UnpackValue(Value::Type type, const Text& text) {
  if (type == Value::Type::kString) return Value::CreateStringValue(text);
  if (type == Value::Type::kBoolean) return Value::CreateBooleanValue(text == "1");
  int number = 0;
  if (type == Value::Type::kInteger && StringToInt(text, number)) return Value::CreateIntegerValue(number);
  return std::nullopt;
}

}  // namespace Dvn

namespace qpref {

using Dvn::IPackPolicyUtil;
using Dvn::Value;

QDMPolicyStore::~QDMPolicyStore() {
  const std::lock_guard lock(shared.mutex);
  // source_ is const, so this is the key that SyncPolicies used. Without the erase, the values
  // would stay in effect after the store is gone.
  shared.synced.erase({source_, this});
}

const Value* QDMPolicyStore::GetPolicyValue(qPolicyId id) const {
  const auto found = values_.find(id);
  return found == values_.end() ? nullptr : &found->second;
}

void QDMPolicyStore::UpdatePolicyValue(qPolicyId id, const Value& value, bool sync) {
  if (id > kMaxPolicyId) return;
  values_.insert_or_assign(id, value);
  if (sync) SyncPolicies();
}

Text QDMPolicyStore::PackToString() const {
  Text packed;
  for (const auto& [id, value] : values_) IPackPolicyUtil::PackPolicyItem2String(id, value, packed);
  return packed;
}

bool QDMPolicyStore::UnpackFromString(std::string_view packed) {
  return IPackPolicyUtil::UnpackPolicyItemsFromString(packed, [this](qPolicyId id, const Text& text) {
    // An unregistered id yields a descriptor of type kNone, for which UnpackValue gives nothing.
    const auto value = IPackPolicyUtil::UnpackValue(Dvn::PolicyDescriptorFromPolicyID(id).valueType, text);
    if (value) UpdatePolicyValue(id, *value, false);
  });
}

void QDMPolicyStore::SyncPolicies() {
  {
    const std::lock_guard lock(shared.mutex);
    // Replaces the store's whole former set, so policies removed since the last sync lose their
    // effect too.
    shared.synced[{source_, this}] = values_;
  }
  // The mutex is released by now: it is not recursive, and an observer that queries policies from
  // inside the call would need it.
  if (observer_) observer_->OnPolicySettingChanged(PackToString(), source_);
}

qPolicyId PolicyProvider::ResolveName(const Text& name) const {
  const auto catalogue = CurrentCatalogue();
  const auto found = catalogue->names.find(name);
  return found == catalogue->names.end() ? kNoPolicyId : found->second;
}

std::optional<Value> PolicyProvider::ParseValue(qPolicyId id, const Text& text) const {
  const Value::Type type = Dvn::PolicyDescriptorFromPolicyID(id).valueType;
  // Booleans take another path because UnpackValue would read "true" as false instead of parsing
  // or refusing it.
  if (type != Value::Type::kBoolean) return IPackPolicyUtil::UnpackValue(type, text);
  bool value = false;
  return Dvn::StringToBool(text, value) ? std::optional(Value::CreateBooleanValue(value)) : std::nullopt;
}

const PolicyProvider& GetPolicyProvider() {
  static constexpr PolicyProvider kProvider;
  return kProvider;
}

}  // namespace qpref
